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

namespace dz::test {

// When one of those files is missing and the process runs as root, moves
// the process into a mount namespace of its own in which /etc is an overlay
// of the system's /etc that has the missing files, empty (as good as
// missing, but they can be bound over); the system's /etc is not touched.
// Call at the start of main(), before any thread starts: only the calling
// thread and the processes it starts later see the overlay.  The overlay
// and its folder are removed when the process exits.  Returns an error text,
// or empty when nothing was needed or all went well.
QString makeEtcBindTargets();

// For a test: a child process that sees /etc without some of its files, as
// a minimal system has it.  Made in the parent; enter() runs in the child
// (QProcess::setChildProcessModifier): a mount namespace of its own, in which
// /etc is an overlay that hides the files (whiteouts in an upper layer on a
// tmpfs over `folder`, an empty folder of the test).  Root only.
class EtcWithout {
public:
    EtcWithout(const QString &folder, const QStringList &names);
    // False when the view could not be made (errno tells why).
    bool enter() const;

private:
    std::string folder_, upper_, work_, options_;
    std::vector<std::string> whiteouts_;
};

}  // namespace dz::test
