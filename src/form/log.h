// The library's logging category, "dz.form": failures it keeps silent on
// purpose (the status window), to be seen with logging switched on:
// QT_LOGGING_RULES="dz.form.debug=true" (or "dz.*.debug=true").
#pragma once

#include <QLoggingCategory>

namespace dz {

Q_DECLARE_LOGGING_CATEGORY(lcForm)

}  // namespace dz
