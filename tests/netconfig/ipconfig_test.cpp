// Cutting values out of ipconfig reports by their labels, on small texts and
// on the stored reports, as they stand in the capture buffer (every line
// followed by four spaces and CR LF).
#include "netconfig/ipconfig.h"
#include "support/named_cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QFile>
#include <initializer_list>

namespace dz {
namespace {

DZ_NAMED_CASE_PRINTER

// The capture buffer's text for the given report lines.
QString captured(std::initializer_list<const char *> lines)
{
    // Each line gets four spaces and then CR LF, as in the capture buffer, so every value is
    // followed by blanks before its line end. An empty list gives an empty text.
    QString t;
    for (const char *line : lines) t += QString::fromLatin1(line) + QStringLiteral("    \r\n");
    return t;
}

// Raised when the label is found but the text holds no colon at all. A missing label, or a colon
// only before the label, gives an empty value with no message.
const QString kNoColon = QStringLiteral("Could not find colon seperator");
// Raised when the part after the third dot is cut down to a lone non-number, as in "1.2.3.x" or
// "1.2.3.(x". An empty last part, as in "1.2.3.", gives an empty value silently.
const QString kLastSubnet = QStringLiteral("Error with last subnet.");

// An empty expected means no value is found. messages lists every text raised, in order, and an
// empty list means none.
struct ParseCase {
    const char *name;
    QString report;
    QString label;
    QString expected;
    QStringList messages;
};

// The gateway cases cover dual-stack reports. When the label line holds an IPv6 value, a next line
// of only blanks and an IPv4 address supplies the value. When the next line is another label or
// the text ends, the result is empty with kLastSubnet. An empty gateway, or words on the label
// line, never take a following bare address.
class FIpConFigTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FIpConFigTest, CutsTheValue)
{
    const ParseCase &c = GetParam();
    // The recorder is created inside each case, so it holds only messages raised by this one call.
    test::MessageRecorder messages;
    EXPECT_EQ(fIpConFig(c.report, c.label), c.expected);
    EXPECT_EQ(messages.texts(), c.messages);
    for (const Message &m : messages.messages()) {
        // Every message raised must offer OK alone and carry appTitle() as its title.
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        EXPECT_EQ(m.title, appTitle());
    }
}

// Labels are matched as substrings and case matters. "Gateway" is found inside "Default Gateway",
// while "subnet mask" matches nothing and gives an empty value.
const QString kBlock = captured({
    "Ethernet adapter Ethernet:",
    "",
    "   Connection-specific DNS Suffix  . : lan",
    "   IPv4 Address. . . . . . . . . . . : 192.168.1.10",
    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0",
    "   Default Gateway . . . . . . . . . : 192.168.1.1",
});

INSTANTIATE_TEST_SUITE_P(
    Texts, FIpConFigTest,
    ::testing::Values(
        ParseCase{"Address", kBlock, QStringLiteral("IPv4 Address"), QStringLiteral("192.168.1.10"), {}},
        ParseCase{"Mask", kBlock, QStringLiteral("Subnet Mask"), QStringLiteral("255.255.255.0"), {}},
        ParseCase{"DefaultGateway", kBlock, QStringLiteral("Default Gateway"), QStringLiteral("192.168.1.1"), {}},
        ParseCase{"GatewayInsideDefaultGateway", kBlock, QStringLiteral("Gateway"), QStringLiteral("192.168.1.1"), {}},
        ParseCase{"CaseMatters", kBlock, QStringLiteral("subnet mask"), QString(), {}},
        ParseCase{"PreferredSuffix",
                  captured({"   IPv4 Address. . . . . . . . . . . : 192.168.1.10(Preferred) "}),
                  QStringLiteral("IPv4 Address"),
                  QStringLiteral("192.168.1.10"),
                  {}},
        ParseCase{"LeadingZerosOfLastPartStay",
                  captured({"   IP Address. . . . . . . . . . . . : 010.001.001.010"}),
                  QStringLiteral("IP Address"),
                  QStringLiteral("10.1.1.010"),
                  {}},
        ParseCase{"SuffixAfterBlankKeepsTheBlank",
                  captured({"   Default Gateway . . . . . . . . . : 192.168.1.1 (x)"}),
                  QStringLiteral("Default Gateway"),
                  QStringLiteral("192.168.1.1 "),
                  {}},
        ParseCase{"SignedOctetConverts",
                  captured({"   Gateway . : -1.2.3.4"}),
                  QStringLiteral("Gateway"),
                  QStringLiteral("-1.2.3.4"),
                  {}},
        ParseCase{"CharacterAfterColonSkipped",
                  captured({"IP Address:X10.1.2.3"}),
                  QStringLiteral("IP Address"),
                  QStringLiteral("10.1.2.3"),
                  {}},
        ParseCase{"DigitAfterColonSkippedToo",
                  captured({"IP Address:910.1.2.3"}),
                  QStringLiteral("IP Address"),
                  QStringLiteral("10.1.2.3"),
                  {}},
        ParseCase{"LabelMissing", kBlock, QStringLiteral("IP Adresse"), QString(), {}},
        ParseCase{
            "LabelMissingWithoutColon", captured({"no separator 1.2.3.4"}), QStringLiteral("Gateway"), QString(), {}},
        ParseCase{"EmptyText", QString(), QStringLiteral("IPv4 Address"), QString(), {}},
        ParseCase{"NoColonAnywhere",
                  captured({"   Default Gateway 192.168.1.1"}),
                  QStringLiteral("Default Gateway"),
                  QString(),
                  {kNoColon}},
        ParseCase{"ColonOnlyBeforeLabel",
                  captured({"Host: pc", "Gateway 1.2.3.4"}),
                  QStringLiteral("Gateway"),
                  QString(),
                  {}},
        ParseCase{"LastPartSingleLetter",
                  captured({"   IPv4 Address. . . : 1.2.3.x"}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {kLastSubnet}},
        ParseCase{"LastPartCutDownToOneLetter",
                  captured({"   IPv4 Address. . . : 1.2.3.(x"}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {kLastSubnet}},
        ParseCase{"LastPartTrailingLetter",
                  captured({"   IPv4 Address. . . : 1.2.3.4x"}),
                  QStringLiteral("IPv4 Address"),
                  QStringLiteral("1.2.3.4"),
                  {}},
        ParseCase{"LastPartEmpty",
                  captured({"   IPv4 Address. . . : 1.2.3."}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {}},
        ParseCase{"NoLineEndAfterValue",
                  QStringLiteral("   IPv4 Address. . . : 1.2.3.4"),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {}},
        ParseCase{"FirstOctetNotANumber",
                  captured({"   IPv4 Address. . . : abc.2.3.4"}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {}},
        ParseCase{"FirstOctetOutOfRange",
                  captured({"   IPv4 Address. . . : 99999.2.3.4"}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {}},
        ParseCase{"SecondOctetNotANumber",
                  captured({"   IPv4 Address. . . : 1.b.3.4"}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {}},
        ParseCase{"ThirdOctetNotANumber",
                  captured({"   IPv4 Address. . . : 1.2.c.4"}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {}},
        // With too few dots after the colon the search wraps to the label's
        // leader dots; what stands behind the "third" dot is then cut down
        // letter by letter, which tells the user.
        ParseCase{"TooFewDots",
                  captured({"   IPv4 Address. . . : 1.2"}),
                  QStringLiteral("IPv4 Address"),
                  QString(),
                  {kLastSubnet}},
        ParseCase{"DualStackGateway",
                  captured({"   Default Gateway . . . . . . . . . : fe80::1%12",
                            "                                       192.168.178.1",
                            "   DNS Servers . . . . . . . . . . . : 192.168.178.1"}),
                  QStringLiteral("Default Gateway"),
                  QStringLiteral("192.168.178.1"),
                  {}},
        ParseCase{"Ipv6GatewayThenOtherLabel",
                  captured({"   Default Gateway . . . . . . . . . : fe80::1%12",
                            "   DNS Servers . . . . . . . . . . . : 192.168.178.1"}),
                  QStringLiteral("Default Gateway"),
                  QString(),
                  {kLastSubnet}},
        ParseCase{"Ipv6GatewayAtEnd",
                  captured({"   Default Gateway . . . . . . . . . : fe80::1%12"}),
                  QStringLiteral("Default Gateway"),
                  QString(),
                  {kLastSubnet}},
        ParseCase{"EmptyGatewayThenNextAdapter",
                  captured({"   Default Gateway . . . . . . . . . : ", "", "Wireless LAN adapter Wi-Fi:", "",
                            "   Connection-specific DNS Suffix  . : home",
                            "   IPv4 Address. . . . . . . . . . . : 192.168.1.10"}),
                  QStringLiteral("Default Gateway"),
                  QString(),
                  {kLastSubnet}},
        // An empty gateway line is no dual-stack line, even when a line with
        // a colon and then a bare address follow.
        ParseCase{"EmptyGatewayThenHeadingThenAddress",
                  captured({"   Default Gateway . . . . . . . . . : ", "Adapter X:", "10.1.2.3"}),
                  QStringLiteral("Default Gateway"),
                  QString(),
                  {}},
        ParseCase{"WordsOnLabelLineAreNoIpv6Address",
                  captured({"   Default Gateway . . . . . . . . . : see: below", "   10.1.2.3"}),
                  QStringLiteral("Default Gateway"),
                  QString(),
                  {}},
        ParseCase{
            "EmptyGatewayThenBareAddress",
            captured({"   Default Gateway . . . . . . . . . : ", "                                       10.1.2.3"}),
            QStringLiteral("Default Gateway"),
            QString(),
            {}}),
    dz::test::CaseName());

// ---- stored reports ------------------------------------------------------------

QString storedCapture(const QString &caseName)
{
    QFile file(test::dataPath(QStringLiteral("reports/%1/ipconfig.txt").arg(caseName)));
    // A missing file gives a marker, not an empty text, so the ASSERT in the test stops with the
    // path instead of quietly matching an empty expected value.
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing %1>").arg(file.fileName());
    // Latin-1 maps each byte to one character, so any byte in a stored report reads without a
    // decoding failure.
    QString text = QString::fromLatin1(file.readAll());
    // Each CR LF gets the four spaces the capture buffer puts before it. A line ending in LF alone
    // is left unchanged.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("    \r\n"));
}

// report names the folder under the test data's reports folder. messages defaults to empty, so
// only cases that expect a message list one.
struct StoredCase {
    const char *name;
    const char *report;
    const char *label;
    QString expected;
    QStringList messages = {};
};

class FIpConFigStoredTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(FIpConFigStoredTest, CutsTheValue)
{
    const StoredCase &c = GetParam();
    test::MessageRecorder messages;
    // Built through storedCapture, so the same report reaches fIpConFig exactly as the buffer
    // would hold it.
    const QString report = storedCapture(QLatin1String(c.report));
    ASSERT_FALSE(report.startsWith(QLatin1String("<missing"))) << report.toStdString();
    EXPECT_EQ(fIpConFig(report, QLatin1String(c.label)), c.expected);
    EXPECT_EQ(messages.texts(), c.messages);
}

// The older report uses "IP Address" and has no "IPv4 Address" label. The newer one adds a
// (Preferred) suffix. The dual-stack one has an IPv6 gateway followed by an IPv4 line. In the
// two-adapter report the first gateway is empty. For the german report, all three English labels
// give empty values with no message.
INSTANTIATE_TEST_SUITE_P(
    Reports, FIpConFigStoredTest,
    ::testing::Values(
        StoredCase{"OlderAddress", "older_ip_address", "IP Address", QStringLiteral("192.168.0.5")},
        StoredCase{"OlderGateway", "older_ip_address", "Gateway", QStringLiteral("192.168.0.1")},
        StoredCase{"OlderMask", "older_ip_address", "Subnet Mask", QStringLiteral("255.255.255.0")},
        StoredCase{"OlderHasNoIpv4Label", "older_ip_address", "IPv4 Address", QString()},
        StoredCase{"NewerAddressPreferred", "newer_preferred", "IPv4 Address", QStringLiteral("192.168.1.10")},
        StoredCase{"NewerMask", "newer_preferred", "Subnet Mask", QStringLiteral("255.255.255.0")},
        StoredCase{"NewerDefaultGateway", "newer_preferred", "Default Gateway", QStringLiteral("192.168.1.1")},
        StoredCase{"NewerGateway", "newer_preferred", "Gateway", QStringLiteral("192.168.1.1")},
        StoredCase{"NewerDhcpServer", "newer_preferred", "DHCP Server", QStringLiteral("192.168.1.1")},
        StoredCase{"DualStackAddress", "dual_stack", "IPv4 Address", QStringLiteral("192.168.178.24")},
        StoredCase{"DualStackGateway", "dual_stack", "Default Gateway", QStringLiteral("192.168.178.1")},
        StoredCase{"DualStackMask", "dual_stack", "Subnet Mask", QStringLiteral("255.255.255.0")},
        StoredCase{"FirstAdapterAddress", "two_adapters", "IPv4 Address", QStringLiteral("10.0.0.5")},
        StoredCase{"FirstAdapterMask", "two_adapters", "Subnet Mask", QStringLiteral("255.0.0.0")},
        // The value search runs on into the next adapter block.
        StoredCase{"FirstAdapterEmptyGateway", "two_adapters", "Default Gateway", QString(), {kLastSubnet}},
        StoredCase{"FirstAdapterEmptyGatewayShort", "two_adapters", "Gateway", QString(), {kLastSubnet}},
        StoredCase{"GermanAddress", "german", "IPv4 Address", QString()},
        StoredCase{"GermanMask", "german", "Subnet Mask", QString()},
        StoredCase{"GermanGateway", "german", "Gateway", QString()}),
    dz::test::CaseName());

TEST(FIpConFigLength, AFiveMegabyteLineIsCutInOnePass)
{
    test::MessageRecorder messages;
    const QString label = QStringLiteral("   IPv4 Address. . . . . . . . . . . : ");
    // 5 << 20 = 5242880 characters of 'x', then the buffer's four spaces and CR LF, so the line
    // end lies past the long tail.
    const QString tail = QString(5 << 20, QLatin1Char('x')) + QStringLiteral("    \r\n");
    // A long numeric start before the suffix: dropping one character at a
    // time and testing the rest again would scan it millions of times.
    const QString number = QString(16000, QLatin1Char('4')) + QLatin1Char('.') + QString(16000, QLatin1Char('4')) +
                           QStringLiteral("e+") + QString(30000, QLatin1Char('4'));
    EXPECT_EQ(fIpConFig(label + QStringLiteral("198.18.0.") + number + tail, QStringLiteral("IPv4 Address")),
              QStringLiteral("198.18.0.") + number);
    // A plain address before the same tail must also come back whole, and neither call may raise a
    // message.
    EXPECT_EQ(fIpConFig(label + QStringLiteral("198.18.0.10") + tail, QStringLiteral("IPv4 Address")),
              QStringLiteral("198.18.0.10"));
    EXPECT_TRUE(messages.texts().isEmpty());
    // A lone "x" as the last part, even before the long tail, gives empty and exactly one
    // kLastSubnet message, the first message in this test.
    EXPECT_EQ(fIpConFig(label + QStringLiteral("198.18.0.x") + tail, QStringLiteral("IPv4 Address")), QString());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Error with last subnet.")});
}

}  // namespace
}  // namespace dz
