#include "netconfig/ipconfig.h"

#include "netconfig/text.h"
#include "toolkit/message.h"

#include <optional>

namespace dz {

using text::InStr;
using text::Mid;
using text::NumericPrefixLength;
using text::ToInt16;
using text::Trim;

QString fIpConFig(const QString &report, const QString &strSearch)
{
    const QString &T = report;
    if (InStr(T, strSearch) == 0) return QString();
    if (InStr(T, QStringLiteral(":")) == 0) {
        MsgBox(QStringLiteral("Could not find colon seperator"));
        return QString();
    }
    const int labelPos = InStr(T, strSearch);
    const int colonNext = InStr(labelPos, T, QStringLiteral(":")) + 1;
    const int dot1Next = InStr(colonNext, T, QStringLiteral(".")) + 1;
    const int dot2Next = InStr(dot1Next, T, QStringLiteral(".")) + 1;
    const int dot3Next = InStr(dot2Next, T, QStringLiteral(".")) + 1;
    const int crPos = InStr(dot3Next, T, QStringLiteral("\r"));

    // A part whose span is negative, or whose text does not convert, leaves
    // its octet unset; an unset octet makes the whole result empty.
    auto part = [&](int from, int to) -> QString {
        if (from < 1 || to - from < 0) return QString();
        return Trim(Mid(T, from, to - from));
    };
    std::optional<qint16> octet1 = ToInt16(part(colonNext + 1, dot1Next));
    if (!octet1) {
        // Dual-stack report: the rest of the label's own line holds an IPv6
        // address (colons, no blanks) and the IPv4 value stands alone on the
        // very next line.  An empty label line, or a first dot further down
        // than the next line, is no such case.
        const QString first = part(colonNext + 1, dot1Next);
        const qsizetype lineEnd = first.indexOf(QLatin1Char('\n'));
        if (lineEnd >= 0 && lineEnd == first.lastIndexOf(QLatin1Char('\n'))) {
            QString ownLine = first.left(lineEnd);
            if (ownLine.endsWith(QLatin1Char('\r'))) ownLine.chop(1);
            ownLine = Trim(ownLine);
            if (ownLine.contains(QLatin1Char(':')) && !ownLine.contains(QLatin1Char(' ')))
                octet1 = ToInt16(Trim(first.mid(lineEnd + 1)));
        }
    }
    const std::optional<qint16> octet2 = ToInt16(part(dot1Next, dot2Next - 1));
    const std::optional<qint16> octet3 = ToInt16(part(dot2Next, dot3Next - 1));
    QString last = crPos > 0 ? part(dot3Next, crPos) : QString();

    // Drop characters from the end until the rest is numeric (a suffix such
    // as "(Preferred)"); the message comes when a single character is left
    // and it is not a digit.  One pass: the longest numeric start is kept.
    if (!last.isEmpty()) {
        const int keep = NumericPrefixLength(last);
        if (keep == 0) MsgBox(QStringLiteral("Error with last subnet."));
        last.truncate(keep);
    }
    if (last.isEmpty() || !octet1 || !octet2 || !octet3) return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(*octet1).arg(*octet2).arg(*octet3).arg(last);
}

}  // namespace dz
