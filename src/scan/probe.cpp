#include "scan/probe.h"

#include "arp/identify.h"
#include "netconfig/capture.h"
#include "platform/tcp_attempt.h"
#include "toolkit/ordered_jobs.h"

#include <QHash>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace dz {

namespace {

// What the socket may hold of arrived data before the handler has read it:
// a device that floods the socket is held back by TCP's flow control.
constexpr qint64 kReadBufferBytes = 16 * 1024;

std::optional<QHostAddress> ipv4Address(const QString &host)
{
    QHostAddress address;
    if (host.isEmpty() || !address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return address;
}

// One connection attempt of the quick probe, on a worker thread: connected
// within `timeoutMs`, or failed (refused at once, unreachable, or silent).
bool connectWithin(const QString &host, const QString &port, int timeoutMs, const std::atomic<bool> &cancelled)
{
    const auto address = ipv4Address(host);
    const auto number = portNumber(port);
    if (!address || !number) return false;
    return TcpAcceptsWithin(address->toIPv4Address(), *number, timeoutMs, &cancelled);
}

// One device's visit in the quick probe: the entry as the visit began, the
// entry as the visit left it (the overwritten fields), and what it shows.
struct ProbeJob {
    ArpRow begun;
    ArpRow entry;
    std::vector<Visit::Effect> effects;
};

bool sameEntry(const ArpRow &a, const ArpRow &b)
{
    return a.IP == b.IP && a.MAC == b.MAC && a.Device == b.Device && a.IsKnownDevice == b.IsKnownDevice &&
           a.IconIndex == b.IconIndex && a.ComOption == b.ComOption;
}

// The quick probe's visits: each on a worker thread, at most
// kQuickProbeDevicesAtOnce at a time, each with its own attempts in their
// order; the custom port as the form showed it when the visits were made.
class QuickVisits {
public:
    QuickVisits(const Form &form, const ProbeConnector &connector)
        : shown_(visitOf(form)),
          timeoutMs_(form.mode.timeoutMs),
          starting_(form.probe.attemptStarting),
          attempt_(connector.quickAttempt)
    {
    }

    int start(const ArpRow &entry)
    {
        jobs_.push_back(ProbeJob{entry, entry, {}});
        ProbeJob *job = &jobs_.back();
        const int number = pool_.start([this, job](const std::atomic<bool> &cancelled) {
            Visit v = shown_;
            v.connect = [&](const QString &host, const QString &port) {
                if (cancelled) return false;
                if (starting_) starting_(host, port);
                return attempt_(host, port, timeoutMs_, cancelled);
            };
            v.show = [job](Visit::Effect effect) { job->effects.push_back(std::move(effect)); };
            visitDevice(v, job->entry);
        });
        return number;
    }
    void cancel(int job) { pool_.cancel(job); }
    const ArpRow &begun(int job) const { return jobs_.at(size_t(job)).begun; }

    // Waits for the visit, then shows it on the form.
    void show(Form &form, int job, int tableRow)
    {
        pool_.waitFor(job);
        ProbeJob &j = jobs_.at(size_t(job));
        // The visit overwrites the probe's fields; the maker's name is the read's.
        const QString vendor = form.ArpTable[size_t(tableRow)].Vendor;
        form.ArpTable[size_t(tableRow)] = j.entry;
        form.ArpTable[size_t(tableRow)].Vendor = vendor;
        for (const Visit::Effect &effect : j.effects) effect(form);
        j.effects.clear();
    }

private:
    const Visit shown_;
    const int timeoutMs_;
    const std::function<void(const QString &, const QString &)> starting_;
    const decltype(ProbeConnector::quickAttempt) attempt_;
    // Addresses stay put while the workers write into them; the pool (declared
    // after) goes first, so no worker outlives them.
    std::deque<ProbeJob> jobs_;
    JobPool pool_{kQuickProbeDevicesAtOnce};
};

// The quick probe of the known devices (rows of the table): the visits
// started early that still match their row are taken, the others are
// started now; all are shown in table order.
void quickProbe(Form &form, const QVector<int> &known, QuickVisits &visits, QHash<QString, int> &early,
                qint64 firstEarlyMs = -1)
{
    const qint64 start = monotonicMs();
    int taken = 0;
    const int begun = int(early.size());
    std::vector<int> jobs;
    jobs.reserve(size_t(known.size()));
    for (int i : known) {
        const ArpRow &row = form.ArpTable[size_t(i)];
        const auto it = early.find(row.IP);
        if (it != early.end() && sameEntry(visits.begun(*it), row)) {
            jobs.push_back(*it);
            early.erase(it);
            ++taken;
        } else {
            jobs.push_back(visits.start(row));
        }
    }
    // A device that answered early but is not in the read (or not as it was)
    // is dropped.
    for (int job : early) visits.cancel(job);
    early.clear();
    // How far the probe overlapped the sweep and the settle wait.
    if (firstEarlyMs >= 0)
        form.report.stages.append({QStringLiteral("early visits"), start - firstEarlyMs,
                                   QStringLiteral("%1 of %2 devices visited before the read, %3 dropped")
                                       .arg(taken)
                                       .arg(known.size())
                                       .arg(begun - taken)});
    for (size_t n = 0; n < jobs.size(); ++n) visits.show(form, jobs[n], known.at(int(n)));
}

}  // namespace

struct EarlyVisits::Impl {
    explicit Impl(const Form &form) : visits(form, SocketConnector()) {}
    QuickVisits visits;
    // The visit started for each address, not yet taken.
    QHash<QString, int> early;
    // When the first of them started (monotonicMs), -1: none yet.
    qint64 firstMs = -1;
};

EarlyVisits::EarlyVisits(Form &form) : form_(form)
{
    if (!form.mode.quick || form.skipProbe) return;
    d = std::make_unique<Impl>(form);
    form.earlyVisits = this;
    form.neighbourResolved = [this](const QString &ip, const QString &mac) {
        const MacPrefix *prefix = MatchingPrefix(mac);
        if (!prefix) return;
        ArpRow entry;
        entry.IP = ip;
        entry.MAC = mac;
        entry.IconIndex = prefix->iconIndex;
        entry.Device = QString::fromLatin1(prefix->device);
        entry.ComOption = QString::fromLatin1(prefix->comOption);
        entry.IsKnownDevice = -1;
        const auto it = d->early.constFind(ip);
        if (it != d->early.cend()) {
            if (d->visits.begun(*it).MAC == mac) return;  // only the first resolution counts
            d->visits.cancel(*it);                        // the address changed hands
        }
        if (d->firstMs < 0) d->firstMs = monotonicMs();
        d->early.insert(ip, d->visits.start(entry));
    };
}

EarlyVisits::~EarlyVisits()
{
    if (!d) return;
    form_.neighbourResolved = nullptr;
    form_.earlyVisits = nullptr;
}

int EarlyVisits::pending() const
{
    return d ? int(d->early.size()) : 0;
}

ProbeConnector SocketConnector()
{
    return {TryConnect, connectWithin};
}

void ProbeDevices(Form &form)
{
    ProbeDevicesThrough(form, SocketConnector());
}

void ProbeDevicesFrom(Form &form, int first)
{
    ProbeDevicesFrom(form, first, SocketConnector());
}

void ProbeDevicesThrough(Form &form, const ProbeConnector &connector)
{
    if (form.skipProbe) return;
    // An empty table still has its entry 0 looked at.
    if (form.ArpCount == 0) form.ArpCount = 1;
    ProbeDevicesFrom(form, 0, connector);
}

void ProbeDevicesFrom(Form &form, int first, const ProbeConnector &connector)
{
    if (form.skipProbe) return;
    form.frmMain->setBusy(true);
    const int count = qMin(int(form.ArpCount), form.arpRows());
    if (form.mode.quick) {
        QVector<int> known;
        for (int i = qMax(0, first); i < count; ++i)
            if (form.ArpTable[size_t(i)].IsKnownDevice != 0) known.append(i);
        if (form.earlyVisits && form.earlyVisits->d) {
            EarlyVisits::Impl &e = *form.earlyVisits->d;
            quickProbe(form, known, e.visits, e.early, e.firstMs);
            e.firstMs = -1;
        } else {
            QuickVisits visits(form, connector);
            QHash<QString, int> none;
            quickProbe(form, known, visits, none);
        }
        return;
    }
    for (int i = qMax(0, first); i < count; ++i) {
        ArpRow &entry = form.ArpTable[size_t(i)];
        if (entry.IsKnownDevice == 0) continue;
        Visit v = visitOf(form);
        v.connect = [&form, &connector](const QString &host, const QString &port) {
            return connector.attempt(form, host, port);
        };
        v.show = [&form](const Visit::Effect &effect) { effect(form); };
        visitDevice(v, entry);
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
    const ConnectStart start = StartConnect(address->toIPv4Address(), *number);
    if (start.descriptor < 0) return false;  // refused or unreachable at once
    OwnDescriptor descriptor(start.descriptor);
    if (start.inProgress) {
        std::optional<ConnectOutcome> outcome;
        bool timedOut = false;
        WaitLoop loop;
        QObject context;  // drops the wake-ups when the wait ends or unwinds
        QSocketNotifier writable(qintptr(descriptor.fd), QSocketNotifier::Write);
        QObject::connect(&writable, &QSocketNotifier::activated, &context, [&] {
            outcome = ConnectResult(descriptor.fd);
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
        while (!outcome && !timedOut) loop.exec();
        if (!outcome || *outcome == ConnectOutcome::Failed) return false;
        if (*outcome == ConnectOutcome::Reset) return true;  // accepted and reset: nothing left to hand on
    }

    QObject::disconnect(&socket, &QTcpSocket::readyRead, nullptr, nullptr);
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&form] { Winsock2_DataArrival(form); });
    socket.setReadBufferSize(kReadBufferBytes);
    form.probe.bytesRead = 0;
    if (!socket.setSocketDescriptor(qintptr(descriptor.fd), QAbstractSocket::ConnectedState)) return false;
    descriptor.fd = -1;  // the socket owns it now
    return true;
}

void Winsock2_DataArrival(Form &form)
{
    QTcpSocket &socket = form.Winsock2;
    char buffer[4096];
    // Past the bound nothing more is read: the socket's buffer fills, and
    // TCP holds the device back until the connection is closed.
    qint64 left = qMin(socket.bytesAvailable(), kDataArrivalBoundBytes - form.probe.bytesRead);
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
        form.probe.bytesRead += read;
    }
}

}  // namespace dz
