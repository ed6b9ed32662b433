/*
 * Builds two text reports, the network configuration (ipconfig) and the neighbour cache (arp),
 * from a list of IPv4 interface addresses and the text of the kernel's /proc route or ARP table.
 * The tables are split into whitespace fields after their heading line, and the formatting
 * functions take that text as plain strings. adapters groups addresses by interface, defaultRoutes
 * finds each interface's default route, and adapterOrder ranks adapters from both; the ipconfig
 * report and the local address follow that ranking, while the arp report goes by interface index.
 * run checks the single argument, reads the table named in Sources and maps failures to the usage
 * and no-data exit codes.
 */
#include "platform/netreport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace dz::netreport {

namespace {

// Report lines end in CR LF; usage and error messages use plain LF.
constexpr const char *kEol = "\r\n";

constexpr const char *kUsage =
    "Usage: dz-netreport ipconfig|arp\n"
    "\n"
    "Prints this computer's network configuration (ipconfig) or its neighbour\n"
    "cache (arp) in the layout of the original system's reports.\n"
    "Exit status: 0 on success, 1 when the kernel's data cannot be read,\n"
    "2 on a usage error.\n";

// Splits on any run of whitespace, so padded /proc columns give no empty fields.
std::vector<std::string> splitFields(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (in >> field) fields.push_back(field);
    return fields;
}

// The lines of a /proc table after its heading line.
std::vector<std::vector<std::string>> tableRows(const std::string &table)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(table);
    std::string line;
    bool heading = true;
    while (std::getline(in, line)) {
        if (heading) {
            heading = false;
            continue;
        }
        std::vector<std::string> fields = splitFields(line);
        if (!fields.empty()) rows.push_back(std::move(fields));
    }
    return rows;
}

// Nothing for empty text, a value out of range or any character left over: "1f" in base 16 gives
// 31, "1f:" gives nothing.
std::optional<unsigned long> parseNumber(const std::string &text, int base)
{
    if (text.empty()) return std::nullopt;
    // strtoul sets errno only on failure, so a value left from before would reject a good number.
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return value;
}

// An address of /proc/net/route: the 32 bits as they lie in memory, printed
// as one hexadecimal number.
std::optional<in_addr> routeAddress(const std::string &hex)
{
    // Example on a little-endian machine: 0101A8C0 lies in memory as C0 A8 01 01 and prints as
    // 192.168.1.1.
    const std::optional<unsigned long> value = parseNumber(hex, 16);
    if (!value || *value > 0xffffffffUL) return std::nullopt;
    in_addr address{};
    address.s_addr = static_cast<in_addr_t>(*value);
    return address;
}

std::string dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof text)) return std::string();
    return text;
}

std::optional<uint32_t> numericAddress(const std::string &text)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

// "aa:BB:cc:00:11:22" becomes "aa-bb-cc-00-11-22"; anything but six pairs of
// hexadecimal digits gives nothing.
std::optional<std::string> physicalAddress(const std::string &text)
{
    // 17 characters are six pairs and five separators; the positions where i % 3 == 2 (2, 5, 8,
    // 11, 14) must be colons.
    if (text.size() != 17) return std::nullopt;
    std::string mac;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i % 3 == 2) {
            if (c != ':') return std::nullopt;
            mac += '-';
        } else {
            if (!std::isxdigit(c)) return std::nullopt;
            mac += static_cast<char>(std::tolower(c));
        }
    }
    return mac;
}

// Text at or over width comes back whole, so a long field pushes the next column right instead of
// being cut.
std::string padded(const std::string &text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The up, non-loopback IPv4 interfaces, each with its addresses in the order
// given, sorted by interface index.
std::vector<Adapter> adapters(const std::vector<InterfaceAddress> &addresses)
{
    std::vector<Adapter> result;
    for (const InterfaceAddress &a : addresses) {
        if (!a.up || a.loopback) continue;
        auto it = std::find_if(result.begin(), result.end(), [&](const Adapter &x) { return x.name == a.name; });
        // The first record of a name fixes the adapter's index and flags; later ones only add
        // their address, so every adapter holds at least one.
        if (it == result.end()) {
            Adapter adapter;
            adapter.name = a.name;
            adapter.index = a.index;
            adapter.carrier = a.carrier;
            // Point-to-point and no-ARP interfaces count as tunnels and are never usable, and
            // neither is one without carrier.
            adapter.tunnel = a.pointToPoint || a.noArp;
            adapter.usable = a.carrier && !adapter.tunnel;
            result.push_back(std::move(adapter));
            it = result.end() - 1;
        }
        it->addresses.push_back(a);
    }
    // Equal indexes, e.g. two of 0 when if_nametoindex failed, keep the input order.
    std::stable_sort(result.begin(), result.end(),
                     [](const Adapter &x, const Adapter &y) { return x.index < y.index; });
    return result;
}

// The default routes of each interface: the best one (lowest metric) with
// its gateway, and whether the two halves of a split default route lead
// through it.
struct DefaultRoute {
    bool full = false;
    unsigned long metric = 0;
    std::string gateway;
    bool lowerHalf = false;
    bool upperHalf = false;
};

// Uses columns 0 to 3, 6 and 7 of /proc/net/route: interface, destination, gateway, flags, metric
// and mask. Rows with fewer than 8 fields, any unparsable value or no RTF_UP are skipped.
std::map<std::string, DefaultRoute> defaultRoutes(const std::string &routeTable)
{
    std::map<std::string, DefaultRoute> routes;
    for (const std::vector<std::string> &f : tableRows(routeTable)) {
        if (f.size() < 8) continue;
        const std::optional<in_addr> destination = routeAddress(f[1]);
        const std::optional<in_addr> gateway = routeAddress(f[2]);
        const std::optional<unsigned long> flags = parseNumber(f[3], 16);
        const std::optional<unsigned long> metric = parseNumber(f[6], 10);
        const std::optional<in_addr> mask = routeAddress(f[7]);
        if (!destination || !gateway || !flags || !metric || !mask) continue;
        if (!(*flags & RTF_UP)) continue;
        const uint32_t dest = ntohl(destination->s_addr);
        const uint32_t bits = ntohl(mask->s_addr);
        // Every interface with an up route gets an entry, even without a default one, which leaves
        // full false.
        DefaultRoute &route = routes[f[0]];
        if (bits == 0x80000000u && dest == 0) route.lowerHalf = true;
        if (bits == 0x80000000u && dest == 0x80000000u) route.upperHalf = true;
        if (dest != 0 || bits != 0) continue;
        // The lowest metric wins, and on a tie the first row stays: metrics 600 then 100 keep 100
        // and its gateway.
        if (route.full && route.metric <= *metric) continue;
        route.full = true;
        route.metric = *metric;
        // Empty for a default route without RTF_GATEWAY or with gateway 0.0.0.0.
        route.gateway = (*flags & RTF_GATEWAY) && gateway->s_addr != 0 ? dotted(*gateway) : std::string();
    }
    return routes;
}

struct ArpEntry {
    // order is the address in host order, used as the sort key; address keeps the table's text.
    uint32_t order = 0;
    std::string address;
    std::string mac;
    bool permanent = false;
    std::string device;
};

// The /proc/net/arp columns are IP address, hardware type, flags, hardware address, mask and
// device. Only complete rows (ATF_COM) with a well-formed hardware address are kept, sorted by
// numeric address.
std::vector<ArpEntry> completeEntries(const std::string &arpTable)
{
    std::vector<ArpEntry> entries;
    for (const std::vector<std::string> &f : tableRows(arpTable)) {
        if (f.size() < 6) continue;
        const std::optional<uint32_t> order = numericAddress(f[0]);
        const std::optional<unsigned long> flags = parseNumber(f[2], 16);
        const std::optional<std::string> mac = physicalAddress(f[3]);
        if (!order || !flags || !mac || !(*flags & ATF_COM)) continue;
        entries.push_back(ArpEntry{*order, f[0], *mac, (*flags & ATF_PERM) != 0, f[5]});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ArpEntry &x, const ArpEntry &y) { return x.order < y.order; });
    return entries;
}

// Reads the whole file in binary mode. error gets the system's error text when opening fails and
// "read error" when reading does.
std::optional<std::string> readFile(const std::string &path, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return std::nullopt;
    }
    return text.str();
}

}  // namespace

// Ranks usable adapters first; among them, those with a default route come first, by metric, and
// all others keep index order. Example: usable eth0 and wlan0 with default metrics 600 and 100,
// plus tunnel tun0, give wlan0, eth0, tun0.
std::vector<Adapter> adapterOrder(const std::vector<InterfaceAddress> &addresses, const std::string &routeTable)
{
    const std::map<std::string, DefaultRoute> routes = defaultRoutes(routeTable);
    std::vector<Adapter> list = adapters(addresses);
    for (Adapter &adapter : list) {
        const auto route = routes.find(adapter.name);
        if (route == routes.end()) continue;
        adapter.defaultRoute = route->second.full;
        adapter.metric = route->second.metric;
        adapter.gateway = route->second.gateway;
        adapter.splitDefault = route->second.lowerHalf && route->second.upperHalf;
    }
    std::stable_sort(list.begin(), list.end(), [](const Adapter &x, const Adapter &y) {
        if (x.usable != y.usable) return x.usable;
        if (!x.usable) return false;  // by index, as they are
        if (x.defaultRoute != y.defaultRoute) return x.defaultRoute;
        // Usable adapters without a default route compare equal and keep index order.
        return x.defaultRoute && x.metric < y.metric;
    });
    return list;
}

std::string localAddress(const std::vector<InterfaceAddress> &addresses, const std::string &routeTable)
{
    const std::vector<Adapter> list = adapterOrder(addresses, routeTable);
    // front() is valid for a non-empty list, as every adapter holds an address. With no usable
    // adapter, the first by index still gives its address.
    return list.empty() ? std::string() : list.front().addresses.front().address;
}

std::string readLocalAddress(const Sources &sources)
{
    const std::optional<std::vector<Adapter>> list = readAdapters(sources);
    return !list || list->empty() ? std::string() : list->front().addresses.front().address;
}

// Nothing only when the interfaces cannot be listed, including when sources.interfaces is empty;
// an unreadable route table is no failure.
std::optional<std::vector<Adapter>> readAdapters(const Sources &sources)
{
    const std::optional<std::vector<InterfaceAddress>> addresses =
        sources.interfaces ? sources.interfaces() : std::nullopt;
    if (!addresses) return std::nullopt;
    std::string error;
    // Without the route table every adapter counts as one without a route.
    const std::optional<std::string> routes = readFile(sources.routePath, error);
    return adapterOrder(*addresses, routes ? *routes : std::string());
}

// Lists every adapter, usable or not, in adapterOrder's order, with each of its addresses and
// masks and one gateway line.
std::string formatIpConfig(const std::vector<InterfaceAddress> &addresses, const std::string &routeTable)
{
    const std::vector<Adapter> list = adapterOrder(addresses, routeTable);

    std::string report;
    report += kEol;
    report += std::string("IP Configuration") + kEol + kEol;
    for (const Adapter &adapter : list) {
        report += kEol;
        report += "Ethernet adapter " + adapter.name + ":" + kEol;
        report += kEol;
        report += std::string("   Connection-specific DNS Suffix  . :") + kEol;
        for (const InterfaceAddress &a : adapter.addresses) {
            report += "   IPv4 Address. . . . . . . . . . . : " + a.address + kEol;
            report += "   Subnet Mask . . . . . . . . . . . : " + a.mask + kEol;
        }
        const std::string &gateway = adapter.gateway;
        report += "   Default Gateway . . . . . . . . . :" + (gateway.empty() ? gateway : " " + gateway) + kEol;
    }
    return report;
}

// Adapters go by interface index, not by rank, and each takes the complete entries whose device
// names it. An adapter without entries still gets its heading.
std::string formatArp(const std::vector<InterfaceAddress> &addresses, const std::string &arpTable)
{
    const std::vector<Adapter> list = adapters(addresses);
    if (list.empty()) return std::string("No ARP Entries Found.") + kEol;

    const std::vector<ArpEntry> entries = completeEntries(arpTable);
    std::string report;
    for (const Adapter &adapter : list) {
        char index[16];
        // Index 10 gives "0xa"; 16 bytes fit any unsigned value in this form.
        std::snprintf(index, sizeof index, "0x%x", adapter.index);
        report += kEol;
        report += "Interface: " + adapter.addresses.front().address + " --- " + index + kEol;
        report += std::string("  Internet Address      Physical Address      Type") + kEol;
        for (const ArpEntry &e : entries) {
            if (e.device != adapter.name) continue;
            report += "  " + padded(e.address, 22) + padded(e.mac, 22) + (e.permanent ? "static" : "dynamic") + kEol;
        }
    }
    return report;
}

// One record per IPv4 address, down and loopback interfaces included, for adapters to filter.
// Nothing only when getifaddrs fails.
std::optional<std::vector<InterfaceAddress>> readInterfaceAddresses()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceAddress> result;
    for (const ifaddrs *ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !ifa->ifa_name) continue;
        InterfaceAddress a;
        a.name = ifa->ifa_name;
        a.index = if_nametoindex(ifa->ifa_name);
        a.up = (ifa->ifa_flags & IFF_UP) != 0;
        a.loopback = (ifa->ifa_flags & IFF_LOOPBACK) != 0;
        a.carrier = (ifa->ifa_flags & IFF_RUNNING) != 0;
        a.pointToPoint = (ifa->ifa_flags & IFF_POINTOPOINT) != 0;
        a.noArp = (ifa->ifa_flags & IFF_NOARP) != 0;
        a.address = dotted(reinterpret_cast<const sockaddr_in *>(ifa->ifa_addr)->sin_addr);
        a.mask = ifa->ifa_netmask ? dotted(reinterpret_cast<const sockaddr_in *>(ifa->ifa_netmask)->sin_addr)
                                  : std::string("0.0.0.0");
        result.push_back(std::move(a));
    }
    freeifaddrs(list);
    return result;
}

// Takes exactly one argument: --help or -h prints the usage on out and succeeds, and anything but
// ipconfig or arp prints a reason and the usage on err. Interfaces are read before the table, so a
// failure to list them is reported first.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, const Sources &sources)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        out.flush();
        return kExitOk;
    }
    if (args.size() != 1 || (args[0] != "ipconfig" && args[0] != "arp")) {
        if (args.empty())
            err << "dz-netreport: which report? (ipconfig or arp)\n";
        else if (args.size() > 1)
            err << "dz-netreport: one argument expected, got " << args.size() << "\n";
        else
            err << "dz-netreport: unknown argument " << args[0] << "\n";
        err << kUsage;
        err.flush();
        return kExitUsage;
    }

    const std::optional<std::vector<InterfaceAddress>> addresses =
        sources.interfaces ? sources.interfaces() : std::nullopt;
    if (!addresses) {
        err << "dz-netreport: cannot list the network interfaces\n";
        err.flush();
        return kExitNoData;
    }
    const bool ipconfig = args[0] == "ipconfig";
    // ipconfig reads the route table, arp the ARP table.
    const std::string &path = ipconfig ? sources.routePath : sources.arpPath;
    std::string error;
    const std::optional<std::string> table = readFile(path, error);
    if (!table) {
        err << "dz-netreport: cannot read " << path << ": " << error << "\n";
        err.flush();
        return kExitNoData;
    }

    out << (ipconfig ? formatIpConfig(*addresses, *table) : formatArp(*addresses, *table));
    out.flush();
    // Checked after the flush, so a write that failed is reported as no data rather than as
    // success.
    if (!out) {
        err << "dz-netreport: cannot write the report\n";
        err.flush();
        return kExitNoData;
    }
    return kExitOk;
}

}  // namespace dz::netreport
