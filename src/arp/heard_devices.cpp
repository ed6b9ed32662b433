/*
 * Builds rows for the maker's devices out of the frame listener's log. Each sender whose hardware
 * address matches a maker prefix becomes one row per distinct hardware address and IP pair. Its
 * status is chosen in a fixed order: conflict first, then searched network, then link-local or
 * other subnet. Only rows outside the searched networks get a suggested free address, checked
 * against the taken set plus every address the log saw.
 */
#include "arp/heard_devices.h"

#include "arp/identify.h"
#include "netconfig/subnet.h"

#include <QHash>

namespace dz {

namespace {

constexpr quint32 kLinkLocal = 0xa9fe0000u;  // 169.254.0.0
constexpr quint32 kLinkLocalMask = 0xffff0000u;

bool isLinkLocal(quint32 ip)
{
    return (ip & kLinkLocalMask) == kLinkLocal;
}

}  // namespace

QString HeardStatusText(HeardStatus status)
{
    switch (status) {
        case HeardStatus::OtherSubnet:
            return QStringLiteral("Other subnet");
        case HeardStatus::LinkLocal:
            return QStringLiteral("Link-local");
        case HeardStatus::AddressConflict:
            return QStringLiteral("Address conflict");
        case HeardStatus::OwnNetwork:
            break;
    }
    return QString();
}

bool InSearchedNetwork(const QString &ip, const QVector<SearchedNetwork> &networks)
{
    quint32 value = 0;
    if (!parseIPv4(ip, value)) return false;
    for (const SearchedNetwork &n : networks) {
        quint32 address = 0;
        quint32 mask = 0;
        // A network whose address or mask does not parse is skipped, and the remaining networks
        // are still tried.
        if (!parseIPv4(n.address, address) || !parseIPv4(n.mask, mask)) continue;
        if ((value & mask) == (address & mask)) return true;
    }
    return false;
}

QString FreeAddressNear(const QString &deviceIp, int prefixLength, const QSet<QString> &taken)
{
    quint32 device = 0;
    if (!parseIPv4(deviceIp, device) || (prefixLength != 24 && prefixLength != 16)) return QString();
    const quint32 base = device & 0xffffff00u;
    QVector<quint32> order;
    // Offsets .0, .1, .254 and .255 are never offered.
    for (quint32 last = 5; last <= 253; ++last) order.append(last);
    for (quint32 last = 2; last <= 4; ++last) order.append(last);
    for (const quint32 last : order) {
        const quint32 candidate = base | last;
        if (candidate == device) continue;
        const QString text = formatIPv4(candidate);
        if (!taken.contains(text)) return text;
    }
    return QString();
}

QString AddAddressCommand(const QString &address, int prefixLength, const QString &adapter)
{
    return QStringLiteral("sudo ip addr add %1/%2 dev %3").arg(address).arg(prefixLength).arg(adapter);
}

QString DeleteAddressCommand(const QString &address, int prefixLength, const QString &adapter)
{
    return QStringLiteral("sudo ip addr del %1/%2 dev %3").arg(address).arg(prefixLength).arg(adapter);
}

QVector<HeardDevice> HeardMakerDevices(const HeardLog &log, const QVector<SearchedNetwork> &networks,
                                       const QSet<QString> &taken, const QVector<AddressClaim> &claims)
{
    // Hardware addresses per claimed address, over every adapter.
    QHash<QString, QSet<QString>> claimants;
    for (const HeardSender &s : log.senders()) claimants[s.ip].insert(s.mac);
    // A claim with an empty MAC or a lone tab has no hardware address, so it adds no claimant and
    // cannot cause a conflict.
    for (const AddressClaim &c : claims)
        if (!c.mac.isEmpty() && c.mac != QLatin1String("\t")) claimants[c.ip].insert(c.mac);

    QSet<QString> inUse = taken;
    inUse.unite(log.addressesSeen());

    QVector<HeardDevice> out;
    QSet<QString> listed;  // MAC and address
    for (const HeardSender &s : log.senders()) {
        const MacPrefix *kind = MatchingPrefix(s.mac);
        if (!kind) continue;
        // The key joins MAC and address, so one MAC heard with two addresses gives two rows, while
        // a repeated pair is listed once.
        const QString key = s.mac + QLatin1Char(' ') + s.ip;
        if (listed.contains(key)) continue;
        listed.insert(key);

        HeardDevice d;
        d.sender = s;
        d.kind = kind;
        quint32 ip = 0;
        // An address that fails to parse leaves ip at 0, which is not link-local, so the row gets
        // prefix 24.
        parseIPv4(s.ip, ip);
        d.prefixLength = isLinkLocal(ip) ? 16 : 24;
        // A second claimant outranks the searched network, so an address with two claimants is a
        // conflict even inside a searched network.
        if (claimants.value(s.ip).size() > 1)
            d.status = HeardStatus::AddressConflict;
        else if (InSearchedNetwork(s.ip, networks))
            d.status = HeardStatus::OwnNetwork;
        else
            d.status = isLinkLocal(ip) ? HeardStatus::LinkLocal : HeardStatus::OtherSubnet;
        if (d.status == HeardStatus::OtherSubnet || d.status == HeardStatus::LinkLocal)
            d.freeAddress = FreeAddressNear(s.ip, d.prefixLength, inUse);
        out.append(d);
    }
    return out;
}

}  // namespace dz
