/*
 * Runs the frame listener as a child QProcess and turns its output and exit into a state and a
 * HeardLog. start() resets everything, builds the arguments through listenArguments and launches
 * either the listener or a launcher command with the listener's path placed before those
 * arguments. Standard output passes through readOutput into the log, standard error is collected
 * up to a cap, and finished() maps the exit to Ended, NotPermitted or Failed. State changes and
 * new senders or probes emit changed(), which the wait helpers watch while running a local event
 * loop; stop() ends the process but keeps what was heard.
 */
#include "arp/arp_listen.h"

#include "listen/listen_args.h"
#include "toolkit/program_files.h"
#include "toolkit/waits.h"

#include <QTimer>

namespace dz {

namespace {

// Standard error kept at most (the listener says one line).
constexpr qsizetype kMaxErrors = 4096;

}  // namespace

ArpListen::ArpListen(QObject *parent) : QObject(parent) {}

ArpListen::~ArpListen()
{
    // Stopping here ends a running child process and cuts its connections before this object is
    // destroyed.
    stop();
}

QString ArpListen::program() const
{
    return program_.isEmpty() ? programFile(QStringLiteral("dz-arplisten"), InstalledPlace::Helper) : program_;
}

QString ArpListen::permissionText(const QString &program)
{
    return QStringLiteral(
               "Listening for devices with a wrong address needs the right to read network frames: run \"sudo "
               "setcap cap_net_raw+ep %1\" once, or run dezovirad as root.")
        .arg(program);
}

void ArpListen::start(const QStringList &adapters, int seconds, bool probe)
{
    // A listener still running from an earlier start is ended first; then the log, errors and
    // problem are cleared so nothing from the earlier run remains.
    stop();
    log_ = HeardLog();
    errors_.clear();
    problem_.clear();
    stopping_ = false;

    listen::ListenOptions options;
    // Seconds are clamped to the range 1 through kMaxListenSeconds; e.g. 0 becomes 1.
    options.seconds = unsigned(qBound(1, seconds, int(listen::kMaxListenSeconds)));
    options.probe = probe;
    for (const QString &adapter : adapters) options.adapters.push_back(adapter.toStdString());
    QStringList args;
    for (const std::string &arg : listen::listenArguments(options)) args << QString::fromStdString(arg);

    process_ = std::make_unique<QProcess>();
    if (launcher_.isEmpty()) {
        process_->setProgram(program());
        process_->setArguments(args);
    } else {
        process_->setProgram(launcher_.first());
        // With a launcher, its first word is the program, and its remaining words come before the
        // listener's path and arguments.
        process_->setArguments(launcher_.mid(1) + QStringList{program()} + args);
    }
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_.get(), &QProcess::readyReadStandardOutput, this, &ArpListen::readOutput);
    connect(process_.get(), &QProcess::readyReadStandardError, this, [this] {
        const QByteArray more = process_->readAllStandardError();
        // Keeps at most kMaxErrors bytes of standard error in total; once that is full, further
        // output is still read but dropped.
        errors_.append(more.left(qMax<qsizetype>(0, kMaxErrors - errors_.size())));
    });
    connect(process_.get(), &QProcess::finished, this, &ArpListen::finished);
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start is handled here; other process errors leave the state to
        // finished().
        if (error != QProcess::FailedToStart) return;
        problem_ =
            QStringLiteral("The frame listener %1 could not be started: %2").arg(program(), process_->errorString());
        setState(State::Failed);
    });
    setState(State::Starting);
    process_->start();
}

void ArpListen::readOutput()
{
    if (!process_) return;
    // The first Ready line moves Starting to Listening, and that change already emits changed(),
    // so the early return avoids a second signal; otherwise changed() fires only when the number
    // of senders plus probes grew.
    const bool wasReady = log_.ready();
    const int before = int(log_.senders().size()) + int(log_.probed().size());
    log_.take(process_->readAllStandardOutput());
    if (!wasReady && log_.ready() && state_ == State::Starting) {
        setState(State::Listening);
        return;
    }
    if (int(log_.senders().size()) + int(log_.probed().size()) != before) emit changed();
}

void ArpListen::finished(int exitCode, QProcess::ExitStatus status)
{
    // Output still buffered is read before the exit is judged, so the last lines count even when
    // the process ended between reads.
    readOutput();
    const QByteArray more = process_->readAllStandardError();
    errors_.append(more.left(qMax<qsizetype>(0, kMaxErrors - errors_.size())));
    // An end asked for by stop() counts as Ended whatever the exit code, since terminate or kill
    // gives an abnormal exit.
    if (stopping_ || (status == QProcess::NormalExit && exitCode == listen::kListenDone)) {
        setState(State::Ended);
        return;
    }
    if (status == QProcess::NormalExit && exitCode == listen::kListenNotPermitted) {
        problem_ = permissionText(program());
        setState(State::NotPermitted);
        return;
    }
    // The first line of standard error, trimmed, is the reason; without one, a crash and an exit
    // status each get a generic line.
    QString reason = QString::fromLocal8Bit(errors_).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (reason.isEmpty())
        reason = status == QProcess::CrashExit
                     ? QStringLiteral("The frame listener ended abnormally.")
                     : QStringLiteral("The frame listener failed (exit status %1).").arg(exitCode);
    problem_ = reason;
    setState(State::Failed);
}

void ArpListen::setState(State state)
{
    // Setting the same state again emits nothing, so changed() reports only a real change.
    if (state_ == state) return;
    state_ = state;
    emit changed();
}

void ArpListen::waitFor(int boundMs, const std::function<bool()> &done)
{
    // When `done` already holds, no loop runs. Otherwise the loop wakes on a changed() that makes
    // `done` true or on the timer, with a negative bound taken as zero; `context` owns both
    // connections, so they end when this call returns.
    if (done()) return;
    WaitLoop loop;
    QObject context;
    QTimer bound;
    bound.setSingleShot(true);
    bool timedOut = false;
    connect(this, &ArpListen::changed, &context, [&] {
        if (done()) loop.wake();
    });
    connect(&bound, &QTimer::timeout, &context, [&] {
        timedOut = true;
        loop.wake();
    });
    bound.start(qMax(0, boundMs));
    while (!timedOut && !done()) loop.exec();
}

bool ArpListen::waitUntilListening(int boundMs)
{
    waitFor(boundMs, [this] { return state_ != State::Starting; });
    // Returns whether a Ready line was read, not the current state, so a listener that listened
    // and has since ended still counts.
    return log_.ready();
}

void ArpListen::waitUntilEnded(int boundMs)
{
    waitFor(boundMs, [this] { return state_ != State::Starting && state_ != State::Listening; });
}

void ArpListen::stop()
{
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        stopping_ = true;
        process_->terminate();
        // Gives the process one second to end after terminate, then kills it and waits one more
        // second.
        if (!process_->waitForFinished(1000)) {
            process_->kill();
            process_->waitForFinished(1000);
        }
    }
    // What it printed before it ended is still wanted.
    readOutput();
    // Only a listener not already in a final state moves to Ended here; a Failed or NotPermitted
    // state set by finished() stays.
    if (state_ == State::Starting || state_ == State::Listening) setState(State::Ended);
    // Disconnecting before the reset keeps further signals from this process from reaching
    // readOutput or finished once process_ is gone.
    process_->disconnect(this);
    process_.reset();
}

}  // namespace dz
