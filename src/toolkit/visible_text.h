// Untrusted text (host names, the columns of a stored report) as it may be
// shown: on a terminal a control character would act (reset it, set its
// title, forge what was printed), and a bidirectional override would reorder
// what the window or the terminal shows ("evil" U+202E "gnp.exe" reads as
// "evilexe.png").
#pragma once

#include <QString>
#include <QStringView>

namespace dz {

// True for the characters that must not be shown as they are: the control
// characters C0 (U+0000 to U+001F), DEL (U+007F) and C1 (U+0080 to U+009F),
// and the bidirectional embeddings and overrides (U+202A to U+202E) and
// isolates (U+2066 to U+2069).
bool IsUnsafeCharacter(char16_t c);

// `text` with every unsafe character written as a visible escape: a control
// character as "\x" and two hexadecimal digits ("\x1B"), a bidirectional
// control as "\u" and four ("\u202E").  The characters in `keep` (layout:
// a line break, a tab) stay as they are.
QString VisibleText(const QString &text, QStringView keep = {});

}  // namespace dz
