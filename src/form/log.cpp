#include "form/log.h"

namespace dz {

// Debug messages only with logging switched on.
Q_LOGGING_CATEGORY(lcForm, "dz.form", QtWarningMsg)

}  // namespace dz
