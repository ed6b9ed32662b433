// One program run from outside, timed: every line of its standard error with
// the moment it arrived, its standard output, its exit status and its peak
// memory (the kernel's ru_maxrss of the waited child).  No shell; the program
// dies with the benchmark.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace dz::bench {

// CLOCK_MONOTONIC in nanoseconds (the clock the reporter marks use too).
qint64 monotonicNs();

struct TimedLine {
    qint64 atNs = 0;  // from the start of the run
    QString text;     // without the line end, trimmed
};

struct TimedRun {
    bool started = false;
    bool finished = false;  // ended on its own within the bound
    int exitCode = -1;
    qint64 startNs = 0;  // monotonic
    qint64 totalNs = 0;  // start to exit
    long maxRssKb = 0;
    QVector<TimedLine> errLines;
    QByteArray out;
    QString error;
};

// Runs `argv` (argv[0] the program's path) and waits at most `boundMs`.
TimedRun runTimed(const QStringList &argv, int boundMs);

}  // namespace dz::bench
