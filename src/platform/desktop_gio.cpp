// The desktop's file associations through GIO: the freedesktop MIME database
// gives the file's type, the default application for that type its program.
#include "platform/desktop.h"

#include <QFile>
#include <QProcess>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace dz::desktop {

QString FindExecutable(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    GFile *file = g_file_new_for_path(native.constData());
    GError *error = nullptr;
    GAppInfo *app = g_file_query_default_handler(file, nullptr, &error);
    QString executable;
    if (app) {
        if (const char *program = g_app_info_get_executable(app)) executable = QFile::decodeName(program);
        g_object_unref(app);
    }
    if (error) g_error_free(error);
    g_object_unref(file);
    return executable;
}

bool StartProgram(const QString &program, const QString &argument)
{
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments({argument});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

}  // namespace dz::desktop
