// Filling the system's ARP cache before it is read: one small datagram to
// every address of this computer's /24.
#pragma once

#include "toolkit/form.h"

namespace dz {

constexpr auto kSweepPayload = "anycharacterhere";
constexpr quint16 kSweepPort = 9;  // discard

constexpr auto kNoIpInformation =
    "Unsuccessful in retrieving IP information. \r\n\r\n"
    "This could be caused if this application was not run with administrator priviledges."
    "You can try re-starting this application using \"Run as Administrator\" option or you can manually enter the "
    "PC or Gateway(router) IP address.";
constexpr auto kEnterComputerIp = "Manually enter the computer or PC's IP address then click \"Search\".";

// This computer's IPv4 address as the socket layer reports it (Winsock1).
QString LocalIP(const Form &form);

// Puts the local address into Text3[0] and sends "anycharacterhere" to UDP
// port 9 of base.0 ... base.255 (base: the address through its third "."),
// letting events run after each datagram.  A send the system refuses is
// skipped.  Without a local address it shows why and sends nothing.  A
// whole-subnet search (form.mode.wholeSubnet) sends to every host address
// of the subnet by the mask in Text3[2] instead.  Returns the addresses
// swept (host byte order), refused sends included.
QVector<quint32> RefreshARP(Form &form);

// The quick search's sweep: RefreshARP, then the wait until the neighbour
// table has settled (no swept address newly resolved for form.mode.settleMs,
// at most kSettleCapMs after the last datagram), in place of the status
// pauses.  Notes both in form.report.stages.
void RefreshARPAndSettle(Form &form);

// One pause behind a fresh status window: the text and the seconds go to
// StatusText and StatusSeconds, the window counts down, then is unloaded.
void ShowStatus(Form &form, const QString &text, qint16 seconds);

// The status windows' pauses of a normal search, in seconds: after the sweep
// ("Refreshing ARP Table", also after each block of a whole-subnet sweep),
// then "Resolving Table".
inline constexpr qint16 kRefreshingPauseSeconds = 3;
inline constexpr qint16 kResolvingPauseSeconds = 1;

// The whole-subnet sweep of one network in blocks that fit the free room of
// the kernel's neighbour table (its limit is shared by every namespace):
// each block is sent, waited for (the status pause, or the quick search's
// settle wait), counted — resolved, failed, or never asked because the
// kernel had no room — and its arp -a report read; the reports are merged
// and the merged one read into ArpTable.  Progress "block N of M" goes to
// the status window and form.sweepProgress.  The counts go to
// form.report.sweeps.  False when there was nothing to sweep (no local
// address: the message was shown) and nothing was read.
bool SweepInBlocks(Form &form);

}  // namespace dz
