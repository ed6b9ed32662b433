// One double click on a device row, in a process of its own so that the
// desktop setup of its environment (XDG folders) is read afresh:
//   open_url_case FOLDER IP PORT [--no-selection]
// FOLDER is the private folder of the marker file.  Every message box is
// printed on standard output as "title|icon|text".
#include "app/open_url.h"
#include "form/mem_form.h"
#include "scan/device_list.h"
#include "toolkit/message.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fputs("usage: open_url_case FOLDER IP PORT [--no-selection]\n", stderr);
        return 2;
    }
    dz::setMessageHandler([](const dz::Message &m) {
        const char *icon = m.icon == dz::MsgIcon::Exclamation ? "Exclamation"
                           : m.icon == dz::MsgIcon::Critical  ? "Critical"
                                                              : "None";
        std::printf("%s|%s|%s\n", qPrintable(m.title), icon, qPrintable(m.text));
        return dz::MsgResult::Ok;
    });
    dz::MemForm form;
    form.env.capture.tempDir = args.at(1);
    dz::AddDevice(form, dz::DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"), args.at(2),
                  args.at(3), QStringLiteral("Ethernet connected"));
    if (!args.contains(QStringLiteral("--no-selection"))) form.listView1.select(0);
    dz::ListView1_DblClick(form);
    return 0;
}
