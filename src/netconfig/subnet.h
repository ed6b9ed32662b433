// The host addresses of this computer's subnet, for the whole-subnet sweep.
#pragma once

#include <QString>
#include <QVector>

namespace dz {

// The widest and narrowest masks the whole-subnet sweep covers.
constexpr int kWidestSweepPrefix = 20;
constexpr int kNarrowestSweepPrefix = 30;
// A computer with only a link-local address (a direct cable, no DHCP) may
// sweep the whole 169.254.0.0/16.
constexpr quint32 kLinkLocalNetwork = 0xa9fe0000u;
constexpr int kLinkLocalPrefix = 16;

// The host addresses of a subnet: every address between its network and
// broadcast addresses, both excluded.
struct SubnetHosts {
    bool ok = false;
    quint32 first = 0;  // host byte order
    quint32 count = 0;
    // Number of addresses of the subnet, network and broadcast included.
    quint32 addresses = 0;
    int prefixLength = -1;
    // Why the range was refused (names the limit); empty when ok.
    QString refusal;

    QVector<quint32> all() const;
};

// The host addresses of the subnet that `address` and `mask` (dotted texts)
// describe.  Masks from /20 to /30 are accepted, and /16 for a link-local
// address; a wider or narrower mask, a mask with a hole and an unreadable
// text are refused with a message.
SubnetHosts subnetHosts(const QString &address, const QString &mask);

// Dotted text <-> number in host byte order; parseIPv4 is false for anything
// but four decimal parts 0 to 255.
bool parseIPv4(const QString &text, quint32 &value);
QString formatIPv4(quint32 value);

}  // namespace dz
