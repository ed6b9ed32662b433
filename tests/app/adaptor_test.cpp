// The control adaptors on real widgets: the multi-line text box (its line
// breaks, the caret, the user's edits, the style) and the message box.
#include "app/message_box.h"
#include "app/qt_controls.h"
#include "support/named_cases.h"
#include "support/window_fixture.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace dz::test {
namespace {

// ---- the text boxes ------------------------------------------------------------------------

struct Shown {
    // What setText is given, and what text() must give back unchanged.
    const char *written;
    // What the QTextEdit holds, with each CR LF, lone CR or lone LF shown as a single LF.
    const char *shown;
};

class MultiLineDisplay : public ::testing::TestWithParam<Shown> {};

// The box keeps the text exactly as written while the widget shows one line break per break; for
// "\r\n\r\nx", text() returns the same string and the widget shows "\n\nx".
TEST_P(MultiLineDisplay, ShowsEachBreakAsOneLineBreak)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QLatin1String(GetParam().written));
    EXPECT_EQ(box.text(), QLatin1String(GetParam().written));
    EXPECT_EQ(edit.toPlainText(), QLatin1String(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(TextBox, MultiLineDisplay,
                         ::testing::Values(Shown{"", ""}, Shown{"one line", "one line"}, Shown{"a\r\nb\r\n", "a\nb\n"},
                                           Shown{"a\rb", "a\nb"}, Shown{"a\nb", "a\nb"}, Shown{"\r\n\r\nx", "\n\nx"},
                                           Shown{"a\tb", "a\tb"}));

// With the caret never moved, each insert goes at the end. text() keeps the CR LF pairs, and the
// caret is left after the last shown character.
TEST(TextBox, InsertsAtTheEndAndKeepsCrLf)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.insertAtCaret(QStringLiteral("Executing \"Ipconfig\".......\r\n"));
    box.insertAtCaret(QStringLiteral("Reading\r\n"));
    EXPECT_EQ(box.text(), QStringLiteral("Executing \"Ipconfig\".......\r\nReading\r\n"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Executing \"Ipconfig\".......\nReading\n"));
    EXPECT_EQ(edit.textCursor().position(), edit.toPlainText().size());
}

TEST(TextBox, InsertsWhereTheUserPutTheCaret)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QStringLiteral("first\r\nthird\r\n"));
    EXPECT_EQ(edit.textCursor().position(), edit.toPlainText().size());  // at the end after setText
    QTextCursor cursor = edit.textCursor();
    // Position 6 is after "first" and its single shown line break, so the insert lands in front of
    // "third".
    cursor.setPosition(6);  // the start of "third" as shown
    edit.setTextCursor(cursor);
    box.insertAtCaret(QStringLiteral("second\r\n"));
    EXPECT_EQ(box.text(), QStringLiteral("first\r\nsecond\r\nthird\r\n"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("first\nsecond\nthird\n"));
    // The caret follows the inserted text.
    box.insertAtCaret(QStringLiteral("more "));
    // The caret stayed after the inserted "second\r\n", so "more " goes in front of "third" on the
    // same line.
    EXPECT_EQ(box.text(), QStringLiteral("first\r\nsecond\r\nmore third\r\n"));
}

// A CR ending one insert and an LF starting the next make one break: the widget shows a single
// line break, text() holds one CR LF, and later text still goes at the end.
TEST(TextBox, CompletesACrLfSplitAcrossTwoInserts)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.insertAtCaret(QStringLiteral("a\r"));
    box.insertAtCaret(QStringLiteral("\nb"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("a\nb"));
    box.insertAtCaret(QStringLiteral("c"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nbc"));
}

// Text typed through the widget's own cursor is shown with LF; text() gives it back with CR LF,
// matching what the box itself writes.
TEST(TextBox, UserEditsComeBackWithCrLf)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QStringLiteral("a\r\n"));
    edit.setFocus();
    QTextCursor cursor = edit.textCursor();
    cursor.insertText(QStringLiteral("b\nc"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nb\r\nc"));
}

// Size, bold and colour set through the box land on the widget's font and palette, and text
// inserted afterwards keeps the bold face.
TEST(TextBox, StyleAppliesToTheWholeBox)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QStringLiteral("line\r\n"));
    box.setFontSize(10);
    box.setBold(true);
    box.setForeColor(kRed);
    EXPECT_DOUBLE_EQ(box.fontSize(), 10);
    EXPECT_TRUE(box.bold());
    EXPECT_EQ(box.foreColor(), kRed);
    EXPECT_DOUBLE_EQ(edit.font().pointSizeF(), 10);
    EXPECT_TRUE(edit.font().bold());
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::red));
    box.insertAtCaret(QStringLiteral("next"));
    EXPECT_TRUE(edit.currentFont().bold());

    QLineEdit line;
    QtLineTextBox single(&line);
    single.setText(QStringLiteral("198.18.0.1"));
    // setText leaves the caret after the last of the ten characters, so the insert appends "0".
    EXPECT_EQ(line.cursorPosition(), 10);
    single.insertAtCaret(QStringLiteral("0"));
    EXPECT_EQ(single.text(), QStringLiteral("198.18.0.10"));
    single.setForeColor(kRed);
    single.setBold(true);
    EXPECT_EQ(line.palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(line.font().bold());
}

// ---- the message box -----------------------------------------------------------------------

struct BoxCase {
    const char *name;
    MsgButtons buttons;
    MsgIcon icon;
    QMessageBox::StandardButton press;
    QMessageBox::Icon shownIcon;
    MsgResult result;
};

class MessageBoxes : public ::testing::TestWithParam<BoxCase> {};

// The box is modal, so the check runs from a timer 100 ms later. It takes the active modal widget
// as the message box, records its text, title, buttons and icon, and clicks the case's button.
// That click ends showMessageBox with the result the test compares.
TEST_P(MessageBoxes, ShowTextTitleButtonsAndIcon)
{
    const BoxCase &c = GetParam();
    QString seenText, seenTitle;
    QMessageBox::StandardButtons seenButtons;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QTimer::singleShot(100, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenButtons = box->standardButtons();
        seenIcon = box->icon();
        box->button(c.press)->click();
    });
    const MsgResult result =
        showMessageBox(Message{QStringLiteral("Invalid IP address"), c.buttons, c.icon, QStringLiteral("Title")});
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seenText, QStringLiteral("Invalid IP address"));
    EXPECT_EQ(seenTitle, QStringLiteral("Title"));
    EXPECT_EQ(seenIcon, c.shownIcon);
    // Only YesNo shows two buttons; every other case expects Ok alone.
    if (c.buttons == MsgButtons::YesNo)
        EXPECT_EQ(seenButtons, QMessageBox::Yes | QMessageBox::No);
    else
        EXPECT_EQ(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// Each case pairs a MsgIcon with the Qt icon expected on screen (Exclamation shows as Warning,
// None as NoIcon) and a pressed button with the MsgResult it must return.
INSTANTIATE_TEST_SUITE_P(
    Window, MessageBoxes,
    ::testing::Values(
        BoxCase{"Ok", MsgButtons::Ok, MsgIcon::None, QMessageBox::Ok, QMessageBox::NoIcon, MsgResult::Ok},
        BoxCase{"Exclamation", MsgButtons::Ok, MsgIcon::Exclamation, QMessageBox::Ok, QMessageBox::Warning,
                MsgResult::Ok},
        BoxCase{"Critical", MsgButtons::Ok, MsgIcon::Critical, QMessageBox::Ok, QMessageBox::Critical, MsgResult::Ok},
        BoxCase{"Yes", MsgButtons::YesNo, MsgIcon::None, QMessageBox::Yes, QMessageBox::NoIcon, MsgResult::Yes},
        BoxCase{"No", MsgButtons::YesNo, MsgIcon::None, QMessageBox::No, QMessageBox::NoIcon, MsgResult::No}),
    dz::test::CaseName());

}  // namespace
}  // namespace dz::test
