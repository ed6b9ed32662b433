#include "netconfig/text.h"

#include <gtest/gtest.h>

using namespace dz::text;

TEST(TextHelpers, PositionsCountFromOneAndSearchFromAStart)
{
    EXPECT_EQ(InStr(QStringLiteral("a.b.c"), QStringLiteral(".")), 2);
    EXPECT_EQ(InStr(3, QStringLiteral("a.b.c"), QStringLiteral(".")), 4);
    EXPECT_EQ(InStr(5, QStringLiteral("a.b.c"), QStringLiteral(".")), 0);
    EXPECT_EQ(InStr(QStringLiteral("Gateway"), QStringLiteral("gateway")), 0);  // exact comparison
    EXPECT_EQ(InStr(99, QStringLiteral("abc"), QStringLiteral("c")), 0);
    EXPECT_EQ(Mid(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
    EXPECT_EQ(Mid(QStringLiteral("abcdef"), 5), QStringLiteral("ef"));
    EXPECT_EQ(Mid(QStringLiteral("abc"), 9, 2), QString());
    EXPECT_THROW(Mid(QStringLiteral("abc"), 0, 1), std::invalid_argument);
}

TEST(TextHelpers, TrimRemovesSpacesOnly)
{
    EXPECT_EQ(Trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(Trim(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));
    EXPECT_EQ(Trim(QStringLiteral(" x\r\n ")), QStringLiteral("x\r\n"));
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
}

struct NumericCase {
    const char *text;
    bool numeric;
    double value;
};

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

INSTANTIATE_TEST_SUITE_P(
    Texts, Numeric,
    ::testing::Values(NumericCase{"", false, 0}, NumericCase{" ", false, 0}, NumericCase{"x", false, 0},
                      NumericCase{".", false, 0}, NumericCase{"-", false, 0}, NumericCase{"5", true, 5},
                      NumericCase{" 8080 ", true, 8080}, NumericCase{"-3", true, -3}, NumericCase{"+7", true, 7},
                      NumericCase{"0.5", true, 0.5}, NumericCase{".5", true, 0.5}, NumericCase{"192.", true, 192},
                      NumericCase{"1e3", true, 1000}, NumericCase{"2.5E-1", true, 0.25}, NumericCase{"1.2.3", false, 0},
                      NumericCase{"12a", false, 0}, NumericCase{"1e", false, 0}, NumericCase{"\t5", false, 0},
                      NumericCase{"65534.5", true, 65534.5}));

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
