// The message box every routine shows, with an installable handler that
// shows or records it (the window's dialog, the console's standard error,
// a test's answers).
#pragma once

#include <QString>
#include <functional>

namespace dz {

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Exclamation, Critical };
enum class MsgResult { Ok, Yes, No };

struct Message {
    QString text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString title;
};

using MessageHandler = std::function<MsgResult(const Message &)>;

// The application's title, used on message boxes that have none of their own.
QString appTitle();

// Shows a modal message.  An empty title means the application's title.
// Once the program is ending every message is answered at once (OK, or No
// for a Yes/No prompt) without being shown.
MsgResult MsgBox(const QString &text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                 const QString &title = QString());

// Installs the handler that shows (or records) every message; returns the
// previous one.  Without a handler a message is written to standard error
// and answered with OK (No for a Yes/No prompt).
MessageHandler setMessageHandler(MessageHandler handler);

}  // namespace dz
