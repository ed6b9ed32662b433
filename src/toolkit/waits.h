// Waiting with the event loop running: one event-loop pass, event-driven
// waits, the monotonic clock and the timer control.  Every wait throws
// EndProgram (toolkit/program_end.h) once the program is ending.
#pragma once

#include "toolkit/program_end.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace dz {

// One pass of the event loop: delivers pending events, then returns.
void DoEvents();

// Runs the event loop until `done` says so; `done` is asked after each event
// the wake-up sources report (wake(): call it when the condition may have
// changed).  Throws EndProgram when the program ends meanwhile.
class WaitLoop {
public:
    WaitLoop();
    ~WaitLoop();
    WaitLoop(const WaitLoop &) = delete;
    WaitLoop &operator=(const WaitLoop &) = delete;
    // Runs until wake() is called or the program ends.
    void exec();
    void wake();

    struct Impl;

private:
    Impl *d;
};

// Quits every running WaitLoop (endProgram() does, so that each unwinds).
void quitWaitLoops();

// Runs the event loop until done() holds; done() is asked again each time
// `sender` emits `signal`.  Throws EndProgram when the program ends meanwhile.
template <typename Sender, typename Signal>
void waitForSignal(const Sender *sender, Signal signal, const std::function<bool()> &done)
{
    WaitLoop loop;
    QObject context;  // disconnects the wake-up when the wait unwinds
    QObject::connect(sender, signal, &context, [&] {
        if (done()) loop.wake();
    });
    while (!done()) loop.exec();
}

// Waits `ms` milliseconds while events run (no busy loop).
void waitMilliseconds(int ms);

// Monotonic milliseconds; the clock of every wait and deadline.
qint64 monotonicMs();

// A timer control: ticks every `interval` ms while enabled and the interval is
// above 0; each tick runs `onTick` and then emits ticked().
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(int interval = 0, bool enabled = true);
    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::function<void()> onTick;

signals:
    void ticked();

private:
    void update();
    QTimer timer_;
    int interval_;
    bool enabled_;
};

}  // namespace dz
