// The other tools on the same LAN, run in its host namespace: arp-scan, and
// nmap's sweep followed by its port scan of the maker's devices it found.
#pragma once

#include "figures.h"

namespace dz::bench {

using lan::ScenarioLan;

extern const QString kArpScan;
extern const QString kNmap;

// `ip netns exec HOST`: what runs a program in the LAN's host namespace.
QStringList hostCommand(const ScenarioLan &lan);

// `arp-scan --localnet` on the host's interface, timed.
TimedRun arpScan(const ScenarioLan &lan, int boundMs);
// The addresses arp-scan's output lists.
QSet<QString> arpScanAddresses(const TimedRun &run);

// `runs` runs of arp-scan and of nmap, each with an empty neighbour cache.
ToolFigures otherTools(ScenarioLan &scenarioLan, int runs);

}  // namespace dz::bench
