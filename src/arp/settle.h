// When the neighbour table has settled after a sweep: the quick search goes
// on once no swept address has resolved for a quiet interval after the last
// datagram, and at the latest at a fixed bound after it.
#pragma once

#include "platform/neighbour_watch.h"

#include <QSet>
#include <QVector>
#include <functional>

namespace dz {

// The longest the quick search waits for replies after its last datagram
// (what the status pauses of the normal search give them).
constexpr int kSettleCapMs = 4000;
constexpr int kDefaultSettleQuietMs = 500;

// The decision, on a clock of milliseconds given by the caller.
class ArpSettle {
public:
    ArpSettle(const QVector<quint32> &swept, qint64 lastDatagramMs, int quietMs, int capMs = kSettleCapMs);

    // A neighbour resolved at `nowMs`.  Only the first resolution of a swept
    // address counts; true when this one did.
    bool resolved(quint32 address, qint64 nowMs);
    // Events were lost at `nowMs`: anything may have resolved, so the quiet
    // interval starts again.
    void eventsLost(qint64 nowMs);

    // When the table counts as settled.
    qint64 deadline() const;
    // True when the bound, not the quiet interval, gives the deadline.
    bool capped() const;
    int resolvedCount() const { return int(resolved_.size()); }

private:
    QSet<quint32> swept_;
    QSet<quint32> resolved_;
    qint64 lastDatagramMs_;
    qint64 lastActivityMs_;
    int quietMs_;
    int capMs_;
};

// What the wait shows while it runs (the window's status window), and how
// it is cut short.
struct SettleShow {
    // Every tenth of a second and after each reply: the swept addresses
    // resolved so far and the milliseconds since the last datagram.
    std::function<void(int resolved, qint64 waitedMs)> progress;
    // True when the user ended the wait ("End").
    std::function<bool()> ended;
};

struct SettleResult {
    qint64 waitedMs = 0;
    int resolved = 0;
    bool capped = false;
    // False when no neighbour events could be watched: the whole bound was
    // waited instead.
    bool watched = true;
};

// Watches the neighbour table of the calling thread's network namespace from
// its construction on, before the sweep starts, so that no resolution is
// missed while the sweep lets events run; afterwards waits until the table
// has settled.
class ArpSettleWatch {
public:
    enum class Start { Now, Never };
    explicit ArpSettleWatch(Start start = Start::Now);
    bool watching() const { return watch_.active(); }
    QString error() const { return watch_.error(); }

    // From now on tells `told` of every address of `addresses` that gets a
    // hardware address, as the event comes (also while the sweep lets events
    // run), with that hardware address as arp -a prints it.
    using Told = std::function<void(quint32 address, const QString &hardware)>;
    void tellResolved(const QSet<quint32> &addresses, Told told);

    // Waits, the event loop running, until no swept address has newly
    // resolved for `quietMs` after `lastDatagramMs` (monotonicMs() after the
    // sweep's last send), at most `capMs` after it.  Without neighbour
    // events the whole bound is waited.
    SettleResult waitAfterSweep(const QVector<quint32> &swept, qint64 lastDatagramMs, int quietMs,
                                int capMs = kSettleCapMs, const SettleShow *show = nullptr);

private:
    struct Seen {
        quint32 address;  // 0: events were lost
        qint64 atMs;
    };
    NeighbourWatch watch_;
    QVector<Seen> seen_;
    QSet<quint32> toldOf_;
    Told told_;
};

}  // namespace dz
