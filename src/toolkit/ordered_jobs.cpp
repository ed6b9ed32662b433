#include "toolkit/ordered_jobs.h"

#include "toolkit/runtime.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <vector>

namespace dz {

void RunOrderedJobs(int count, int atOnce, const std::function<void(int, const std::atomic<bool> &)> &work,
                    const std::function<void(int)> &release)
{
    if (count <= 0) return;
    const std::unique_ptr<std::atomic<bool>[]> done = std::make_unique<std::atomic<bool>[]>(size_t(count));
    for (int i = 0; i < count; ++i) done[i] = false;
    std::atomic<bool> cancelled{false};

    WaitLoop loop;
    QObject receiver;  // lives on this thread; wakes the loop from a worker
    QThreadPool pool;
    pool.setMaxThreadCount(qMax(1, atOnce));
    // However this function is left, no worker outlives what it uses.
    struct Join {
        QThreadPool &pool;
        std::atomic<bool> &cancelled;
        ~Join()
        {
            cancelled = true;
            pool.clear();
            pool.waitForDone();
        }
    } join{pool, cancelled};

    for (int i = 0; i < count; ++i) {
        pool.start([&, i] {
            if (!cancelled) work(i, cancelled);
            done[i] = true;
            QMetaObject::invokeMethod(
                &receiver, [&loop] { loop.wake(); }, Qt::QueuedConnection);
        });
    }
    int next = 0;
    while (next < count) {
        while (next < count && done[next]) release(next++);
        if (next < count) loop.exec();
    }
}

}  // namespace dz
