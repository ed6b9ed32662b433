/*
 * Makes the mount-namespace views of /etc declared in the header. makeEtcBindTargets builds one
 * overlay per process on a tmpfs in a pid-named folder, records that folder and removes it at
 * exit, after clearing folders left by processes that are gone. EtcWithout builds a similar
 * overlay in a child, hiding files with whiteouts instead of adding them.
 */
#include "support/private_etc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dz::test {

namespace {

const char *const kBindTargets[] = {"hosts", "resolv.conf", "nsswitch.conf"};
const char *const kFolderPrefix = "dz-etc-";

std::string folder;  // the overlay's own folder, while it is mounted

std::string systemError(const std::string &what)
{
    // Reads errno when called, so it must come straight after the failing call.
    return what + ": " + std::strerror(errno);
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
        // kill with signal 0 only checks the process, and ESRCH means it is gone; rmdir succeeds
        // only on an empty folder.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::rmdir((parent + '/' + name).c_str());
    }
    ::closedir(dir);
}

void removeOverlay()
{
    // /etc is detached before the tmpfs holding its upper and work folders; clearing the name
    // makes a second call do nothing.
    if (folder.empty()) return;
    ::umount2("/etc", MNT_DETACH);
    ::umount2(folder.c_str(), MNT_DETACH);
    ::rmdir(folder.c_str());
    folder.clear();
}

}  // namespace

QString makeEtcBindTargets()
{
    struct stat status {};
    bool missing = false;
    for (const char *name : kBindTargets)
        missing = missing || ::lstat((std::string("/etc/") + name).c_str(), &status) != 0;
    // Nothing to do when all three files exist, without root, or when this process already made
    // the overlay.
    if (!missing || ::geteuid() != 0 || !folder.empty()) return {};

    const std::string parent = ::access("/run", W_OK) == 0 ? "/run" : "/tmp";
    removeLeftFolders(parent);
    if (::unshare(CLONE_NEWNS) != 0) return QString::fromStdString(systemError("unshare(CLONE_NEWNS)"));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QString::fromStdString(systemError("making the mounts private"));
    // The pid in the name lets removeLeftFolders in a later run tell whether this folder's owner
    // still lives.
    const std::string own = parent + '/' + kFolderPrefix + std::to_string(::getpid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return QString::fromStdString(systemError(own));
    if (::mount("tmpfs", own.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0) {
        // The error text is taken before rmdir, which could change errno.
        const std::string error = systemError("tmpfs on " + own);
        ::rmdir(own.c_str());
        return QString::fromStdString(error);
    }
    folder = own;
    // Registered only once the tmpfs is mounted, so the exit handler has something to remove even
    // if a later step fails.
    std::atexit(removeOverlay);
    const std::string upper = own + "/upper";
    const std::string work = own + "/work";
    if (::mkdir(upper.c_str(), 0755) != 0 || ::mkdir(work.c_str(), 0700) != 0)
        return QString::fromStdString(systemError(upper));
    const std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0)
        return QString::fromStdString(systemError("overlay on /etc"));
    for (const char *name : kBindTargets) {
        const std::string path = std::string("/etc/") + name;
        if (::lstat(path.c_str(), &status) == 0) continue;
        // Each missing file is created empty in the overlay's upper layer; files already present
        // are left alone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return QString::fromStdString(systemError(path));
        ::close(fd);
    }
    return {};
}

EtcWithout::EtcWithout(const QString &folder, const QStringList &names)
    : folder_(folder.toStdString()), upper_(folder_ + "/upper"), work_(folder_ + "/work")
{
    // All strings are built here in the parent, so enter() in the child only passes ready strings
    // to system calls.
    options_ = "lowerdir=/etc,upperdir=" + upper_ + ",workdir=" + work_;
    for (const QString &name : names) whiteouts_.push_back(upper_ + '/' + name.toStdString());
}

bool EtcWithout::enter() const
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "mode=0700") != 0 || ::mkdir(upper_.c_str(), 0755) != 0 ||
        ::mkdir(work_.c_str(), 0700) != 0)
        return false;
    // A whiteout: a character device 0:0 in the upper layer.
    for (const std::string &path : whiteouts_)
        if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(0, 0)) != 0) return false;
    return ::mount("overlay", "/etc", "overlay", 0, options_.c_str()) == 0;
}

}  // namespace dz::test
