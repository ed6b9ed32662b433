// dz-arplisten: hears ARP frames on the named adapters for a bounded time and
// prints one line for each (listener_lines.h).  It needs CAP_NET_RAW only to
// open its packet sockets, and gives up every privilege before it reads the
// first frame.  With --probe it asks, once, for each address it hears from a
// maker device, in the probe form (sender address 0.0.0.0); it sends nothing
// else.  Its only input are its arguments: it reads no standard input, no
// environment variable and no file.
#include "listen/arp_wire.h"
#include "listen/listen_args.h"
#include "listen/listener_lines.h"
#include "listen/privileges.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dz::listen;

// Probes sent in one run at most, whatever is heard.
constexpr std::size_t kMaxProbes = 256;

struct Adapter {
    std::string name;
    int index = 0;
    int fd = -1;
    Mac mac{};
};

std::uint64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec / 1000000);
}

// Standard output is the program's pipe; a line that cannot be written ends
// the listener.
void writeOut(const std::string &line)
{
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(kListenFailed);
        done += std::size_t(n);
    }
}

[[noreturn]] void fail(int status, const std::string &text)
{
    const std::string line = "dz-arplisten: " + text + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    _exit(status);
}

// Printable text of an argument for a complaint.
std::string shown(std::string text)
{
    if (text.size() > 64) text.resize(64);
    for (char &c : text)
        if (c < ' ' || c > '~') c = '?';
    return text;
}

// Standard input, output and error open (a closed one would be taken by a
// socket), standard input from /dev/null, nothing else inherited.
void settleDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            const int null = open("/dev/null", O_RDWR);
            if (null < 0) _exit(kListenFailed);
            if (null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0) _exit(kListenFailed);
    close(null);
    if (close_range(3, ~0u, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd) close(fd);
}

// Default handling for the signals that end it, whatever the parent had.
void settleSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        signal(sig, SIG_DFL);
        sigaddset(&set, sig);
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void openAdapter(Adapter &a)
{
    a.index = int(if_nametoindex(a.name.c_str()));
    if (a.index == 0) fail(kListenNoAdapter, "no adapter " + a.name);
    // Protocol 0 receives nothing until the socket is bound to ARP on this
    // adapter: no frame of another adapter slips in first.
    a.fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (a.fd < 0) {
        if (errno == EPERM || errno == EACCES)
            fail(kListenNotPermitted, "hearing ARP frames needs the capability cap_net_raw (or root)");
        fail(kListenFailed, std::string("packet socket: ") + std::strerror(errno));
    }
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, a.name.c_str(), a.name.size());
    if (ioctl(a.fd, SIOCGIFHWADDR, &ifr) != 0) fail(kListenNoAdapter, "no adapter " + a.name);
    if (ifr.ifr_hwaddr.sa_family != ARPHRD_ETHER) fail(kListenNoAdapter, a.name + " is no Ethernet adapter");
    std::memcpy(a.mac.data(), ifr.ifr_hwaddr.sa_data, 6);
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_ARP);
    where.sll_ifindex = a.index;
    if (bind(a.fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0)
        fail(kListenFailed, "binding to " + a.name + ": " + std::strerror(errno));
}

void sendProbe(const Adapter &a, const Ipv4 &target)
{
    const auto frame = encodeArp(probeFor(a.mac, target));
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = a.index;
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xff, 6);
    (void)sendto(a.fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

}  // namespace

int main(int argc, char **argv)
{
    settleDescriptors();
    settleSignals();

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : argc), argv + argc);
    auto parsed = parseListenArguments(args);
    if (auto *complaint = std::get_if<std::string>(&parsed))
        fail(kListenUsage,
             shown(*complaint) + "\nusage: dz-arplisten --seconds N [--probe] --interface NAME [--interface NAME ...]");
    const ListenOptions options = std::get<ListenOptions>(parsed);

    // End with the program that started us (a file capability clears what the
    // parent set); gone already: nothing to listen for.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    if (getppid() != parent) return kListenDone;

    const std::uint64_t start = nowMs();
    std::vector<Adapter> adapters;
    for (const std::string &name : options.adapters) {
        adapters.push_back(Adapter{name});
        openAdapter(adapters.back());
    }

    std::string error;
    if (!dropPrivileges(error)) fail(kListenFailed, "cannot give up privileges: " + error);
    writeOut(readyLine());

    std::vector<pollfd> polls;
    for (const Adapter &a : adapters) polls.push_back(pollfd{a.fd, POLLIN, 0});
    std::set<std::pair<int, Ipv4>> probed;
    const std::uint64_t deadline = start + std::uint64_t(options.seconds) * 1000u;
    for (std::uint64_t now = nowMs(); now < deadline; now = nowMs()) {
        const int ready = poll(polls.data(), polls.size(), int(deadline - now));
        if (ready < 0 && errno != EINTR) fail(kListenFailed, std::string("poll: ") + std::strerror(errno));
        for (std::size_t i = 0; ready > 0 && i < polls.size(); ++i) {
            if (polls[i].revents & (POLLERR | POLLNVAL)) fail(kListenFailed, "reading " + adapters[i].name);
            if (!(polls[i].revents & POLLIN)) continue;
            const Adapter &a = adapters[i];
            // A bounded batch, so that a flood cannot hold off the deadline.
            for (int batch = 0; batch < 64; ++batch) {
                std::uint8_t buffer[256];
                sockaddr_ll from{};
                socklen_t fromLength = sizeof from;
                const ssize_t n =
                    recvfrom(a.fd, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr *>(&from), &fromLength);
                if (n < 0) break;  // EAGAIN: all read
                // Frames this computer sends itself are not heard.
                if (from.sll_pkttype == PACKET_OUTGOING) continue;
                const auto frame = decodeArp(buffer, std::size_t(n) < sizeof buffer ? std::size_t(n) : sizeof buffer);
                if (!frame || frame->senderMac == a.mac) continue;
                writeOut(heardLine(a.name, *frame, nowMs() - start));
                if (options.probe && isMakerMac(frame->senderMac) && !isZero(frame->senderIp) &&
                    probed.size() < kMaxProbes && probed.insert({a.index, frame->senderIp}).second) {
                    sendProbe(a, frame->senderIp);
                    writeOut(probeLine(a.name, frame->senderIp, nowMs() - start));
                }
            }
        }
    }
    writeOut(endLine());
    return kListenDone;
}
