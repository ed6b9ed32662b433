// The computer's networks in scenario LANs: which adapter a search takes
// (a VPN holding the default route, a bridge without carrier, no default
// route), a chosen adapter, every network, a wider subnet, the reasons given
// when nothing is found, and a search as an ordinary user.
#include "lan/scenario_fixture.h"
#include "support/named_cases.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace dz::test {
namespace {

// A parse error is recorded as a non-fatal failure, but the Scenario is still returned. The caller
// then builds it and returns early only if build fails.
Scenario parsed(const QString &text)
{
    Scenario s;
    QString error;
    if (!Scenario::parse(text, s, error)) ADD_FAILURE() << error.toStdString();
    return s;
}

// Gathers one field from every object of the JSON array under key. A missing key gives an empty
// list. A row without the field gives an empty string, so the result keeps one entry per row in
// row order. For example, devices [{ip: "a"}, {}] gives ["a", ""].
QStringList column(const QJsonObject &o, const char *key, const char *field)
{
    QStringList values;
    for (const QJsonValue &v : o.value(QLatin1String(key)).toArray())
        values << v.toObject().value(QLatin1String(field)).toString();
    return values;
}

// The addresses of the device rows, each once, in order.
QStringList deviceAddresses(const QJsonObject &o)
{
    // One device can have several rows, such as one per port, so an address already taken is
    // skipped and first-seen order is kept. For example, rows .21, .22, .22 give .21, .22.
    QStringList unique;
    for (const QString &ip : column(o, "devices", "ip"))
        if (!unique.contains(ip)) unique << ip;
    return unique;
}

// The router at .1 and three devices, all on the host's /24. Only the three devices are expected
// as device rows, never the router.
const char *const kRouterAndThreeDevices =
    "198.18.0.1   02:00:00:00:00:01  -\n"
    "198.18.0.21  00:18:31:00:00:21  -  80=hold\n"
    "198.18.0.22  00:06:66:00:00:22  -  80=hold\n"
    "198.18.0.23  00:06:66:00:00:23  -  80=hold\n";

// Device addresses expected from a default search of kRouterAndThreeDevices; the router .1 is left
// out.
const QStringList kThreeDevices{QStringLiteral("198.18.0.21"), QStringLiteral("198.18.0.22"),
                                QStringLiteral("198.18.0.23")};

// One setup and what the search must report for it. Empty args means a search with no options.
// exitCode is compared with the command's exit status.
struct NetworkCase {
    const char *name;
    QString scenario;
    QStringList args;
    int exitCode;
    QStringList devices;    // device rows' addresses, each once
    QStringList adapters;   // the "networks" list's adapters
    QStringList diagnosis;  // codes, in order
    QString tunnel;         // a tunnel that nothing may leave through
};

class NetworkCases : public ScenarioLanFixture, public ::testing::WithParamInterface<NetworkCase> {};

// Builds the case's LAN, runs one search and checks its JSON rows, its networks, its reasons,
// stderr and tunnel traffic against the case.
TEST_P(NetworkCases, RowsDiagnosisAndNothingThroughATunnel)
{
    const NetworkCase &c = GetParam();
    if (!build(parsed(c.scenario))) return;
    // The host's neighbour table is emptied first, so every address the search reports comes from
    // its own sweep and not from an earlier test.
    ASSERT_TRUE(lan->flushNeighbours());
    const SearchRun run = lan->runSearch(c.args);
    // Stops here if the command never finished, because its output and exit code would mean
    // nothing.
    ASSERT_TRUE(run.command.finished) << run.command.err.toStdString();
    // A JSON parse error ends the test; both streams are printed to show what the search wrote
    // instead.
    ASSERT_EQ(run.jsonError, QString()) << run.command.out.toStdString() << run.command.err.toStdString();
    EXPECT_EQ(run.command.exitCode, c.exitCode) << run.command.err.toStdString();
    EXPECT_EQ(deviceAddresses(run.json), c.devices);
    EXPECT_EQ(column(run.json, "networks", "adapter"), c.adapters);
    // The table's overflow count is shared by every namespace of the machine:
    // another test may overflow it meanwhile, so that reason is not compared.
    QStringList reasons = column(run.json, "diagnosis", "code");
    reasons.removeAll(QStringLiteral("neighbour-table-full"));
    EXPECT_EQ(reasons, c.diagnosis) << run.command.err.toStdString();
    // Every reason is also on standard error, after the closing line.
    for (const QString &text : column(run.json, "diagnosis", "text"))
        EXPECT_TRUE(QString::fromUtf8(run.command.err).contains(text)) << text.toStdString();
    // Tunnel traffic is checked only when the case names a tunnel; an empty name means the setup
    // has none.
    if (!c.tunnel.isEmpty()) {
        EXPECT_EQ(lan->tunnelPackets(c.tunnel), 0);
    }
    // Each device row names the adapter it was found on.
    const QStringList rowAdapters = column(run.json, "devices", "adapter");
    // Each adapter named in a device row must also appear in the case's expected networks list. A
    // row found on an adapter the search should not have used fails here.
    for (const QString &a : rowAdapters) EXPECT_TRUE(c.adapters.contains(a)) << a.toStdString();
}

// Host line shared by most cases. The two /22 cases write their own host line with the wider mask.
const QString kHost = QStringLiteral("host 198.18.0.10/24 gateway 198.18.0.1\n");

// Exit codes as the cases use them: 0 when devices were listed, 1 when none were, and 4 when the
// host has no IPv4 address or cable. A secondary address searched with --all-networks lists eth0
// twice, once per network. The /22 host by default reaches .0.21 but not .2.22, which lies outside
// the first 256 addresses, and reports partial-subnet. With --whole-subnet it finds all four
// devices.
INSTANTIATE_TEST_SUITE_P(
    Setups, NetworkCases,
    ::testing::Values(
        NetworkCase{
            "VpnHoldsTheDefaultRoute",
            kHost + QLatin1String(kRouterAndThreeDevices) + QStringLiteral("tunnel tun0 10.8.0.6 10.8.0.5 default\n"),
            {},
            0,
            kThreeDevices,
            {QStringLiteral("eth0")},
            {},
            QStringLiteral("tun0")},
        NetworkCase{
            "VpnWithSplitRoutes",
            kHost + QLatin1String(kRouterAndThreeDevices) + QStringLiteral("tunnel tun0 10.8.0.6 10.8.0.5 split\n"),
            {},
            0,
            kThreeDevices,
            {QStringLiteral("eth0")},
            {},
            QStringLiteral("tun0")},
        NetworkCase{"VpnAndNoDeviceNamesTheTunnel",
                    kHost + QStringLiteral("198.18.0.1 02:00:00:00:00:01 -\n198.18.0.30 02:00:00:00:00:30 -\n"
                                           "tunnel tun0 10.8.0.6 10.8.0.5 default\n"),
                    {},
                    1,
                    {},
                    {QStringLiteral("eth0")},
                    {QStringLiteral("vpn-default-route")},
                    QStringLiteral("tun0")},
        NetworkCase{"BridgeWithoutCarrierListedFirstAndNoDefaultRoute",
                    kHost + QLatin1String(kRouterAndThreeDevices) +
                        QStringLiteral("nocarrier docker0 172.17.0.1/16\nnoroute\n"),
                    {},
                    0,
                    kThreeDevices,
                    {QStringLiteral("eth0")},
                    {},
                    QString()},
        NetworkCase{"SecondAdapterNotSearchedIsNamed",
                    kHost + QStringLiteral("198.18.0.1 02:00:00:00:00:01 -\nadapter eth1 198.19.0.10/24\n"
                                           "198.19.0.21 00:18:31:00:01:21 - 80=hold\n"),
                    {},
                    1,
                    {},
                    {QStringLiteral("eth0")},
                    {QStringLiteral("other-networks"), QStringLiteral("clients-isolated")},
                    QString()},
        NetworkCase{"SecondAdapterChosen",
                    kHost + QStringLiteral("198.18.0.1 02:00:00:00:00:01 -\nadapter eth1 198.19.0.10/24\n"
                                           "198.19.0.21 00:18:31:00:01:21 - 80=hold\n"
                                           "198.19.0.22 00:06:66:00:01:22 - 80=hold\n"),
                    {QStringLiteral("--interface"), QStringLiteral("eth1")},
                    0,
                    {QStringLiteral("198.19.0.21"), QStringLiteral("198.19.0.22")},
                    {QStringLiteral("eth1")},
                    {QStringLiteral("other-networks")},
                    QString()},
        NetworkCase{"BothAdaptersWithAllNetworks",
                    kHost + QStringLiteral("198.18.0.1 02:00:00:00:00:01 -\n198.18.0.21 00:18:31:00:00:21 - 80=hold\n"
                                           "adapter eth1 198.19.0.10/24\n"
                                           "198.19.0.22 00:06:66:00:01:22 - 80=hold\n"),
                    {QStringLiteral("--all-networks")},
                    0,
                    {QStringLiteral("198.18.0.21"), QStringLiteral("198.19.0.22")},
                    {QStringLiteral("eth0"), QStringLiteral("eth1")},
                    {},
                    QString()},
        NetworkCase{"SecondaryAddressWithAllNetworks",
                    kHost + QLatin1String(kRouterAndThreeDevices) +
                        QStringLiteral("secondary 198.18.5.10/24\n198.18.5.21 00:06:66:00:05:21 - 80=hold\n"),
                    {QStringLiteral("--all-networks")},
                    0,
                    kThreeDevices + QStringList{QStringLiteral("198.18.5.21")},
                    {QStringLiteral("eth0"), QStringLiteral("eth0")},
                    {},
                    QString()},
        NetworkCase{"SecondaryAddressNotSearchedIsNamed",
                    kHost + QLatin1String(kRouterAndThreeDevices) +
                        QStringLiteral("secondary 198.18.5.10/24\n198.18.5.21 00:06:66:00:05:21 - 80=hold\n"),
                    {},
                    0,
                    kThreeDevices,
                    {QStringLiteral("eth0")},
                    {QStringLiteral("other-networks")},
                    QString()},
        NetworkCase{
            "Slash22SearchedByItsFirst256",
            QStringLiteral("host 198.18.0.10/22 gateway 198.18.0.1\n198.18.0.1 02:00:00:00:00:01 -\n"
                           "198.18.0.21 00:18:31:00:00:21 - 80=hold\n198.18.2.22 00:06:66:00:02:22 - 80=hold\n"),
            {},
            0,
            {QStringLiteral("198.18.0.21")},
            {QStringLiteral("eth0")},
            {QStringLiteral("partial-subnet")},
            QString()},
        NetworkCase{
            "Slash22WholeSubnet",
            QStringLiteral("host 198.18.0.10/22 gateway 198.18.0.1\n198.18.0.1 02:00:00:00:00:01 -\n"
                           "198.18.0.21 00:18:31:00:00:21 - 80=hold\n198.18.1.22 00:06:66:00:01:22 - 80=hold\n"
                           "198.18.2.23 00:06:66:00:02:23 - 80=hold\n198.18.3.24 00:06:66:00:03:24 - 80=hold\n"),
            {QStringLiteral("--whole-subnet"), QStringLiteral("--quick")},
            0,
            {QStringLiteral("198.18.0.21"), QStringLiteral("198.18.1.22"), QStringLiteral("198.18.2.23"),
             QStringLiteral("198.18.3.24")},
            {QStringLiteral("eth0")},
            {},
            QString()},
        NetworkCase{"NoComputerButTheRouterAnswered",
                    kHost + QStringLiteral("198.18.0.1 02:00:00:00:00:01 -\n"),
                    {},
                    1,
                    {},
                    {QStringLiteral("eth0")},
                    {QStringLiteral("clients-isolated")},
                    QString()},
        NetworkCase{"UnpluggedCable",
                    kHost + QLatin1String(kRouterAndThreeDevices) + QStringLiteral("unplugged\n"),
                    {},
                    4,
                    {},
                    {},
                    {QStringLiteral("no-ipv4"), QStringLiteral("no-carrier")},
                    QString()},
        NetworkCase{"NoIpv4AtAll",
                    kHost + QLatin1String(kRouterAndThreeDevices) + QStringLiteral("noaddress\n"),
                    {},
                    4,
                    {},
                    {},
                    {QStringLiteral("no-ipv4")},
                    QString()}),
    CaseName());

class Networks : public ScenarioLanFixture {};

// The unplugged host must exit with 4 within 3000 ms, below the 4 s of pauses. No port 9 datagram
// may be handed to the network, which shows that no sweep started. Stderr must name the unplugged
// cable.
TEST_F(Networks, NoIpv4StopsAtOnceWithoutSweepOrPause)
{
    if (!build(parsed(kHost + QLatin1String(kRouterAndThreeDevices) + QStringLiteral("unplugged\n")))) return;
    const SearchRun run = lan->runSearch({});
    EXPECT_EQ(run.command.exitCode, 4);
    EXPECT_LT(run.elapsedMs, 3000) << "the 4 s of pauses were waited";
    EXPECT_EQ(lan->port9Counts().handedToTheNetwork, 0);
    EXPECT_TRUE(QString::fromUtf8(run.command.err).contains(QStringLiteral("cable is unplugged")))
        << run.command.err.toStdString();
}

// The tunnel tun0, which exists, and eth7, which does not, both get usage exit 2 and nothing on
// stdout. The same message lists only eth0 and eth1 with their addresses as usable, so the tunnel
// is never offered.
TEST_F(Networks, AnUnusableInterfaceIsAUsageErrorNamingTheUsableOnes)
{
    if (!build(parsed(kHost + QStringLiteral("adapter eth1 198.19.0.10/24\ntunnel tun0 10.8.0.6 10.8.0.5 none\n"))))
        return;
    for (const char *name : {"tun0", "eth7"}) {
        SCOPED_TRACE(name);
        const SearchRun run = lan->runSearch({QStringLiteral("--interface"), QLatin1String(name)});
        EXPECT_EQ(run.command.exitCode, 2);
        EXPECT_TRUE(run.command.out.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(run.command.err)
                        .contains(QStringLiteral("--interface: \"%1\" is not a usable network adapter; "
                                                 "usable: eth0 198.18.0.10/24; eth1 198.19.0.10/24\n")
                                      .arg(QLatin1String(name))))
            << run.command.err.toStdString();
    }
    // Neither rejected name may lead to a port 9 datagram or a tunnel packet: the usage error
    // comes before any sweep.
    EXPECT_EQ(lan->port9Counts().handedToTheNetwork, 0);
    EXPECT_EQ(lan->tunnelPackets(QStringLiteral("tun0")), 0);
}

// Nothing of the search needs privileges: an ordinary user gets what root
// gets.
TEST_F(Networks, AnOrdinaryUserGetsTheSameResultAsRoot)
{
    // The user switch is checked before any search, so a failed switch stops the test instead of
    // comparing two root runs.
    if (!build(parsed(kHost + QLatin1String(kRouterAndThreeDevices)))) return;
    const AsOrdinaryUser user;
    ASSERT_TRUE(user.ok());
    auto search = [&](bool ordinary) {
        // Emptied before each run, so the second search cannot reuse neighbours the first one
        // resolved.
        EXPECT_TRUE(lan->flushNeighbours());
        const QStringList args{QStringLiteral("--search"), QStringLiteral("--json")};
        // The ordinary run goes through setpriv with the arguments user.arguments builds from the
        // same args. The root run starts the binary directly. Each run gets the same 60000 bound.
        const CommandResult r = ordinary ? lan->inHost(AsOrdinaryUser::setpriv(), user.arguments(args), 60000)
                                         : lan->inHost(binaryPath(QStringLiteral("dezovirad")), args, 60000);
        EXPECT_TRUE(r.finished) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QJsonObject o = QJsonDocument::fromJson(r.out).object();
        o.remove(QStringLiteral("activity"));  // the same lines, the timing aside
        return o;
    };
    // Root searches first and the ordinary user second. Both start from a flushed table, so
    // neither run benefits from the other.
    const QJsonObject root = search(false);
    const QJsonObject ordinary = search(true);
    // An empty root object would mean no usable JSON, and the equality checks below would then
    // pass on two empty values.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(ordinary.value(QStringLiteral("devices")), root.value(QStringLiteral("devices")));
    EXPECT_EQ(ordinary.value(QStringLiteral("arp_table")), root.value(QStringLiteral("arp_table")));
    EXPECT_EQ(ordinary.value(QStringLiteral("networks")), root.value(QStringLiteral("networks")));
    EXPECT_EQ(ordinary.value(QStringLiteral("diagnosis")), root.value(QStringLiteral("diagnosis")));
    // Both runs agreeing is not enough: the ordinary result must also name exactly the three
    // scenario devices, so a shared wrong answer fails.
    EXPECT_EQ(deviceAddresses(ordinary), kThreeDevices);
}

}  // namespace
}  // namespace dz::test
