// Recognising the maker's devices in the ARP table by vendor prefix, and the
// address list and totals of a read.
#pragma once

#include "listen/mac_prefixes.h"
#include "toolkit/form.h"

namespace dz {

// The vendor prefix a hardware address begins with (case counts), or null.
const MacPrefix *MatchingPrefix(const QString &mac);

// True when the rows not identified get their host names: the advanced view
// with "Include IP Host name in scan (slower)" chosen.
bool HostNamesWanted(const Form &form);

// True when the search names the maker of every address: the advanced
// view, or form.vendorNamesWanted.
bool VendorNamesWanted(const Form &form);

// Starts parsing the registries off the window's thread when the search
// wants the makers' names (once per process for the same lists).
void StartVendorNames(Form &form);

// The maker's name of `mac` (waits for the parse); when no list can be read
// the activity panel says once per search which package gives them.
QString VendorOf(Form &form, const QString &mac);

// Adds one item of the address list ("IP<TAB>MAC<TAB><TAB>Device"), the
// maker's name of its hardware address as its tool tip.
void AddAddressItem(Form &form, const QString &item);

// Per-row step, run for each new row of a read before ArpCount advances:
// identification by prefix, the device count, the host name (advanced view
// with host names chosen) and the address list line.
void IdentifyArpRow(Form &form, ArpRow &row, const QString &ip, qint16 &deviceCount);

// Closing step after an `arp -a` read: the empty address-list item and the
// totals line.
void ReportArpTotals(Form &form, qint16 deviceCount);

}  // namespace dz
