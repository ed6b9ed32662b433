// The device probe on real sockets, inside a network namespace that each test
// makes for itself: devices listen on loopback addresses (127.0.0.x) and
// accept, flood, reset or refuse; 198.18.0.50 is a fixed neighbour on one end
// of a veth pair whose other end takes no frame for it, so a connection there
// gets no answer at all.
#include "scan/probe.h"
#include "arp/identify.h"
#include "form/mem_form.h"
#include "lan/lan.h"
#include "scan/search.h"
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

const QString kIpTool = QStringLiteral("/usr/sbin/ip");
const QString kSilentHost = QStringLiteral("198.18.0.50");

// A namespace with loopback up and a veth pair carrying 198.18.0.0/24;
// entered for the test's lifetime and removed afterwards.
class ProbeNamespace {
public:
    ProbeNamespace()
    {
        static int made = 0;
        name_ = QStringLiteral("dzlan%1xp%2").arg(getpid()).arg(made++);
        const QList<QStringList> commands = {
            {QStringLiteral("netns"), QStringLiteral("add"), name_},
            {QStringLiteral("-n"), name_, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
             QStringLiteral("up")},
            {QStringLiteral("-n"), name_, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("d0"),
             QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
             QStringLiteral("d1")},
            {QStringLiteral("-n"), name_, QStringLiteral("addr"), QStringLiteral("add"),
             QStringLiteral("198.18.0.1/24"), QStringLiteral("dev"), QStringLiteral("d0")},
            {QStringLiteral("-n"), name_, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("d0"),
             QStringLiteral("up")},
            {QStringLiteral("-n"), name_, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("d1"),
             QStringLiteral("up")},
            {QStringLiteral("-n"), name_, QStringLiteral("neigh"), QStringLiteral("add"), kSilentHost,
             QStringLiteral("lladdr"), QStringLiteral("02:00:00:00:00:50"), QStringLiteral("dev"), QStringLiteral("d0"),
             QStringLiteral("nud"), QStringLiteral("permanent")},
        };
        for (const QStringList &args : commands) {
            const CommandResult r = runCommand(kIpTool, args);
            if (!r.ok()) {
                error_ = QStringLiteral("ip %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromUtf8(r.err));
                return;
            }
        }
        scope_ = std::make_unique<NetworkNamespaceScope>(name_);
        if (!scope_->entered()) error_ = scope_->error();
    }
    ~ProbeNamespace()
    {
        scope_.reset();
        runCommand(kIpTool, {QStringLiteral("netns"), QStringLiteral("del"), name_});
    }
    QString error() const { return error_; }

private:
    QString name_;
    QString error_;
    std::unique_ptr<NetworkNamespaceScope> scope_;
};

enum class Behaviour {
    Hold,         // accepts and keeps the connection open
    Flood,        // accepts and sends 64 KiB at once
    Reset,        // accepts and resets the connection once the prober saw it established
    ResetAtOnce,  // accepts and resets the connection as soon as it is accepted
    Watch,        // listens; nothing may connect
};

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

struct Entry {
    const char *ip;
    const char *mac;
};

struct Port {
    const char *host;
    quint16 port;
    Behaviour behaviour;
    int opensAtAttempt = 0;  // 0: from the start; n: when the n-th attempt starts
};

struct ProbeCase {
    const char *name;
    std::vector<Entry> entries;
    const char *customPort;  // nullptr: chkNewPort clear
    std::vector<Port> ports;
    std::vector<const char *> rows;  // "icon|device|status|ip|port|option"
    std::vector<const char *> log;   // lines of the activity panel
    qint16 arpCount = -1;            // -1: the number of entries
};

void PrintTo(const ProbeCase &c, std::ostream *os)
{
    *os << c.name;
}

const char *const A = "127.0.0.21";
const char *const B = "127.0.0.22";

// Fills an ARP row as the read would: known devices by their prefix.
ArpRow arpRow(const Entry &e)
{
    ArpRow row;
    row.IP = QString::fromLatin1(e.ip);
    row.MAC = QString::fromLatin1(e.mac);
    for (const MacPrefix &p : MacPrefixTable) {
        if (row.MAC.startsWith(QLatin1String(p.prefix))) {
            row.IconIndex = p.iconIndex;
            row.Device = QString::fromLatin1(p.device);
            row.ComOption = QString::fromLatin1(p.comOption);
            row.IsKnownDevice = -1;
        }
    }
    return row;
}

QStringList lines(const std::vector<const char *> &texts)
{
    QStringList l;
    for (const char *t : texts) l.append(QString::fromLatin1(t));
    return l;
}

class ProbeTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        DZ_REQUIRE_NAMESPACES();
        ns_ = std::make_unique<ProbeNamespace>();
        ASSERT_TRUE(ns_->error().isEmpty()) << ns_->error().toStdString();
        form.env.probe.pauseMs = 0;
        form.env.probe.attemptMs = 1000;
    }
    void TearDown() override
    {
        form.Winsock2.abort();
        listeners.clear();
        ns_.reset();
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
    std::unique_ptr<ProbeNamespace> ns_;
};

class ProbeCases : public ProbeTest, public ::testing::WithParamInterface<ProbeCase> {};

#define TRY(host, port) "Trying to connect to " host " Port " port

const std::vector<ProbeCase> kCases = {
    {"CorvaneAnswers",
     {{A, "00-18-31-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8001, Behaviour::Watch}, {A, 8002, Behaviour::Watch}},
     {"1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2"},
     {TRY("127.0.0.21", "80")}},
    {"CorvaneWifiStickAnswers",
     {{A, "a0-f3-c1-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8001, Behaviour::Watch}, {A, 8002, Behaviour::Watch}},
     {"1|Corvane|OK|127.0.0.21|80|WiFi stick", "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2"},
     {TRY("127.0.0.21", "80")}},
    {"CorvaneRefuses",
     {{A, "1c-ba-8c-00-00-21"}},
     nullptr,
     {},
     {"1|Corvane|Err Connect|127.0.0.21|80|Ethernet connected"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"VantixAnswers",
     {{A, "00-06-66-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"5|Vantix|OK|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80")}},
    {"VantixRefuses",
     {{A, "00-06-66-00-00-21"}},
     nullptr,
     {},
     {"5|Vantix|Err Connect|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"BridgeAnswers",
     {{A, "00-08-dc-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"2|Vantix/Mottlink/Brisquay?|OK|127.0.0.21|80|Ethernet connection"},
     {TRY("127.0.0.21", "80")}},
    {"BridgeSilent",
     {{"198.18.0.50", "00-08-dc-00-00-50"}},
     nullptr,
     {},
     {"2|Vantix/Mottlink/Brisquay?|Err Connect|198.18.0.50|80|Ethernet connection"},
     {TRY("198.18.0.50", "80"), TRY("198.18.0.50", "80") " .... FAIL!"}},
    {"NetworkSetupRefuses",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {},
     {"6|Vantix Network Setup|Err Connect|127.0.0.21|80|WiFi/Ethernet"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"RetryOnCustomPortFails",
     {{A, "00-06-66-00-00-21"}},
     "8080",
     {},
     {"5|Vantix|Err Connect|127.0.0.21|80/8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "80/8080") " .... FAIL!"}},
    {"RetryOnSilentCustomPortFails",
     {{"198.18.0.50", "00-06-66-00-00-50"}},
     "8080",
     {},
     {"5|Vantix|Err Connect|198.18.0.50|80/8080|WiFi only option"},
     {TRY("198.18.0.50", "80"), TRY("198.18.0.50", "8080"), TRY("198.18.0.50", "80/8080") " .... FAIL!"}},
    {"RetryOnCustomPortAnswers",
     {{A, "00-06-66-00-00-21"}},
     "8080",
     {{A, 8080, Behaviour::Hold}},
     {"5|Vantix|OK|127.0.0.21|8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080")}},
    // A custom port text that reads as a number but is not written as one:
    // the number used is what the rows and the log lines show.
    {"RetryOnACustomPortWithAnExponent",
     {{A, "00-06-66-00-00-21"}},
     "8.08e3",
     {{A, 8080, Behaviour::Hold}},
     {"5|Vantix|OK|127.0.0.21|8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080")}},
    {"RetryOnACustomPortWithASignFails",
     {{A, "00-06-66-00-00-21"}},
     "+8080",
     {},
     {"5|Vantix|Err Connect|127.0.0.21|80/8080|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "80/8080") " .... FAIL!"}},
    {"NetworkSetupWithVantixOnAFractionalCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080.4",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8080") "  ....OK"}},
    {"NetworkSetupWithVantixLateOnACustomPortWithABlank",
     {{A, "ac-cf-23-00-00-21"}},
     " 8080",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold, 4}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8899"), TRY("127.0.0.21", "8080")}},
    {"CustomPortOneIsNotRetried",
     {{A, "00-06-66-00-00-21"}},
     "1",
     {{A, 1, Behaviour::Watch}},
     {"5|Vantix|Err Connect|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"CustomPort65534IsNotRetried",
     {{A, "00-06-66-00-00-21"}},
     "65534",
     {{A, 65534, Behaviour::Watch}},
     {"5|Vantix|Err Connect|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "80") " .... FAIL!"}},
    {"NetworkSetupWithVantixOn8000",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8000, Behaviour::Hold}, {A, 8899, Behaviour::Watch}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8000|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8000") "  ....OK"}},
    {"NetworkSetupWithVantixOn8899",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8899, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8899|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899")}},
    {"NetworkSetupWithVantixOnTheCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold}, {A, 8000, Behaviour::Watch}, {A, 8899, Behaviour::Watch}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8080") "  ....OK"}},
    {"NetworkSetupWithVantixLateOnTheCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080",
     {{A, 80, Behaviour::Hold}, {A, 8080, Behaviour::Hold, 4}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8080|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8899"), TRY("127.0.0.21", "8080")}},
    {"NetworkSetupWithoutVantix",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet",
      "6|Vantix Network Setup|Err Connect|127.0.0.21|8899|WiFi/Ethernet"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899"),
      TRY("127.0.0.21", "8899") " ....FAIL!"}},
    {"NetworkSetupWithoutVantixOnAnyPortWithCustomPort",
     {{A, "ac-cf-23-00-00-21"}},
     "8080",
     {{A, 80, Behaviour::Hold}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet",
      "6|Vantix Network Setup|Err Connect|127.0.0.21|8080|WiFi/Ethernet"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8080"), TRY("127.0.0.21", "8899"), TRY("127.0.0.21", "8080"),
      TRY("127.0.0.21", "8080") " ....FAIL!"}},
    {"CorvaneWithAcCfInTheMiddleRunsTheChain",
     {{A, "00-18-31-ac-cf-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {A, 8001, Behaviour::Watch}, {A, 8002, Behaviour::Watch}, {A, 8899, Behaviour::Hold}},
     {"1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2",
      "5|Vantix|OK|127.0.0.21|8899|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899")}},
    {"CorvaneWithAcCfInTheMiddleFailsWithItsNewValues",
     {{A, "00-18-31-ac-cf-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}},
     {"1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2",
      "4|Vantix via Corvane|Err Connect|127.0.0.21|8899|Vantix via Corvane Com2"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8899"),
      TRY("127.0.0.21", "8899") " ....FAIL!"}},
    {"DeviceThatFloods",
     {{A, "00-06-66-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Flood}},
     {"5|Vantix|OK|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80")}},
    {"DeviceThatResets",
     {{A, "ac-cf-23-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Reset}, {A, 8000, Behaviour::Reset}},
     {"6|Vantix Network Setup|OK|127.0.0.21|80|WiFi/Ethernet", "5|Vantix|OK|127.0.0.21|8000|WiFi/Ethernet option"},
     {TRY("127.0.0.21", "80"), TRY("127.0.0.21", "8000"), TRY("127.0.0.21", "8000") "  ....OK"}},
    {"TwoDevicesInTableOrder",
     {{"127.0.0.1", "02-00-00-00-00-01"},
      {B, "00-06-66-00-00-22"},
      {"127.0.0.5", "02-00-00-00-00-05"},
      {A, "00-18-31-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {"127.0.0.1", 80, Behaviour::Watch}, {"127.0.0.5", 80, Behaviour::Watch}},
     {"5|Vantix|Err Connect|127.0.0.22|80|WiFi only option", "1|Corvane|OK|127.0.0.21|80|Ethernet connected",
      "4|Vantix via Corvane|OK|127.0.0.21|8001|Vantix via Corvane Com1",
      "4|Vantix via Corvane|OK|127.0.0.21|8002|Vantix via Corvane Com2"},
     {TRY("127.0.0.22", "80"), TRY("127.0.0.22", "80") " .... FAIL!", TRY("127.0.0.21", "80")}},
    {"NoKnownDevice",
     {{"127.0.0.1", "02-00-00-00-00-01"}, {A, "02-00-00-00-00-21"}},
     nullptr,
     {{A, 80, Behaviour::Watch}},
     {},
     {}},
    {"CountZeroProbesAKnownEntryZero",
     {{A, "00-06-66-00-00-21"}, {B, "00-06-66-00-00-22"}},
     nullptr,
     {{A, 80, Behaviour::Hold}, {B, 80, Behaviour::Watch}},
     {"5|Vantix|OK|127.0.0.21|80|WiFi only option"},
     {TRY("127.0.0.21", "80")},
     0},
    {"CountZeroWithAnUnknownEntryZero",
     {{A, "02-00-00-00-00-21"}, {B, "00-06-66-00-00-22"}},
     nullptr,
     {{A, 80, Behaviour::Watch}, {B, 80, Behaviour::Watch}},
     {},
     {},
     0},
};

}  // namespace

TEST_P(ProbeCases, GiveTheirRowsAndLogLines)
{
    const ProbeCase &c = GetParam();
    for (size_t i = 0; i < c.entries.size(); ++i) form.ArpTable[i] = arpRow(c.entries[i]);
    form.ArpCount = c.arpCount >= 0 ? c.arpCount : qint16(c.entries.size());
    if (c.customPort) {
        form.chkNewPort->setValue(1);
        form.txtNewPort->setText(QString::fromLatin1(c.customPort));
    }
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
    QStringList logged = lines(c.log);
    for (QString &l : logged) l += QStringLiteral("\r\n");
    EXPECT_EQ(form.txtActivity->text(), logged.join(QString()));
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

INSTANTIATE_TEST_SUITE_P(Probe, ProbeCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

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
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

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
    ASSERT_TRUE(QDir().mkpath(reports));
    ASSERT_TRUE(writeFile(reports + QStringLiteral("/ipconfig.txt"),
                          "   IPv4 Address. . . . . . . . . . . : 127.0.0.1\r\n"
                          "   Subnet Mask . . . . . . . . . . . : 255.0.0.0\r\n"
                          "   Default Gateway . . . . . . . . . : \r\n"));
    ASSERT_TRUE(writeFile(reports + QStringLiteral("/arp.txt"),
                          "\r\nInterface: 127.0.0.1 --- 0x1\r\n"
                          "  Internet Address      Physical Address      Type\r\n"
                          "  127.0.0.21            00-06-66-00-00-21     dynamic\r\n"));
    form.env.capture.tempDir = temp.path();
    form.env.capture.storedReportsDir = reports;
    form.Check5->setValue(0);
    Listener &device = listen(QString::fromLatin1(A), 80, Behaviour::Flood);

    cmdSearch_Click(form, 0);

    EXPECT_EQ(deviceRows(*form.ListView1), QStringList{QStringLiteral("5|Vantix|OK|127.0.0.21|80|WiFi only option")});
    EXPECT_EQ(device.accepted(), 1);
    EXPECT_NE(form.Winsock2.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(settle([&] { return device.open() == 0; })) << "the connection is still open";
}

}  // namespace dz::test
