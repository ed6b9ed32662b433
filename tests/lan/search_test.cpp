// The console search in scenario LANs, from the subnet sweep to the address
// list: what left the program is counted outside it (strace for the send
// attempts, the host namespace's firewall for the datagrams).
#include "lan/scenario_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <iostream>

namespace dz::test {
namespace {

const QString kHost = QStringLiteral("198.18.0.10");

struct Kind {
    int icon;
    QString device;
    QString option;
};

// The maker's kinds by hardware prefix.
const QMap<QString, Kind> &kinds()
{
    static const QMap<QString, Kind> table{
        {QStringLiteral("ac-cf-23-"), {6, QStringLiteral("Vantix Network Setup"), QStringLiteral("WiFi/Ethernet")}},
        {QStringLiteral("00-18-31-"), {1, QStringLiteral("Corvane"), QStringLiteral("Ethernet connected")}},
        {QStringLiteral("00-06-66-"), {5, QStringLiteral("Vantix"), QStringLiteral("WiFi only option")}},
        {QStringLiteral("1c-ba-8c-"), {1, QStringLiteral("Corvane"), QStringLiteral("Ethernet connected")}},
        {QStringLiteral("00-08-dc-"),
         {2, QStringLiteral("Vantix/Mottlink/Brisquay?"), QStringLiteral("Ethernet connection")}},
        {QStringLiteral("a0-f3-c1-"), {1, QStringLiteral("Corvane"), QStringLiteral("WiFi stick")}},
    };
    return table;
}

QString dashed(const QString &mac)
{
    return QString(mac).replace(QLatin1Char(':'), QLatin1Char('-'));
}

// One expected row of the ARP table: the heading line's own address first,
// then the devices in numeric order.
struct Row {
    QString ip;
    QString mac;  // dashed; empty for the heading line
    QString name;
    const Kind *kind = nullptr;
};

QVector<Row> expectedRows(const Scenario &s, bool names)
{
    QVector<Row> rows{{s.hostAddress, QString(), QString(), nullptr}};
    QVector<ScenarioDevice> devices = s.devices;
    std::sort(devices.begin(), devices.end(), [](const ScenarioDevice &a, const ScenarioDevice &b) {
        return a.address.section(QLatin1Char('.'), 3).toInt() < b.address.section(QLatin1Char('.'), 3).toInt();
    });
    for (const ScenarioDevice &d : devices) {
        Row r{d.address, dashed(d.mac), names ? d.name : QString(), nullptr};
        const auto kind = kinds().constFind(r.mac.left(9));
        if (kind != kinds().cend()) r.kind = &kind.value();
        rows.append(r);
    }
    return rows;
}

void expectArpTableAndAddressList(const QJsonObject &o, const QVector<Row> &rows)
{
    const QJsonArray table = o.value(QStringLiteral("arp_table")).toArray();
    ASSERT_EQ(table.size(), rows.size()) << QJsonDocument(o).toJson().toStdString();
    QStringList addressList;
    int known = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        SCOPED_TRACE(r.ip.toStdString());
        const QJsonObject a = table.at(i).toObject();
        EXPECT_EQ(a.value(QStringLiteral("ip")).toString(), r.ip);
        EXPECT_EQ(a.value(QStringLiteral("mac")).toString(), r.mac);
        EXPECT_EQ(a.value(QStringLiteral("known")).toBool(), r.kind != nullptr);
        const QString device = r.kind ? r.kind->device : r.name;
        EXPECT_EQ(a.value(QStringLiteral("device")).toString(), device);
        if (r.kind) {
            ++known;
            EXPECT_EQ(a.value(QStringLiteral("icon")).toInt(), r.kind->icon);
            EXPECT_EQ(a.value(QStringLiteral("option")).toString(), r.kind->option);
        }
        addressList << r.ip + QLatin1Char('\t') + (r.mac.isEmpty() ? QStringLiteral("\t") : r.mac) +
                           QStringLiteral("\t\t") + device;
    }
    addressList << QString();
    QStringList shown;
    for (const QJsonValue &v : o.value(QStringLiteral("address_list")).toArray()) shown << v.toString();
    EXPECT_EQ(shown, addressList);
    EXPECT_EQ(o.value(QStringLiteral("info")).toString(),
              QStringLiteral("Total IP addresses found: %1                Total Kestrova devices found: %2")
                  .arg(rows.size())
                  .arg(known));
}

class SearchInScenarioLan : public ScenarioLanFixture {
protected:
    static Scenario acceptance() { return loaded(QStringLiteral("acceptance")); }

    // A fresh search: the host's cache flushed first.
    SearchRun search(const QStringList &args, bool trace = false)
    {
        EXPECT_TRUE(lan->flushNeighbours());
        SearchRun run = lan->runSearch(args, trace);
        EXPECT_TRUE(run.command.finished) << run.command.err.toStdString();
        EXPECT_EQ(run.jsonError, QString()) << run.command.out.toStdString() << run.command.err.toStdString();
        EXPECT_EQ(run.traceError, QString());
        return run;
    }
};

TEST_F(SearchInScenarioLan, AdvancedSearchWithNamesSweepsTheSubnetAndListsTheLan)
{
    const Scenario scenario = acceptance();
    if (!build(scenario)) return;
    const SearchRun run =
        search({QStringLiteral("--advanced"), QStringLiteral("--host-names"), QStringLiteral("--no-probe")}, true);
    // The maker's devices recognised in the cache count without the probe.
    EXPECT_EQ(run.command.exitCode, 0) << run.command.err.toStdString();

    // One attempt per address of the base, in ascending order, each the
    // 16 bytes "anycharacterhere" to port 9.
    ASSERT_EQ(run.sends.size(), 256);
    qint64 sent = 0;
    for (int i = 0; i < 256; ++i) {
        const SendAttempt &s = run.sends.at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(s.address, QStringLiteral("198.18.0.%1").arg(i));
        EXPECT_EQ(s.port, 9);
        EXPECT_EQ(s.payload, QByteArray("anycharacterhere"));
        EXPECT_EQ(s.length, 16);
        sent += s.sent() ? 1 : 0;
    }
    // Every datagram the system took was the sweep's; those to live hosts
    // reached the wire (the others wait for an ARP answer that never comes).
    std::cout << "send attempts taken by the system: " << sent
              << " of 256; broadcast: " << run.sends.at(255).result.toStdString() << "\n";
    const Port9Counts counts = lan->port9Counts();
    std::cout << "port 9 datagrams handed to the network: " << counts.handedToTheNetwork
              << ", on the wire: " << counts.onTheWire << "\n";
    EXPECT_EQ(counts.handedToTheNetwork, sent);
    EXPECT_EQ(counts.sweepDatagrams, sent);
    // The sweep socket may not broadcast: the system refuses the attempt to
    // base.255 and nothing but the datagrams to live hosts leaves.
    EXPECT_FALSE(run.sends.at(255).sent()) << run.sends.at(255).result.toStdString();
    EXPECT_EQ(sent, 255);
    EXPECT_EQ(counts.onTheWire, qint64(scenario.devices.size()));

    // The two status pauses, in order.
    const QString err = QString::fromUtf8(run.command.err);
    const qsizetype refreshing = err.indexOf(QStringLiteral("Refreshing ARP Table\n"));
    EXPECT_GE(refreshing, 0) << err.toStdString();
    EXPECT_GT(err.indexOf(QStringLiteral("Resolving Table\n")), refreshing) << err.toStdString();

    const QJsonObject &o = run.json;
    EXPECT_EQ(o.value(QStringLiteral("computer_ip")).toString(), kHost);
    EXPECT_EQ(o.value(QStringLiteral("router_ip")).toString(), scenario.gateway);
    EXPECT_EQ(o.value(QStringLiteral("subnet_mask")).toString(), scenario.netmask());
    EXPECT_EQ(o.value(QStringLiteral("devices")).toArray(), QJsonArray());
    EXPECT_EQ(o.value(QStringLiteral("messages")).toArray(), QJsonArray());
    expectArpTableAndAddressList(o, expectedRows(scenario, true));
}

TEST_F(SearchInScenarioLan, ANeverAnsweringResolverCostsLessThanTwoTimeouts)
{
    // Every lookup goes to the name server: no name in the host table.
    Scenario scenario = acceptance();
    for (ScenarioDevice &d : scenario.devices) d.name.clear();
    scenario.resolver = ResolverSetup::Silent;
    scenario.resolverAddress = QStringLiteral("198.18.0.52");
    if (!build(scenario)) return;

    const SearchRun plain = search({QStringLiteral("--advanced"), QStringLiteral("--no-probe")});
    const SearchRun names =
        search({QStringLiteral("--advanced"), QStringLiteral("--host-names"), QStringLiteral("--no-probe")});
    std::cout << "search without names: " << plain.elapsedMs << " ms; with names and a name server that never "
              << "answers: " << names.elapsedMs << " ms; one resolver timeout: " << kResolverTimeoutSeconds * 1000
              << " ms\n";
    EXPECT_EQ(names.command.exitCode, 0) << names.command.err.toStdString();
    expectArpTableAndAddressList(names.json, expectedRows(scenario, true));
    EXPECT_EQ(names.json.value(QStringLiteral("messages")).toArray(), QJsonArray());
    EXPECT_LT(names.elapsedMs - plain.elapsedMs, 2 * kResolverTimeoutSeconds * 1000);
}

TEST_F(SearchInScenarioLan, WithoutTheSweepNoDatagramAndNoPauseButTheCacheIsRead)
{
    Scenario scenario = acceptance();
    if (!build(scenario)) return;
    ASSERT_TRUE(lan->flushNeighbours());
    // What the cache already knows.
    Scenario known = scenario;
    known.devices.clear();
    for (const QString &address : {QStringLiteral("198.18.0.1"), QStringLiteral("198.18.0.22")}) {
        const ScenarioDevice *d = scenario.device(address);
        ASSERT_TRUE(lan->lan().setNeighbour(d->address, d->mac, QStringLiteral("reachable")));
        known.devices.append(*d);
    }
    const SearchRun run = lan->runSearch(
        {QStringLiteral("--advanced"), QStringLiteral("--no-arp-sweep"), QStringLiteral("--no-probe")}, true);
    ASSERT_EQ(run.jsonError, QString()) << run.command.err.toStdString();
    EXPECT_EQ(run.sends.size(), 0);
    const Port9Counts counts = lan->port9Counts();
    EXPECT_EQ(counts.handedToTheNetwork, 0);
    EXPECT_EQ(counts.onTheWire, 0);
    const QString err = QString::fromUtf8(run.command.err);
    EXPECT_FALSE(err.contains(QLatin1String("Refreshing ARP Table"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("Resolving Table"))) << err.toStdString();
    expectArpTableAndAddressList(run.json, expectedRows(known, false));
}

// Without any IPv4 address the search stops after the ipconfig capture: no
// sweep, no pause, no read, no probe, and its reason instead of the advice to
// type an address in.
TEST_F(SearchInScenarioLan, WithoutAnAddressTheSearchStopsWithItsReasonAndSendsNothing)
{
    const QString missingCapture = QStringLiteral("Exit program and \"Run as Administrator\" when starting");
    const struct {
        const char *name;
        bool withReporter;  // else the program's folder lacks it: no report
        QStringList messages;
    } cases[] = {
        {"with the ipconfig report", true, {}},
        {"without any report", false, {missingCapture}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!build(acceptance())) return;
        ASSERT_TRUE(runCommand(QStringLiteral("/usr/sbin/ip"),
                               {QStringLiteral("-n"), lan->hostNamespace(), QStringLiteral("addr"),
                                QStringLiteral("flush"), QStringLiteral("dev"), SimulatedLan::hostInterface()})
                        .ok());
        if (!c.withReporter) {
            // A copy of the program alone in a folder.
            const QString alone = QDir(lan->workFolder()).filePath(QStringLiteral("alone"));
            ASSERT_TRUE(QDir().mkpath(alone));
            ASSERT_TRUE(QFile::copy(binaryPath(QStringLiteral("dezovirad")), alone + QStringLiteral("/dezovirad")));
            lan->setSearchProgram(alone + QStringLiteral("/dezovirad"));
        }
        const SearchRun run = search({QStringLiteral("--no-probe")}, true);
        EXPECT_EQ(run.command.exitCode, 4) << run.command.err.toStdString();
        EXPECT_LT(run.elapsedMs, 3000);  // none of the 4 s of pauses
        EXPECT_EQ(run.sends.size(), 0);
        EXPECT_EQ(lan->port9Counts().handedToTheNetwork, 0);
        QStringList texts;
        for (const QJsonValue &m : run.json.value(QStringLiteral("messages")).toArray())
            texts << m.toObject().value(QStringLiteral("text")).toString();
        EXPECT_EQ(texts, c.messages);
        const QJsonArray diagnosis = run.json.value(QStringLiteral("diagnosis")).toArray();
        ASSERT_FALSE(diagnosis.isEmpty());
        EXPECT_EQ(diagnosis.at(0).toObject().value(QStringLiteral("code")).toString(), QStringLiteral("no-ipv4"));
        EXPECT_TRUE(QString::fromUtf8(run.command.err)
                        .contains(QStringLiteral("Failed to locate any Kestrova devices! Verify and try again.\n"
                                                 "This computer has no IPv4 network connection")))
            << run.command.err.toStdString();
        lan.reset();
    }
}

}  // namespace
}  // namespace dz::test
