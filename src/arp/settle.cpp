/*
 * Decides when the neighbour table has settled after a sweep, and runs that wait. ArpSettle is a
 * rule on a caller-supplied clock: each first resolution of a swept address, or a loss of events,
 * pushes the quiet deadline out, while a cap counted from the last datagram bounds it.
 * ArpSettleWatch records timestamped events into seen_ from construction on. waitAfterSweep then
 * replays them into a fresh ArpSettle, rearming a single-shot timer until the deadline passes or
 * the user ends the wait.
 */
#include "arp/settle.h"

#include "toolkit/waits.h"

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
    // qMax keeps an event stamped earlier than a previous one from pulling the deadline back.
    lastActivityMs_ = qMax(lastActivityMs_, nowMs);
    return true;
}

void ArpSettle::eventsLost(qint64 nowMs)
{
    lastActivityMs_ = qMax(lastActivityMs_, nowMs);
}

qint64 ArpSettle::deadline() const
{
    // Example: last datagram at 1000, quiet 500, cap 4000, last resolution at 2200 gives min(2700,
    // 5000) = 2700.
    return qMin(lastActivityMs_ + quietMs_, lastDatagramMs_ + capMs_);
}

bool ArpSettle::capped() const
{
    // In that example 2700 is not past 5000; activity at 4600 would give 5100 > 5000, so the cap
    // decides.
    return lastActivityMs_ + quietMs_ > lastDatagramMs_ + capMs_;
}

ArpSettleWatch::ArpSettleWatch(Start start)
{
    // With Never or a failed start nothing is connected, so watching() is false and waitAfterSweep
    // waits the full bound.
    if (start == Start::Never || !watch_.start()) return;
    QObject::connect(&watch_, &NeighbourWatch::resolved, &watch_, [this](quint32 address, const QString &hardware) {
        seen_.append({address, monotonicMs()});
        if (told_ && toldOf_.contains(address)) told_(address, hardware);
    });
    QObject::connect(&watch_, &NeighbourWatch::eventsLost, &watch_, [this] { seen_.append({0, monotonicMs()}); });
}

void ArpSettleWatch::tellResolved(const QSet<quint32> &addresses, Told told)
{
    toldOf_ = addresses;
    told_ = std::move(told);
}

SettleResult ArpSettleWatch::waitAfterSweep(const QVector<quint32> &swept, qint64 lastDatagramMs, int quietMs,
                                            int capMs, const SettleShow *show)
{
    SettleResult result;
    result.watched = watching();
    // Without events the quiet interval is the cap itself, so the deadline becomes the whole
    // bound.
    ArpSettle settle(swept, lastDatagramMs, result.watched ? quietMs : capMs, capMs);
    // taken indexes seen_, so each recorded event, including those from the sweep, is fed to
    // settle exactly once.
    qsizetype taken = 0;
    auto take = [&] {
        for (; taken < seen_.size(); ++taken) {
            const Seen &s = seen_.at(taken);
            if (s.address == 0)
                settle.eventsLost(s.atMs);
            else
                settle.resolved(s.address, s.atMs);
        }
    };

    WaitLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    auto rearm = [&] {
        take();
        const qint64 left = settle.deadline() - monotonicMs();
        if (left <= 0) {
            loop.wake();
            return;
        }
        timer.start(int(left));
    };
    QObject::connect(&timer, &QTimer::timeout, [&] { rearm(); });
    QObject context;  // disconnects the watch when the wait unwinds
    QObject::connect(&watch_, &NeighbourWatch::resolved, &context, [&] { rearm(); });
    QObject::connect(&watch_, &NeighbourWatch::eventsLost, &context, [&] { rearm(); });
    // What the wait shows, every tenth of a second.
    bool ended = false;
    QTimer ticker;
    auto tick = [&] {
        if (!show) return;
        take();
        if (show->progress) show->progress(settle.resolvedCount(), monotonicMs() - lastDatagramMs);
        if (show->ended && show->ended()) {
            ended = true;
            loop.wake();
        }
    };
    if (show) {
        QObject::connect(&ticker, &QTimer::timeout, [&] { tick(); });
        ticker.start(100);
        tick();
    }
    rearm();
    // The deadline is checked again after each wake, since the timer, a neighbour event or the
    // ticker may have woken the loop.
    while (!ended && monotonicMs() < settle.deadline()) {
        loop.exec();
        take();
        tick();
    }

    result.waitedMs = monotonicMs() - lastDatagramMs;
    result.resolved = settle.resolvedCount();
    result.capped = settle.capped();
    return result;
}

}  // namespace dz
