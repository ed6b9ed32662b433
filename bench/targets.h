// The targets the benchmark checks, each with what was measured and by how
// much it was met or missed.
#pragma once

#include "figures.h"

namespace dz::bench {

struct Target {
    QString what;
    QString measured;
    bool met = false;
    QString note;
};

QVector<Target> targets(const QVector<LanFigures> &lans, const QVector<ReadFigures> &reads);
// The targets of the wide LANs, added to `t`.
void wideTargets(const QVector<WideFigures> &wides, QVector<Target> &t);

}  // namespace dz::bench
