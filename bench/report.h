// The benchmark's report: one Markdown text with the targets, a section per
// LAN (stage tables, connection attempts, the window, the other tools), the
// wide LANs, the stored reads and every run.
#pragma once

#include "figures.h"

namespace dz::bench {

// A Markdown table; the first column left-aligned, the others right.
QString table(const QStringList &head, const QVector<QStringList> &rows);

// The stage columns that some variant of the LANs has, in their order.
QStringList stagesOf(const QVector<LanFigures> &lans);

// The parse of the makers' registries (dz-bench-vendors in `buildDir`, at
// least five runs), as a report section.
QString vendorSection(const QString &buildDir, int runs);

// The whole report: `header` (Markdown) first; `vendors` the section of
// vendorSection; `svgName` the plot beside it, if any.
QString reportText(const QString &header, const QVector<LanFigures> &lans, const QVector<WideFigures> &wides,
                   const QString &vendors, const QVector<ReadFigures> &reads, int runs, const QString &svgName);

}  // namespace dz::bench
