// The neighbour table through an rtnetlink socket subscribed to the kernel's
// neighbour group; a socket notifier reads it in the event loop.
#include "platform/neighbour_watch.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace dz {

namespace {

// Neighbour states that carry a usable hardware address.
constexpr unsigned kResolvedStates = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;

// The address of a resolved IPv4 neighbour in one RTM_NEWNEIGH message, and
// its hardware address as arp -a prints it ("aa-bb-cc-dd-ee-ff"; empty
// without one).
bool resolvedAddress(const nlmsghdr *h, quint32 &address, QString &hardware)
{
    if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return false;
    const auto *nd = static_cast<const ndmsg *>(NLMSG_DATA(h));
    if (nd->ndm_family != AF_INET || (nd->ndm_state & kResolvedStates) == 0) return false;
    bool haveAddress = false;
    bool haveHardware = false;
    int left = int(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (const rtattr *a =
             reinterpret_cast<const rtattr *>(reinterpret_cast<const char *>(nd) + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        if (a->rta_type == NDA_DST && RTA_PAYLOAD(a) == 4) {
            quint32 network = 0;
            std::memcpy(&network, RTA_DATA(a), 4);
            address = ntohl(network);
            haveAddress = true;
        } else if (a->rta_type == NDA_LLADDR && RTA_PAYLOAD(a) > 0) {
            haveHardware = true;
            const auto *bytes = static_cast<const unsigned char *>(RTA_DATA(a));
            hardware.clear();
            for (size_t i = 0; i < RTA_PAYLOAD(a); ++i) {
                if (i > 0) hardware += QLatin1Char('-');
                hardware += QStringLiteral("%1").arg(uint(bytes[i]), 2, 16, QLatin1Char('0'));
            }
        }
    }
    return haveAddress && (haveHardware || (nd->ndm_state & NUD_NOARP));
}

}  // namespace

struct NeighbourWatch::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QString error;

    ~Impl()
    {
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
};

NeighbourWatch::NeighbourWatch(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

NeighbourWatch::~NeighbourWatch() = default;

bool NeighbourWatch::active() const
{
    return d->notifier != nullptr;
}

QString NeighbourWatch::error() const
{
    return d->error;
}

bool NeighbourWatch::start()
{
    if (active()) return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        d->error = QStringLiteral("netlink socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A sweep of a whole /20 resolves thousands of neighbours at once: room
    // for their events (the larger size needs the right to force it).
    const int size = 4 << 20;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_NEIGH;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        d->error = QStringLiteral("netlink bind: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    d->fd = fd;
    d->notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        alignas(nlmsghdr) char buffer[32768];
        for (;;) {
            const ssize_t n = ::recv(d->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == ENOBUFS) {
                    emit eventsLost();
                    continue;
                }
                return;  // EAGAIN: read everything there was
            }
            if (n == 0) return;
            int left = int(n);
            for (const nlmsghdr *h = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                quint32 address = 0;
                QString hardware;
                if (resolvedAddress(h, address, hardware)) emit resolved(address, hardware);
            }
        }
    });
    return true;
}

}  // namespace dz
