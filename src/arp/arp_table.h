// Reading the system's ARP cache into the ARP table.
#pragma once

#include "form/form.h"

namespace dz {

// Captures the `arp -a` report and reads it into ArpTable.  Any failure ends
// it silently.
void GetActiveIPs(Form &form);

// The one reader of capture files: copies every line into TextreServed, fills
// ArpTable with each line's address and hardware address, runs the per-row
// step on every new row and, after an `arp -a` read, the closing step; then
// deletes the file.  Failures while reading (RuntimeError) pass to the caller.
void ReadCaptureFile(Form &form, const QString &path);

}  // namespace dz
