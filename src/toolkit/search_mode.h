// How a search runs, and what it reports besides the controls.  The normal
// search pauses for fixed times; the quick search waits for the replies
// themselves and probes the devices side by side (the console's --quick).
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace dz {

struct SearchMode {
    bool quick = false;
    // Quick search: go on once no swept address has resolved for this long
    // after the sweep.
    int settleMs = 500;
    // Quick search: bound of one connection attempt.
    int timeoutMs = 1000;
    // Sweep every host address of the subnet by its mask, with an ARP table
    // as large as the subnet.
    bool wholeSubnet = false;
    // The adapter to search; empty: the first usable one (Automatic).
    QString adapter;
    // Search every usable IPv4 network of the computer, one after another.
    bool allNetworks = false;
    // Quick search: show the wait for the network in the status window (the
    // window does; the console prints no pauses for it).
    bool settleStatus = false;
    // The window's kept adapter when it is not present now: the search runs
    // Automatic and says so first.
    QString missingAdapter;
    // Listening for devices with a wrong address goes on this many seconds
    // past the ARP read (0: it ends with the read), with a countdown.
    int listenSeconds = 0;
};

// The longest extension of the listening (--listen, the window's option).
constexpr int kMaxListenSeconds = 120;

// One IPv4 address of a network adapter.
struct AdapterAddress {
    QString address;  // dotted
    QString mask;     // dotted
};

// A network adapter as the search sees it, in the reporter's order.
struct NetAdapter {
    QString name;
    bool carrier = true;
    bool tunnel = false;  // point-to-point or NOARP (VPN, WireGuard)
    bool usable = false;  // up, carrier, ARP-capable, with an IPv4 address
    bool defaultRoute = false;
    bool splitDefault = false;  // 0.0.0.0/1 and 128.0.0.0/1 lead through it
    QString gateway;
    QVector<AdapterAddress> addresses;
};

// One network a search sweeps, reads and probes.
struct SearchNetwork {
    QString adapter;
    QString address;
    QString mask;
    QString gateway;  // empty when the adapter has no default route
    int prefixLength = 0;
};

// A plain-words reason why a search found nothing or searched less than
// every network; `code` is short and stable (see scan/diagnosis.h).
struct Diagnosis {
    QString code;
    QString text;
};

// What the whole-subnet sweep of one network achieved.
struct SweepCount {
    QString network;  // address/prefix
    int blocks = 0;
    int sent = 0;                // addresses swept
    int resolved = 0;            // got a hardware address
    int failed = 0;              // ARP asked and no answer (or still asking)
    int notAsked = 0;            // no neighbour entry: the kernel dropped it
    bool counted = false;        // the neighbour table could be read
    quint64 tableFullsRise = 0;  // overflows of the kernel's table meanwhile
};

// One stage of the last search and how long it took.
struct StageTime {
    QString stage;
    qint64 ms = 0;
    QString note;
};

// A device-list row made from what the frame listener heard, with no
// connection attempt: what a double click on it shows instead of the
// browser.
struct HeardRowNote {
    int row = -1;
    QString adapter;
    QString message;
};

// What a row is since the last search of its network: new (its hardware
// address was not there), or moved from another address.
struct Novelty {
    bool isNew = false;
    QString movedFrom;  // the address it had; empty when it did not move
};

struct SearchReport {
    QVector<StageTime> stages;
    // Why the search stopped before its sweep; empty when it ran through.
    QString refusal;
    // Why nothing could be read at all (no private temporary folder); the
    // search then stops after its first stage and says so.
    QString failure;
    // No connected adapter has an IPv4 address: the search stopped before
    // its sweep.
    bool noIpv4 = false;
    // The networks searched, in order; empty when the adapters are not known
    // (stored reports, a stand-in for the socket layer).
    QVector<SearchNetwork> networks;
    // The adapter each device-list row and each ARP table row came from,
    // when networks is not empty.
    QStringList deviceAdapters;
    QStringList arpAdapters;
    QVector<SweepCount> sweeps;
    QVector<Diagnosis> diagnosis;
    // The rows of devices heard with a wrong address, in list order.
    QVector<HeardRowNote> heardRows;
    // The search said that no registry list names the makers.
    bool noVendorListsTold = false;
    // Per ARP table row and per device row, compared with the last search
    // of the same network; empty when nothing was compared.
    QVector<Novelty> arpNovelty;
    QVector<Novelty> deviceNovelty;
};

// The computer's adapters in the reporter's order; nothing when unknown.
using AdapterSource = std::function<std::optional<QVector<NetAdapter>>()>;

}  // namespace dz
