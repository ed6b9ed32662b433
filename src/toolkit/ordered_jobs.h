// Work that may block (a connection attempt with its timeout) done on worker
// threads, several jobs at once, with the results taken back on the calling
// thread strictly in the order of the jobs.
#pragma once

#include <atomic>
#include <functional>

namespace dz {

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
