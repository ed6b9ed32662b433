#include "arp/settle.h"

#include "toolkit/runtime.h"

#include <QTimer>

namespace dz {

ArpSettle::ArpSettle(const QVector<quint32> &swept, qint64 lastDatagramMs, int quietMs, int capMs)
    : swept_(swept.cbegin(), swept.cend()),
      lastDatagramMs_(lastDatagramMs),
      lastActivityMs_(lastDatagramMs),
      quietMs_(quietMs),
      capMs_(capMs)
{
}

bool ArpSettle::resolved(quint32 address, qint64 nowMs)
{
    if (!swept_.contains(address) || resolved_.contains(address)) return false;
    resolved_.insert(address);
    lastActivityMs_ = qMax(lastActivityMs_, nowMs);
    return true;
}

void ArpSettle::eventsLost(qint64 nowMs)
{
    lastActivityMs_ = qMax(lastActivityMs_, nowMs);
}

qint64 ArpSettle::deadline() const
{
    return qMin(lastActivityMs_ + quietMs_, lastDatagramMs_ + capMs_);
}

bool ArpSettle::capped() const
{
    return lastActivityMs_ + quietMs_ > lastDatagramMs_ + capMs_;
}

SettleResult WaitForArpSettle(NeighbourWatch &watch, const QVector<quint32> &swept, qint64 lastDatagramMs, int quietMs,
                              int capMs)
{
    SettleResult result;
    result.watched = watch.active();
    ArpSettle settle(swept, lastDatagramMs, result.watched ? quietMs : capMs, capMs);

    WaitLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    auto rearm = [&] {
        const qint64 left = settle.deadline() - monotonicMs();
        if (left <= 0) {
            loop.wake();
            return;
        }
        timer.start(int(left));
    };
    QObject::connect(&timer, &QTimer::timeout, [&] { rearm(); });
    QObject context;  // disconnects the watch when the wait unwinds
    QObject::connect(&watch, &NeighbourWatch::resolved, &context, [&](quint32 address) {
        if (settle.resolved(address, monotonicMs())) rearm();
    });
    QObject::connect(&watch, &NeighbourWatch::eventsLost, &context, [&] {
        settle.eventsLost(monotonicMs());
        rearm();
    });
    rearm();
    while (monotonicMs() < settle.deadline()) loop.exec();

    result.waitedMs = monotonicMs() - lastDatagramMs;
    result.resolved = settle.resolvedCount();
    result.capped = settle.capped();
    return result;
}

}  // namespace dz
