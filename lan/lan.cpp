/*
 * Builds a simulated LAN out of network namespaces by running ip(8) and nft, and removes it again.
 * The constructor takes a neighbour-table slot, names everything after the process id and a
 * per-process counter, and clears what dead test processes left. It then makes the bridge
 * namespace with br0 and plugs the host namespace into it. Every setup step goes through ip(),
 * which records the first failure in error_ and refuses all later commands, so a chain of calls
 * stops at the first error. namespaces_ and bridgePorts_ record what tearDown must delete.
 */
#include "lan/lan.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dz::lan {

namespace {

const QString kIp = QStringLiteral("/usr/sbin/ip");
const QString kNamePrefix = QStringLiteral("dzlan");

// Deletes leftovers whose names orphanedLanName accepts: namespaces, and same-named folders under
// /etc/netns and the temporary folder.
void removeOrphans()
{
    for (const QString &name : networkNamespaces())
        if (orphanedLanName(name)) runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("del"), name});
    for (const QString &parent : {QStringLiteral("/etc/netns"), QDir::tempPath()}) {
        const QDir dir(parent);
        for (const QString &name : dir.entryList({kNamePrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
            if (orphanedLanName(name)) QDir(dir.filePath(name)).removeRecursively();
    }
}

}  // namespace

bool orphanedLanName(const QString &name)
{
    // For example, "dzlan4321x0b" captures 4321; digits not followed by 'x' do not match.
    static const QRegularExpression pattern(QStringLiteral("^dzlan(\\d+)x"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return false;
    bool isNumber = false;
    const qint64 pid = m.captured(1).toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || pid == qint64(getpid())) return false;
    // Signal 0 only probes. ESRCH means no such process, while success or EPERM (the process
    // exists under another user) keeps the name.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

QStringList networkNamespaces()
{
    QStringList names;
    const CommandResult r = runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("list")});
    for (const QString &line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines look like "name (id: 3)"; the name is the text before the first space.
        const QString name = line.section(QLatin1Char(' '), 0, 0).trimmed();
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

namespace {

// The kernel's neighbour table takes the sweeps of about two LANs at once
// (a /24 sweep leaves 256 entries waiting), as many as `ctest -j2` runs.  A
// LAN holds one of two slots, each a lock file, until its process ends (each
// test runs in a process of its own); a process that fills the table holds
// both.
constexpr int kTableSlots = 2;
// Opened once and kept open for the whole process, since the flock lasts as long as the descriptor
// does.
int slotFds[kTableSlots] = {-1, -1};
bool holdsSlot[kTableSlots] = {false, false};

// Returns true once the slot's lock is held. wait picks a blocking flock or a LOCK_NB try that
// fails at once while another process holds it.
bool lockSlot(int slot, bool wait)
{
    if (holdsSlot[slot]) return true;
    if (slotFds[slot] < 0) {
        const QByteArray path = QStringLiteral("/run/lock/dezovirad-neighbour-table.%1.lock").arg(slot).toLatin1();
        slotFds[slot] = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Not root, or no /run/lock: no other run to share the table with.
        if (slotFds[slot] < 0) return holdsSlot[slot] = true;
    }
    int r;
    // Retried only when a signal interrupts flock; any other failure leaves the slot not held.
    while ((r = ::flock(slotFds[slot], LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    return holdsSlot[slot] = (r == 0);
}

// A slot already held is kept, so later LANs of the same process take nothing more. Otherwise each
// slot is tried without waiting, and then the process blocks on one.
void takeATableSlot()
{
    for (int slot = 0; slot < kTableSlots; ++slot)
        if (holdsSlot[slot]) return;
    for (int slot = 0; slot < kTableSlots; ++slot)
        if (lockSlot(slot, false)) return;
    std::fprintf(stderr, "Waiting for the neighbour table: LANs of other test runs are using it.\n");
    // The slot follows the process id, so waiters spread over both slots; for example, pid 4321
    // waits on slot 1.
    lockSlot(int(getpid()) % kTableSlots, true);
}

}  // namespace

void holdNeighbourTableAlone()
{
    // In slot order, so that two such processes cannot hold one slot each.
    for (int slot = 0; slot < kTableSlots; ++slot) {
        if (!lockSlot(slot, false)) {
            std::fprintf(stderr, "Waiting for the neighbour table: LANs of other test runs are using it.\n");
            lockSlot(slot, true);
        }
    }
}

SimulatedLan::SimulatedLan()
{
    takeATableSlot();
    static int made = 0;
    // For example, the first LAN of process 4321 is "dzlan4321x0", with namespaces "dzlan4321x0b"
    // and "dzlan4321x0h". The static counter keeps later LANs of the process apart.
    prefix_ = QStringLiteral("%1%2x%3").arg(kNamePrefix).arg(getpid()).arg(made++);
    bridge_ = prefix_ + QStringLiteral("b");
    host_ = prefix_ + QStringLiteral("h");

    // Runs after the slot is held and before anything is made; orphanedLanName never accepts this
    // process's own id.
    removeOrphans();

    // On failure error_ stays set, and every later setup call returns false.
    if (!addNamespace(bridge_)) return;
    ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("br0"), QStringLiteral("type"),
                   QStringLiteral("bridge")});
    ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("br0"), QStringLiteral("up")});
    if (!addNamespace(host_)) return;
    // The pair is h0 on br0 in the bridge namespace and eth0 in the host namespace.
    plugIn(host_, hostBridgePort());
    ipIn(host_, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

SimulatedLan::~SimulatedLan()
{
    tearDown();
}

bool SimulatedLan::ip(const QStringList &args)
{
    if (!ok()) return false;
    const CommandResult r = runCommand(kIp, args);
    if (r.ok()) return true;
    error_ = QStringLiteral("ip %1: exit %2: %3")
                 .arg(args.join(QLatin1Char(' ')))
                 .arg(r.exitCode)
                 .arg(QString::fromUtf8(r.err).trimmed());
    return false;
}

bool SimulatedLan::ipIn(const QString &ns, const QStringList &args)
{
    return ip(QStringList{QStringLiteral("-n"), ns} + args);
}

bool SimulatedLan::addNamespace(const QString &name)
{
    // Recorded first: a command cut short by a signal may have made the
    // namespace and still failed.
    if (!ok()) return false;
    namespaces_.append(name);
    return ip({QStringLiteral("netns"), QStringLiteral("add"), name});
}

bool SimulatedLan::plugIn(const QString &ns, const QString &bridgeSide, const QString &inside)
{
    if (!ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("add"), bridgeSide, QStringLiteral("type"),
                        QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), inside,
                        QStringLiteral("netns"), ns}))
        return false;
    // Recorded only once the pair exists, so tearDown deletes only ports that were made.
    bridgePorts_.append(bridgeSide);
    return ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("set"), bridgeSide, QStringLiteral("master"),
                          QStringLiteral("br0")}) &&
           ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("set"), bridgeSide, QStringLiteral("up")});
}

bool SimulatedLan::setUpHost(const QString &address, int prefixLength, const QString &gateway)
{
    return ipIn(host_,
                {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("%1/%2").arg(address).arg(prefixLength),
                 QStringLiteral("dev"), hostInterface()}) &&
           ipIn(host_, {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("up")}) &&
           ipIn(host_, {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                        QStringLiteral("via"), gateway, QStringLiteral("dev"), hostInterface()});
}

bool SimulatedLan::setUpQuietHost()
{
    if (!ok()) return false;
    {
        // The scope moves only this thread and ends at the closing brace, before ip runs again.
        NetworkNamespaceScope scope(host_);
        if (!scope.entered()) {
            error_ = scope.error();
            return false;
        }
        // The namespace's own sysctl files: /proc/sys/net follows the thread.
        for (const QString &conf : {QStringLiteral("all"), QStringLiteral("default"), hostInterface()}) {
            QFile knob(QStringLiteral("/proc/sys/net/ipv6/conf/%1/disable_ipv6").arg(conf));
            if (!knob.open(QIODevice::WriteOnly) || knob.write("1\n") != 2) {
                error_ = QStringLiteral("cannot turn IPv6 off in %1: %2").arg(host_, knob.errorString());
                return false;
            }
        }
    }
    // The link comes up only after IPv6 is off, so the kernel sends no IPv6 frames at link-up.
    return ipIn(host_, {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("up")});
}

bool SimulatedLan::addDevice(const QString &address, int prefixLength, const QString &mac, QString *nsName)
{
    // Devices, host interfaces and host blocks share one counter. For example, the first addDevice
    // of LAN dzlan4321x0 gets port "d1" and namespace "dzlan4321x0d1". nsName is set even when a
    // later step fails.
    const QString side = QStringLiteral("d%1").arg(++devices_);
    const QString ns = prefix_ + side;
    if (nsName) *nsName = ns;
    return addNamespace(ns) && plugIn(ns, side) &&
           ipIn(ns, {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("address"), mac}) &&
           ipIn(ns, {QStringLiteral("addr"), QStringLiteral("add"),
                     QStringLiteral("%1/%2").arg(address).arg(prefixLength), QStringLiteral("dev"), hostInterface()}) &&
           ipIn(ns, {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("up")});
}

bool SimulatedLan::setNeighbour(const QString &address, const QString &mac, const QString &nud)
{
    QStringList args{QStringLiteral("neigh"), QStringLiteral("replace"), address};
    if (!mac.isEmpty()) args << QStringLiteral("lladdr") << mac;
    args << QStringLiteral("dev") << hostInterface() << QStringLiteral("nud") << nud;
    return ipIn(host_, args);
}

bool SimulatedLan::addHostInterface(const QString &name, const QString &cidr)
{
    const QString side = QStringLiteral("a%1").arg(++devices_);
    return plugIn(host_, side, name) &&
           ipIn(host_, {QStringLiteral("addr"), QStringLiteral("add"), cidr, QStringLiteral("dev"), name}) &&
           ipIn(host_, {QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")});
}

bool SimulatedLan::addHostBlock(const QString &first, int count, int prefixLength)
{
    const QString side = QStringLiteral("d%1").arg(++devices_);
    const QString ns = prefix_ + side;
    if (!addNamespace(ns) || !plugIn(ns, side)) return false;
    // One batch for all the addresses: a thousand ip(8) runs would take long.
    QByteArray batch;
    const quint32 start = QHostAddress(first).toIPv4Address();
    for (int i = 0; i < count; ++i)
        batch += "addr add " + QHostAddress(start + quint32(i)).toString().toUtf8() + "/" +
                 QByteArray::number(prefixLength) + " dev eth0 noprefixroute\n";
    // The file lives until this function returns, after ip has read it; the flush makes the batch
    // visible to that other process.
    QTemporaryFile file;
    if (!file.open() || file.write(batch) != batch.size() || !file.flush()) {
        error_ = QStringLiteral("cannot write the address batch");
        return false;
    }
    return ipIn(ns, {QStringLiteral("-batch"), file.fileName()}) &&
           ipIn(ns, {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("up")});
}

// eth0 moves to the bridge namespace, makeArgs run in the host namespace while it is away, and
// then eth0 returns; a failing step stops the rest.
bool SimulatedLan::moveHostInterfaceAfter(const QStringList &makeArgs)
{
    return ipIn(host_,
                {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("netns"), bridge_}) &&
           ipIn(host_, makeArgs) &&
           ipIn(bridge_,
                {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("netns"), host_});
}

unsigned SimulatedLan::hostInterfaceIndex()
{
    const CommandResult r = runCommand(kIp, {QStringLiteral("-n"), host_, QStringLiteral("-o"), QStringLiteral("link"),
                                             QStringLiteral("show"), QStringLiteral("dev"), hostInterface()});
    // A failed command or a first field that is not a number gives 0.
    if (!r.ok()) return 0;
    // "2: eth0@if3: <BROADCAST,..."
    return QString::fromUtf8(r.out).section(QLatin1Char(':'), 0, 0).trimmed().toUInt();
}

// A second call does nothing, since both lists are cleared.
void SimulatedLan::tearDown()
{
    // Removing one end of a veth pair removes the other; the namespaces take
    // whatever is left inside them.
    if (namespaces_.contains(bridge_)) {
        for (const QString &port : bridgePorts_)
            runCommand(kIp, {QStringLiteral("-n"), bridge_, QStringLiteral("link"), QStringLiteral("del"), port});
    }
    bridgePorts_.clear();
    // Reverse creation order, so device and host namespaces go before the bridge namespace made
    // first.
    for (auto it = namespaces_.crbegin(); it != namespaces_.crend(); ++it)
        runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("del"), *it});
    namespaces_.clear();
}

HostFrameCounter::HostFrameCounter(SimulatedLan &lan) : lan_(lan)
{
    const QByteArray rules =
        "table netdev dzfromhost {\n"
        "  chain in {\n"
        "    type filter hook ingress device \"" +
        SimulatedLan::hostBridgePort().toUtf8() +
        "\" priority 0; policy accept;\n"
        "    counter\n"
        "    ether type arp counter\n"
        "    ether type arp arp operation request arp saddr ip 0.0.0.0 counter\n"
        "  }\n"
        "}\n";
    rules_ = QDir(QDir::tempPath()).filePath(lan.prefix() + QStringLiteral("count.nft"));
    ok_ = writeFile(rules_, rules) &&
          runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("exec"), lan.bridgeNamespace(),
                           QStringLiteral("/usr/sbin/nft"), QStringLiteral("-f"), rules_})
              .ok();
    // Removed whether or not loading worked; the loaded table lives in the bridge namespace and
    // goes with it.
    QFile::remove(rules_);
}

QList<qint64> HostFrameCounter::counts()
{
    const CommandResult r = runCommand(
        kIp, {QStringLiteral("netns"), QStringLiteral("exec"), lan_.bridgeNamespace(), QStringLiteral("/usr/sbin/nft"),
              QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("netdev"), QStringLiteral("dzfromhost")});
    QList<qint64> found;
    // Matches each "counter packets N" in nft's listing; if the table cannot be listed, the list
    // is empty.
    static const QRegularExpression counter(QStringLiteral("counter packets (\\d+)"));
    for (auto it = counter.globalMatch(QString::fromUtf8(r.out)); it.hasNext();)
        found.append(it.next().captured(1).toLongLong());
    return found;
}

NetworkNamespaceScope::NetworkNamespaceScope(const QString &name)
{
    // thread-self, because setns moves only the calling thread; this descriptor is kept to return
    // there in the destructor.
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
        error_ = QStringLiteral("cannot open this thread's namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    const QByteArray path = QFile::encodeName(QStringLiteral("/run/netns/") + name);
    const int target = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (target < 0) {
        error_ =
            QStringLiteral("cannot open %1: %2").arg(QString::fromUtf8(path), QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    if (setns(target, CLONE_NEWNET) == 0)
        entered_ = true;
    else
        error_ = QStringLiteral("setns %1: %2").arg(name, QString::fromLocal8Bit(strerror(errno)));
    close(target);
}

NetworkNamespaceScope::~NetworkNamespaceScope()
{
    // Ends the program rather than let the thread go on in the LAN's namespace.
    if (entered_ && setns(original_, CLONE_NEWNET) != 0)
        qFatal("cannot return to the original network namespace: %s", strerror(errno));
    if (original_ >= 0) close(original_);
}

}  // namespace dz::lan
