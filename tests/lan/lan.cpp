/*
 * Builds and removes simulated LANs out of Linux network namespaces by running ip(8). A
 * SimulatedLan makes a bridge namespace holding the bridge br0 and a host namespace joined to it
 * by a veth pair, and each device added later gets a namespace of its own plugged into the same
 * bridge. Steps go through ip(), which keeps the first failure in error_ and refuses every later
 * step, so one ok() check after a series of calls tells whether all of them worked. Names begin
 * with "dzlan", the creating process's pid and "x", which lets removeOrphans delete what a process
 * that no longer exists left behind, while tearDown deletes what this instance recorded, newest
 * first. NetworkNamespaceScope moves the calling thread into a named namespace and back.
 */
#include "lan/lan.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

namespace dz::test {

namespace {

const QString kIp = QStringLiteral("/usr/sbin/ip");
const QString kNamePrefix = QStringLiteral("dzlan");

// Deletes the namespaces, and the same-named folders in /etc/netns and the temporary folder, whose
// creating process is gone, so a run that was killed outright does not leave its LAN behind for
// good.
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
    // The digits right after "dzlan" are the creating pid: "dzlan4242x0b" gives 4242.
    static const QRegularExpression pattern(QStringLiteral("^dzlan(\\d+)x"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return false;
    bool isNumber = false;
    const qint64 pid = m.captured(1).toLongLong(&isNumber);
    // The own process is never an orphan, and a pid of zero or below is refused because kill()
    // would then address a process group instead of one process.
    if (!isNumber || pid <= 0 || pid == qint64(getpid())) return false;
    // Signal 0 only checks existence; only ESRCH (no such process) marks the name orphaned, so
    // EPERM, a live process of another user, keeps it.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

QStringList networkNamespaces()
{
    QStringList names;
    const CommandResult r = runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("list")});
    for (const QString &line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only the first space-separated field is kept, dropping whatever ip prints after the
        // name.
        const QString name = line.section(QLatin1Char(' '), 0, 0).trimmed();
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

SimulatedLan::SimulatedLan()
{
    // Counts the LANs made in this process so each gets its own prefix: in process 4242 the first
    // is dzlan4242x0 with namespaces dzlan4242x0b and dzlan4242x0h, the next dzlan4242x1.
    static int made = 0;
    prefix_ = QStringLiteral("%1%2x%3").arg(kNamePrefix).arg(getpid()).arg(made++);
    bridge_ = prefix_ + QStringLiteral("b");
    host_ = prefix_ + QStringLiteral("h");

    removeOrphans();

    // On failure error_ is already set; whatever namespaces were recorded are still removed by the
    // destructor.
    if (!addNamespace(bridge_)) return;
    ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("br0"), QStringLiteral("type"),
                   QStringLiteral("bridge")});
    ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("br0"), QStringLiteral("up")});
    if (!addNamespace(host_)) return;
    // The host's veth pair, whose end on the bridge is named h0.
    plugIn(host_, QStringLiteral("h0"));
    ipIn(host_, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

SimulatedLan::~SimulatedLan()
{
    tearDown();
}

// Refuses once anything failed; on failure error_ gets the joined arguments, exit code and
// standard error, so a bad value given by a caller shows up in the message.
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
    // "-n ns" makes ip run the command inside the named namespace.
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
    // Creates the pair inside the bridge namespace and moves its peer, named `inside`, straight
    // into `ns`.
    if (!ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("add"), bridgeSide, QStringLiteral("type"),
                        QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), inside,
                        QStringLiteral("netns"), ns}))
        return false;
    // Recorded only once the pair exists, so tearDown deletes only ports that were made.
    bridgePorts_.append(bridgeSide);
    // The end inside `ns` is left down here; callers bring it up after giving it its address.
    return ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("set"), bridgeSide, QStringLiteral("master"),
                          QStringLiteral("br0")}) &&
           ipIn(bridge_, {QStringLiteral("link"), QStringLiteral("set"), bridgeSide, QStringLiteral("up")});
}

bool SimulatedLan::setUpHost(const QString &address, int prefixLength, const QString &gateway)
{
    // The default route comes last, after the address has put the gateway's subnet on the
    // interface.
    return ipIn(host_,
                {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("%1/%2").arg(address).arg(prefixLength),
                 QStringLiteral("dev"), hostInterface()}) &&
           ipIn(host_, {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("up")}) &&
           ipIn(host_, {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                        QStringLiteral("via"), gateway, QStringLiteral("dev"), hostInterface()});
}

bool SimulatedLan::addDevice(const QString &address, int prefixLength, const QString &mac, QString *nsName)
{
    // devices_ is shared with addHostInterface and addHostBlock, so ends never repeat: d1, a2, d3
    // and so on; the namespace here is the prefix plus the end, such as dzlan4242x0d1.
    const QString side = QStringLiteral("d%1").arg(++devices_);
    const QString ns = prefix_ + side;
    // Set before any step runs, so the caller learns the name even when a later step fails.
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
    // With an empty mac no lladdr is given, leaving an entry with no link address in the state
    // `nud` names; "replace" both adds and overwrites.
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
    QTemporaryFile file;
    // The byte count and flush are checked so ip reads the whole batch; the file is removed when
    // `file` goes out of scope, after ip has run.
    if (!file.open() || file.write(batch) != batch.size() || !file.flush()) {
        error_ = QStringLiteral("cannot write the address batch");
        return false;
    }
    return ipIn(ns, {QStringLiteral("-batch"), file.fileName()}) &&
           ipIn(ns, {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("up")});
}

bool SimulatedLan::moveHostInterfaceAfter(const QStringList &makeArgs)
{
    // The host's interface is parked in the bridge namespace while makeArgs runs in the host
    // namespace, then moved back; the chain stops at the first failing step.
    return ipIn(host_,
                {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("netns"), bridge_}) &&
           ipIn(host_, makeArgs) &&
           ipIn(bridge_,
                {QStringLiteral("link"), QStringLiteral("set"), hostInterface(), QStringLiteral("netns"), host_});
}

unsigned SimulatedLan::hostInterfaceIndex()
{
    // Calls runCommand directly, so it works after a failure and never sets error_; it returns 0
    // when the command fails.
    const CommandResult r = runCommand(kIp, {QStringLiteral("-n"), host_, QStringLiteral("-o"), QStringLiteral("link"),
                                             QStringLiteral("show"), QStringLiteral("dev"), hostInterface()});
    if (!r.ok()) return 0;
    // "2: eth0@if3: <BROADCAST,..."
    return QString::fromUtf8(r.out).section(QLatin1Char(':'), 0, 0).trimmed().toUInt();
}

void SimulatedLan::tearDown()
{
    // Removing one end of a veth pair removes the other; the namespaces take
    // whatever is left inside them.
    if (namespaces_.contains(bridge_)) {
        for (const QString &port : bridgePorts_)
            runCommand(kIp, {QStringLiteral("-n"), bridge_, QStringLiteral("link"), QStringLiteral("del"), port});
    }
    bridgePorts_.clear();
    // Newest first: device namespaces go before the host and bridge ones; clearing makes a second
    // tearDown, as from the destructor, do nothing.
    for (auto it = namespaces_.crbegin(); it != namespaces_.crend(); ++it)
        runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("del"), *it});
    namespaces_.clear();
}

NetworkNamespaceScope::NetworkNamespaceScope(const QString &name)
{
    // Kept open so the destructor can return; thread-self because setns moves only the calling
    // thread.
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
        error_ = QStringLiteral("cannot open this thread's namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    const QByteArray path = QFile::encodeName(QStringLiteral("/run/netns/") + name);
    // ip netns add keeps each named namespace as a file under /run/netns.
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
    // The descriptor is no longer needed once setns has run; the thread stays in the namespace.
    close(target);
}

NetworkNamespaceScope::~NetworkNamespaceScope()
{
    // Failing to return would leave the thread in the LAN's namespace for every later test, so the
    // program stops instead.
    if (entered_ && setns(original_, CLONE_NEWNET) != 0)
        qFatal("cannot return to the original network namespace: %s", strerror(errno));
    // Closed whether or not the namespace was entered.
    if (original_ >= 0) close(original_);
}

}  // namespace dz::test
