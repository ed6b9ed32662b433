/*
 * Runs arp-scan and nmap inside a LAN's host namespace and reads the figures out of their text
 * output. Each pass of otherTools first empties the LAN's neighbour cache, times arp-scan, empties
 * it again, sweeps with nmap -sn, then port-scans only the addresses whose hardware address
 * carries one of the maker's prefixes. Times are kept per run; host, device and open-port counts
 * come from the last successful run.
 */
#include "other_tools.h"

#include <QRegularExpression>

namespace dz::bench {

const QString kArpScan = QStringLiteral("/usr/sbin/arp-scan");
const QString kNmap = QStringLiteral("/usr/bin/nmap");

QStringList hostCommand(const ScenarioLan &lan)
{
    return {QStringLiteral("/usr/sbin/ip"), QStringLiteral("netns"), QStringLiteral("exec"), lan.hostNamespace()};
}

TimedRun arpScan(const ScenarioLan &lan, int boundMs)
{
    // The tool's own --localnet decides the range to probe from the host interface's address.
    return runTimed(hostCommand(lan) + QStringList{kArpScan, QStringLiteral("--localnet"), QStringLiteral("-I"),
                                                   lan::SimulatedLan::hostInterface()},
                    boundMs);
}

QSet<QString> arpScanAddresses(const TimedRun &run)
{
    // A result line starts with a dotted address and a 17-character lower-case hardware address;
    // the set drops duplicate replies.
    static const QRegularExpression line(QStringLiteral("^(\\d+\\.\\d+\\.\\d+\\.\\d+)\\s+[0-9a-f:]{17}"),
                                         QRegularExpression::MultilineOption);
    QSet<QString> found;
    for (auto it = line.globalMatch(QString::fromLocal8Bit(run.out)); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

ToolFigures otherTools(ScenarioLan &scenarioLan, int runs)
{
    ToolFigures t;
    const QStringList inHost = hostCommand(scenarioLan);
    static const QRegularExpression report(QStringLiteral("^Nmap scan report for (\\S+)$"));
    static const QRegularExpression macLine(QStringLiteral("^MAC Address: ([0-9A-F:]{17})"));
    static const QRegularExpression openPort(QStringLiteral("^(\\d+)/tcp\\s+open\\b"));
    for (int i = 0; i < runs; ++i) {
        // Flushed before each tool so neither starts with addresses the previous one resolved.
        scenarioLan.flushNeighbours();
        const TimedRun a = arpScan(scenarioLan, 60000);
        // A failed arp-scan is noted, but the nmap runs of the same pass still go ahead.
        if (a.finished && a.exitCode == 0) {
            t.arpScanMs.append(double(a.totalNs) / 1e6);
            t.arpScanHosts = arpScanAddresses(a).size();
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
            // With -n the report line holds a bare address, which the pattern captures whole and
            // keeps for the MAC line that follows.
            if (m.hasMatch()) {
                current = m.captured(1);
                ++hosts;
                continue;
            }
            m = macLine.match(line.trimmed());
            // Only hosts whose MAC matches a maker prefix go on to the port scan.
            if (m.hasMatch() && isMakerMac(m.captured(1))) devices << current;
        }
        t.nmapHosts = hosts;
        t.nmapDevices = devices.size();
        double portsMs = 0;
        // With no device found the port scan is skipped and counts as 0 ms.
        if (!devices.isEmpty()) {
            const TimedRun ports = runTimed(
                inHost +
                    QStringList{kNmap, QStringLiteral("-n"), QStringLiteral("-p"), QStringLiteral("80,8000,8899")} +
                    devices,
                120000);
            if (!ports.finished || ports.exitCode != 0) {
                t.problems << QStringLiteral("nmap -p: exit %1 %2").arg(ports.exitCode).arg(ports.error);
                // A failed port scan drops the whole pass: neither its sweep nor its total time is
                // appended.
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
        // The total is the sweep plus the port scan, matching what the program does in one search.
        t.nmapSweepMs.append(double(sweep.totalNs) / 1e6);
        t.nmapPortsMs.append(portsMs);
        t.nmapTotalMs.append(double(sweep.totalNs) / 1e6 + portsMs);
    }
    // Medians of the successful passes; a tool with none shows a dash.
    say(QStringLiteral("  arp-scan %1 ms (%2 hosts), nmap %3 ms (%4 hosts, %5 devices)")
            .arg(ms(median(t.arpScanMs)))
            .arg(t.arpScanHosts)
            .arg(ms(median(t.nmapTotalMs)))
            .arg(t.nmapHosts)
            .arg(t.nmapDevices));
    return t;
}

}  // namespace dz::bench
