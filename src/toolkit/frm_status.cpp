/*
 * Drives the status window. Form_Load shows the window and counts down ten ticks per second,
 * waiting on Timer1 for each tick and moving the progress bar. ShowWaiting shows a message and a
 * percentage without a countdown. Command1_Click cuts the countdown short by moving the tick
 * counter to its end. Timer1_Timer switches the one-shot timer off, and that is the condition
 * Form_Load's wait looks for.
 */
#include "toolkit/frm_status.h"
#include "toolkit/log.h"

#include <cmath>
#include <stdexcept>

namespace dz {

FrmStatus::FrmStatus(Window *window, TextBox *text1, ProgressBar *progBar)
    : window_(window), text1_(text1), progBar_(progBar)
{
    Timer1.onTick = [this] { Timer1_Timer(); };
}

void FrmStatus::Timer1_Timer()
{
    Timer1.setEnabled(false);
}

void FrmStatus::Command1_Click()
{
    // The loop's next increment passes the last tick, so the countdown ends once the current wait
    // is over: with 3 seconds CurrentTick becomes 30, then 31 > 30.
    CurrentTick = qint16(statusSeconds_ * 10);
    endClicked_ = true;
    window_->setBusy(false);
}

void FrmStatus::ShowWaiting(const QString &statusText, int percent)
{
    if (!shown_) {
        shown_ = true;
        window_->show();
    }
    // setText moves the caret to the end, so an unchanged text is left alone.
    if (text1_->text() != statusText) text1_->setText(statusText);
    progBar_->setValue(qBound(0, percent, progBar_->maximum()));
}

void FrmStatus::Form_Load(const QString &statusText, qint16 statusSeconds)
{
    statusSeconds_ = statusSeconds;
    try {
        progBar_->setValue(0);
        window_->show();
        const int lastTick = int(statusSeconds) * 10;
        // CurrentTick is a qint16, so the tick count must fit in it: 3277 seconds gives 32770 and
        // throws.
        if (lastTick > 32767 || lastTick < -32768) throw std::overflow_error("Overflow");
        // Every tick lasts a whole interval: the timer starts afresh with it.
        Timer1.setEnabled(false);
        for (CurrentTick = 1; CurrentTick <= lastTick;) {
            // Remaining seconds, rounded up: with 3 seconds, tick 1 gives (30-1+10)/10 = 3 and
            // tick 21 gives 1.
            text1_->setText(tickText ? tickText((lastTick - CurrentTick + 10) / 10) : statusText);
            Timer1.setEnabled(true);
            waitForSignal(&Timer1, &Timer::ticked, [this] { return !Timer1.enabled(); });
            // Percent done, as tick/(seconds*10)*100: 3 seconds at tick 15 gives 50. Zero or
            // negative seconds never reach here, because the loop does not run.
            progBar_->setValue(int(std::trunc(double(CurrentTick) / double(statusSeconds) * 10.0)));
            CurrentTick = qint16(CurrentTick + 1);
        }
        window_->setBusy(false);
        DoEvents();
    } catch (const std::exception &e) {
        // The countdown is cut short; the search goes on.
        qCDebug(lcToolkit) << "the status window's countdown ended early:" << e.what();
        // The bar is filled and the timer stopped, so the window ends as a full countdown would.
        window_->setBusy(false);
        Timer1.setEnabled(false);
        progBar_->setValue(progBar_->maximum());
    }
}

}  // namespace dz
