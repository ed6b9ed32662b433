#include "arp/log.h"

namespace dz {

// Debug messages only with logging switched on.
Q_LOGGING_CATEGORY(lcArp, "dz.arp", QtWarningMsg)

}  // namespace dz
