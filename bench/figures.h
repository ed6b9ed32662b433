// What the benchmark measures and keeps: one console search cut into stages,
// a search variant's runs, the window's runs, the other tools' runs, a LAN, a
// wide LAN and a stored read; the few statistics the report uses; and the
// program's own facts the figures need (its vendor prefixes, its deliberate
// pauses, its stages), taken from its libraries.
#pragma once

#include "lan/scenario.h"
#include "timed_run.h"

#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace dz::bench {

using lan::CommandResult;
using lan::Scenario;
using lan::ScenarioDevice;
using lan::TcpBehaviour;
using lan::tcpBehaviourName;

// A line on standard error, at once.
void say(const QString &text);
double median(QVector<double> v);
double maximum(const QVector<double> &v);
// Milliseconds, and seconds with three decimals; "–" for no value.
QString ms(double value);
QString seconds(double valueMs);
// The first three figures of /proc/loadavg.
QString loadAverage();

// True for a hardware address ("ac:cf:23:…" or "AC-CF-23-…") with one of the
// maker's prefixes the program identifies.
bool isMakerMac(const QString &mac);

// The pause before each connection attempt, as the probe makes it.
double attemptPauseMs();

// The columns of a search's stage table: "start-up" (until the reporter of
// the first capture starts), the program's own stages that ran, in its order
// (`--stage-times`), and "end" (the rest, to the exit).
QStringList stageColumns();

// A search variant: the console options that make it.
struct Variant {
    QString name;
    QStringList args;
    // False for a mode that waits for replies instead of fixed pauses: all
    // of its time counts as overhead.
    bool fixedPauses = !args.contains(QStringLiteral("--quick"));
};

struct Attempt {
    QString host;
    QString port;
    double ms = 0;
    TcpBehaviour behaviour = TcpBehaviour::Refuse;
};

// What one console search showed.
struct SearchFigures {
    bool ok = false;
    QString problem;
    double totalMs = 0;
    QMap<QString, double> stageMs;  // by stageColumns()
    double deliberateMs = 0;
    double overheadMs = 0;
    double rssMb = 0;
    int exitCode = -1;
    int devices = 0;
    int arpRows = 0;
    QVector<Attempt> attempts;
    // Every stage the program reported (`--stage-times`), in its order.
    QStringList programStages;
    QMap<QString, double> programStageMs;
    QMap<QString, QString> programStageNotes;
};

// The marks of the reporter stand-in: report name -> moment from the run's start.
QMultiMap<QString, double> readMarks(const QString &path, qint64 startNs);

// The figures of one run of `dezovirad --search --json --stage-times …`.
SearchFigures figuresOf(const TimedRun &run, const QMultiMap<QString, double> &marks, const Scenario &scenario,
                        bool fixedPauses);

struct VariantFigures {
    Variant variant;
    QVector<SearchFigures> runs;
    QStringList problems;

    QVector<double> of(double SearchFigures::*field) const;
    QVector<double> stage(const QString &name) const;
    QVector<double> programStage(const QString &name) const;
    // The stage names the program reported, in the order of its first run.
    QStringList programStages() const;
};

struct WindowFigures {
    QString name;
    QVector<double> searchMs;
    QVector<double> gapMs;
    int arpRows = 0;
    int devices = 0;
    QStringList problems;
    // The stages the search noted, with their notes, in the last run.
    QStringList stages;
};

// Adds one run of dz-bench-window (its JSON result) to `w`.
void takeWindowRun(WindowFigures &w, const CommandResult &r);

struct ToolFigures {
    QVector<double> arpScanMs;
    int arpScanHosts = 0;
    QVector<double> nmapSweepMs;
    QVector<double> nmapPortsMs;
    QVector<double> nmapTotalMs;
    int nmapHosts = 0;
    int nmapDevices = 0;
    QString nmapOpen;  // "ADDRESS:PORT ..." open in the last run
    QStringList problems;
};

struct LanFigures {
    QString name;
    Scenario scenario;
    double buildMs = 0;
    QString loadBefore;
    QString loadAfter;
    QVector<VariantFigures> variants;
    QVector<WindowFigures> windows;
    ToolFigures tools;
    bool toolsRan = false;
};

// A LAN wider than the kernel's neighbour table (the /20) or the link-local
// /16: the whole-subnet searches, how many of the LAN's hosts and devices
// each found, and arp-scan on the same LAN.
struct WideRun {
    double ms = qQNaN();
    int exitCode = -1;
    int hosts = 0;    // live hosts of the LAN in the ARP table
    int devices = 0;  // device rows (distinct addresses)
    QStringList diagnosis;
};

WideRun wideRun(const TimedRun &run, const QSet<QString> &live);

struct WideFigures {
    QString name;
    QString file;
    int liveHosts = 0;  // besides the program's own computer
    int devices = 0;
    QVector<QPair<QString, QVector<WideRun>>> searches;  // variant name, runs
    QVector<double> arpScanMs;
    int arpScanHosts = 0;
    QStringList problems;
    const QVector<WideRun> *runsOf(const QString &variant) const;
};

struct ReadFigures {
    int lines = 0;
    WindowFigures window;
    QVector<double> consoleMs;
};

}  // namespace dz::bench
