// The desktop's file associations and application launch through GIO: the
// freedesktop MIME database gives the file's type, the user's and the
// system's mimeapps.list and the desktop entries give its application, and
// GIO launches that application as the desktop does.
#include "platform/desktop.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace dz::desktop {

namespace {

// Types whose declaration makes an application a browser.
constexpr const char *kBrowserTypes[] = {"text/html", "x-scheme-handler/http"};

bool declaresBrowserType(GAppInfo *app)
{
    const char *const *types = g_app_info_get_supported_types(app);
    for (; types && *types; ++types)
        for (const char *browserType : kBrowserTypes)
            if (g_strcmp0(*types, browserType) == 0) return true;
    return false;
}

// The desktop entry of `app` when it is a browser, else empty; releases it.
QString browserEntry(GAppInfo *app)
{
    if (!app) return QString();
    QString entry;
    if (G_IS_DESKTOP_APP_INFO(app) && declaresBrowserType(app)) {
        if (const char *file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app)))
            entry = QFile::decodeName(file);
    }
    g_object_unref(app);
    return entry;
}

// In the launched program: signals back to their defaults (this program
// ignores SIGPIPE, which exec would keep) and none blocked.
void resetSignals(gpointer)
{
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

QString FindBrowser(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    GFile *file = g_file_new_for_path(native.constData());
    GError *error = nullptr;
    QString entry = browserEntry(g_file_query_default_handler(file, nullptr, &error));
    if (error) g_error_free(error);
    g_object_unref(file);
    if (entry.isEmpty()) entry = browserEntry(g_app_info_get_default_for_uri_scheme("http"));
    return entry;
}

namespace {

class WatchedProgram : public LaunchedProgram {
public:
    WatchedProgram() : endedFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WatchedProgram() override
    {
        if (endedFd_ >= 0) ::close(endedFd_);
    }
    int endedDescriptor() const override { return endedFd_; }
    bool ended() const override { return done_; }
    bool failed() const override { return failed_; }

    // Waits for `pid` on a thread of its own, which holds the watch alive.
    static void watch(const std::shared_ptr<WatchedProgram> &self, GPid pid)
    {
        std::thread([self, pid] {
            int status = 0;
            pid_t got;
            do {
                got = ::waitpid(pid, &status, 0);
            } while (got < 0 && errno == EINTR);
            self->failed_ = got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            self->done_ = true;
            const uint64_t one = 1;
            if (self->endedFd_ >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(self->endedFd_, &one, sizeof one);
            }
        }).detach();
    }

private:
    int endedFd_;
    std::atomic<bool> done_{false};
    std::atomic<bool> failed_{false};
};

void notePid(GDesktopAppInfo *, GPid pid, gpointer data)
{
    *static_cast<GPid *>(data) = pid;
}

}  // namespace

std::shared_ptr<LaunchedProgram> LaunchBrowser(const QString &desktopFile, const QString &url)
{
    if (desktopFile.isEmpty()) return nullptr;
    GDesktopAppInfo *app = g_desktop_app_info_new_from_filename(QFile::encodeName(desktopFile).constData());
    if (!app) return nullptr;
    const QByteArray uri = url.toUtf8();
    GList uris = {const_cast<char *>(uri.constData()), nullptr, nullptr};
    // The browser's output goes nowhere, as a program started from the
    // desktop has no terminal of ours.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    GError *error = nullptr;
    GPid pid = 0;
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
        app, &uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), resetSignals, nullptr,
        notePid, &pid, null, null, null, &error);
    if (null >= 0) ::close(null);
    if (error) g_error_free(error);
    g_object_unref(app);
    if (!launched || pid <= 0) return nullptr;
    auto watched = std::make_shared<WatchedProgram>();
    WatchedProgram::watch(watched, pid);
    return watched;
}

}  // namespace dz::desktop
