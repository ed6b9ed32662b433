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
    std::string address;  // dotted
    std::string mask;     // dotted
};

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
// address of the adapter carrying the default route, else of the first up,
// non-loopback adapter (by interface index), else empty.
std::string localAddress(const std::vector<InterfaceAddress> &addresses, const std::string &routeTable);
// The same from the kernel's own data.
std::string readLocalAddress(const Sources &sources = {});

constexpr int kExitOk = 0;
constexpr int kExitNoData = 1;
constexpr int kExitUsage = 2;

// The command line: `ipconfig` or `arp` (the program name not included).
// The report goes to `out`, complaints to `err`; returns the exit status.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, const Sources &sources = {});

}  // namespace dz::netreport
