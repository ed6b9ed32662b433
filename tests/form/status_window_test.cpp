/*
 * Checks MemFrmStatus's countdown window, driven through Form_Load with a caption text and a
 * number of seconds. Form_Load runs the whole countdown before it returns, so each test times it
 * and then reads the progress bar's recorded history of values. The tests cover a normal fill, an
 * early end through Command1_Click, zero seconds, a count too large to tick, and a program end
 * that unwinds it. Events must still run during the countdown, because the single-shot timers that
 * click or end the program fire inside Form_Load.
 */
#include "form/form.h"
#include "form/mem_form.h"

#include "support/test_support.h"
#include "toolkit/program_end.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace dz;

namespace {

class StatusWindow : public test::FormTest {
protected:
    MemFrmStatus status;
};

// The bar values Form_Load should record: 0, then one value per tenth of a second, truncated. For
// 3 seconds, tick 1 gives int(1/3*10)=3, tick 2 gives 6, tick 3 gives 10, and tick 30 gives 100.
QVector<int> expectedBar(int seconds)
{
    QVector<int> values{0};  // the bar is emptied first
    for (int tick = 1; tick <= seconds * 10; ++tick) values.append(int(double(tick) / seconds * 10));
    return values;
}

}  // namespace

TEST_F(StatusWindow, OneSecondFillsTheBarInTenthsAndShowsTheText)
{
    QElapsedTimer clock;
    clock.start();
    status.Form_Load(QStringLiteral("Resolving Table"), 1);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(status.progBar.history(), (QVector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(status.text1.text(), QStringLiteral("Resolving Table"));
    EXPECT_TRUE(status.window.visible());
    EXPECT_EQ(status.window.caption(), QStringLiteral("ARP Scan"));
    // Ten ticks in one second, yet the test expects the counter to end at 11.
    EXPECT_EQ(status.CurrentTick, 11);
}

TEST_F(StatusWindow, ThreeSecondsGiveThirtyTicks)
{
    status.Form_Load(QStringLiteral("Refreshing ARP Table"), 3);
    const QVector<int> bar = status.progBar.history();
    EXPECT_EQ(bar, expectedBar(3));
    ASSERT_GE(bar.size(), 7);
    EXPECT_EQ(bar.mid(1, 6), (QVector<int>{3, 6, 10, 13, 16, 20}));
    EXPECT_EQ(bar.last(), 100);
}

TEST_F(StatusWindow, EndInTheFirstSecondFillsTheBarWithinOneTick)
{
    status.window.setBusy(true);
    // This only fires if Form_Load lets events run while it counts down. Without that, the click
    // would come after the three seconds and the elapsed-time check would fail.
    QTimer::singleShot(250, [this] { status.Command1_Click(); });
    QElapsedTimer clock;
    clock.start();
    status.Form_Load(QStringLiteral("Refreshing ARP Table"), 3);
    EXPECT_LT(clock.elapsed(), 1000);
    const QVector<int> bar = status.progBar.history();
    ASSERT_GE(bar.size(), 2);
    EXPECT_EQ(bar.last(), 100);
    // After a click at 250 ms the history holds 0, two or three tenths (3 or 6, possibly 10), then
    // 100.
    EXPECT_LE(bar.size(), 5);  // 0, two or three tenths, then full
    EXPECT_FALSE(status.window.busy());
}

TEST_F(StatusWindow, ZeroSecondsRunNoTick)
{
    QElapsedTimer clock;
    clock.start();
    status.Form_Load(QStringLiteral("Refreshing ARP Table"), 0);
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_EQ(status.progBar.history(), QVector<int>{0});
    EXPECT_EQ(status.text1.text(), QString());
    EXPECT_TRUE(status.window.visible());
}

TEST_F(StatusWindow, TooManyTicksShowAFullBarAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    status.window.setBusy(true);
    // 3277 seconds is 32770 ticks, which the window treats as too many. It jumps straight to 100,
    // leaves Timer1 off, and still clears the busy flag, all within 100 ms.
    status.Form_Load(QStringLiteral("Refreshing ARP Table"), 3277);
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_EQ(status.progBar.history(), (QVector<int>{0, 100}));
    EXPECT_FALSE(status.Timer1.enabled());
    EXPECT_FALSE(status.window.busy());
}

TEST_F(StatusWindow, ProgramEndDuringACountdownUnwindsIt)
{
    QTimer::singleShot(250, [] { endProgram(); });
    QElapsedTimer clock;
    clock.start();
    // runGuarded returns false when the body was unwound by endProgram rather than finishing.
    const bool completed = runGuarded([this] { status.Form_Load(QStringLiteral("Refreshing ARP Table"), 3); });
    EXPECT_FALSE(completed);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_NE(status.progBar.value(), 100);
}
