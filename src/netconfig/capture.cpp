#include "netconfig/capture.h"
#include "netconfig/log.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace dz {

namespace {

// A file opened for reading without blocking (a FIFO or device never holds
// the program up): its descriptor when it is a regular file, else -1 with
// the reason.
struct OpenedFile {
    int fd = -1;
    int error = 0;         // errno of a failed open
    bool regular = false;  // opened, but not a regular file when false
    qint64 size = 0;
};

OpenedFile openRegularFile(const QString &path)
{
    OpenedFile opened;
    if (path.isEmpty()) {
        opened.error = ENOENT;
        return opened;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return opened;
    }
    opened.fd = fd;
    opened.regular = true;
    opened.size = qint64(info.st_size);
    return opened;
}

}  // namespace

bool FileExists(const QString &path)
{
    const OpenedFile opened = openRegularFile(path);
    if (opened.fd < 0) return false;
    ::close(opened.fd);
    return true;
}

QByteArray ReadRegularFile(const QString &path, qint64 maxBytes)
{
    const OpenedFile opened = openRegularFile(path);
    if (opened.fd < 0 || (maxBytes >= 0 && opened.size > maxBytes)) {
        if (opened.fd >= 0) ::close(opened.fd);
        throw RuntimeError(kErrPathAccess, QStringLiteral("Path/File access error"));
    }
    QFile file;
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        throw RuntimeError(kErrPathAccess, QStringLiteral("Path/File access error"));
    }
    const QByteArray bytes = maxBytes >= 0 ? file.read(maxBytes) : file.readAll();
    if (file.error() != QFileDevice::NoError) throw RuntimeError(kErrDeviceIO, QStringLiteral("Device I/O error"));
    return bytes;
}

QString StoredReportProblem(const QString &path)
{
    const OpenedFile opened = openRegularFile(path);
    if (opened.fd >= 0) ::close(opened.fd);
    if (opened.error == ENOENT) return QStringLiteral("no such file");
    if (opened.error != 0) return QString::fromLocal8Bit(std::strerror(opened.error));
    if (!opened.regular) return QStringLiteral("not a regular file");
    if (opened.size > kStoredReportMaxBytes)
        return QStringLiteral("larger than 64 MB (%1 bytes); a stored report is read only up to that size")
            .arg(opened.size);
    return QString();
}

void DeleteFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) return;
    if (!file.remove()) throw RuntimeError(kErrPermissionDenied, QStringLiteral("Permission denied"));
}

void Wait(int seconds)
{
    if (seconds <= 0) return;
    waitMilliseconds(seconds * 1000);
}

void Dly(Form &form, int dlytime)
{
    if (dlytime <= 0) return;
    form.Timer1.setInterval(dlytime);
    form.Timer1.setEnabled(true);
    waitForSignal(&form.Timer1, &Timer::ticked, [&form] { return !form.Timer1.enabled(); });
}

namespace {

QString reporterProgram(const Form &form)
{
    if (!form.capture.reporter.isEmpty()) return form.capture.reporter;
    return programFile(QStringLiteral("dz-netreport"), InstalledPlace::Helper);
}

// Starts the reporter with its standard output going to `path` and waits
// until it has exited, at most `boundMs`.  A reporter that cannot start
// leaves no file; one that outlives the bound is killed first, so the file
// is never read while it is still being written.
void runReporter(Form &form, const QString &argument, const QString &path)
{
    QProcess process;
    process.setProgram(reporterProgram(form));
    process.setArguments({argument});
    process.setStandardOutputFile(path, QIODevice::Truncate);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // The reporter never outlives the program, however it ends (killed, or
    // ended at once by a second signal).
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);  // the program ended before the line above
    });

    bool timedOut = false;
    bool done = false;
    WaitLoop loop;
    QObject context;
    QTimer bound;
    bound.setSingleShot(true);
    auto finish = [&] {
        done = true;
        loop.wake();
    };
    QObject::connect(&process, &QProcess::finished, &context, finish);
    QObject::connect(&process, &QProcess::errorOccurred, &context, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish();
    });
    QObject::connect(&bound, &QTimer::timeout, &context, [&] {
        timedOut = true;
        finish();
    });
    try {
        process.start();
        bound.start(form.capture.boundMs);
        while (!done) loop.exec();
    } catch (const EndProgram &) {
        process.kill();
        process.waitForFinished(1000);
        QFile::remove(path);
        throw;
    }
    if (timedOut && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        form.logActivity(
            QStringLiteral("The network report (%1) did not finish within %2 s and was stopped; the search goes on "
                           "with what it wrote.")
                .arg(argument, QString::number(form.capture.boundMs / 1000.0)));
    }
    if (process.error() == QProcess::FailedToStart) QFile::remove(path);
}

}  // namespace

QString privateFilePath(const Form &form, const QString &name)
{
    const QString dir = form.capture.tempDir.isEmpty() ? privateFolder() : form.capture.tempDir;
    if (dir.isEmpty()) return QString();
    return QDir(dir).filePath(name);
}

QString capturePath(const Form &form)
{
    return privateFilePath(form, QStringLiteral("gate2.txt"));
}

void captureReport(Form &form, Report report)
{
    const QString path = capturePath(form);
    if (path.isEmpty()) throw RuntimeError(kErrPathAccess, privateFolderError());
    if (FileExists(path)) DeleteFile(path);
    const QString argument = report == Report::IpConfig ? QStringLiteral("ipconfig") : QStringLiteral("arp");
    if (!form.capture.storedReportsDir.isEmpty()) {
        // A stored report that is missing or not a regular file leaves no
        // capture file: the reader reports it as missing.
        const QString stored = QDir(form.capture.storedReportsDir).filePath(argument + QStringLiteral(".txt"));
        QByteArray bytes;
        try {
            bytes = ReadRegularFile(stored, kStoredReportMaxBytes);
        } catch (const RuntimeError &e) {
            qCDebug(lcNetconfig) << "no stored report" << stored << "-" << e.description;
            return;
        }
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(bytes) != bytes.size())
            QFile::remove(path);
        return;
    }
    runReporter(form, argument, path);
}

}  // namespace dz
