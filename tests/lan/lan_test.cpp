// End-to-end runs in a simulated LAN: the reporter, the two capture readers
// and the console search, each inside the host namespace of a LAN that the
// test builds and removes itself.
#include "arp/arp_table.h"
#include "form/mem_form.h"
#include "lan/scenario.h"
#include "scan/search.h"
#include "support/test_support.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace dz::test {
namespace {

const QString kIpTool = QStringLiteral("/usr/sbin/ip");

// One cache entry as the reporter's arp output shows it, the MAC with dashes.
struct Neighbour {
    QString ip;
    QString mac;  // as arp prints it
};

// The stored scenario "reporter": the host at 198.18.0.10/24 with its
// default route via the router at 198.18.0.1; three devices with their own
// namespaces, a static entry without one, and an entry that never resolved.
const QString kHostIp = QStringLiteral("198.18.0.10");
const QString kMask = QStringLiteral("255.255.255.0");
const QString kGateway = QStringLiteral("198.18.0.1");

// The complete entries of the host's cache in numeric order, with their type.
const std::vector<std::pair<Neighbour, QString>> kCache = {
    {{QStringLiteral("198.18.0.1"), QStringLiteral("02-00-00-00-00-01")}, QStringLiteral("dynamic")},
    {{QStringLiteral("198.18.0.5"), QStringLiteral("02-00-00-00-00-05")}, QStringLiteral("static")},
    {{QStringLiteral("198.18.0.9"), QStringLiteral("02-00-00-00-00-09")}, QStringLiteral("dynamic")},
    {{QStringLiteral("198.18.0.21"), QStringLiteral("ac-cf-23-00-00-21")}, QStringLiteral("dynamic")},
    {{QStringLiteral("198.18.0.100"), QStringLiteral("00-18-31-00-01-00")}, QStringLiteral("dynamic")},
};

// Each line ends with CR LF, as the reporter writes: {"a", ""} gives "a\r\n\r\n".
QByteArray crlf(const QStringList &lines)
{
    QByteArray text;
    for (const QString &l : lines) text += l.toUtf8() + "\r\n";
    return text;
}

// The reporter's expected ipconfig text; an empty gateway leaves the label with no trailing space,
// "   Default Gateway . . . . . . . . . :".
QStringList ipconfigLines(const QString &gateway)
{
    return {QString(),
            QStringLiteral("IP Configuration"),
            QString(),
            QString(),
            QStringLiteral("Ethernet adapter eth0:"),
            QString(),
            QStringLiteral("   Connection-specific DNS Suffix  . :"),
            QStringLiteral("   IPv4 Address. . . . . . . . . . . : ") + kHostIp,
            QStringLiteral("   Subnet Mask . . . . . . . . . . . : ") + kMask,
            QStringLiteral("   Default Gateway . . . . . . . . . :") +
                (gateway.isEmpty() ? QString() : QStringLiteral(" ") + gateway)};
}

QStringList arpLines(unsigned index)
{
    // The interface index in lowercase hex without padding, so index 3 gives "0x3".
    QStringList lines{QString(), QStringLiteral("Interface: %1 --- 0x%2").arg(kHostIp).arg(index, 0, 16),
                      QStringLiteral("  Internet Address      Physical Address      Type")};
    for (const auto &[n, type] : kCache)
        lines.append(QStringLiteral("  ") + n.ip.leftJustified(22) + n.mac.leftJustified(22) + type);
    return lines;
}

QString namespaceOfThisThread()
{
    // The link target names the namespace and differs between namespaces, so comparing two reads
    // tells whether the thread moved.
    return QFileInfo(QStringLiteral("/proc/thread-self/ns/net")).symLinkTarget();
}

// The LAN of the stored scenario "reporter".
class LanTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        DZ_REQUIRE_NAMESPACES();
        Scenario scenario;
        QString error;
        ASSERT_TRUE(Scenario::load(QStringLiteral("reporter"), scenario, error)) << error.toStdString();
        lan = std::make_unique<ScenarioLan>(scenario);
        ASSERT_TRUE(lan->ok()) << lan->error().toStdString();
        // hostInterfaceIndex gives 0 when it fails, hence the check that it is above 0.
        index = lan->lan().hostInterfaceIndex();
        ASSERT_GT(index, 0u);
    }

    void TearDown() override
    {
        if (lan) {
            // Read before reset, since the LAN object is gone afterwards; its destructor must have
            // removed every namespace with this prefix.
            const QString prefix = lan->lan().prefix();
            lan.reset();
            for (const QString &ns : networkNamespaces())
                EXPECT_FALSE(ns.startsWith(prefix)) << "left behind: " << ns.toStdString();
        }
        FormTest::TearDown();
    }

    void removeDefaultRoute()
    {
        // Runs from outside through ip -n, so no thread has to enter the host namespace.
        const CommandResult r =
            runCommand(kIpTool, {QStringLiteral("-n"), lan->hostNamespace(), QStringLiteral("route"),
                                 QStringLiteral("del"), QStringLiteral("default")});
        ASSERT_TRUE(r.ok()) << r.err.toStdString();
    }

    std::unique_ptr<ScenarioLan> lan;
    unsigned index = 0;
};

// ------------------------------------------------------------ the reporter

TEST_F(LanTest, ReporterPrintsTheHostsConfiguration)
{
    const CommandResult r = lan->inHost(binaryPath(QStringLiteral("dz-netreport")), {QStringLiteral("ipconfig")});
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, crlf(ipconfigLines(kGateway)));
    EXPECT_EQ(r.err, QByteArray());
}

TEST_F(LanTest, ReporterPrintsTheHostsCompleteNeighboursInOrder)
{
    const CommandResult r = lan->inHost(binaryPath(QStringLiteral("dz-netreport")), {QStringLiteral("arp")});
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, crlf(arpLines(index)));
    EXPECT_EQ(r.err, QByteArray());
}

TEST_F(LanTest, ReporterWithoutDefaultRouteLeavesTheGatewayEmpty)
{
    removeDefaultRoute();
    const CommandResult r = lan->inHost(binaryPath(QStringLiteral("dz-netreport")), {QStringLiteral("ipconfig")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, crlf(ipconfigLines(QString())));
}

// ------------------------------------------- the readers, in this process

class LanReadersTest : public LanTest {
protected:
    void SetUp() override
    {
        LanTest::SetUp();
        // LanTest::SetUp may have skipped the test or failed an ASSERT, which only returns from
        // that function, so this one stops too.
        if (IsSkipped() || HasFatalFailure()) return;
        form.env.capture.reporter = binaryPath(QStringLiteral("dz-netreport"));
        // The readers run the reporter binary and keep their capture files in temp, which must be
        // empty at the end.
        form.env.capture.tempDir = temp.path();
    }

    MemForm form;
};

TEST_F(LanReadersTest, GetIPAndGetActiveIPsReadTheHostNamespace)
{
    const QString outside = namespaceOfThisThread();
    {
        // The scope ends at the closing brace, putting the thread back before the checks that
        // follow.
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        ASSERT_NE(namespaceOfThisThread(), outside);

        GetIP(form);
        EXPECT_EQ(form.Text3[0]->text(), kHostIp);
        EXPECT_EQ(form.Text3[1]->text(), kGateway);
        EXPECT_EQ(form.Text3[2]->text(), kMask);

        GetActiveIPs(form);
    }
    EXPECT_EQ(namespaceOfThisThread(), outside);
    EXPECT_EQ(messages.texts(), QStringList());

    // The heading line's own address first, then the cache in report order.
    ASSERT_EQ(form.ArpCount, qint16(1 + kCache.size()));
    EXPECT_EQ(form.ArpTable[0].IP, kHostIp);
    EXPECT_EQ(form.ArpTable[0].MAC, QStringLiteral("\t"));
    for (size_t i = 0; i < kCache.size(); ++i) {
        SCOPED_TRACE(kCache[i].first.ip.toStdString());
        EXPECT_EQ(form.ArpTable[i + 1].IP, kCache[i].first.ip);
        EXPECT_EQ(form.ArpTable[i + 1].MAC, kCache[i].first.mac);
    }
    EXPECT_EQ(form.ArpTable[4].Device, QStringLiteral("Vantix Network Setup"));
    EXPECT_EQ(form.ArpTable[5].Device, QStringLiteral("Corvane"));

    QString captured;
    // The captured text is each report line followed by four spaces and CR LF.
    for (const QString &line : arpLines(index)) captured += line + QStringLiteral("    \r\n");
    EXPECT_EQ(form.TextreServed->text(), captured);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(LanReadersTest, WithoutDefaultRouteTheRouterFieldShowsTheComputer)
{
    removeDefaultRoute();
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        GetIP(form);
    }
    EXPECT_EQ(form.Text3[0]->text(), kHostIp);
    // With no default route the router field shows the computer's own address.
    EXPECT_EQ(form.Text3[1]->text(), kHostIp);
    EXPECT_EQ(form.Text3[2]->text(), kMask);
    // The empty gateway line gives no value: its text runs on to the dots of
    // the lines above it and is cut down to a lone "." (once for "Default
    // Gateway", once for "Gateway").
    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("Error with last subnet."), QStringLiteral("Error with last subnet.")}));
}

// ------------------------------------------------------ the console search

TEST_F(LanTest, ConsoleSearchReportsTheHostNamespace)
{
    // With the probe and the ARP sweep turned off, only the host's cache is read.
    const SearchRun run = lan->runSearch({QStringLiteral("--no-probe"), QStringLiteral("--no-arp-sweep")});
    ASSERT_TRUE(run.command.finished) << run.command.err.toStdString();
    // Without the probe, the two devices recognised in the cache count.
    EXPECT_EQ(run.command.exitCode, 0) << run.command.err.toStdString();
    ASSERT_EQ(run.jsonError, QString()) << run.command.out.toStdString();
    const QJsonObject &o = run.json;
    EXPECT_EQ(o.value(QStringLiteral("computer_ip")).toString(), kHostIp);
    EXPECT_EQ(o.value(QStringLiteral("router_ip")).toString(), kGateway);
    EXPECT_EQ(o.value(QStringLiteral("subnet_mask")).toString(), kMask);
    EXPECT_EQ(o.value(QStringLiteral("devices")).toArray(), QJsonArray());
    EXPECT_EQ(o.value(QStringLiteral("messages")).toArray(), QJsonArray());

    const QJsonArray table = o.value(QStringLiteral("arp_table")).toArray();
    ASSERT_EQ(table.size(), qsizetype(1 + kCache.size())) << run.command.out.toStdString();
    EXPECT_EQ(table.at(0).toObject().value(QStringLiteral("ip")).toString(), kHostIp);
    EXPECT_EQ(table.at(0).toObject().value(QStringLiteral("mac")).toString(), QString());
    for (size_t i = 0; i < kCache.size(); ++i) {
        SCOPED_TRACE(kCache[i].first.ip.toStdString());
        const QJsonObject row = table.at(qsizetype(i + 1)).toObject();
        EXPECT_EQ(row.value(QStringLiteral("ip")).toString(), kCache[i].first.ip);
        EXPECT_EQ(row.value(QStringLiteral("mac")).toString(), kCache[i].first.mac);
        EXPECT_EQ(row.value(QStringLiteral("known")).toBool(), i == 3 || i == 4);
    }
    // 6 is the host's own row plus the five cache entries; 2 is the two known rows.
    EXPECT_EQ(o.value(QStringLiteral("info")).toString(),
              QStringLiteral("Total IP addresses found: 6                Total Kestrova devices found: 2"));
}

// ----------------------------------------------------------- the LAN itself

TEST(SimulatedLanCleanup, RemovesEveryNamespaceItMade)
{
    DZ_REQUIRE_NAMESPACES();
    QStringList made;
    QString prefix;
    {
        SimulatedLan lan;
        ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
        ASSERT_TRUE(lan.addDevice(QStringLiteral("198.18.0.21"), 24, QStringLiteral("ac:cf:23:00:00:21")))
            << lan.error().toStdString();
        made = lan.namespaces();
        prefix = lan.prefix();
        EXPECT_TRUE(prefix.contains(QString::number(getpid())));
        // Three namespaces: the bridge's, the host's and the device's.
        ASSERT_EQ(made.size(), 3);
        const QStringList present = networkNamespaces();
        for (const QString &ns : made) EXPECT_TRUE(present.contains(ns)) << ns.toStdString();
    }
    // The LAN's destructor has run at the closing brace, so no namespace with its prefix may
    // remain.
    for (const QString &ns : networkNamespaces()) EXPECT_FALSE(ns.startsWith(prefix)) << ns.toStdString();
}

TEST(SimulatedLanCleanup, AFailedSetupStillCleansUp)
{
    DZ_REQUIRE_NAMESPACES();
    QString prefix;
    {
        SimulatedLan lan;
        ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
        prefix = lan.prefix();
        // The namespace and veth pair are made before the MAC step fails, so the device namespace
        // is recorded and must still go; the message holds the bad MAC because ip() joins the
        // arguments into it.
        EXPECT_FALSE(lan.addDevice(QStringLiteral("198.18.0.22"), 24, QStringLiteral("not-a-mac")));
        EXPECT_TRUE(lan.error().contains(QLatin1String("not-a-mac"))) << lan.error().toStdString();
        // Later steps are refused once one failed.
        EXPECT_FALSE(lan.setNeighbour(QStringLiteral("198.18.0.23"), QStringLiteral("02:00:00:00:00:23"),
                                      QStringLiteral("reachable")));
    }
    for (const QString &ns : networkNamespaces()) EXPECT_FALSE(ns.startsWith(prefix)) << ns.toStdString();
}

}  // namespace
}  // namespace dz::test
