// What the program needs from the desktop to open a device's page: the
// application associated with a file, and starting a program.
#pragma once

#include <QString>

namespace dz::desktop {

// The executable of the application that the desktop opens the file at
// `path` with by default; empty when there is none.
QString FindExecutable(const QString &path);

// Starts `program` with `argument` as its one argument, without a shell and
// without waiting for it; false when it could not be started.
bool StartProgram(const QString &program, const QString &argument);

}  // namespace dz::desktop
