// dz-bench: the search benchmark.  For each LAN of bench/scenarios it builds
// the scenario LAN, runs whole console searches in its host namespace several
// times and times them from outside (each progress line on standard error as
// it arrives, each capture's start through a marker reporter, the peak memory
// of the waited child), runs the window on the offscreen platform there for
// the longest stall of its event loop, runs arp-scan and nmap on the same LAN,
// and writes a Markdown report (and an SVG plot of the stage times).
//
//   dz-bench --out FILE [--svg FILE] [--header FILE] [--runs N]
//            [--window-runs N] [--lan NAME]... [--variant NAME=ARGS]...
//            [--reads N,N...]      (lines of the stored reads; default 260,1000,2000,5000)
//
// Root only.  Every packet stays inside the LAN's namespaces.
#include "lan/scenario.h"
#include "netconfig/subnet.h"
#include "timed_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>

using namespace dz::bench;
using namespace dz::test;

namespace {

const QString kIp = QStringLiteral("/usr/sbin/ip");
const QString kArpScan = QStringLiteral("/usr/sbin/arp-scan");
const QString kNmap = QStringLiteral("/usr/bin/nmap");

// The maker's hardware address prefixes, as the program identifies them.
const QStringList kMakerPrefixes = {QStringLiteral("ac:cf:23"), QStringLiteral("00:18:31"), QStringLiteral("00:06:66"),
                                    QStringLiteral("1c:ba:8c"), QStringLiteral("00:08:dc"), QStringLiteral("a0:f3:c1")};

// The targets.
constexpr double kOverheadTargetMs[] = {250, 500};  // small, crowded
constexpr double kStallTargetMs = 50;
constexpr double kRefusedTargetMs = 300;
constexpr double kPeakMemoryTargetMb = 60;
// The quick search against the other tools: below arp-scan on the small LAN,
// at most this share of nmap (sweep and port scan) on the crowded one.
constexpr double kQuickShareOfArpScan = 0.6;
constexpr double kQuickShareOfNmap = 0.3;
// The window's quick search on the small LAN, from the click to the closing
// line; the console's quick search on 64 silent devices.
constexpr double kWindowQuickMs = 2000;
constexpr double kSilent64QuickMs = 3000;

// The pauses the program makes on purpose.
constexpr double kStatusPauseMs[] = {3000, 1000};
constexpr double kReadPauseMs = 200;
constexpr double kAttemptPauseMs = 200;
constexpr double kSilentAttemptMs = 5000;

const QStringList kStages = {QStringLiteral("start-up"),
                             QStringLiteral("ipconfig capture"),
                             QStringLiteral("ipconfig read"),
                             QStringLiteral("sweep"),
                             QStringLiteral("pauses"),
                             QStringLiteral("ARP capture"),
                             QStringLiteral("ARP read"),
                             QStringLiteral("probe"),
                             QStringLiteral("end")};

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

double median(QVector<double> v)
{
    if (v.isEmpty()) return qQNaN();
    std::sort(v.begin(), v.end());
    const int n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maximum(const QVector<double> &v)
{
    return v.isEmpty() ? qQNaN() : *std::max_element(v.begin(), v.end());
}

QString ms(double value)
{
    return qIsNaN(value) ? QStringLiteral("–") : QString::number(value, 'f', 0);
}

QString seconds(double valueMs)
{
    return qIsNaN(valueMs) ? QStringLiteral("–") : QString::number(valueMs / 1000, 'f', 3);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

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

QString behaviourName(TcpBehaviour b)
{
    switch (b) {
        case TcpBehaviour::Hold:
            return QStringLiteral("hold");
        case TcpBehaviour::Flood:
            return QStringLiteral("flood");
        case TcpBehaviour::Reset:
            return QStringLiteral("reset");
        case TcpBehaviour::Refuse:
            return QStringLiteral("refuse");
        case TcpBehaviour::Silent:
            return QStringLiteral("silent");
    }
    return QString();
}

// What one console search showed.
struct SearchFigures {
    bool ok = false;
    QString problem;
    double totalMs = 0;
    QMap<QString, double> stageMs;
    double deliberateMs = 0;
    double overheadMs = 0;
    double rssMb = 0;
    int exitCode = -1;
    int devices = 0;
    int arpRows = 0;
    QVector<Attempt> attempts;
    // The stages the program itself reports (--stage-times), in its order.
    QStringList programStages;
    QMap<QString, double> programStageMs;
    QMap<QString, QString> programStageNotes;
};

// The marks of the reporter stand-in: report name -> moment from the run's start.
QMultiMap<QString, double> readMarks(const QString &path, qint64 startNs)
{
    QMultiMap<QString, double> marks;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return marks;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2) continue;
        marks.insert(QString::fromLatin1(parts.at(1)), double(parts.at(0).toLongLong() - startNs) / 1e6);
    }
    return marks;
}

SearchFigures figuresOf(const TimedRun &run, const QMultiMap<QString, double> &marks, const Scenario &scenario,
                        bool fixedPauses)
{
    SearchFigures f;
    f.totalMs = double(run.totalNs) / 1e6;
    f.rssMb = double(run.maxRssKb) / 1024.0;
    f.exitCode = run.exitCode;
    if (!run.started || !run.finished) {
        f.problem = run.error.isEmpty() ? QStringLiteral("did not end within its bound") : run.error;
        return f;
    }
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    f.devices = json.value(QStringLiteral("devices")).toArray().size();
    f.arpRows = json.value(QStringLiteral("arp_table")).toArray().size();

    // The n-th (from 0) line equal to `text`, as a moment in ms.
    auto at = [&run](const QString &text, int n = 0) -> std::optional<double> {
        for (const TimedLine &l : run.errLines)
            if (l.text == text && n-- == 0) return double(l.atNs) / 1e6;
        return std::nullopt;
    };
    auto firstOf = [&run](const QStringList &texts) -> std::optional<double> {
        for (const TimedLine &l : run.errLines)
            if (texts.contains(l.text)) return double(l.atNs) / 1e6;
        return std::nullopt;
    };
    auto mark = [&marks](const QString &name) -> std::optional<double> {
        if (!marks.contains(name)) return std::nullopt;
        return marks.value(name);  // one capture of each report per search
    };
    const QString searching = QStringLiteral("Searching network IP list.");
    const QString refreshed = QStringLiteral("Refreshing ARP table.");
    const std::optional<double> bounds[] = {
        0.0,
        at(QStringLiteral("Executing \"Ipconfig\".......")),
        at(QStringLiteral("Reading PC, Gateway address and Subnet Mask")),
        at(refreshed, 0),
        at(QStringLiteral("Refreshing ARP Table")),
        mark(QStringLiteral("arp")),
        at(searching, 1),
        at(refreshed, 1),
        firstOf({QStringLiteral("Double click device from list (above) to open in browser."),
                 QStringLiteral("Failed to locate any Kestrova devices! Verify and try again.")}),
        f.totalMs,
    };
    for (int i = 0; i < kStages.size(); ++i)
        if (bounds[i] && bounds[i + 1]) f.stageMs[kStages.at(i)] = *bounds[i + 1] - *bounds[i];

    static const QRegularExpression starting(QStringLiteral("^Connecting to (\\S+) port (\\S+) \\.\\.\\.$"));
    static const QRegularExpression ended(QStringLiteral("^Trying to connect to (\\S+) Port (\\S+)$"));
    std::optional<Attempt> open;
    double openedAt = 0;
    for (const TimedLine &l : run.errLines) {
        QRegularExpressionMatch m = starting.match(l.text);
        if (m.hasMatch()) {
            open = Attempt{m.captured(1), m.captured(2), 0, TcpBehaviour::Refuse};
            openedAt = double(l.atNs) / 1e6;
            if (const ScenarioDevice *d = scenario.device(open->host)) {
                bool isNumber = false;
                const uint port = open->port.toUInt(&isNumber);
                if (isNumber && port <= 65535) open->behaviour = d->behaviourOf(quint16(port));
            }
            continue;
        }
        m = ended.match(l.text);
        if (m.hasMatch() && open && m.captured(1) == open->host && m.captured(2) == open->port) {
            open->ms = double(l.atNs) / 1e6 - openedAt;
            f.attempts.append(*open);
            open.reset();
        }
    }

    static const QRegularExpression stageLine(QStringLiteral("^stage (.+): (\\d+) ms(?: \\((.*)\\))?$"));
    for (const TimedLine &l : run.errLines) {
        const QRegularExpressionMatch m = stageLine.match(l.text);
        if (!m.hasMatch()) continue;
        f.programStages << m.captured(1);
        f.programStageMs[m.captured(1)] = m.captured(2).toDouble();
        f.programStageNotes[m.captured(1)] = m.captured(3);
    }

    if (at(QStringLiteral("Refreshing ARP Table"))) f.deliberateMs += kStatusPauseMs[0];
    if (at(QStringLiteral("Resolving Table"))) f.deliberateMs += kStatusPauseMs[1];
    for (const TimedLine &l : run.errLines)
        if (l.text == refreshed) f.deliberateMs += kReadPauseMs;
    for (const Attempt &a : f.attempts)
        f.deliberateMs += kAttemptPauseMs + (a.behaviour == TcpBehaviour::Silent ? kSilentAttemptMs : 0);
    if (!fixedPauses) f.deliberateMs = 0;
    f.overheadMs = f.totalMs - f.deliberateMs;
    f.ok = true;
    return f;
}

struct VariantFigures {
    Variant variant;
    QVector<SearchFigures> runs;
    QStringList problems;

    QVector<double> of(double SearchFigures::*field) const
    {
        QVector<double> v;
        for (const SearchFigures &f : runs)
            if (f.ok) v.append(f.*field);
        return v;
    }
    QVector<double> stage(const QString &name) const
    {
        QVector<double> v;
        for (const SearchFigures &f : runs)
            if (f.ok && f.stageMs.contains(name)) v.append(f.stageMs.value(name));
        return v;
    }
    QVector<double> programStage(const QString &name) const
    {
        QVector<double> v;
        for (const SearchFigures &f : runs)
            if (f.ok && f.programStageMs.contains(name)) v.append(f.programStageMs.value(name));
        return v;
    }
    // The stage names the program reported, in the order of its first run.
    QStringList programStages() const
    {
        QStringList names;
        for (const SearchFigures &f : runs)
            for (const QString &n : f.programStages)
                if (!names.contains(n)) names << n;
        return names;
    }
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
void takeWindowRun(WindowFigures &w, const CommandResult &r)
{
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    if (!r.ok() || o.isEmpty()) {
        w.problems << QStringLiteral("exit %1: %2").arg(r.exitCode).arg(QString::fromUtf8(r.err).trimmed().right(300));
        return;
    }
    w.searchMs.append(o.value(QStringLiteral("search_ms")).toDouble());
    w.gapMs.append(o.value(QStringLiteral("longest_gap_ms")).toDouble());
    w.arpRows = o.value(QStringLiteral("arp_rows")).toInt();
    w.devices = o.value(QStringLiteral("devices")).toInt();
    w.stages.clear();
    for (const QJsonValue &v : o.value(QStringLiteral("stages")).toArray()) {
        const QJsonObject s = v.toObject();
        QString text = QStringLiteral("%1 %2 ms")
                           .arg(s.value(QStringLiteral("stage")).toString())
                           .arg(s.value(QStringLiteral("ms")).toDouble());
        if (!s.value(QStringLiteral("note")).toString().isEmpty())
            text += QStringLiteral(" (%1)").arg(s.value(QStringLiteral("note")).toString());
        w.stages << text;
    }
    for (const QJsonValue &m : o.value(QStringLiteral("messages")).toArray())
        if (!w.problems.contains(QStringLiteral("message: ") + m.toString()))
            w.problems << QStringLiteral("message: ") + m.toString();
    say(QStringLiteral("  %1: %2 ms, longest gap %3 ms")
            .arg(w.name, ms(w.searchMs.last()), QString::number(w.gapMs.last(), 'f', 1)));
}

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

struct WideFigures;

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

class Bench {
public:
    QString buildDir;
    int runs = 5;
    int windowRuns = 3;
    QVector<Variant> extraVariants;

    bool runLan(const QString &name, LanFigures &lan);
    bool runWide(const QString &name, const QVector<Variant> &variants, int times, WideFigures &w);
    WindowFigures readWindow(const QString &reportsDir, int lines, int times);

private:
    bool prepareProgram(ScenarioLan &scenarioLan);
    SearchFigures oneSearch(ScenarioLan &scenarioLan, const Variant &variant);
    WindowFigures windowRuns_(ScenarioLan &scenarioLan, const QString &name, const QStringList &args);
    ToolFigures otherTools(ScenarioLan &scenarioLan);
    QVector<Variant> variantsFor(const QString &lan) const;

    QString program_;
    QString marks_;
};

QVector<Variant> Bench::variantsFor(const QString &lan) const
{
    const Variant quick{QStringLiteral("quick"), {QStringLiteral("--quick"), QStringLiteral("--stage-times")}};
    // 64 silent devices: 5 s each for the normal search; the quick one only.
    if (lan == QLatin1String("silent64")) return QVector<Variant>{quick} + extraVariants;
    QVector<Variant> v{{QStringLiteral("basic"), {}}};
    if (lan == QLatin1String("crowded")) {
        v.append({QStringLiteral("advanced"), {QStringLiteral("--advanced")}});
        v.append({QStringLiteral("advanced, host names"), {QStringLiteral("--host-names")}});
    }
    // Later search modes join here once the program has them.
    const CommandResult help =
        runCommand(QDir(buildDir).filePath(QStringLiteral("dezovirad")), {QStringLiteral("--help")});
    if (QString::fromUtf8(help.out).contains(QLatin1String("--quick"))) v.append(quick);
    return v + extraVariants;
}

bool Bench::prepareProgram(ScenarioLan &scenarioLan)
{
    // A copy of the program whose reporter is the marker: the program finds
    // the reporter beside itself.
    const QDir bin(QDir(scenarioLan.workFolder()).filePath(QStringLiteral("bin")));
    if (!QDir().mkpath(bin.path())) return false;
    program_ = bin.filePath(QStringLiteral("dezovirad"));
    marks_ = QDir(scenarioLan.workFolder()).filePath(QStringLiteral("marks.txt"));
    if (!QFile::copy(QDir(buildDir).filePath(QStringLiteral("dezovirad")), program_) ||
        !QFile::copy(QDir(buildDir).filePath(QStringLiteral("dz-bench-mark")),
                     bin.filePath(QStringLiteral("dz-netreport"))))
        return false;
    qputenv("DZ_BENCH_MARKS", marks_.toLocal8Bit());
    qputenv("DZ_BENCH_REPORTER", QDir(buildDir).filePath(QStringLiteral("dz-netreport")).toLocal8Bit());
    return true;
}

SearchFigures Bench::oneSearch(ScenarioLan &scenarioLan, const Variant &variant)
{
    scenarioLan.flushNeighbours();
    QFile::remove(marks_);
    const TimedRun run =
        runTimed(QStringList{kIp, QStringLiteral("netns"), QStringLiteral("exec"), scenarioLan.hostNamespace(),
                             program_, QStringLiteral("--search"), QStringLiteral("--json")} +
                     variant.args,
                 180000);
    const QMultiMap<QString, double> marks = readMarks(marks_, run.startNs);
    if (qEnvironmentVariableIsSet("DZ_BENCH_TRACE")) {
        for (const TimedLine &l : run.errLines)
            say(QStringLiteral("    %1  %2").arg(double(l.atNs) / 1e6, 9, 'f', 1).arg(l.text));
        for (auto it = marks.cbegin(); it != marks.cend(); ++it)
            say(QStringLiteral("    %1  [reporter %2 starts]").arg(it.value(), 9, 'f', 1).arg(it.key()));
    }
    SearchFigures f = figuresOf(run, marks, scenarioLan.scenario(), variant.fixedPauses);
    if (f.ok && f.exitCode > 1) {
        f.ok = false;
        f.problem = QStringLiteral("exit status %1").arg(f.exitCode);
    }
    return f;
}

WindowFigures Bench::windowRuns_(ScenarioLan &scenarioLan, const QString &name, const QStringList &args)
{
    WindowFigures w;
    w.name = name;
    for (int i = 0; i < windowRuns; ++i) {
        scenarioLan.flushNeighbours();
        const CommandResult r =
            scenarioLan.inHost(QDir(buildDir).filePath(QStringLiteral("dz-bench-window")), args, 180000);
        takeWindowRun(w, r);
    }
    return w;
}

ToolFigures Bench::otherTools(ScenarioLan &scenarioLan)
{
    ToolFigures t;
    const QStringList inHost{kIp, QStringLiteral("netns"), QStringLiteral("exec"), scenarioLan.hostNamespace()};
    static const QRegularExpression arpLine(QStringLiteral("^(198\\.18\\.\\d+\\.\\d+)\\s+([0-9a-f:]{17})"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression report(QStringLiteral("^Nmap scan report for (\\S+)$"));
    static const QRegularExpression macLine(QStringLiteral("^MAC Address: ([0-9A-F:]{17})"));
    static const QRegularExpression openPort(QStringLiteral("^(\\d+)/tcp\\s+open\\b"));
    for (int i = 0; i < runs; ++i) {
        scenarioLan.flushNeighbours();
        const TimedRun a = runTimed(inHost + QStringList{kArpScan, QStringLiteral("--localnet"), QStringLiteral("-I"),
                                                         SimulatedLan::hostInterface()},
                                    60000);
        if (a.finished && a.exitCode == 0) {
            t.arpScanMs.append(double(a.totalNs) / 1e6);
            QSet<QString> hosts;
            for (auto it = arpLine.globalMatch(QString::fromLocal8Bit(a.out)); it.hasNext();)
                hosts.insert(it.next().captured(1));
            t.arpScanHosts = hosts.size();
        } else {
            t.problems << QStringLiteral("arp-scan: exit %1 %2").arg(a.exitCode).arg(a.error);
        }

        scenarioLan.flushNeighbours();
        // -n: no reverse lookups, as the program's search without names.
        const TimedRun sweep = runTimed(
            inHost + QStringList{kNmap, QStringLiteral("-n"), QStringLiteral("-sn"), QStringLiteral("198.18.0.0/24")},
            120000);
        if (!sweep.finished || sweep.exitCode != 0) {
            t.problems << QStringLiteral("nmap -sn: exit %1 %2").arg(sweep.exitCode).arg(sweep.error);
            continue;
        }
        QStringList devices;
        int hosts = 0;
        QString current;
        for (const QString &line : QString::fromLocal8Bit(sweep.out).split(QLatin1Char('\n'))) {
            QRegularExpressionMatch m = report.match(line.trimmed());
            if (m.hasMatch()) {
                current = m.captured(1);
                ++hosts;
                continue;
            }
            m = macLine.match(line.trimmed());
            if (m.hasMatch() && kMakerPrefixes.contains(m.captured(1).toLower().left(8))) devices << current;
        }
        t.nmapHosts = hosts;
        t.nmapDevices = devices.size();
        double portsMs = 0;
        if (!devices.isEmpty()) {
            const TimedRun ports = runTimed(
                inHost +
                    QStringList{kNmap, QStringLiteral("-n"), QStringLiteral("-p"), QStringLiteral("80,8000,8899")} +
                    devices,
                120000);
            if (!ports.finished || ports.exitCode != 0) {
                t.problems << QStringLiteral("nmap -p: exit %1 %2").arg(ports.exitCode).arg(ports.error);
                continue;
            }
            portsMs = double(ports.totalNs) / 1e6;
            QStringList open;
            for (const QString &line : QString::fromLocal8Bit(ports.out).split(QLatin1Char('\n'))) {
                const QRegularExpressionMatch r = report.match(line.trimmed());
                if (r.hasMatch()) current = r.captured(1);
                const QRegularExpressionMatch o = openPort.match(line.trimmed());
                if (o.hasMatch()) open << current + QLatin1Char(':') + o.captured(1);
            }
            t.nmapOpen = open.join(QLatin1Char(' '));
        }
        t.nmapSweepMs.append(double(sweep.totalNs) / 1e6);
        t.nmapPortsMs.append(portsMs);
        t.nmapTotalMs.append(double(sweep.totalNs) / 1e6 + portsMs);
    }
    say(QStringLiteral("  arp-scan %1 ms (%2 hosts), nmap %3 ms (%4 hosts, %5 devices)")
            .arg(ms(median(t.arpScanMs)))
            .arg(t.arpScanHosts)
            .arg(ms(median(t.nmapTotalMs)))
            .arg(t.nmapHosts)
            .arg(t.nmapDevices));
    return t;
}

bool Bench::runLan(const QString &name, LanFigures &lan)
{
    lan.name = name;
    QFile file(QStringLiteral(DZ_BENCH_SCENARIOS_DIR "/%1.txt").arg(name));
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !Scenario::parse(QString::fromUtf8(file.readAll()), lan.scenario, error)) {
        say(QStringLiteral("%1: %2").arg(file.fileName(), error.isEmpty() ? file.errorString() : error));
        return false;
    }
    lan.loadBefore = loadAverage();
    say(QStringLiteral("LAN %1: building %2 devices").arg(name).arg(lan.scenario.devices.size()));
    const qint64 buildStart = monotonicNs();
    ScenarioLan scenarioLan(lan.scenario);
    lan.buildMs = double(monotonicNs() - buildStart) / 1e6;
    if (!scenarioLan.ok()) {
        say(QStringLiteral("LAN %1: %2").arg(name, scenarioLan.error()));
        return false;
    }
    if (!prepareProgram(scenarioLan)) {
        say(QStringLiteral("LAN %1: cannot prepare the program copy").arg(name));
        return false;
    }
    for (const Variant &v : variantsFor(name)) {
        VariantFigures vf;
        vf.variant = v;
        for (int i = 0; i < runs; ++i) {
            const SearchFigures f = oneSearch(scenarioLan, v);
            if (!f.ok) vf.problems << f.problem;
            vf.runs.append(f);
            say(QStringLiteral("  %1 #%2: %3 ms, overhead %4 ms, %5 MB, exit %6, %7 devices%8")
                    .arg(v.name)
                    .arg(i + 1)
                    .arg(ms(f.totalMs), ms(f.overheadMs), QString::number(f.rssMb, 'f', 1))
                    .arg(f.exitCode)
                    .arg(f.devices)
                    .arg(f.ok ? QString() : QStringLiteral(" PROBLEM: ") + f.problem));
        }
        lan.variants.append(vf);
    }
    if (name != QLatin1String("silent64"))
        lan.windows.append(windowRuns_(scenarioLan, QStringLiteral("window, basic"), {QStringLiteral("live")}));
    lan.windows.append(
        windowRuns_(scenarioLan, QStringLiteral("window, quick"), {QStringLiteral("live"), QStringLiteral("--quick")}));
    if (name == QLatin1String("crowded")) {
        lan.windows.append(windowRuns_(scenarioLan, QStringLiteral("window, advanced"),
                                       {QStringLiteral("live"), QStringLiteral("--advanced")}));
        lan.windows.append(windowRuns_(scenarioLan, QStringLiteral("window, advanced, host names"),
                                       {QStringLiteral("live"), QStringLiteral("--host-names")}));
    }
    lan.toolsRan = QFileInfo::exists(kArpScan) && QFileInfo::exists(kNmap);
    if (lan.toolsRan) lan.tools = otherTools(scenarioLan);
    lan.loadAfter = loadAverage();
    return true;
}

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

struct WideFigures {
    QString name;
    QString file;
    int liveHosts = 0;  // besides the program's own computer
    int devices = 0;
    QVector<QPair<QString, QVector<WideRun>>> searches;  // variant name, runs
    QVector<double> arpScanMs;
    int arpScanHosts = 0;
    QStringList problems;
    const QVector<WideRun> *runsOf(const QString &variant) const
    {
        for (const auto &s : searches)
            if (s.first == variant) return &s.second;
        return nullptr;
    }
};

WideRun wideRun(const TimedRun &run, const QSet<QString> &live)
{
    WideRun r;
    r.exitCode = run.exitCode;
    if (!run.finished) return r;
    r.ms = double(run.totalNs) / 1e6;
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    for (const QJsonValue &v : o.value(QStringLiteral("arp_table")).toArray())
        r.hosts += live.contains(v.toObject().value(QStringLiteral("ip")).toString()) ? 1 : 0;
    QSet<QString> devices;
    for (const QJsonValue &v : o.value(QStringLiteral("devices")).toArray())
        devices.insert(v.toObject().value(QStringLiteral("ip")).toString());
    r.devices = devices.size();
    for (const QJsonValue &v : o.value(QStringLiteral("diagnosis")).toArray())
        r.diagnosis << v.toObject().value(QStringLiteral("code")).toString();
    return r;
}

bool Bench::runWide(const QString &name, const QVector<Variant> &variants, int times, WideFigures &w)
{
    w.name = name;
    w.file = QStringLiteral("bench/scenarios/%1.txt").arg(name);
    QFile file(QStringLiteral(DZ_BENCH_SCENARIOS_DIR "/%1.txt").arg(name));
    QString error;
    Scenario scenario;
    if (!file.open(QIODevice::ReadOnly) || !Scenario::parse(QString::fromUtf8(file.readAll()), scenario, error)) {
        say(QStringLiteral("%1: %2").arg(file.fileName(), error.isEmpty() ? file.errorString() : error));
        return false;
    }
    // The LAN's live addresses: its devices and every host of its blocks.
    QSet<QString> live;
    for (const auto &d : scenario.devices) live.insert(d.address);
    for (const auto &b : scenario.hostBlocks) {
        quint32 first = 0;
        if (!dz::parseIPv4(b.first, first)) continue;
        for (int i = 0; i < b.second; ++i) live.insert(dz::formatIPv4(first + quint32(i)));
    }
    w.liveHosts = live.size();
    for (const auto &d : scenario.devices)
        for (const QString &prefix : kMakerPrefixes)
            if (d.mac.toLower().replace(QLatin1Char('-'), QLatin1Char(':')).startsWith(prefix)) ++w.devices;
    say(QStringLiteral("LAN %1: building %2 hosts").arg(name).arg(live.size()));
    ScenarioLan lan(scenario);
    if (!lan.ok()) {
        say(QStringLiteral("LAN %1: %2").arg(name, lan.error()));
        return false;
    }
    const QStringList inHost{kIp, QStringLiteral("netns"), QStringLiteral("exec"), lan.hostNamespace()};
    for (const Variant &v : variants) {
        QVector<WideRun> runs;
        for (int i = 0; i < times; ++i) {
            lan.flushNeighbours();
            const TimedRun run = runTimed(inHost +
                                              QStringList{QDir(buildDir).filePath(QStringLiteral("dezovirad")),
                                                          QStringLiteral("--search"), QStringLiteral("--json")} +
                                              v.args,
                                          600000);
            const WideRun r = wideRun(run, live);
            runs.append(r);
            say(QStringLiteral("  %1 #%2: %3 ms, exit %4, %5 of %6 hosts, %7 devices, diagnosis: %8")
                    .arg(v.name)
                    .arg(i + 1)
                    .arg(ms(r.ms))
                    .arg(r.exitCode)
                    .arg(r.hosts)
                    .arg(live.size())
                    .arg(r.devices)
                    .arg(r.diagnosis.join(QLatin1Char(' '))));
            if (!run.finished) w.problems << QStringLiteral("%1: did not end within 10 minutes").arg(v.name);
        }
        w.searches.append({v.name, runs});
    }
    if (!QFileInfo::exists(kArpScan)) return true;
    // arp-scan spends over 4 minutes on a /16: once is enough there.
    const int arpScans = scenario.prefixLength >= 20 ? times : 1;
    for (int i = 0; i < arpScans; ++i) {
        lan.flushNeighbours();
        const TimedRun a = runTimed(inHost + QStringList{kArpScan, QStringLiteral("--localnet"), QStringLiteral("-I"),
                                                         SimulatedLan::hostInterface()},
                                    600000);
        if (!a.finished || a.exitCode != 0) {
            w.problems << QStringLiteral("arp-scan: exit %1 %2").arg(a.exitCode).arg(a.error);
            continue;
        }
        w.arpScanMs.append(double(a.totalNs) / 1e6);
        static const QRegularExpression line(QStringLiteral("^(\\d+\\.\\d+\\.\\d+\\.\\d+)\\s+[0-9a-f:]{17}"),
                                             QRegularExpression::MultilineOption);
        QSet<QString> found;
        for (auto it = line.globalMatch(QString::fromLocal8Bit(a.out)); it.hasNext();) {
            const QString address = it.next().captured(1);
            if (live.contains(address)) found.insert(address);
        }
        w.arpScanHosts = found.size();
        say(QStringLiteral("  arp-scan #%1: %2 ms, %3 of %4 hosts")
                .arg(i + 1)
                .arg(ms(w.arpScanMs.last()))
                .arg(found.size())
                .arg(live.size()));
    }
    return true;
}

// A stored report of `lines` lines in all (three of them the heading).
QByteArray arpReport(int lines)
{
    QByteArray r = "\r\nInterface: 198.18.0.10 --- 0x2\r\n  Internet Address      Physical Address      Type\r\n";
    for (int i = 0; i < lines - 3; ++i) {
        const QString address = QStringLiteral("198.18.%1.%2").arg(i / 250).arg(i % 250 + 1);
        r += QStringLiteral("  %1%2dynamic\r\n")
                 .arg(address.leftJustified(22, QLatin1Char(' ')), QStringLiteral("02-00-00-00-%1-%2")
                                                                       .arg(i / 256, 2, 16, QLatin1Char('0'))
                                                                       .arg(i % 256, 2, 16, QLatin1Char('0'))
                                                                       .leftJustified(22, QLatin1Char(' ')))
                 .toLatin1();
    }
    return r;
}

WindowFigures Bench::readWindow(const QString &reportsDir, int lines, int times)
{
    WindowFigures w;
    w.name = QStringLiteral("window, %1-line read").arg(lines);
    const QStringList args{QStringLiteral("read"), reportsDir};
    for (int i = 0; i < times; ++i) {
        // No network: the read runs on stored reports, in a private network
        // namespace of its own.
        const CommandResult r = runCommand(
            QStringLiteral("/usr/bin/unshare"),
            QStringList{QStringLiteral("--net"), QDir(buildDir).filePath(QStringLiteral("dz-bench-window"))} + args,
            1800000);
        takeWindowRun(w, r);
    }
    return w;
}

// The same read on the console.
QVector<double> consoleRead(const QString &buildDir, const QString &reportsDir, int times)
{
    QVector<double> v;
    for (int i = 0; i < times; ++i) {
        const TimedRun r =
            runTimed({QStringLiteral("/usr/bin/unshare"), QStringLiteral("--net"),
                      QDir(buildDir).filePath(QStringLiteral("dezovirad")), QStringLiteral("--search"),
                      QStringLiteral("--reports"), reportsDir, QStringLiteral("--no-probe"), QStringLiteral("--json")},
                     600000);
        if (r.finished && r.exitCode <= 1) v.append(double(r.totalNs) / 1e6);
    }
    return v;
}

struct ReadFigures {
    int lines = 0;
    WindowFigures window;
    QVector<double> consoleMs;
};

// ------------------------------------------------------------- the report

struct Target {
    QString what;
    QString measured;
    bool met = false;
    QString note;
};

QString table(const QStringList &head, const QVector<QStringList> &rows)
{
    QString t = QStringLiteral("| ") + head.join(QStringLiteral(" | ")) + QStringLiteral(" |\n|");
    for (int i = 0; i < head.size(); ++i) t += i == 0 ? QStringLiteral("---|") : QStringLiteral("---:|");
    t += QLatin1Char('\n');
    for (const QStringList &r : rows)
        t += QStringLiteral("| ") + r.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    return t;
}

// The parse of the IEEE registries that names the makers, as its own process
// (dz-bench-vendors) `runs` times: time, heap held, growth of the resident set.
QString vendorSection(const QString &buildDir, int runs)
{
    QVector<double> parseMs, heapKb, rssKb;
    QString entries, files, problem;
    for (int i = 0; i < qMax(runs, 5); ++i) {
        QProcess p;
        p.start(buildDir + QStringLiteral("/dz-bench-vendors"), {});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
            problem = QStringLiteral("dz-bench-vendors did not finish");
            break;
        }
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        if (p.exitCode() != 0) {
            problem = QStringLiteral("no registry list could be read (is ieee-data installed?)");
            break;
        }
        parseMs.append(o.value(QStringLiteral("parse_ms")).toDouble());
        heapKb.append(o.value(QStringLiteral("heap_kb")).toDouble());
        rssKb.append(o.value(QStringLiteral("rss_growth_kb")).toDouble());
        entries = QString::number(o.value(QStringLiteral("entries")).toInt());
        QStringList names;
        for (const QJsonValue &f : o.value(QStringLiteral("files")).toArray()) names << f.toString();
        files = names.join(QStringLiteral(", "));
    }
    QString s = QStringLiteral("## The makers' names\n\n");
    if (!problem.isEmpty()) return s + problem + QStringLiteral("\n\n");
    s += QStringLiteral(
             "One parse of %1 (%2 prefixes), each in a process of its own, %3 runs; a search waits "
             "for it only when its first address is listed.\n\n")
             .arg(files, entries)
             .arg(parseMs.size());
    s += table({QStringLiteral("parse ms (median)"), QStringLiteral("parse ms (worst)"),
                QStringLiteral("heap held, MB"), QStringLiteral("resident set growth, MB")},
               {{QString::number(median(parseMs), 'f', 1),
                 QString::number(*std::max_element(parseMs.cbegin(), parseMs.cend()), 'f', 1),
                 QString::number(median(heapKb) / 1024.0, 'f', 1), QString::number(median(rssKb) / 1024.0, 'f', 1)}});
    return s + QLatin1Char('\n');
}

QString lanSection(const LanFigures &lan, int runs)
{
    QString s = QStringLiteral("## LAN \"%1\"\n\n").arg(lan.name);
    int devices = 0;
    for (const ScenarioDevice &d : lan.scenario.devices)
        if (kMakerPrefixes.contains(d.mac.left(8))) ++devices;
    s += QStringLiteral(
             "%1 hosts besides the program's own, %2 of them the maker's devices (`bench/scenarios/%3.txt`); "
             "LAN built in %4 s; load average %5 before, %6 after.\n\n")
             .arg(lan.scenario.devices.size())
             .arg(devices)
             .arg(lan.name, seconds(lan.buildMs), lan.loadBefore, lan.loadAfter);

    s += QStringLiteral("### Console searches (median of %1 runs, seconds)\n\n").arg(runs);
    QStringList head{QStringLiteral("variant"), QStringLiteral("search")};
    head += kStages;
    head += {QStringLiteral("deliberate pauses"), QStringLiteral("overhead"), QStringLiteral("overhead max"),
             QStringLiteral("peak MB (max)"),     QStringLiteral("ARP rows"), QStringLiteral("devices listed")};
    QVector<QStringList> rows;
    for (const VariantFigures &v : lan.variants) {
        QStringList r{v.variant.name + (v.variant.args.isEmpty()
                                            ? QString()
                                            : QStringLiteral(" (`%1`)").arg(v.variant.args.join(QLatin1Char(' ')))),
                      seconds(median(v.of(&SearchFigures::totalMs)))};
        for (const QString &stage : kStages) r << seconds(median(v.stage(stage)));
        r << seconds(median(v.of(&SearchFigures::deliberateMs))) << seconds(median(v.of(&SearchFigures::overheadMs)))
          << seconds(maximum(v.of(&SearchFigures::overheadMs)))
          << QString::number(maximum(v.of(&SearchFigures::rssMb)), 'f', 1);
        const SearchFigures *last = v.runs.isEmpty() ? nullptr : &v.runs.last();
        r << (last ? QString::number(last->arpRows) : QString()) << (last ? QString::number(last->devices) : QString());
        rows.append(r);
    }
    s += table(head, rows) + QLatin1Char('\n');
    for (const VariantFigures &v : lan.variants)
        if (!v.problems.isEmpty())
            s +=
                QStringLiteral("Problems in \"%1\": %2\n\n").arg(v.variant.name, v.problems.join(QStringLiteral("; ")));

    for (const VariantFigures &v : lan.variants) {
        const QStringList names = v.programStages();
        if (names.isEmpty()) continue;
        s += QStringLiteral(
                 "### Stages of the %1 search as the program reports them (`--stage-times`, median of %2 "
                 "runs, seconds)\n\n")
                 .arg(v.variant.name)
                 .arg(v.of(&SearchFigures::totalMs).size());
        QStringList stageHead{QStringLiteral("variant")};
        QStringList r{v.variant.name};
        for (const QString &n : names) {
            stageHead << n;
            r << seconds(median(v.programStage(n)));
        }
        stageHead << QStringLiteral("search");
        r << seconds(median(v.of(&SearchFigures::totalMs)));
        s += table(stageHead, {r}) + QLatin1Char('\n');
        const SearchFigures *last = v.runs.isEmpty() ? nullptr : &v.runs.last();
        QStringList notes;
        if (last)
            for (const QString &n : names)
                if (!last->programStageNotes.value(n).isEmpty())
                    notes << QStringLiteral("%1: %2").arg(n, last->programStageNotes.value(n));
        if (!notes.isEmpty())
            s += QStringLiteral("The program's notes in the last run: %1.\n\n").arg(notes.join(QStringLiteral("; ")));
    }

    // Connection attempts of the basic search.
    if (!lan.variants.isEmpty()) {
        const VariantFigures &basic = lan.variants.first();
        QMap<QString, QVector<double>> times;
        QMap<QString, QString> behaviours;
        QStringList order;
        for (const SearchFigures &f : basic.runs)
            for (const Attempt &a : f.attempts) {
                const QString key = a.host + QLatin1Char(':') + a.port;
                if (!order.contains(key)) order << key;
                times[key].append(a.ms);
                behaviours[key] = behaviourName(a.behaviour);
            }
        QVector<QStringList> attempts;
        for (const QString &key : order)
            attempts.append(
                {key, behaviours.value(key), seconds(median(times.value(key))), seconds(maximum(times.value(key)))});
        s += QStringLiteral(
            "Connection attempts of the basic search, from \"Connecting to …\" (before the 200 ms "
            "pause) to \"Trying to connect to …\" (seconds):\n\n");
        s += table({QStringLiteral("address:port"), QStringLiteral("device"), QStringLiteral("median"),
                    QStringLiteral("max")},
                   attempts) +
             QLatin1Char('\n');
    }

    if (!lan.windows.isEmpty()) {
        s += QStringLiteral("### The window on the offscreen platform (seconds; longest stall in ms, worst run)\n\n");
        QVector<QStringList> w;
        for (const WindowFigures &f : lan.windows)
            w.append({f.name, QString::number(f.searchMs.size()), seconds(median(f.searchMs)),
                      QString::number(maximum(f.gapMs), 'f', 1), QString::number(f.arpRows), QString::number(f.devices),
                      f.problems.join(QStringLiteral("; "))});
        s += table({QStringLiteral("search"), QStringLiteral("runs"), QStringLiteral("median"),
                    QStringLiteral("longest stall ms"), QStringLiteral("ARP rows"), QStringLiteral("devices"),
                    QStringLiteral("notes")},
                   w) +
             QLatin1Char('\n');
        for (const WindowFigures &f : lan.windows)
            if (f.name.contains(QLatin1String("quick")) && !f.stages.isEmpty())
                s += QStringLiteral("Stages of the last \"%1\" run: %2.\n\n")
                         .arg(f.name, f.stages.join(QStringLiteral("; ")));
    }

    if (lan.toolsRan) {
        const ToolFigures &t = lan.tools;
        s += QStringLiteral("### Other tools on the same LAN (median of %1 runs, seconds)\n\n").arg(t.arpScanMs.size());
        s += table({QStringLiteral("tool"), QStringLiteral("time"), QStringLiteral("found")},
                   {{QStringLiteral("`arp-scan --localnet -I eth0`"), seconds(median(t.arpScanMs)),
                     QStringLiteral("%1 hosts").arg(t.arpScanHosts)},
                    {QStringLiteral("`nmap -n -sn 198.18.0.0/24`"), seconds(median(t.nmapSweepMs)),
                     QStringLiteral("%1 hosts, %2 of the maker's").arg(t.nmapHosts).arg(t.nmapDevices)},
                    {QStringLiteral("`nmap -n -p 80,8000,8899` on those"), seconds(median(t.nmapPortsMs)),
                     QStringLiteral("open: %1").arg(t.nmapOpen.isEmpty() ? QStringLiteral("none") : t.nmapOpen)},
                    {QStringLiteral("nmap, both"), seconds(median(t.nmapTotalMs)), QString()}}) +
             QLatin1Char('\n');
        if (!t.problems.isEmpty()) s += QStringLiteral("Problems: %1\n\n").arg(t.problems.join(QStringLiteral("; ")));
        QVector<QStringList> ratios;
        const double arpScan = median(t.arpScanMs);
        const double nmap = median(t.nmapTotalMs);
        auto ratio = [](double a, double b) {
            return qIsNaN(a) || qIsNaN(b) || b <= 0 ? QStringLiteral("–") : QString::number(a / b, 'f', 2);
        };
        for (const VariantFigures &v : lan.variants) {
            if (v.variant.fixedPauses) continue;
            const double m = median(v.of(&SearchFigures::totalMs));
            ratios.append({v.variant.name, seconds(m), ratio(m, arpScan), ratio(m, nmap)});
        }
        if (!ratios.isEmpty())
            s += QStringLiteral("Searches without fixed pauses against the other tools (medians):\n\n") +
                 table({QStringLiteral("variant"), QStringLiteral("search s"), QStringLiteral("÷ arp-scan"),
                        QStringLiteral("÷ (nmap -sn + nmap -p)")},
                       ratios) +
                 QLatin1Char('\n');
    } else {
        s += QStringLiteral("arp-scan and nmap were not installed: not run.\n\n");
    }
    return s;
}

const VariantFigures *variantNamed(const LanFigures &lan, const QString &name)
{
    for (const VariantFigures &v : lan.variants)
        if (v.variant.name == name) return &v;
    return nullptr;
}

QVector<Target> targets(const QVector<LanFigures> &lans, const QVector<ReadFigures> &reads)
{
    QVector<Target> t;
    auto by = [](double measured, double limit, const QString &unit) {
        return measured <= limit ? QString()
                                 : QStringLiteral("missed by %1 %2").arg(measured - limit, 0, 'f', 3).arg(unit);
    };
    for (const LanFigures &lan : lans) {
        const VariantFigures *basic = variantNamed(lan, QStringLiteral("basic"));
        if (!basic) continue;
        const double limit = kOverheadTargetMs[lan.name == QLatin1String("crowded") ? 1 : 0];
        const double overhead = median(basic->of(&SearchFigures::overheadMs));
        t.append(
            {QStringLiteral("Overhead beyond the deliberate pauses, %1 LAN ≤ %2 s").arg(lan.name).arg(limit / 1000),
             QStringLiteral("%1 s (median; worst run %2 s)")
                 .arg(seconds(overhead), seconds(maximum(basic->of(&SearchFigures::overheadMs)))),
             overhead <= limit, by(overhead / 1000, limit / 1000, QStringLiteral("s"))});
    }
    double worstStall = 0;
    QString where;
    QVector<const WindowFigures *> windows;
    // Searches and the read that fills the ARP table; larger reads are listed
    // on their own.
    for (const ReadFigures &r : reads)
        if (r.lines <= 260) windows.append(&r.window);
    for (const LanFigures &lan : lans)
        for (const WindowFigures &w : lan.windows) windows.append(&w);
    for (const WindowFigures *w : windows) {
        const double g = maximum(w->gapMs);
        if (!qIsNaN(g) && g > worstStall) {
            worstStall = g;
            where = w->name;
        }
    }
    t.append({QStringLiteral("Longest event-loop stall during a search ≤ %1 ms").arg(kStallTargetMs),
              QStringLiteral("%1 ms (%2)").arg(worstStall, 0, 'f', 1).arg(where), worstStall <= kStallTargetMs,
              by(worstStall, kStallTargetMs, QStringLiteral("ms"))});
    for (const LanFigures &lan : lans) {
        const VariantFigures *plain = variantNamed(lan, QStringLiteral("advanced"));
        const VariantFigures *names = variantNamed(lan, QStringLiteral("advanced, host names"));
        if (!plain || !names) continue;
        const double extra = median(names->of(&SearchFigures::totalMs)) - median(plain->of(&SearchFigures::totalMs));
        const QString read = QStringLiteral("ARP read");
        const double readExtra = median(names->stage(read)) - median(plain->stage(read));
        const double limit = kResolverTimeoutSeconds * 1000.0;
        t.append({QStringLiteral("Host names on the %1 LAN, resolver never answers: ≤ one resolver timeout (%2 s) "
                                 "more than without names")
                      .arg(lan.name)
                      .arg(kResolverTimeoutSeconds),
                  QStringLiteral("%1 s more (medians; the ARP read alone %2 s more)")
                      .arg(seconds(extra), seconds(readExtra)),
                  extra <= limit, by(extra / 1000, limit / 1000, QStringLiteral("s"))});
    }
    QVector<double> refused;
    for (const LanFigures &lan : lans)
        if (const VariantFigures *basic = variantNamed(lan, QStringLiteral("basic")))
            for (const SearchFigures &f : basic->runs)
                for (const Attempt &a : f.attempts)
                    if (a.behaviour == TcpBehaviour::Refuse) refused.append(a.ms);
    t.append({QStringLiteral("A refused connection attempt ≤ %1 s with its 200 ms pause").arg(kRefusedTargetMs / 1000),
              QStringLiteral("%1 s median, %2 s worst of %3")
                  .arg(seconds(median(refused)), seconds(maximum(refused)))
                  .arg(refused.size()),
              !refused.isEmpty() && maximum(refused) <= kRefusedTargetMs,
              by(maximum(refused) / 1000, kRefusedTargetMs / 1000, QStringLiteral("s"))});
    for (const LanFigures &lan : lans) {
        const VariantFigures *basic = variantNamed(lan, QStringLiteral("basic"));
        if (!basic) continue;
        const double peak = maximum(basic->of(&SearchFigures::rssMb));
        t.append(
            {QStringLiteral("Peak memory of a console search, %1 LAN < %2 MB").arg(lan.name).arg(kPeakMemoryTargetMb),
             QStringLiteral("%1 MB (worst run)").arg(peak, 0, 'f', 1), peak < kPeakMemoryTargetMb,
             by(peak, kPeakMemoryTargetMb, QStringLiteral("MB"))});
    }
    for (const LanFigures &lan : lans) {
        const VariantFigures *quick = variantNamed(lan, QStringLiteral("quick"));
        if (!quick || !lan.toolsRan) continue;
        const double m = median(quick->of(&SearchFigures::totalMs));
        auto margin = [](double measured, double limit, bool met) {
            return met ? QStringLiteral("%1 s to spare").arg(seconds(limit - measured))
                       : QStringLiteral("missed by %1 s").arg(seconds(measured - limit));
        };
        if (lan.name == QLatin1String("small")) {
            const double arpScan = median(lan.tools.arpScanMs);
            const double limit = arpScan * kQuickShareOfArpScan;
            const bool met = m <= limit;
            t.append({QStringLiteral("Quick search, small LAN: median ≤ %1 × `arp-scan --localnet`'s in the same run")
                          .arg(kQuickShareOfArpScan),
                      QStringLiteral("%1 s against %2 s (ratio %3; limit %4 s)")
                          .arg(seconds(m), seconds(arpScan))
                          .arg(m / arpScan, 0, 'f', 2)
                          .arg(seconds(limit)),
                      met, margin(m, limit, met)});
        } else if (lan.name == QLatin1String("crowded")) {
            const double nmap = median(lan.tools.nmapTotalMs);
            const double limit = nmap * kQuickShareOfNmap;
            const bool met = m <= limit;
            t.append({QStringLiteral("Quick search, crowded LAN: median ≤ %1 × (`nmap -sn` plus the port scan)")
                          .arg(kQuickShareOfNmap),
                      QStringLiteral("%1 s against %2 s (ratio %3; limit %4 s)")
                          .arg(seconds(m), seconds(nmap))
                          .arg(m / nmap, 0, 'f', 2)
                          .arg(seconds(limit)),
                      met, margin(m, limit, met)});
        }
    }
    for (const LanFigures &lan : lans) {
        if (lan.name == QLatin1String("small"))
            for (const WindowFigures &w : lan.windows) {
                if (w.name != QLatin1String("window, quick") || w.searchMs.isEmpty()) continue;
                const double m = median(w.searchMs);
                const double stall = maximum(w.gapMs);
                const bool met = m < kWindowQuickMs && stall <= kStallTargetMs;
                t.append({QStringLiteral("Window's quick search, small LAN: median under %1 s from the click to the "
                                         "closing line, longest stall ≤ %2 ms")
                              .arg(kWindowQuickMs / 1000)
                              .arg(kStallTargetMs),
                          QStringLiteral("%1 s median of %2, longest stall %3 ms")
                              .arg(seconds(m))
                              .arg(w.searchMs.size())
                              .arg(stall, 0, 'f', 1),
                          met, met ? QString() : QStringLiteral("%1 s, %2 ms").arg(seconds(m)).arg(stall, 0, 'f', 1)});
            }
        if (lan.name == QLatin1String("silent64"))
            if (const VariantFigures *quick = variantNamed(lan, QStringLiteral("quick"))) {
                const double m = median(quick->of(&SearchFigures::totalMs));
                // Only a run that listed every device counts: a neighbour
                // table filled by others leaves devices out, and fast.
                int makers = 0;
                for (const ScenarioDevice &d : lan.scenario.devices)
                    for (const QString &prefix : kMakerPrefixes)
                        if (d.mac.startsWith(prefix, Qt::CaseInsensitive)) {
                            ++makers;
                            break;
                        }
                int fewest = makers;
                for (const SearchFigures &f : quick->runs) fewest = qMin(fewest, f.ok ? f.devices : 0);
                const bool met = m < kSilent64QuickMs && fewest >= makers;
                t.append({QStringLiteral("Quick search, 64 silent devices: under %1 s, every device listed")
                              .arg(kSilent64QuickMs / 1000),
                          QStringLiteral("%1 s median, worst %2 s; %3 of %4 devices listed (fewest in a run)")
                              .arg(seconds(m), seconds(maximum(quick->of(&SearchFigures::totalMs))))
                              .arg(fewest)
                              .arg(makers),
                          met,
                          fewest < makers ? QStringLiteral("devices missing")
                                          : by(m / 1000, kSilent64QuickMs / 1000, QStringLiteral("s"))});
            }
    }
    return t;
}

QString wideSection(const WideFigures &w)
{
    QString s = QStringLiteral(
                    "## LAN \"%1\"\n\n%2 live addresses besides the program's own, %3 of them the maker's "
                    "devices (`%4`).  Each search with an empty neighbour cache, default neighbour table "
                    "settings (gc_thresh 128/512/1024).\n\n")
                    .arg(w.name)
                    .arg(w.liveHosts)
                    .arg(w.devices)
                    .arg(w.file);
    QVector<QStringList> rows;
    for (const auto &search : w.searches) {
        QVector<double> times;
        QStringList found, codes;
        for (const WideRun &r : search.second) {
            times.append(r.ms);
            found << QStringLiteral("%1 / %2").arg(r.hosts).arg(r.devices);
            for (const QString &c : r.diagnosis)
                if (!codes.contains(c)) codes << c;
        }
        rows.append({search.first, QString::number(search.second.size()), seconds(median(times)),
                     seconds(maximum(times)), found.join(QStringLiteral("; ")),
                     codes.isEmpty() ? QStringLiteral("–") : codes.join(QLatin1Char(' '))});
    }
    if (!w.arpScanMs.isEmpty())
        rows.append({QStringLiteral("`arp-scan --localnet -I eth0`"), QString::number(w.arpScanMs.size()),
                     seconds(median(w.arpScanMs)), seconds(maximum(w.arpScanMs)),
                     QStringLiteral("%1 hosts (last run)").arg(w.arpScanHosts), QStringLiteral("–")});
    s += table({QStringLiteral("search"), QStringLiteral("runs"), QStringLiteral("median s"), QStringLiteral("worst s"),
                QStringLiteral("hosts / devices found, each run"), QStringLiteral("diagnosis")},
               rows) +
         QLatin1Char('\n');
    if (!w.problems.isEmpty()) s += QStringLiteral("Problems: %1\n\n").arg(w.problems.join(QStringLiteral("; ")));
    return s;
}

// The targets of the wide LANs.
void wideTargets(const QVector<WideFigures> &wides, QVector<Target> &t)
{
    for (const WideFigures &w : wides) {
        if (w.name == QLatin1String("wide")) {
            bool all = !w.searches.isEmpty();
            QStringList measured;
            for (const auto &search : w.searches) {
                int worstHosts = w.liveHosts, worstDevices = w.devices;
                for (const WideRun &r : search.second) {
                    worstHosts = qMin(worstHosts, r.hosts);
                    worstDevices = qMin(worstDevices, r.devices);
                }
                all = all && !search.second.isEmpty() && worstHosts == w.liveHosts && worstDevices == w.devices;
                measured << QStringLiteral("%1: %2 of %3 hosts, %4 of %5 devices (worst run)")
                                .arg(search.first)
                                .arg(worstHosts)
                                .arg(w.liveHosts)
                                .arg(worstDevices)
                                .arg(w.devices);
            }
            t.append({QStringLiteral("/20 with `--whole-subnet`: every host and device in both searches"),
                      measured.join(QStringLiteral("; ")), all,
                      all ? QStringLiteral("–") : QStringLiteral("see the LAN's section")});
            if (const QVector<WideRun> *quick = w.runsOf(QStringLiteral("quick, whole subnet"));
                quick && !w.arpScanMs.isEmpty()) {
                QVector<double> times;
                for (const WideRun &r : *quick) times.append(r.ms);
                const double m = median(times), arpScan = median(w.arpScanMs), limit = arpScan / 2;
                const bool met = m <= limit;
                t.append({QStringLiteral("/20 `--quick --whole-subnet`: median ≤ half of `arp-scan --localnet`'s"),
                          QStringLiteral("%1 s against %2 s (ratio %3; limit %4 s)")
                              .arg(seconds(m), seconds(arpScan))
                              .arg(m / arpScan, 0, 'f', 2)
                              .arg(seconds(limit)),
                          met,
                          met ? QStringLiteral("%1 s to spare").arg(seconds(limit - m))
                              : QStringLiteral("missed by %1 s").arg(seconds(m - limit))});
            }
        } else if (w.name == QLatin1String("linklocal")) {
            const QVector<WideRun> *quick = w.runsOf(QStringLiteral("quick, whole subnet"));
            if (!quick || quick->isEmpty()) continue;
            QVector<double> times;
            bool found = true;
            for (const WideRun &r : *quick) {
                times.append(r.ms);
                found = found && r.devices == w.devices;
            }
            const double m = median(times), limit = 180000;
            const bool met = found && m < limit;
            t.append(
                {QStringLiteral("Link-local /16 `--quick --whole-subnet`: the device found, under 3 minutes"),
                 QStringLiteral("%1; median %2 s")
                     .arg(found ? QStringLiteral("found in every run") : QStringLiteral("**not found** in some run"),
                          seconds(m)),
                 met,
                 m < limit ? QStringLiteral("%1 s to spare").arg(seconds(limit - m))
                           : QStringLiteral("missed by %1 s").arg(seconds(m - limit))});
        }
    }
}

// Horizontal bars of the stage medians, one per LAN and variant.
QString svgPlot(const QVector<LanFigures> &lans)
{
    const QStringList colours = {QStringLiteral("#999999"), QStringLiteral("#1f77b4"), QStringLiteral("#aec7e8"),
                                 QStringLiteral("#ff7f0e"), QStringLiteral("#dddddd"), QStringLiteral("#2ca02c"),
                                 QStringLiteral("#98df8a"), QStringLiteral("#d62728"), QStringLiteral("#555555")};
    struct Bar {
        QString label;
        QVector<double> stages;
    };
    QVector<Bar> bars;
    double longest = 1;
    for (const LanFigures &lan : lans)
        for (const VariantFigures &v : lan.variants) {
            Bar b{lan.name + QStringLiteral(": ") + v.variant.name, {}};
            double sum = 0;
            for (const QString &stage : kStages) {
                const double m = median(v.stage(stage));
                b.stages.append(qIsNaN(m) ? 0 : m);
                sum += b.stages.last();
            }
            longest = qMax(longest, sum);
            bars.append(b);
        }
    const int labelWidth = 220, plotWidth = 880, barHeight = 22, top = 30;
    const double scale = plotWidth / (std::ceil(longest / 1000) * 1000);
    const int height = top + bars.size() * (barHeight + 8) + 60;
    QString s = QStringLiteral(
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" font-family=\"sans-serif\" "
                    "font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
                    "<text x=\"10\" y=\"18\" font-size=\"14\">Stage times of a search (median, seconds)</text>\n")
                    .arg(labelWidth + plotWidth + 20)
                    .arg(height);
    for (int sec = 0; sec * 1000 <= std::ceil(longest / 1000) * 1000; ++sec) {
        const double x = labelWidth + sec * 1000 * scale;
        s += QStringLiteral(
                 "<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#eeeeee\"/><text x=\"%1\" y=\"%4\" "
                 "text-anchor=\"middle\" fill=\"#666666\">%5</text>\n")
                 .arg(x, 0, 'f', 1)
                 .arg(top)
                 .arg(top + bars.size() * (barHeight + 8))
                 .arg(top + bars.size() * (barHeight + 8) + 14)
                 .arg(sec);
    }
    for (int i = 0; i < bars.size(); ++i) {
        const int y = top + i * (barHeight + 8);
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>\n")
                 .arg(labelWidth - 6)
                 .arg(y + 15)
                 .arg(bars[i].label.toHtmlEscaped());
        double x = labelWidth;
        for (int k = 0; k < bars[i].stages.size(); ++k) {
            const double w = bars[i].stages[k] * scale;
            s += QStringLiteral(
                     "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6: %7 s</title></rect>\n")
                     .arg(x, 0, 'f', 1)
                     .arg(y)
                     .arg(w, 0, 'f', 1)
                     .arg(barHeight)
                     .arg(colours[k % colours.size()], kStages[k], seconds(bars[i].stages[k]));
            x += w;
        }
    }
    const int legendY = top + bars.size() * (barHeight + 8) + 34;
    for (int k = 0; k < kStages.size(); ++k) {
        const int x = 10 + k * 124;
        s += QStringLiteral(
                 "<rect x=\"%1\" y=\"%2\" width=\"10\" height=\"10\" fill=\"%3\"/><text x=\"%4\" y=\"%5\">%6</text>\n")
                 .arg(x)
                 .arg(legendY)
                 .arg(colours[k % colours.size()])
                 .arg(x + 14)
                 .arg(legendY + 10)
                 .arg(kStages[k]);
    }
    return s + QStringLiteral("</svg>\n");
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Bench bench;
    bench.buildDir = QCoreApplication::applicationDirPath();
    QString out, svg, header;
    QStringList lanNames;
    QList<int> readSizes{260, 1000, 2000, 5000};
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const QString value = args.value(i + 1);
        if (a == QLatin1String("--out")) {
            out = value;
        } else if (a == QLatin1String("--svg")) {
            svg = value;
        } else if (a == QLatin1String("--header")) {
            header = value;
        } else if (a == QLatin1String("--runs")) {
            bench.runs = qMax(1, value.toInt());
        } else if (a == QLatin1String("--window-runs")) {
            bench.windowRuns = qMax(1, value.toInt());
        } else if (a == QLatin1String("--reads")) {
            readSizes.clear();
            for (const QString &n : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) readSizes << n.toInt();
        } else if (a == QLatin1String("--lan")) {
            lanNames << value;
        } else if (a == QLatin1String("--variant") && value.contains(QLatin1Char('='))) {
            bench.extraVariants.append(
                {value.section(QLatin1Char('='), 0, 0),
                 value.section(QLatin1Char('='), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)});
        } else {
            say(
                QStringLiteral("usage: dz-bench --out FILE [--svg FILE] [--header FILE] [--runs N] [--window-runs N] "
                               "[--lan NAME]... [--variant NAME=ARGS]... [--reads N,N...]"));
            return 2;
        }
        ++i;
    }
    if (out.isEmpty()) {
        say(QStringLiteral("dz-bench: --out FILE is needed"));
        return 2;
    }
    if (!canUseNamespaces()) {
        say(QStringLiteral("dz-bench: needs root to create network namespaces"));
        return 1;
    }
    if (lanNames.isEmpty())
        lanNames = QStringList{QStringLiteral("small"), QStringLiteral("crowded"), QStringLiteral("silent64"),
                               QStringLiteral("wide"), QStringLiteral("linklocal")};
    // The wide LANs run the whole-subnet searches only.
    // Timings need the machine's neighbour table to themselves: wait until
    // no LAN of a test run holds it, and keep them out meanwhile.
    holdNeighbourTableAlone();
    const QStringList wideNames{QStringLiteral("wide"), QStringLiteral("linklocal")};
    QVector<WideFigures> wides;
    for (const QString &name : wideNames) {
        if (!lanNames.removeAll(name)) continue;
        const Variant normal{QStringLiteral("basic, whole subnet"), {QStringLiteral("--whole-subnet")}};
        const Variant quick{QStringLiteral("quick, whole subnet"),
                            {QStringLiteral("--quick"), QStringLiteral("--whole-subnet")}};
        WideFigures w;
        // The /16 is swept by the quick search only (the normal one pauses
        // 3 s per block of about 900 addresses).
        if (!bench.runWide(name,
                           name == QLatin1String("wide") ? QVector<Variant>{normal, quick} : QVector<Variant>{quick},
                           bench.runs, w))
            return 1;
        wides.append(w);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QVector<LanFigures> lans;
    for (const QString &name : lanNames) {
        LanFigures lan;
        if (!bench.runLan(name, lan)) return 1;
        lans.append(lan);
    }

    // Stored reads with the window shown: one that just fills the ARP table
    // (257 rows), and larger ones up to 5 000 lines.  A read costs about the
    // square of its lines in the window, so the large ones run once.
    QVector<ReadFigures> reads;
    for (const int lines : readSizes) {
        QTemporaryDir dir;
        ReadFigures r;
        r.lines = lines;
        if (!dir.isValid() || !writeFile(dir.filePath(QStringLiteral("ipconfig.txt")), QByteArray()) ||
            !writeFile(dir.filePath(QStringLiteral("arp.txt")), arpReport(lines)))
            continue;
        const int times = lines <= 1000 ? bench.windowRuns : 1;
        r.window = bench.readWindow(dir.path(), lines, times);
        r.consoleMs = consoleRead(bench.buildDir, dir.path(), times);
        reads.append(r);
    }

    QString report;
    QFile headerFile(header);
    if (!header.isEmpty() && headerFile.open(QIODevice::ReadOnly)) report += QString::fromUtf8(headerFile.readAll());
    report += QStringLiteral("\n## Targets\n\n");
    QVector<QStringList> rows;
    QVector<Target> allTargets = targets(lans, reads);
    wideTargets(wides, allTargets);
    for (const Target &t : allTargets)
        rows.append({t.what, t.measured, t.met ? QStringLiteral("met") : QStringLiteral("**missed**"), t.note});
    report += table({QStringLiteral("target"), QStringLiteral("measured"), QStringLiteral("result"),
                     QStringLiteral("by how much")},
                    rows) +
              QLatin1Char('\n');
    if (!svg.isEmpty()) report += QStringLiteral("![Stage times per LAN](%1)\n\n").arg(QFileInfo(svg).fileName());
    for (const LanFigures &lan : lans) report += lanSection(lan, bench.runs);
    for (const WideFigures &w : wides) report += wideSection(w);
    report += vendorSection(bench.buildDir, bench.runs);
    report += QStringLiteral(
        "## Stored reads with the window shown\n\n"
        "`arp.txt` of N lines (three of them the heading), `ipconfig.txt` empty, basic view, "
        "no sweep, no probe; the console's time for the same read beside it.\n\n");
    QVector<QStringList> readRows;
    for (const ReadFigures &r : reads)
        readRows.append({QString::number(r.lines), QString::number(r.window.searchMs.size()),
                         seconds(median(r.window.searchMs)), QString::number(maximum(r.window.gapMs), 'f', 1),
                         QString::number(r.window.arpRows), seconds(median(r.consoleMs)),
                         r.window.problems.join(QStringLiteral("; "))});
    report += table({QStringLiteral("lines"), QStringLiteral("runs"), QStringLiteral("window s (median)"),
                     QStringLiteral("longest stall ms"), QStringLiteral("ARP rows"), QStringLiteral("console s"),
                     QStringLiteral("notes")},
                    readRows) +
              QLatin1Char('\n');

    report += QStringLiteral("## Every run (console, seconds: search / overhead / peak MB)\n\n");
    for (const LanFigures &lan : lans)
        for (const VariantFigures &v : lan.variants) {
            QStringList each;
            for (const SearchFigures &f : v.runs)
                each << QStringLiteral("%1 / %2 / %3")
                            .arg(seconds(f.totalMs), seconds(f.overheadMs))
                            .arg(f.rssMb, 0, 'f', 1);
            report += QStringLiteral("- %1, %2: %3\n").arg(lan.name, v.variant.name, each.join(QStringLiteral("; ")));
        }

    if (!writeFile(out, report.toUtf8())) {
        say(QStringLiteral("cannot write %1").arg(out));
        return 1;
    }
    if (!svg.isEmpty() && !writeFile(svg, svgPlot(lans).toUtf8())) say(QStringLiteral("cannot write %1").arg(svg));
    say(QStringLiteral("wrote %1").arg(out));
    return 0;
}
