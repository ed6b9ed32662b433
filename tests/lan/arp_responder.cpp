/*
 * Fakes a LAN device whose ARP replies arrive late, for the scenario tests. The constructor turns
 * off the kernel's ARP on eth0 inside the namespace. It then opens and binds a datagram packet
 * socket there for ARP, opens a stop pipe, and starts run() on a thread only if every step
 * succeeded; otherwise error_ is set and no thread exists. run() polls the socket and the pipe. It
 * queues a reply for each request aimed at an address listed in delaysMs_, timed by that address's
 * delay, and sends the queue in due order. The destructor writes to the pipe to end the thread,
 * joins it, and closes every descriptor that was opened.
 */
#include "lan/arp_responder.h"

#include "lan/lan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <map>

namespace dz::test {

namespace {

// An Ethernet/IPv4 ARP packet as it travels after the link header.
struct ArpPacket {
    // Packed so the struct is exactly the 28-byte ARP body and can be received and sent as raw
    // bytes.
    quint16 htype;
    quint16 ptype;
    quint8 hlen;
    quint8 plen;
    quint16 oper;
    quint8 sha[6];
    quint8 spa[4];
    quint8 tha[6];
    quint8 tpa[4];
} __attribute__((packed));

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

DelayedArpResponder::DelayedArpResponder(const QString &ns, const QString &mac, const QMap<quint32, int> &delaysMs)
    : delaysMs_(delaysMs)
{
    const QStringList bytes = mac.split(QLatin1Char(':'));
    // A hardware address that does not split into six colon-separated parts leaves mac_ all zero.
    for (int i = 0; i < 6 && bytes.size() == 6; ++i) mac_[i] = quint8(bytes.at(i).toUInt(nullptr, 16));
    // With the kernel answering too, each request would get an immediate reply as well as the
    // delayed one.
    const CommandResult off = runCommand(QStringLiteral("/usr/sbin/ip"),
                                         {QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"),
                                          QStringLiteral("eth0"), QStringLiteral("arp"), QStringLiteral("off")});
    if (!off.ok()) {
        error_ = QStringLiteral("ip link set eth0 arp off: ") + QString::fromUtf8(off.err);
        return;
    }
    {
        // The socket belongs to the namespace it was created in, so it keeps working on the
        // namespace's eth0 after the scope is left.
        NetworkNamespaceScope scope(ns);
        if (!scope.entered()) {
            error_ = scope.error();
            return;
        }
        ifindex_ = int(if_nametoindex("eth0"));
        // SOCK_DGRAM makes the kernel strip and add the link header, so reads and writes carry
        // only the ArpPacket.
        socket_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP));
    }
    if (socket_ < 0 || ifindex_ == 0) {
        error_ = systemError("packet socket");
        return;
    }
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = ifindex_;
    if (::bind(socket_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        error_ = systemError("packet socket bind");
        return;
    }
    // The thread is started last, only once everything succeeded. The destructor relies on
    // joinable() to know whether a stop byte is needed.
    thread_ = std::thread([this] { run(); });
}

DelayedArpResponder::~DelayedArpResponder()
{
    if (thread_.joinable()) {
        const char stop = 1;
        (void)!::write(stop_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {socket_, stop_[0], stop_[1]})
        if (fd >= 0) ::close(fd);
}

void DelayedArpResponder::run()
{
    using Clock = std::chrono::steady_clock;
    struct Reply {
        ArpPacket packet;
        sockaddr_ll to;
    };
    std::multimap<Clock::time_point, Reply> due;
    for (;;) {
        // With nothing queued, wait indefinitely. Otherwise wait until the earliest reply is due,
        // clamped to 0 when it is already late.
        int timeout = -1;
        if (!due.empty())
            timeout = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(due.begin()->first - Clock::now()).count()));
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // EINTR falls through with revents still 0 and the loop recomputes the timeout.
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            ArpPacket request{};
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n =
                ::recvfrom(socket_, &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
            quint32 target = 0;
            // The target address is in network order on the wire; converting it makes it match the
            // host-order keys of delaysMs_.
            std::memcpy(&target, request.tpa, 4);
            target = ntohl(target);
            // Only full-size requests (operation 1) for a listed address are answered; replies and
            // other addresses are ignored.
            if (n == ssize_t(sizeof request) && ntohs(request.oper) == 1 && delaysMs_.contains(target)) {
                Reply r{};
                r.packet = request;
                // The reply claims the requested address with mac_ and goes back to the
                // requester's hardware and protocol addresses.
                r.packet.oper = htons(2);
                std::memcpy(r.packet.sha, mac_, 6);
                std::memcpy(r.packet.spa, request.tpa, 4);
                std::memcpy(r.packet.tha, request.sha, 6);
                std::memcpy(r.packet.tpa, request.spa, 4);
                r.to.sll_family = AF_PACKET;
                r.to.sll_protocol = htons(ETH_P_ARP);
                r.to.sll_ifindex = ifindex_;
                r.to.sll_halen = 6;
                std::memcpy(r.to.sll_addr, request.sha, 6);
                // A multimap, so two replies due at the same instant are both kept. A request at t
                // for an address with 300 ms is sent on the first pass at or after t+300 ms.
                due.emplace(Clock::now() + std::chrono::milliseconds(delaysMs_.value(target)), r);
            }
        }
        // Every reply now due is sent before polling again; answered_ counts only sends that wrote
        // the whole packet.
        while (!due.empty() && due.begin()->first <= Clock::now()) {
            const Reply &r = due.begin()->second;
            if (::sendto(socket_, &r.packet, sizeof r.packet, 0, reinterpret_cast<const sockaddr *>(&r.to),
                         sizeof r.to) == ssize_t(sizeof r.packet))
                ++answered_;
            due.erase(due.begin());
        }
    }
}

}  // namespace dz::test
