#include "toolkit/log.h"

namespace dz {

// Debug messages only with logging switched on.
Q_LOGGING_CATEGORY(lcToolkit, "dz.toolkit", QtWarningMsg)

}  // namespace dz
