// The plain-words reasons a search gives when it found no device or covered
// less than the computer's networks.  Each reason has a short, stable code
// and its text; all texts live in one table (diagnosis.cpp).  A new reason
// is a new Reason value and one row of that table.
#pragma once

#include "form/form.h"
#include "scan/networks.h"

namespace dz {

enum class Reason {
    NoIpv4,
    NoCarrier,
    VpnDefaultRoute,
    PartialSubnet,
    OtherNetworks,
    ClientsIsolated,
    SweepShortfall,
    NeighbourTableFull,
    ForeignAddress,        // a maker device heard outside every network searched
    ForeignAddressNoFree,  // the same, with no free address left in its network
};

// The reason's code ("no-ipv4" ...).
QString ReasonCode(Reason reason);
// The reason with its text, `args` filled in for %1, %2 ...
Diagnosis MakeDiagnosis(Reason reason, const QStringList &args = {});

// The reasons that apply to the search just made (form.env.report and the
// plan it ran on); `found` tells whether it listed a maker device.
QVector<Diagnosis> Diagnose(const Form &form, const NetworkPlan &plan, bool found);

}  // namespace dz
