/*
 * Turns a dotted address and mask into the host range that the whole-subnet sweep walks. parseIPv4
 * reads each text as a 32-bit number in host byte order. subnetHosts checks that the mask is
 * contiguous and that its prefix is in range, then fills SubnetHosts with the first host and the
 * host count. all() expands that range into a list, and formatIPv4 turns a number back into dotted
 * text.
 */
#include "netconfig/subnet.h"

#include <QStringList>

namespace dz {

bool parseIPv4(const QString &text, quint32 &value)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    quint32 result = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3) return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        const uint n = part.toUInt();
        if (n > 255) return false;
        result = (result << 8) | n;
    }
    value = result;
    return true;
}

QString formatIPv4(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value >> 24)
        .arg((value >> 16) & 0xff)
        .arg((value >> 8) & 0xff)
        .arg(value & 0xff);
}

QVector<quint32> SubnetHosts::all() const
{
    QVector<quint32> hosts;
    hosts.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) hosts.append(first + i);
    return hosts;
}

SubnetHosts subnetHosts(const QString &address, const QString &mask)
{
    SubnetHosts r;
    const QString limit = QStringLiteral(
                              "the whole-subnet sweep covers subnet masks from /%1 (255.255.240.0, "
                              "4094 host addresses) to /%2 (255.255.255.252), and the link-local "
                              "169.254.0.0/16")
                              .arg(kWidestSweepPrefix)
                              .arg(kNarrowestSweepPrefix);
    quint32 ip = 0;
    quint32 bits = 0;
    if (!parseIPv4(address, ip)) {
        r.refusal = QStringLiteral("the computer's address \"%1\" is not a dotted IPv4 address").arg(address);
        return r;
    }
    if (!parseIPv4(mask, bits)) {
        r.refusal = QStringLiteral("the subnet mask \"%1\" is not a dotted IPv4 mask; %2").arg(mask, limit);
        return r;
    }
    const quint32 hostBits = ~bits;
    if ((hostBits & (hostBits + 1)) != 0) {
        r.refusal = QStringLiteral("the subnet mask %1 is not a contiguous mask; %2").arg(mask, limit);
        return r;
    }
    int prefix = 0;
    // Counting the leading one bits gives the prefix length only because contiguity was checked
    // above.
    for (quint32 b = bits; b & 0x80000000u; b <<= 1) ++prefix;
    r.prefixLength = prefix;
    const bool linkLocal = prefix == kLinkLocalPrefix && (ip & bits) == kLinkLocalNetwork;
    if (!linkLocal && (prefix < kWidestSweepPrefix || prefix > kNarrowestSweepPrefix)) {
        r.refusal = QStringLiteral("the subnet mask %1 is /%2; %3").arg(mask).arg(prefix).arg(limit);
        return r;
    }
    r.ok = true;
    r.addresses = hostBits + 1;
    r.first = (ip & bits) + 1;
    r.count = r.addresses - 2;
    return r;
}

}  // namespace dz
