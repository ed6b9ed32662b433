// dz-demo: the program in a simulated LAN, for a first look without a network
// of one's own.  It builds the scenario LAN "demo" (lan/scenarios/
// demo.txt) out of network namespaces, runs dezovirad in the LAN's host
// namespace — the window when a display is there, else the console search
// with the address list and host names — and removes the LAN when the program
// ends: the window closed, the search finished, or a terminating signal
// to the demo.  A demo that was killed outright leaves its LAN behind; the
// next LAN made removes it.  Root only.
//
//   dz-demo [--console] [-- ARGS...]
//
// ARGS, when given, replace the program's arguments (for instance
// `-- --search --json`); none at all opens the window.
// The program gets a private settings folder and temporary folder inside the
// LAN's working folder, so it starts with the default settings and leaves
// nothing behind.  Exit status: the program's, 128 + the number of the signal
// that ended the demo, or 2 when the LAN could not be made.
#include "app/end_signals.h"
#include "lan/private_etc.h"
#include "lan/scenario.h"
#include "toolkit/runtime.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>

namespace {

using namespace dz;
using namespace dz::lan;

constexpr auto kUsage =
    "Usage: dz-demo [--console] [-- ARGS...]\n"
    "\n"
    "Builds the demo LAN (198.18.0.0/24, in network namespaces), runs dezovirad\n"
    "in it and removes the LAN afterwards.  With a display ($DISPLAY or\n"
    "$WAYLAND_DISPLAY) the window opens; otherwise, or with --console, the\n"
    "console search runs: dezovirad --search --advanced --host-names.\n"
    "ARGS after -- replace the program's arguments.  Needs root.\n";

// How long the program may take to end after it was asked to.
constexpr int kEndBoundMs = 5000;

void say(const QString &text)
{
    std::fputs(("dz-demo: " + text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

bool displayPresent()
{
    return !qEnvironmentVariable("DISPLAY").isEmpty() || !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}

// A private folder inside the LAN's working folder.
QString privateFolder(const ScenarioLan &lan, const QString &name)
{
    const QString path = QDir(lan.workFolder()).filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Runs the program in the LAN's host namespace until it ends or the demo is
// asked to end; returns the demo's exit status.  Without arguments the
// program opens its window.
int runProgram(ScenarioLan &lan, const QStringList &args)
{
    const bool window = args.isEmpty();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), privateFolder(lan, QStringLiteral("config")));
    env.insert(QStringLiteral("TMPDIR"), privateFolder(lan, QStringLiteral("tmp")));
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), privateFolder(lan, QStringLiteral("runtime")));

    QProcess program;
    program.setProgram(ScenarioLan::ipTool());
    program.setArguments(lan.inHostArguments(binaryPath(QStringLiteral("dezovirad")), args));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setInputChannelMode(QProcess::ForwardedInputChannel);
    endWithTheTest(program);  // a demo killed outright takes the program with it

    say(window ? QStringLiteral("the window opens in the demo LAN; close it to end the demo")
               : QStringLiteral("running dezovirad %1 in the demo LAN").arg(args.join(QLatin1Char(' '))));
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) loop.quit();
    });
    // The hook outlives this call; the guard notices.
    addEndHook([guard = QPointer<QProcess>(&program)] {
        if (!guard || guard->state() == QProcess::NotRunning) return;
        guard->terminate();
        QTimer::singleShot(kEndBoundMs, guard, &QProcess::kill);
    });
    program.start();
    if (program.waitForStarted(5000)) loop.exec();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(kEndBoundMs);
    }

    if (endingSignal() != 0) return 128 + endingSignal();
    if (program.error() == QProcess::FailedToStart) {
        say(QStringLiteral("cannot start the program: %1").arg(program.errorString()));
        return 2;
    }
    if (program.exitStatus() != QProcess::NormalExit) {
        say(QStringLiteral("the program ended abnormally"));
        return 1;
    }
    return program.exitCode();
}

}  // namespace

int main(int argc, char **argv)
{
    // Before any thread: on a system without /etc/hosts and the like the
    // demo makes them in a mount namespace of its own, so that the LAN's
    // names and resolver reach the program.
    const QString etc = makeEtcBindTargets(argv);
    if (!etc.isEmpty()) say(QStringLiteral("cannot make the files of /etc to bind over: ") + etc);
    QCoreApplication app(argc, argv);
    bool console = false;
    bool argsGiven = false;
    QStringList programArgs{QStringLiteral("--search"), QStringLiteral("--advanced"), QStringLiteral("--host-names")};
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size() && !argsGiven; ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--console")) {
            console = true;
        } else if (a == QLatin1String("--")) {
            programArgs = arguments.mid(i + 1);
            argsGiven = true;
        } else {
            std::fputs(kUsage, a == QLatin1String("--help") ? stdout : stderr);
            return a == QLatin1String("--help") ? 0 : 2;
        }
    }
    if (!canUseNamespaces()) {
        say(QStringLiteral("needs root to create network namespaces (run it with sudo)"));
        return 2;
    }
    Scenario scenario;
    QString error;
    if (!Scenario::load(QStringLiteral("demo"), scenario, error)) {
        say(QStringLiteral("the demo scenario does not read: %1").arg(error));
        return 2;
    }

    endProgramOnSignals();
    say(QStringLiteral("building the demo LAN: this computer %1/%2, router %3, %4 hosts")
            .arg(scenario.hostAddress)
            .arg(scenario.prefixLength)
            .arg(scenario.gateway)
            .arg(scenario.devices.size()));
    int status = 2;
    {
        ScenarioLan lan(scenario);
        QCoreApplication::processEvents();  // a signal that came meanwhile
        if (endingSignal() != 0)
            status = 128 + endingSignal();
        else if (!lan.ok())
            say(QStringLiteral("cannot build the demo LAN: %1").arg(lan.error()));
        else
            status = runProgram(lan, !argsGiven && displayPresent() && !console ? QStringList() : programArgs);

        // Nothing may interrupt the removal; the commands it starts inherit
        // the ignored signals.
        ignoreEndingSignals();
        say(QStringLiteral("removing the demo LAN"));
        lan.tearDown();
    }
    return status;
}
