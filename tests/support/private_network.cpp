/*
 * Gives the calling thread its own network namespace for a test and puts it back on destruction.
 * The constructor keeps a handle to the thread's current namespace before unsharing, so the
 * destructor can rejoin it. It then raises the loopback interface. ip and addSilentNeighbour run
 * the ip tool inside the new namespace. Every failure is recorded as text in error_, which ok()
 * reports.
 */
#include "support/private_network.h"

#include "support/test_support.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace dz::test {

namespace {

QString systemError(const char *what)
{
    // strerror reads the current errno, so this must be called straight after the failing call,
    // before anything else can change errno.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool loopbackUp(QString &error)
{
    // The socket only serves as a handle for the interface ioctls; it is closed on every path
    // after it was opened.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError("socket");
        return false;
    }
    ifreq request{};
    // At most IFNAMSIZ-1 bytes are copied, and the zeroed request keeps the name terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that adding IFF_UP keeps every other flag lo already has.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok) error = systemError("bringing lo up");
    ::close(fd);
    return ok;
}

}  // namespace

PrivateNetwork::PrivateNetwork()
{
    // Opened before unshare, so the descriptor refers to the original namespace; the destructor
    // needs it to return.
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
        error_ = systemError("open /proc/thread-self/ns/net");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        error_ = systemError("unshare(CLONE_NEWNET)");
        return;
    }
    // Set only once unshare succeeded, so the destructor calls setns only when the thread really
    // left its namespace; a loopback failure after this still leaves entered_ true.
    entered_ = true;
    loopbackUp(error_);
}

PrivateNetwork::~PrivateNetwork()
{
    // A destructor cannot report through error_, so a failure to return goes to stderr.
    if (entered_ && ::setns(original_, CLONE_NEWNET) != 0) std::perror("setns back");
    if (original_ >= 0) ::close(original_);
}

bool PrivateNetwork::ip(const QStringList &args)
{
    const CommandResult r = runCommand(QStringLiteral("/usr/sbin/ip"), args);
    if (r.ok()) return true;
    // The latest failure replaces any earlier error_ text.
    error_ = QStringLiteral("ip %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(r.err));
    return false;
}

bool PrivateNetwork::addSilentNeighbour(const QString &address, const QString &silentHost)
{
    const QList<QStringList> commands = {
        {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("d0"), QStringLiteral("type"),
         QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("d1")},
        {QStringLiteral("addr"), QStringLiteral("add"), address, QStringLiteral("dev"), QStringLiteral("d0")},
        {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("d0"), QStringLiteral("up")},
        {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("d1"), QStringLiteral("up")},
        {QStringLiteral("neigh"), QStringLiteral("add"), silentHost, QStringLiteral("lladdr"),
         QStringLiteral("02:00:00:00:00:50"), QStringLiteral("dev"), QStringLiteral("d0"), QStringLiteral("nud"),
         QStringLiteral("permanent")},
    };
    // Runs in order, because each step needs the one before, and stops at the first failure; links
    // made by the earlier steps stay in the namespace.
    for (const QStringList &args : commands)
        if (!ip(args)) return false;
    return true;
}

bool withoutRoutes()
{
    QFile routes(QStringLiteral("/proc/thread-self/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) return false;
    // The file starts with one heading line, so after trimming no newline means no route; a single
    // route leaves one newline. A file that cannot be opened counts as having routes.
    return routes.readAll().trimmed().count('\n') == 0;  // the heading line only
}

}  // namespace dz::test
