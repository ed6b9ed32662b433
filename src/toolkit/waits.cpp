/*
 * Event-driven waits built on QEventLoop. Each WaitLoop puts its Impl in a process-wide list for
 * as long as it lives, so that quitWaitLoops can quit every loop still running, however deeply
 * nested. Each exec checks programEnding before and after it runs, so a quit wait unwinds with
 * EndProgram. waitMilliseconds is a WaitLoop woken by a single-shot timer, and Timer drives a
 * QTimer whose running state update() derives from the enabled flag and the interval.
 */
#include "toolkit/waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>

namespace dz {

struct WaitLoop::Impl {
    QEventLoop loop;
    // Set by wake() so that a wake coming before exec() is not lost: exec then returns without
    // running the loop, and clears the flag for the next round.
    bool woken = false;
};

namespace {
QList<WaitLoop::Impl *> &activeLoops()
{
    static QList<WaitLoop::Impl *> loops;
    return loops;
}
}  // namespace

void DoEvents()
{
    if (programEnding()) throw EndProgram{};
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (programEnding()) throw EndProgram{};
}

WaitLoop::WaitLoop() : d(new Impl)
{
    activeLoops().append(d);
}

WaitLoop::~WaitLoop()
{
    activeLoops().removeOne(d);
    delete d;
}

void WaitLoop::exec()
{
    if (programEnding()) throw EndProgram{};
    if (!d->woken) d->loop.exec();
    d->woken = false;
    if (programEnding()) throw EndProgram{};
}

void WaitLoop::wake()
{
    d->woken = true;
    d->loop.quit();
}

void quitWaitLoops()
{
    for (WaitLoop::Impl *loop : activeLoops()) loop->loop.quit();
}

void waitMilliseconds(int ms)
{
    // A zero or negative wait returns at once, with no event pass and no end-of-program check.
    if (ms <= 0) return;
    WaitLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&loop] { loop.wake(); });
    timer.start(ms);
    loop.exec();
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// The timer control.

Timer::Timer(int interval, bool enabled) : interval_(interval), enabled_(enabled)
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        if (onTick) onTick();
        emit ticked();
    });
    update();
}

void Timer::setInterval(int ms)
{
    interval_ = ms;
    // The timer is stopped first because update() only starts a timer that is not active;
    // otherwise the old interval would run on.
    timer_.stop();
    update();
}

void Timer::setEnabled(bool enabled)
{
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    update();
}

void Timer::update()
{
    if (enabled_ && interval_ > 0) {
        if (!timer_.isActive()) timer_.start(interval_);
    } else {
        timer_.stop();
    }
}

}  // namespace dz
