// The per-user settings store: text values addressed by application, section
// and key, in an INI file of the user's configuration folder.
#pragma once

#include <QString>

namespace dz {

class SettingsStore {
public:
    // The store of `application` ("<config folder>/<application>.ini"); a
    // non-empty `path` names the file directly.
    explicit SettingsStore(QString path = QString());
    QString path() const { return path_; }
    // The value, or `defaultValue` when it is missing or the file cannot be read.
    QString get(const QString &application, const QString &section, const QString &key,
                const QString &defaultValue = QString()) const;
    // Writes and syncs at once; false when the file could not be written
    // (the other values are kept as they were).
    bool save(const QString &application, const QString &section, const QString &key, const QString &value);

private:
    QString fileFor(const QString &application) const;
    QString path_;
};

}  // namespace dz
