// The kernel's neighbour (ARP) table as a whole: its limit, how full it is
// and how often it overflowed, and the entries of this network namespace
// with their states.  The whole-subnet sweep sizes its blocks by it.
#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace dz::platform {

// The IPv4 table of the kernel.  Its limit and its entries are shared by
// every network namespace of the computer.
struct NeighbourTableState {
    // gc_thresh3: no entry is made while the table holds this many.
    quint32 limit = 1024;
    // gc_thresh2: when it needs room the kernel drops entries only down to
    // this many.
    quint32 softLimit = 512;
    // Entries of every namespace.
    quint32 entries = 0;
    // How often an entry could not be made because the table was full.
    quint64 tableFulls = 0;
};

// Nothing when the system offers no such report.
std::optional<NeighbourTableState> readNeighbourTableState();

struct NeighbourEntry {
    quint32 address = 0;      // host byte order
    int interfaceIndex = 0;   // the adapter it belongs to
    bool resolved = false;    // has a hardware address
    bool failed = false;      // resolution failed
    bool incomplete = false;  // resolution still running
    bool permanent = false;   // set by hand, never dropped
    // The kernel drops it at once when it needs room: failed, or stale and
    // unchanged for more than 5 s.  A reachable entry (15 to 45 s after its
    // answer) or one still asking holds a timer, and the kernel keeps it.
    bool reclaimable = false;
};

// The IPv4 entries of this namespace; nothing when they cannot be read.
std::optional<std::vector<NeighbourEntry>> readNeighbours();

// Removes these entries from the table (permanent ones are left alone);
// false when the system refuses (an ordinary user may not remove entries)
// or offers no such request.
bool removeNeighbours(const std::vector<NeighbourEntry> &entries);

}  // namespace dz::platform
