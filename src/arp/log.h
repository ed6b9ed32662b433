// The library's logging category, "dz.arp": failures it keeps silent on
// purpose (the ARP table's reads and the sweep), to be seen with logging switched on:
// QT_LOGGING_RULES="dz.arp.debug=true" (or "dz.*.debug=true").
#pragma once

#include <QLoggingCategory>

namespace dz {

Q_DECLARE_LOGGING_CATEGORY(lcArp)

}  // namespace dz
