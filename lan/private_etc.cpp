#include "lan/private_etc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dz::lan {

namespace {

const char *const kBindTargets[] = {"hosts", "resolv.conf", "nsswitch.conf"};
constexpr auto kFolderPrefix = "dz-etc-";
// Tells the program started again which folder it has to remove at exit.
constexpr auto kFolderVariable = "DZ_PRIVATE_ETC_FOLDER";

std::string folderToRemove;

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

bool exists(const std::string &path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Folders of processes that ended without removing theirs (killed): in the
// system's view they are empty folders.
void removeLeftFolders(const std::string &parent)
{
    DIR *dir = ::opendir(parent.c_str());
    if (!dir) return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), nullptr, 10);
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::rmdir((parent + '/' + name).c_str());
    }
    ::closedir(dir);
}

void removeFolder()
{
    if (folderToRemove.empty()) return;
    ::umount2("/etc", MNT_DETACH);
    ::umount2(folderToRemove.c_str(), MNT_DETACH);
    ::rmdir(folderToRemove.c_str());
    folderToRemove.clear();
}

}  // namespace

EtcView::EtcView(const QString &folder, const QStringList &leaveOut, const QStringList &create)
    : folder_(folder.toStdString()), system_(folder_ + "/system")
{
    DIR *dir = ::opendir("/etc");
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || leaveOut.contains(QString::fromStdString(name))) continue;
        Entry e{Entry::File, system_ + '/' + name, "/etc/" + name, {}};
        struct stat status {};
        if (::lstat(("/etc/" + name).c_str(), &status) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            e.kind = Entry::Link;
            char buffer[4096];
            const ssize_t n = ::readlink(("/etc/" + name).c_str(), buffer, sizeof buffer);
            if (n <= 0) continue;
            e.link.assign(buffer, size_t(n));
        } else if (S_ISDIR(status.st_mode)) {
            e.kind = Entry::Directory;
        }
        entries_.push_back(std::move(e));
    }
    if (dir) ::closedir(dir);
    for (const QString &name : create) create_.push_back("/etc/" + name.toStdString());
}

bool EtcView::enter() const
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0 ||
        ::mkdir(system_.c_str(), 0755) != 0 ||
        ::mount("/etc", system_.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        ::mount("tmpfs", "/etc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return false;
    // From here on a failure takes the half-made /etc away again.
    const auto undo = [] {
        const int error = errno;
        ::umount2("/etc", MNT_DETACH);
        errno = error;
        return false;
    };
    for (const Entry &e : entries_) {
        if (e.kind == Entry::Link) {
            if (::symlink(e.link.c_str(), e.target.c_str()) != 0) return undo();
            continue;
        }
        const bool made = e.kind == Entry::Directory ? ::mkdir(e.target.c_str(), 0755) == 0
                                                     : ::mknod(e.target.c_str(), S_IFREG | 0644, 0) == 0;
        if (!made || ::mount(e.source.c_str(), e.target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return undo();
    }
    for (const std::string &path : create_) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0) continue;
        if (::mknod(path.c_str(), S_IFREG | 0644, 0) != 0) return undo();
    }
    return true;
}

QString makeEtcBindTargets(char **argv)
{
    // Started again below: remove the folder at exit.
    if (const char *folder = std::getenv(kFolderVariable)) {
        folderToRemove = folder;
        ::unsetenv(kFolderVariable);
        std::atexit(removeFolder);
        return {};
    }
    bool missing = false;
    for (const char *name : kBindTargets) missing = missing || !exists(std::string("/etc/") + name);
    if (!missing || ::geteuid() != 0) return {};

    // The program's path as this namespace sees it: in the new one the link
    // /proc/self/exe leads to the same file but names it as seen from here,
    // which from a chroot is not a path in the new namespace.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return QString::fromStdString(systemError("/proc/self/exe"));
    self[length] = '\0';

    const std::string parent = ::access("/run", W_OK) == 0 ? "/run" : "/tmp";
    removeLeftFolders(parent);
    const std::string folder = parent + '/' + kFolderPrefix + std::to_string(::getpid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return QString::fromStdString(systemError(folder));
    QStringList create;
    for (const char *name : kBindTargets) create << QLatin1String(name);
    const EtcView view(QString::fromStdString(folder), {}, create);
    if (!view.enter()) {
        const std::string error = systemError("a private /etc");
        ::rmdir(folder.c_str());
        return QString::fromStdString(error);
    }
    // The program's own file was opened in the system's namespace; started
    // again from its path it is seen from this one
    // (QCoreApplication::applicationFilePath).
    ::setenv(kFolderVariable, folder.c_str(), 1);
    ::execv(self, argv);
    const std::string error = systemError("starting again");
    ::unsetenv(kFolderVariable);
    folderToRemove = folder;
    std::atexit(removeFolder);
    return QString::fromStdString(error);
}

}  // namespace dz::lan
