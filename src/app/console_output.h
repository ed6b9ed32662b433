// What the console writes: progress and messages on standard error, the
// result on standard output, plain or as one JSON document.
#pragma once

#include "form/form.h"
#include "toolkit/message.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace dz::console {

// Progress and messages on standard error.  A reader that has gone away
// (EPIPE) ends the program as a signal would.
void err(const QString &text);
// The result on standard output.
void out(const QString &text);
// Ends the output on standard output: 0 when all of it was written, else
// kExitOutputError after saying why on standard error.
int finishOutput();

// Text of the search for the terminal: its CR LF line ends as line breaks,
// every other control character and bidirectional override as a visible
// escape (host names and report columns are untrusted).
QString terminalLines(const QString &text);
// The JSON document with the characters it leaves as they are (DEL, C1, the
// bidirectional controls) written as \u escapes too.
QString terminalJson(const QByteArray &json);

// The result as plain text: the three addresses, the device list, in the
// advanced view the address list, and the totals.
QString plainResult(const Form &form, bool advanced);
// The device list, or with `advanced` the address list, as CSV.
QString csvResult(const Form &form, bool advanced);
// The result as one JSON document, with the messages shown meanwhile.
QByteArray jsonResult(const Form &form, const QVector<Message> &messages, bool stageTimes);

}  // namespace dz::console
