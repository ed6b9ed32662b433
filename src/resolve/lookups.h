// Blocking lookups off the window's thread.  A lookup runs on a pool of
// worker threads and hands its text back by a signal; the window's thread
// waits for it with the event loop running.  A lookup nobody waits for any
// more is abandoned: it finishes on its own into memory only it still holds.
#pragma once

#include "resolve/socket_library.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace dz {

// At most this many lookups run at once: one per address of a /24, so that a
// subnet whose resolver never answers costs one resolver timeout.
constexpr int kLookupThreads = 256;

// Emitted on the worker thread when the awaited text is there.
class LookupSignal : public QObject {
    Q_OBJECT
signals:
    void finished();
};

// The text of one lookup, shared by the worker and the waiter.
class PendingText {
public:
    bool done() const;
    // The text once done() (empty before).
    QString text() const;
    // Called by the worker.
    void finish(const QString &text);
    // The waiter's signal, emitted by finish(); null: nobody waits.
    void listen(LookupSignal *signal);

private:
    mutable std::mutex mutex_;
    bool done_ = false;
    QString text_;
    LookupSignal *listener_ = nullptr;
};

// Runs `work` on the lookup pool; the result arrives in the returned text.
std::shared_ptr<PendingText> startOffThread(std::function<QString()> work);

// Waits, the event loop running, until the lookup is done and returns its
// text.  A program end meanwhile unwinds (EndProgram) and leaves the lookup
// abandoned.
QString waitForText(const std::shared_ptr<PendingText> &pending);

// The reverse lookups of one read, started together before its rows are
// filled; each is handed only to the row it was started for.  Dropping the
// batch abandons the lookups not taken.
class HostNameBatch {
public:
    struct Row {
        int index;   // the row of ArpTable
        QString ip;  // its address text
    };
    HostNameBatch(std::shared_ptr<const SocketLibrary> library, const QVector<Row> &rows);

    // The lookup started for row `index` when it was started for `address`
    // (network order); it leaves the batch.  Null when there is none.
    std::shared_ptr<PendingText> take(int index, quint32 address);
    int size() const { return int(lookups_.size()); }

private:
    struct Lookup {
        quint32 address;
        std::shared_ptr<PendingText> pending;
    };
    std::map<int, Lookup> lookups_;
};

// The address text as the C library's inet_addr reads it, in network order;
// INADDR_NONE (all ones) for a text that is no address.
quint32 inetAddr(const QString &text);

}  // namespace dz
