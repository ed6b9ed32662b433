// The process's private folder for capture and marker files.
#pragma once

#include <QString>

namespace dz {

// The process's private folder for capture and marker files (mode 0700),
// made on first use under $TMPDIR when that names a usable folder, else under
// the system's temporary folder, and removed when the program ends.  Empty
// when no such folder can be made; privateFolderError() then says why.
QString privateFolder();
QString privateFolderError();
// The folder the private folder is made in: $TMPDIR when it names an
// existing folder we may write into, else the system's temporary folder.
QString privateFolderBase();
// Removes the private folder and the files in it; async-signal-safe, for a
// process that ends at once.
void removePrivateFolderNow();

}  // namespace dz
