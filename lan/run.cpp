/*
 * Starts external programs through QProcess without a shell and with empty standard input, waits
 * for them within a bound, and ties each child's life to this process. It also finds the build's
 * programs, writes whole files and checks whether the process is root and has the ip tool.
 */
#include "lan/run.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace dz::lan {

void endWithTheTest(QProcess &process)
{
    // The modifier runs in the child after fork and before exec, so the death signal is set on the
    // child itself and survives the exec.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

CommandResult runCommand(const QString &program, const QStringList &args, int boundMs)
{
    CommandResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    endWithTheTest(p);
    p.start();
    if (!p.waitForStarted(5000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    // On timeout the child is killed, then given up to 2 s to be reaped so that the output it
    // produced so far can still be read; finished stays false, so ok() is false.
    if (!p.waitForFinished(boundMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError() + "\n(killed after " + QByteArray::number(boundMs) + " ms)";
        return r;
    }
    // A crash counts as not finished and keeps exitCode at -1.
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = r.finished ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString binaryPath(const QString &name)
{
    return QDir(QStringLiteral(DZ_BINARY_DIR)).filePath(name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

bool canUseNamespaces()
{
    return geteuid() == 0 && QFile::exists(QStringLiteral("/usr/sbin/ip"));
}

}  // namespace dz::lan
