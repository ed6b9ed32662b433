// The plot of the report: the stage medians of each LAN and variant as
// horizontal bars, in SVG.
#pragma once

#include "figures.h"

namespace dz::bench {

QString svgPlot(const QVector<LanFigures> &lans);

}  // namespace dz::bench
