// What the routines need from the running program besides the controls: the
// message box, one event-loop pass, event-driven waits, timers, and the
// program's version, folder and immediate end.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <stdexcept>

namespace dz {

// ---- run-time failures --------------------------------------------------

// A run-time failure with a code, as the routines report them ("GetIP error").
struct RuntimeError : std::runtime_error {
    RuntimeError(int code, const QString &description)
        : std::runtime_error(description.toStdString()), code(code), description(description)
    {
    }
    int code;
    QString description;
};
constexpr int kErrFileNotFound = 53;
constexpr int kErrPermissionDenied = 70;
constexpr int kErrPathAccess = 75;
constexpr int kErrDeviceIO = 57;

// ---- message box ---------------------------------------------------------

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Exclamation, Critical };
enum class MsgResult { Ok, Yes, No };

struct Message {
    QString text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString title;
};

using MessageHandler = std::function<MsgResult(const Message &)>;

// The application's title, used on message boxes that have none of their own.
QString appTitle();

// Shows a modal message.  An empty title means the application's title.
MsgResult MsgBox(const QString &text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                 const QString &title = QString());

// Installs the handler that shows (or records) every message; returns the
// previous one.  Without a handler a message is written to standard error
// and answered with OK (No for a Yes/No prompt).
MessageHandler setMessageHandler(MessageHandler handler);

// ---- program -------------------------------------------------------------

// Thrown out of any wait or event-loop pass once the program is ending, so
// that a running search unwinds to the handler that started it.  It is not a
// std::exception on purpose: no routine's error handling may swallow it.
struct EndProgram {};

// The program's version: the package's (the build's project version), as
// its three numbers and as text ("1.2.0").
struct Version {
    int major = 0;
    int minor = 0;
    int revision = 0;
};
Version programVersion();
QString packageVersion();
// The folder the program was started from.
QString programFolder();

// Where an installed program keeps its own files, relative to its folder
// (set at configure time from the install directories, so a moved prefix
// still works).
enum class InstalledPlace {
    Helper,  // helper programs: <prefix>/libexec/dezovirad
    Data,    // documents: <prefix>/share/dezovirad
};
// The program's own file `name`: beside the program when it is there (the
// build folder), else in the installed place `where` when it is there, else
// the path beside the program (so a missing file keeps its usual path).
QString programFile(const QString &name, InstalledPlace where);
// The same lookup from the program folder `folder`.
QString programFileIn(const QString &folder, const QString &name, InstalledPlace where);

// Ends the program at once: every running wait unwinds (EndProgram), every
// event loop quits, the registered end hooks run (closing windows).
void endProgram();
bool programEnding();
// Notes a request to end (async-signal-safe: for signal handlers); the next
// checkEnd() or event-loop pass acts on it.
void noteEndRequest();
// For long steps that run no events: ends the program when an end was
// requested, and throws EndProgram once it is ending.
void checkEnd();
// Called when endProgram() runs, before the event loops quit.
void addEndHook(std::function<void()> hook);
// For tests: forget an earlier endProgram() and the end hooks.
void resetProgramEnd();

// The process's private folder for capture and marker files (mode 0700),
// made on first use under $TMPDIR when that names a usable folder, else under
// the system's temporary folder, and removed when the program ends.  Empty
// when no such folder can be made; privateFolderError() then says why.
QString privateFolder();
QString privateFolderError();
// The folder the private folder is made in: $TMPDIR when it names an
// existing folder we may write into, else the system's temporary folder.
QString privateFolderBase();
// Removes the private folder and the files in it; async-signal-safe, for a
// process that ends at once.
void removePrivateFolderNow();

// Runs fn; returns false when it ended by EndProgram.  Every entry point from
// the event loop into a routine that may wait goes through this.
bool runGuarded(const std::function<void()> &fn);

// ---- event loop and waits -----------------------------------------------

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

// ---- timer ---------------------------------------------------------------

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
