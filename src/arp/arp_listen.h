// The program's side of the frame listener dz-arplisten: starts it without a
// shell for the adapters of a search, reads what it hears as it comes (the
// event loop delivers it during every wait), and ends it.  Without the right
// to read network frames the listener ends at once; problem() then says in
// one line what listening needs.
#pragma once

#include "arp/heard.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace dz {

class ArpListen : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,          // not started
        Starting,      // started, not listening yet
        Listening,     // its sockets are open and its privileges dropped
        Ended,         // its time is over, or it was ended
        NotPermitted,  // no right to read network frames (problem() says what it needs)
        Failed,        // could not start, refused its adapters, or failed (problem() says why)
    };

    explicit ArpListen(QObject *parent = nullptr);
    ~ArpListen() override;

    // The listener's path: programFile("dz-arplisten") unless set.
    QString program() const;
    void setProgram(const QString &path) { program_ = path; }
    // A command (and its arguments) that starts the listener in its place,
    // e.g. as another user; empty: the listener itself.
    void setLauncher(const QStringList &launcher) { launcher_ = launcher; }

    // Starts listening on `adapters` for at most `seconds` (1 to 300); with
    // `probe` the listener asks again, in the probe form, for each address it
    // hears from a maker device.  Does not wait.
    void start(const QStringList &adapters, int seconds, bool probe);
    // Runs the event loop until the listener listens, has ended or failed,
    // or `boundMs` have passed; true when it listens (or listened).
    bool waitUntilListening(int boundMs);
    // Runs the event loop until the listener has ended, at most `boundMs`.
    void waitUntilEnded(int boundMs);
    // Ends the listener now; what it heard stays.
    void stop();

    State state() const { return state_; }
    // One line: what listening needs (NotPermitted) or what failed (Failed).
    QString problem() const { return problem_; }
    const HeardLog &heard() const { return log_; }

    // The line that says what listening needs, for the listener at `program`.
    static QString permissionText(const QString &program);

signals:
    // Something was heard, or the state changed.
    void changed();

private:
    void readOutput();
    void finished(int exitCode, QProcess::ExitStatus status);
    void setState(State state);
    void waitFor(int boundMs, const std::function<bool()> &done);

    QString program_;
    QStringList launcher_;
    std::unique_ptr<QProcess> process_;
    QByteArray errors_;
    HeardLog log_;
    State state_ = State::Idle;
    QString problem_;
    bool stopping_ = false;
};

}  // namespace dz
