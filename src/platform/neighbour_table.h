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
    // Entries of every namespace.
    quint32 entries = 0;
    // How often an entry could not be made because the table was full.
    quint64 tableFulls = 0;
};

// Nothing when the system offers no such report.
std::optional<NeighbourTableState> readNeighbourTableState();

struct NeighbourEntry {
    quint32 address = 0;      // host byte order
    bool resolved = false;    // has a hardware address
    bool failed = false;      // resolution failed
    bool incomplete = false;  // resolution still running
    // The kernel may drop it when it needs room: failed, or resolved and not
    // confirmed for more than 5 s.
    bool reclaimable = false;
};

// The IPv4 entries of this namespace; nothing when they cannot be read.
std::optional<std::vector<NeighbourEntry>> readNeighbours();

}  // namespace dz::platform
