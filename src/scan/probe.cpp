#include "scan/probe.h"

#include "netconfig/capture.h"
#include "netconfig/text.h"
#include "scan/device_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <optional>

namespace dz {

namespace {

// What the socket may hold of arrived data before the handler has read it:
// a device that floods the socket is held back by TCP's flow control.
constexpr qint64 kReadBufferBytes = 16 * 1024;

// A descriptor closed when it goes out of scope, unless handed on.
struct OwnDescriptor {
    explicit OwnDescriptor(int descriptor) : fd(descriptor) {}
    ~OwnDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    OwnDescriptor(const OwnDescriptor &) = delete;
    OwnDescriptor &operator=(const OwnDescriptor &) = delete;
    int fd;
};

const QString kOk = QStringLiteral("OK");
const QString kErrConnect = QStringLiteral("Err Connect");

std::optional<QHostAddress> ipv4Address(const QString &host)
{
    QHostAddress address;
    if (host.isEmpty() || !address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return address;
}

// The port text as a number, rounded as every whole-number conversion is.
std::optional<quint16> portNumber(const QString &port)
{
    if (!text::IsNumeric(port)) return std::nullopt;
    const double value = std::nearbyint(text::Val(port));
    if (value < 1 || value > 65535) return std::nullopt;
    return quint16(value);
}

bool customPortTicked(const Form &form)
{
    return form.chkNewPort->value() == 1;
}

void logAttempt(Form &form, const QString &host, const QString &port, const char *suffix = "")
{
    form.logActivity(QStringLiteral("Trying to connect to ") + host + QStringLiteral(" Port ") + port +
                     QLatin1String(suffix));
}

void addRow(Form &form, const ArpRow &entry, const QString &status, const QString &host, const QString &port)
{
    AddDevice(form, entry.IconIndex, entry.Device, status, host, port, entry.ComOption);
}

// The custom port of the one retry after port 80 failed: the text of
// txtNewPort when it is ticked and its value lies strictly between 1 and
// 65534.
std::optional<QString> retryPort(const Form &form)
{
    const QString port = form.txtNewPort->text();
    if (!customPortTicked(form) || !text::IsNumeric(port)) return std::nullopt;
    const double value = text::Val(port);
    if (value > 1 && value < 65534) return port;
    return std::nullopt;
}

// The first port of the Vantix chain: the custom port when ticked and
// numeric (8000 when it is out of 1..65534), else 8000.
QString chainFirstPort(const Form &form)
{
    const QString port = form.txtNewPort->text();
    if (!customPortTicked(form) || !text::IsNumeric(port)) return QStringLiteral("8000");
    const double value = text::Val(port);
    return value > 65534 || value < 1 ? QStringLiteral("8000") : port;
}

void listAsVantix(Form &form, ArpRow &entry, const QString &host, const QString &port)
{
    entry.IconIndex = 5;
    entry.Device = QStringLiteral("Vantix");
    entry.ComOption = QStringLiteral("WiFi/Ethernet option");
    addRow(form, entry, kOk, host, port);
}

// A Vantix behind a Vantix Network Setup module: the first port, then 8899,
// then (custom port ticked) the raw custom port.
void VantixChain(Form &form, ArpRow &entry)
{
    QString host = entry.IP;
    QString port = chainFirstPort(form);
    bool connected = TryConnect(form, host, port);
    logAttempt(form, host, port);
    if (connected) {
        logAttempt(form, host, port, "  ....OK");
        listAsVantix(form, entry, host, port);
        return;
    }

    host = entry.IP;
    port = QStringLiteral("8899");
    connected = TryConnect(form, host, port);
    logAttempt(form, host, port);
    if (connected) {
        listAsVantix(form, entry, host, port);
        return;
    }

    if (customPortTicked(form)) {
        host = entry.IP;
        port = form.txtNewPort->text();
        connected = TryConnect(form, host, port);
        logAttempt(form, host, port);
        if (connected) {
            listAsVantix(form, entry, host, port);
            return;
        }
    }
    logAttempt(form, host, port, " ....FAIL!");
    addRow(form, entry, kErrConnect, host, port);
}

void visitDevice(Form &form, ArpRow &entry)
{
    bool retried = false;
    form.ListView1->setToolTip(QLatin1String(kProbeToolTip));
    const QString host = entry.IP;
    QString port = QStringLiteral("80");

    for (;;) {
        const bool connected = TryConnect(form, host, port);
        logAttempt(form, host, port);
        if (connected) break;
        form.frmMain->setBusy(true);
        if (!retried) {
            retried = true;
            if (const auto custom = retryPort(form)) {
                port = *custom;
                continue;
            }
        } else {
            port = QStringLiteral("80/") + port;
        }
        logAttempt(form, host, port, " .... FAIL!");
        addRow(form, entry, kErrConnect, host, port);
        return;
    }

    addRow(form, entry, kOk, host, port);
    if (entry.Device.contains(QLatin1String("Corv"))) {
        entry.IconIndex = 4;
        entry.Device = QStringLiteral("Vantix via Corvane");
        entry.ComOption = QStringLiteral("Vantix via Corvane Com1");
        addRow(form, entry, kOk, host, QStringLiteral("8001"));
        entry.ComOption = QStringLiteral("Vantix via Corvane Com2");
        addRow(form, entry, kOk, host, QStringLiteral("8002"));
    }
    if (entry.MAC.contains(QLatin1String("ac-cf-"))) VantixChain(form, entry);
}

}  // namespace

void ProbeDevices(Form &form)
{
    if (form.skipProbe) return;
    form.frmMain->setBusy(true);
    // An empty table still has its entry 0 looked at.
    if (form.ArpCount == 0) form.ArpCount = 1;
    const int last = qMin(int(form.ArpCount), kArpTableRows) - 1;
    for (int i = 0; i <= last; ++i) {
        ArpRow &entry = form.ArpTable[i];
        if (entry.IsKnownDevice == 0) continue;
        visitDevice(form, entry);
    }
}

bool TryConnect(Form &form, const QString &host, const QString &port)
{
    QTcpSocket &socket = form.Winsock2;
    if (form.probe.attemptStarting) form.probe.attemptStarting(host, port);
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.abort();
    Dly(form, form.probe.pauseMs);

    const auto address = ipv4Address(host);
    const auto number = portNumber(port);
    if (!address || !number) return false;

    // The connection is made on a descriptor of our own and handed to the
    // socket once it is established: the socket's own connect, after a reset
    // that arrives before it has looked, would start a new connection on the
    // same descriptor again and again until the deadline.
    OwnDescriptor descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (descriptor.fd < 0) return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(*number);
    peer.sin_addr.s_addr = htonl(address->toIPv4Address());
    bool connected = ::connect(descriptor.fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0;
    if (!connected) {
        if (errno != EINPROGRESS) return false;  // refused or unreachable at once
        bool failed = false;
        bool timedOut = false;
        WaitLoop loop;
        QObject context;  // drops the wake-ups when the wait ends or unwinds
        QSocketNotifier writable(qintptr(descriptor.fd), QSocketNotifier::Write);
        QObject::connect(&writable, &QSocketNotifier::activated, &context, [&] {
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(descriptor.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            (error == 0 ? connected : failed) = true;
            writable.setEnabled(false);
            loop.wake();
        });
        QTimer deadline;
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &context, [&] {
            timedOut = true;
            loop.wake();
        });
        deadline.start(qMax(0, form.probe.attemptMs));
        while (!connected && !failed && !timedOut) loop.exec();
        if (!connected) return false;
    }

    QObject::disconnect(&socket, &QTcpSocket::readyRead, nullptr, nullptr);
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&form] { Winsock2_DataArrival(form); });
    socket.setReadBufferSize(kReadBufferBytes);
    if (!socket.setSocketDescriptor(qintptr(descriptor.fd), QAbstractSocket::ConnectedState)) return false;
    descriptor.fd = -1;  // the socket owns it now
    return true;
}

void Winsock2_DataArrival(Form &form)
{
    QTcpSocket &socket = form.Winsock2;
    char buffer[4096];
    qint64 left = socket.bytesAvailable();
    while (left > 0) {
        const qint64 read = socket.read(buffer, qMin<qint64>(left, qint64(sizeof buffer)));
        if (read < 0) {
            MsgBox(QStringLiteral("Winsock2_DataArrival error number : %1  %2")
                       .arg(int(socket.error()))
                       .arg(socket.errorString()));
            return;
        }
        if (read == 0) break;
        left -= read;
    }
}

}  // namespace dz
