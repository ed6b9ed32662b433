#include "toolkit/runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <cstdio>

namespace dz {

// ---- message box ---------------------------------------------------------

namespace {
MessageHandler &handlerSlot()
{
    static MessageHandler handler;
    return handler;
}

MsgResult defaultAnswer(const Message &m)
{
    return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
}
}  // namespace

QString appTitle()
{
    return QStringLiteral("Kestrova Device Dezovirad");
}

MsgResult MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    Message m{text, buttons, icon, title.isEmpty() ? appTitle() : title};
    if (programEnding()) return defaultAnswer(m);
    if (handlerSlot()) return handlerSlot()(m);
    std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(m.text));
    return defaultAnswer(m);
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    MessageHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

// ---- program -------------------------------------------------------------

namespace {
struct EndState {
    bool ending = false;
    QList<std::function<void()>> hooks;
};
EndState &endState()
{
    static EndState state;
    return state;
}
}  // namespace

struct WaitLoop::Impl {
    QEventLoop loop;
    bool woken = false;
};

namespace {
QList<WaitLoop::Impl *> &activeLoops()
{
    static QList<WaitLoop::Impl *> loops;
    return loops;
}
}  // namespace

Version programVersion()
{
    return Version{};
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString programFileIn(const QString &folder, const QString &name, InstalledPlace where)
{
    const QString beside = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside)) return beside;
    const QLatin1String relative(where == InstalledPlace::Helper ? DZ_INSTALLED_HELPERS : DZ_INSTALLED_DATA);
    const QString installed = QDir::cleanPath(folder + QLatin1Char('/') + relative + QLatin1Char('/') + name);
    return QFileInfo::exists(installed) ? installed : beside;
}

QString programFile(const QString &name, InstalledPlace where)
{
    return programFileIn(programFolder(), name, where);
}

void endProgram()
{
    EndState &s = endState();
    if (s.ending) return;
    s.ending = true;
    for (WaitLoop::Impl *loop : activeLoops()) loop->loop.quit();
    const auto hooks = s.hooks;
    for (const auto &hook : hooks) hook();
}

bool programEnding()
{
    return endState().ending;
}

void addEndHook(std::function<void()> hook)
{
    endState().hooks.append(std::move(hook));
}

void resetProgramEnd()
{
    endState() = EndState{};
}

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const EndProgram &) {
        return false;
    }
}

// ---- event loop and waits -----------------------------------------------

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

void waitMilliseconds(int ms)
{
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

// ---- timer ---------------------------------------------------------------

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
