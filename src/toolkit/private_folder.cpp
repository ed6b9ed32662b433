/*
 * Makes the process's private temporary folder lazily, once, and keeps a raw copy of its path for
 * removal from a signal handler. folderState builds the QTemporaryDir on first call, falling back
 * from privateFolderBase() to /tmp, and records an error text instead when both fail. The path is
 * copied into a fixed buffer and only then flagged ready; removePrivateFolderNow reads just that
 * buffer and flag, using plain system calls.
 */
#include "toolkit/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <memory>

namespace dz {

namespace {

// The folder's path for removePrivateFolderNow(), written before it is
// marked ready so that a signal handler never reads half a path.
char folderPathNative[4096];
volatile std::sig_atomic_t folderReady = 0;

struct PrivateFolder {
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
};

PrivateFolder &folderState()
{
    static PrivateFolder state = [] {
        PrivateFolder made;
        // A $TMPDIR in which no folder can be made counts as unusable too.
        QString base = privateFolderBase();
        made.dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("dezovirad-XXXXXX")));
        // The /tmp retry runs only when the first base was something else, so /tmp is never tried
        // twice.
        if (!made.dir->isValid() && base != QLatin1String("/tmp")) {
            base = QStringLiteral("/tmp");
            made.dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("dezovirad-XXXXXX")));
        }
        if (!made.dir->isValid()) {
            made.error = QStringLiteral("Cannot create a private temporary folder in %1: %2")
                             .arg(QDir::toNativeSeparators(base), made.dir->errorString());
            // The invalid QTemporaryDir is dropped, so privateFolder() sees a null dir and returns
            // an empty string.
            made.dir.reset();
            return made;
        }
        const QByteArray native = QFile::encodeName(made.dir->path());
        if (native.size() < qsizetype(sizeof folderPathNative)) {
            std::memcpy(folderPathNative, native.constData(), size_t(native.size()) + 1);
            folderReady = 1;
        }
        return made;
    }();
    return state;
}

}  // namespace

QString privateFolderBase()
{
    const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
    if (!fromEnvironment.isEmpty()) {
        const QFileInfo info(fromEnvironment);
        // $TMPDIR counts only when it is absolute, an existing folder, and writable and searchable
        // by this process; TMPDIR=tmp, being relative, falls back to /tmp.
        if (info.isAbsolute() && info.isDir() &&
            ::access(QFile::encodeName(fromEnvironment).constData(), W_OK | X_OK) == 0)
            return fromEnvironment;
    }
    return QStringLiteral("/tmp");
}

QString privateFolder()
{
    const PrivateFolder &state = folderState();
    return state.dir ? state.dir->path() : QString();
}

QString privateFolderError()
{
    return folderState().error;
}

void removePrivateFolderNow()
{
    if (!folderReady) return;
    // The folder holds plain files only; getdents64 and unlinkat are system
    // calls, safe in a signal handler (opendir/readdir are not).
    const int dir = ::open(folderPathNative, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        alignas(8) char buffer[4096];
        long got;
        // getdents64 fills the buffer with packed records; the loop stops when it returns 0 at the
        // end of the folder or -1 on error.
        while ((got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < got;) {
                struct Entry {
                    ino64_t inode;
                    off64_t next;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto *entry = reinterpret_cast<const Entry *>(buffer + at);
                const char *name = buffer + at + offsetof(Entry, name);
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(dir, name, 0);
                // Each record's length field is the step to the next record within the bytes
                // returned.
                at += entry->length;
            }
        }
        ::close(dir);
    }
    ::rmdir(folderPathNative);
}

}  // namespace dz
