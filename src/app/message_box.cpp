/*
 * Shows a Message as a modal QMessageBox over the active window and turns the pressed button back
 * into a MsgResult. The text is always plain, the icon follows MsgIcon, and a Yes/No prompt
 * defaults to Yes, with Escape meaning No. Any other button set shows one Ok button and returns
 * Ok.
 */
#include "app/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace dz {

MsgResult showMessageBox(const Message &message)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(message.title);
    box.setText(message.text);
    box.setTextFormat(Qt::PlainText);
    switch (message.icon) {
        case MsgIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MsgIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    if (message.buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        // exec returns the standard button pressed; anything but Yes counts as No, including
        // Escape, which is mapped to No.
        return box.exec() == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgResult::Ok;
}

}  // namespace dz
