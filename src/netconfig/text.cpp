#include "netconfig/text.h"

#include <cmath>
#include <stdexcept>

namespace dz::text {

int InStr(int start, const QString &hay, const QString &needle)
{
    // A start below 1 counts as 1. A start one past the end still searches, and anything further
    // returns 0. For example, InStr(1, "a.b", ".") is 2.
    if (start < 1) start = 1;
    if (start > hay.size() + 1) return 0;
    const qsizetype at = hay.indexOf(needle, start - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : int(at) + 1;
}

QString Mid(const QString &s, int start, int length)
{
    if (start < 1) throw std::invalid_argument("Invalid procedure call or argument");
    // A start past the end gives an empty text instead of throwing.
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
    // Digits on both sides of the point are counted together, so "5." and ".5" are numeric but "."
    // and "+" alone are not.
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

int NumericPrefixLength(const QString &s)
{
    // The states of IsNumeric's grammar as one left-to-right scan; a start
    // is numeric when the scan stands in an accepting state after it.
    enum State { Lead, Sign, Int, Dot, Frac, Exp, ExpSign, ExpDigits, Trail, Dead };
    auto accepting = [](State st) { return st == Int || st == Frac || st == ExpDigits || st == Trail; };
    State st = Lead;
    int longest = 0;
    for (qsizetype i = 0; i < s.size() && st != Dead; ++i) {
        const QChar c = s.at(i);
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool space = c == QLatin1Char(' ');
        const bool sign = c == QLatin1Char('+') || c == QLatin1Char('-');
        const bool dot = c == QLatin1Char('.');
        const bool exp = c == QLatin1Char('e') || c == QLatin1Char('E');
        switch (st) {
            case Lead:
                // Leading spaces stay in Lead and trailing spaces go to Trail, which matches
                // IsNumeric trimming only spaces.
                st = space ? Lead : sign ? Sign : digit ? Int : dot ? Dot : Dead;
                break;
            case Sign:
                st = digit ? Int : dot ? Dot : Dead;
                break;
            case Int:
                st = digit ? Int : dot ? Frac : exp ? Exp : space ? Trail : Dead;
                break;
            case Dot:
                st = digit ? Frac : Dead;
                break;
            case Frac:
                st = digit ? Frac : exp ? Exp : space ? Trail : Dead;
                break;
            case Exp:
                st = sign ? ExpSign : digit ? ExpDigits : Dead;
                break;
            case ExpSign:
                st = digit ? ExpDigits : Dead;
                break;
            case ExpDigits:
                st = digit ? ExpDigits : space ? Trail : Dead;
                break;
            case Trail:
                st = space ? Trail : Dead;
                break;
            case Dead:
                break;
        }
        // Trace of "12 (Preferred)": after "12" the state is Int and longest is 2, the space moves
        // to Trail and longest becomes 3, and "(" is Dead, so the result is 3. For "1e" the result
        // is 1, because Exp is not an accepting state.
        if (accepting(st)) longest = int(i + 1);
    }
    return longest;
}

namespace {

// For a numeric text whose value a double cannot hold: true when it is too
// large (rather than too small).  The decimal exponent of its first
// significant digit decides.
bool outOfRangeIsLarge(const QString &t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) ++i;
    qint64 magnitude = 0;  // power of ten of the first significant digit, plus 1
    bool significant = false;
    bool fraction = false;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('.')) {
            fraction = true;
        } else if (c.isDigit()) {
            if (!significant && c != QLatin1Char('0')) significant = true;
            // Trace of "123.4": the magnitude is 3. For "0.001", each zero after the point lowers
            // it, giving -2 before the "1". The exponent is added afterwards, so "1e400" gives 401
            // (too large) and "1e-400" gives -399 (too small).
            if (significant && !fraction) ++magnitude;
            if (!significant && fraction) --magnitude;
        } else {
            break;
        }
    }
    if (!significant) return false;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        bool ok = false;
        const qint64 exponent = t.mid(i + 1).toLongLong(&ok);
        // An exponent that does not fit in 64 bits counts as too large unless it starts with '-'.
        if (!ok) return !t.mid(i + 1).startsWith(QLatin1Char('-'));  // beyond 64 bits
        magnitude += exponent;
    }
    return magnitude > 0;
}

}  // namespace

double Val(const QString &s)
{
    if (!IsNumeric(s)) return 0;
    QString t = Trim(s);
    // The text is normalised before conversion: "5." becomes "5", and ".5" or "-.5" gets a 0
    // inserted at the point, giving "0.5" or "-0.5".
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    if (t.startsWith(QLatin1Char('.')) || t.startsWith(QLatin1String("+.")) || t.startsWith(QLatin1String("-.")))
        t.insert(t.indexOf(QLatin1Char('.')), QLatin1Char('0'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) return v;
    // A numeric text that does not convert is out of the range of a double:
    // it reads as its large value (or as 0 when it is too small to show).
    const bool negative = t.startsWith(QLatin1Char('-'));
    return outOfRangeIsLarge(t) ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
}

std::optional<qint16> ToInt16(const QString &s)
{
    if (!IsNumeric(s)) return std::nullopt;
    // Under the default rounding mode, halves go to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    const double v = std::nearbyint(Val(s));  // default rounding: halves to even
    // This check also rejects the infinities that Val returns for out-of-range texts. For example,
    // "32767.5" rounds to 32768 and so gives no value.
    if (!std::isfinite(v) || v < -32768.0 || v > 32767.0) return std::nullopt;
    return qint16(v);
}

}  // namespace dz::text
