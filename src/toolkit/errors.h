// The run-time failures the routines report with a code ("GetIP error"), and
// the codes they use.
#pragma once

#include <QString>
#include <stdexcept>

namespace dz {

// A run-time failure with a code, as the routines report them.
struct RuntimeError : std::runtime_error {
    RuntimeError(int code, const QString &description)
        : std::runtime_error(description.toStdString()), code(code), description(description)
    {
    }
    int code;
    QString description;
};
constexpr int kErrFileNotFound = 53;
constexpr int kErrPermissionDenied = 70;
constexpr int kErrPathAccess = 75;
constexpr int kErrDeviceIO = 57;

}  // namespace dz
