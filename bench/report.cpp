/*
 * Turns the benchmark's collected figures into one Markdown report. reportText puts the parts in a
 * fixed order: the targets table (from targets, then wideTargets appended to the same list), an
 * optional plot link, a lanSection per LAN, a wideSection per wide LAN, the vendor text it is
 * given, the stored reads and a list of every run. Every table goes through table, and stagesOf
 * picks which stage columns a LAN's table shows. vendorSection starts its own processes and
 * returns finished text, so it has to run before reportText, which only inserts that text.
 */
#include "report.h"

#include "targets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>

namespace dz::bench {

// Builds the header row, then a separator row, then one line per row. Row widths are not checked
// against the header, so a short row just yields a short Markdown line. For example, head {a, b}
// and no rows give "| a | b |" and "|---|---:|".
QString table(const QStringList &head, const QVector<QStringList> &rows)
{
    QString t = QStringLiteral("| ") + head.join(QStringLiteral(" | ")) + QStringLiteral(" |\n|");
    // Markdown alignment: "---|" leaves the first column left-aligned and "---:|" right-aligns
    // every other column, which suits the numeric cells.
    for (int i = 0; i < head.size(); ++i) t += i == 0 ? QStringLiteral("---|") : QStringLiteral("---:|");
    t += QLatin1Char('\n');
    for (const QStringList &r : rows)
        t += QStringLiteral("| ") + r.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    return t;
}

// The outer loop runs over stageColumns(), so the result keeps that order whatever order the
// variants list their stages in. A stage is kept once, as soon as any variant of any LAN has a
// non-empty list of figures for it.
QStringList stagesOf(const QVector<LanFigures> &lans)
{
    QStringList stages;
    for (const QString &stage : stageColumns())
        for (const LanFigures &lan : lans)
            for (const VariantFigures &v : lan.variants)
                if (!v.stage(stage).isEmpty() && !stages.contains(stage)) stages << stage;
    return stages;
}

namespace {

// Builds one LAN's section in a fixed order: the summary line, the console table, the tables of
// stages the program itself reports, the connection attempts of the first variant, the window
// runs, then either the other tools or a line saying they were not run.
QString lanSection(const LanFigures &lan, int runs)
{
    QString s = QStringLiteral("## LAN \"%1\"\n\n").arg(lan.name);
    // The host count is every device in the scenario. This count covers only those whose MAC
    // passes isMakerMac.
    int devices = 0;
    for (const ScenarioDevice &d : lan.scenario.devices)
        if (isMakerMac(d.mac)) ++devices;
    // The chained arg calls each fill the lowest remaining placeholder: the two integer calls fill
    // %1 and %2, then the multi-string call fills %3 to %6.
    s += QStringLiteral(
             "%1 hosts besides the program's own, %2 of them the maker's devices (`bench/scenarios/%3.txt`); "
             "LAN built in %4 s; load average %5 before, %6 after.\n\n")
             .arg(lan.scenario.devices.size())
             .arg(devices)
             .arg(lan.name, seconds(lan.buildMs), lan.loadBefore, lan.loadAfter);

    s += QStringLiteral("### Console searches (median of %1 runs, seconds)\n\n").arg(runs);
    // Columns are limited to stages this LAN's variants actually have, so the table has no stage
    // column that is empty everywhere.
    const QStringList stages = stagesOf({lan});
    QStringList head{QStringLiteral("variant"), QStringLiteral("search")};
    head += stages;
    head += {QStringLiteral("deliberate pauses"), QStringLiteral("overhead"), QStringLiteral("overhead max"),
             QStringLiteral("peak MB (max)"),     QStringLiteral("ARP rows"), QStringLiteral("devices listed")};
    QVector<QStringList> rows;
    for (const VariantFigures &v : lan.variants) {
        // The variant's arguments, when it has any, follow its name in backticks; for example
        // "quick (`--quick --stage-times`)".
        QStringList r{v.variant.name + (v.variant.args.isEmpty()
                                            ? QString()
                                            : QStringLiteral(" (`%1`)").arg(v.variant.args.join(QLatin1Char(' ')))),
                      seconds(median(v.of(&SearchFigures::totalMs)))};
        for (const QString &stage : stages) r << seconds(median(v.stage(stage)));
        r << seconds(median(v.of(&SearchFigures::deliberateMs))) << seconds(median(v.of(&SearchFigures::overheadMs)))
          << seconds(maximum(v.of(&SearchFigures::overheadMs)))
          << QString::number(maximum(v.of(&SearchFigures::rssMb)), 'f', 1);
        // ARP rows and devices listed come from the last run only, not from a median. With no runs
        // both cells stay empty.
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
        // Only where the program noted stages inside its own (the sweep's
        // settle wait, the early visits …): the others are the table above.
        const QStringList names = v.programStages();
        const QStringList columns = stageColumns();
        // all_of is true on an empty list, so a variant with no program-reported stages is skipped
        // along with one whose stages all appear as table columns. Only a stage name outside
        // stageColumns() earns a table of its own.
        if (std::all_of(names.begin(), names.end(), [&](const QString &n) { return columns.contains(n); })) continue;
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
        // The notes are read from the last run only. A stage is noted only when its note is
        // non-empty.
        if (last)
            for (const QString &n : names)
                if (!last->programStageNotes.value(n).isEmpty())
                    notes << QStringLiteral("%1: %2").arg(n, last->programStageNotes.value(n));
        if (!notes.isEmpty())
            s += QStringLiteral("The program's notes in the last run: %1.\n\n").arg(notes.join(QStringLiteral("; ")));
    }

    // Connection attempts of the basic search.
    if (!lan.variants.isEmpty()) {
        // Only the LAN's first variant is used, whatever its name.
        const VariantFigures &basic = lan.variants.first();
        QMap<QString, QVector<double>> times;
        QMap<QString, QString> behaviours;
        QStringList order;
        // Attempts are keyed by "host:port" and pooled across every run. `order` keeps the order
        // in which each key was first seen, because a QMap would sort the keys. Times pile up per
        // key, and the device behaviour shown is the one from the latest attempt.
        for (const SearchFigures &f : basic.runs)
            for (const Attempt &a : f.attempts) {
                const QString key = a.host + QLatin1Char(':') + a.port;
                if (!order.contains(key)) order << key;
                times[key].append(a.ms);
                behaviours[key] = tcpBehaviourName(a.behaviour);
            }
        QVector<QStringList> attempts;
        for (const QString &key : order)
            attempts.append(
                {key, behaviours.value(key), seconds(median(times.value(key))), seconds(maximum(times.value(key)))});
        s += QStringLiteral(
                 "Connection attempts of the basic search, from \"Connecting to …\" (before the %1 ms "
                 "pause) to \"Trying to connect to …\" (seconds):\n\n")
                 .arg(attemptPauseMs());
        s += table({QStringLiteral("address:port"), QStringLiteral("device"), QStringLiteral("median"),
                    QStringLiteral("max")},
                   attempts) +
             QLatin1Char('\n');
    }

    // The window section appears only when window runs were recorded for this LAN.
    if (!lan.windows.isEmpty()) {
        s += QStringLiteral("### The window on the offscreen platform (seconds; longest stall in ms, worst run)\n\n");
        QVector<QStringList> w;
        // One row per window search: how many runs, the median time, the longest stall over all
        // its runs (one decimal), the ARP rows and devices as stored, and its problems.
        for (const WindowFigures &f : lan.windows)
            w.append({f.name, QString::number(f.searchMs.size()), seconds(median(f.searchMs)),
                      QString::number(maximum(f.gapMs), 'f', 1), QString::number(f.arpRows), QString::number(f.devices),
                      f.problems.join(QStringLiteral("; "))});
        s += table({QStringLiteral("search"), QStringLiteral("runs"), QStringLiteral("median"),
                    QStringLiteral("longest stall ms"), QStringLiteral("ARP rows"), QStringLiteral("devices"),
                    QStringLiteral("notes")},
                   w) +
             QLatin1Char('\n');
        // Stage lines are added only for window searches whose name contains "quick" and that
        // recorded stages.
        for (const WindowFigures &f : lan.windows)
            if (f.name.contains(QLatin1String("quick")) && !f.stages.isEmpty())
                s += QStringLiteral("Stages of the last \"%1\" run: %2.\n\n")
                         .arg(f.name, f.stages.join(QStringLiteral("; ")));
    }

    if (lan.toolsRan) {
        const ToolFigures &t = lan.tools;
        // The run count in the heading is the number of arp-scan times recorded.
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
        // Gives a dash when either median is NaN or the divisor is not positive. Otherwise the
        // ratio has two decimals: a search of 1200 ms against arp-scan's 2000 ms gives "0.60".
        auto ratio = [](double a, double b) {
            return qIsNaN(a) || qIsNaN(b) || b <= 0 ? QStringLiteral("–") : QString::number(a / b, 'f', 2);
        };
        for (const VariantFigures &v : lan.variants) {
            // Variants marked fixedPauses are left out, as the table's heading says.
            if (v.variant.fixedPauses) continue;
            const double m = median(v.of(&SearchFigures::totalMs));
            ratios.append({v.variant.name, seconds(m), ratio(m, arpScan), ratio(m, nmap)});
        }
        // The comparison table appears only when at least one variant had no fixed pauses.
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

// The section for a wide LAN: one row per search, taken from the (name, runs) pairs in w.searches,
// then an arp-scan row when arp-scan ran.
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
        // Each run adds "hosts / devices" in run order. Diagnosis codes are pooled across runs
        // without duplicates, in the order they were first seen.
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
    // arpScanHosts is overwritten by each successful arp-scan in runWide, so the hosts cell shows
    // the last one, as its label says.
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

}  // namespace

// The parse of the IEEE registries that names the makers, as its own process
// (dz-bench-vendors) `runs` times: time, heap held, growth of the resident set.
QString vendorSection(const QString &buildDir, int runs)
{
    // Runs dz-bench-vendors at least five times, even when `runs` is smaller. Each run is a fresh
    // process reporting JSON on standard output. The first failure ends the loop.
    QVector<double> parseMs, heapKb, rssKb;
    QString entries, files, problem;
    for (int i = 0; i < qMax(runs, 5); ++i) {
        QProcess p;
        p.start(buildDir + QStringLiteral("/dz-bench-vendors"), {});
        // waitForFinished returns false when the process fails to start or the 60 s wait runs out.
        // A crash gives CrashExit. Both count as not finishing.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
            problem = QStringLiteral("dz-bench-vendors did not finish");
            break;
        }
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        // The exit code is checked only after the output has been parsed. A non-zero code ends the
        // loop with the registry message instead of using the figures.
        if (p.exitCode() != 0) {
            problem = QStringLiteral("no registry list could be read (is ieee-data installed?)");
            break;
        }
        parseMs.append(o.value(QStringLiteral("parse_ms")).toDouble());
        heapKb.append(o.value(QStringLiteral("heap_kb")).toDouble());
        rssKb.append(o.value(QStringLiteral("rss_growth_kb")).toDouble());
        // The entry count and the file list are overwritten on each run, so the last successful
        // run supplies them.
        entries = QString::number(o.value(QStringLiteral("entries")).toInt());
        QStringList names;
        for (const QJsonValue &f : o.value(QStringLiteral("files")).toArray()) names << f.toString();
        files = names.join(QStringLiteral(", "));
    }
    QString s = QStringLiteral("## The makers' names\n\n");
    // On any failure the section is just the heading and the problem. Figures from runs that
    // succeeded earlier are dropped.
    if (!problem.isEmpty()) return s + problem + QStringLiteral("\n\n");
    s += QStringLiteral(
             "One parse of %1 (%2 prefixes), each in a process of its own, %3 runs; a search waits "
             "for it only when its first address is listed.\n\n")
             .arg(files, entries)
             .arg(parseMs.size());
    s += table({QStringLiteral("parse ms (median)"), QStringLiteral("parse ms (worst)"),
                QStringLiteral("heap held, MB"), QStringLiteral("resident set growth, MB")},
               {{QString::number(median(parseMs), 'f', 1),
                 QString::number(maximum(parseMs), 'f', 1),
                 QString::number(median(heapKb) / 1024.0, 'f', 1), QString::number(median(rssKb) / 1024.0, 'f', 1)}});
    return s + QLatin1Char('\n');
}

// The part order is fixed: header, targets, plot, LAN sections, wide sections, vendors, stored
// reads, every run.
QString reportText(const QString &header, const QVector<LanFigures> &lans, const QVector<WideFigures> &wides,
                   const QString &vendors, const QVector<ReadFigures> &reads, int runs, const QString &svgName)
{
    QString report = header;
    report += QStringLiteral("\n## Targets\n\n");
    QVector<QStringList> rows;
    QVector<Target> allTargets = targets(lans, reads);
    // wideTargets appends to the same list, so the wide LANs' targets come after the others.
    wideTargets(wides, allTargets);
    for (const Target &t : allTargets)
        rows.append({t.what, t.measured, t.met ? QStringLiteral("met") : QStringLiteral("**missed**"), t.note});
    report += table({QStringLiteral("target"), QStringLiteral("measured"), QStringLiteral("result"),
                     QStringLiteral("by how much")},
                    rows) +
              QLatin1Char('\n');
    // The image line is added only when a plot name is given.
    if (!svgName.isEmpty()) report += QStringLiteral("![Stage times per LAN](%1)\n\n").arg(svgName);
    for (const LanFigures &lan : lans) report += lanSection(lan, runs);
    for (const WideFigures &w : wides) report += wideSection(w);
    report += vendors;
    report += QStringLiteral(
        "## Stored reads with the window shown\n\n"
        "`arp.txt` of N lines (three of them the heading), `ipconfig.txt` empty, basic view, "
        "no sweep, no probe; the console's time for the same read beside it.\n\n");
    QVector<QStringList> readRows;
    // One row per stored read: its line count, the window's run count, median time, longest stall
    // and ARP rows, and the median console time for the same read.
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
            // Each run gives "search / overhead / peak MB". The two-string arg fills %1 and %2,
            // then the numeric arg fills %3 with one decimal.
            for (const SearchFigures &f : v.runs)
                each << QStringLiteral("%1 / %2 / %3")
                            .arg(seconds(f.totalMs), seconds(f.overheadMs))
                            .arg(f.rssMb, 0, 'f', 1);
            report += QStringLiteral("- %1, %2: %3\n").arg(lan.name, v.variant.name, each.join(QStringLiteral("; ")));
        }
    return report;
}

}  // namespace dz::bench
