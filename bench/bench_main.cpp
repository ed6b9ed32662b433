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
#include "figures.h"
#include "plot.h"
#include "report.h"
#include "runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace dz::bench;
using namespace dz::lan;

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

    QString headerText;
    QFile headerFile(header);
    if (!header.isEmpty() && headerFile.open(QIODevice::ReadOnly)) headerText = QString::fromUtf8(headerFile.readAll());
    const QString report =
        reportText(headerText, lans, wides, vendorSection(bench.buildDir, bench.runs), reads, bench.runs,
                   svg.isEmpty() ? QString() : QFileInfo(svg).fileName());

    if (!writeFile(out, report.toUtf8())) {
        say(QStringLiteral("cannot write %1").arg(out));
        return 1;
    }
    if (!svg.isEmpty() && !writeFile(svg, svgPlot(lans).toUtf8())) say(QStringLiteral("cannot write %1").arg(svg));
    say(QStringLiteral("wrote %1").arg(out));
    return 0;
}
