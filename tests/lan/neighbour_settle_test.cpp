// The neighbour table watch and the settle wait on a real kernel: the host
// namespace of a simulated LAN sweeps its subnet while devices answer ARP at
// once, late, or keep answering past the bound.
#include "arp/settle.h"
#include "lan/scenario_fixture.h"
#include "netconfig/subnet.h"
#include "platform/neighbour_watch.h"
#include "support/test_support.h"
#include "toolkit/runtime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

namespace dz::test {
namespace {

const QString kHostIp = QStringLiteral("198.18.0.10");

quint32 ipv4(const QString &text)
{
    quint32 value = 0;
    EXPECT_TRUE(parseIPv4(text, value)) << text.toStdString();
    return value;
}

class NeighbourSettleTest : public ScenarioLanFixture {
protected:
    // The host at 198.18.0.10/24 and the devices given, one a line.
    bool buildWith(const QString &devices)
    {
        Scenario s;
        QString error;
        if (!Scenario::parse(QStringLiteral("host 198.18.0.10/24 gateway 198.18.0.1\n") + devices, s, error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return build(s) && lan->flushNeighbours();
    }

    // One datagram to port 9 of each address, from the host namespace.
    void sweep(const QVector<quint32> &addresses)
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        for (quint32 a : addresses) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(9);
            to.sin_addr.s_addr = htonl(a);
            ::sendto(fd, "anycharacterhere", 16, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        }
        ::close(fd);
    }

    // The host's IPv4 neighbours that have a hardware address now.
    QStringList resolvedNeighbours()
    {
        const CommandResult r = runCommand(QStringLiteral("/usr/sbin/ip"),
                                           {QStringLiteral("-n"), lan->hostNamespace(), QStringLiteral("-4"),
                                            QStringLiteral("neigh"), QStringLiteral("show")});
        EXPECT_TRUE(r.ok()) << r.err.toStdString();
        QStringList found;
        for (const QString &line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.contains(QLatin1String(" lladdr "))) found.append(line.section(QLatin1Char(' '), 0, 0));
        found.sort();
        return found;
    }

    void startWatch(NeighbourWatch &watch)
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        ASSERT_TRUE(watch.start()) << watch.error().toStdString();
    }

    // The settle watch in the host namespace, started before the sweep.
    std::unique_ptr<ArpSettleWatch> settleWatch()
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        EXPECT_TRUE(scope.entered()) << scope.error().toStdString();
        auto watch = std::make_unique<ArpSettleWatch>();
        EXPECT_TRUE(watch->watching()) << watch->error().toStdString();
        return watch;
    }

    QVector<quint32> subnet() { return subnetHosts(kHostIp, QStringLiteral("255.255.255.0")).all(); }
};

TEST_F(NeighbourSettleTest, WatchReportsNeighboursOfItsNamespaceAsTheyResolve)
{
    if (!buildWith(QStringLiteral("198.18.0.21  ac:cf:23:00:00:21  -\n"))) return;
    NeighbourWatch watch;
    startWatch(watch);
    QList<quint32> seen;
    QObject::connect(&watch, &NeighbourWatch::resolved, [&](quint32 a) {
        if (!seen.contains(a)) seen.append(a);
    });
    sweep({ipv4(QStringLiteral("198.18.0.21")), ipv4(QStringLiteral("198.18.0.22"))});

    // The device answers within milliseconds; the absent address never does.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(3000);
    waitForSignal(&watch, &NeighbourWatch::resolved, [&] { return !seen.isEmpty() || !bound.isActive(); });
    waitMilliseconds(300);
    EXPECT_EQ(seen, QList<quint32>{ipv4(QStringLiteral("198.18.0.21"))});
    EXPECT_EQ(resolvedNeighbours(), QStringList{QStringLiteral("198.18.0.21")});
}

TEST_F(NeighbourSettleTest, LateRepliesAreWaitedForUntilAQuietInterval)
{
    // 198.18.0.24 comes in only because the reply of .22 started the quiet
    // interval again; .23 comes too late for either.
    if (!buildWith(QStringLiteral("198.18.0.21  02:00:00:00:00:21  -\n"
                                  "198.18.0.22  02:00:00:00:00:22  -  arpdelay=300ms\n"
                                  "198.18.0.24  02:00:00:00:00:24  -  arpdelay=600ms\n"
                                  "198.18.0.23  02:00:00:00:00:23  -  arpdelay=1500ms\n")))
        return;
    const auto watch = settleWatch();
    // The sweep lets events run, as the program's does: resolutions seen
    // meanwhile must still count.
    sweep(subnet());
    waitMilliseconds(100);
    const SettleResult r = watch->waitAfterSweep(subnet(), monotonicMs() - 100, 500);

    // Read at once: the late reply is in, the one past the quiet interval not.
    EXPECT_EQ(resolvedNeighbours(), QStringList({QStringLiteral("198.18.0.21"), QStringLiteral("198.18.0.22"),
                                                 QStringLiteral("198.18.0.24")}));
    EXPECT_TRUE(r.watched);
    EXPECT_FALSE(r.capped);
    EXPECT_EQ(r.resolved, 3);
    EXPECT_GE(r.waitedMs, 1000);
    EXPECT_LT(r.waitedMs, 1500);
}

TEST_F(NeighbourSettleTest, RepliesThatKeepComingAreCutAtTheBound)
{
    // A reply every 300 ms, from 300 ms to 3 s: the quiet interval of 500 ms
    // never passes, so the bound (here 1500 ms) ends the wait.
    QString devices;
    for (int i = 1; i <= 10; ++i)
        devices += QStringLiteral("198.18.0.%1  02:00:00:00:00:%1  -  arpdelay=%2ms\n").arg(30 + i).arg(300 * i);
    if (!buildWith(devices)) return;
    const auto watch = settleWatch();
    sweep(subnet());
    const SettleResult r = watch->waitAfterSweep(subnet(), monotonicMs(), 500, 1500);
    const QStringList found = resolvedNeighbours();

    EXPECT_TRUE(r.capped);
    EXPECT_GE(r.waitedMs, 1500);
    EXPECT_LT(r.waitedMs, 2500);
    for (int i = 1; i <= 10; ++i) {
        const QString address = QStringLiteral("198.18.0.%1").arg(30 + i);
        SCOPED_TRACE(address.toStdString());
        if (300 * i <= 1200) {
            EXPECT_TRUE(found.contains(address));
        } else if (300 * i >= 1800) {
            EXPECT_FALSE(found.contains(address));
        }
    }
}

}  // namespace
}  // namespace dz::test
