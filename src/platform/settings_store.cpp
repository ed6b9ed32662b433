/*
 * Reads and writes single text values in INI files through QSettings. Each call opens the file
 * anew, so no state is kept between calls except the fixed path.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace dz {

SettingsStore::SettingsStore(QString path) : path_(std::move(path)) {}

QString SettingsStore::fileFor(const QString &application) const
{
    // A fixed path wins for every application, so all applications then share that one file.
    if (!path_.isEmpty()) return path_;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(application + QStringLiteral(".ini"));
}

QString SettingsStore::get(const QString &application, const QString &section, const QString &key,
                           const QString &defaultValue) const
{
    QSettings settings(fileFor(application), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return defaultValue;
    // The section becomes the INI group: section "Net" and key "Port" read Port under [Net].
    const QVariant value = settings.value(section + QLatin1Char('/') + key);
    return value.isValid() ? value.toString() : defaultValue;
}

bool SettingsStore::save(const QString &application, const QString &section, const QString &key, const QString &value)
{
    const QString file = fileFor(application);
    // The folder is created first so that the first save into a new configuration folder has
    // somewhere to write.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return false;
    settings.setValue(section + QLatin1Char('/') + key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace dz
