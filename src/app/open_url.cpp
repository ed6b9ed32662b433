#include "app/open_url.h"

#include "netconfig/capture.h"
#include "netconfig/ipv4.h"
#include "platform/desktop.h"
#include "toolkit/message.h"
#include "toolkit/waits.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

namespace dz {

namespace {

constexpr int kShowNormal = 1;
// How long a launched browser is watched: a program that cannot be run at
// all (missing, or a wrapper whose program is missing) ends within it.
constexpr int kLaunchWatchMs = 1000;

// The marker file: created for one call and removed on leaving it, also
// when a message box or the program's end unwinds the call.
class MarkerFile {
public:
    explicit MarkerFile(const QString &path) : path_(path)
    {
        if (path_.isEmpty()) return;
        QFile file(path_);
        created_ = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("\"<HTML> <\\HTML>\"\r\n") > 0 &&
                   file.flush();
    }
    ~MarkerFile()
    {
        if (!path_.isEmpty()) QFile::remove(path_);
    }
    MarkerFile(const MarkerFile &) = delete;
    MarkerFile &operator=(const MarkerFile &) = delete;
    bool created() const { return created_; }
    const QString &path() const { return path_; }

private:
    QString path_;
    bool created_ = false;
};

void browserMessage(const char *text, const char *title)
{
    MsgBox(QLatin1String(text), MsgButtons::Ok, MsgIcon::Exclamation, QLatin1String(title));
}

// True unless the launched program ended with a failure within the watch;
// events run meanwhile.
bool launchHeld(const desktop::LaunchedProgram &program)
{
    WaitLoop loop;
    QObject context;  // drops the wake-ups when the wait ends or unwinds
    QTimer bound;
    bound.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&bound, &QTimer::timeout, &context, [&] {
        timedOut = true;
        loop.wake();
    });
    std::unique_ptr<QSocketNotifier> ended;
    if (program.endedDescriptor() >= 0) {
        ended = std::make_unique<QSocketNotifier>(qintptr(program.endedDescriptor()), QSocketNotifier::Read);
        QObject::connect(ended.get(), &QSocketNotifier::activated, &context, [&] {
            ended->setEnabled(false);
            loop.wake();
        });
    }
    bound.start(kLaunchWatchMs);
    while (!program.ended() && !timedOut) loop.exec();
    return !(program.ended() && program.failed());
}

}  // namespace

void ListView1_DblClick(Form &form)
{
    const ListView *list = form.ListView1;
    const int row = list->selectedRow();
    if (row < 0) return;
    // A device heard with a wrong address: the steps that reach it.
    for (const HeardRowNote &note : form.env.report.heardRows) {
        if (note.row == row) {
            MsgBox(note.message);
            return;
        }
    }
    const QString ip = list->subItem(row, 3);
    const QString port = list->subItem(row, 4);
    if (!ValidIP(ip)) {
        MsgBox(QStringLiteral("Invalid IP address"));
        return;
    }
    OpenURL(form, QStringLiteral("http://") + ip + QLatin1Char(':') + port, kShowNormal);
}

void OpenURL(Form &form, const QString &address, qint16 /*showState*/)
{
    const MarkerFile marker(privateFilePath(form, QStringLiteral("temphtm.HTM")));
    // Without the marker the desktop cannot be asked which program opens it.
    const QString browser = marker.created() ? desktop::FindBrowser(marker.path()) : QString();
    if (browser.isEmpty()) {
        browserMessage("Could not find associated Browser", "Browser Not Found");
        return;
    }
    const std::shared_ptr<desktop::LaunchedProgram> launched = desktop::LaunchBrowser(browser, address);
    if (!launched || !launchHeld(*launched)) browserMessage("Web Page not Opened", "URL Failed");
}

}  // namespace dz
