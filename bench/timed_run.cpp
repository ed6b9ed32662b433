#include "timed_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace dz::bench {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

TimedRun runTimed(const QStringList &argv, int boundMs)
{
    TimedRun run;
    int errPipe[2];
    int outPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        run.error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return run;
    }
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        run.error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        close(errPipe[0]);
        close(errPipe[1]);
        return run;
    }
    std::vector<QByteArray> args;
    for (const QString &a : argv) args.push_back(a.toLocal8Bit());
    std::vector<char *> cargs;
    for (QByteArray &a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const pid_t parent = getpid();

    run.startNs = monotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    if (pid < 0) {
        run.error = QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        close(errPipe[0]);
        close(outPipe[0]);
        return run;
    }
    run.started = true;

    const qint64 deadline = run.startNs + qint64(boundMs) * 1000000;
    QByteArray pending;
    bool errOpen = true;
    bool outOpen = true;
    bool killed = false;
    char buffer[65536];
    auto takeLines = [&](qint64 at, bool all) {
        for (;;) {
            const qsizetype end = pending.indexOf('\n');
            if (end < 0 && !all) return;
            const QByteArray line = end < 0 ? pending : pending.left(end);
            pending = end < 0 ? QByteArray() : pending.mid(end + 1);
            const QString text = QString::fromLocal8Bit(line).trimmed();
            if (!text.isEmpty()) run.errLines.append({at - run.startNs, text});
            if (end < 0) return;
        }
    };
    while (errOpen || outOpen) {
        pollfd fds[2] = {{errPipe[0], errOpen ? short(POLLIN) : short(0), 0},
                         {outPipe[0], outOpen ? short(POLLIN) : short(0), 0}};
        const qint64 left = (deadline - monotonicNs()) / 1000000;
        if (left <= 0 && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        const int ready = poll(fds, 2, killed ? 1000 : int(qMin<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        const qint64 at = monotonicNs();
        if (errOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = read(errPipe[0], buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, n);
                takeLines(at, false);
            } else if (n == 0 || errno != EINTR) {
                errOpen = false;
            }
        }
        if (outOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
            if (n > 0)
                run.out.append(buffer, n);
            else if (n == 0 || errno != EINTR)
                outOpen = false;
        }
    }
    takeLines(monotonicNs(), true);
    close(errPipe[0]);
    close(outPipe[0]);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.totalNs = monotonicNs() - run.startNs;
    run.maxRssKb = usage.ru_maxrss;
    run.finished = !killed;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace dz::bench
