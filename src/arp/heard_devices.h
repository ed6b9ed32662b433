// The maker's devices among the senders the frame listener heard: which of
// them lie outside every network the search covered, which share an address
// with another hardware address, and how this computer can reach them.
#pragma once

#include "arp/heard.h"
#include "listen/mac_prefixes.h"

#include <QSet>
#include <QString>
#include <QVector>

namespace dz {

// One network a search covered: this computer's address and mask on an
// adapter.
struct SearchedNetwork {
    QString adapter;
    QString address;
    QString mask;
};

enum class HeardStatus {
    OwnNetwork,       // inside a searched network: the ARP read sees it too
    OtherSubnet,      // outside every searched network
    LinkLocal,        // 169.254.0.0/16, outside every searched network
    AddressConflict,  // another hardware address claims the same address
};

// The status column's text of a heard row: "Other subnet", "Link-local",
// "Address conflict" (empty for OwnNetwork, which is listed as read).
QString HeardStatusText(HeardStatus status);

struct HeardDevice {
    HeardSender sender;
    const MacPrefix *kind = nullptr;  // never null
    HeardStatus status = HeardStatus::OtherSubnet;
    // The device's network as this computer would join it: its /24, or
    // 169.254.0.0/16 for a link-local address.
    int prefixLength = 24;
    // For OtherSubnet and LinkLocal: an address of that network that no
    // frame named and that is not the device's, or empty when none is left.
    QString freeAddress;
};

// An address and the hardware address that holds it, as the ARP table has
// them.
struct AddressClaim {
    QString ip;
    QString mac;
};

// The senders with a maker prefix, in the order first heard (a hardware
// address heard on two adapters once, on the first).  An address claimed by
// two or more hardware addresses (maker or not, heard or in `claims`) makes
// each maker sender of it an AddressConflict.  `taken` are addresses known
// to be in use besides what the listener heard (this computer's own, the ARP
// table's).
QVector<HeardDevice> HeardMakerDevices(const HeardLog &log, const QVector<SearchedNetwork> &networks,
                                       const QSet<QString> &taken, const QVector<AddressClaim> &claims = {});

// True when `ip` lies in one of the networks.
bool InSearchedNetwork(const QString &ip, const QVector<SearchedNetwork> &networks);

// A free host address in the network of `deviceIp` with `prefixLength` (24
// or 16): the first of .5 to .253 of the device's /24, then .2 to .4, that
// is neither the device's nor in `taken`; empty when none is free.
QString FreeAddressNear(const QString &deviceIp, int prefixLength, const QSet<QString> &taken);

// "sudo ip addr add 198.19.5.5/24 dev eth0" and "sudo ip addr del …".
QString AddAddressCommand(const QString &address, int prefixLength, const QString &adapter);
QString DeleteAddressCommand(const QString &address, int prefixLength, const QString &adapter);

}  // namespace dz
