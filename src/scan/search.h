// The search: the one entry point and its three stages.
#pragma once

#include "scan/probe.h"
#include "toolkit/form.h"

#include <array>

namespace dz {

constexpr auto kFoundLine = "Double click device from list (above) to open in browser.";
constexpr auto kNotFoundLine = "Failed to locate any Kestrova devices! Verify and try again.";

// The search's own stages in form.report.stages (`--stage-times`).  They run
// one after the other, so their times add up; the sweep and the probe note
// stages of their own inside "arp" and "probe" ("arp settle", "early visits"
// …), which are not listed here.
constexpr auto kStageIpconfig = "ipconfig";
constexpr auto kStageNetworks = "networks";
constexpr auto kStageArp = "arp";
constexpr auto kStageProbe = "probe";
constexpr auto kStageListen = "listen";
inline constexpr std::array<const char *, 5> kSearchStages = {kStageIpconfig, kStageNetworks, kStageArp, kStageProbe,
                                                              kStageListen};

// Runs a whole search (the index of the pressed button is not used).  A
// request while a search runs is ignored.
void cmdSearch_Click(Form &form, qint16 index = 0);

// The custom-port check that opens a search: false, after its message and
// with the focus moved to txtNewPort, when the port is rejected.
bool CustomPortAccepted(Form &form);

// A whole-subnet search goes on only for a subnet mask from /20 to /30 and
// then sizes the ARP table to the subnet; false, with form.report.refusal
// set, for any other mask.  Every other search keeps the fixed table.
bool WholeSubnetAccepted(Form &form);

// The stages, in the order the search runs them; the third, ProbeDevices,
// lives in probe.h.
void GetIP(Form &form);
void ScanARP(Form &form);

}  // namespace dz
