/*
 * Turns the raw output of timed runs into the benchmark's figures and supplies the small
 * statistics and formatting the report prints with. figuresOf reads one console search's JSON
 * result, the reporter marks loaded by readMarks and the timed progress lines, and cuts the run
 * into stages, connection attempts and deliberate pauses. VariantFigures then collects one field
 * or stage across the successful runs of a variant for median and maximum. takeWindowRun and
 * wideRun do the same for the window's JSON result and for a whole-subnet search.
 */
#include "figures.h"

#include "arp/sweep.h"
#include "form/form.h"
#include "listen/mac_prefixes.h"
#include "scan/search.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace dz::bench {

namespace {

// The pauses the program makes on purpose, as its libraries set them.
constexpr double kRefreshingPauseMs = kRefreshingPauseSeconds * 1000.0;
constexpr double kResolvingPauseMs = kResolvingPauseSeconds * 1000.0;
// Read from default-constructed settings, so the deliberate time follows whatever defaults the
// program's libraries carry.
const double kReadPauseMs = CaptureSettings{}.readPauseMs;
const double kAttemptPauseMs = SearchEnvironment::ProbeSettings{}.pauseMs;
const double kSilentAttemptMs = SearchEnvironment::ProbeSettings{}.attemptMs;

}  // namespace

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Takes its own copy to sort; an even count averages the middle two, so {4, 1, 3, 2} sorts to 1 2
// 3 4 and gives 2.5.
double median(QVector<double> v)
{
    // NaN for no runs lets ms() and seconds() print a dash instead of a number.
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
    // Rounded to whole milliseconds: 1234.6 prints "1235".
    return qIsNaN(value) ? QStringLiteral("–") : QString::number(value, 'f', 0);
}

QString seconds(double valueMs)
{
    // The same 1234.6 ms prints "1.235".
    return qIsNaN(valueMs) ? QStringLiteral("–") : QString::number(valueMs / 1000, 'f', 3);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    // The file starts with the 1, 5 and 15 minute load averages separated by spaces; fields 0 to 2
    // keep just those.
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

bool isMakerMac(const QString &mac)
{
    // Lower case with dashes, so "AC:CF:23:…" and "ac-cf-23-…" are compared to the table's
    // prefixes in one form.
    const QString dashed = mac.toLower().replace(QLatin1Char(':'), QLatin1Char('-'));
    for (const MacPrefix &p : MacPrefixTable)
        if (dashed.startsWith(QLatin1String(p.prefix))) return true;
    return false;
}

double attemptPauseMs()
{
    return kAttemptPauseMs;
}

QStringList stageColumns()
{
    QStringList columns{QStringLiteral("start-up")};
    // The program's stage order, so the report's columns follow it whichever stages a run skipped.
    for (const char *stage : kSearchStages) columns << QLatin1String(stage);
    return columns << QStringLiteral("end");
}

QMultiMap<QString, double> readMarks(const QString &path, qint64 startNs)
{
    QMultiMap<QString, double> marks;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return marks;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // The empty line after the last newline, and a mark written with no report name, have one
        // field and are skipped.
        if (parts.size() != 2) continue;
        // Nanoseconds from the run's start in milliseconds: a mark at 1 500 000 000 with startNs 1
        // 000 000 000 gives 500.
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
    // A run that never started or hit its bound keeps only the time, memory and exit code, and
    // stays not ok.
    if (!run.started || !run.finished) {
        f.problem = run.error.isEmpty() ? QStringLiteral("did not end within its bound") : run.error;
        return f;
    }
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    f.devices = json.value(QStringLiteral("devices")).toArray().size();
    f.arpRows = json.value(QStringLiteral("arp_table")).toArray().size();

    // The stages as the program timed them.
    const QJsonValue stageTimes = json.value(QStringLiteral("stage_times"));
    // Without the program's stage times there is nothing to cut the run by, so the run counts as
    // failed.
    if (!stageTimes.isArray()) {
        f.problem = QStringLiteral("no \"stage_times\" in the result (run without --stage-times?)");
        return f;
    }
    for (const QJsonValue &v : stageTimes.toArray()) {
        const QJsonObject s = v.toObject();
        const QString name = s.value(QStringLiteral("stage")).toString();
        f.programStages << name;
        f.programStageMs[name] = s.value(QStringLiteral("ms")).toDouble();
        f.programStageNotes[name] = s.value(QStringLiteral("note")).toString();
    }
    // Start-up until the first capture's reporter starts (the marker's note,
    // one capture of each report per search); the search's own stages add
    // up; the rest is the end.
    double accounted = 0;
    // With no "ipconfig" mark there is no start-up column, and that time ends up in "end".
    if (marks.contains(QStringLiteral("ipconfig"))) {
        accounted = marks.value(QStringLiteral("ipconfig"));
        f.stageMs[QStringLiteral("start-up")] = accounted;
    }
    for (const char *stage : kSearchStages) {
        const QString name = QLatin1String(stage);
        if (!f.programStageMs.contains(name)) continue;
        f.stageMs[name] = f.programStageMs.value(name);
        accounted += f.stageMs[name];
    }
    // The remainder: a 9000 ms run with start-up 300 and stages of 2000 and 5000 ms leaves 1700 ms
    // for the end.
    f.stageMs[QStringLiteral("end")] = f.totalMs - accounted;

    // The connection attempts, from the console's progress lines.
    static const QRegularExpression starting(QStringLiteral("^Connecting to (\\S+) port (\\S+) \\.\\.\\.$"));
    static const QRegularExpression ended(QStringLiteral("^Trying to connect to (\\S+) Port (\\S+)$"));
    // One attempt is open at a time; a new "Connecting" line replaces one still open, which is
    // then never counted.
    std::optional<Attempt> open;
    double openedAt = 0;
    for (const TimedLine &l : run.errLines) {
        QRegularExpressionMatch m = starting.match(l.text);
        if (m.hasMatch()) {
            open = Attempt{m.captured(1), m.captured(2), 0, TcpBehaviour::Refuse};
            openedAt = double(l.atNs) / 1e6;
            // An address outside the scenario, or a port that is not a number up to 65535, keeps
            // the default Refuse.
            if (const ScenarioDevice *d = scenario.device(open->host)) {
                bool isNumber = false;
                const uint port = open->port.toUInt(&isNumber);
                if (isNumber && port <= 65535) open->behaviour = d->behaviourOf(quint16(port));
            }
            continue;
        }
        m = ended.match(l.text);
        // Only the end line of the same host and port closes the attempt; its time is the gap
        // between the two lines' arrival.
        if (m.hasMatch() && open && m.captured(1) == open->host && m.captured(2) == open->port) {
            open->ms = double(l.atNs) / 1e6 - openedAt;
            f.attempts.append(*open);
            open.reset();
        }
    }

    // A quick search waits for replies, so deliberate time stays zero and all of its total counts
    // as overhead.
    if (fixedPauses) {
        // A device was listed, so at least one connection was tried: no
        // attempt seen means the progress lines are no longer understood.
        if (f.devices > 0 && f.attempts.isEmpty()) {
            f.problem = QStringLiteral("devices listed, but no connection attempt in the progress lines");
            return f;
        }
        // Two reads, each with its pause; the status pauses after the sweep.
        f.deliberateMs += 2 * kReadPauseMs;
        // The two status pauses are counted only when the program reported its ARP stage.
        if (f.programStageMs.contains(QLatin1String(kStageArp)))
            f.deliberateMs += kRefreshingPauseMs + kResolvingPauseMs;
        // Every attempt pauses first; a silent port also waits out the whole attempt time.
        for (const Attempt &a : f.attempts)
            f.deliberateMs += kAttemptPauseMs + (a.behaviour == TcpBehaviour::Silent ? kSilentAttemptMs : 0);
    }
    f.overheadMs = f.totalMs - f.deliberateMs;
    f.ok = true;
    return f;
}

// Successful runs only, so the vector may be shorter than the run count; the field is chosen by
// member pointer, e.g. &SearchFigures::totalMs.
QVector<double> VariantFigures::of(double SearchFigures::*field) const
{
    QVector<double> v;
    for (const SearchFigures &f : runs)
        if (f.ok) v.append(f.*field);
    return v;
}

QVector<double> VariantFigures::stage(const QString &name) const
{
    QVector<double> v;
    // A run that did not reach a stage adds nothing, so each stage's median covers only the runs
    // that had it.
    for (const SearchFigures &f : runs)
        if (f.ok && f.stageMs.contains(name)) v.append(f.stageMs.value(name));
    return v;
}

QVector<double> VariantFigures::programStage(const QString &name) const
{
    QVector<double> v;
    for (const SearchFigures &f : runs)
        if (f.ok && f.programStageMs.contains(name)) v.append(f.programStageMs.value(name));
    return v;
}

QStringList VariantFigures::programStages() const
{
    QStringList names;
    // Union of names in order of first appearance, starting with the first run's order.
    for (const SearchFigures &f : runs)
        for (const QString &n : f.programStages)
            if (!names.contains(n)) names << n;
    return names;
}

void takeWindowRun(WindowFigures &w, const CommandResult &r)
{
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // A failed run or unreadable output records the exit code and the last 300 characters of
    // standard error, and adds no times.
    if (!r.ok() || o.isEmpty()) {
        w.problems << QStringLiteral("exit %1: %2").arg(r.exitCode).arg(QString::fromUtf8(r.err).trimmed().right(300));
        return;
    }
    w.searchMs.append(o.value(QStringLiteral("search_ms")).toDouble());
    w.gapMs.append(o.value(QStringLiteral("longest_gap_ms")).toDouble());
    // Row and device counts, like the stages below, are overwritten each run, so they describe the
    // last one.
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
    // Each distinct message is kept once across all runs.
    for (const QJsonValue &m : o.value(QStringLiteral("messages")).toArray())
        if (!w.problems.contains(QStringLiteral("message: ") + m.toString()))
            w.problems << QStringLiteral("message: ") + m.toString();
    // last() is safe here: both vectors were just appended to.
    say(QStringLiteral("  %1: %2 ms, longest gap %3 ms")
            .arg(w.name, ms(w.searchMs.last()), QString::number(w.gapMs.last(), 'f', 1)));
}

WideRun wideRun(const TimedRun &run, const QSet<QString> &live)
{
    WideRun r;
    r.exitCode = run.exitCode;
    // An unfinished run keeps ms at NaN and zero counts.
    if (!run.finished) return r;
    r.ms = double(run.totalNs) / 1e6;
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    for (const QJsonValue &v : o.value(QStringLiteral("arp_table")).toArray())
        r.hosts += live.contains(v.toObject().value(QStringLiteral("ip")).toString()) ? 1 : 0;
    QSet<QString> devices;
    for (const QJsonValue &v : o.value(QStringLiteral("devices")).toArray())
        devices.insert(v.toObject().value(QStringLiteral("ip")).toString());
    // A set, so a device listed twice at one address counts once.
    r.devices = devices.size();
    for (const QJsonValue &v : o.value(QStringLiteral("diagnosis")).toArray())
        r.diagnosis << v.toObject().value(QStringLiteral("code")).toString();
    return r;
}

// Linear search by variant name; null when that variant was not run on this LAN.
const QVector<WideRun> *WideFigures::runsOf(const QString &variant) const
{
    for (const auto &s : searches)
        if (s.first == variant) return &s.second;
    return nullptr;
}

}  // namespace dz::bench
