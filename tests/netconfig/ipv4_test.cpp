// Address text routines: picking addresses out of report lines, validation
// with its messages (and its silent rejections), and the four-part shape test.
#include "netconfig/ipv4.h"
#include "support/named_cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace dz {
namespace {

DZ_NAMED_CASE_PRINTER

// ---- FindIP ---------------------------------------------------------------

struct FindCase {
    const char *name;
    QString line;
    // Several addresses found in one line come back joined by ", " in the order they appear, and
    // an empty QString means the line holds none.
    QString expected;
};

class FindIPTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindIPTest, PicksTheDottedAddresses)
{
    const FindCase &c = GetParam();
    // The recorder captures anything FindIP might show the user, and the last check requires that
    // nothing was recorded, so extraction never raises a message.
    test::MessageRecorder messages;
    // Holding a copy lets the check after the call confirm that the text passed in still equals
    // the case's line.
    const QString line = c.line;
    EXPECT_EQ(FindIP(line), c.expected);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(messages.texts().isEmpty());
}

// In these cases an address is a run of text with exactly three dots and at least seven
// characters. Only one trailing dot is stripped, so "1.2.3.4.." keeps "1.2.3.4." with four dots
// and is rejected. A leading dot also counts as a dot, so " .1.2.3.4 " fails too. Part values are
// not range-checked, so "10.0.19045.1" is returned. Text such as "(" or ":" next to a run does not
// stop the address being found, while an IPv6 value and a MAC address with two dots yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, FindIPTest,
    ::testing::Values(
        FindCase{"ArpEntry", QStringLiteral("  192.168.1.1           00-11-22-33-44-55     dynamic   "),
                 QStringLiteral("192.168.1.1")},
        FindCase{"InterfaceHeading", QStringLiteral("Interface: 192.168.1.10 --- 0xb"), QStringLiteral("192.168.1.10")},
        FindCase{"TwoAddresses", QStringLiteral("route 192.168.1.1 via 10.0.0.1 metric 5"),
                 QStringLiteral("192.168.1.1, 10.0.0.1")},
        FindCase{"ThreeAddresses", QStringLiteral("1.1.1.1 2.2.2.2 3.3.3.3"),
                 QStringLiteral("1.1.1.1, 2.2.2.2, 3.3.3.3")},
        FindCase{"TrailingDotDropped", QStringLiteral("gateway is 192.168.1.1."), QStringLiteral("192.168.1.1")},
        FindCase{"OnlyOneTrailingDotDropped", QStringLiteral("at 1.2.3.4.. now"), QString()},
        FindCase{"SevenCharacters", QStringLiteral("1.1.1.1"), QStringLiteral("1.1.1.1")},
        FindCase{"SixCharactersTooShort", QStringLiteral("1.2.3."), QString()},
        FindCase{"SixCharactersInALine", QStringLiteral("x 1.2.3. y"), QString()},
        FindCase{"SixCharactersWithThreeDots", QStringLiteral("x 1..2.3 y"), QString()},
        FindCase{"SixCharactersLeadingDot", QStringLiteral(".1.2.3"), QString()},
        FindCase{"AddressAtEndOfText", QStringLiteral("addr:10.20.30.40"), QStringLiteral("10.20.30.40")},
        FindCase{"AddressAtStartOfText", QStringLiteral("10.20.30.40 is here"), QStringLiteral("10.20.30.40")},
        FindCase{"ValuesNotChecked", QStringLiteral("Version 10.0.19045.1 build"), QStringLiteral("10.0.19045.1")},
        FindCase{"FourDotsRejected", QStringLiteral("1.2.3.4.5"), QString()},
        FindCase{"LeadingDotCountsAsFourth", QStringLiteral(" .1.2.3.4 "), QString()},
        FindCase{"TwoDotsRejected", QStringLiteral("Cisco 0001.0203.0405"), QString()},
        FindCase{"GoodAfterBad", QStringLiteral("1.2.3.4.5 and 9.8.7.6"), QStringLiteral("9.8.7.6")},
        FindCase{"BadAfterGood", QStringLiteral("9.8.7.6 and 1.2.3.4.5"), QStringLiteral("9.8.7.6")},
        FindCase{"ColumnHeading", QStringLiteral("  Internet Address      Physical Address      Type"), QString()},
        FindCase{"Ipv6Address", QStringLiteral("   Default Gateway . . . . . . . . . : fe80::1%12"), QString()},
        FindCase{"IpconfigValueWithSuffix",
                 QStringLiteral("   IPv4 Address. . . . . . . . . . . : 192.168.1.10(Preferred) "),
                 QStringLiteral("192.168.1.10")},
        FindCase{"LongNumberWithoutDots", QStringLiteral("   DHCPv6 IAID . . . . . . . . . . . : 104878722"),
                 QString()},
        FindCase{"ColonSeparatedMac", QStringLiteral("  192.168.1.30          00:18:31:0a:0b:0d     dynamic"),
                 QStringLiteral("192.168.1.30")},
        FindCase{"Empty", QString(), QString()}),
    dz::test::CaseName());

// Runs are measured in sixteen-bit terms. A run of 32767 characters leaves the earlier address
// reported, while a run of 32768 characters, or a run of 40000 dots, empties the whole result,
// including the addresses before or after it.
TEST(FindIPRun, ALineWithARunBeyondSixteenBitsHoldsNoAddress)
{
    const QString address = QStringLiteral("192.168.1.1 ");
    EXPECT_EQ(FindIP(address + QString(32767, QLatin1Char('1')) + QLatin1Char(' ')), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(FindIP(address + QString(32768, QLatin1Char('1'))), QString());
    EXPECT_EQ(FindIP(address + QString(40000, QLatin1Char('.')) + QStringLiteral(" 10.0.0.1")), QString());
}

// ---- ValidateIP -------------------------------------------------------------

const QString kIllegal = QStringLiteral("There are illegal characters");
// These texts are compared exactly with what ValidateIP shows, so each must match its wording
// character for character, including the spelling in kTooMany.
const QString kFirstDot = QStringLiteral("First Character is '.'");
const QString kConsecutive = QStringLiteral("There are consecutive '.'");
const QString kTooMany = QStringLiteral("There are two many '.'");
const QString kInvalid = QStringLiteral("IP address is invalid");

// A case that is rejected with an empty message is a silent rejection: ValidateIP returns false
// and shows nothing.
struct ValidateCase {
    const char *name;
    QString address;
    bool accepted;
    QString message;  // empty: no message at all
};

class ValidateIPTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateIPTest, DecidesAndTellsWhy)
{
    const ValidateCase &c = GetParam();
    test::MessageRecorder messages;
    EXPECT_EQ(ValidateIP(c.address), c.accepted);
    if (c.message.isEmpty()) {
        // On failure this prints every recorded text joined by '|', so a stray message is visible
        // in the test output.
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    } else {
        // ASSERT rather than EXPECT stops the test before first() is called on an empty list.
        ASSERT_EQ(messages.messages().size(), 1);
        const Message &m = messages.messages().first();
        EXPECT_EQ(m.text, c.message);
        // Every reason that is reported arrives as an Ok-only box with no icon, titled with
        // appTitle().
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        EXPECT_EQ(m.icon, MsgIcon::None);
        EXPECT_EQ(m.title, appTitle());
    }
}

// `head`, then `fill` up to `length` characters in all, then `tail`.
QString ofLength(int length, const char *head, char fill, const char *tail = "")
{
    const QString h = QString::fromLatin1(head);
    const QString t = QString::fromLatin1(tail);
    // The fill count is length minus head and tail, so it must not be negative. For example,
    // ofLength(254, "1.2.3.", '0', "1") gives "1.2.3." followed by 247 zeros and then "1", and
    // that fourth part reads as 1.
    return h + QString(length - h.size() - t.size(), QLatin1Char(fill)) + t;
}

// The cases fix the order of the checks: a leading dot is reported before consecutive dots,
// consecutive dots before too many dots, and too many dots before part values. Each part seems to
// be range-checked when the dot after it is reached. "256.1" reports kInvalid, yet "1.256" and
// "1.2.256" are silent, and the fourth part is checked at the end. A part above 32767 fails to
// convert and is rejected silently, as is a missing dot. At 255 characters or more rejection is
// silent, except that a 255-character text with an illegal character is still reported.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ValidateIPTest,
    ::testing::Values(ValidateCase{"Plain", QStringLiteral("192.168.1.10"), true, {}},
                      ValidateCase{"AllZero", QStringLiteral("0.0.0.0"), true, {}},
                      ValidateCase{"AllOnes", QStringLiteral("255.255.255.255"), true, {}},
                      ValidateCase{"LeadingZeros", QStringLiteral("001.002.003.004"), true, {}},
                      ValidateCase{"FourthOctetTooLarge", QStringLiteral("192.168.1.256"), false, kInvalid},
                      ValidateCase{"ThirdOctetTooLarge", QStringLiteral("192.168.300.1"), false, kInvalid},
                      ValidateCase{"SecondOctetTooLarge", QStringLiteral("1.256.1.1"), false, kInvalid},
                      ValidateCase{"FirstOctetTooLarge", QStringLiteral("300.1.1.1"), false, kInvalid},
                      ValidateCase{"FirstOctetTestedBeforeSecondDot", QStringLiteral("256.1"), false, kInvalid},
                      ValidateCase{"SecondOctetTestedBeforeThirdDot", QStringLiteral("1.256.1"), false, kInvalid},
                      ValidateCase{"LargestConvertible", QStringLiteral("1.2.3.32767"), false, kInvalid},
                      ValidateCase{"FirstCharacterDot", QStringLiteral(".1.2.3"), false, kFirstDot},
                      ValidateCase{"FirstCharacterBeforeConsecutive", QStringLiteral("..1.2"), false, kFirstDot},
                      ValidateCase{"ConsecutiveDots", QStringLiteral("1..2.3"), false, kConsecutive},
                      ValidateCase{"ConsecutiveBeforeTooMany", QStringLiteral("1.2..3.4.5"), false, kConsecutive},
                      ValidateCase{"FiveParts", QStringLiteral("1.2.3.4.5"), false, kTooMany},
                      ValidateCase{"TrailingFourthDot", QStringLiteral("1.2.3.4."), false, kTooMany},
                      ValidateCase{"TooManyBeforeOctets", QStringLiteral("999.2.3.4.5"), false, kTooMany},
                      ValidateCase{"Letter", QStringLiteral("1.2.3.x"), false, kIllegal},
                      ValidateCase{"UpperCaseLetter", QStringLiteral("1.2.3.X"), false, kIllegal},
                      ValidateCase{"IllegalBeforeFirstDot", QStringLiteral("x.1.2.3"), false, kIllegal},
                      ValidateCase{"Blank", QStringLiteral(" 1.2.3.4"), false, kIllegal},
                      ValidateCase{"Sign", QStringLiteral("-1.2.3.4"), false, kIllegal},
                      ValidateCase{"TwoAddressesJoined", QStringLiteral("192.168.1.1, 10.0.0.1"), false, kIllegal},
                      ValidateCase{"Empty", QString(), false, {}},
                      ValidateCase{"NoDot", QStringLiteral("1"), false, {}},
                      ValidateCase{"NoDotLargeNumber", QStringLiteral("300"), false, {}},
                      ValidateCase{"NoSecondDot", QStringLiteral("1.256"), false, {}},
                      ValidateCase{"NoThirdDot", QStringLiteral("1.2.3"), false, {}},
                      ValidateCase{"NoThirdDotLargeThird", QStringLiteral("1.2.256"), false, {}},
                      ValidateCase{"EmptyFourthOctet", QStringLiteral("1.2.3."), false, {}},
                      ValidateCase{"FourthOctetOutOfRange", QStringLiteral("1.2.3.99999"), false, {}},
                      ValidateCase{"SmallestUnconvertible", QStringLiteral("1.2.3.32768"), false, {}},
                      ValidateCase{"FirstOctetOutOfRange", QStringLiteral("99999.1.1.1"), false, {}},
                      ValidateCase{"SecondOctetOutOfRange", QStringLiteral("1.99999.1.1"), false, {}},
                      ValidateCase{"ThirdOctetOutOfRange", QStringLiteral("1.2.99999.1"), false, {}},
                      // The character counter is eight bits wide.
                      ValidateCase{"Length254Accepted", ofLength(254, "1.2.3.", '0', "1"), true, {}},
                      ValidateCase{"Length255Silent", ofLength(255, "1.2.3.", '0', "1"), false, {}},
                      ValidateCase{"Length255LeadingDotSilent", ofLength(255, ".1.2.", '0', "1"), false, {}},
                      ValidateCase{"Length255IllegalCharacterTold", ofLength(255, "1.2.3.x", '0'), false, kIllegal},
                      ValidateCase{"Length256Silent", ofLength(256, "1.2.3.", '0', "1"), false, {}},
                      ValidateCase{"Length256IllegalCharacterSilent", ofLength(256, "x", '1'), false, {}},
                      ValidateCase{"Length300Silent", ofLength(300, "1.2.3.", '0'), false, {}}),
    dz::test::CaseName());

// ---- ValidIP ----------------------------------------------------------------

struct ShapeCase {
    const char *name;
    QString text;
    // True when the text has exactly three dots. Neither the contents nor emptiness of the parts
    // matters, so "..." and "a.b.c.d" count.
    bool fourParts;
};

class ValidIPTest : public ::testing::TestWithParam<ShapeCase> {};

// ValidIP is checked for its verdict and for raising no message at all, unlike ValidateIP.
TEST_P(ValidIPTest, CountsTheParts)
{
    const ShapeCase &c = GetParam();
    test::MessageRecorder messages;
    EXPECT_EQ(ValidIP(c.text), c.fourParts);
    EXPECT_TRUE(messages.texts().isEmpty());
}

// An empty text or a single word has no dots and gives false, as do three or five parts.
INSTANTIATE_TEST_SUITE_P(Texts, ValidIPTest,
                         ::testing::Values(ShapeCase{"Address", QStringLiteral("192.168.1.10"), true},
                                           ShapeCase{"Short", QStringLiteral("1.2.3.4"), true},
                                           ShapeCase{"LastPartEmpty", QStringLiteral("1.2.3."), true},
                                           ShapeCase{"AllPartsEmpty", QStringLiteral("..."), true},
                                           ShapeCase{"AnyCharacters", QStringLiteral("a.b.c.d"), true},
                                           ShapeCase{"ValuesNotChecked", QStringLiteral("999.1.1.1"), true},
                                           ShapeCase{"ThreeParts", QStringLiteral("1.2.3"), false},
                                           ShapeCase{"FiveParts", QStringLiteral("1.2.3.4.5"), false},
                                           ShapeCase{"OnePart", QStringLiteral("localhost"), false},
                                           ShapeCase{"Empty", QString(), false}),
                         dz::test::CaseName());

}  // namespace
}  // namespace dz
