// The reporter's two reports, made from given kernel tables, and its command
// line.
// Longer than most: the kernel tables each case gives and the report it
// expects are written out in full, and the helpers that write them serve all
// five sections (ipconfig, arp, command line, local address, adapter order).
#include "platform/netreport.h"
#include "support/named_cases.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <QProcess>
#include <cstdio>
#include <sstream>

namespace dz::netreport {
namespace {

// Checks the network reporter by writing kernel route and ARP tables as text from small structs,
// then feeding them with interface lists to formatIpConfig, formatArp, localAddress and
// adapterOrder. Each result is compared with expected CR LF text built by the same helpers. The
// run fixture writes both tables into a temporary folder and points a Sources at them. It then
// calls run with string streams, so exit statuses 0, 1 and 2 and the split between output and
// error can be checked. The program tests start the built binary against the machine's real
// tables, so they check only framing.
DZ_NAMED_CASE_PRINTER

using Addresses = std::vector<InterfaceAddress>;

// Arguments are in a friendlier order than the braced list, where up and loopback come before
// address and mask. The defaults give an up, non-loopback adapter on a /24.
InterfaceAddress iface(const std::string &name, unsigned index, const std::string &address,
                       const std::string &mask = "255.255.255.0", bool up = true, bool loopback = false)
{
    return InterfaceAddress{name, index, up, loopback, address, mask};
}

// The kernel prints each address of /proc/net/route as the 32 bits in
// memory order, read as one hexadecimal number.
std::string routeHex(const std::string &dotted)
{
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted.c_str(), &a), 1) << dotted;
    // Eight hex digits plus the terminating NUL fit easily.
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(a.s_addr));
    return text;
}

// One data line of the route table. Flags are bit values written in hex, the metric is decimal,
// and the three addresses are dotted text that routeRow converts.
struct Route {
    std::string iface;
    std::string destination;
    std::string gateway;
    unsigned flags;
    int metric;
    std::string mask;
};

// Columns follow kRouteHeading. RefCnt and Use are written as 0, and MTU, Window and IRTT as 0
// after the mask. Each row ends in a newline, with tabs between fields.
std::string routeRow(const Route &r)
{
    char flags[8];
    // Four hex digits, so kUp | kGateway prints as "0003".
    std::snprintf(flags, sizeof flags, "%04X", r.flags);
    return r.iface + "\t" + routeHex(r.destination) + "\t" + routeHex(r.gateway) + "\t" + flags + "\t0\t0\t" +
           std::to_string(r.metric) + "\t" + routeHex(r.mask) + "\t0\t0\t0\n";
}

// Spacing is copied from the kernel's first line, including the space after Gateway and the double
// tab before MTU. routeTable always puts this line first.
const char *kRouteHeading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string routeTable(const std::vector<Route> &routes)
{
    std::string t = kRouteHeading;
    for (const Route &r : routes) t += routeRow(r);
    return t;
}

// Route flag bits as the kernel defines them: 0x1 means the route is up, 0x2 means it goes through
// a gateway.
constexpr unsigned kUp = 0x1, kGateway = 0x2;

Route defaultVia(const std::string &iface, const std::string &gateway, int metric = 0)
{
    // Destination and mask are both all zero, which is what makes this a default route.
    return Route{iface, "0.0.0.0", gateway, kUp | kGateway, metric, "0.0.0.0"};
}

// A directly reached network, with no gateway, only the up flag, and metric 0. Such a route never
// makes its adapter lead.
Route onLink(const std::string &iface, const std::string &network, const std::string &mask = "255.255.255.0")
{
    return Route{iface, network, "0.0.0.0", kUp, 0, mask};
}

const char *kArpHeading = "IP address       HW type     Flags       HW address            Mask     Device\n";

// ARP rows are taken as raw lines in the kernel's column layout, so a case can also write broken
// rows. The heading line always comes first.
std::string arpTable(const std::vector<std::string> &rows)
{
    std::string t = kArpHeading;
    for (const std::string &r : rows) t += r + "\n";
    return t;
}

// The lines, each ended by CR LF.
std::string crlf(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines) text += l + "\r\n";
    return text;
}

const std::vector<std::string> kIpConfigHeading = {"", "IP Configuration", ""};

// One adapter block: a blank line, the name line, a blank line, and an empty DNS suffix line. Then
// comes an address and mask pair for each address, in the order given, and the gateway line last.
std::vector<std::string> adapterBlock(const std::string &name,
                                      const std::vector<std::pair<std::string, std::string>> &addresses,
                                      const std::string &gateway)
{
    std::vector<std::string> lines = {"", "Ethernet adapter " + name + ":", "",
                                      "   Connection-specific DNS Suffix  . :"};
    for (const auto &[address, mask] : addresses) {
        lines.push_back("   IPv4 Address. . . . . . . . . . . : " + address);
        lines.push_back("   Subnet Mask . . . . . . . . . . . : " + mask);
    }
    // An empty gateway leaves the line ending at the colon with no trailing space; a present one
    // is preceded by a single space.
    lines.push_back("   Default Gateway . . . . . . . . . :" + (gateway.empty() ? "" : " " + gateway));
    return lines;
}

// Concatenates the blocks in the order given, so a case's expected text reads top to bottom like
// the report.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---------------------------------------------------------------- ipconfig

TEST(NetReportIpConfig, OneAdapterGivesTheOriginalLayoutExactly)
{
    // The expected text is spelled out literally rather than built with crlf and adapterBlock, so
    // the helpers the other cases rely on are themselves checked against the exact layout. The
    // on-link route adds nothing to the gateway line.
    const std::string report =
        formatIpConfig({iface("eth0", 2, "198.18.0.10")},
                       routeTable({defaultVia("eth0", "198.18.0.1"), onLink("eth0", "198.18.0.0")}));
    EXPECT_EQ(report,
              "\r\nIP Configuration\r\n\r\n"
              "\r\nEthernet adapter eth0:\r\n\r\n"
              "   Connection-specific DNS Suffix  . :\r\n"
              "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n"
              "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
              "   Default Gateway . . . . . . . . . : 198.18.0.1\r\n");
}

// addresses goes straight to formatIpConfig, routes is turned into a table, and expected holds the
// report lines before CR LF is added.
struct IpConfigCase {
    const char *name;
    Addresses addresses;
    std::vector<Route> routes;
    std::vector<std::string> expected;
};

class NetReportIpConfigCases : public ::testing::TestWithParam<IpConfigCase> {};

TEST_P(NetReportIpConfigCases, Report)
{
    const IpConfigCase &c = GetParam();
    // Both sides go through the same helpers, so a case states only adapters, routes and the lines
    // it expects.
    EXPECT_EQ(formatIpConfig(c.addresses, routeTable(c.routes)), crlf(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, NetReportIpConfigCases,
    ::testing::Values(
        IpConfigCase{
            "GatewayAdapterFirstThenByIndex",
            {iface("eth0", 2, "198.18.0.10"), iface("eth2", 4, "198.18.0.130", "255.255.255.192"),
             iface("eth1", 3, "198.18.0.70", "255.255.255.224")},
            {onLink("eth0", "198.18.0.0"), defaultVia("eth2", "198.18.0.129")},
            joined({kIpConfigHeading, adapterBlock("eth2", {{"198.18.0.130", "255.255.255.192"}}, "198.18.0.129"),
                    adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}}, ""),
                    adapterBlock("eth1", {{"198.18.0.70", "255.255.255.224"}}, "")})},
        IpConfigCase{"LowestMetricDefaultRouteLeads",
                     {iface("eth0", 2, "198.18.0.10"), iface("eth1", 3, "198.18.0.70")},
                     {defaultVia("eth0", "198.18.0.1", 600), defaultVia("eth1", "198.18.0.65", 100),
                      defaultVia("eth0", "198.18.0.2", 900)},
                     joined({kIpConfigHeading, adapterBlock("eth1", {{"198.18.0.70", "255.255.255.0"}}, "198.18.0.65"),
                             adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}}, "198.18.0.1")})},
        IpConfigCase{"NoDefaultRouteKeepsIndexOrderAndEmptyGateways",
                     {iface("eth1", 3, "198.18.0.70"), iface("eth0", 2, "198.18.0.10")},
                     {onLink("eth0", "198.18.0.0"), onLink("eth1", "198.18.0.64")},
                     joined({kIpConfigHeading, adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}}, ""),
                             adapterBlock("eth1", {{"198.18.0.70", "255.255.255.0"}}, "")})},
        IpConfigCase{"LoopbackAndDownInterfacesLeftOut",
                     {iface("lo", 1, "127.0.0.1", "255.0.0.0", true, true),
                      iface("eth0", 2, "198.18.0.10", "255.255.255.0", false), iface("eth1", 3, "198.18.0.70")},
                     {defaultVia("eth0", "198.18.0.1"), defaultVia("lo", "127.0.0.2")},
                     joined({kIpConfigHeading, adapterBlock("eth1", {{"198.18.0.70", "255.255.255.0"}}, "")})},
        IpConfigCase{"NoAdapterGivesTheHeadingOnly",
                     {iface("lo", 1, "127.0.0.1", "255.0.0.0", true, true)},
                     {},
                     kIpConfigHeading},
        IpConfigCase{
            "SeveralAddressesOfOneAdapterInOneBlock",
            {iface("eth0", 2, "198.18.0.10"), iface("eth0", 2, "198.18.0.11", "255.255.255.255")},
            {defaultVia("eth0", "198.18.0.1")},
            joined({kIpConfigHeading,
                    adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}, {"198.18.0.11", "255.255.255.255"}},
                                 "198.18.0.1")})},
        IpConfigCase{"DefaultRouteWithoutGatewayLeadsWithEmptyGateway",
                     {iface("eth0", 2, "198.18.0.10"), iface("eth1", 3, "198.18.0.70")},
                     {Route{"eth1", "0.0.0.0", "0.0.0.0", kUp, 0, "0.0.0.0"}},
                     joined({kIpConfigHeading, adapterBlock("eth1", {{"198.18.0.70", "255.255.255.0"}}, ""),
                             adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}}, "")})},
        IpConfigCase{"RoutesThatAreDownOrNotDefaultIgnored",
                     {iface("eth0", 2, "198.18.0.10"), iface("eth1", 3, "198.18.0.70")},
                     {Route{"eth1", "0.0.0.0", "198.18.0.65", kGateway, 0, "0.0.0.0"},
                      Route{"eth1", "198.18.0.128", "198.18.0.65", kUp | kGateway, 0, "255.255.255.128"},
                      Route{"eth1", "0.0.0.0", "198.18.0.66", kUp | kGateway, 0, "128.0.0.0"}},
                     joined({kIpConfigHeading, adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}}, ""),
                             adapterBlock("eth1", {{"198.18.0.70", "255.255.255.0"}}, "")})}),
    dz::test::CaseName());

TEST(NetReportIpConfig, MalformedRouteLinesAreSkipped)
{
    const std::string wrongGateway = routeHex("198.18.0.99");
    const std::string table = std::string(kRouteHeading) + "eth0\tnothex\t" + wrongGateway +
                              "\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" + "eth0\t00000000\t" + wrongGateway +
                              "\t0003\t0\t0\tx\t00000000\t0\t0\t0\n" + "eth0\t00000000\n" + "\n" +
                              routeRow(defaultVia("eth0", "198.18.0.1", 50));
    EXPECT_EQ(formatIpConfig({iface("eth0", 2, "198.18.0.10")}, table),
              crlf(joined({kIpConfigHeading, adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}}, "198.18.0.1")})));
}

// --------------------------------------------------------------------- arp

const std::string kArpColumns = "  Internet Address      Physical Address      Type";

// arpRows are raw lines appended under the ARP heading; expected holds the report lines before CR
// LF.
struct ArpCase {
    const char *name;
    Addresses addresses;
    std::vector<std::string> arpRows;
    std::vector<std::string> expected;
};

class NetReportArpCases : public ::testing::TestWithParam<ArpCase> {};

TEST_P(NetReportArpCases, Report)
{
    const ArpCase &c = GetParam();
    EXPECT_EQ(formatArp(c.addresses, arpTable(c.arpRows)), crlf(c.expected));
}

// Flags 0x2 show as dynamic and 0x6 as static; 0x4 alone and 0x0 rows are left out. Colons in the
// hardware address become dashes and upper case becomes lower. Rows sort numerically, so .9 comes
// before .10, .21 and .200. The index prints in hex (26 as 0x1a), and each block is headed by its
// adapter's first address. Rows for down, unknown or loopback devices are dropped. Bad octets,
// short or dashed addresses, non-hex flags and cut rows are skipped. If no interface qualifies,
// the report is a single line.
INSTANTIATE_TEST_SUITE_P(
    Layouts, NetReportArpCases,
    ::testing::Values(ArpCase{"OriginalLayoutExactly",
                              {iface("eth0", 2, "198.18.0.10")},
                              {"198.18.0.21      0x1         0x2         ac:cf:23:00:00:21     *        eth0",
                               "198.18.0.1       0x1         0x2         02:00:00:00:00:01     *        eth0"},
                              {"", "Interface: 198.18.0.10 --- 0x2", kArpColumns,
                               "  198.18.0.1            02-00-00-00-00-01     dynamic",
                               "  198.18.0.21           ac-cf-23-00-00-21     dynamic"}},
                      ArpCase{"SortedByNumericAddress",
                              {iface("eth0", 2, "198.18.0.10")},
                              {"198.18.0.10      0x1         0x2         02:00:00:00:00:10     *        eth0",
                               "198.18.0.9       0x1         0x2         02:00:00:00:00:09     *        eth0",
                               "198.18.0.200     0x1         0x2         02:00:00:00:02:00     *        eth0",
                               "198.18.0.21      0x1         0x2         02:00:00:00:00:21     *        eth0"},
                              {"", "Interface: 198.18.0.10 --- 0x2", kArpColumns,
                               "  198.18.0.9            02-00-00-00-00-09     dynamic",
                               "  198.18.0.10           02-00-00-00-00-10     dynamic",
                               "  198.18.0.21           02-00-00-00-00-21     dynamic",
                               "  198.18.0.200          02-00-00-00-02-00     dynamic"}},
                      ArpCase{"IncompleteLeftOutPermanentStatic",
                              {iface("eth0", 2, "198.18.0.10")},
                              {"198.18.0.99      0x1         0x0         00:00:00:00:00:00     *        eth0",
                               "198.18.0.5       0x1         0x6         02:00:00:00:00:05     *        eth0",
                               "198.18.0.98      0x1         0x4         02:00:00:00:00:98     *        eth0",
                               "198.18.0.21      0x1         0x2         AC:CF:23:00:00:21     *        eth0"},
                              {"", "Interface: 198.18.0.10 --- 0x2", kArpColumns,
                               "  198.18.0.5            02-00-00-00-00-05     static",
                               "  198.18.0.21           ac-cf-23-00-00-21     dynamic"}},
                      ArpCase{"OneBlockPerInterfaceByIndexWithItsOwnEntries",
                              {iface("eth1", 26, "198.18.0.70"), iface("eth0", 2, "198.18.0.10"),
                               iface("eth1", 26, "198.18.0.71"), iface("lo", 1, "127.0.0.1", "255.0.0.0", true, true),
                               iface("eth2", 5, "198.18.0.130", "255.255.255.0", false)},
                              {"198.18.0.65      0x1         0x2         02:00:00:00:00:65     *        eth1",
                               "198.18.0.1       0x1         0x2         02:00:00:00:00:01     *        eth0",
                               "198.18.0.129     0x1         0x2         02:00:00:00:01:29     *        eth2",
                               "198.18.0.3       0x1         0x2         02:00:00:00:00:03     *        gone0"},
                              {"", "Interface: 198.18.0.10 --- 0x2", kArpColumns,
                               "  198.18.0.1            02-00-00-00-00-01     dynamic", "",
                               "Interface: 198.18.0.70 --- 0x1a", kArpColumns,
                               "  198.18.0.65           02-00-00-00-00-65     dynamic"}},
                      ArpCase{"InterfaceWithoutEntriesKeepsItsHeading",
                              {iface("eth0", 2, "198.18.0.10")},
                              {},
                              {"", "Interface: 198.18.0.10 --- 0x2", kArpColumns}},
                      ArpCase{"MalformedRowsSkipped",
                              {iface("eth0", 2, "198.18.0.10")},
                              {"198.18.0.300     0x1         0x2         02:00:00:00:03:00     *        eth0",
                               "198.18.0.4       0x1         0x2         02:00:00:00:04        *        eth0",
                               "198.18.0.6       0x1         0x2         02-00-00-00-00-06     *        eth0",
                               "198.18.0.7       0x1         zz          02:00:00:00:00:07     *        eth0",
                               "198.18.0.8       0x1         0x2",
                               "198.18.0.21      0x1         0x2         ac:cf:23:00:00:21     *        eth0"},
                              {"", "Interface: 198.18.0.10 --- 0x2", kArpColumns,
                               "  198.18.0.21           ac-cf-23-00-00-21     dynamic"}},
                      ArpCase{"NoInterfaceQualifies",
                              {iface("lo", 1, "127.0.0.1", "255.0.0.0", true, true)},
                              {"198.18.0.1       0x1         0x2         02:00:00:00:00:01     *        eth0"},
                              {"No ARP Entries Found."}}),
    dz::test::CaseName());

// ------------------------------------------------------------ command line

class NetReportRun : public ::testing::Test {
protected:
    // Each test starts from one default route via eth0 and one complete ARP row for eth0, with
    // eth0 at index 2 as the only interface. A test may replace a single source before calling
    // run. A failed ASSERT here stops the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        routePath = temp.filePath(QStringLiteral("route")).toStdString();
        arpPath = temp.filePath(QStringLiteral("arp")).toStdString();
        ASSERT_TRUE(test::writeFile(QString::fromStdString(routePath),
                                    QByteArray::fromStdString(routeTable({defaultVia("eth0", "198.18.0.1")}))));
        ASSERT_TRUE(test::writeFile(
            QString::fromStdString(arpPath),
            QByteArray::fromStdString(
                arpTable({"198.18.0.21      0x1         0x2         ac:cf:23:00:00:21     *        eth0"}))));
        // The lambda returns a fresh list on each call, so a test can swap it for one returning an
        // empty optional to simulate a failed listing.
        sources.interfaces = [] { return std::optional<Addresses>(Addresses{iface("eth0", 2, "198.18.0.10")}); };
        sources.routePath = routePath;
        sources.arpPath = arpPath;
    }

    // The fixture's streams are passed on every call, so output from several runs in one test
    // accumulates.
    int run(const std::vector<std::string> &args) { return netreport::run(args, out, err, sources); }

    QTemporaryDir temp;
    std::string routePath, arpPath;
    Sources sources;
    std::ostringstream out, err;
};

TEST_F(NetReportRun, IpConfigPrintsTheReportFromTheSources)
{
    EXPECT_EQ(run({"ipconfig"}), 0);
    EXPECT_EQ(out.str(),
              crlf(joined({kIpConfigHeading, adapterBlock("eth0", {{"198.18.0.10", "255.255.255.0"}}, "198.18.0.1")})));
    // On success nothing goes to the error stream.
    EXPECT_EQ(err.str(), "");
}

TEST_F(NetReportRun, ArpPrintsTheReportFromTheSources)
{
    EXPECT_EQ(run({"arp"}), 0);
    EXPECT_EQ(out.str(), crlf({"", "Interface: 198.18.0.10 --- 0x2", kArpColumns,
                               "  198.18.0.21           ac-cf-23-00-00-21     dynamic"}));
    EXPECT_EQ(err.str(), "");
}

// complaint only needs to appear somewhere in the error text; the usage line is checked separately
// for every case.
struct UsageCase {
    const char *name;
    std::vector<std::string> args;
    std::string complaint;
};

class NetReportUsage : public NetReportRun, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(NetReportUsage, ExitsWithTwoAndSaysWhy)
{
    // A usage error exits with 2 and writes nothing to standard output.
    EXPECT_EQ(run(GetParam().args), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(GetParam().complaint), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Usage: dz-netreport ipconfig|arp"), std::string::npos) << err.str();
}

// The upper-case argument shows that report names are matched case-sensitively. Two known reports
// together are still refused, because exactly one argument is allowed.
INSTANTIATE_TEST_SUITE_P(Arguments, NetReportUsage,
                         ::testing::Values(UsageCase{"None", {}, "which report?"},
                                           UsageCase{"Unknown", {"route"}, "unknown argument route"},
                                           UsageCase{"WrongCase", {"IPCONFIG"}, "unknown argument IPCONFIG"},
                                           UsageCase{"TwoReports", {"ipconfig", "arp"}, "one argument expected"}),
                         dz::test::CaseName());

TEST_F(NetReportRun, HelpGoesToStandardOutput)
{
    EXPECT_EQ(run({"--help"}), 0);
    // An rfind starting at position 0 finds only a match at the start, so this checks that output
    // begins with the usage line.
    EXPECT_EQ(out.str().rfind("Usage: dz-netreport ipconfig|arp", 0), 0u);
    EXPECT_EQ(err.str(), "");
}

// Each flag spoils one source before run; complaint is the substring expected in the error text.
struct NoDataCase {
    const char *name;
    const char *report;
    bool interfacesFail;
    bool routeMissing;
    bool arpMissing;
    const char *complaint;
};

class NetReportNoData : public NetReportRun, public ::testing::WithParamInterface<NoDataCase> {};

TEST_P(NetReportNoData, ExitsWithOneAndPrintsNoReport)
{
    const NoDataCase &c = GetParam();
    if (c.interfacesFail) sources.interfaces = [] { return std::optional<Addresses>(); };
    // The path with ".missing" appended names a file that is never created in the temporary
    // folder.
    if (c.routeMissing) sources.routePath = routePath + ".missing";
    if (c.arpMissing) sources.arpPath = arpPath + ".missing";
    // Exit status 1 goes with an empty standard output, so no partial report is printed.
    EXPECT_EQ(run({c.report}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(c.complaint), std::string::npos) << err.str();
}

// The interface failure stops both reports. A missing table stops only the report that reads it,
// and in each case the message names the read that failed.
INSTANTIATE_TEST_SUITE_P(
    Sources, NetReportNoData,
    ::testing::Values(
        NoDataCase{"IpConfigWithoutInterfaces", "ipconfig", true, false, false, "cannot list the network interfaces"},
        NoDataCase{"ArpWithoutInterfaces", "arp", true, false, false, "cannot list the network interfaces"},
        NoDataCase{"IpConfigWithoutRouteTable", "ipconfig", false, true, false, "cannot read"},
        NoDataCase{"ArpWithoutNeighbourTable", "arp", false, false, true, "cannot read"}),
    dz::test::CaseName());

// The same fixture runs twice. ipconfig succeeds with the ARP path broken, and arp succeeds with
// the route path broken after the ARP path is restored.
TEST_F(NetReportRun, EachReportNeedsOnlyItsOwnTable)
{
    sources.arpPath = arpPath + ".missing";
    EXPECT_EQ(run({"ipconfig"}), 0);
    sources.arpPath = arpPath;
    sources.routePath = routePath + ".missing";
    EXPECT_EQ(run({"arp"}), 0);
}

TEST_F(NetReportRun, WriteFailureExitsWithOne)
{
    // Setting badbit makes every later write to out fail. run is expected to notice and report
    // "cannot write" on the error stream with status 1.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(run({"arp"}), 1);
    EXPECT_NE(err.str().find("cannot write"), std::string::npos) << err.str();
}

// The program itself: the same exit statuses, the report on standard output
// (reading the kernel's tables only; nothing is sent anywhere).
struct ProgramRun {
    // Stays -1 when the command did not finish, so a hang fails the status checks instead of
    // passing as 0.
    int exitCode = -1;
    QByteArray out, err;
};

ProgramRun runProgram(const QStringList &args)
{
    // Starts the built dz-netreport binary, giving it at most 10000 in the time unit runCommand
    // uses.
    const test::CommandResult r = test::runCommand(test::binaryPath(QStringLiteral("dz-netreport")), args, 10000);
    return {r.finished ? r.exitCode : -1, r.out, r.err};
}

TEST(NetReportProgram, UnknownArgumentExitsWithTwo)
{
    const ProgramRun r = runProgram({QStringLiteral("--frobnicate")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    // The message begins with the program name and a colon and ends its first line with a newline.
    EXPECT_TRUE(r.err.startsWith("dz-netreport: unknown argument --frobnicate\n")) << r.err.toStdString();
}

TEST(NetReportProgram, ReportsStartWithTheirHeadingsAndEndInCrLf)
{
    // This reads the real tables of the machine running the tests, so only the heading and line
    // endings are checked, not the content.
    const ProgramRun ipconfig = runProgram({QStringLiteral("ipconfig")});
    EXPECT_EQ(ipconfig.exitCode, 0) << ipconfig.err.toStdString();
    EXPECT_TRUE(ipconfig.out.startsWith("\r\nIP Configuration\r\n\r\n")) << ipconfig.out.toStdString();
    EXPECT_TRUE(ipconfig.out.endsWith("\r\n"));
    // Equal counts mean every newline is part of a CR LF pair.
    EXPECT_EQ(ipconfig.out.count('\n'), ipconfig.out.count("\r\n"));

    const ProgramRun arp = runProgram({QStringLiteral("arp")});
    EXPECT_EQ(arp.exitCode, 0) << arp.err.toStdString();
    // Depending on the machine, the arp output either starts with an interface block or is the
    // single line used when no interface qualifies.
    EXPECT_TRUE(arp.out.startsWith("\r\nInterface: ") || arp.out == "No ARP Entries Found.\r\n")
        << arp.out.toStdString();
    EXPECT_EQ(arp.out.count('\n'), arp.out.count("\r\n"));
}

// ---- the local address the socket layer reports

struct LocalAddressCase {
    // expected is the address localAddress should return; it is empty when no adapter qualifies.
    const char *name;
    Addresses addresses;
    std::vector<Route> routes;
    const char *expected;
};

class LocalAddressCases : public ::testing::TestWithParam<LocalAddressCase> {};

TEST_P(LocalAddressCases, IsTheFirstAddressOfTheFirstAdapterOfTheReport)
{
    const LocalAddressCase &c = GetParam();
    EXPECT_EQ(localAddress(c.addresses, routeTable(c.routes)), c.expected);
}

// A default route beats a lower index, and the lower metric wins between two defaults. Without
// routes, the lowest index wins regardless of list order. A down adapter is skipped even when it
// holds the default route. The first address of the adapter is returned. Loopback-only and empty
// lists give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Adapters, LocalAddressCases,
    ::testing::Values(LocalAddressCase{"DefaultRouteWinsOverIndex",
                                       {iface("lo", 1, "127.0.0.1", "255.0.0.0", true, true),
                                        iface("eth0", 2, "198.18.0.10"), iface("eth1", 3, "198.18.1.10")},
                                       {onLink("eth0", "198.18.0.0"), defaultVia("eth1", "198.18.1.1")},
                                       "198.18.1.10"},
                      LocalAddressCase{"LowestMetricDefaultRoute",
                                       {iface("eth0", 2, "198.18.0.10"), iface("eth1", 3, "198.18.1.10")},
                                       {defaultVia("eth0", "198.18.0.1", 200), defaultVia("eth1", "198.18.1.1", 100)},
                                       "198.18.1.10"},
                      LocalAddressCase{"NoRouteFirstUpAdapterByIndex",
                                       {iface("eth1", 3, "198.18.1.10"), iface("eth0", 2, "198.18.0.10")},
                                       {},
                                       "198.18.0.10"},
                      LocalAddressCase{
                          "DownAdapterSkipped",
                          {iface("eth0", 2, "198.18.0.10", "255.255.255.0", false), iface("eth1", 3, "198.18.1.10")},
                          {defaultVia("eth0", "198.18.0.1")},
                          "198.18.1.10"},
                      LocalAddressCase{"FirstAddressOfTheAdapter",
                                       {iface("eth0", 2, "198.18.0.10"), iface("eth0", 2, "198.18.0.11")},
                                       {defaultVia("eth0", "198.18.0.1")},
                                       "198.18.0.10"},
                      LocalAddressCase{"LoopbackOnly", {iface("lo", 1, "127.0.0.1", "255.0.0.0", true, true)}, {}, ""},
                      LocalAddressCase{"NoAdapter", {}, {}, ""}),
    dz::test::CaseName());

TEST(LocalAddress, ReadFromTheSourcesAndEmptyWhenTheInterfacesCannotBeListed)
{
    Sources sources;
    sources.interfaces = [] { return std::optional<Addresses>(Addresses{iface("eth0", 2, "198.18.0.10")}); };
    sources.routePath = "/nonexistent/route";
    // A missing route table does not empty the result: eth0 is still chosen as if there were no
    // default route.
    EXPECT_EQ(readLocalAddress(sources), "198.18.0.10");
    sources.interfaces = [] { return std::optional<Addresses>(); };
    EXPECT_EQ(readLocalAddress(sources), "");
}

// ---- which adapter comes first

InterfaceAddress tunnel(const std::string &name, unsigned index, const std::string &address)
{
    // A /32 address with the point-to-point and no-ARP marks. The cases below expect such an
    // adapter to be listed after usable ones, with usable false.
    InterfaceAddress a = iface(name, index, address, "255.255.255.255");
    a.pointToPoint = a.noArp = true;
    return a;
}

InterfaceAddress noCarrier(const std::string &name, unsigned index, const std::string &address,
                           const std::string &mask = "255.255.0.0")
{
    // An adapter without carrier; its mask defaults to a /16.
    InterfaceAddress a = iface(name, index, address, mask);
    a.carrier = false;
    return a;
}

Route splitRoute(const std::string &iface, const std::string &destination, const std::string &gateway)
{
    return Route{iface, destination, gateway, kUp | kGateway, 0, "128.0.0.0"};
}

struct AdapterOrderCase {
    const char *name;
    Addresses addresses;
    std::vector<Route> routes;
    // usable lines up with order, one entry per adapter in the same positions.
    std::vector<std::string> order;  // adapter names, report order
    std::vector<bool> usable;
};

class AdapterOrderCases : public ::testing::TestWithParam<AdapterOrderCase> {};

TEST_P(AdapterOrderCases, UsableAdaptersFirstByDefaultRouteMetricThenIndex)
{
    const AdapterOrderCase &c = GetParam();
    const std::vector<Adapter> list = adapterOrder(c.addresses, routeTable(c.routes));
    std::vector<std::string> names;
    std::vector<bool> usable;
    for (const Adapter &a : list) {
        names.push_back(a.name);
        usable.push_back(a.usable);
    }
    EXPECT_EQ(names, c.order);
    EXPECT_EQ(usable, c.usable);
    // The report lists its adapters in the same order, and the socket
    // layer's address is the first one's.
    const std::string report = formatIpConfig(c.addresses, routeTable(c.routes));
    size_t at = 0;
    for (const std::string &name : c.order) {
        const size_t found = report.find("Ethernet adapter " + name + ":", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
    }
    if (!list.empty()) {
        // The first adapter's first address is returned even when that adapter is not usable. In
        // the NothingUsable case that is eth0's 198.18.0.10.
        EXPECT_EQ(localAddress(c.addresses, routeTable(c.routes)), list[0].addresses[0].address);
    }
}

// tun0 holds a metric 0 default route, or two split halves, yet comes after eth0 because a tunnel
// is not usable. docker0 has the lower index but no carrier, so it follows eth0. Default routes
// order eth3 (100) before eth2 (600), then eth0 and eth1 by index. With nothing usable, eth0
// (index 2) still comes before wg0 (index 4), although wg0 holds the default route.
INSTANTIATE_TEST_SUITE_P(
    Adapters, AdapterOrderCases,
    ::testing::Values(
        AdapterOrderCase{"VpnHoldingTheDefaultRouteComesAfterTheLan",
                         {iface("eth0", 2, "198.18.0.10"), tunnel("tun0", 5, "10.8.0.6")},
                         {defaultVia("tun0", "10.8.0.5", 0), defaultVia("eth0", "198.18.0.1", 100)},
                         {"eth0", "tun0"},
                         {true, false}},
        AdapterOrderCase{"VpnWithSplitRoutes",
                         {iface("eth0", 2, "198.18.0.10"), tunnel("tun0", 5, "10.8.0.6")},
                         {splitRoute("tun0", "0.0.0.0", "10.8.0.5"), splitRoute("tun0", "128.0.0.0", "10.8.0.5"),
                          defaultVia("eth0", "198.18.0.1", 100)},
                         {"eth0", "tun0"},
                         {true, false}},
        AdapterOrderCase{"BridgeWithoutCarrierAndALowerIndex",
                         {noCarrier("docker0", 2, "172.17.0.1"), iface("eth0", 3, "198.18.0.10")},
                         {},
                         {"eth0", "docker0"},
                         {true, false}},
        AdapterOrderCase{"DefaultRouteByMetricThenTheOthersByIndex",
                         {iface("eth0", 2, "198.18.0.10"), iface("eth1", 3, "198.19.0.10"),
                          iface("eth2", 4, "198.18.8.10"), iface("eth3", 5, "198.18.9.10")},
                         {defaultVia("eth2", "198.18.8.1", 600), defaultVia("eth3", "198.18.9.1", 100)},
                         {"eth3", "eth2", "eth0", "eth1"},
                         {true, true, true, true}},
        AdapterOrderCase{"NoDefaultRouteByIndex",
                         {iface("eth1", 3, "198.19.0.10"), iface("eth0", 2, "198.18.0.10")},
                         {},
                         {"eth0", "eth1"},
                         {true, true}},
        AdapterOrderCase{"NothingUsable",
                         {tunnel("wg0", 4, "10.9.0.2"), noCarrier("eth0", 2, "198.18.0.10", "255.255.255.0")},
                         {defaultVia("wg0", "10.9.0.1")},
                         {"eth0", "wg0"},
                         {false, false}}),
    dz::test::CaseName());

TEST(AdapterOrder, RoutesAndSecondaryAddressesBelongToTheirAdapter)
{
    // eth0's two addresses are given as separate entries and must merge into one adapter, keeping
    // their order. tun0's two split routes must not make it a default-route adapter.
    const std::vector<Adapter> list =
        adapterOrder({iface("eth0", 2, "198.18.0.10"), iface("eth0", 2, "198.18.5.10"), tunnel("tun0", 5, "10.8.0.6")},
                     routeTable({defaultVia("eth0", "198.18.0.1", 100), splitRoute("tun0", "0.0.0.0", "10.8.0.5"),
                                 splitRoute("tun0", "128.0.0.0", "10.8.0.5")}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].addresses.size(), 2u);
    EXPECT_EQ(list[0].addresses[1].address, "198.18.5.10");
    EXPECT_TRUE(list[0].defaultRoute);
    // The metric and gateway come from eth0's default route; the tun0 split routes leave eth0's
    // splitDefault unset.
    EXPECT_EQ(list[0].metric, 100u);
    EXPECT_EQ(list[0].gateway, "198.18.0.1");
    EXPECT_FALSE(list[0].splitDefault);
    EXPECT_TRUE(list[1].tunnel);
    EXPECT_TRUE(list[1].splitDefault);
    EXPECT_FALSE(list[1].defaultRoute);
}

}  // namespace
}  // namespace dz::netreport
