// Jobs on worker threads, taken back in their order: the order of release
// whatever the order of finishing, the bound on jobs at once, the event loop
// running meanwhile, and the program's end joining every worker.
#include "toolkit/ordered_jobs.h"
#include "toolkit/runtime.h"

#include <gtest/gtest.h>
#include <QTimer>
#include <chrono>
#include <thread>
#include <vector>

namespace dz {
namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(OrderedJobs, ReleasedInJobOrderWhateverOrderTheyFinish)
{
    std::vector<int> released;
    std::vector<int> finished(8, 0);
    std::atomic<int> finishing{0};
    RunOrderedJobs(
        8, 8,
        [&](int i, const std::atomic<bool> &) {
            // The last job finishes first, each other one after the job
            // behind it (all eight run at once; bounded in case they don't).
            for (int waited = 0; finishing < 7 - i && waited < 10000; ++waited) sleepMs(1);
            finished[size_t(i)] = ++finishing;
        },
        [&](int i) { released.push_back(i); });
    EXPECT_EQ(released, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(finished[7], 1);
    EXPECT_EQ(finished[0], 8);
}

TEST(OrderedJobs, NoMoreJobsAtOnceThanAllowed)
{
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    RunOrderedJobs(
        12, 4,
        [&](int, const std::atomic<bool> &) {
            const int now = ++running;
            int seen = peak;
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            sleepMs(100);
            --running;
        },
        [](int) {});
    EXPECT_EQ(peak, 4);
}

TEST(OrderedJobs, AJobIsReleasedWhileLaterOnesStillRun)
{
    std::atomic<bool> slowDone{false};
    bool slowRunningAtFirstRelease = false;
    RunOrderedJobs(
        2, 2,
        [&](int i, const std::atomic<bool> &) {
            if (i == 1) {
                sleepMs(300);
                slowDone = true;
            }
        },
        [&](int i) {
            if (i == 0) slowRunningAtFirstRelease = !slowDone;
        });
    EXPECT_TRUE(slowRunningAtFirstRelease);
    EXPECT_TRUE(slowDone);
}

TEST(OrderedJobs, TheEventLoopRunsWhileJobsRun)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    RunOrderedJobs(
        1, 1, [](int, const std::atomic<bool> &) { sleepMs(200); }, [](int) {});
    EXPECT_GT(ticks, 3);
}

TEST(OrderedJobs, NoJobsReleasesNothing)
{
    bool called = false;
    RunOrderedJobs(
        0, 4, [&](int, const std::atomic<bool> &) { called = true; }, [&](int) { called = true; });
    EXPECT_FALSE(called);
}

TEST(OrderedJobs, TheProgramsEndCancelsAndJoinsEveryWorker)
{
    resetProgramEnd();
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::vector<int> released;
    QTimer::singleShot(100, [] { endProgram(); });
    bool ended = false;
    try {
        RunOrderedJobs(
            6, 3,
            [&](int i, const std::atomic<bool> &cancelled) {
                ++started;
                // Job 0 is quick; the others would run for 10 s unless told.
                for (int n = 0; i > 0 && n < 1000 && !cancelled; ++n) sleepMs(10);
                ++stopped;
            },
            [&](int i) { released.push_back(i); });
    } catch (const EndProgram &) {
        ended = true;
    }
    resetProgramEnd();
    EXPECT_TRUE(ended);
    EXPECT_EQ(started, stopped);  // every started worker had finished
    EXPECT_LE(started, 3 + 1);    // queued jobs never started
    EXPECT_EQ(released, std::vector<int>({0}));
}

}  // namespace
}  // namespace dz
