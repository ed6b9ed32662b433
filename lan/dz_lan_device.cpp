// dz-lan-device [arpdelay=MS] PORT=BEHAVIOUR ...
//
// The TCP side of one simulated device, run inside the device's network
// namespace.  Listens on every port given, on all addresses, and treats each
// accepted connection by its port's behaviour:
//   hold   keep the connection open and read (and drop) what arrives
//   flood  send 64 KiB at once, then hold
//   reset  close at once with a reset (linger 0)
// With arpdelay the kernel of the namespace stops answering ARP requests on
// eth0 and this program answers them itself, each MS milliseconds late.
// Prints "listening" when every port listens, then "accepted PORT" for each
// connection, one line each, flushed at once.  Ends with its parent process
// (the test), on SIGTERM, or when a listener fails.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How an accepted connection is treated, chosen per listening port from its PORT=BEHAVIOUR
// argument.
enum class Behaviour { Hold, Flood, Reset };

// Size of the one burst a flood connection sends; sendSome reads it from one shared buffer of this
// size.
constexpr size_t kFloodBytes = 64 * 1024;

struct Listener {
    int fd;
    unsigned port;
    Behaviour behaviour;
};

struct Connection {
    int fd;
    size_t unsent;  // flood bytes still to send
};

bool parseBehaviour(const std::string &text, Behaviour &b)
{
    if (text == "hold")
        b = Behaviour::Hold;
    else if (text == "flood")
        b = Behaviour::Flood;
    else if (text == "reset")
        b = Behaviour::Reset;
    else
        return false;
    return true;
}

// Returns a non-blocking IPv4 listener on every address of the namespace, or -1 after closing the
// socket when bind or listen fails.
int listenOn(unsigned port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int one = 1;
    // Lets a port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void resetAndClose(int fd)
{
    // Linger on with a zero timeout makes close drop queued data and send a TCP reset instead of a
    // FIN.
    const linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

// Sends what the socket takes now; false when the connection is gone.
bool sendSome(Connection &c)
{
    static const std::vector<char> bytes(kFloodBytes, 'x');
    while (c.unsent > 0) {
        // The offset is kFloodBytes minus unsent. For example, after a first send took 20000
        // bytes, unsent is 45536 and the next send starts at 65536 - 45536 = 20000.
        const ssize_t n = send(c.fd, bytes.data() + (kFloodBytes - c.unsent), c.unsent, MSG_NOSIGNAL);
        if (n > 0) {
            c.unsent -= size_t(n);
            continue;
        }
        // Reached when send took nothing. EAGAIN or a signal keeps the connection for a later
        // POLLOUT, while a zero return or any other error means it is gone.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// The 28-byte ARP body for Ethernet and IPv4. The datagram packet socket hands frames over without
// their Ethernet header, so recv and sendto use this struct directly. The 16-bit fields are in
// network byte order.
struct ArpPacket {
    uint16_t htype;
    uint16_t ptype;
    uint8_t hlen;
    uint8_t plen;
    uint16_t op;
    uint8_t sha[6];
    uint8_t spa[4];
    uint8_t tha[6];
    uint8_t tpa[4];
} __attribute__((packed));

// Answers the ARP requests for this namespace's address on eth0, late.
struct ArpResponder {
    // Stays -1 without an arpdelay argument, and main polls it only when it is set.
    int fd = -1;
    int ifindex = 0;
    uint8_t mac[6]{};
    uint8_t ip[4]{};
    std::chrono::milliseconds delay{0};
    struct Pending {
        Clock::time_point due;
        uint8_t toMac[6];
        uint8_t toIp[4];
    };
    // Replies owed, in arrival order; answerDue sends the due ones and wait() derives poll's
    // timeout from them.
    std::vector<Pending> pending;

    // Silences the kernel's own ARP replies first, then reads eth0's index, MAC and IPv4 address,
    // then opens the socket; any failing step returns false and main exits.
    bool start(const char *ifname, long delayMs)
    {
        delay = std::chrono::milliseconds(delayMs);
        // The kernel keeps quiet: no reply for any local address.
        const std::string knob = std::string("/proc/sys/net/ipv4/conf/") + ifname + "/arp_ignore";
        const int knobFd = open(knob.c_str(), O_WRONLY | O_CLOEXEC);
        if (knobFd < 0 || write(knobFd, "8\n", 2) != 2) return false;
        close(knobFd);

        ifreq r{};
        std::strncpy(r.ifr_name, ifname, IFNAMSIZ - 1);
        const int query = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The three ioctls share one ifreq and each overwrites its union. So the MAC is copied out
        // right after SIOCGIFHWADDR, and the address is read from r only after SIOCGIFADDR, the
        // last one.
        const bool known = query >= 0 && ioctl(query, SIOCGIFINDEX, &r) == 0 && (ifindex = r.ifr_ifindex) > 0 &&
                           ioctl(query, SIOCGIFHWADDR, &r) == 0 && (std::memcpy(mac, r.ifr_hwaddr.sa_data, 6), true) &&
                           ioctl(query, SIOCGIFADDR, &r) == 0;
        if (query >= 0) close(query);
        if (!known) return false;
        std::memcpy(ip, &reinterpret_cast<sockaddr_in *>(&r.ifr_addr)->sin_addr, 4);

        fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ARP));
        sockaddr_ll a{};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(ETH_P_ARP);
        a.sll_ifindex = ifindex;
        return fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }

    // Drains the non-blocking socket; the loop ends at the first read that is not a whole 28-byte
    // body, which is what happens once the queue is empty.
    void receive()
    {
        ArpPacket p{};
        while (recv(fd, &p, sizeof p, 0) == ssize_t(sizeof p)) {
            // Only requests (op 1) whose target is this interface's address are queued.
            if (ntohs(p.op) != 1 || std::memcmp(p.tpa, ip, 4) != 0) continue;
            Pending q{Clock::now() + delay, {}, {}};
            std::memcpy(q.toMac, p.sha, 6);
            std::memcpy(q.toIp, p.spa, 4);
            pending.push_back(q);
        }
    }

    void answerDue()
    {
        const Clock::time_point now = Clock::now();
        std::vector<Pending> later;
        for (const Pending &q : pending) {
            if (q.due > now) {
                later.push_back(q);
                continue;
            }
            ArpPacket p{htons(1), htons(ETH_P_IP), 6, 4, htons(2), {}, {}, {}, {}};
            std::memcpy(p.sha, mac, 6);
            std::memcpy(p.spa, ip, 4);
            std::memcpy(p.tha, q.toMac, 6);
            std::memcpy(p.tpa, q.toIp, 4);
            sockaddr_ll to{};
            to.sll_family = AF_PACKET;
            to.sll_protocol = htons(ETH_P_ARP);
            to.sll_ifindex = ifindex;
            to.sll_halen = 6;
            // Sent unicast to the requester's MAC, from which the kernel builds the Ethernet
            // header; the entry is dropped whether or not sendto succeeds.
            std::memcpy(to.sll_addr, q.toMac, 6);
            sendto(fd, &p, sizeof p, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        }
        pending.swap(later);
    }

    // Milliseconds until the next answer is due, at most `bound`.
    int wait(int bound) const
    {
        // Each time left is rounded up by a millisecond so poll does not wake just before a reply
        // is due. For example, 2.4 ms left truncates to 2 and becomes 3, while an overdue entry
        // gives max(0, negative) = 0.
        const Clock::time_point now = Clock::now();
        long long ms = bound;
        for (const Pending &q : pending)
            ms = std::min<long long>(
                ms,
                std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(q.due - now).count() + 1));
        return int(ms);
    }
};

// Set by the SIGTERM and SIGINT handler and tested at the top of each loop round.
volatile sig_atomic_t stopping = 0;

void stop(int)
{
    stopping = 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // PR_SET_PDEATHSIG sends SIGKILL when the parent ends. Comparing the parent before and after
    // the call catches a parent that ended first, for which the signal would never come.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 1;  // the parent is already gone
    signal(SIGPIPE, SIG_IGN);
    // No SA_RESTART, so a signal during poll makes it fail with EINTR and the loop re-tests
    // stopping.
    struct sigaction sa {};
    sa.sa_handler = stop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    std::vector<Listener> listeners;
    ArpResponder arp;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (arg.rfind("arpdelay=", 0) == 0) {
            char *end = nullptr;
            // Offset 9 is the length of "arpdelay="; the rest must be a non-empty, non-negative
            // decimal with nothing after it.
            const long ms = std::strtol(arg.c_str() + 9, &end, 10);
            if (ms < 0 || *end != '\0' || end == arg.c_str() + 9) {
                std::fprintf(stderr, "dz-lan-device: bad argument %s (arpdelay=MILLISECONDS)\n", arg.c_str());
                return 2;
            }
            if (!arp.start("eth0", ms)) {
                std::fprintf(stderr, "dz-lan-device: cannot answer ARP on eth0: %s\n", std::strerror(errno));
                return 1;
            }
            continue;
        }
        Behaviour b{};
        // Without '=' portText is empty, and that test comes first below, so the behaviour is
        // never parsed for such an argument. For example, "8080=flood" gives port 8080 and Flood.
        const std::string portText = eq == std::string::npos ? std::string() : arg.substr(0, eq);
        char *end = nullptr;
        const unsigned long port = std::strtoul(portText.c_str(), &end, 10);
        if (portText.empty() || port == 0 || port > 65535 || *end != '\0' || !parseBehaviour(arg.substr(eq + 1), b)) {
            std::fprintf(stderr, "dz-lan-device: bad argument %s (PORT=hold|flood|reset)\n", arg.c_str());
            return 2;
        }
        const int fd = listenOn(unsigned(port));
        if (fd < 0) {
            std::fprintf(stderr, "dz-lan-device: cannot listen on %lu: %s\n", port, std::strerror(errno));
            return 1;
        }
        listeners.push_back({fd, unsigned(port), b});
    }
    std::printf("listening\n");
    std::fflush(stdout);

    std::vector<Connection> connections;
    while (!stopping) {
        // The poll set is rebuilt each round as listeners, then connections in vector order, then
        // the ARP socket last; the indexes below depend on this layout.
        std::vector<pollfd> fds;
        for (const Listener &l : listeners) fds.push_back({l.fd, POLLIN, 0});
        for (const Connection &c : connections) fds.push_back({c.fd, short(POLLIN | (c.unsent > 0 ? POLLOUT : 0)), 0});
        if (arp.fd >= 0) fds.push_back({arp.fd, POLLIN, 0});
        // Waits at most 500 ms, less when an ARP reply falls due sooner, so delayed replies go out
        // on time without traffic.
        if (poll(fds.data(), fds.size(), arp.wait(500)) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (arp.fd >= 0) {
            if (fds.back().revents & POLLIN) arp.receive();
            arp.answerDue();
        }
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // One accept per ready listener per round; further queued connections keep the
            // listener readable for the next poll.
            const int fd = accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) continue;
            std::printf("accepted %u\n", listeners[i].port);
            std::fflush(stdout);
            if (listeners[i].behaviour == Behaviour::Reset) {
                resetAndClose(fd);
                continue;
            }
            Connection c{fd, listeners[i].behaviour == Behaviour::Flood ? kFloodBytes : 0};
            if (!sendSome(c)) {
                close(fd);
                continue;
            }
            connections.push_back(c);
        }
        // Connections accepted in this round are not in `fds`; they are
        // looked at from the next round on.
        std::vector<Connection> kept;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection &c = connections[i];
            // Connections accepted this round lie past the polled entries, where at lands on the
            // ARP entry or beyond the end; the fd comparison skips them until the next round.
            const size_t at = listeners.size() + i;
            bool alive = true;
            if (at < fds.size() && fds[at].fd == c.fd) {
                if (fds[at].revents & POLLIN) {
                    char buffer[4096];
                    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
                    // A zero read means the peer closed; data read is thrown away, 4 KiB per
                    // round.
                    alive = n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
                }
                if (alive && (fds[at].revents & (POLLERR | POLLHUP))) alive = false;
                if (alive && (fds[at].revents & POLLOUT)) alive = sendSome(c);
            }
            if (alive)
                kept.push_back(c);
            else
                close(c.fd);
        }
        connections.swap(kept);
    }
    for (const Connection &c : connections) close(c.fd);
    for (const Listener &l : listeners) close(l.fd);
    if (arp.fd >= 0) close(arp.fd);
    return 0;
}
