#include "resolve/lookups.h"

#include "toolkit/waits.h"

#include <arpa/inet.h>
#include <QThreadPool>

namespace dz {

namespace {

// The pool lives as long as the process and is never waited for: a lookup
// still blocked in the resolver when the program ends must not hold up its
// exit.  Its tasks own everything they touch.
QThreadPool &lookupPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(kLookupThreads);
        return p;
    }();
    return *pool;
}

}  // namespace

bool PendingText::done() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

QString PendingText::text() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void PendingText::finish(const QString &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
    done_ = true;
    // The waiter removes its signal under the same lock before it goes.
    if (listener_) emit listener_->finished();
}

void PendingText::listen(LookupSignal *signal)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = signal;
}

std::shared_ptr<PendingText> startOffThread(std::function<QString()> work)
{
    auto pending = std::make_shared<PendingText>();
    lookupPool().start([pending, work = std::move(work)] { pending->finish(work()); });
    return pending;
}

QString waitForText(const std::shared_ptr<PendingText> &pending)
{
    LookupSignal signal;
    pending->listen(&signal);
    struct Unlisten {
        ~Unlisten() { pending->listen(nullptr); }
        const std::shared_ptr<PendingText> &pending;
    } unlisten{pending};
    waitForSignal(&signal, &LookupSignal::finished, [&] { return pending->done(); });
    return pending->text();
}

HostNameBatch::HostNameBatch(std::shared_ptr<const SocketLibrary> library, const QVector<Row> &rows)
{
    for (const Row &row : rows) {
        const quint32 address = inetAddr(row.ip);
        if (address == INADDR_NONE) continue;  // such a row makes no lookup
        lookups_[row.index] =
            Lookup{address, startOffThread([library, address] { return library->nameOfAddress(address); })};
    }
}

std::shared_ptr<PendingText> HostNameBatch::take(int index, quint32 address)
{
    const auto it = lookups_.find(index);
    if (it == lookups_.end() || it->second.address != address) return nullptr;
    std::shared_ptr<PendingText> pending = std::move(it->second.pending);
    lookups_.erase(it);
    return pending;
}

quint32 inetAddr(const QString &text)
{
    return inet_addr(text.toLocal8Bit().constData());
}

}  // namespace dz
