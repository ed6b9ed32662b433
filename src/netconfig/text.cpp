#include "netconfig/text.h"

#include <cmath>
#include <stdexcept>

namespace dz::text {

int InStr(int start, const QString &hay, const QString &needle)
{
    if (start < 1) start = 1;
    if (start > hay.size() + 1) return 0;
    const qsizetype at = hay.indexOf(needle, start - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : int(at) + 1;
}

QString Mid(const QString &s, int start, int length)
{
    if (start < 1) throw std::invalid_argument("Invalid procedure call or argument");
    if (start > s.size()) return QString();
    return length < 0 ? s.mid(start - 1) : s.mid(start - 1, length);
}

QString Left(const QString &s, int length)
{
    if (length < 0) throw std::invalid_argument("Invalid procedure call or argument");
    return s.left(length);
}

QString Right(const QString &s, int length)
{
    if (length < 0) throw std::invalid_argument("Invalid procedure call or argument");
    return s.right(length);
}

QString Trim(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' ')) ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' ')) --end;
    return s.mid(begin, end - begin);
}

bool IsNumeric(const QString &s)
{
    const QString t = Trim(s);
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto isDigit = [&](qsizetype k) { return k < n && t.at(k) >= QLatin1Char('0') && t.at(k) <= QLatin1Char('9'); };
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) ++i;
    int digits = 0;
    while (isDigit(i)) ++i, ++digits;
    if (i < n && t.at(i) == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) ++i;
        if (!isDigit(i)) return false;
        while (isDigit(i)) ++i;
    }
    return i == n;
}

double Val(const QString &s)
{
    if (!IsNumeric(s)) return 0;
    QString t = Trim(s);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    if (t.startsWith(QLatin1Char('.')) || t.startsWith(QLatin1String("+.")) || t.startsWith(QLatin1String("-.")))
        t.insert(t.indexOf(QLatin1Char('.')), QLatin1Char('0'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0;
}

std::optional<qint16> ToInt16(const QString &s)
{
    if (!IsNumeric(s)) return std::nullopt;
    const double v = std::nearbyint(Val(s));  // default rounding: halves to even
    if (!std::isfinite(v) || v < -32768.0 || v > 32767.0) return std::nullopt;
    return qint16(v);
}

}  // namespace dz::text
