/*
 * Judges the measured figures against fixed limits and returns one Target per check: what was
 * aimed at, what was measured, whether it was met, and a note. targets finds variants by exact
 * name ("basic", "advanced", "advanced, host names", "quick") and LANs by name ("small",
 * "crowded", "silent64"). LANs missing a named variant are skipped for that check. wideTargets
 * adds checks only for the wide LANs named "wide" and "linklocal". Both append in a fixed order,
 * and the report lists the rows in that order.
 */
#include "targets.h"

#include "lan/scenario.h"
#include "scan/search.h"

namespace dz::bench {

using lan::kResolverTimeoutSeconds;

namespace {

// The targets.
constexpr double kOverheadTargetMs[] = {250, 500};  // small, crowded
// Used both for the stall over all window searches and for the small LAN's quick window search.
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

// Returns the first variant with exactly this name, or null. The pointer points into lan.variants.
const VariantFigures *variantNamed(const LanFigures &lan, const QString &name)
{
    for (const VariantFigures &v : lan.variants)
        if (v.variant.name == name) return &v;
    return nullptr;
}

}  // namespace

QVector<Target> targets(const QVector<LanFigures> &lans, const QVector<ReadFigures> &reads)
{
    QVector<Target> t;
    // Gives an empty note when the limit is met, otherwise the excess with three decimals.
    // Overhead 0.612 s against 0.5 s gives "missed by 0.112 s".
    auto by = [](double measured, double limit, const QString &unit) {
        return measured <= limit ? QString()
                                 : QStringLiteral("missed by %1 %2").arg(measured - limit, 0, 'f', 3).arg(unit);
    };
    for (const LanFigures &lan : lans) {
        const VariantFigures *basic = variantNamed(lan, QStringLiteral("basic"));
        if (!basic) continue;
        // Index 1 (500 ms) applies to the crowded LAN only; every other LAN gets 250 ms.
        const double limit = kOverheadTargetMs[lan.name == QLatin1String("crowded") ? 1 : 0];
        const double overhead = median(basic->of(&SearchFigures::overheadMs));
        t.append(
            {QStringLiteral("Overhead beyond the deliberate pauses, %1 LAN ≤ %2 s").arg(lan.name).arg(limit / 1000),
             QStringLiteral("%1 s (median; worst run %2 s)")
                 .arg(seconds(overhead), seconds(maximum(basic->of(&SearchFigures::overheadMs)))),
             overhead <= limit, by(overhead / 1000, limit / 1000, QStringLiteral("s"))});
    }
    // The worst stall starts at 0 with no name, and NaN maxima are skipped. If no window has
    // figures, the row shows 0 ms.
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
    // This check covers only LANs with both advanced variants. It compares the difference of the
    // two median totals against one resolver timeout in ms; the arp stage's own difference is
    // shown for context only.
    for (const LanFigures &lan : lans) {
        const VariantFigures *plain = variantNamed(lan, QStringLiteral("advanced"));
        const VariantFigures *names = variantNamed(lan, QStringLiteral("advanced, host names"));
        if (!plain || !names) continue;
        const double extra = median(names->of(&SearchFigures::totalMs)) - median(plain->of(&SearchFigures::totalMs));
        const QString read = QLatin1String(kStageArp);
        const double readExtra = median(names->stage(read)) - median(plain->stage(read));
        const double limit = kResolverTimeoutSeconds * 1000.0;
        t.append({QStringLiteral("Host names on the %1 LAN, resolver never answers: ≤ one resolver timeout (%2 s) "
                                 "more than without names")
                      .arg(lan.name)
                      .arg(kResolverTimeoutSeconds),
                  QStringLiteral("%1 s more (medians; the arp stage alone %2 s more)")
                      .arg(seconds(extra), seconds(readExtra)),
                  extra <= limit, by(extra / 1000, limit / 1000, QStringLiteral("s"))});
    }
    // Refused attempts are pooled from the basic runs of all LANs. Met needs at least one such
    // attempt, and the worst of them within 300 ms.
    QVector<double> refused;
    for (const LanFigures &lan : lans)
        if (const VariantFigures *basic = variantNamed(lan, QStringLiteral("basic")))
            for (const SearchFigures &f : basic->runs)
                for (const Attempt &a : f.attempts)
                    if (a.behaviour == TcpBehaviour::Refuse) refused.append(a.ms);
    t.append({QStringLiteral("A refused connection attempt ≤ %1 s with its %2 ms pause")
                  .arg(kRefusedTargetMs / 1000)
                  .arg(attemptPauseMs()),
              QStringLiteral("%1 s median, %2 s worst of %3")
                  .arg(seconds(median(refused)), seconds(maximum(refused)))
                  .arg(refused.size()),
              !refused.isEmpty() && maximum(refused) <= kRefusedTargetMs,
              by(maximum(refused) / 1000, kRefusedTargetMs / 1000, QStringLiteral("s"))});
    for (const LanFigures &lan : lans) {
        const VariantFigures *basic = variantNamed(lan, QStringLiteral("basic"));
        if (!basic) continue;
        // The worst run's peak must stay strictly below 60 MB.
        const double peak = maximum(basic->of(&SearchFigures::rssMb));
        t.append(
            {QStringLiteral("Peak memory of a console search, %1 LAN < %2 MB").arg(lan.name).arg(kPeakMemoryTargetMb),
             QStringLiteral("%1 MB (worst run)").arg(peak, 0, 'f', 1), peak < kPeakMemoryTargetMb,
             by(peak, kPeakMemoryTargetMb, QStringLiteral("MB"))});
    }
    for (const LanFigures &lan : lans) {
        const VariantFigures *quick = variantNamed(lan, QStringLiteral("quick"));
        // Skipped when the LAN has no quick variant or arp-scan and nmap did not run.
        if (!quick || !lan.toolsRan) continue;
        const double m = median(quick->of(&SearchFigures::totalMs));
        auto margin = [](double measured, double limit, bool met) {
            return met ? QStringLiteral("%1 s to spare").arg(seconds(limit - measured))
                       : QStringLiteral("missed by %1 s").arg(seconds(measured - limit));
        };
        // The quick search's median against `share` of another tool's.
        auto againstTool = [&](const QString &what, double tool, double share) {
            // For example, an arp-scan median of 2000 ms with share 0.6 gives a limit of 1200 ms,
            // so a quick median of 900 ms meets it.
            const double limit = tool * share;
            const bool met = m <= limit;
            t.append({what,
                      QStringLiteral("%1 s against %2 s (ratio %3; limit %4 s)")
                          .arg(seconds(m), seconds(tool))
                          .arg(m / tool, 0, 'f', 2)
                          .arg(seconds(limit)),
                      met, margin(m, limit, met)});
        };
        // Only the small LAN is compared with arp-scan and only the crowded one with nmap. Other
        // LANs get no row here.
        if (lan.name == QLatin1String("small"))
            againstTool(QStringLiteral("Quick search, small LAN: median ≤ %1 × `arp-scan --localnet`'s in the same run")
                            .arg(kQuickShareOfArpScan),
                        median(lan.tools.arpScanMs), kQuickShareOfArpScan);
        else if (lan.name == QLatin1String("crowded"))
            againstTool(QStringLiteral("Quick search, crowded LAN: median ≤ %1 × (`nmap -sn` plus the port scan)")
                            .arg(kQuickShareOfNmap),
                        median(lan.tools.nmapTotalMs), kQuickShareOfNmap);
    }
    for (const LanFigures &lan : lans) {
        if (lan.name == QLatin1String("small"))
            for (const WindowFigures &w : lan.windows) {
                // Only the "window, quick" search with at least one run is judged.
                if (w.name != QLatin1String("window, quick") || w.searchMs.isEmpty()) continue;
                const double m = median(w.searchMs);
                const double stall = maximum(w.gapMs);
                // Both parts must hold: a median strictly under 2 s and a longest stall of at most
                // 50 ms. A miss notes both figures.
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
                    if (isMakerMac(d.mac)) ++makers;
                // fewest starts at the number of maker devices, and a failed run counts as 0
                // devices. With 64 maker devices and one failed run, fewest becomes 0 and the note
                // reads "devices missing" whatever the time.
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

// The targets of the wide LANs.
void wideTargets(const QVector<WideFigures> &wides, QVector<Target> &t)
{
    for (const WideFigures &w : wides) {
        if (w.name == QLatin1String("wide")) {
            // Starts false when there are no searches. Every search then needs at least one run,
            // and its worst run must reach the full host and device counts.
            bool all = !w.searches.isEmpty();
            QStringList measured;
            for (const auto &search : w.searches) {
                // The worst counts start at the totals and only go down through qMin, so a run
                // finding more than the totals never raises them.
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
                // The limit is half of arp-scan's median: an arp-scan median of 40 s allows the
                // quick search 20 s.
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
                // Found means every run listed exactly w.devices devices.
                found = found && r.devices == w.devices;
            }
            // 180000 ms is the 3 minutes in the target. Met needs the device found in every run
            // and a median under that limit.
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

}  // namespace dz::bench
