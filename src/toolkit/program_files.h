// The program's version, its folder and where it finds its own files (the
// helper programs and the documents), beside itself or installed.
#pragma once

#include <QString>

namespace dz {

// The program's version: the package's (the build's project version), as
// its three numbers and as text ("1.2.0").
struct Version {
    int major = 0;
    int minor = 0;
    int revision = 0;
};
Version programVersion();
QString packageVersion();
// The folder the program was started from.
QString programFolder();

// Where an installed program keeps its own files, relative to its folder
// (set at configure time from the install directories, so a moved prefix
// still works).
enum class InstalledPlace {
    Helper,  // helper programs: <prefix>/libexec/dezovirad
    Data,    // documents: <prefix>/share/dezovirad
};
// The program's own file `name`: beside the program when it is there (the
// build folder), else in the installed place `where` when it is there, else
// the path beside the program (so a missing file keeps its usual path).
QString programFile(const QString &name, InstalledPlace where);
// The same lookup from the program folder `folder`.
QString programFileIn(const QString &folder, const QString &name, InstalledPlace where);

}  // namespace dz
