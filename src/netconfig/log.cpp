#include "netconfig/log.h"

namespace dz {

// Debug messages only with logging switched on.
Q_LOGGING_CATEGORY(lcNetconfig, "dz.netconfig", QtWarningMsg)

}  // namespace dz
