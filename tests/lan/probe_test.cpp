// The device probe on real sockets, inside a network namespace that each test
// makes for itself: devices listen on loopback addresses (127.0.0.x) and
// accept, flood, reset or refuse; 198.18.0.50 is a fixed neighbour on one end
// of a veth pair whose other end takes no frame for it, so a connection there
// gets no answer at all.
// A little over 400 lines: each socket behaviour needs its own device on a
// real socket.  The port rules alone are tested without sockets in
// tests/scan/probe_rules_test.cpp.
#include "scan/probe.h"
#include "arp/identify.h"
#include "form/mem_form.h"
#include "lan/lan.h"
#include "scan/search.h"
#include "support/named_cases.h"
#include "support/private_network.h"
#include "support/probe_cases.h"
#include "support/test_support.h"
#include "toolkit/waits.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace dz::test {
namespace {

const QString kSilentHost = QString::fromLatin1(kSilentHostText);

// One listening port of a device.
class Listener {
public:
    Listener(const QString &host, quint16 port, Behaviour behaviour, const QTcpSocket *client) : behaviour_(behaviour)
    {
        listening_ = server_.listen(QHostAddress(host), port);
        if (behaviour == Behaviour::Reset) {
            // Each connection is reset as soon as the prober has seen it
            // established, so that the probe's outcome does not depend on
            // which side's event is handled first.
            server_.pauseAccepting();
            // (The prober's socket takes over a connection already made,
            // so it is watched rather than signalled.)
            QObject::connect(&watch_, &QTimer::timeout, &server_, [this, client] {
                if (client->state() == QAbstractSocket::ConnectedState && client->peerPort() == server_.serverPort())
                    server_.resumeAccepting();
            });
            watch_.start(5);
        }
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }
    bool listening() const { return listening_; }
    int accepted() const { return accepted_; }
    int open() const
    {
        int n = 0;
        for (const auto &c : connections_)
            if (c->state() == QAbstractSocket::ConnectedState) ++n;
        return n;
    }
    bool allWritten() const
    {
        for (const auto &c : connections_)
            if (c->bytesToWrite() > 0) return false;
        return true;
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            ++accepted_;
            std::unique_ptr<QTcpSocket> connection(socket);
            if (behaviour_ == Behaviour::Flood) connection->write(QByteArray(64 * 1024, 'x'));
            if (behaviour_ == Behaviour::Reset || behaviour_ == Behaviour::ResetAtOnce) {
                const linger hard{1, 0};
                setsockopt(int(connection->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                connection->abort();
                if (behaviour_ == Behaviour::Reset) server_.pauseAccepting();
            }
            connections_.push_back(std::move(connection));
        }
    }

    QTcpServer server_;
    QTimer watch_;
    Behaviour behaviour_;
    bool listening_ = false;
    int accepted_ = 0;
    std::vector<std::unique_ptr<QTcpSocket>> connections_;
};

class ProbeTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        DZ_REQUIRE_NAMESPACES();
        net_ = std::make_unique<PrivateNetwork>();
        ASSERT_TRUE(net_->ok()) << net_->error().toStdString();
        ASSERT_TRUE(net_->addSilentNeighbour(QStringLiteral("198.18.0.1/24"), kSilentHost))
            << net_->error().toStdString();
        form.env.probe.pauseMs = 0;
        form.env.probe.attemptMs = 1000;
    }
    void TearDown() override
    {
        form.Winsock2.abort();
        listeners.clear();
        net_.reset();
        FormTest::TearDown();
    }

    Listener &listen(const QString &host, quint16 port, Behaviour behaviour)
    {
        listeners.push_back(std::make_unique<Listener>(host, port, behaviour, &form.Winsock2));
        EXPECT_TRUE(listeners.back()->listening()) << host.toStdString() << ':' << port;
        return *listeners.back();
    }

    // Runs the event loop until `done` holds, at most `boundMs`.
    static bool settle(const std::function<bool()> &done, int boundMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < boundMs) waitMilliseconds(10);
        return done();
    }

    MemForm form;
    std::vector<std::unique_ptr<Listener>> listeners;

private:
    std::unique_ptr<PrivateNetwork> net_;
};

class ProbeCases : public ProbeTest, public ::testing::WithParamInterface<ProbeCase> {};

}  // namespace

TEST_P(ProbeCases, GiveTheirRowsAndLogLines)
{
    const ProbeCase &c = GetParam();
    setUpProbeCase(form, c);
    std::map<const Port *, Listener *> opened;
    for (const Port &p : c.ports)
        if (p.opensAtAttempt == 0) opened[&p] = &listen(QString::fromLatin1(p.host), p.port, p.behaviour);
    int attempts = 0;
    form.env.probe.attemptStarting = [&](const QString &, const QString &) {
        ++attempts;
        for (const Port &p : c.ports)
            if (p.opensAtAttempt == attempts) opened[&p] = &listen(QString::fromLatin1(p.host), p.port, p.behaviour);
    };
    const bool anyKnown = !c.rows.empty();

    ProbeDevices(form);

    EXPECT_EQ(deviceRows(*form.ListView1), lines(c.rows));
    if (c.arpCount == 0) {
        EXPECT_EQ(form.ArpCount, 1);  // an empty table is read as one entry
    }
    EXPECT_EQ(form.txtActivity->text(), expectedActivity(c));
    // The tool tip as the user reads it (not only the program's constant).
    EXPECT_EQ(form.ListView1->toolTip(),
              anyKnown ? QStringLiteral("Double click device to connect via browser") : QString());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    // The device side: watched ports saw no connection; a flood was read
    // and thrown away.
    waitMilliseconds(50);
    for (const auto &[port, listener] : opened) {
        if (port->behaviour == Behaviour::Watch) {
            EXPECT_EQ(listener->accepted(), 0) << port->host << ':' << port->port;
        }
        if (port->behaviour == Behaviour::Flood) {
            EXPECT_EQ(listener->accepted(), 1);
            EXPECT_TRUE(settle([&] { return listener->allWritten(); }));
            EXPECT_TRUE(settle([&] {
                int queued = -1;
                ioctl(int(form.Winsock2.socketDescriptor()), FIONREAD, &queued);
                return queued == 0 && form.Winsock2.bytesAvailable() == 0;
            })) << "the flood was not read";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeCases, ::testing::ValuesIn(kProbeCases), CaseName());

TEST_F(ProbeTest, SkippedWhenAskedTo)
{
    form.ArpTable[0] = arpRow({A, "00-06-66-00-00-21"});
    form.ArpCount = 1;
    Listener &device = listen(QString::fromLatin1(A), 80, Behaviour::Watch);
    form.env.skipProbe = true;
    ProbeDevices(form);
    waitMilliseconds(50);
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_EQ(device.accepted(), 0);
}

TEST_F(ProbeTest, OneConnectionAtATimeAndTheLastStaysOpen)
{
    Listener &device = listen(QString::fromLatin1(A), 80, Behaviour::Hold);
    ASSERT_TRUE(TryConnect(form, QString::fromLatin1(A), QStringLiteral("80")));
    ASSERT_TRUE(settle([&] { return device.open() == 1; }));
    ASSERT_TRUE(TryConnect(form, QString::fromLatin1(A), QStringLiteral("80")));
    EXPECT_TRUE(settle([&] { return device.accepted() == 2 && device.open() == 1; }));
    EXPECT_EQ(form.Winsock2.state(), QAbstractSocket::ConnectedState);
}

struct StartCase {
    const char *name;
    const char *host;
    const char *port;
};

class AttemptThatCannotStart : public ProbeTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(AttemptThatCannotStart, FailsAtOnce)
{
    const StartCase &c = GetParam();
    form.env.probe.attemptMs = 5000;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(TryConnect(form, QString::fromLatin1(c.host), QString::fromLatin1(c.port)));
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_NE(form.Winsock2.state(), QAbstractSocket::ConnectedState);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, AttemptThatCannotStart,
    ::testing::Values(StartCase{"EmptyHost", "", "80"}, StartCase{"MalformedHost", "127.0.0.x", "80"},
                      StartCase{"HostName", "localhost", "80"}, StartCase{"PortNotANumber", "127.0.0.21", "http"},
                      StartCase{"EmptyPort", "127.0.0.21", ""}, StartCase{"PortZero", "127.0.0.21", "0"},
                      StartCase{"PortAboveRange", "127.0.0.21", "65536"},
                      StartCase{"RetryForm", "127.0.0.21", "80/8080"}),
    CaseName());

TEST_F(ProbeTest, MalformedEntryGivesTheFailureRow)
{
    form.ArpTable[0] = arpRow({"127.0.0.x", "00-06-66-00-00-21"});
    form.ArpCount = 1;
    ProbeDevices(form);
    EXPECT_EQ(deviceRows(*form.ListView1),
              QStringList{QStringLiteral("5|Vantix|Err Connect|127.0.0.x|80|WiFi only option")});
    EXPECT_EQ(form.txtActivity->text(), QStringLiteral("Trying to connect to 127.0.0.x Port 80\r\n"
                                                       "Trying to connect to 127.0.0.x Port 80 .... FAIL!\r\n"));
}

// The attempt's own timing with the settings the program starts with.
TEST_F(ProbeTest, RefusedAttemptEndsWithoutWaitingForTheDeadline)
{
    form.env.probe = SearchEnvironment::ProbeSettings{};
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(TryConnect(form, QString::fromLatin1(A), QStringLiteral("80")));
    const qint64 ms = t.elapsed();
    std::printf("refused attempt (with the 200 ms pause): %lld ms\n", static_cast<long long>(ms));
    EXPECT_GE(ms, 190);  // the pause comes first
    EXPECT_LT(ms, 2000);
}

TEST_F(ProbeTest, SilentAttemptEndsAtTheFiveSecondDeadline)
{
    form.env.probe = SearchEnvironment::ProbeSettings{};
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(TryConnect(form, kSilentHost, QStringLiteral("80")));
    const qint64 ms = t.elapsed();
    std::printf("silent attempt (with the 200 ms pause): %lld ms\n", static_cast<long long>(ms));
    EXPECT_GE(ms, 5000);
    EXPECT_LT(ms, 8000);
}

TEST_F(ProbeTest, ShorterAttemptSettingIsHonoured)
{
    form.env.probe.attemptMs = 300;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(TryConnect(form, kSilentHost, QStringLiteral("80")));
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_LT(t.elapsed(), 3000);
}

// A device that resets each connection the moment it accepts it: it did
// accept, so it gets its OK row however soon the reset came, and the probe
// goes on with the next device, having connected to it once.
TEST_F(ProbeTest, ADeviceThatResetsAtOnceGetsItsRowAndTheProbeGoesOn)
{
    form.ArpTable[0] = arpRow({A, "00-06-66-00-00-21"});
    form.ArpTable[1] = arpRow({B, "00-06-66-00-00-22"});
    form.ArpCount = 2;
    Listener &resets = listen(QString::fromLatin1(A), 80, Behaviour::ResetAtOnce);
    listen(QString::fromLatin1(B), 80, Behaviour::Hold);
    ProbeDevices(form);
    const QStringList rows = deviceRows(*form.ListView1);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("5|Vantix|OK|127.0.0.21|80|WiFi only option"));
    EXPECT_EQ(rows[1], QStringLiteral("5|Vantix|OK|127.0.0.22|80|WiFi only option"));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // One connection, not a new one each time the reset is noticed.
    waitMilliseconds(100);
    EXPECT_EQ(resets.accepted(), 1);
}

// A device that would send 100 MB as soon as it is connected to, through the
// probe's own data hookup: the probe lists it and ends as usual; afterwards
// the open connection is read and thrown away while the event loop runs, but
// never more than the bound of one connection (64 KiB).  The rest stays with
// TCP, which holds the device back, so the flood is not drained for as long
// as the connection is open.
TEST_F(ProbeTest, ADeviceThatFloodsIsReadNoFurtherThanTheBoundOfAConnection)
{
    constexpr qint64 kFlood = qint64(100) << 20;
    constexpr qint64 kBound = 64 * 1024;
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(0x7f000015);  // 127.0.0.21
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    const timeval acceptBound{30, 0};  // a probe that never connects ends the device
    ::setsockopt(listening, SOL_SOCKET, SO_RCVTIMEO, &acceptBound, sizeof acceptBound);
    // The device writes with blocking sends on a thread of its own, so that
    // only the probe's reading decides how far the flood gets; once nothing
    // has been taken for a second it stops, and keeps the connection until
    // the test has looked.
    std::atomic<qint64> sent{0};
    std::atomic<int> deviceSide{-1};
    std::atomic<bool> stopped{false};
    std::atomic<bool> looked{false};
    std::thread device([listening, &sent, &deviceSide, &stopped, &looked] {
        const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            deviceSide = connection;
            const timeval bound{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            const QByteArray chunk(64 * 1024, 'x');
            while (sent < kFlood) {
                const ssize_t n = ::send(connection, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
        }
        stopped = true;
        for (int i = 0; i < 6000 && !looked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (connection >= 0) ::close(connection);
    });
    form.ArpTable[0] = arpRow({A, "00-06-66-00-00-21"});
    form.ArpCount = 1;

    ProbeDevices(form);
    EXPECT_EQ(deviceRows(*form.ListView1), QStringList{QStringLiteral("5|Vantix|OK|127.0.0.21|80|WiFi only option")});

    // The connection stays open after the probe; the event loop runs on.
    const bool gaveUp = settle([&] { return bool(stopped); }, 120000);
    waitMilliseconds(200);
    // What is still on its way: in the device's send queue, in the
    // program's receive queue, in the socket's buffer.
    int unsent = 0;
    int queued = 0;
    if (deviceSide >= 0) ::ioctl(deviceSide, SIOCOUTQ, &unsent);
    if (form.Winsock2.socketDescriptor() >= 0) ::ioctl(int(form.Winsock2.socketDescriptor()), FIONREAD, &queued);
    const qint64 taken = sent - unsent - queued - form.Winsock2.bytesAvailable();
    looked = true;
    std::printf("the device sent %lld bytes; the program took %lld\n", static_cast<long long>(sent.load()),
                static_cast<long long>(taken));
    device.join();
    ::close(listening);
    EXPECT_TRUE(gaveUp);
    EXPECT_LT(sent, kFlood) << "the flood was drained";
    EXPECT_GT(taken, 0) << "what arrived was not read";
    EXPECT_LE(taken, kBound);
    EXPECT_LE(form.Winsock2.bytesAvailable(), 16 * 1024);
    EXPECT_TRUE(messages.messages().isEmpty());
}

// A whole search on stored reports that name a device: once the search has
// ended, its probe's last connection is closed (the device sees it end).
TEST_F(ProbeTest, TheLastConnectionIsClosedWhenTheSearchEnds)
{
    const QString reports = temp.filePath(QStringLiteral("reports"));
    ASSERT_TRUE(writeStoredReports(reports,
                                   "   IPv4 Address. . . . . . . . . . . : 127.0.0.1\r\n"
                                   "   Subnet Mask . . . . . . . . . . . : 255.0.0.0\r\n"
                                   "   Default Gateway . . . . . . . . . : \r\n",
                                   "\r\nInterface: 127.0.0.1 --- 0x1\r\n"
                                   "  Internet Address      Physical Address      Type\r\n"
                                   "  127.0.0.21            00-06-66-00-00-21     dynamic\r\n"));
    searchStoredReports(form, reports, temp.path(), true);
    Listener &device = listen(QString::fromLatin1(A), 80, Behaviour::Flood);

    cmdSearch_Click(form, 0);

    EXPECT_EQ(deviceRows(*form.ListView1), QStringList{QStringLiteral("5|Vantix|OK|127.0.0.21|80|WiFi only option")});
    EXPECT_EQ(device.accepted(), 1);
    EXPECT_NE(form.Winsock2.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(settle([&] { return device.open() == 0; })) << "the connection is still open";
}

}  // namespace dz::test
