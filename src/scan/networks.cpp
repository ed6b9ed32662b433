#include "scan/networks.h"

#include "netconfig/subnet.h"
#include "platform/netreport.h"

namespace dz {

// Copies every field of the platform report into the form's types. A failed read gives nullopt,
// not an empty list, so callers can tell "unknown" from "no adapters".
std::optional<QVector<NetAdapter>> PlatformAdapters()
{
    const std::optional<std::vector<netreport::Adapter>> list = netreport::readAdapters();
    if (!list) return std::nullopt;
    QVector<NetAdapter> result;
    for (const netreport::Adapter &a : *list) {
        NetAdapter n;
        n.name = QString::fromStdString(a.name);
        n.carrier = a.carrier;
        n.tunnel = a.tunnel;
        n.usable = a.usable;
        n.defaultRoute = a.defaultRoute;
        n.splitDefault = a.splitDefault;
        n.gateway = QString::fromStdString(a.gateway);
        for (const netreport::InterfaceAddress &address : a.addresses)
            n.addresses.append({QString::fromStdString(address.address), QString::fromStdString(address.mask)});
        result.append(n);
    }
    return result;
}

std::optional<QVector<NetAdapter>> KnownAdapters(const Form &form)
{
    // An env.adapters callback always wins. Otherwise stored reports, a reporter program or a set
    // Winsock1LocalIP make the adapters unknown, and only a plain live search reads the platform.
    if (form.env.adapters) return form.env.adapters();
    if (!form.env.capture.storedReportsDir.isEmpty() || !form.env.capture.reporter.isEmpty() ||
        form.env.Winsock1LocalIP)
        return std::nullopt;
    return PlatformAdapters();
}

int PrefixLength(const QString &mask)
{
    quint32 bits = 0;
    if (!parseIPv4(mask, bits)) return -1;
    const quint32 hostBits = ~bits;
    if ((hostBits & (hostBits + 1)) != 0) return -1;
    int prefix = 0;
    for (quint32 b = bits; b & 0x80000000u; b <<= 1) ++prefix;
    return prefix;
}

QString NetworkText(const SearchNetwork &network)
{
    return QStringLiteral("%1/%2").arg(network.address).arg(network.prefixLength);
}

namespace {

// One SearchNetwork per address of the adapter, carrying its gateway. The prefix is -1 when the
// mask is not contiguous.
QVector<SearchNetwork> NetworksOf(const NetAdapter &adapter)
{
    QVector<SearchNetwork> result;
    for (const AdapterAddress &a : adapter.addresses)
        result.append(SearchNetwork{adapter.name, a.address, a.mask, adapter.gateway, PrefixLength(a.mask)});
    return result;
}

}  // namespace

QVector<SearchNetwork> UsableNetworks(const QVector<NetAdapter> &adapters)
{
    QVector<SearchNetwork> result;
    for (const NetAdapter &a : adapters)
        if (a.usable) result += NetworksOf(a);
    return result;
}

QStringList UsableAdapterTexts(const QVector<NetAdapter> &adapters)
{
    QStringList texts;
    for (const NetAdapter &a : adapters) {
        if (!a.usable) continue;
        QStringList addresses;
        for (const SearchNetwork &n : NetworksOf(a)) addresses.append(NetworkText(n));
        texts.append(a.name + QLatin1Char(' ') + addresses.join(QStringLiteral(", ")));
    }
    return texts;
}

// The pointer points into `adapters` and stays valid only while that vector is alive and
// unchanged.
const NetAdapter *UsableAdapter(const QVector<NetAdapter> &adapters, const QString &name)
{
    for (const NetAdapter &a : adapters)
        if (a.usable && a.name == name) return &a;
    return nullptr;
}

NetworkPlan PlanNetworks(const Form &form)
{
    const std::optional<QVector<NetAdapter>> adapters = KnownAdapters(form);
    if (!adapters) return NetworkPlan{};
    return PlanNetworks(*adapters, form.env.mode);
}

NetworkPlan PlanNetworks(const QVector<NetAdapter> &adapters, const SearchMode &mode)
{
    NetworkPlan plan;
    // Known even when no network results. Diagnose reads known adapters with no networks as "no
    // IPv4".
    plan.known = true;
    plan.adapters = adapters;
    // A chosen adapter that is missing or not usable gives null, and the plan falls back to every
    // usable network (Automatic).
    const NetAdapter *chosen = mode.adapter.isEmpty() ? nullptr : UsableAdapter(plan.adapters, mode.adapter);
    const QVector<SearchNetwork> networks = chosen ? NetworksOf(*chosen) : UsableNetworks(plan.adapters);
    if (networks.isEmpty()) return plan;
    plan.scoped = chosen || mode.allNetworks;
    // Without allNetworks only the first network is searched. For a chosen adapter with several
    // addresses, that is its first address.
    plan.networks = mode.allNetworks ? networks : QVector<SearchNetwork>{networks.front()};
    return plan;
}

bool WholeSubnetOffered(const NetworkPlan &plan)
{
    bool wider = false;
    for (const SearchNetwork &n : plan.networks) {
        // Any network that cannot be swept whole withdraws the offer. An empty plan has no wider
        // network and is not offered either.
        if (!subnetHosts(n.address, n.mask).ok) return false;
        if (n.prefixLength >= 0 && n.prefixLength < 24) wider = true;
    }
    return wider;
}

QString MissingAdapterText(const QString &adapter, const NetworkPlan &automatic)
{
    QString searched;
    // Several networks read as "every network", one is named with its adapter, and none reads as
    // "no network".
    if (automatic.networks.size() > 1)
        searched = QStringLiteral("every network");
    else if (!automatic.networks.isEmpty())
        searched = automatic.networks.front().adapter + QLatin1Char(' ') + NetworkText(automatic.networks.front());
    else
        searched = QStringLiteral("no network");
    return QStringLiteral("The adapter chosen before, %1, is not present: Automatic searches %2.")
        .arg(adapter, searched);
}

std::pair<quint32, quint32> Subnet(const SearchNetwork &network)
{
    quint32 address = 0;
    quint32 mask = 0;
    parseIPv4(network.address, address);
    parseIPv4(network.mask, mask);
    return {address & mask, mask};
}

QString AdapterOf(const NetworkPlan &plan, const QString &ip)
{
    quint32 value = 0;
    if (!parseIPv4(ip, value)) return QString();
    // Searched networks are checked first, so their adapter wins when two adapters share a subnet.
    // After them come the networks of every adapter, usable or not.
    for (const SearchNetwork &n : plan.networks) {
        const auto [network, mask] = Subnet(n);
        if ((value & mask) == network) return n.adapter;
    }
    for (const NetAdapter &a : plan.adapters) {
        for (const SearchNetwork &n : NetworksOf(a)) {
            const auto [network, mask] = Subnet(n);
            if ((value & mask) == network) return n.adapter;
        }
    }
    return QString();
}

}  // namespace dz
