// What the last search of each network saw: the hardware address and IPv4
// address of every ARP entry and device row, per network (adapter and
// subnet), in a small file of its own in the user's data folder. A search
// marks what is new since then, and what moved to another address.
#pragma once

#include "scan/networks.h"
#include "toolkit/form.h"

#include <QString>

namespace dz {

// $XDG_DATA_HOME/dezovirad/last-search.json (QStandardPaths'
// GenericDataLocation), never the settings file.
QString DefaultSeenPath();

// The memory file of `form` (form.seenPath, else DefaultSeenPath()).
QString SeenPath(const Form &form);

// Compares the search just ended with the last one of each of its networks,
// fills form.report.arpNovelty and deviceNovelty, and remembers this one.
// A network without a memory marks nothing. Searches of stored reports
// neither read nor write the memory.
void CompareWithLastSearch(Form &form, const NetworkPlan &plan);

// Forgets every network; false (with `error`) when the file stays.
bool ForgetSearches(const QString &path, QString *error = nullptr);

}  // namespace dz
