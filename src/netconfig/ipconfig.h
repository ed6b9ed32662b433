// Cutting a value out of an ipconfig report by its label.
#pragma once

#include <QString>

namespace dz {

// The dotted value after the first colon that follows the first `strSearch`
// in `report` (the text of TextreServed), or empty.
QString fIpConFig(const QString &report, const QString &strSearch);

}  // namespace dz
