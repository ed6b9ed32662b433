// The library's logging category, "dz.netconfig": failures it keeps silent on
// purpose (the captures), to be seen with logging switched on:
// QT_LOGGING_RULES="dz.netconfig.debug=true" (or "dz.*.debug=true").
#pragma once

#include <QLoggingCategory>

namespace dz {

Q_DECLARE_LOGGING_CATEGORY(lcNetconfig)

}  // namespace dz
