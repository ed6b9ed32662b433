// The status window: a timed pause with a text, a progress bar and an "End"
// button.  The countdown runs inside Form_Load and returns when it is over.
#pragma once

#include "toolkit/controls.h"
#include "toolkit/waits.h"

#include <functional>

namespace dz {

class FrmStatus {
public:
    FrmStatus(Window *window, TextBox *text1, ProgressBar *progBar);
    virtual ~FrmStatus() = default;
    FrmStatus(const FrmStatus &) = delete;
    FrmStatus &operator=(const FrmStatus &) = delete;

    // Shows the window and counts `statusSeconds` seconds down in ticks of
    // 100 ms, showing `statusText`; returns when the countdown has ended.
    void Form_Load(const QString &statusText, qint16 statusSeconds);
    // The window for a wait of no fixed length (the quick search's wait for
    // the network): shows it with `statusText` and the bar at `percent`,
    // and returns at once; called again as the wait goes on.  "End" then
    // sets endClicked().
    void ShowWaiting(const QString &statusText, int percent);
    bool endClicked() const { return endClicked_; }
    // The "End" button (and closing the window by its title bar).
    void Command1_Click();
    void Timer1_Timer();
    void unload() { window_->unload(); }

    Window *window() const { return window_; }
    TextBox *Text1() const { return text1_; }
    ProgressBar *ProgBar() const { return progBar_; }
    Timer Timer1{100, true};
    qint16 CurrentTick = 0;
    // When set, the text shown on each tick instead of `statusText`, given
    // the whole seconds left (a countdown).
    std::function<QString(int secondsLeft)> tickText;

private:
    Window *window_;
    TextBox *text1_;
    ProgressBar *progBar_;
    qint16 statusSeconds_ = 0;
    bool endClicked_ = false;
    bool shown_ = false;
};

}  // namespace dz
