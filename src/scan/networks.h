// The networks a search covers: the computer's adapters in the reporter's
// order, the usable ones among them, and which of their networks a search
// sweeps (the first, a chosen adapter's, or every one).
#pragma once

#include "form/form.h"

#include <optional>

namespace dz {

// The platform's adapters (platform/netreport.h, adapterOrder).
std::optional<QVector<NetAdapter>> PlatformAdapters();

// The adapters of a form's search: form.env.adapters when set; else the
// platform's for a live search with the real reporter and socket layer;
// else none known (stored reports, stand-ins).
std::optional<QVector<NetAdapter>> KnownAdapters(const Form &form);

// Prefix length of a dotted mask; -1 when it is no contiguous mask.
int PrefixLength(const QString &mask);
// "address/prefix".
QString NetworkText(const SearchNetwork &network);

// Every IPv4 network of the usable adapters, adapter by adapter, each
// adapter's addresses in order (secondary addresses included).
QVector<SearchNetwork> UsableNetworks(const QVector<NetAdapter> &adapters);
// The usable adapters, named with their addresses ("eth0 198.18.0.10/24").
QStringList UsableAdapterTexts(const QVector<NetAdapter> &adapters);
// The usable adapter of that name, or null.
const NetAdapter *UsableAdapter(const QVector<NetAdapter> &adapters, const QString &name);

// What a search covers.
struct NetworkPlan {
    // False when the adapters are not known: the search runs on the
    // reports alone, as it always did.
    bool known = false;
    QVector<NetAdapter> adapters;
    // The networks to search, in order; empty with known adapters: no
    // connected adapter has an IPv4 address.
    QVector<SearchNetwork> networks;
    // A chosen adapter or every network: the fields show the first network
    // and each read keeps only its network's addresses.
    bool scoped = false;
};

// The plan for form.env.mode (adapter, allNetworks).  An adapter chosen that is
// no longer usable falls back to Automatic.
NetworkPlan PlanNetworks(const Form &form);
// The same for known adapters and a mode.
NetworkPlan PlanNetworks(const QVector<NetAdapter> &adapters, const SearchMode &mode);

// The whole-subnet sweep is offered for a plan when one of its networks is
// wider than /24 and every one of them can be swept whole.
bool WholeSubnetOffered(const NetworkPlan &plan);

// What the window says when the adapter it kept is not present: which
// networks Automatic searches instead.
QString MissingAdapterText(const QString &adapter, const NetworkPlan &automatic);

// The (network, mask) pair of a network in host byte order.
std::pair<quint32, quint32> Subnet(const SearchNetwork &network);
// The adapter whose network holds `ip`, searched networks first; empty when
// none does.
QString AdapterOf(const NetworkPlan &plan, const QString &ip);

}  // namespace dz
