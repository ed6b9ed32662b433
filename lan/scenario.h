// Scenario LANs: a simulated LAN described by a small text file
// (lan/scenarios/NAME.txt), with devices that answer TCP connections in
// set ways, host names and a resolver seen only by programs run in the host
// namespace, and one helper that runs the console search there.
//
// The file, one item a line, '#' starts a comment:
//
//   host 198.18.0.10/24 gateway 198.18.0.1
//   resolver none | fail | silent ADDRESS
//   neighbour ADDRESS MAC|- NUD          a host cache entry with no device
//   hosts FIRST COUNT                    COUNT ordinary hosts from FIRST up
//   ADDRESS MAC NAME|- [PORT=BEHAVIOUR ...] [arpdelay=MSms]
//
// The host's other networks, each made inside the host namespace:
//
//   adapter NAME ADDRESS/LENGTH          a second adapter on the same bridge
//   secondary ADDRESS/LENGTH             a secondary address of eth0
//   tunnel NAME ADDRESS PEER default|split|none
//                                        a tun adapter (point-to-point, no
//                                        ARP; nothing reads it) holding the
//                                        default route, the two /1 halves of
//                                        a VPN, or no route; every packet
//                                        that leaves it is counted
//   nocarrier NAME ADDRESS/LENGTH        a bridge without carrier, listed
//                                        before eth0 (a lower index)
//   noroute                              no default route
//   unplugged                            eth0 has no carrier (the cable)
//   noaddress                            eth0 has no IPv4 address
//   fastarp                              the host gives up an unanswered ARP
//                                        request after 100 ms (its own
//                                        namespace's setting), so that a
//                                        large sweep's failed entries leave
//                                        the shared table quickly
//   hostblock FIRST COUNT                COUNT ordinary hosts from FIRST up,
//                                        all on one interface of one
//                                        namespace (one hardware address)
//
// A device line gives the device's address, its hardware address, the host
// name the host resolves it to ("-": none), and what a TCP connection to a
// port meets: hold (accepted and held open), flood (accepted, then 64 KiB sent
// at once), reset (accepted, then reset), refuse (nothing listens) or silent
// (no answer at all: the device drops the connection request).  Ports not
// listed refuse.  With arpdelay the device answers ARP requests that many
// milliseconds late.
//
// An ordinary host answers ARP only (every port refuses) and has no name; its
// hardware address is 02:00 followed by the four bytes of its address.
//
// Resolvers: "none" looks names up in the host's own table only; "fail" asks
// a name server that fails at once (nothing listens on 127.0.0.1:53); "silent"
// asks the device at ADDRESS, which swallows every query.  One query waits
// kResolverTimeoutSeconds.
#pragma once

#include "lan/lan.h"
#include "lan/run.h"

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <memory>
#include <vector>

namespace dz::lan {

enum class TcpBehaviour { Hold, Flood, Reset, Refuse, Silent };
// Its name in a scenario file ("hold", "flood", "reset", "refuse", "silent").
QString tcpBehaviourName(TcpBehaviour behaviour);
enum class ResolverSetup { None, Fail, Silent };

constexpr int kResolverTimeoutSeconds = 1;

struct ScenarioDevice {
    QString address;
    QString mac;   // with ":" as ip(8) takes it
    QString name;  // empty: no name
    QMap<quint16, TcpBehaviour> ports;
    int arpDelayMs = 0;
    TcpBehaviour behaviourOf(quint16 port) const { return ports.value(port, TcpBehaviour::Refuse); }
};

struct ScenarioNeighbour {
    QString address;
    QString mac;  // empty: no hardware address
    QString nud;  // "permanent", "reachable", "incomplete" ...
};

struct ScenarioTunnel {
    QString name;
    QString address;
    QString peer;
    QString route;  // "default", "split" or "none"
};

struct Scenario {
    QVector<QPair<QString, QString>> adapters;  // name, address/length
    QStringList secondaries;
    QVector<ScenarioTunnel> tunnels;
    QVector<QPair<QString, QString>> noCarrier;  // name, address/length
    bool noRoute = false;
    bool unplugged = false;
    bool noAddress = false;
    bool fastArp = false;
    QVector<QPair<QString, int>> hostBlocks;  // first, count
    QString hostAddress;
    int prefixLength = 24;
    QString gateway;
    ResolverSetup resolver = ResolverSetup::None;
    QString resolverAddress;
    QVector<ScenarioDevice> devices;
    QVector<ScenarioNeighbour> neighbours;

    // The host's mask in dotted form.
    QString netmask() const;
    const ScenarioDevice *device(const QString &address) const;

    // Reads a scenario's text; on a fault returns false and names the line.
    static bool parse(const QString &text, Scenario &scenario, QString &error);
    // Reads lan/scenarios/NAME.txt.
    static bool load(const QString &name, Scenario &scenario, QString &error);
};

// One send attempt of a datagram as seen from outside the program.
struct SendAttempt {
    QString address;
    int port = 0;
    QByteArray payload;
    int length = 0;
    QString result;  // the call's result: "16", or "-1 EACCES (Permission denied)" ...
    bool sent() const { return !result.startsWith(QLatin1Char('-')); }
};

// The UDP sends to port 9 in a trace of `strace -f -e trace=sendto,sendmsg`,
// in order; calls split by a thread switch are joined first.
QVector<SendAttempt> sendsToPort9(const QString &trace);

// One console search run in the host namespace.
struct SearchRun {
    CommandResult command;
    QJsonObject json;            // empty when standard output held no JSON object
    QString jsonError;           // why not
    qint64 elapsedMs = 0;        // from start to end of the program
    QVector<SendAttempt> sends;  // UDP sends to port 9, in order (traced runs only)
    QString traceError;
};

// Datagrams to UDP port 9 counted by the host namespace's firewall.
struct Port9Counts {
    qint64 handedToTheNetwork = -1;  // every one that passed the output hook
    qint64 sweepDatagrams = -1;      // of those: 16 bytes "anycharacterhere"
    qint64 onTheWire = -1;           // every one that left the host's interface
};

class ScenarioLan {
public:
    explicit ScenarioLan(const Scenario &scenario);
    ~ScenarioLan();
    ScenarioLan(const ScenarioLan &) = delete;
    ScenarioLan &operator=(const ScenarioLan &) = delete;

    bool ok() const { return error_.isEmpty() && lan_.ok(); }
    QString error() const { return error_.isEmpty() ? lan_.error() : error_; }

    const Scenario &scenario() const { return scenario_; }
    SimulatedLan &lan() { return lan_; }
    QString hostNamespace() const { return lan_.hostNamespace(); }
    // The folder whose files `ip netns exec` puts over /etc in the host namespace.
    QString etcFolder() const { return etc_; }
    // A private working folder of this LAN (device logs, traces).
    QString workFolder() const { return work_; }

    // The arguments of ip(8) that run a program in the host namespace with its
    // own /etc files (`ip netns exec`, no shell); ipTool() is ip's path.
    QStringList inHostArguments(const QString &program, const QStringList &args) const;
    static QString ipTool();
    // Runs a program in the host namespace with its own /etc files.
    CommandResult inHost(const QString &program, const QStringList &args, int boundMs = 15000);
    // Starts a program in a namespace in the background; it is killed when
    // the LAN goes away.  False when it did not start.
    bool startIn(const QString &ns, const QString &program, const QStringList &args);
    // The namespace of the device at `address`.
    QString deviceNamespace(const QString &address) const { return deviceNamespaces_.value(address); }
    // Runs a program in a device's namespace.
    CommandResult inDevice(const QString &address, const QString &program, const QStringList &args,
                           int boundMs = 15000);
    // Empties the host's neighbour cache.
    bool flushNeighbours();
    // The ports on which the device accepted connections so far, in order.
    QList<quint16> acceptedPorts(const QString &address) const;
    Port9Counts port9Counts();
    // Packets that left the tunnel adapter NAME (its egress counter), or -1.
    qint64 tunnelPackets(const QString &name);
    // The process ids of the running device programs.
    QList<qint64> deviceProcessIds() const;

    // Runs `dezovirad --search ARGS --json` in the host namespace and parses
    // its result.  With `traceSends` the program runs under strace and the
    // result lists its UDP sends to port 9.
    SearchRun runSearch(const QStringList &args, bool traceSends = false, int boundMs = 120000);
    // The program runSearch starts (default: the build's dezovirad).
    void setSearchProgram(const QString &path) { searchProgram_ = path; }

    // Removes everything made; called by the destructor.
    void tearDown();

private:
    bool fail(const QString &what);
    bool writeEtcFiles();
    bool setUpHostCounters();
    bool setUpOtherNetworks();
    bool startDevice(const ScenarioDevice &device, const QString &ns);
    bool nft(const QString &ns, const QString &name, const QByteArray &rules);

    Scenario scenario_;
    SimulatedLan lan_;
    QString etc_;
    QString work_;
    QMap<QString, QString> deviceNamespaces_;  // address -> namespace
    std::vector<std::unique_ptr<QProcess>> processes_;
    QString searchProgram_ = binaryPath(QStringLiteral("dezovirad"));
    QString error_;
};

// The program run as an ordinary user (uid and gid 65534, no groups, with
// setpriv): from a copy of dezovirad and its reporter in a folder under /tmp
// that every user may enter, because the build folder may lie below one
// that only its owner may enter (/root, or a home folder, which Debian 12
// makes with mode 0700).  The copy goes with the object.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    bool ok() const { return !program_.isEmpty(); }
    static QString setpriv() { return QStringLiteral("/usr/bin/setpriv"); }
    // setpriv's arguments that run the copy with `args`.
    QStringList arguments(const QStringList &args) const;

private:
    QTemporaryDir folder_{QStringLiteral("/tmp/dz-anyone-XXXXXX")};
    QString program_;
};

}  // namespace dz::lan
