// The network reports of the original system (ipconfig and arp -a), printed
// from the kernel's own data so that one parsing path serves both systems.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace dz::netreport {

// One IPv4 address of an interface, as getifaddrs lists it.
struct InterfaceAddress {
    std::string name;
    unsigned index = 0;
    bool up = false;
    bool loopback = false;
    std::string address;        // dotted
    std::string mask;           // dotted
    bool carrier = true;        // IFF_RUNNING: the link is up (a cable, a peer)
    bool pointToPoint = false;  // a tunnel: VPN, WireGuard, PPP
    bool noArp = false;
};

// An adapter of the ipconfig report with what a LAN search needs to know.
struct Adapter {
    std::string name;
    unsigned index = 0;
    bool carrier = true;
    // A point-to-point or NOARP adapter (VPN tunnels, WireGuard).
    bool tunnel = false;
    // Up, with carrier, ARP-capable and holding an IPv4 address: a LAN
    // search can sweep it.
    bool usable = false;
    std::vector<InterfaceAddress> addresses;  // in the order getifaddrs lists them
    // Its best default route (0.0.0.0/0): metric and gateway (empty when the
    // route has none).
    bool defaultRoute = false;
    unsigned long metric = 0;
    std::string gateway;
    // The two halves 0.0.0.0/1 and 128.0.0.0/1 that a VPN sets to take the
    // default route over without replacing it.
    bool splitDefault = false;
};

// The up, non-loopback IPv4 adapters in the order of the ipconfig report:
// first the usable ones (see Adapter::usable), the one holding the default
// route with the lowest metric first, then the others with a default route
// by metric, then the rest by interface index; then the adapters that do not
// qualify, by index.
std::vector<Adapter> adapterOrder(const std::vector<InterfaceAddress> &addresses, const std::string &routeTable);

// The ipconfig report: one block per up, non-loopback IPv4 adapter, the one
// carrying the default route first, then by interface index.  `routeTable`
// is the text of /proc/net/route.  Lines end in CR LF.
std::string formatIpConfig(const std::vector<InterfaceAddress> &addresses, const std::string &routeTable);

// The arp -a report: one block per up, non-loopback IPv4 interface in the
// order of their indexes, with the complete entries of `arpTable` (the text
// of /proc/net/arp) sorted by address.  Lines end in CR LF.
std::string formatArp(const std::vector<InterfaceAddress> &addresses, const std::string &arpTable);

// The IPv4 addresses of every interface (getifaddrs); nothing when the
// kernel cannot be asked.
std::optional<std::vector<InterfaceAddress>> readInterfaceAddresses();

// Where the reports take their data from; tests replace the parts.
struct Sources {
    std::function<std::optional<std::vector<InterfaceAddress>>()> interfaces = readInterfaceAddresses;
    std::string routePath = "/proc/net/route";
    std::string arpPath = "/proc/net/arp";
};

// This computer's address as the socket layer reports it: the first IPv4
// address of the first adapter of the report (adapterOrder), else empty.
std::string localAddress(const std::vector<InterfaceAddress> &addresses, const std::string &routeTable);
// The same from the kernel's own data.
std::string readLocalAddress(const Sources &sources = {});
// The adapters of the report from the kernel's own data; nothing when the
// interfaces cannot be listed.
std::optional<std::vector<Adapter>> readAdapters(const Sources &sources = {});

constexpr int kExitOk = 0;
constexpr int kExitNoData = 1;
constexpr int kExitUsage = 2;

// The command line: `ipconfig` or `arp` (the program name not included).
// The report goes to `out`, complaints to `err`; returns the exit status.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, const Sources &sources = {});

}  // namespace dz::netreport
