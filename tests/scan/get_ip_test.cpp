// The ipconfig stage (GetIP) on the stored ipconfig reports and on written
// texts: the three address fields, the activity lines, and the capture
// reader's ipconfig pass.
#include "netconfig/capture.h"
#include "scan/search.h"
#include "support/capture_test.h"
#include "support/named_cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace dz {
namespace {

// Tests GetIP, the stage that reads an ipconfig report and fills the computer, router and mask
// fields text3[0], text3[1] and text3[2]. GetIP reads its report from
// form.env.capture.storedReportsDir, which the tests point either at stored reports from the data
// folder or at short texts written to a temporary folder. The checks cover the three fields, the
// messages shown, the activity lines, the capture buffer and the ReadingIpConfig flag around the
// read, and the rows the ipconfig pass leaves in ArpTable.
DZ_NAMED_CASE_PRINTER

using test::capturedText;
using test::storedBytes;

// The message expected when no ipconfig report can be read.
const QString kRunAsAdministrator = QStringLiteral("Exit program and \"Run as Administrator\" when starting");

using ArpRead = test::CaptureTest;

// Records whether the ipconfig flag was set whenever the capture buffer was
// written.
class FlagSpyTextBox : public MemTextBox {
public:
    // Holds a reference to the form, which must outlive the spy; each setText records
    // ReadingIpConfig at that moment before storing the text.
    explicit FlagSpyTextBox(const Form &form) : form_(form) {}
    void setText(const QString &text) override
    {
        flags.append(form_.ReadingIpConfig);
        MemTextBox::setText(text);
    }
    QVector<bool> flags;

private:
    const Form &form_;
};

struct GetIPCase {
    const char *name;
    const char *report;
    QString computer, router, mask;
    QStringList rows;  // addresses of the rows the ipconfig pass leaves
    QStringList messages = {};
};

class GetIPStored : public ArpRead, public ::testing::WithParamInterface<GetIPCase> {};

TEST_P(GetIPStored, FillsTheThreeFields)
{
    const GetIPCase &c = GetParam();
    FlagSpyTextBox spy(form);
    // Puts the spy in place of the form's capture buffer so that every write during GetIP is
    // recorded with the flag's value.
    form.TextreServed = &spy;
    form.env.capture.storedReportsDir = test::dataPath(QStringLiteral("reports/%1").arg(QLatin1String(c.report)));
    // Stale values prove each field is overwritten; list2 is expected to be emptied and txtInfoBox
    // left as it was.
    for (MemTextBox &field : form.text3) field.setText(QStringLiteral("stale"));
    form.list2.addItem(QStringLiteral("old item"));
    form.txtInfoBox.setText(QStringLiteral("old info"));

    GetIP(form);

    EXPECT_EQ(form.text3[0].text(), c.computer);
    EXPECT_EQ(form.text3[1].text(), c.router);
    EXPECT_EQ(form.text3[2].text(), c.mask);
    EXPECT_EQ(messages.texts(), c.messages);
    // Four lines with CRLF endings in the order the stage reports them; a missing report stops
    // after the second.
    EXPECT_EQ(form.txtActivityBox.text(), QStringLiteral("Executing \"Ipconfig\".......\r\n"
                                                         "Reading PC, Gateway address and Subnet Mask\r\n"
                                                         "Searching network IP list.\r\n"
                                                         "Refreshing ARP table.\r\n"));
    // The buffer ends with the report's captured text, every write to it happened while
    // ReadingIpConfig was set, and the flag is reset afterwards.
    EXPECT_EQ(spy.text(), capturedText(storedBytes(QLatin1String(c.report), QStringLiteral("ipconfig.txt"))));
    EXPECT_FALSE(form.ReadingIpConfig);
    ASSERT_FALSE(spy.flags.isEmpty());
    EXPECT_EQ(spy.flags.count(false), 0);
    EXPECT_EQ(form.list2.count(), 0);
    EXPECT_EQ(form.txtInfoBox.text(), QStringLiteral("old info"));
    // No capture file is left at the fixture's path.
    EXPECT_FALSE(QFile::exists(path));

    // The first ArpCount rows of ArpTable hold the addresses of the ipconfig pass in report order,
    // such as address, mask and gateway.
    QStringList rows;
    for (int i = 0; i < form.ArpCount; ++i) rows << form.ArpTable[i].IP;
    EXPECT_EQ(rows, c.rows);
}

// In FirstAdapterWithoutGateway the router field repeats the computer address, as with a missing
// gateway line; GermanLabels leaves all three fields empty though its rows are still read;
// NewerPreferredSuffix leaves the gateway in three rows.
INSTANTIATE_TEST_SUITE_P(
    Reports, GetIPStored,
    ::testing::Values(
        GetIPCase{"OlderIpAddressLabels",
                  "older_ip_address",
                  QStringLiteral("192.168.0.5"),
                  QStringLiteral("192.168.0.1"),
                  QStringLiteral("255.255.255.0"),
                  {QStringLiteral("192.168.0.5"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.0.1")}},
        GetIPCase{"NewerPreferredSuffix",
                  "newer_preferred",
                  QStringLiteral("192.168.1.10"),
                  QStringLiteral("192.168.1.1"),
                  QStringLiteral("255.255.255.0"),
                  {QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"),
                   QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.1")}},
        GetIPCase{"DualStackGateway",
                  "dual_stack",
                  QStringLiteral("192.168.178.24"),
                  QStringLiteral("192.168.178.1"),
                  QStringLiteral("255.255.255.0"),
                  {QStringLiteral("192.168.178.24"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.178.1")}},
        GetIPCase{"FirstAdapterWithoutGateway",
                  "two_adapters",
                  QStringLiteral("10.0.0.5"),
                  QStringLiteral("10.0.0.5"),
                  QStringLiteral("255.0.0.0"),
                  {QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0"), QStringLiteral("192.168.1.10"),
                   QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1")},
                  // Both gateway look-ups run into the next block and say so.
                  {QStringLiteral("Error with last subnet."), QStringLiteral("Error with last subnet.")}},
        GetIPCase{"GermanLabels",
                  "german",
                  QString(),
                  QString(),
                  QString(),
                  {QStringLiteral("192.168.178.50"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.178.1")}},
        GetIPCase{"LargeTableIpconfig",
                  "large_table",
                  QStringLiteral("10.1.0.10"),
                  QStringLiteral("10.1.0.1"),
                  QStringLiteral("255.255.254.0"),
                  {QStringLiteral("10.1.0.10"), QStringLiteral("255.255.254.0"), QStringLiteral("10.1.0.1")}}),
    dz::test::CaseName());

class GetIPTest : public ArpRead {
protected:
    // A stored-reports folder of this test holding the given ipconfig text.
    void storedIpconfig(const QByteArray &bytes)
    {
        const QString dir = temp.filePath(QStringLiteral("stored"));
        ASSERT_TRUE(QDir().mkpath(dir));
        // A null array writes no file, so the folder exists without ipconfig.txt; an empty but
        // non-null array writes an empty file.
        if (!bytes.isNull()) {
            ASSERT_TRUE(test::writeFile(QDir(dir).filePath(QStringLiteral("ipconfig.txt")), bytes));
        }
        form.env.capture.storedReportsDir = dir;
    }
};

// With no report GetIP shows the run-as-administrator message, empties the fields and the capture
// buffer, and writes only the first two activity lines.
TEST_F(GetIPTest, MissingReportLeavesTheFieldsEmpty)
{
    storedIpconfig(QByteArray());
    for (MemTextBox &field : form.text3) field.setText(QStringLiteral("stale"));
    GetIP(form);
    EXPECT_EQ(messages.texts(), QStringList{kRunAsAdministrator});
    for (MemTextBox &field : form.text3) EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(form.textreServed.text().isEmpty());
    EXPECT_FALSE(form.ReadingIpConfig);
    EXPECT_EQ(form.txtActivityBox.text(), QStringLiteral("Executing \"Ipconfig\".......\r\n"
                                                         "Reading PC, Gateway address and Subnet Mask\r\n"));
}

// An empty file counts as a report with nothing in it: no message, unlike a missing file.
TEST_F(GetIPTest, EmptyReportGivesThreeEmptyFieldsWithoutMessage)
{
    storedIpconfig(QByteArray(""));
    GetIP(form);
    EXPECT_TRUE(messages.texts().isEmpty());
    for (MemTextBox &field : form.text3) EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(form.ReadingIpConfig);
}

struct GetIPTextCase {
    const char *name;
    QByteArray report;
    QString computer, router, mask;
    QStringList messages;
};

class GetIPText : public GetIPTest, public ::testing::WithParamInterface<GetIPTextCase> {};

// Each case writes one report text and checks the fields and messages; the flag must be reset
// after every case.
TEST_P(GetIPText, FillsTheThreeFields)
{
    const GetIPTextCase &c = GetParam();
    storedIpconfig(c.report);
    GetIP(form);
    EXPECT_EQ(form.text3[0].text(), c.computer);
    EXPECT_EQ(form.text3[1].text(), c.router);
    EXPECT_EQ(form.text3[2].text(), c.mask);
    EXPECT_EQ(messages.texts(), c.messages);
    EXPECT_FALSE(form.ReadingIpConfig);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GetIPText,
    ::testing::Values(GetIPTextCase{"NoGatewayLine",
                                    "   IPv4 Address. . . . . . . . . . . : 192.168.1.10\r\n"
                                    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n",
                                    QStringLiteral("192.168.1.10"),
                                    QStringLiteral("192.168.1.10"),
                                    QStringLiteral("255.255.255.0"),
                                    {}},
                      // Only the address is trimmed; the other two keep a trailing blank.
                      GetIPTextCase{"AddressTrimmedOthersNot",
                                    "   IPv4 Address. . . . . . . . . . . : 192.168.1.10 (Duplicate)\r\n"
                                    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0 (x)\r\n"
                                    "   Default Gateway . . . . . . . . . : 192.168.1.1 (x)\r\n",
                                    QStringLiteral("192.168.1.10"),
                                    QStringLiteral("192.168.1.1 "),
                                    QStringLiteral("255.255.255.0 "),
                                    {}},
                      GetIPTextCase{"AddressCutAtFirstOtherCharacter",
                                    "   IPv4 Address. . . . . . . . . . . : 192.168.1.+10\r\n",
                                    QStringLiteral("192.168.1."),
                                    QStringLiteral("192.168.1."),
                                    QString(),
                                    {}},
                      GetIPTextCase{"AddressCutToNothing",
                                    "   IPv4 Address. . . . . . . . . . . : -192.168.1.10\r\n",
                                    QString(),
                                    QString(),
                                    QString(),
                                    {}},
                      GetIPTextCase{"LeadingZeros",
                                    "        IP Address. . . . . . . . . . . . : 010.001.001.010\r\n"
                                    "        Subnet Mask . . . . . . . . . . . : 255.000.000.000\r\n"
                                    "        Default Gateway . . . . . . . . . : 010.001.001.001\r\n",
                                    QStringLiteral("10.1.1.010"),
                                    QStringLiteral("10.1.1.001"),
                                    QStringLiteral("255.0.0.000"),
                                    {}},
                      GetIPTextCase{"OlderFormReadsGatewayLabel",
                                    "        IP Address. . . . . . . . . . . . : 192.168.0.5\r\n"
                                    "        Gateway . . . . . . . . . . . . . : 192.168.0.1\r\n",
                                    QStringLiteral("192.168.0.5"),
                                    QStringLiteral("192.168.0.1"),
                                    QString(),
                                    {}},
                      // The gateway is read twice; a bad last part tells the user each time.
                      GetIPTextCase{
                          "BadGatewayToldTwice",
                          "   IPv4 Address. . . . . . . . . . . : 192.168.1.10\r\n"
                          "   Default Gateway . . . . . . . . . : 192.168.1.x\r\n",
                          QStringLiteral("192.168.1.10"),
                          QStringLiteral("192.168.1.10"),
                          QString(),
                          {QStringLiteral("Error with last subnet."), QStringLiteral("Error with last subnet.")}},
                      GetIPTextCase{"NoColonAnywhere",
                                    "IPv4 Address 192.168.1.10\r\n",
                                    QString(),
                                    QString(),
                                    QString(),
                                    {QStringLiteral("Could not find colon seperator")}}),
    dz::test::CaseName());

}  // namespace
}  // namespace dz
