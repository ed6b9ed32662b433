// How a search runs, and what it reports besides the controls.  The normal
// search pauses for fixed times; the quick search waits for the replies
// themselves and probes the devices side by side (the console's --quick).
#pragma once

#include <QString>
#include <QVector>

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
};

// One stage of the last search and how long it took.
struct StageTime {
    QString stage;
    qint64 ms = 0;
    QString note;
};

struct SearchReport {
    QVector<StageTime> stages;
    // Why the search stopped before its sweep; empty when it ran through.
    QString refusal;
    // Why nothing could be read at all (no private temporary folder); the
    // search then stops after its first stage and says so.
    QString failure;
};

}  // namespace dz
