// When the neighbour table counts as settled after a sweep: the quiet
// interval after the last datagram or the last new resolution of a swept
// address, bounded by the cap; without neighbour events, the cap.
#include "arp/settle.h"
#include "support/named_cases.h"
#include "toolkit/waits.h"

#include <gtest/gtest.h>

namespace dz {
namespace {

DZ_NAMED_CASE_PRINTER

constexpr quint32 kA = 0xC6120015;      // 198.18.0.21
constexpr quint32 kB = 0xC6120016;      // 198.18.0.22
constexpr quint32 kOther = 0xC6120115;  // 198.18.1.21, not swept
constexpr qint64 kT0 = 10000;           // the last datagram

// Each event happens at an offset from kT0; address 0 stands for lost neighbour events rather than
// a resolution, as the loop in the test shows.
struct Event {
    qint64 at;        // after kT0
    quint32 address;  // 0: events lost
};

// The expected deadline is an offset from kT0, capped says whether the cap cut it short, and
// resolved counts the distinct swept addresses seen.
struct SettleCase {
    const char *name;
    std::vector<Event> events;
    qint64 deadline;  // after kT0
    bool capped;
    int resolved;
};

class ArpSettleTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(ArpSettleTest, Deadline)
{
    const SettleCase &c = GetParam();
    // The cases show that 500 acts as the quiet interval and 4000 as the cap, both counted from
    // kT0.
    ArpSettle settle({kA, kB}, kT0, 500, 4000);
    for (const Event &e : c.events) {
        if (e.address)
            settle.resolved(e.address, kT0 + e.at);
        else
            settle.eventsLost(kT0 + e.at);
    }
    EXPECT_EQ(settle.deadline() - kT0, c.deadline);
    EXPECT_EQ(settle.capped(), c.capped);
    EXPECT_EQ(settle.resolvedCount(), c.resolved);
}

// Worked numbers: a resolution at 300 moves the deadline to 300 + 500 = 800. One at -200 would end
// at 300, before kT0 + 500, so 500 stands. At 3800 the sum of 4300 passes the cap, giving 4000 and
// capped. At 3500 the sum is exactly 4000, which is not capped.
INSTANTIATE_TEST_SUITE_P(
    Events, ArpSettleTest,
    ::testing::Values(
        SettleCase{"NoReplyEndsAfterTheQuietInterval", {}, 500, false, 0},
        SettleCase{"ReplyDuringTheSweepCountsFromTheLastDatagram", {{-200, kA}}, 500, false, 1},
        SettleCase{"LateReplyStartsTheQuietIntervalAgain", {{300, kA}}, 800, false, 1},
        SettleCase{"LastOfSeveralReplies", {{100, kA}, {450, kB}}, 950, false, 2},
        SettleCase{"AddressOutsideTheSweepIgnored", {{300, kOther}}, 500, false, 0},
        SettleCase{"SecondResolutionOfAnAddressIgnored", {{300, kA}, {700, kA}}, 800, false, 1},
        SettleCase{"LostEventsStartTheQuietIntervalAgain", {{300, 0}}, 800, false, 0},
        SettleCase{"ReplyNearTheCapIsCut", {{3800, kA}}, 4000, true, 1},
        SettleCase{"ReplyJustInsideTheCap", {{3500, kA}}, 4000, false, 1},
        SettleCase{"LostEventsKeepComingUntilTheCap",
                   {{400, 0}, {800, 0}, {1200, 0}, {1600, 0}, {2000, 0}, {2400, 0}, {2800, 0}, {3200, 0}, {3600, 0}},
                   4000,
                   true,
                   0}));

TEST(ArpSettleWatch, WithoutNeighbourEventsWaitsTheCap)
{
    // With no neighbour watcher the wait cannot see resolutions, so it sleeps the whole cap (300
    // ms) rather than the 50 ms quiet interval; the result reports nothing watched and nothing
    // resolved.
    ArpSettleWatch watch(ArpSettleWatch::Start::Never);
    EXPECT_FALSE(watch.watching());
    const qint64 start = monotonicMs();
    const SettleResult r = watch.waitAfterSweep({kA}, start, 50, 300);
    EXPECT_FALSE(r.watched);
    EXPECT_FALSE(r.capped);
    EXPECT_EQ(r.resolved, 0);
    EXPECT_GE(r.waitedMs, 300);
    EXPECT_GE(monotonicMs() - start, 300);
}

}  // namespace
}  // namespace dz
