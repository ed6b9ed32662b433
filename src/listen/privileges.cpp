#include "listen/privileges.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dz::listen {

namespace {

bool readCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::memset(data, 0, sizeof data);
    return syscall(SYS_capget, &header, data) == 0;
}

bool clearCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2];
    std::memset(data, 0, sizeof data);
    return syscall(SYS_capset, &header, data) == 0;
}

bool hasEffective(int capability)
{
    __user_cap_data_struct data[2];
    if (!readCapabilities(data)) return false;
    return (data[capability / 32].effective >> (capability % 32)) & 1u;
}

std::string failed(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool dropPrivileges(std::string &error)
{
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) {
        error = failed("getresuid");
        return false;
    }

    // The bounding set limits what any later program could gain; only a
    // process with CAP_SETPCAP (root) may shrink it.  Without it (a file
    // capability of cap_net_raw alone) no_new_privs below closes the same
    // door: nothing executed afterwards can gain a capability.
    if (hasEffective(CAP_SETPCAP)) {
        for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
            if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
                error = failed("dropping the capability bounding set");
                return false;
            }
        }
    }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        error = failed("clearing the ambient capabilities");
        return false;
    }

    // The ids: the real caller's, or nobody's in place of root's.
    const bool root = ruid == 0 || euid == 0 || suid == 0;
    const uid_t uid = ruid != 0 ? ruid : uid_t(kUnprivilegedId);
    const gid_t gid = rgid != 0 ? rgid : gid_t(kUnprivilegedId);
    if (root && setgroups(0, nullptr) != 0) {
        error = failed("setgroups");
        return false;
    }
    if (setresgid(gid, gid, gid) != 0) {
        error = failed("setresgid");
        return false;
    }
    if (setresuid(uid, uid, uid) != 0) {
        error = failed("setresuid");
        return false;
    }

    if (!clearCapabilities()) {
        error = failed("clearing the capabilities");
        return false;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = failed("no_new_privs");
        return false;
    }
    // The open packet socket is worth protecting: no core dump, and the user
    // may not attach a debugger to take it over.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        error = failed("dumpable");
        return false;
    }

    // Check what is left.
    __user_cap_data_struct data[2];
    if (!readCapabilities(data)) {
        error = failed("capget");
        return false;
    }
    for (const auto &d : data) {
        if (d.effective || d.permitted || d.inheritable) {
            error = "capabilities are left";
            return false;
        }
    }
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0 || ruid == 0 || euid == 0 ||
        suid == 0 || rgid == 0 || egid == 0 || sgid == 0 || ruid != euid || euid != suid || rgid != egid ||
        egid != sgid) {
        error = "the user or group ids are not the caller's";
        return false;
    }
    if (root && getgroups(0, nullptr) != 0) {
        error = "supplementary groups are left";
        return false;
    }
    if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) {
        error = "no_new_privs is not set";
        return false;
    }
    return true;
}

}  // namespace dz::listen
