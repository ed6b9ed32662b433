// The benchmark's runs: the console searches, the window and the other
// tools in each scenario LAN, the whole-subnet searches of the wide LANs, and
// the stored reads.
#pragma once

#include "figures.h"

namespace dz::bench {

using lan::ScenarioLan;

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
    QVector<Variant> variantsFor(const QString &lan) const;

    QString program_;
    QString marks_;
};

// A stored report of `lines` lines in all (three of them the heading).
QByteArray arpReport(int lines);
// The console's time for the stored read in `reportsDir`, `times` runs.
QVector<double> consoleRead(const QString &buildDir, const QString &reportsDir, int times);

}  // namespace dz::bench
