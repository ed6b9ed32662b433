// Text conventions shared by every parser: positions count from 1, a search
// returns the first occurrence at or after a start position or 0, comparisons
// are exact, Trim removes spaces only, and number conversions give 16-bit
// signed whole numbers.
#pragma once

#include <QString>
#include <optional>

namespace dz::text {

// Position (from 1) of the first `needle` at or after `start` in `hay`, or 0.
int InStr(int start, const QString &hay, const QString &needle);
inline int InStr(const QString &hay, const QString &needle)
{
    return InStr(1, hay, needle);
}
// `length` characters from position `start` (from 1); length < 0: to the end.
// Throws InvalidArgument when start < 1.
QString Mid(const QString &s, int start, int length = -1);
QString Left(const QString &s, int length);
QString Right(const QString &s, int length);
// Removes leading and trailing space characters (not tabs or line ends).
QString Trim(const QString &s);
// True when the text reads as a decimal number: blanks around, a sign, digits
// with at most one decimal point, an optional exponent.  The empty text and a
// lone non-digit are not numeric.
bool IsNumeric(const QString &s);
// The length of the longest start of `s` that is numeric (IsNumeric), or 0;
// one pass over the text.
int NumericPrefixLength(const QString &s);
// The value of a numeric text; 0 for a text that is not numeric.  A value
// beyond the range of a double reads as an infinity of its sign.
double Val(const QString &s);
// Conversion to a 16-bit signed whole number (halves round to even); empty
// when the text is not numeric or the value is outside -32768..32767.
std::optional<qint16> ToInt16(const QString &s);

}  // namespace dz::text
