/*
 * Routes every message box through one process-wide handler slot: MsgBox fills in the title,
 * answers at once when the program is ending, else passes the message to the installed handler or
 * writes it to standard error.
 */
#include "toolkit/message.h"

#include "toolkit/program_end.h"

#include <cstdio>

namespace dz {

namespace {
MessageHandler &handlerSlot()
{
    static MessageHandler handler;
    return handler;
}

MsgResult defaultAnswer(const Message &m)
{
    return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
}
}  // namespace

QString appTitle()
{
    return QStringLiteral("Kestrova Device Dezovirad");
}

MsgResult MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    Message m{text, buttons, icon, title.isEmpty() ? appTitle() : title};
    // Checked first: while the program ends, the handler is never called.
    if (programEnding()) return defaultAnswer(m);
    if (handlerSlot()) return handlerSlot()(m);
    std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(m.text));
    return defaultAnswer(m);
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    MessageHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

}  // namespace dz
