/*
 * Escapes each UTF-16 unit that IsUnsafeCharacter flags, unless `keep` lists it, and copies every
 * other unit as it is.
 */
#include "toolkit/visible_text.h"

namespace dz {

bool IsUnsafeCharacter(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString VisibleText(const QString &text, QStringView keep)
{
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!IsUnsafeCharacter(u) || keep.contains(c)) {
            shown += c;
        } else {
            const bool control = u <= 0xFF;
            shown += QLatin1String(control ? "\\x" : "\\u") +
                     QString::number(uint(u), 16).toUpper().rightJustified(control ? 2 : 4, QLatin1Char('0'));
        }
    }
    return shown;
}

}  // namespace dz
