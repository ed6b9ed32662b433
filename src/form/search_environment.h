// What a search runs with besides the window's controls: where its reports
// come from, its mode, what it reports, the probe's settings, the stand-ins
// for the socket layer and the hooks through which its callers follow it.
#pragma once

#include "form/capture_settings.h"
#include "form/search_mode.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace dz {

struct SocketLibrary;  // resolve/socket_library.h
class HostNameBatch;   // resolve/lookups.h
class EarlyVisits;     // scan/probe.h
class ArpListen;       // arp/arp_listen.h
class VendorNames;     // arp/vendors.h

struct SearchEnvironment {
    CaptureSettings capture;
    // Skips the device probe (the console's --no-probe).
    bool skipProbe = false;
    // Normal or quick search; the stage times and a refusal of the last one.
    SearchMode mode;
    SearchReport report;

    struct ProbeSettings {
        int attemptMs = 5000;  // longest wait of one connection attempt
        int pauseMs = 200;     // pause before each attempt
        // Told as each attempt starts (the console's progress).
        std::function<void(const QString &host, const QString &port)> attemptStarting;
        // What the data handler has read of Winsock2's connection.
        qint64 bytesRead = 0;
    } probe;

    // This computer's IPv4 address as the socket layer (Winsock1) reports
    // it; unset: the platform's (platform/netreport.h, localAddress).
    std::function<QString()> Winsock1LocalIP;
    // The computer's network adapters; unset: the platform's for a live
    // search with the real reporter and socket layer, none otherwise.
    AdapterSource adapters;
    // The network being searched; LocalIP reports its address.
    std::optional<SearchNetwork> currentNetwork;
    // A read keeps only the addresses of this subnet (network, mask in host
    // byte order) when set: a search of a chosen adapter or of every network.
    std::optional<std::pair<quint32, quint32>> readScope;
    // The quick search: told of each address of its sweep that gets a
    // hardware address while the sweep runs and the table settles (dotted,
    // and the hardware address as arp -a prints it), as the kernel reports it.
    std::function<void(const QString &ip, const QString &mac)> neighbourResolved;
    // The quick search's device visits started before the read, while the
    // network still answers; null otherwise.
    EarlyVisits *earlyVisits = nullptr;
    // The frame listener of the search in progress; null when none listens.
    std::shared_ptr<ArpListen> listener;
    // Told of the whole-subnet sweep's progress ("block N of M").
    std::function<void(const QString &)> sweepProgress;
    // The socket library of the host-name lookups; null: the platform's.
    std::shared_ptr<const SocketLibrary> socketLibrary;
    // The reverse lookups started ahead for the read in progress; null
    // outside such a read.
    std::shared_ptr<HostNameBatch> hostNamesAhead;
    // The makers' names of the hardware addresses; null: the process's own
    // (the IEEE registries of ieee-data). The advanced view wants them, and
    // so does a caller that sets vendorNamesWanted (the console's JSON).
    std::shared_ptr<VendorNames> vendors;
    bool vendorNamesWanted = false;
    // The memory of the last search per network; empty: the user's data
    // folder (scan/seen.h).
    QString seenPath;
};

}  // namespace dz
