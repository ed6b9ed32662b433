/*
 * Runs jobs on a bounded QThreadPool while the owning thread waits in a WaitLoop. Each job's
 * cancelled and done flags live in a deque in Impl. A worker sets done, then queues a call onto
 * the receiver's thread that wakes whatever loop waitFor has parked in Impl::waiting.
 * RunOrderedJobs queues all jobs up front, then waits for them by index and releases each in turn.
 */
#include "toolkit/ordered_jobs.h"

#include "toolkit/waits.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <deque>

namespace dz {

struct JobPool::Impl {
    struct Job {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> done{false};
    };
    // Addresses stay put as jobs are added: the workers hold them.
    std::deque<Job> jobs;
    QObject receiver;  // lives on the pool's thread; wakes its wait from a worker
    WaitLoop *waiting = nullptr;
    QThreadPool pool;
};

JobPool::JobPool(int atOnce) : d(std::make_unique<Impl>())
{
    d->pool.setMaxThreadCount(qMax(1, atOnce));
}

JobPool::~JobPool()
{
    for (Impl::Job &job : d->jobs) job.cancelled = true;
    d->pool.waitForDone();
}

int JobPool::start(Work work)
{
    d->jobs.emplace_back();
    Impl::Job *job = &d->jobs.back();
    Impl *impl = d.get();
    // The lambda holds raw pointers, not this; they stay valid because the destructor waits for
    // every worker before Impl is destroyed.
    d->pool.start([job, impl, work = std::move(work)] {
        if (!job->cancelled) work(job->cancelled);
        job->done = true;
        // Queued, so the wake runs on the receiver's thread rather than the worker's; a wake that
        // arrives when no waitFor is running finds waiting null and does nothing.
        QMetaObject::invokeMethod(
            &impl->receiver,
            [impl] {
                if (impl->waiting) impl->waiting->wake();
            },
            Qt::QueuedConnection);
    });
    return int(d->jobs.size()) - 1;
}

void JobPool::cancel(int job)
{
    d->jobs.at(size_t(job)).cancelled = true;
}

bool JobPool::done(int job) const
{
    return d->jobs.at(size_t(job)).done;
}

void JobPool::waitFor(int job)
{
    if (done(job)) return;
    WaitLoop loop;
    struct Waiting {
        Impl &impl;
        // Clears the pointer even when exec throws EndProgram, so a late wake never reaches the
        // destroyed loop.
        ~Waiting() { impl.waiting = nullptr; }
    } waiting{*d};
    d->waiting = &loop;
    while (!done(job)) loop.exec();
}

void RunOrderedJobs(int count, int atOnce, const std::function<void(int, const std::atomic<bool> &)> &work,
                    const std::function<void(int)> &release)
{
    if (count <= 0) return;
    JobPool pool(atOnce);
    for (int i = 0; i < count; ++i) pool.start([&work, i](const std::atomic<bool> &cancelled) { work(i, cancelled); });
    for (int i = 0; i < count; ++i) {
        pool.waitFor(i);
        release(i);
    }
}

}  // namespace dz
