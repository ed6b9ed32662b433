#include "netconfig/ipv4.h"

#include "netconfig/text.h"
#include "toolkit/message.h"

#include <QStringList>

namespace dz {

QString FindIP(const QString &ip)
{
    QString list;
    QString candidate;
    qint16 run = 0;
    for (int pos = 1; pos <= ip.size() + 1; ++pos) {
        const QChar c = pos <= ip.size() ? ip.at(pos - 1) : QChar();
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) {
            // The run counter is 16 bits: a run it cannot count means the
            // line holds no address (the rest of the report is still read).
            if (run == 32767) return QString();
            ++run;
            continue;
        }
        if (run > 6) {
            candidate = ip.mid(pos - 1 - run, run);
            if (candidate.endsWith(QLatin1Char('.'))) candidate.chop(1);
            if (candidate.count(QLatin1Char('.')) == 3)
                list += candidate + QStringLiteral(", ");
            else
                candidate.clear();
        }
        run = 0;
    }
    if (list.endsWith(QLatin1String(", "))) return list.left(list.size() - 2);
    return candidate;
}

bool ValidateIP(QString IPAddress)
{
    // The character counter is 8 bits wide: 256 or more characters overflow
    // it at once, and exactly 255 overflow it after the last character.
    if (IPAddress.size() >= 256) return false;
    for (const QChar c : IPAddress) {
        if (!QStringLiteral("1234567890.").contains(c.toLower())) {
            MsgBox(QStringLiteral("There are illegal characters"));
            return false;
        }
    }
    if (IPAddress.size() == 255) return false;

    if (IPAddress.startsWith(QLatin1Char('.'))) {
        MsgBox(QStringLiteral("First Character is '.'"));
        return false;
    }
    if (IPAddress.contains(QLatin1String(".."))) {
        MsgBox(QStringLiteral("There are consecutive '.'"));
        return false;
    }
    if (IPAddress.count(QLatin1Char('.')) >= 4) {
        MsgBox(QStringLiteral("There are two many '.'"));
        return false;
    }

    const QStringList parts = IPAddress.split(QLatin1Char('.'));
    auto tooLarge = [](const QString &octet, bool &fail) {
        const auto value = text::ToInt16(octet);
        if (!value) {
            fail = true;
            return false;
        }
        if (*value > 255) {
            MsgBox(QStringLiteral("IP address is invalid"));
            return true;
        }
        return false;
    };
    bool fail = false;
    if (parts.size() < 2) return false;  // no dot at all
    if (tooLarge(parts[0], fail) || fail) return false;
    if (parts.size() < 3) return false;  // no second dot
    if (tooLarge(parts[1], fail) || fail) return false;
    if (parts.size() < 4) return false;  // no third dot
    if (tooLarge(parts[2], fail) || fail) return false;
    if (tooLarge(parts[3], fail) || fail) return false;
    return true;
}

bool ValidIP(const QString &IPstring)
{
    if (IPstring.isEmpty()) return false;
    return IPstring.count(QLatin1Char('.')) == 3;
}

}  // namespace dz
