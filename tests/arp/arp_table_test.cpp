// Reading capture files into the ARP table: the stored arp -a reports, single
// lines, the identification by vendor prefix, the address list and totals,
// the full table, the missing and empty files.  The ipconfig stage (GetIP),
// which goes through the same reader, is tested in tests/scan/get_ip_test.cpp.
// Longer than most files: most of it is the tables of stored reports and
// their expected rows.
#include "arp/arp_table.h"
#include "form/mem_form.h"
#include "netconfig/capture.h"
#include "support/capture_test.h"
#include "support/named_cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <vector>

namespace dz {
namespace {

DZ_NAMED_CASE_PRINTER

const QString kTab = QStringLiteral("\t");
// The exact text of the message box the reader shows when it cannot open the capture file; the
// missing-file test and the GetActiveIPs test without a report both compare against it.
const QString kRunAsAdministrator = QStringLiteral("Exit program and \"Run as Administrator\" when starting");
// After a completed read the activity box holds exactly these two lines, each ended by CRLF; the
// missing-file and empty-path cases leave it empty instead.
const QString kReadLines = QStringLiteral("Searching network IP list.\r\nRefreshing ARP table.\r\n");

// Builds the info-box summary line character for character, spaces included. Tests pass the number
// of expected rows as the address count, so heading, broadcast and multicast rows are counted too;
// for example totals(5, 1) is five addresses and one identified device.
QString totals(int addresses, int devices)
{
    return QStringLiteral("Total IP addresses found: %1                Total Kestrova devices found: %2")
        .arg(addresses)
        .arg(devices);
}

using test::capturedText;
using test::storedBytes;

// The expected content of one table row.
struct Row {
    QString ip;
    QString mac;
    QString device = {};
    // No picture is the default because a fresh form's rows start without one; a row the read does
    // not identify keeps whatever picture it already had (see the later-read test).
    DevicePicture icon = DevicePicture::None;
    QString option = {};
    // Compared against IsKnownDevice, which the table stores as -1 for true and 0 for false.
    bool known = false;
};

// Expected row for an address whose hardware prefix the reader identifies as the network-setup
// device: known, with the network-setup picture and the combined WiFi/Ethernet option.
Row vantixSetup(const char *ip, const char *mac)
{
    return {QLatin1String(ip),
            QLatin1String(mac),
            QStringLiteral("Vantix Network Setup"),
            DevicePicture::NetworkSetup,
            QStringLiteral("WiFi/Ethernet"),
            true};
}
// Unlike the other identified kinds, this kind's option text depends on which hardware prefix
// matched, so the caller passes it: Ethernet connected or WiFi stick in the cases below.
Row corvane(const char *ip, const char *mac, const char *option)
{
    return {QLatin1String(ip),      QLatin1String(mac),    QStringLiteral("Corvane"),
            DevicePicture::Corvane, QLatin1String(option), true};
}
// Expected row for the kind that the reader marks as a WiFi-only option, shown with its own
// picture.
Row vantix(const char *ip, const char *mac)
{
    return {QLatin1String(ip),
            QLatin1String(mac),
            QStringLiteral("Vantix"),
            DevicePicture::Vantix,
            QStringLiteral("WiFi only option"),
            true};
}
// Expected row for the prefix that the reader does not tie to a single maker; it gets the bridge
// picture and the Ethernet connection option.
Row mottlink(const char *ip, const char *mac)
{
    return {QLatin1String(ip),
            QLatin1String(mac),
            QStringLiteral("Vantix/Mottlink/Brisquay?"),
            DevicePicture::Bridge,
            QStringLiteral("Ethernet connection"),
            true};
}
// A row with an address and hardware address but no identification: empty device and option, no
// picture and not known. It is used for unmatched prefixes, including upper-case copies of matched
// ones, and for broadcast and multicast entries.
Row plain(const char *ip, const char *mac)
{
    return {QLatin1String(ip), QLatin1String(mac)};
}
// A row whose MAC field is a single tab. The reader stores this for an address found on a line
// without a usable hyphenated hardware address, such as an Interface heading, a colon-separated
// MAC or a broken hyphen pattern.
Row heading(const char *ip)
{
    return {QLatin1String(ip), QStringLiteral("\t")};
}

// Flattens an actual row into one pipe-separated string for failure traces. The MAC is copied
// before the tab is replaced by <TAB>, because QString::replace changes its string in place and r
// is const; the picture is printed through pictureNumber.
std::string describe(const ArpRow &r)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(r.IP, QString(r.MAC).replace(kTab, QStringLiteral("<TAB>")), r.Device)
        .arg(r.IsKnownDevice)
        .arg(pictureNumber(r.IconIndex))
        .arg(r.ComOption)
        .toStdString();
}

// Compares rows 0.. of the table with `expected` (fresh form: rows that are
// not identified keep no picture and an empty option).
void expectRows(const Form &form, const std::vector<Row> &expected)
{
    // Asserting the count first stops the test before the loop could index rows the read never
    // filled; ArpCount is a qint16, so the expected size is cast to match.
    ASSERT_EQ(form.ArpCount, qint16(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const ArpRow &r = form.ArpTable[i];
        const Row &e = expected[i];
        // Every failed expectation in this iteration carries the row index and the row's flattened
        // actual content.
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << describe(r));
        EXPECT_EQ(r.IP, e.ip);
        EXPECT_EQ(r.MAC, e.mac);
        EXPECT_EQ(r.Device, e.device);
        EXPECT_EQ(r.IsKnownDevice, e.known ? -1 : 0);
        EXPECT_EQ(r.IconIndex, e.icon);
        EXPECT_EQ(r.ComOption, e.option);
    }
    // The row just past the last expected one must have an empty address, which shows the reader
    // cleared it. When all kArpTableRows rows are expected there is no such row, so the check is
    // skipped.
    if (expected.size() < size_t(kArpTableRows)) {
        EXPECT_TRUE(form.ArpTable[expected.size()].IP.isEmpty());
    }
}

// Fixture for reading a capture file into the form; form, path and messages come from CaptureTest,
// and path is where capture() writes and where ReadCaptureFile is pointed.
class ArpRead : public test::CaptureTest {
protected:
    // Puts `bytes` where the capture file goes.
    void capture(const QByteArray &bytes) { ASSERT_TRUE(test::writeFile(path, bytes)); }
    // Copies the stored report's file to the capture path. The assertion rejects empty bytes so
    // that a missing fixture is not read as an empty report; StoredEmptyReport reads its empty
    // file through storedBytes directly instead.
    void captureStored(const QString &caseName, const QString &file = QStringLiteral("arp.txt"))
    {
        const QByteArray bytes = storedBytes(caseName, file);
        ASSERT_FALSE(bytes.isEmpty()) << caseName.toStdString();
        capture(bytes);
    }
    // check1 set to 1 makes the read fill list2 with one line per row; in the basic view list2 is
    // left holding a single empty line.
    void advancedView() { form.check1.setValue(1); }
    // Leftovers the read must replace or clear.
    void stale()
    {
        // A completed read replaces all three of these; the missing-file and empty-path tests show
        // which of them the reader leaves alone when it stops early.
        form.textreServed.setText(QStringLiteral("old capture"));
        form.list2.addItem(QStringLiteral("old item"));
        form.txtInfoBox.setText(QStringLiteral("old info"));
    }
};

// ---- the stored arp -a reports -------------------------------------------

struct StoredArpCase {
    const char *name;
    // Folder name of the stored report in the test data; its arp.txt file is what gets copied to
    // the capture path.
    const char *report;
    // Every table row the report yields, in order, with one heading row for each Interface line
    // and for each address the reader finds without a hyphenated MAC.
    std::vector<Row> rows;
    // Expected count of identified devices in the totals line; the expected address count is
    // rows.size().
    int devices;
};

class StoredArpRead : public ArpRead, public ::testing::WithParamInterface<StoredArpCase> {};

// The first case has 17 rows, six of them identified: the upper-case copy of an identified prefix
// stays plain, and broadcast and multicast entries become ordinary rows. In the colon case the
// colon-separated entry becomes a heading row in the middle of the table. The German report shows
// that the localized headings make no rows of their own.
std::vector<StoredArpCase> storedArpCases()
{
    return {
        {"NewerSeveralInterfaces",
         "newer_preferred",
         {heading("192.168.1.10"), plain("192.168.1.1", "00-11-22-33-44-55"),
          vantixSetup("192.168.1.20", "ac-cf-23-01-02-03"),
          corvane("192.168.1.21", "00-18-31-0a-0b-0c", "Ethernet connected"),
          vantix("192.168.1.22", "00-06-66-11-22-33"),
          corvane("192.168.1.23", "1c-ba-8c-00-00-01", "Ethernet connected"),
          mottlink("192.168.1.24", "00-08-dc-44-55-66"), corvane("192.168.1.25", "a0-f3-c1-00-00-01", "WiFi stick"),
          plain("192.168.1.26", "AC-CF-23-01-02-04"), plain("192.168.1.255", "ff-ff-ff-ff-ff-ff"),
          plain("224.0.0.22", "01-00-5e-00-00-16"), plain("224.0.0.251", "01-00-5e-00-00-fb"),
          plain("239.255.255.250", "01-00-5e-7f-ff-fa"), plain("255.255.255.255", "ff-ff-ff-ff-ff-ff"),
          heading("172.20.16.1"), plain("172.20.31.255", "ff-ff-ff-ff-ff-ff"),
          plain("224.0.0.22", "01-00-5e-00-00-16")},
         6},
        {"OlderOneInterface",
         "older_ip_address",
         {heading("192.168.0.5"), plain("192.168.0.1", "00-14-bf-5a-21-0c"),
          corvane("192.168.0.40", "00-18-31-00-12-34", "Ethernet connected"),
          mottlink("192.168.0.41", "00-08-dc-1a-2b-3c")},
         2},
        {"ColonSeparatedMac",
         "dual_stack",
         {heading("192.168.178.24"), plain("192.168.178.1", "3c-a6-2f-4e-81-07"), heading("192.168.178.30"),
          corvane("192.168.178.31", "1c-ba-8c-12-34-56", "Ethernet connected"),
          plain("192.168.178.255", "ff-ff-ff-ff-ff-ff")},
         1},
        {"ThreeInterfacesNoDevice",
         "two_adapters",
         {heading("10.0.0.5"), plain("10.0.0.9", "52-54-00-12-34-56"), plain("10.255.255.255", "ff-ff-ff-ff-ff-ff"),
          heading("192.168.1.10"), plain("192.168.1.1", "00-11-22-33-44-55"), plain("224.0.0.22", "01-00-5e-00-00-16"),
          heading("192.168.56.1"), plain("192.168.56.255", "ff-ff-ff-ff-ff-ff")},
         0},
        {"GermanHeadings",
         "german",
         {heading("192.168.178.50"), plain("192.168.178.1", "3c-a6-2f-4e-81-07"),
          corvane("192.168.178.60", "a0-f3-c1-0d-0e-0f", "WiFi stick"), plain("192.168.178.255", "ff-ff-ff-ff-ff-ff")},
         1},
    };
}

TEST_P(StoredArpRead, BasicView)
{
    const StoredArpCase &c = GetParam();
    captureStored(QLatin1String(c.report));
    stale();
    // stale() runs after the capture is written and before the read, so the read itself has to
    // overwrite the old text, list and info.
    ReadCaptureFile(form, path);

    expectRows(form, c.rows);
    // textreServed holds the whole capture as capturedText renders it, not only the lines that
    // made rows.
    EXPECT_EQ(form.textreServed.text(), capturedText(storedBytes(QLatin1String(c.report), QStringLiteral("arp.txt"))));
    // In the basic view list2 is reset to a single empty item, dropping the stale entry.
    EXPECT_EQ(form.list2.items(), QStringList{QString()});
    EXPECT_EQ(form.txtInfoBox.text(), totals(int(c.rows.size()), c.devices));
    EXPECT_EQ(form.txtActivityBox.text(), kReadLines);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // A completed read deletes the capture file after reading it.
    EXPECT_FALSE(QFile::exists(path));
    // After a completed read the busy pointer is released and Timer1 is off; the missing-file test
    // below leaves the busy pointer set.
    EXPECT_FALSE(form.window.busy());
    EXPECT_FALSE(form.Timer1.enabled());
}

TEST_P(StoredArpRead, AdvancedViewListsEveryRow)
{
    const StoredArpCase &c = GetParam();
    captureStored(QLatin1String(c.report));
    advancedView();
    form.optHostName.setSelected(1);  // host names omitted: no lookups
    stale();
    ReadCaptureFile(form, path);

    expectRows(form, c.rows);
    QStringList expected;
    // Each list line is the address, a tab, the MAC, two tabs and the device name; for a heading
    // row the MAC is itself a tab, which gives the four tabs tested below. The list closes with
    // one empty line.
    for (const Row &r : c.rows) expected << r.ip + kTab + r.mac + kTab + kTab + r.device;
    expected << QString();
    EXPECT_EQ(form.list2.items(), expected);
    EXPECT_EQ(form.txtInfoBox.text(), totals(int(c.rows.size()), c.devices));
    EXPECT_EQ(form.txtActivityBox.text(), kReadLines);
    // text9 stays empty with host names omitted; the ipconfig pass with host names below fills it.
    EXPECT_TRUE(form.text9.text().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Reports, StoredArpRead, ::testing::ValuesIn(storedArpCases()), dz::test::CaseName());

TEST_F(ArpRead, HeadingWithoutMacShowsFourTabsInTheAddressList)
{
    captureStored(QStringLiteral("two_adapters"));
    advancedView();
    ReadCaptureFile(form, path);
    ASSERT_GE(form.list2.count(), 1);
    EXPECT_EQ(form.list2.item(0), QStringLiteral("10.0.0.5\t\t\t\t"));
}

// ---- single lines ------------------------------------------------------------

struct LineCase {
    const char *name;
    QString line;
    // Whether the line yields a table row; when false, expected is ignored and the table must stay
    // empty.
    bool row;
    Row expected;
    // Message-box texts the line must raise, in order; empty for lines that are skipped quietly.
    QStringList messages;
};

class LineRead : public ArpRead, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineRead, OneLine)
{
    const LineCase &c = GetParam();
    // A one-line capture made of the line's Latin-1 bytes and a CRLF.
    capture(c.line.toLatin1() + "\r\n");
    ReadCaptureFile(form, path);
    if (c.row)
        expectRows(form, {c.expected});
    else
        expectRows(form, {});
    EXPECT_EQ(messages.texts(), c.messages);
    // Every line copied to textreServed gets four spaces before its CRLF, whether or not it made a
    // row.
    EXPECT_EQ(form.textreServed.text(), c.line + QStringLiteral("    \r\n"));
    // A row counts as one address, and as one device only when it was identified.
    EXPECT_EQ(form.txtInfoBox.text(), totals(c.row ? 1 : 0, c.row && c.expected.known ? 1 : 0));
}

// A case whose line makes exactly one row, compared field by field, and raises no message.
LineCase lineRow(const char *name, const char *line, Row expected)
{
    return {name, QLatin1String(line), true, std::move(expected), {}};
}
// A case whose line makes no row; messages lists the message boxes it must raise, if any.
LineCase lineSkipped(const char *name, const char *line, QStringList messages = {})
{
    return {name, QLatin1String(line), false, Row{}, std::move(messages)};
}

// These cases pin the line rules: the MAC starts two characters before the first hyphen in the
// line, wherever it is, and only 17 characters following the xx-xx pattern are taken, else the MAC
// is a tab. Identification matches prefixes case-sensitively. A line without a dotted address
// makes no row; two addresses or an octet over 255 raise a message and make no row, while six
// dotted numbers are skipped quietly.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineRead,
    ::testing::Values(
        lineRow("CacheEntry", "  192.168.1.20          ac-cf-23-01-02-03     dynamic   ",
                vantixSetup("192.168.1.20", "ac-cf-23-01-02-03")),
        lineRow("Corvane", "  10.0.0.2              00-18-31-00-00-01     dynamic   ",
                corvane("10.0.0.2", "00-18-31-00-00-01", "Ethernet connected")),
        lineRow("Vantix", "  10.0.0.3              00-06-66-00-00-01     dynamic   ",
                vantix("10.0.0.3", "00-06-66-00-00-01")),
        lineRow("CorvaneEthernet", "  10.0.0.4              1c-ba-8c-00-00-01     dynamic   ",
                corvane("10.0.0.4", "1c-ba-8c-00-00-01", "Ethernet connected")),
        lineRow("Mottlink", "  10.0.0.5              00-08-dc-00-00-01     dynamic   ",
                mottlink("10.0.0.5", "00-08-dc-00-00-01")),
        lineRow("CorvaneWifiStick", "  10.0.0.6              a0-f3-c1-00-00-01     dynamic   ",
                corvane("10.0.0.6", "a0-f3-c1-00-00-01", "WiFi stick")),
        lineRow("UpperCaseMacNotIdentified", "  192.168.1.20          AC-CF-23-01-02-03     dynamic   ",
                plain("192.168.1.20", "AC-CF-23-01-02-03")),
        lineRow("BrokenHyphenPattern", "  10.0.0.7              ac-cf-2300-00-01-02   dynamic   ", heading("10.0.0.7")),
        lineRow("Broadcast", "  192.168.1.255         ff-ff-ff-ff-ff-ff     static    ",
                plain("192.168.1.255", "ff-ff-ff-ff-ff-ff")),
        lineRow("Multicast", "  224.0.0.251           01-00-5e-00-00-fb     static    ",
                plain("224.0.0.251", "01-00-5e-00-00-fb")),
        lineRow("InterfaceHeading", "Interface: 192.168.1.10 --- 0xb", heading("192.168.1.10")),
        lineRow("ColonMac", "  192.168.1.30          00:18:31:0a:0b:0d     dynamic   ", heading("192.168.1.30")),
        lineRow("OnlyTheFirstHyphenCounts", "  192.168.1.7  my-pc  00-11-22-33-44-55", heading("192.168.1.7")),
        lineRow("PatternCutShort", "  192.168.1.8           00-11-22-33-44", heading("192.168.1.8")),
        lineRow("MacBeforeAddress", "aa-bb-cc-dd-ee-ff 192.168.1.5", plain("192.168.1.5", "aa-bb-cc-dd-ee-ff")),
        lineRow("FirstHyphenSecondCharacter", "a-bb-cc-dd-ee-ff 192.168.1.5", heading("192.168.1.5")),
        lineRow("FirstHyphenFirstCharacter", "-bb-cc-dd-ee-ff 192.168.1.5", heading("192.168.1.5")),
        lineRow("MacTextIsSeventeenCharacters", "x 10.1.1.1 00-18-31-00-00-01-77-88",
                corvane("10.1.1.1", "00-18-31-00-00-01", "Ethernet connected")),
        lineSkipped("ColumnHeading", "  Internet Address      Physical Address      Type"),
        lineSkipped("NoAddress", "Host name. . . : pc.lan"),
        lineSkipped("TwoAddresses", "  192.168.1.1 10.0.0.1  00-11-22-33-44-55",
                    {QStringLiteral("There are illegal characters")}),
        lineSkipped("InvalidAddress", "  192.168.1.256         00-11-22-33-44-55     dynamic   ",
                    {QStringLiteral("IP address is invalid")}),
        lineSkipped("TooManyDots", "  1.2.3.4.5.6           00-11-22-33-44-55     dynamic   ")),
    dz::test::CaseName());

// ---- table state across reads ------------------------------------------------------

TEST_F(ArpRead, LaterReadKeepsIconAndOptionOfRowsItDoesNotIdentify)
{
    captureStored(QStringLiteral("newer_preferred"));
    ReadCaptureFile(form, path);
    ASSERT_EQ(form.ArpCount, 17);

    captureStored(QStringLiteral("dual_stack"));
    ReadCaptureFile(form, path);
    // The second read sets ArpCount to 5 but rewrites only rows 0 to 4 and clears row 5.
    ASSERT_EQ(form.ArpCount, 5);
    // Row 2 was the Vantix Network Setup; now it is the ":" entry.
    const ArpRow &r = form.ArpTable[2];
    EXPECT_EQ(r.IP, QStringLiteral("192.168.178.30"));
    EXPECT_EQ(r.MAC, kTab);
    EXPECT_EQ(r.IsKnownDevice, 0);
    EXPECT_TRUE(r.Device.isEmpty());
    // A row the read does not identify gets its address, MAC, device and known flag rewritten but
    // keeps the picture and option from the first read; this is why expectRows is only used on a
    // fresh form.
    EXPECT_EQ(r.IconIndex, DevicePicture::NetworkSetup);
    EXPECT_EQ(r.ComOption, QStringLiteral("WiFi/Ethernet"));
    // The row past the last one is emptied (the report ends with a table
    // line); rows further on stay as they were.
    EXPECT_TRUE(form.ArpTable[5].IP.isEmpty());
    // Only ArpCount marks where the current report ends; the first report's later rows are still
    // in the table.
    EXPECT_EQ(form.ArpTable[6].IP, QStringLiteral("192.168.1.24"));
    EXPECT_EQ(form.ArpTable[6].Device, QStringLiteral("Vantix/Mottlink/Brisquay?"));
    // Totals count the current report only: five addresses and one identified device.
    EXPECT_EQ(form.txtInfoBox.text(), totals(5, 1));
}

TEST_F(ArpRead, FullTableKeeps257RowsAndStillCopiesAndDeletes)
{
    captureStored(QStringLiteral("large_table"));
    advancedView();
    ReadCaptureFile(form, path);

    // The table holds kArpTableRows rows, 257 here with index 256 the last; entries of the report
    // beyond that are dropped.
    EXPECT_EQ(form.ArpCount, kArpTableRows);
    EXPECT_EQ(form.ArpTable[0].IP, QStringLiteral("10.1.0.10"));
    // The report opens with an Interface line, so row 0 is a heading with a tab MAC.
    EXPECT_EQ(form.ArpTable[0].MAC, kTab);
    EXPECT_EQ(form.ArpTable[5].IP, QStringLiteral("10.1.0.5"));
    EXPECT_EQ(form.ArpTable[5].Device, QStringLiteral("Corvane"));
    EXPECT_EQ(form.ArpTable[5].IsKnownDevice, -1);
    EXPECT_EQ(form.ArpTable[256].IP, QStringLiteral("10.1.1.0"));
    EXPECT_EQ(form.ArpTable[256].MAC, QStringLiteral("02-00-00-00-01-00"));
    // The maker entry further down the report no longer fits and is not counted.
    EXPECT_EQ(form.txtInfoBox.text(), totals(257, 1));
    // One list line per kept row plus the closing empty line, 258 items in all.
    EXPECT_EQ(form.list2.count(), kArpTableRows + 1);
    // The last kept row has no device, so its line ends with the two tabs after the MAC.
    EXPECT_EQ(form.list2.item(256), QStringLiteral("10.1.1.0\t02-00-00-00-01-00\t\t"));
    EXPECT_TRUE(form.list2.item(257).isEmpty());

    const QString expectedText = capturedText(storedBytes(QStringLiteral("large_table"), QStringLiteral("arp.txt")));
    EXPECT_EQ(form.textreServed.text(), expectedText);
    // The copied text has 303 lines, far more than the table keeps; the next check finds an
    // identified entry from beyond the table's reach among them.
    EXPECT_EQ(expectedText.count(QStringLiteral("    \r\n")), 303);
    EXPECT_TRUE(form.textreServed.text().contains(QStringLiteral("  10.1.1.34             ac-cf-23-00-01-22")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(form.txtActivityBox.text(), kReadLines);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ArpRead, EmptyFile)
{
    capture(QByteArray());
    stale();
    ReadCaptureFile(form, path);
    EXPECT_EQ(form.ArpCount, 0);
    // An empty capture leaves textreServed empty rather than holding one four-space line.
    EXPECT_TRUE(form.textreServed.text().isEmpty());
    // The read still completes: one empty list line, zero totals, both activity lines and the file
    // deleted.
    EXPECT_EQ(form.list2.items(), QStringList{QString()});
    EXPECT_EQ(form.txtInfoBox.text(), totals(0, 0));
    EXPECT_EQ(form.txtActivityBox.text(), kReadLines);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ArpRead, StoredEmptyReport)
{
    // The existence check keeps this test from passing on a missing fixture, since the bytes it
    // reads are expected to be empty anyway.
    ASSERT_TRUE(QFile::exists(test::dataPath(QStringLiteral("reports/empty_arp/arp.txt"))));
    const QByteArray bytes = storedBytes(QStringLiteral("empty_arp"), QStringLiteral("arp.txt"));
    EXPECT_TRUE(bytes.isEmpty());
    capture(bytes);
    ReadCaptureFile(form, path);
    EXPECT_EQ(form.ArpCount, 0);
    EXPECT_EQ(form.txtInfoBox.text(), totals(0, 0));
}

TEST_F(ArpRead, MissingFileTellsTheUserAndStops)
{
    stale();
    // A count left over from an earlier read shows that the reader zeroes ArpCount even when it
    // stops.
    form.ArpCount = 4;
    ReadCaptureFile(form, path);
    // Exactly one message box, with only an OK button and the application's title.
    EXPECT_EQ(messages.texts(), QStringList{kRunAsAdministrator});
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().buttons, MsgButtons::Ok);
    EXPECT_EQ(messages.messages().first().title, appTitle());
    EXPECT_EQ(form.ArpCount, 0);
    EXPECT_TRUE(form.textreServed.text().isEmpty());
    // Nothing further: no activity lines, the list and info untouched, the
    // busy pointer left for the caller.
    EXPECT_TRUE(form.txtActivityBox.text().isEmpty());
    EXPECT_EQ(form.list2.items(), QStringList{QStringLiteral("old item")});
    EXPECT_EQ(form.txtInfoBox.text(), QStringLiteral("old info"));
    EXPECT_TRUE(form.window.busy());
}

TEST_F(ArpRead, EmptyPathWritesE1)
{
    // A readable capture file sits at the usual path, yet with an empty path argument the reader
    // reads nothing, shows no message and writes E1 to the info box.
    capture("  192.168.1.1           00-11-22-33-44-55     dynamic   \r\n");
    stale();
    form.ArpCount = 4;
    ReadCaptureFile(form, QString());
    EXPECT_EQ(form.txtInfoBox.text(), QStringLiteral("E1"));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(form.ArpCount, 0);
    EXPECT_TRUE(form.textreServed.text().isEmpty());
    EXPECT_TRUE(form.txtActivityBox.text().isEmpty());
    EXPECT_EQ(form.list2.items(), QStringList{QStringLiteral("old item")});
    // The capture file is not deleted, unlike in the completed reads above.
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ArpRead, LineEndsOfAnyKindEndALine)
{
    // A lone LF, a lone CR and the end of the file each end a line; in the copy every line gets
    // four spaces and CRLF, including the last line, which had no ending.
    capture(
        "Interface: 10.0.0.1 --- 0x2\n  10.0.0.2  00-18-31-00-00-02  dynamic\r  10.0.0.3  00-11-22-33-44-55  dynamic");
    ReadCaptureFile(form, path);
    expectRows(form, {heading("10.0.0.1"), corvane("10.0.0.2", "00-18-31-00-00-02", "Ethernet connected"),
                      plain("10.0.0.3", "00-11-22-33-44-55")});
    EXPECT_EQ(form.textreServed.text(), QStringLiteral("Interface: 10.0.0.1 --- 0x2    \r\n"
                                                       "  10.0.0.2  00-18-31-00-00-02  dynamic    \r\n"
                                                       "  10.0.0.3  00-11-22-33-44-55  dynamic    \r\n"));
}

TEST_F(ArpRead, BlankLinesAreCopiedButSkipped)
{
    // Each blank line is copied as four spaces and CRLF but makes no row, so the single table line
    // becomes row 0.
    capture("\r\n\r\n  10.0.0.2  00-11-22-33-44-55  dynamic\r\n\r\n");
    ReadCaptureFile(form, path);
    expectRows(form, {plain("10.0.0.2", "00-11-22-33-44-55")});
    EXPECT_EQ(form.textreServed.text(),
              QStringLiteral("    \r\n    \r\n  10.0.0.2  00-11-22-33-44-55  dynamic    \r\n    \r\n"));
}

TEST_F(ArpRead, TheReportIsDecodedByItsByteOrderMarkElseAsUtf16ElseAsUtf8ElseAsLatin1)
{
    const QString report = QStringLiteral(
        "Schnittstelle: 192.168.178.50 --- 0x5\r\n"
        "  Internetadresse  Physische Adresse  Typ\r\n"
        "  192.168.178.60  a0-f3-c1-0d-0e-0f  dynamisch\r\n"
        "  Gr\u00F6\u00DFe 10.0.0.1\r\n");
    // Encodes the report and prepends the given byte order mark, or nothing when the mark is
    // empty.
    auto encoded = [&](QStringConverter::Encoding encoding, const QByteArray &mark) {
        QStringEncoder encode(encoding);
        return mark + QByteArray(encode(report));
    };
    // The Latin-1 bytes for the two accented letters do not form a valid UTF-8 sequence, so that
    // case can only be read by the last fallback.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf-8", encoded(QStringConverter::Utf8, {})},
        {"utf-8 with mark", encoded(QStringConverter::Utf8, "\xEF\xBB\xBF")},
        {"utf-16 le with mark", encoded(QStringConverter::Utf16LE, "\xFF\xFE")},
        {"utf-16 be with mark", encoded(QStringConverter::Utf16BE, "\xFE\xFF")},
        {"utf-16 le without mark", encoded(QStringConverter::Utf16LE, {})},
        {"utf-16 be without mark", encoded(QStringConverter::Utf16BE, {})},
        {"latin-1", encoded(QStringConverter::Latin1, {})},
    };
    // Every encoding is read into the same form; since each yields the same three rows, expectRows
    // also confirms that the fourth row stays empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        capture(c.bytes);
        ReadCaptureFile(form, path);
        expectRows(form, {heading("192.168.178.50"), corvane("192.168.178.60", "a0-f3-c1-0d-0e-0f", "WiFi stick"),
                          heading("10.0.0.1")});
        EXPECT_EQ(form.textreServed.text(),
                  QString(report).replace(QStringLiteral("\r\n"), QStringLiteral("    \r\n")));
    }
}

TEST_F(ArpRead, ALineWithAnEndlessRunOfDigitsYieldsNoAddressAndTheRestIsRead)
{
    // A 40,000-digit run before .1.1.1 cannot form a valid address; the line makes no row and
    // raises no message, and the lines after it are still read.
    capture("Interface: 10.0.0.1 --- 0x2\r\n  10.0.0.2  00-18-31-00-00-02  dynamic\r\n  " + QByteArray(40000, '1') +
            ".1.1.1  dynamic\r\n  10.0.0.3  00-11-22-33-44-55  dynamic\r\n");
    ReadCaptureFile(form, path);
    expectRows(form, {heading("10.0.0.1"), corvane("10.0.0.2", "00-18-31-00-00-02", "Ethernet connected"),
                      plain("10.0.0.3", "00-11-22-33-44-55")});
    // Three rows are counted as addresses, and only the one identified entry as a device.
    EXPECT_EQ(form.txtInfoBox.text(), totals(3, 1));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(form.txtActivityBox.text(), kReadLines);
}

// ---- the ipconfig pass of the reader -------------------------------------------------

TEST_F(ArpRead, IpconfigPassMakesRowsButNoListOrTotals)
{
    captureStored(QStringLiteral("newer_preferred"), QStringLiteral("ipconfig.txt"));
    advancedView();
    stale();
    // ReadingIpConfig turns the same reader into its ipconfig pass; the field is set just before
    // the read and cleared just after it.
    form.ReadingIpConfig = true;
    ReadCaptureFile(form, path);
    form.ReadingIpConfig = false;

    // Every dotted address in the ipconfig output becomes a heading row, including the subnet mask
    // and the repeated gateway address.
    expectRows(form, {heading("192.168.1.10"), heading("255.255.255.0"), heading("192.168.1.1"), heading("192.168.1.1"),
                      heading("192.168.1.1")});
    // This pass clears list2 completely, without the closing empty line, and leaves the old info
    // text; only the activity lines and the file deletion match a normal read.
    EXPECT_EQ(form.list2.count(), 0);
    EXPECT_EQ(form.txtInfoBox.text(), QStringLiteral("old info"));
    EXPECT_EQ(form.txtActivityBox.text(), kReadLines);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ArpRead, IpconfigPassWithHostNamesLooksNothingUp)
{
    capture(
        "   IPv4 Address. . . . . . . . . . . : 192.168.1.10\r\n"
        "  192.168.1.20          ac-cf-23-01-02-03     dynamic   \r\n"
        "   Default Gateway . . . . . . . . . : 192.168.1.1\r\n");
    advancedView();
    // Selection 0 turns host-name lookups on, the opposite of setSelected(1) in the advanced-view
    // test.
    form.optHostName.setSelected(0);
    form.text10.setText(QStringLiteral("stale name"));
    form.ReadingIpConfig = true;
    ReadCaptureFile(form, path);
    form.ReadingIpConfig = false;

    // One note per row that the prefixes do not identify; the device row
    // never gets a host name.
    EXPECT_EQ(form.txtActivityBox.text(), QStringLiteral("Searching network IP list.\r\n"
                                                         "Searching network host names.\r\n"
                                                         "Searching network host names.\r\n"
                                                         "Refreshing ARP table.\r\n"));
    expectRows(form,
               {heading("192.168.1.10"), vantixSetup("192.168.1.20", "ac-cf-23-01-02-03"), heading("192.168.1.1")});
    EXPECT_EQ(form.text9.text(), QStringLiteral("192.168.1.1"));
    EXPECT_TRUE(form.text10.text().isEmpty());
    EXPECT_EQ(form.list2.count(), 0);
}

// ---- GetActiveIPs ----------------------------------------------------------------------

TEST_F(ArpRead, GetActiveIPsReadsTheStoredReport)
{
    // storedReportsDir points the capture step at a stored report folder; GetActiveIPs then reads
    // its arp.txt through the same reader, giving the 17 rows and six devices of the first stored
    // case.
    form.env.capture.storedReportsDir = test::dataPath(QStringLiteral("reports/newer_preferred"));
    GetActiveIPs(form);
    EXPECT_EQ(form.ArpCount, 17);
    EXPECT_EQ(form.txtInfoBox.text(), totals(17, 6));
    EXPECT_EQ(form.textreServed.text(),
              capturedText(storedBytes(QStringLiteral("newer_preferred"), QStringLiteral("arp.txt"))));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ArpRead, GetActiveIPsReplacesALeftoverCaptureFile)
{
    // A leftover capture with a single identified entry is already at the path; the result has the
    // stored report's four rows, so the leftover was replaced before the read.
    capture("  10.9.9.9              00-18-31-00-00-09     dynamic   \r\n");
    form.env.capture.storedReportsDir = test::dataPath(QStringLiteral("reports/older_ip_address"));
    GetActiveIPs(form);
    EXPECT_EQ(form.ArpCount, 4);
    EXPECT_EQ(form.ArpTable[0].IP, QStringLiteral("192.168.0.5"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ArpRead, GetActiveIPsWithoutReport)
{
    // A folder without an arp report gives the same message as a missing capture file, and leaves
    // no capture file behind.
    form.env.capture.storedReportsDir = test::dataPath(QStringLiteral("reports/missing_arp"));
    GetActiveIPs(form);
    EXPECT_EQ(messages.texts(), QStringList{kRunAsAdministrator});
    EXPECT_EQ(form.ArpCount, 0);
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace dz
