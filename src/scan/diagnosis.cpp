/*
 * Turns the outcome of a search into plain-words reasons, each a short code and a text taken from
 * one table. Diagnose checks in a fixed order: missing IPv4 and carrier, a VPN default route,
 * sweep scope, other unsearched networks, sweep shortfalls and neighbour-table overflows, then
 * networks where nothing but the router answered. It reads the NetworkPlan, the form's mode and
 * report, and the form's ARP table. MakeDiagnosis fills a row's text with its arguments, and
 * textOf finds that row by its Reason.
 */
#include "scan/diagnosis.h"

#include "netconfig/subnet.h"

namespace dz {

namespace {

// One row per Reason. ForeignAddress and ForeignAddressNoFree share the code "foreign-address", so
// a caller that matches on codes sees both as one reason.
struct ReasonText {
    Reason reason;
    const char *code;
    const char *text;
};

// Every reason's code and text.
constexpr ReasonText kReasons[] = {
    {Reason::NoIpv4, "no-ipv4",
     "This computer has no IPv4 network connection: no connected network adapter has an IPv4 address."},
    {Reason::NoCarrier, "no-carrier",
     "The network adapter %1 (%2) has no carrier: the cable is unplugged or the link is down."},
    {Reason::VpnDefaultRoute, "vpn-default-route",
     "The default route goes through the tunnel (VPN) adapter %1, which was not searched: a VPN cannot be "
     "searched for devices."},
    {Reason::PartialSubnet, "partial-subnet",
     "Only part of the subnet %1 was searched: the 256 addresses of %2. The option \"Search the whole subnet\" "
     "(--whole-subnet) searches the rest."},
    {Reason::OtherNetworks, "other-networks",
     "Other connected networks were not searched: %1. The option \"Search all networks\" (--all-networks) "
     "searches them."},
    {Reason::ClientsIsolated, "clients-isolated",
     "No computer other than the router answered the sweep of %1: the network may keep its clients apart, as "
     "guest Wi-Fi does."},
    {Reason::SweepShortfall, "sweep-shortfall",
     "The whole-subnet sweep of %1 fell short: %2 of %3 addresses were not resolved, because %4."},
    {Reason::NeighbourTableFull, "neighbour-table-full",
     "The kernel's neighbour table overflowed during the sweep (%1 times), so entries were dropped: the table is "
     "shared with every container and namespace of this computer."},
    {Reason::ForeignAddress, "foreign-address",
     "The %1 %2 at %3 was heard on the network adapter %4, outside every network searched (%5). To reach it, "
     "give this computer the free address %6 of its network: %7. Then search every network (\"Search every "
     "network of this computer\", --all-networks), which finds and tests it. Afterwards remove the address again: "
     "%8"},
    {Reason::ForeignAddressNoFree, "foreign-address",
     "The %1 %2 at %3 was heard on the network adapter %4, outside every network searched (%5), and every address "
     "of its network was heard in use: give the device an address of a network this computer is on."},
};

// A linear search of kReasons. A Reason with no row falls back to the first row (NoIpv4) and never
// yields a null reference.
const ReasonText &textOf(Reason reason)
{
    for (const ReasonText &r : kReasons)
        if (r.reason == reason) return r;
    return kReasons[0];
}

bool inSubnet(const SearchNetwork &network, const QString &ip)
{
    quint32 value = 0;
    if (!parseIPv4(ip, value)) return false;
    const auto [net, mask] = Subnet(network);
    return (value & mask) == net;
}

QString addressText(const NetAdapter &adapter)
{
    QStringList texts;
    for (const AdapterAddress &a : adapter.addresses)
        texts.append(QStringLiteral("%1/%2").arg(a.address).arg(PrefixLength(a.mask)));
    return texts.join(QStringLiteral(", "));
}

}  // namespace

QString ReasonCode(Reason reason)
{
    return QLatin1String(textOf(reason).code);
}

// Each QString::arg call replaces the lowest-numbered marker still present, so args fill %1, %2
// ... in order. Markers with no argument stay in the text as they are.
Diagnosis MakeDiagnosis(Reason reason, const QStringList &args)
{
    QString text = QLatin1String(textOf(reason).text);
    for (const QString &arg : args) text = text.arg(arg);
    return Diagnosis{ReasonCode(reason), text};
}

QVector<Diagnosis> Diagnose(const Form &form, const NetworkPlan &plan, bool found)
{
    QVector<Diagnosis> reasons;
    // No search network but known adapters means no usable IPv4 address. Each non-tunnel adapter
    // without carrier is then named with its addresses as a likely cause.
    if (plan.known && plan.networks.isEmpty()) {
        reasons.append(MakeDiagnosis(Reason::NoIpv4));
        for (const NetAdapter &a : plan.adapters)
            if (!a.carrier && !a.tunnel) reasons.append(MakeDiagnosis(Reason::NoCarrier, {a.name, addressText(a)}));
    }
    // A tunnel that holds the default route, whole or split, is reported only when nothing was
    // found.
    if (plan.known && !found) {
        for (const NetAdapter &a : plan.adapters)
            if (a.tunnel && (a.defaultRoute || a.splitDefault))
                reasons.append(MakeDiagnosis(Reason::VpnDefaultRoute, {a.name}));
    }
    // Also ends here for unknown adapters, because an unknown plan has no networks, so such a
    // search gets no reasons at all.
    if (plan.networks.isEmpty()) return reasons;

    // Less than the computer's networks.
    if (!form.env.mode.wholeSubnet) {
        for (const SearchNetwork &n : plan.networks) {
            if (n.prefixLength < 0 || n.prefixLength >= 24) continue;
            quint32 address = 0;
            parseIPv4(n.address, address);
            reasons.append(MakeDiagnosis(Reason::PartialSubnet,
                                         {QStringLiteral("%1/%2").arg(formatIPv4(Subnet(n).first)).arg(n.prefixLength),
                                          QStringLiteral("%1/24").arg(formatIPv4(address & 0xffffff00u))}));
        }
    }
    // A usable network counts as searched when a plan network has the same adapter and address, so
    // a second address on the same adapter is still listed as "other". All of them go into one
    // reason.
    if (!form.env.mode.allNetworks) {
        QStringList others;
        for (const SearchNetwork &n : UsableNetworks(plan.adapters)) {
            const bool searched = std::any_of(plan.networks.begin(), plan.networks.end(), [&](const SearchNetwork &s) {
                return s.adapter == n.adapter && s.address == n.address;
            });
            if (!searched) others.append(n.adapter + QLatin1Char(' ') + NetworkText(n));
        }
        if (!others.isEmpty())
            reasons.append(MakeDiagnosis(Reason::OtherNetworks, {others.join(QStringLiteral(", "))}));
    }
    // Shortfalls give one reason per sweep. Overflows are summed over all sweeps into a single
    // NeighbourTableFull reason after the loop.
    quint64 overflows = 0;
    for (const SweepCount &s : form.env.report.sweeps) {
        overflows += s.tableFullsRise;
        if (s.notAsked > 0)
            reasons.append(MakeDiagnosis(Reason::SweepShortfall,
                                         {s.network, QString::number(s.notAsked), QString::number(s.sent),
                                          QStringLiteral("the kernel's neighbour table had no room to ask for them")}));
    }
    if (overflows > 0) reasons.append(MakeDiagnosis(Reason::NeighbourTableFull, {QString::number(overflows)}));

    // Nothing found on a network where nothing but the router answered.
    if (!found && form.Check5->value() != 0) {
        for (const SearchNetwork &n : plan.networks) {
            int others = 0;
            // Bounded by both ArpCount and the table's real row count. A row with a TAB as its MAC
            // (a heading), the network's own address and its gateway are not counted as other
            // computers.
            for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i) {
                const ArpRow &row = form.ArpTable[size_t(i)];
                if (row.MAC == QLatin1String("\t") || row.IP == n.address || row.IP == n.gateway) continue;
                if (inSubnet(n, row.IP)) ++others;
            }
            // Each searched network with no other answering address in its subnet gets its own
            // ClientsIsolated reason.
            if (others == 0) reasons.append(MakeDiagnosis(Reason::ClientsIsolated, {NetworkText(n)}));
        }
    }
    return reasons;
}

}  // namespace dz
