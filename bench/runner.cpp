/*
 * Runs the benchmark's measurements. runLan reads a scenario file, builds the LAN, sets up a copy
 * of the program, runs each variant `runs` times through oneSearch, then the window searches and
 * arp-scan/nmap when both are installed. runWide does the whole-subnet searches of a wide LAN with
 * the built program itself, plus arp-scan. readWindow and consoleRead time stored reads with no
 * network. prepareProgram sets program_, marks_ and two environment variables that oneSearch
 * depends on, so it must run for a LAN before that LAN's searches.
 */
#include "runner.h"

#include "netconfig/subnet.h"
#include "other_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dz::bench {

using lan::runCommand;

// Picks the variants for a LAN. silent64 gets only the quick search. Every other LAN gets the
// basic search, and crowded also gets two advanced ones. Quick is added only when the built
// program's --help output mentions --quick. extraVariants always come last.
QVector<Variant> Bench::variantsFor(const QString &lan) const
{
    // The quick variant already carries --stage-times, so oneSearch does not add it a second time.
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

// Makes bin/ in the LAN's work folder and copies the program and dz-bench-mark there, the latter
// under the name dz-netreport. QFile::copy does not overwrite, so both destination files must not
// exist yet. The environment variables set here are inherited by each search started afterwards.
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

// One console search. The neighbour cache is flushed and the old marks file removed first, so
// every run starts cold and readMarks sees only this run's marks. The command is hostCommand's
// prefix, then the copied program with --search --json and the variant's arguments, with a 180 s
// limit.
SearchFigures Bench::oneSearch(ScenarioLan &scenarioLan, const Variant &variant)
{
    scenarioLan.flushNeighbours();
    QFile::remove(marks_);
    // The stages come from the program's own timing.
    QStringList args = variant.args;
    // --stage-times is added once when the variant lacks it, because the stage figures come from
    // the program's own timing.
    if (!args.contains(QStringLiteral("--stage-times"))) args << QStringLiteral("--stage-times");
    const TimedRun run = runTimed(
        hostCommand(scenarioLan) + QStringList{program_, QStringLiteral("--search"), QStringLiteral("--json")} + args,
        180000);
    const QMultiMap<QString, double> marks = readMarks(marks_, run.startNs);
    // With DZ_BENCH_TRACE set, each stderr line is printed at its time in ms (1234567 ns shows as
    // "1.2"), followed by each reporter start from the marks.
    if (qEnvironmentVariableIsSet("DZ_BENCH_TRACE")) {
        for (const TimedLine &l : run.errLines)
            say(QStringLiteral("    %1  %2").arg(double(l.atNs) / 1e6, 9, 'f', 1).arg(l.text));
        for (auto it = marks.cbegin(); it != marks.cend(); ++it)
            say(QStringLiteral("    %1  [reporter %2 starts]").arg(it.value(), 9, 'f', 1).arg(it.key()));
    }
    SearchFigures f = figuresOf(run, marks, scenarioLan.scenario(), variant.fixedPauses);
    // figuresOf may judge a run fine, but an exit code above 1 still marks it as a problem. Codes
    // 0 and 1 are both accepted.
    if (f.ok && f.exitCode > 1) {
        f.ok = false;
        f.problem = QStringLiteral("exit status %1").arg(f.exitCode);
    }
    return f;
}

// Runs dz-bench-window inside the LAN's host windowRuns times, each after a neighbour flush.
// takeWindowRun adds each result to the same WindowFigures.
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

// Returns false, after printing the reason, when the scenario file cannot be read or parsed, the
// LAN cannot be built or the program copy fails. When the parser gives no error text, the file's
// own error string is printed.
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
    // The build time covers only the ScenarioLan constructor, converted from ns to ms.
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
        // A failed run is still kept in vf.runs. Its problem text is also added to the variant's
        // problems, which the report lists.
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
    // The basic window search is skipped on silent64, matching its console variants. The quick
    // window search runs on every LAN.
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
    // arp-scan and nmap run only when both binaries exist. The report reads toolsRan to choose
    // between the tools section and its "not run" line.
    lan.toolsRan = QFileInfo::exists(kArpScan) && QFileInfo::exists(kNmap);
    if (lan.toolsRan) lan.tools = otherTools(scenarioLan, runs);
    lan.loadAfter = loadAverage();
    return true;
}

// A LAN wider than the kernel's neighbour table (the /20) or the link-local
// /16: the whole-subnet searches, how many of the LAN's hosts and devices

bool Bench::runWide(const QString &name, const QVector<Variant> &variants, int times, WideFigures &w)
{
    // w.file keeps the path relative to the source tree for the report, while the file itself is
    // opened from DZ_BENCH_SCENARIOS_DIR.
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
        if (isMakerMac(d.mac)) ++w.devices;
    say(QStringLiteral("LAN %1: building %2 hosts").arg(name).arg(live.size()));
    ScenarioLan lan(scenario);
    if (!lan.ok()) {
        say(QStringLiteral("LAN %1: %2").arg(name, lan.error()));
        return false;
    }
    const QStringList inHost = hostCommand(lan);
    for (const Variant &v : variants) {
        QVector<WideRun> runs;
        for (int i = 0; i < times; ++i) {
            lan.flushNeighbours();
            // Unlike oneSearch, this runs the built program itself, with no marks and no forced
            // --stage-times, and allows 600 s per run.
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
            // 600000 ms is the 10 minutes named in the message.
            if (!run.finished) w.problems << QStringLiteral("%1: did not end within 10 minutes").arg(v.name);
        }
        w.searches.append({v.name, runs});
    }
    // Without arp-scan the LAN has no arp-scan times, and wideTargets then skips its comparison
    // with arp-scan.
    if (!QFileInfo::exists(kArpScan)) return true;
    // arp-scan spends over 4 minutes on a /16: once is enough there.
    const int arpScans = scenario.prefixLength >= 20 ? times : 1;
    for (int i = 0; i < arpScans; ++i) {
        lan.flushNeighbours();
        const TimedRun a = arpScan(lan, 600000);
        // A failed or unfinished arp-scan is listed as a problem and adds no time.
        if (!a.finished || a.exitCode != 0) {
            w.problems << QStringLiteral("arp-scan: exit %1 %2").arg(a.exitCode).arg(a.error);
            continue;
        }
        w.arpScanMs.append(double(a.totalNs) / 1e6);
        // Only addresses that belong to the LAN count, so replies from outside it are not counted.
        const QSet<QString> found = arpScanAddresses(a) & live;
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
    // The heading counts as three lines: the empty first line, the interface line and the column
    // line. With `lines` of 3 or fewer only the heading is written.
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

// Runs dz-bench-window on the stored reports `times` times, each under unshare --net in a network
// namespace of its own, with a 30-minute limit per run.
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
    // Only runs that finished with exit code 0 or 1 add a time. A failed run shrinks the list
    // rather than adding a value.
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

}  // namespace dz::bench
