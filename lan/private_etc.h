// The files of /etc that the tests and the demo bind over must exist as
// mount targets: `ip netns exec` puts the files of /etc/netns/NAME over
// those of /etc (hosts, resolv.conf, nsswitch.conf of a simulated LAN), and
// some tests bind a hosts or resolv.conf file of their own.  A system
// without them (a minimal bootstrap, some containers) would otherwise lose
// the LAN's host names and resolver silently.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace dz::lan {

// When one of those files is missing and the process runs as root, moves
// the process into a mount namespace of its own in which /etc has the
// missing files, empty (as good as missing, but they can be bound over);
// the system's /etc is not touched.  There /etc is a tmpfs in which every
// entry of the system's /etc is bound (symbolic links copied), so writes to
// what exists go where they always go.  Then the program starts again
// (execv of its own path, same process) so that its own file is seen from
// the new namespace.  Call first thing in main(), before any thread starts, with
// main's arguments.  The mounts and their folder (/run/dz-etc-PID) are
// removed when the process exits.  Returns an error text, or empty when
// nothing was needed or all went well.
QString makeEtcBindTargets(char **argv);

// A private /etc as a plan made in the parent and carried out in a child
// process (QProcess::setChildProcessModifier), before it runs its program:
// a mount namespace of its own in which /etc is a tmpfs holding every entry
// of the system's /etc but `leaveOut` (as a minimal system lacks them), and
// the files `create`, empty, where they are missing.  `folder` is an empty
// folder for the plan's own mounts (a tmpfs over it).  Root only.
class EtcView {
public:
    EtcView(const QString &folder, const QStringList &leaveOut, const QStringList &create = {});
    // In the child: false when the view could not be made (errno tells why).
    // Makes only system calls with what the constructor prepared.
    bool enter() const;

private:
    struct Entry {
        enum Kind { Directory, File, Link } kind;
        std::string source;  // below the system's /etc, bound to a folder of the plan
        std::string target;  // below the new /etc
        std::string link;    // what a symbolic link points to
    };
    std::string folder_, system_;
    std::vector<Entry> entries_;
    std::vector<std::string> create_;
};

}  // namespace dz::lan
