// The console search on the stored report pairs: the three address fields,
// the ARP table with its identification, the totals and the messages, as
// printed in the JSON result.  The probe is off, so no device row is listed
// and the exit status tells whether the ARP table holds one of the maker's
// devices.  As root the program runs in a network namespace of its own with no
// interface up, so nothing can leave the machine.
// A little over 400 lines: most of it is the table of stored report pairs
// and the JSON each must give.
#include "support/named_cases.h"
#include "support/test_support.h"

#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <vector>

namespace {

DZ_NAMED_CASE_PRINTER

using dz::test::binaryPath;
using dz::test::CommandResult;
using dz::test::dataPath;
using dz::test::runCommand;

// Title that shown() pairs with every expected message; each object in the result's messages array
// carries it as its title.
const QString kTitle = QStringLiteral("Kestrova Device Dezovirad");

// Outcome of one run. exitCode stays -1 when the command did not finish, and json is an empty
// object when standard output is not a JSON object, so the tests check the exit status before
// reading fields.
struct SearchRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
    QJsonObject json;
};

// Whether the device probe runs. searchReports adds --no-probe only for Off, so On leaves the
// program's own probing in place.
enum class Probe { Off, On };

// Runs a JSON search on the stored reports in dir, with extra appended after the fixed options,
// and waits up to 60000 ms. Only a root run is wrapped in unshare -n; other runs start the program
// directly with the caller's network.
SearchRun searchReports(const QString &dir, const QStringList &extra = {}, Probe probe = Probe::Off)
{
    QStringList args{QStringLiteral("--search"), QStringLiteral("--reports"), dir, QStringLiteral("--json")};
    if (probe == Probe::Off) args.append(QStringLiteral("--no-probe"));
    args += extra;
    const bool root = geteuid() == 0;
    const QString dezovirad = binaryPath(QStringLiteral("dezovirad"));
    const CommandResult run =
        root ? runCommand(QStringLiteral("unshare"), QStringList{QStringLiteral("-n"), dezovirad} + args, 60000)
             : runCommand(dezovirad, args, 60000);
    SearchRun r;
    // A run that did not finish becomes -1, which no case expects, so it fails the exit-status
    // assertion instead of being read as a result.
    r.exitCode = run.finished ? run.exitCode : -1;
    r.out = run.out;
    r.err = QString::fromUtf8(run.err);
    // Output that does not parse gives an empty object rather than an error; JsonResult asserts
    // the object is non-empty before comparing any field.
    r.json = QJsonDocument::fromJson(r.out).object();
    return r;
}

// One expected row of arp_table.
struct Entry {
    const char *ip;
    const char *mac;  // empty: no hardware address on the line
    // Device name the row must show; it stays empty for rows that are not the maker's.
    const char *device = "";
    int icon = 0;  // 0: not one of the maker's devices
    // Communication option; it goes into the expected row only when icon is nonzero.
    const char *option = "";
};

QJsonArray arpTable(const std::vector<Entry> &entries)
{
    QJsonArray a;
    for (const Entry &e : entries) {
        QJsonObject o;
        o[QStringLiteral("ip")] = QLatin1String(e.ip);
        o[QStringLiteral("mac")] = QLatin1String(e.mac);
        o[QStringLiteral("device")] = QLatin1String(e.device);
        o[QStringLiteral("known")] = e.icon != 0;
        if (e.icon != 0) {
            o[QStringLiteral("icon")] = e.icon;
            o[QStringLiteral("option")] = QLatin1String(e.option);
        }
        a.append(o);
    }
    return a;
}

// The entries without their makers' names, which depend on the installed
// registries; checks that every entry has one, and the names that follow
// from the address alone.
QJsonArray withoutVendors(const QJsonArray &entries)
{
    QJsonArray a;
    for (const QJsonValue &v : entries) {
        QJsonObject o = v.toObject();
        // Each row must carry a vendor string, even an empty one; the row's ip is streamed so that
        // a failure names the row.
        EXPECT_TRUE(o.value(QStringLiteral("vendor")).isString())
            << o.value(QStringLiteral("ip")).toString().toStdString();
        const QString mac = o.value(QStringLiteral("mac")).toString();
        // The broadcast prefix ff-ff-ff and the IPv4 multicast prefix 01-00-5e must give Multicast
        // whatever registries are installed.
        if (mac.startsWith(QLatin1String("ff-ff-ff")) || mac.startsWith(QLatin1String("01-00-5e"))) {
            EXPECT_EQ(o.value(QStringLiteral("vendor")).toString(), QStringLiteral("Multicast"));
        }
        // A row without a hardware address must have an empty vendor.
        if (mac.isEmpty()) {
            EXPECT_EQ(o.value(QStringLiteral("vendor")).toString(), QString());
        }
        // vendor is dropped only after the checks above, so the row can compare equal to what
        // arpTable builds.
        o.remove(QStringLiteral("vendor"));
        a.append(o);
    }
    return a;
}

// Expected messages array in the given order, each text wrapped as {title: kTitle, text}; two
// kLastSubnet texts give two identical objects.
QJsonArray shown(const QStringList &texts)
{
    QJsonArray a;
    for (const QString &t : texts)
        a.append(QJsonObject{{QStringLiteral("title"), kTitle}, {QStringLiteral("text"), t}});
    return a;
}

// Exact info line, spacing included. The cases count every arp_table row as an address and every
// known row as a device: OlderIpAddressLabels has 4 rows with 2 known, so it expects totals(4, 2).
QString totals(int addresses, int devices)
{
    return QStringLiteral("Total IP addresses found: %1                Total Kestrova devices found: %2")
        .arg(addresses)
        .arg(devices);
}

// One folder under reports/ and all that its JSON result must hold. name labels the case, dir is
// the folder name, and computer, router and mask are the three address fields, left empty where
// the report yields none. arp lists the rows in order, info is the totals line and messages are
// the texts shown.
struct ReportCase {
    const char *name;
    const char *dir;
    QString computer, router, mask;
    std::vector<Entry> arp;
    QString info;
    QStringList messages;
};

// Message that the two-adapter case expects twice.
const QString kLastSubnet = QStringLiteral("Error with last subnet.");

std::vector<ReportCase> reportCases()
{
    return {
        {"OlderIpAddressLabels",
         "older_ip_address",
         QStringLiteral("192.168.0.5"),
         QStringLiteral("192.168.0.1"),
         QStringLiteral("255.255.255.0"),
         {{"192.168.0.5", ""},
          {"192.168.0.1", "00-14-bf-5a-21-0c"},
          {"192.168.0.40", "00-18-31-00-12-34", "Corvane", 1, "Ethernet connected"},
          {"192.168.0.41", "00-08-dc-1a-2b-3c", "Vantix/Mottlink/Brisquay?", 2, "Ethernet connection"}},
         totals(4, 2),
         {}},
        {"NewerPreferredSuffix",
         "newer_preferred",
         QStringLiteral("192.168.1.10"),
         QStringLiteral("192.168.1.1"),
         QStringLiteral("255.255.255.0"),
         {{"192.168.1.10", ""},
          {"192.168.1.1", "00-11-22-33-44-55"},
          {"192.168.1.20", "ac-cf-23-01-02-03", "Vantix Network Setup", 6, "WiFi/Ethernet"},
          {"192.168.1.21", "00-18-31-0a-0b-0c", "Corvane", 1, "Ethernet connected"},
          {"192.168.1.22", "00-06-66-11-22-33", "Vantix", 5, "WiFi only option"},
          {"192.168.1.23", "1c-ba-8c-00-00-01", "Corvane", 1, "Ethernet connected"},
          {"192.168.1.24", "00-08-dc-44-55-66", "Vantix/Mottlink/Brisquay?", 2, "Ethernet connection"},
          {"192.168.1.25", "a0-f3-c1-00-00-01", "Corvane", 1, "WiFi stick"},
          {"192.168.1.26", "AC-CF-23-01-02-04"},
          {"192.168.1.255", "ff-ff-ff-ff-ff-ff"},
          {"224.0.0.22", "01-00-5e-00-00-16"},
          {"224.0.0.251", "01-00-5e-00-00-fb"},
          {"239.255.255.250", "01-00-5e-7f-ff-fa"},
          {"255.255.255.255", "ff-ff-ff-ff-ff-ff"},
          {"172.20.16.1", ""},
          {"172.20.31.255", "ff-ff-ff-ff-ff-ff"},
          {"224.0.0.22", "01-00-5e-00-00-16"}},
         totals(17, 6),
         {}},
        {"DualStackGatewayAndColonMac",
         "dual_stack",
         QStringLiteral("192.168.178.24"),
         QStringLiteral("192.168.178.1"),
         QStringLiteral("255.255.255.0"),
         {{"192.168.178.24", ""},
          {"192.168.178.1", "3c-a6-2f-4e-81-07"},
          {"192.168.178.30", ""},
          {"192.168.178.31", "1c-ba-8c-12-34-56", "Corvane", 1, "Ethernet connected"},
          {"192.168.178.255", "ff-ff-ff-ff-ff-ff"}},
         totals(5, 1),
         {}},
        {"FirstAdapterWithoutGateway",
         "two_adapters",
         QStringLiteral("10.0.0.5"),
         QStringLiteral("10.0.0.5"),
         QStringLiteral("255.0.0.0"),
         {{"10.0.0.5", ""},
          {"10.0.0.9", "52-54-00-12-34-56"},
          {"10.255.255.255", "ff-ff-ff-ff-ff-ff"},
          {"192.168.1.10", ""},
          {"192.168.1.1", "00-11-22-33-44-55"},
          {"224.0.0.22", "01-00-5e-00-00-16"},
          {"192.168.56.1", ""},
          {"192.168.56.255", "ff-ff-ff-ff-ff-ff"}},
         totals(8, 0),
         {kLastSubnet, kLastSubnet}},
        {"GermanLabels",
         "german",
         QString(),
         QString(),
         QString(),
         {{"192.168.178.50", ""},
          {"192.168.178.1", "3c-a6-2f-4e-81-07"},
          {"192.168.178.60", "a0-f3-c1-0d-0e-0f", "Corvane", 1, "WiFi stick"},
          {"192.168.178.255", "ff-ff-ff-ff-ff-ff"}},
         totals(4, 1),
         {}},
        {"EmptyArpReport",
         "empty_arp",
         QStringLiteral("192.168.2.15"),
         QStringLiteral("192.168.2.1"),
         QStringLiteral("255.255.255.0"),
         {},
         totals(0, 0),
         {}},
    };
}

class ConsoleReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ConsoleReports, JsonResult)
{
    const ReportCase &c = GetParam();
    const SearchRun r = searchReports(dataPath(QStringLiteral("reports/%1").arg(QLatin1String(c.dir))));
    // The expected status follows from the table: 0 when any expected row is known, 1 otherwise,
    // so EmptyArpReport and FirstAdapterWithoutGateway expect 1.
    const bool known = std::any_of(c.arp.begin(), c.arp.end(), [](const Entry &e) { return e.icon != 0; });
    // ASSERT stops the case before fields of an empty object are compared; standard error is
    // printed to show why the run failed.
    ASSERT_EQ(r.exitCode, known ? 0 : 1) << r.err.toStdString();
    ASSERT_FALSE(r.json.isEmpty()) << r.out.toStdString();

    EXPECT_EQ(r.json.value(QStringLiteral("computer_ip")).toString(), c.computer);
    EXPECT_EQ(r.json.value(QStringLiteral("router_ip")).toString(), c.router);
    EXPECT_EQ(r.json.value(QStringLiteral("subnet_mask")).toString(), c.mask);
    // The actual rows, once withoutVendors has checked and removed vendor, must equal the expected
    // rows in order; on a mismatch the actual table is printed as JSON.
    EXPECT_EQ(withoutVendors(r.json.value(QStringLiteral("arp_table")).toArray()), arpTable(c.arp))
        << QJsonDocument(r.json.value(QStringLiteral("arp_table")).toArray()).toJson().toStdString();
    EXPECT_EQ(r.json.value(QStringLiteral("info")).toString(), c.info);
    EXPECT_EQ(r.json.value(QStringLiteral("messages")).toArray(), shown(c.messages))
        << QJsonDocument(r.json.value(QStringLiteral("messages")).toArray()).toJson().toStdString();
    // With the probe off no device row appears, even when known rows exist, and activity always
    // ends with the not-found line.
    EXPECT_EQ(r.json.value(QStringLiteral("devices")).toArray(), QJsonArray());
    EXPECT_TRUE(r.json.value(QStringLiteral("activity"))
                    .toString()
                    .endsWith(QStringLiteral("Failed to locate any Kestrova devices! Verify and try again.")));
}

INSTANTIATE_TEST_SUITE_P(Reports, ConsoleReports, ::testing::ValuesIn(reportCases()), dz::test::CaseName());

// A folder without one of the two reports: nothing is read, the missing
// file is named (usage error).
TEST(ConsoleReportsMissing, AMissingArpReportIsAUsageErrorNamingIt)
{
    const QString dir = dataPath(QStringLiteral("reports/missing_arp"));
    const SearchRun r = searchReports(dir);
    // The status is 2 whether the folder lacks arp.txt or another report.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    // The whole of standard error is this one line, naming the full path of arp.txt under the
    // --reports folder.
    EXPECT_EQ(r.err, QStringLiteral("dezovirad: --reports: \"%1/arp.txt\": no such file\n").arg(dir));
}

TEST(ConsoleReportsLarge, TableStopsAt257Rows)
{
    const SearchRun r = searchReports(dataPath(QStringLiteral("reports/large_table")));
    // Status 0 because at least one row is the maker's; the totals below count exactly one.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.json.value(QStringLiteral("computer_ip")).toString(), QStringLiteral("10.1.0.10"));
    EXPECT_EQ(r.json.value(QStringLiteral("router_ip")).toString(), QStringLiteral("10.1.0.1"));
    EXPECT_EQ(r.json.value(QStringLiteral("subnet_mask")).toString(), QStringLiteral("255.255.254.0"));
    EXPECT_EQ(r.json.value(QStringLiteral("info")).toString(), totals(257, 1));
    EXPECT_EQ(r.json.value(QStringLiteral("messages")).toArray(), QJsonArray());

    const QJsonArray table = r.json.value(QStringLiteral("arp_table")).toArray();
    // The table holds exactly 257 rows; the whole-subnet test reads 301 rows from this same
    // folder.
    ASSERT_EQ(table.size(), 257);
    EXPECT_EQ(withoutVendors(QJsonArray({table.at(0), table.at(5), table.at(256)})),
              arpTable({{"10.1.0.10", ""},
                        {"10.1.0.5", "00-18-31-00-00-05", "Corvane", 1, "Ethernet connected"},
                        {"10.1.1.0", "02-00-00-00-01-00"}}));
}

TEST(ConsoleReportsAdvanced, AddressListHasEveryRow)
{
    const SearchRun r = searchReports(dataPath(QStringLiteral("reports/dual_stack")), {QStringLiteral("--advanced")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With --advanced, address_list holds one tab-separated line per arp_table row, in the same
    // order. Each line starts with the ip and, where there is one, the hardware address; the known
    // row ends with its device name; the list closes with one empty item.
    const QJsonArray expected{QStringLiteral("192.168.178.24\t\t\t\t"),
                              QStringLiteral("192.168.178.1\t3c-a6-2f-4e-81-07\t\t"),
                              QStringLiteral("192.168.178.30\t\t\t\t"),
                              QStringLiteral("192.168.178.31\t1c-ba-8c-12-34-56\t\tCorvane"),
                              QStringLiteral("192.168.178.255\tff-ff-ff-ff-ff-ff\t\t"),
                              QString()};
    EXPECT_EQ(r.json.value(QStringLiteral("address_list")).toArray(), expected);
    EXPECT_EQ(r.json.value(QStringLiteral("info")).toString(), totals(5, 1));
}

TEST(ConsoleReportsBasic, AddressListHasOnlyTheEmptyItem)
{
    const SearchRun r = searchReports(dataPath(QStringLiteral("reports/newer_preferred")));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without --advanced the list is still present but holds only the single empty string.
    EXPECT_EQ(r.json.value(QStringLiteral("address_list")).toArray(), QJsonArray{QString()});
}

// With the probe on, in a namespace without any interface up: every
// attempt fails at once (no route), each is shown on standard error as it
// starts, and the failure rows count as devices found.
struct ConsoleProbeCase {
    const char *name;
    QStringList extra;
    // Block that must appear on standard error as given: a Connecting and a Trying line as each
    // attempt starts, then one FAIL line.
    QString progress;
    // Port field of the expected device row; when a custom port is given, both tried ports are
    // joined with a slash.
    QString port;
};

class ConsoleProbe : public ::testing::TestWithParam<ConsoleProbeCase> {};

TEST_P(ConsoleProbe, ListsTheUnreachableDeviceAndShowsEachAttempt)
{
    DZ_REQUIRE_NAMESPACES();
    const ConsoleProbeCase &c = GetParam();
    const SearchRun r = searchReports(dataPath(QStringLiteral("reports/dual_stack")), c.extra, Probe::On);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonObject row;
    row[QStringLiteral("icon")] = 1;
    row[QStringLiteral("device")] = QStringLiteral("Corvane");
    row[QStringLiteral("status")] = QStringLiteral("Err Connect");
    row[QStringLiteral("ip")] = QStringLiteral("192.168.178.31");
    row[QStringLiteral("port")] = c.port;
    row[QStringLiteral("option")] = QStringLiteral("Ethernet connected");
    EXPECT_EQ(r.json.value(QStringLiteral("devices")).toArray(), QJsonArray{row});
    // A contains check: the progress block must appear verbatim and unbroken, in this order, among
    // the rest of standard error.
    EXPECT_TRUE(r.err.contains(c.progress)) << r.err.toStdString();
    // With the probe on, activity ends with the open-in-browser line instead of the not-found
    // line.
    EXPECT_TRUE(r.json.value(QStringLiteral("activity"))
                    .toString()
                    .endsWith(QStringLiteral("Double click device from list (above) to open in browser.")));
}

// With --custom-port 8080, port 80 is tried first and then 8080, and a single FAIL line names both
// as 80/8080.
INSTANTIATE_TEST_SUITE_P(
    Reports, ConsoleProbe,
    ::testing::Values(ConsoleProbeCase{"Port80",
                                       {},
                                       QStringLiteral("Connecting to 192.168.178.31 port 80 ...\n"
                                                      "Trying to connect to 192.168.178.31 Port 80\n"
                                                      "Trying to connect to 192.168.178.31 Port 80 .... FAIL!\n"),
                                       QStringLiteral("80")},
                      ConsoleProbeCase{"CustomPortRetry",
                                       {QStringLiteral("--custom-port"), QStringLiteral("8080")},
                                       QStringLiteral("Connecting to 192.168.178.31 port 80 ...\n"
                                                      "Trying to connect to 192.168.178.31 Port 80\n"
                                                      "Connecting to 192.168.178.31 port 8080 ...\n"
                                                      "Trying to connect to 192.168.178.31 Port 8080\n"
                                                      "Trying to connect to 192.168.178.31 Port 80/8080 .... FAIL!\n"),
                                       QStringLiteral("80/8080")}),
    dz::test::CaseName());

}  // namespace

// ---- the whole-subnet search ---------------------------------------------

TEST(ConsoleReportsLarge, WholeSubnetTableHoldsTheWholeSlash23)
{
    // --whole-subnet lists rows beyond the plain table's 257; --stage-times adds a stage_times
    // array to the result and a line per stage on standard error.
    const SearchRun r = searchReports(dataPath(QStringLiteral("reports/large_table")),
                                      {QStringLiteral("--whole-subnet"), QStringLiteral("--stage-times")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray table = r.json.value(QStringLiteral("arp_table")).toArray();
    // 301 rows: the first and the 257th match the plain search's rows, and the last is 10.1.1.44.
    ASSERT_EQ(table.size(), 301);
    EXPECT_EQ(withoutVendors(QJsonArray({table.at(0), table.at(256), table.at(300)})),
              arpTable({{"10.1.0.10", ""}, {"10.1.1.0", "02-00-00-00-01-00"}, {"10.1.1.44", "02-00-00-00-01-2c"}}));

    QStringList stages;
    for (const QJsonValue &s : r.json.value(QStringLiteral("stage_times")).toArray())
        stages.append(s.toObject().value(QStringLiteral("stage")).toString());
    // Stages are listed in run order, and the probe stage appears even though searchReports passes
    // --no-probe.
    EXPECT_EQ(stages, QStringList({QStringLiteral("ipconfig"), QStringLiteral("arp"), QStringLiteral("probe")}));
    // The leading newline requires the stage line to start a line of its own on standard error.
    EXPECT_TRUE(r.err.contains(QStringLiteral("\nstage ipconfig: "))) << r.err.toStdString();
}

// name labels the case, mask goes into the generated ipconfig report, and refusal is the exact
// reason the program must print.
struct MaskCase {
    const char *name;
    const char *mask;
    const char *refusal;
};

class ConsoleWholeSubnetMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ConsoleWholeSubnetMasks, OutsideTheLimitsIsAUsageError)
{
    const MaskCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A minimal ipconfig report with CRLF line ends, a single adapter and the case's mask; it is
    // handed to writeStoredReports.
    const QByteArray ipconfig =
        "\r\nWindows IP Configuration\r\n\r\n\r\nEthernet adapter Ethernet:\r\n\r\n"
        "   IPv4 Address. . . . . . . . . . . : 10.1.0.10\r\n"
        "   Subnet Mask . . . . . . . . . . . : " +
        QByteArray(c.mask) +
        "\r\n"
        "   Default Gateway . . . . . . . . . : 10.1.0.1\r\n";
    ASSERT_TRUE(dz::test::writeStoredReports(dir.path(), ipconfig));

    const SearchRun r = searchReports(dir.path(), {QStringLiteral("--whole-subnet")});
    // A mask outside the sweep's range is a usage error: exit status 2 and nothing on standard
    // output.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // The refusal starts on a new line and is followed at once by the usage text.
    EXPECT_TRUE(r.err.contains(QStringLiteral("\ndezovirad: --whole-subnet: ") + QLatin1String(c.refusal) +
                               QStringLiteral("\nUsage: dezovirad")))
        << r.err.toStdString();
    // The ipconfig read ran, the ARP read did not.
    EXPECT_EQ(r.err.count(QStringLiteral("Searching network IP list.")), 1) << r.err.toStdString();
}

// /19 lies just below the accepted /20 to /30 range and /31 just above it, so both edges are
// checked; the two refusal texts differ only in the mask.
INSTANTIATE_TEST_SUITE_P(
    Masks, ConsoleWholeSubnetMasks,
    ::testing::Values(
        MaskCase{"Slash19", "255.255.224.0",
                 "the subnet mask 255.255.224.0 is /19; the whole-subnet sweep covers subnet masks "
                 "from /20 (255.255.240.0, 4094 host addresses) to /30 (255.255.255.252), and the link-local "
                 "169.254.0.0/16"},
        MaskCase{"Slash31", "255.255.255.254",
                 "the subnet mask 255.255.255.254 is /31; the whole-subnet sweep covers subnet masks "
                 "from /20 (255.255.240.0, 4094 host addresses) to /30 (255.255.255.252), and the link-local "
                 "169.254.0.0/16"}),
    dz::test::CaseName());
