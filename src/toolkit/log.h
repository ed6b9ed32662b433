// The library's logging category, "dz.toolkit": failures it keeps silent on
// purpose (the status window), to be seen with logging switched on:
// QT_LOGGING_RULES="dz.toolkit.debug=true" (or "dz.*.debug=true").
#pragma once

#include <QLoggingCategory>

namespace dz {

Q_DECLARE_LOGGING_CATEGORY(lcToolkit)

}  // namespace dz
