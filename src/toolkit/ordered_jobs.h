// Work that may block (a connection attempt with its timeout) done on worker
// threads, several jobs at once, with the results taken back on the calling
// thread strictly in the order of the jobs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace dz {

// Jobs on worker threads, at most `atOnce` running at a time, started in the
// order they are given.  Each job can be cancelled on its own; the thread
// that made the pool waits for one with the event loop running.  However the
// pool goes, every job still running is cancelled and every worker waited
// for: no worker outlives it.
class JobPool {
public:
    // Must not throw; touches nothing but its own job's data.  `cancelled`
    // becomes true when the job is cancelled or the pool goes: it should then
    // give up soon.
    using Work = std::function<void(const std::atomic<bool> &cancelled)>;

    explicit JobPool(int atOnce);
    ~JobPool();
    JobPool(const JobPool &) = delete;
    JobPool &operator=(const JobPool &) = delete;

    // Queues a job; returns its number (0, 1, ... in order).
    int start(Work work);
    void cancel(int job);
    bool done(int job) const;
    // Waits, the event loop running, until the job is done.  Throws
    // EndProgram when the program ends meanwhile.
    void waitFor(int job);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs work(i) for every i from 0 to count - 1 on worker threads, at most
// `atOnce` at a time, started in index order.  On the calling thread,
// release(i) runs for each i in index order as soon as job i and every job
// before it are done; the event loop runs meanwhile.  work() must not touch
// anything but its own job's data and must not throw.  When the program
// ends meanwhile, `cancelled` is set for the jobs still running, every
// worker is waited for, and EndProgram is thrown.
void RunOrderedJobs(int count, int atOnce,
                    const std::function<void(int index, const std::atomic<bool> &cancelled)> &work,
                    const std::function<void(int index)> &release);

}  // namespace dz
