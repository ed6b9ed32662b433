/*
 * Checks the dz::text string helpers against fixed cases. InStr and Mid take one-based positions,
 * Trim removes spaces only, and IsNumeric and Val read decimal text that may carry surrounding
 * spaces, a sign, a bare leading or trailing dot and an exponent. ToInt16 gives a result that
 * tests false outside the signed sixteen-bit range, and NumericPrefixLength is compared with a
 * slow reference that chops characters off the end, over listed texts and over every short text
 * built from a small alphabet.
 */
#include "netconfig/text.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace dz::text;

TEST(TextHelpers, PositionsCountFromOneAndSearchFromAStart)
{
    // Positions count from 1. Starting at 3 in "a.b.c" finds the second dot at 4, and a start past
    // the last match or past the end gives 0.
    EXPECT_EQ(InStr(QStringLiteral("a.b.c"), QStringLiteral(".")), 2);
    EXPECT_EQ(InStr(3, QStringLiteral("a.b.c"), QStringLiteral(".")), 4);
    EXPECT_EQ(InStr(5, QStringLiteral("a.b.c"), QStringLiteral(".")), 0);
    EXPECT_EQ(InStr(QStringLiteral("Gateway"), QStringLiteral("gateway")), 0);  // exact comparison
    EXPECT_EQ(InStr(99, QStringLiteral("abc"), QStringLiteral("c")), 0);
    // Mid("abcdef", 2, 3) starts at the second character, 'b', and takes three characters. A start
    // past the end gives an empty string, and a start of 0 throws.
    EXPECT_EQ(Mid(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
    EXPECT_EQ(Mid(QStringLiteral("abcdef"), 5), QStringLiteral("ef"));
    EXPECT_EQ(Mid(QStringLiteral("abc"), 9, 2), QString());
    EXPECT_THROW(Mid(QStringLiteral("abc"), 0, 1), std::invalid_argument);
}

TEST(TextHelpers, TrimRemovesSpacesOnly)
{
    // Only spaces are removed: tabs, CR and LF at the edges stay, and an all-space text becomes
    // empty.
    EXPECT_EQ(Trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(Trim(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));
    EXPECT_EQ(Trim(QStringLiteral(" x\r\n ")), QStringLiteral("x\r\n"));
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
}

struct NumericCase {
    const char *text;
    bool numeric;
    // The value is checked only for cases marked numeric.
    double value;
};

// Failure output shows a case as its quoted text rather than the raw bytes of the struct.
void PrintTo(const NumericCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class Numeric : public ::testing::TestWithParam<NumericCase> {};

TEST_P(Numeric, ReadsAsADecimalNumberOrNot)
{
    const NumericCase c = GetParam();
    const QString t = QString::fromLatin1(c.text);
    EXPECT_EQ(IsNumeric(t), c.numeric) << c.text;
    if (c.numeric) {
        EXPECT_DOUBLE_EQ(Val(t), c.value) << c.text;
    }
}

// In these cases surrounding spaces are allowed but a tab is not. A lone sign or dot, a second
// dot, trailing letters, or an exponent without digits make the text non-numeric.
INSTANTIATE_TEST_SUITE_P(
    Texts, Numeric,
    ::testing::Values(NumericCase{"", false, 0}, NumericCase{" ", false, 0}, NumericCase{"x", false, 0},
                      NumericCase{".", false, 0}, NumericCase{"-", false, 0}, NumericCase{"5", true, 5},
                      NumericCase{" 8080 ", true, 8080}, NumericCase{"-3", true, -3}, NumericCase{"+7", true, 7},
                      NumericCase{"0.5", true, 0.5}, NumericCase{".5", true, 0.5}, NumericCase{"192.", true, 192},
                      NumericCase{"1e3", true, 1000}, NumericCase{"2.5E-1", true, 0.25}, NumericCase{"1.2.3", false, 0},
                      NumericCase{"12a", false, 0}, NumericCase{"1e", false, 0}, NumericCase{"\t5", false, 0},
                      NumericCase{"65534.5", true, 65534.5}));

// The valid range is -32768 to 32767. Text is read as a number first, so spaces, leading zeros and
// a trailing dot are accepted, and fractions round half to even, so 3.5 becomes 4.
TEST(TextHelpers, SixteenBitConversionFailsOutsideItsRange)
{
    EXPECT_EQ(ToInt16(QStringLiteral("32767")), qint16(32767));
    EXPECT_EQ(ToInt16(QStringLiteral("-32768")), qint16(-32768));
    EXPECT_FALSE(ToInt16(QStringLiteral("32768")));
    EXPECT_FALSE(ToInt16(QStringLiteral("99999")));
    EXPECT_FALSE(ToInt16(QString()));
    EXPECT_FALSE(ToInt16(QStringLiteral("abc")));
    EXPECT_EQ(ToInt16(QStringLiteral("010")), qint16(10));
    EXPECT_EQ(ToInt16(QStringLiteral(" 255. ")), qint16(255));
    EXPECT_EQ(ToInt16(QStringLiteral("2.5")), qint16(2));  // halves to even
    EXPECT_EQ(ToInt16(QStringLiteral("3.5")), qint16(4));
}

// Overflow reads as plus or minus HUGE_VAL and underflow as 0, even with twenty-digit exponents,
// while extra mantissa zeros or digits can bring a value back into range. An infinite value never
// converts to sixteen bits.
TEST(TextHelpers, AValueBeyondADoubleReadsAsItsLargeValueAndDoesNotConvert)
{
    struct Case {
        const char *text;
        double value;
    };
    const Case cases[] = {
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {" 9e99999999999999999999 ", HUGE_VAL},
        {"0.001e309", 1e306},
        {"1e-400", 0.0},
        {"0.0001e-320", 0.0},
        {"000000000001e308", 1e308},
        {"1e-99999999999999999999", 0.0},
    };
    for (const Case &c : cases) {
        const QString t = QString::fromLatin1(c.text);
        ASSERT_TRUE(IsNumeric(t)) << c.text;
        EXPECT_EQ(Val(t), c.value) << c.text;
        if (std::isinf(c.value)) {
            EXPECT_FALSE(ToInt16(t)) << c.text;
        }
    }
    // Four hundred nines overflow to HUGE_VAL, and a 1 after four hundred zeros past the point
    // underflows to 0.
    const QString digits = QString(400, QLatin1Char('9'));
    EXPECT_EQ(Val(digits), HUGE_VAL);
    EXPECT_FALSE(ToInt16(digits));
    EXPECT_EQ(Val(QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QLatin1Char('1')), 0.0);
}

// The rule the one-pass scan must keep: drop the last character while the
// text is not numeric.
int numericPrefixByChopping(QString t)
{
    while (!t.isEmpty() && !IsNumeric(t)) t.chop(1);
    // The length left is the longest start of the text that is numeric when taken alone.
    return int(t.size());
}

TEST(TextHelpers, TheNumericStartIsTheTextLeftByDroppingCharactersFromTheEnd)
{
    const char *texts[] = {"",     " ",          "x",       "5",  "10(Preferred)", "010 (x)", "1.2.3", "12.",
                           ".5e",  ".",          "+.5e-3x", "-",  " 7 ",           "7 8",     "1e+",   "1e+5 ",
                           "1e5e", "  -0.e1  x", "+",       "e5", "5.5.5",         "9(",      "1 e5",  "1E-x"};
    for (const char *text : texts) {
        const QString t = QString::fromLatin1(text);
        // NumericPrefixLength must match the chopping rule for each listed text, including texts
        // ending in a partial exponent or sign.
        EXPECT_EQ(NumericPrefixLength(t), numericPrefixByChopping(t)) << '"' << text << '"';
    }
    // Every text of up to four characters over the characters that matter.
    const QString alphabet = QStringLiteral(" +-.e5x");
    // With seven characters this covers 7 + 49 + 343 + 2401 = 2800 texts.
    for (int length = 1; length <= 4; ++length) {
        QString t(length, QLatin1Char(' '));
        for (int code = 0; code < int(std::pow(alphabet.size(), length)); ++code) {
            // code is read as base-7 digits, least significant first. With length 2, code 8 gives
            // digits 1 and 1, so the text is "++".
            for (int i = 0, rest = code; i < length; ++i, rest /= int(alphabet.size()))
                t[i] = alphabet.at(rest % alphabet.size());
            ASSERT_EQ(NumericPrefixLength(t), numericPrefixByChopping(t)) << '"' << t.toStdString() << '"';
        }
    }
}
