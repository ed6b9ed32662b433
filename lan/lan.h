// A simulated LAN made of network namespaces, for end-to-end runs.  Every
// namespace and link it makes lives under names that carry the test process's
// id, uses addresses in 198.18.0.0/24 only, and is removed when the LAN object
// goes away, also when the test fails.  Commands run without a shell.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "lan/run.h"

namespace dz::lan {

// The names of the network namespaces that exist now (`ip netns list`).
QStringList networkNamespaces();

// True for a name made by a LAN of an earlier test process that is gone (the
// name carries a process id that no longer runs).
bool orphanedLanName(const QString &name);

// The kernel's neighbour table is one for every namespace of the computer,
// and it holds the sweeps of about two LANs at once.  Each LAN therefore
// takes one of two slots (lock files) for the rest of its test process, so
// that test runs of different build trees together run no more LANs than
// one `ctest -j2`; a process that fills the table (a wide subnet) takes both
// slots first, here.  CTest runs such tests alone as well.  Blocks until the
// slots are had.
void holdNeighbourTableAlone();

// A bridge in its own namespace; the program's host in one namespace and
// each device in another, each joined to the bridge by a veth pair.  Inside
// the host and device namespaces the interface is called "eth0".  Making one
// first removes what test processes that are gone left behind: namespaces,
// /etc/netns folders and working folders under the temporary folder.
class SimulatedLan {
public:
    SimulatedLan();
    ~SimulatedLan();
    SimulatedLan(const SimulatedLan &) = delete;
    SimulatedLan &operator=(const SimulatedLan &) = delete;

    // False once a setup command failed; error() tells which and why.
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // Gives the host its address, prefix length and default route.
    bool setUpHost(const QString &address, int prefixLength, const QString &gateway);
    // Brings the host's interface up with no address at all and IPv6 off:
    // the host's kernel then sends nothing of its own, so every frame that
    // leaves it comes from a program run there.
    bool setUpQuietHost();
    // A device in its own namespace with this hardware and IPv4 address;
    // `ns` receives the namespace's name.
    bool addDevice(const QString &address, int prefixLength, const QString &mac, QString *ns = nullptr);
    // A neighbour entry in the host's cache: `nud` is "reachable",
    // "permanent", "incomplete" ...; an empty `mac` gives no lladdr.
    bool setNeighbour(const QString &address, const QString &mac, const QString &nud);

    // Another adapter of the host on the same bridge: `name` in the host
    // namespace with `cidr` ("198.19.0.10/24"), up.
    bool addHostInterface(const QString &name, const QString &cidr);
    // A namespace of this LAN on the bridge holding every address from
    // `first` on (`count` of them, prefix `prefixLength`) on one interface:
    // many ordinary hosts at the cost of one.
    bool addHostBlock(const QString &first, int count, int prefixLength);
    // Runs ip(8) with `args` in the host namespace.
    bool inHost(const QStringList &args) { return ipIn(host_, args); }
    // Takes the host's eth0 out and back so that an interface made
    // meanwhile, with `index`, lists before it (ifindex order).
    bool moveHostInterfaceAfter(const QStringList &makeArgs);

    QString hostNamespace() const { return host_; }
    static QString hostInterface() { return QStringLiteral("eth0"); }
    // The namespace of the bridge, and the bridge's port that the host's
    // interface is plugged into (what the host sends arrives there).
    QString bridgeNamespace() const { return bridge_; }
    static QString hostBridgePort() { return QStringLiteral("h0"); }
    // The index of the host's interface inside its namespace, or 0.
    unsigned hostInterfaceIndex();
    // Every namespace this LAN made (and has not yet removed).
    QStringList namespaces() const { return namespaces_; }
    // The common beginning of this LAN's names.
    QString prefix() const { return prefix_; }

    // Removes everything made; called by the destructor.
    void tearDown();

private:
    bool ip(const QStringList &args);
    bool ipIn(const QString &ns, const QStringList &args);
    bool addNamespace(const QString &name);
    // A veth pair: `bridgeSide` on the bridge, "eth0" in `ns`.
    bool plugIn(const QString &ns, const QString &bridgeSide, const QString &inside = hostInterface());

    QString prefix_;
    QString bridge_;
    QString host_;
    QStringList namespaces_;
    QStringList bridgePorts_;
    int devices_ = 0;
    QString error_;
};

// Frames that come into the bridge from the host (the host sends them),
// counted by nftables in the bridge's namespace, outside every program of
// the host: {all, ARP, ARP requests in the probe form (sender 0.0.0.0)}.
class HostFrameCounter {
public:
    explicit HostFrameCounter(SimulatedLan &lan);
    bool ok() const { return ok_; }
    QList<qint64> counts();

private:
    SimulatedLan &lan_;
    QString rules_;
    bool ok_ = false;
};

// Moves the calling thread into a network namespace for its lifetime;
// processes started from the thread meanwhile run there too.
class NetworkNamespaceScope {
public:
    explicit NetworkNamespaceScope(const QString &name);
    ~NetworkNamespaceScope();
    NetworkNamespaceScope(const NetworkNamespaceScope &) = delete;
    NetworkNamespaceScope &operator=(const NetworkNamespaceScope &) = delete;
    bool entered() const { return entered_; }
    QString error() const { return error_; }

private:
    int original_ = -1;
    bool entered_ = false;
    QString error_;
};

}  // namespace dz::lan
