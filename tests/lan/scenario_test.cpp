// The scenario LAN itself: its file format, devices that answer ARP and TCP
// as their lines say, names and resolvers seen only in the host namespace, and
// a cleanup that leaves nothing behind, also after a test process that died.
// Longer than most: one file for the one object, ScenarioLan, whose file,
// devices and cleanup share the fixture that builds a LAN.
#include "lan/private_etc.h"
#include "lan/scenario_fixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace dz::test {
namespace {

// getent queries the name service switch. It exits with 0 when it finds an entry and 2 when the
// key is not found, and the tests below check exactly those exit codes.
const QString kGetent = QStringLiteral("/usr/bin/getent");

// ---------------------------------------------------------------- the file

TEST(ScenarioFile, ReadsEveryKindOfLine)
{
    Scenario s;
    QString error;
    // The text covers every kind of line: whole-line and trailing comments, a blank line, a
    // resolver, neighbours with and without a hardware address, and devices with a name or "-",
    // port behaviours and an ARP delay.
    ASSERT_TRUE(Scenario::parse(QStringLiteral("# a comment\n"
                                               "host 198.18.0.10/24 gateway 198.18.0.1   # the host\n"
                                               "\n"
                                               "resolver silent 198.18.0.2\n"
                                               "neighbour 198.18.0.5 02:00:00:00:00:05 permanent\n"
                                               "neighbour 198.18.0.99 - incomplete\n"
                                               "198.18.0.1 02:00:00:00:00:01 router.lan\n"
                                               "198.18.0.2 ac:cf:23:00:00:02 - 80=hold 8000=flood 8001=reset "
                                               "8002=refuse 8899=silent arpdelay=300ms\n"),
                                s, error))
        << error.toStdString();
    EXPECT_EQ(s.hostAddress, QStringLiteral("198.18.0.10"));
    EXPECT_EQ(s.prefixLength, 24);
    EXPECT_EQ(s.netmask(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(s.gateway, QStringLiteral("198.18.0.1"));
    EXPECT_EQ(s.resolver, ResolverSetup::Silent);
    EXPECT_EQ(s.resolverAddress, QStringLiteral("198.18.0.2"));
    ASSERT_EQ(s.neighbours.size(), 2);
    EXPECT_EQ(s.neighbours[0].mac, QStringLiteral("02:00:00:00:00:05"));
    // A "-" in the MAC column of a neighbour line is read as an empty MAC, while the state word is
    // still kept.
    EXPECT_EQ(s.neighbours[1].mac, QString());
    EXPECT_EQ(s.neighbours[1].nud, QStringLiteral("incomplete"));
    ASSERT_EQ(s.devices.size(), 2);
    EXPECT_EQ(s.devices[0].name, QStringLiteral("router.lan"));
    EXPECT_TRUE(s.devices[0].ports.isEmpty());
    // A "-" in the name column gives an empty name, not the text "-".
    EXPECT_EQ(s.devices[1].name, QString());
    const ScenarioDevice &d = s.devices[1];
    EXPECT_EQ(d.behaviourOf(80), TcpBehaviour::Hold);
    EXPECT_EQ(d.behaviourOf(8000), TcpBehaviour::Flood);
    EXPECT_EQ(d.behaviourOf(8001), TcpBehaviour::Reset);
    EXPECT_EQ(d.behaviourOf(8002), TcpBehaviour::Refuse);
    EXPECT_EQ(d.behaviourOf(8899), TcpBehaviour::Silent);
    // Port 443 is not listed for this device, so it falls back to Refuse.
    EXPECT_EQ(d.behaviourOf(443), TcpBehaviour::Refuse);
    EXPECT_EQ(d.arpDelayMs, 300);
    // A device line without arpdelay gets no delay.
    EXPECT_EQ(s.devices[0].arpDelayMs, 0);
}

TEST(ScenarioFile, HostsLineMakesOrdinaryHostsWithTheirOwnHardwareAddresses)
{
    Scenario s;
    QString error;
    // A hosts line adds COUNT devices at consecutive addresses starting from FIRST. These devices
    // have no ports, no name and no delay.
    ASSERT_TRUE(Scenario::parse(QStringLiteral("host 198.18.0.10/24 gateway 198.18.0.1\n"
                                               "198.18.0.21 ac:cf:23:00:00:21 - 80=hold\n"
                                               "hosts 198.18.0.250 2\n"
                                               "hosts 198.18.0.30 3\n"),
                                s, error))
        << error.toStdString();
    QStringList found;
    for (const ScenarioDevice &d : s.devices) {
        found << d.address + QLatin1Char(' ') + d.mac;
        // The explicitly listed device has a port and is left out of the checks for ordinary
        // hosts.
        if (d.address == QLatin1String("198.18.0.21")) continue;
        EXPECT_TRUE(d.ports.isEmpty());
        EXPECT_TRUE(d.name.isEmpty());
        EXPECT_EQ(d.arpDelayMs, 0);
    }
    EXPECT_EQ(found,
              QStringList(
                  {QStringLiteral("198.18.0.21 ac:cf:23:00:00:21"), QStringLiteral("198.18.0.250 02:00:c6:12:00:fa"),
                   QStringLiteral("198.18.0.251 02:00:c6:12:00:fb"), QStringLiteral("198.18.0.30 02:00:c6:12:00:1e"),
                   QStringLiteral("198.18.0.31 02:00:c6:12:00:1f"), QStringLiteral("198.18.0.32 02:00:c6:12:00:20")}));
}

TEST(ScenarioFile, NamesTheFaultyLine)
{
    // Cases that need a valid start get this host line first, so their faulty line is the file's
    // second or third line.
    const QString host = QStringLiteral("host 198.18.0.10/24 gateway 198.18.0.1\n");
    const struct {
        const char *name;
        QString text;
        QString error;
    } cases[] = {
        {"no host", QStringLiteral("198.18.0.1 02:00:00:00:00:01 -\n"), QStringLiteral("no host line")},
        {"host without gateway", QStringLiteral("host 198.18.0.10/24\n"),
         QStringLiteral("line 1: expected host ADDRESS/LENGTH gateway ADDRESS: host 198.18.0.10/24")},
        {"unknown behaviour", host + QStringLiteral("198.18.0.2 02:00:00:00:00:02 - 80=wait\n"),
         QStringLiteral("line 2: expected PORT=hold|flood|reset|refuse|silent, not 80=wait: "
                        "198.18.0.2 02:00:00:00:00:02 - 80=wait")},
        {"port out of range", host + QStringLiteral("198.18.0.2 02:00:00:00:00:02 - 65536=hold\n"),
         QStringLiteral("line 2: expected PORT=hold|flood|reset|refuse|silent, not 65536=hold: "
                        "198.18.0.2 02:00:00:00:00:02 - 65536=hold")},
        {"dashed mac", host + QStringLiteral("198.18.0.2 02-00-00-00-00-02 -\n"),
         QStringLiteral("line 2: expected ADDRESS MAC NAME|- [PORT=BEHAVIOUR ...] [arpdelay=MSms]: "
                        "198.18.0.2 02-00-00-00-00-02 -")},
        {"address twice", host + QStringLiteral("198.18.0.2 02:00:00:00:00:02 -\n198.18.0.2 02:00:00:00:00:03 -\n"),
         QStringLiteral("line 3: address given twice: 198.18.0.2 02:00:00:00:00:03 -")},
        {"unknown resolver", host + QStringLiteral("resolver slow\n"),
         QStringLiteral("line 2: expected resolver none, fail or silent ADDRESS: resolver slow")},
        {"hosts without count", host + QStringLiteral("hosts 198.18.0.30\n"),
         QStringLiteral("line 2: expected hosts FIRST COUNT (1 to 1024): hosts 198.18.0.30")},
        {"hosts count zero", host + QStringLiteral("hosts 198.18.0.30 0\n"),
         QStringLiteral("line 2: expected hosts FIRST COUNT (1 to 1024): hosts 198.18.0.30 0")},
        {"hosts past the last address", host + QStringLiteral("hosts 255.255.255.255 2\n"),
         QStringLiteral("line 2: past 255.255.255.255: hosts 255.255.255.255 2")},
        {"hosts over a device", host + QStringLiteral("198.18.0.31 02:00:00:00:00:31 -\nhosts 198.18.0.30 5\n"),
         QStringLiteral("line 3: address given twice: hosts 198.18.0.30 5")},
        {"silent resolver without device", host + QStringLiteral("resolver silent 198.18.0.2\n"),
         QStringLiteral("the silent resolver 198.18.0.2 is no device of the scenario")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        QString error;
        EXPECT_FALSE(Scenario::parse(c.text, s, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScenarioFile, EveryStoredScenarioReads)
{
    // load takes a scenario name without extension, so chopped(4) strips ".txt" from each file
    // name.
    const QStringList files = QDir(QStringLiteral(DZ_LAN_SCENARIOS_DIR)).entryList({QStringLiteral("*.txt")});
    // An empty directory would otherwise let the loop pass without checking anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        Scenario s;
        QString error;
        EXPECT_TRUE(Scenario::load(file.chopped(4), s, error)) << error.toStdString();
    }
}

// The benchmark's LANs: the crowded one holds 200 ordinary hosts (the router
// among them) besides its four devices.
TEST(ScenarioFile, BenchmarkScenariosRead)
{
    const struct {
        const char *file;
        int hosts;
    } cases[] = {{"small.txt", 10}, {"crowded.txt", 204}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // These files are read by path and given to parse, so they are checked without going
        // through load.
        QFile f(QDir(QStringLiteral(DZ_SOURCE_DIR "/bench/scenarios")).filePath(QLatin1String(c.file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Scenario s;
        QString error;
        EXPECT_TRUE(Scenario::parse(QString::fromUtf8(f.readAll()), s, error)) << error.toStdString();
        EXPECT_EQ(s.devices.size(), c.hosts);
    }
}

TEST(ScenarioTrace, ReadsTheSendsToPort9InOrder)
{
    // The strace -f style output mixes a send to port 53, an unfinished sendmsg that is completed
    // by its "resumed" line after another process's line, a failed call, and an IPv6 socket whose
    // destination is an IPv4-mapped address.
    const QString trace = QStringLiteral(
        "16933 sendto(3, \"anycharacterhere\", 16, 0, {sa_family=AF_INET, sin_port=htons(9), "
        "sin_addr=inet_addr(\"198.18.0.0\")}, 16) = 16\n"
        "16933 sendmsg(3, {msg_name={sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr(\"198.18.0.53\")}, "
        "msg_namelen=16, msg_iov=[{iov_base=\"\\x12\\x34\", iov_len=2}], msg_iovlen=1, msg_controllen=0, "
        "msg_flags=0}, 0) = 2\n"
        "16933 sendmsg(3, {msg_name={sa_family=AF_INET, sin_port=htons(9), sin_addr=inet_addr(\"198.18.0.1\")}, "
        "msg_namelen=16, msg_iov=[{iov_base=\"anycharacterhere\", iov_len=16}], msg_iovlen=1, msg_controllen=0, "
        "msg_flags=0}, 0 <unfinished ...>\n"
        "16934 sendto(7, \"x\", 1, 0, {sa_family=AF_INET, sin_port=htons(53), "
        "sin_addr=inet_addr(\"198.18.0.53\")}, 16) = 1\n"
        "16933 <... sendmsg resumed>) = 16\n"
        "16933 sendmsg(3, {msg_name={sa_family=AF_INET, sin_port=htons(9), "
        "sin_addr=inet_addr(\"198.18.0.255\")}, msg_namelen=16, msg_iov=[{iov_base=\"anycharacterhere\", "
        "iov_len=16}], msg_iovlen=1, msg_controllen=0, msg_flags=0}, 0) = -1 EACCES (Permission denied)\n"
        "5012  sendmsg(7, {msg_name={sa_family=AF_INET6, sin6_port=htons(9), sin6_flowinfo=htonl(0), "
        "inet_pton(AF_INET6, \"::ffff:198.18.0.254\", &sin6_addr), sin6_scope_id=0}, msg_namelen=28, "
        "msg_iov=[{iov_base=\"anycharacterhere\", iov_len=16}], msg_iovlen=1, msg_controllen=0, msg_flags=0}, "
        "MSG_NOSIGNAL) = 16\n");
    const QVector<SendAttempt> sends = sendsToPort9(trace);
    // Four of the six calls go to port 9; the two sends to port 53 are dropped.
    ASSERT_EQ(sends.size(), 4);
    const struct {
        QString address;
        QString result;
        bool sent;
    } expected[] = {
        {QStringLiteral("198.18.0.0"), QStringLiteral("16"), true},
        {QStringLiteral("198.18.0.1"), QStringLiteral("16"), true},
        {QStringLiteral("198.18.0.255"), QStringLiteral("-1 EACCES (Permission denied)"), false},
        {QStringLiteral("198.18.0.254"), QStringLiteral("16"), true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sends[i].address, expected[i].address);
        EXPECT_EQ(sends[i].port, 9);
        EXPECT_EQ(sends[i].payload, QByteArray("anycharacterhere"));
        EXPECT_EQ(sends[i].length, 16);
        EXPECT_EQ(sends[i].result, expected[i].result);
        EXPECT_EQ(sends[i].sent(), expected[i].sent);
    }
}

// ------------------------------------------------------------ the devices

// What one TCP connection from the host meets, in words.
QString tcpOutcome(const QString &address, quint16 port)
{
    // The socket is non-blocking, so every wait below is bounded by poll rather than by the
    // kernel's connect timeout.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return QStringLiteral("no socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
    QString outcome;
    // EINPROGRESS is the normal result of a non-blocking connect. Any other error ends the attempt
    // immediately and records its errno.
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        outcome = QStringLiteral("connect failed: %1").arg(errno);
    } else {
        pollfd p{fd, POLLOUT, 0};
        int soError = 0;
        socklen_t len = sizeof soError;
        // Nothing happened within 1.5 s, meaning the SYN got no reply at all.
        if (poll(&p, 1, 1500) == 0) {
            outcome = QStringLiteral("no answer");
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == ECONNREFUSED) {
            outcome = QStringLiteral("refused");
        } else if (soError == ECONNRESET) {
            outcome = QStringLiteral("reset after 0 bytes");  // the reset came with the handshake
        } else if (soError != 0) {
            outcome = QStringLiteral("error %1").arg(soError);
        } else {
            // Connected: read what comes within half a second.
            qint64 received = 0;
            QElapsedTimer clock;
            clock.start();
            // The loop reads for at most 500 ms in total, and each poll waits only for the time
            // still left. An orderly close or a reset ends the loop early with the byte count so
            // far.
            while (outcome.isEmpty() && clock.elapsed() < 500) {
                pollfd r{fd, POLLIN, 0};
                if (poll(&r, 1, int(500 - clock.elapsed())) <= 0) continue;
                char buffer[8192];
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    received += n;
                else if (n == 0)
                    outcome = QStringLiteral("closed after %1 bytes").arg(received);
                else if (errno == ECONNRESET)
                    outcome = QStringLiteral("reset after %1 bytes").arg(received);
            }
            // The peer neither closed nor reset within the window, so the connection is reported
            // as held with whatever arrived. The flood port in the next test, for example, yields
            // 65536 bytes.
            if (outcome.isEmpty()) outcome = QStringLiteral("held open after %1 bytes").arg(received);
        }
    }
    close(fd);
    return outcome;
}

// Sends one datagram from the host namespace.
bool sendDatagram(const QString &address, quint16 port, const QByteArray &payload)
{
    // Returns true only when the whole payload went out in one datagram.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
    const bool sent = sendto(fd, payload.constData(), size_t(payload.size()), 0, reinterpret_cast<sockaddr *>(&a),
                             sizeof a) == payload.size();
    close(fd);
    return sent;
}

class ScenarioLanTest : public ScenarioLanFixture {
protected:
    // ip -n reads the host namespace's neighbour table from outside, so the caller need not enter
    // that namespace.
    QString neighbours()
    {
        return QString::fromUtf8(
            runCommand(QStringLiteral("/usr/sbin/ip"),
                       {QStringLiteral("-n"), lan->hostNamespace(), QStringLiteral("neigh"), QStringLiteral("show")})
                .out);
    }
};

TEST_F(ScenarioLanTest, EachBehaviourMeetsAConnectionFromTheHost)
{
    // build has already recorded the failure, so the test only returns.
    if (!build(loaded(QStringLiteral("behaviours")))) return;
    const QString device = QStringLiteral("198.18.0.30");
    const struct {
        quint16 port;
        QString outcome;
    } cases[] = {
        {7001, QStringLiteral("held open after 0 bytes")},
        {7002, QStringLiteral("held open after 65536 bytes")},
        {7003, QStringLiteral("reset after 0 bytes")},
        {7004, QStringLiteral("refused")},
        {7005, QStringLiteral("no answer")},
        {7006, QStringLiteral("refused")},  // not listed
    };
    {
        // Sockets belong to the namespace the thread is in when they are created, so every
        // connection below starts inside the LAN's host namespace. The scope leaves the namespace
        // at the closing brace.
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.port);
            EXPECT_EQ(tcpOutcome(device, c.port), c.outcome);
        }
    }
    // Only the listeners saw connections, in the order made.
    EXPECT_EQ(lan->acceptedPorts(device), QList<quint16>({7001, 7002, 7003}));
    // The trailing space stops a longer MAC, or a MAC followed by other text, from matching as a
    // prefix. The same pattern is used in the later tests.
    EXPECT_TRUE(neighbours().contains(QStringLiteral("198.18.0.30 dev eth0 lladdr 02:00:00:00:00:30 ")))
        << neighbours().toStdString();
}

TEST_F(ScenarioLanTest, ALateDeviceAnswersArpLate)
{
    if (!build(loaded(QStringLiteral("behaviours")))) return;
    // Flushing the table forces each connect below to resolve the device by ARP again, so the
    // measured time includes any ARP delay.
    ASSERT_TRUE(lan->flushNeighbours());
    const struct {
        QString address;
        qint64 atLeastMs;
        qint64 belowMs;
    } cases[] = {
        {QStringLiteral("198.18.0.30"), 0, 300},
        {QStringLiteral("198.18.0.31"), 300, 1500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        QElapsedTimer clock;
        {
            NetworkNamespaceScope scope(lan->hostNamespace());
            ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
            clock.start();
            // The handshake waits for the device's hardware address.
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(7001);
            a.sin_addr.s_addr = htonl(QHostAddress(c.address).toIPv4Address());
            EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << errno;
            close(fd);
        }
        // The elapsed time is read after the scope is left, so it also includes leaving the
        // namespace.
        const qint64 took = clock.elapsed();
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, c.belowMs);
        EXPECT_TRUE(neighbours().contains(c.address + QStringLiteral(" dev eth0 lladdr ") +
                                          lan->scenario().device(c.address)->mac + QLatin1Char(' ')))
            << neighbours().toStdString();
    }
}

TEST_F(ScenarioLanTest, EveryDeviceAnswersArpWithItsMacAndTheFirewallCountsTheDatagrams)
{
    const Scenario scenario = loaded(QStringLiteral("acceptance"));
    if (!build(scenario)) return;
    // Flushing ensures that each entry found below was learned from these datagrams' ARP
    // exchanges.
    ASSERT_TRUE(lan->flushNeighbours());
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        for (const ScenarioDevice &d : scenario.devices)
            ASSERT_TRUE(sendDatagram(d.address, 9, "anycharacterhere")) << d.address.toStdString();
        // One extra datagram goes to the first device with a different payload, so that the counts
        // below can tell the two kinds apart.
        ASSERT_TRUE(sendDatagram(scenario.devices[0].address, 9, "something else"));
    }
    // The replies come within moments; wait for them, bounded.
    for (int i = 0; i < 100; ++i) {
        const QString table = neighbours();
        if (std::all_of(scenario.devices.cbegin(), scenario.devices.cend(), [&](const ScenarioDevice &d) {
                return table.contains(d.address + QStringLiteral(" dev eth0 lladdr ") + d.mac + QLatin1Char(' '));
            }))
            break;
        QThread::msleep(30);
    }
    const QString table = neighbours();
    for (const ScenarioDevice &d : scenario.devices)
        EXPECT_TRUE(table.contains(d.address + QStringLiteral(" dev eth0 lladdr ") + d.mac + QLatin1Char(' ')))
            << d.address.toStdString() << "\n"
            << table.toStdString();

    const Port9Counts counts = lan->port9Counts();
    const qint64 devices = scenario.devices.size();
    // Every datagram sent to port 9 is counted as handed over and as on the wire, giving devices +
    // 1. sweepDatagrams leaves out the extra one, whose payload differs.
    EXPECT_EQ(counts.handedToTheNetwork, devices + 1);
    EXPECT_EQ(counts.sweepDatagrams, devices);
    EXPECT_EQ(counts.onTheWire, devices + 1);
}

TEST_F(ScenarioLanTest, NamesResolveInTheHostNamespaceOnly)
{
    if (!build(loaded(QStringLiteral("acceptance")))) return;
    // getent prints the address padded to a fixed column, followed by the name.
    const struct {
        QString address;
        QByteArray line;  // empty: no name
    } cases[] = {
        {QStringLiteral("198.18.0.1"), "198.18.0.1      router.lan\n"},
        {QStringLiteral("198.18.0.50"), "198.18.0.50     printer.lan\n"},
        {QStringLiteral("198.18.0.51"), "198.18.0.51     nas.lan\n"},
        {QStringLiteral("198.18.0.52"), QByteArray()},
        {QStringLiteral("198.18.0.21"), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const CommandResult host = lan->inHost(kGetent, {QStringLiteral("hosts"), c.address});
        // An address with no name must make getent exit with 2 and print nothing.
        EXPECT_EQ(host.exitCode, c.line.isEmpty() ? 2 : 0) << host.err.toStdString();
        EXPECT_EQ(host.out, c.line);
        // A device's namespace has no such files: the machine's own table
        // holds none of the names.
        const CommandResult device =
            lan->inDevice(QStringLiteral("198.18.0.52"), kGetent, {QStringLiteral("hosts"), c.address});
        EXPECT_FALSE(device.out.contains(".lan")) << device.out.toStdString();
    }
    QFile machineHosts(QStringLiteral("/etc/hosts"));
    ASSERT_TRUE(machineHosts.open(QIODevice::ReadOnly));
    // The LAN's names must not have been written into the machine's own table.
    EXPECT_FALSE(machineHosts.readAll().contains("router.lan"));
}

// On a system without /etc/hosts, /etc/resolv.conf and /etc/nsswitch.conf
// (a minimal bootstrap, some containers) the names and the resolver of a
// LAN reach the programs in its host namespace all the same: the test
// program makes the files they are bound over in a mount namespace of its
// own.  The test above, run by a copy of this program that sees such an /etc.
TEST_F(ScenarioLanTest, NamesResolveAlsoOnASystemWithoutTheFilesOfEtc)
{
    // hide lives until the child has finished, because the view is built over its path.
    QTemporaryDir hide;
    ASSERT_TRUE(hide.isValid());
    const EtcView bare(hide.path(),
                       {QStringLiteral("hosts"), QStringLiteral("resolv.conf"), QStringLiteral("nsswitch.conf")});
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=ScenarioLanTest.NamesResolveInTheHostNamespaceOnly")});
    child.setStandardInputFile(QProcess::nullDevice());
    // The modifier runs in the forked child before exec, so only the child enters the bare view of
    // /etc.
    child.setChildProcessModifier([&bare] {
        // The child is killed if this test process dies, so it cannot outlive the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Exit code 99 marks a failure to enter the view. _exit keeps the forked child from
        // running this process's exit handlers.
        if (!bare.enter()) ::_exit(99);
    });
    child.start();
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    // Exit code 0 alone would also pass if the filter matched no test, so the gtest summary line
    // is checked too.
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test."))) << out.toStdString();
    // The bare view stayed inside the child, and this process still sees the machine's /etc/hosts.
    EXPECT_TRUE(QFile::exists(QStringLiteral("/etc/hosts")));
}

TEST_F(ScenarioLanTest, TheResolverFailsAtOnceOrNeverAnswers)
{
    // Fail must give up in under half the resolver timeout. Silent must take at least the full
    // timeout but less than three times it.
    const struct {
        const char *name;
        ResolverSetup resolver;
        qint64 atLeastMs;
        qint64 belowMs;
    } cases[] = {
        {"fails at once", ResolverSetup::Fail, 0, kResolverTimeoutSeconds * 1000 / 2},
        {"never answers", ResolverSetup::Silent, kResolverTimeoutSeconds * 1000, kResolverTimeoutSeconds * 1000 * 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario = loaded(QStringLiteral("acceptance"));
        scenario.resolver = c.resolver;
        scenario.resolverAddress = QStringLiteral("198.18.0.52");
        // A failed build has already been recorded, and the remaining cases are skipped.
        if (!build(scenario)) return;
        QElapsedTimer clock;
        clock.start();
        // An address without a name in the host table goes to the name server.
        const CommandResult r = lan->inHost(kGetent, {QStringLiteral("hosts"), QStringLiteral("198.18.0.22")});
        const qint64 took = clock.elapsed();
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(r.out, QByteArray());
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, c.belowMs);
        // Names of the host table still come at once.
        clock.restart();
        EXPECT_EQ(lan->inHost(kGetent, {QStringLiteral("hosts"), QStringLiteral("198.18.0.1")}).out,
                  QByteArray("198.18.0.1      router.lan\n"));
        EXPECT_LT(clock.elapsed(), kResolverTimeoutSeconds * 1000 / 2);
        // build constructs the new LAN before the assignment destroys the old one. Resetting here
        // makes sure the two LANs never exist at the same time.
        lan.reset();
    }
}

// ------------------------------------------------------------- the cleanup

TEST_F(ScenarioLanTest, RemovesEverythingItMade)
{
    if (!build(loaded(QStringLiteral("behaviours")))) return;
    // The names are captured now, because after the reset lan is null.
    const QString prefix = lan->lan().prefix();
    const QString etc = lan->etcFolder();
    const QString work = lan->workFolder();
    const QList<qint64> pids = lan->deviceProcessIds();
    // The behaviours scenario runs two device programs.
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(QDir(etc).exists(QStringLiteral("hosts")));
    EXPECT_TRUE(QDir(work).exists());
    lan.reset();
    // Any namespace whose name starts with the LAN's prefix counts as left behind.
    for (const QString &ns : networkNamespaces()) EXPECT_FALSE(ns.startsWith(prefix)) << ns.toStdString();
    EXPECT_FALSE(QFile::exists(etc));
    EXPECT_FALSE(QFile::exists(work));
    for (const qint64 pid : pids) EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid))) << pid;
}

TEST_F(ScenarioLanTest, ANewLanRemovesWhatADeadTestLeft)
{
    // The process id of a process that has ended.
    QProcess gone;
    // A process that has already ended supplies a process id that no live LAN owner has.
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    // The leftovers imitate a LAN of that dead process: its namespace adds "h", its files under
    // /etc/netns (the ip-netns place for per-namespace files) use the namespace name, and its work
    // folder adds "w".
    const QString name = QStringLiteral("dzlan%1x0").arg(pid);

    const QString ns = name + QStringLiteral("h");
    const QString etc = QStringLiteral("/etc/netns/") + ns;
    const QString work = QDir(QDir::tempPath()).filePath(name + QStringLiteral("w"));
    ASSERT_TRUE(runCommand(QStringLiteral("/usr/sbin/ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns}).ok());
    ASSERT_TRUE(QDir().mkpath(etc));
    ASSERT_TRUE(QDir().mkpath(work));
    // The name must be recognised as an orphan before build, so that its removal afterwards is
    // attributable to build.
    ASSERT_TRUE(orphanedLanName(ns));

    // Building a new LAN must remove the orphan's namespace, /etc/netns folder and work folder.
    if (!build(loaded(QStringLiteral("behaviours")))) return;
    EXPECT_FALSE(networkNamespaces().contains(ns));
    EXPECT_FALSE(QFile::exists(etc));
    EXPECT_FALSE(QFile::exists(work));
    // This process's own LAN is no orphan.
    EXPECT_FALSE(orphanedLanName(lan->hostNamespace()));
}

// Run only as the child of the test below: makes a LAN, tells what it made,
// and waits to be killed.
TEST_F(ScenarioLanTest, DISABLED_HoldsALanUntilKilled)
{
    // The DISABLED_ prefix keeps gtest from running this test unless
    // --gtest_also_run_disabled_tests is given.
    if (!build(loaded(QStringLiteral("behaviours")))) return;
    QStringList pids;
    for (const qint64 pid : lan->deviceProcessIds()) pids << QString::number(pid);
    // The parent splits this line on spaces into five fields, so the paths must not contain any.
    // The flush makes the line visible while the test sleeps.
    std::printf("LAN %s %s %s %s\n", qPrintable(lan->lan().prefix()), qPrintable(lan->etcFolder()),
                qPrintable(lan->workFolder()), qPrintable(pids.join(QLatin1Char(','))));
    std::fflush(stdout);
    // The sleep only has to outlast the parent, which kills this process much sooner.
    QThread::sleep(60);
}

TEST_F(ScenarioLanTest, WhatAKilledTestLeftGoesWithItsDevicesAndTheNextLan)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=ScenarioLanTest.DISABLED_HoldsALanUntilKilled")});
    child.setStandardInputFile(QProcess::nullDevice());
    endWithTheTest(child);
    child.start();
    ASSERT_TRUE(child.waitForStarted(5000));
    QStringList made;
    // The loop waits up to 300 × 100 ms, about 30 s, and stops once the LAN line has arrived.
    for (int i = 0; i < 300 && made.isEmpty(); ++i) {
        child.waitForReadyRead(100);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith(QLatin1String("LAN "))) made = line.split(QLatin1Char(' '));
        }
    }
    // The five fields are "LAN", the prefix, the etc folder, the work folder and the
    // comma-separated device process ids.
    ASSERT_EQ(made.size(), 5) << child.readAllStandardError().toStdString();
    const QString prefix = made.at(1);
    const QString etc = made.at(2);
    const QString work = made.at(3);
    const QStringList pids = made.at(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
    ASSERT_FALSE(pids.isEmpty());

    // kill sends SIGKILL, so no destructor of the child runs and its LAN is left behind as it
    // would be after a crash.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(5000));
    // The device programs die with it.
    for (int i = 0; i < 100; ++i) {
        if (std::none_of(pids.cbegin(), pids.cend(),
                         [](const QString &pid) { return QFile::exists(QStringLiteral("/proc/") + pid); }))
            break;
        QThread::msleep(20);
    }
    for (const QString &pid : pids) EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/") + pid)) << pid.toStdString();
    const auto leftNamespaces = [&prefix] {
        QStringList left;
        for (const QString &ns : networkNamespaces())
            if (ns.startsWith(prefix)) left << ns;
        return left;
    };
    // The rest stays until a LAN is made, by this or any other test process
    // (one may already have done so).
    if (!build(loaded(QStringLiteral("behaviours")))) return;
    // Making a LAN here has removed the killed child's namespaces and folders, unless another test
    // process had already done so.
    EXPECT_EQ(leftNamespaces(), QStringList());
    EXPECT_FALSE(QFile::exists(etc));
    EXPECT_FALSE(QFile::exists(work));
}

}  // namespace
}  // namespace dz::test
