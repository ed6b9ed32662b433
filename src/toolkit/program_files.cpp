/*
 * Reports the build's version numbers and finds the program's own files, trying beside the
 * executable first, then the install-relative place for that kind of file.
 */
#include "toolkit/program_files.h"

#include "toolkit/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dz {

Version programVersion()
{
    return Version{DZ_VERSION_MAJOR, DZ_VERSION_MINOR, DZ_VERSION_PATCH};
}

QString packageVersion()
{
    return QStringLiteral(DZ_PACKAGE_VERSION);
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString programFileIn(const QString &folder, const QString &name, InstalledPlace where)
{
    const QString beside = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside)) return beside;
    const QLatin1String relative(where == InstalledPlace::Helper ? DZ_INSTALLED_HELPERS : DZ_INSTALLED_DATA);
    const QString installed = QDir::cleanPath(folder + QLatin1Char('/') + relative + QLatin1Char('/') + name);
    // When the file is neither beside the program nor installed, the beside path is returned, so
    // callers report the usual path of the missing file.
    return QFileInfo::exists(installed) ? installed : beside;
}

QString programFile(const QString &name, InstalledPlace where)
{
    return programFileIn(programFolder(), name, where);
}

}  // namespace dz
