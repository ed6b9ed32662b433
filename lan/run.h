// Running commands and finding the build's programs, for the simulated LANs,
// the demo, the benchmark and the tests.  No shell anywhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

namespace dz::lan {

struct CommandResult {
    bool finished = false;  // exited on its own within the bound
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return finished && exitCode == 0; }
};

// Makes the process killed when this process ends, also when this process is
// killed itself (set before start).
void endWithTheTest(QProcess &process);

// Runs `program` with `args` (no shell, standard input empty) and waits at
// most `boundMs`; a program that outlives the bound is killed.  It dies with
// this process.
CommandResult runCommand(const QString &program, const QStringList &args, int boundMs = 15000);

// The build folder (programs such as the reporter live there).
QString binaryPath(const QString &name);
// Writes `bytes` to `path`; true on success.
bool writeFile(const QString &path, const QByteArray &bytes);
// True when the process may create network namespaces (root).
bool canUseNamespaces();

}  // namespace dz::lan
