/*
 * Holds the run-time services the routines share: the message-box handler, the program's end, the
 * private folder, event-loop waits and the timer. One process-wide flag drives the end. Every
 * WaitLoop registers its Impl in activeLoops so endProgram can quit it, and DoEvents and
 * WaitLoop::exec throw EndProgram when they see the flag before or after running events. A wake
 * source calls wake(), and the woken flag keeps a wake that arrives before exec starts its loop.
 */
#include "toolkit/runtime.h"

#include "toolkit/version.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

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
    // Checked first: while the program ends, the handler is never called.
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

// woken records a wake that came while the loop was not running, so the next exec returns at once
// instead of waiting.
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
    return Version{DZ_VERSION_MAJOR, DZ_VERSION_MINOR, DZ_VERSION_PATCH};
}

QString packageVersion()
{
    return QStringLiteral(DZ_PACKAGE_VERSION);
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString programFileIn(const QString &folder, const QString &name, InstalledPlace where)
{
    const QString beside = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside)) return beside;
    // The relative path comes from build settings and depends on the kind of file; cleanPath folds
    // any .. parts into a plain path.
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
    // ending is already set, so a loop that returns from this quit throws EndProgram in exec.
    for (WaitLoop::Impl *loop : activeLoops()) loop->loop.quit();
    const auto hooks = s.hooks;
    for (const auto &hook : hooks) hook();
}

bool programEnding()
{
    return endState().ending;
}

namespace {
volatile std::sig_atomic_t endRequested = 0;
}

void noteEndRequest()
{
    endRequested = 1;
}

void checkEnd()
{
    // A signal handler only sets endRequested; the real end, with its loop quits and hooks,
    // happens here on a normal thread of control.
    if (endRequested) endProgram();
    if (programEnding()) throw EndProgram{};
}

void addEndHook(std::function<void()> hook)
{
    endState().hooks.append(std::move(hook));
}

void resetProgramEnd()
{
    endRequested = 0;
    endState() = EndState{};
}

// ---- private folder ------------------------------------------------------

namespace {

// The folder's path for removePrivateFolderNow(), written before it is
// marked ready so that a signal handler never reads half a path.
char folderPathNative[4096];
volatile std::sig_atomic_t folderReady = 0;

struct PrivateFolder {
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
};

PrivateFolder &folderState()
{
    static PrivateFolder state = [] {
        PrivateFolder made;
        // A $TMPDIR in which no folder can be made counts as unusable too.
        QString base = privateFolderBase();
        made.dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("dezovirad-XXXXXX")));
        // The /tmp retry runs only when the first base was something else, so /tmp is never tried
        // twice.
        if (!made.dir->isValid() && base != QLatin1String("/tmp")) {
            base = QStringLiteral("/tmp");
            made.dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("dezovirad-XXXXXX")));
        }
        if (!made.dir->isValid()) {
            made.error = QStringLiteral("Cannot create a private temporary folder in %1: %2")
                             .arg(QDir::toNativeSeparators(base), made.dir->errorString());
            made.dir.reset();
            return made;
        }
        const QByteArray native = QFile::encodeName(made.dir->path());
        // A path too long for the buffer with its terminator is never copied; folderReady stays 0
        // and the fast removal does nothing.
        if (native.size() < qsizetype(sizeof folderPathNative)) {
            std::memcpy(folderPathNative, native.constData(), size_t(native.size()) + 1);
            folderReady = 1;
        }
        return made;
    }();
    return state;
}

}  // namespace

QString privateFolderBase()
{
    const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
    if (!fromEnvironment.isEmpty()) {
        const QFileInfo info(fromEnvironment);
        // $TMPDIR counts only when it is absolute, an existing folder, and writable and searchable
        // here; TMPDIR=tmp, being relative, falls back to /tmp.
        if (info.isAbsolute() && info.isDir() &&
            ::access(QFile::encodeName(fromEnvironment).constData(), W_OK | X_OK) == 0)
            return fromEnvironment;
    }
    return QStringLiteral("/tmp");
}

QString privateFolder()
{
    const PrivateFolder &state = folderState();
    return state.dir ? state.dir->path() : QString();
}

QString privateFolderError()
{
    return folderState().error;
}

void removePrivateFolderNow()
{
    if (!folderReady) return;
    // The folder holds plain files only; getdents64 and unlinkat are system
    // calls, safe in a signal handler (opendir/readdir are not).
    const int dir = ::open(folderPathNative, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        alignas(8) char buffer[4096];
        long got;
        // getdents64 fills the buffer with packed records; the loop stops when it returns 0 at the
        // end of the folder or -1 on error.
        while ((got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < got;) {
                struct Entry {
                    ino64_t inode;
                    off64_t next;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto *entry = reinterpret_cast<const Entry *>(buffer + at);
                const char *name = buffer + at + offsetof(Entry, name);
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(dir, name, 0);
                // Each record's length field is the step to the next record within the bytes
                // returned.
                at += entry->length;
            }
        }
        ::close(dir);
    }
    ::rmdir(folderPathNative);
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
    // Checked before and after, so an endProgram() called by a handler during processEvents still
    // unwinds at once.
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
    // A wake before exec leaves woken set, so the loop is skipped; woken is cleared either way, so
    // the next exec waits again.
    if (!d->woken) d->loop.exec();
    d->woken = false;
    if (programEnding()) throw EndProgram{};
}

void WaitLoop::wake()
{
    // Set before quit so that a wake with no loop running is not lost.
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
    // The timer is declared after the loop, so it is destroyed first and its timeout can never
    // reach a destroyed loop.
    QObject::connect(&timer, &QTimer::timeout, [&loop] { loop.wake(); });
    timer.start(ms);
    loop.exec();
}

qint64 monotonicMs()
{
    // Started on first call, so values count from the first use, not from program start.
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
    // Stopped first because update() only starts an inactive timer; this way it restarts with the
    // new interval.
    timer_.stop();
    update();
}

void Timer::setEnabled(bool enabled)
{
    // An unchanged state is ignored, so enabling an enabled timer does not restart its count.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    update();
}

void Timer::update()
{
    // An interval of 0 or less stops the timer even while it is enabled.
    if (enabled_ && interval_ > 0) {
        if (!timer_.isActive()) timer_.start(interval_);
    } else {
        timer_.stop();
    }
}

}  // namespace dz
