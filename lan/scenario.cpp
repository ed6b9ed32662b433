// The scenario LAN itself (ScenarioLan) and the user it may run the program
// as.  Over 400 lines because ScenarioLan is one object: building its
// namespaces, the host's other networks, the counters and the device programs
// share its working folder, names and removal, which splitting would expose.
#include "lan/scenario.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

namespace dz::lan {

namespace {

// Absolute paths, so no PATH lookup is involved when these run.
const QString kIp = QStringLiteral("/usr/sbin/ip");
const QString kNft = QStringLiteral("/usr/sbin/nft");
const QString kStrace = QStringLiteral("/usr/bin/strace");

// Returns an empty array when the file cannot be opened, so a log that does not exist yet reads
// like an empty one in the readiness loop and in acceptedPorts.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The datagram the sweep sends, as nft matches it: 16 bytes after the UDP
// header (64 bits into the transport header).
const char kSweepPayloadHex[] = "0x616e7963686172616374657268657265";

// Joins the lines of `strace -f` that a thread switch split
// ("... <unfinished ...>" and "<... NAME resumed>...") into whole calls.
QStringList wholeCalls(const QString &trace)
{
    // With -f, strace prefixes each line with the thread's id. `resumed` captures that id and the
    // text after "resumed>", and `started` captures the id and the whole call.
    static const QRegularExpression resumed(QStringLiteral("^(\\d+) +<\\.\\.\\. \\w+ resumed>(.*)$"));
    static const QRegularExpression started(QStringLiteral("^(\\d+) +(.*)$"));
    // Keyed by thread id, because a thread has at most one unfinished call at a time. For example,
    // "12 sendto(3, ... <unfinished ...>" stores "sendto(3, ..." under "12", and "12 <... sendto
    // resumed>) = 16" later appends ") = 16" to it. A resumed line with no stored start yields
    // only its tail, since take() returns an empty string.
    QMap<QString, QString> pending;
    QStringList calls;
    for (const QString &line : trace.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QRegularExpressionMatch m = resumed.match(line);
        if (m.hasMatch()) {
            calls.append(pending.take(m.captured(1)) + m.captured(2));
            continue;
        }
        m = started.match(line);
        // Lines without a leading thread id are skipped.
        if (!m.hasMatch()) continue;
        const QString call = m.captured(2);
        static const QLatin1String unfinished(" <unfinished ...>");
        if (call.endsWith(unfinished))
            pending.insert(m.captured(1), call.chopped(unfinished.size()));
        else
            calls.append(call);
    }
    return calls;
}

}  // namespace

// Keeps only sendto and sendmsg calls whose destination port is 9, with an IPv4 address or a
// v4-mapped IPv6 one. The payload and length come from the call's own arguments, and the result is
// the text after "= ".
QVector<SendAttempt> sendsToPort9(const QString &trace)
{
    // An IPv4 socket, or a dual-stack one with the address mapped.
    static const QRegularExpression address(
        QStringLiteral("sin6?_port=htons\\((\\d+)\\), (?:sin_addr=inet_addr\\(\"|sin6_flowinfo=[^,]*, "
                       "inet_pton\\(AF_INET6, \"::ffff:)([0-9.]+)\""));
    // The payload may contain escaped quotes. A trailing "..." marks a string that strace cut at
    // the -s limit, so the payload can be shorter than the length.
    static const QRegularExpression sendto(
        QStringLiteral("^sendto\\(\\d+, \"((?:[^\"\\\\]|\\\\.)*)\"(?:\\.\\.\\.)?, (\\d+),"));
    static const QRegularExpression sendmsg(
        QStringLiteral("iov_base=\"((?:[^\"\\\\]|\\\\.)*)\"(?:\\.\\.\\.)?, iov_len=(\\d+)"));
    // Captures the return value and whatever follows it, for example "-1 ENETUNREACH (Network is
    // unreachable)".
    static const QRegularExpression result(QStringLiteral("\\) += (-?\\d+.*)$"));
    QVector<SendAttempt> sends;
    for (const QString &call : wholeCalls(trace)) {
        if (!call.startsWith(QLatin1String("sendto(")) && !call.startsWith(QLatin1String("sendmsg("))) continue;
        const QRegularExpressionMatch a = address.match(call);
        // A call without a socket address, such as a send on a connected socket, does not match
        // and is dropped.
        if (!a.hasMatch() || a.captured(1).toInt() != 9) continue;
        SendAttempt s;
        s.port = 9;
        s.address = a.captured(2);
        // For sendto the payload is the second argument and the length the third. For sendmsg only
        // the first iovec is matched.
        const QRegularExpressionMatch p = (call.startsWith(QLatin1String("sendto(")) ? sendto : sendmsg).match(call);
        if (p.hasMatch()) {
            // The payload keeps strace's escaped text form (a byte shown as "\x00" stays four
            // characters); it is not decoded.
            s.payload = p.captured(1).toUtf8();
            s.length = p.captured(2).toInt();
        }
        // When no result matches, captured() gives an empty string, and so does result.
        s.result = result.match(call).captured(1).trimmed();
        sends.append(s);
    }
    return sends;
}

// ------------------------------------------------------------- the LAN

ScenarioLan::ScenarioLan(const Scenario &scenario) : scenario_(scenario)
{
    // Each step stops construction at its first failure. The object then stays half built, and the
    // destructor's tearDown removes whatever exists.
    if (!lan_.ok()) return;
    // `ip netns exec` binds the files of /etc/netns/NAME over those of /etc, so commands run in
    // the host namespace see the hosts, resolv.conf and nsswitch.conf written here.
    etc_ = QStringLiteral("/etc/netns/") + lan_.hostNamespace();
    // Owner-only permissions on the folder that holds the nft files and the device logs.
    work_ = QDir(QDir::tempPath()).filePath(lan_.prefix() + QStringLiteral("w"));
    if (!QDir().mkpath(work_) ||
        !QFile::setPermissions(work_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail(QStringLiteral("cannot make %1").arg(work_));
        return;
    }
    if (!lan_.setUpHost(scenario_.hostAddress, scenario_.prefixLength, scenario_.gateway)) return;
    if (!writeEtcFiles() || !setUpHostCounters()) return;
    for (const ScenarioDevice &d : scenario_.devices) {
        QString ns;
        if (!lan_.addDevice(d.address, scenario_.prefixLength, d.mac, &ns)) return;
        // Recorded before the device program starts, so inDevice can reach the namespace by
        // address.
        deviceNamespaces_.insert(d.address, ns);
        if (!startDevice(d, ns)) return;
    }
    for (const ScenarioNeighbour &n : scenario_.neighbours)
        if (!lan_.setNeighbour(n.address, n.mac, n.nud)) return;
    setUpOtherNetworks();
}

// Applies the scenario's extras in a fixed order: host blocks, adapters, secondary addresses,
// bridges without carrier, tunnels, then route removal, fast ARP, unplugging and address flushing.
// It returns false at the first step that fails.
bool ScenarioLan::setUpOtherNetworks()
{
    auto host = [this](const QStringList &args) { return lan_.inHost(args); };
    for (const auto &[first, count] : scenario_.hostBlocks)
        if (!lan_.addHostBlock(first, count, scenario_.prefixLength)) return false;
    for (const auto &[name, cidr] : scenario_.adapters)
        if (!lan_.addHostInterface(name, cidr)) return false;
    for (const QString &cidr : scenario_.secondaries)
        if (!host({QStringLiteral("addr"), QStringLiteral("add"), cidr, QStringLiteral("dev"), QStringLiteral("eth0")}))
            return false;
    for (const auto &[name, cidr] : scenario_.noCarrier) {
        // The bridge gets the index eth0 had; its one port's other end is
        // down, so it has no carrier.
        const QString port = name + QStringLiteral("p");
        if (!lan_.moveHostInterfaceAfter({QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("index"),
                                          QString::number(lan_.hostInterfaceIndex()), QStringLiteral("type"),
                                          QStringLiteral("bridge")}) ||
            !host({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("eth0"), QStringLiteral("up")}) ||
            !host({QStringLiteral("addr"), QStringLiteral("add"),
                   QStringLiteral("%1/%2").arg(scenario_.hostAddress).arg(scenario_.prefixLength),
                   QStringLiteral("dev"), QStringLiteral("eth0")}) ||
            !host({QStringLiteral("link"), QStringLiteral("add"), port, QStringLiteral("type"), QStringLiteral("veth"),
                   QStringLiteral("peer"), QStringLiteral("name"), port + QStringLiteral("x")}) ||
            !host({QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("master"), name}) ||
            !host({QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("up")}) ||
            !host({QStringLiteral("addr"), QStringLiteral("add"), cidr, QStringLiteral("dev"), name}) ||
            !host({QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")}))
            return false;
        // `ip route replace` adds the default route or overwrites an existing one, so this works
        // whether or not the steps above left one behind.
        if (!host({QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("default"), QStringLiteral("via"),
                   scenario_.gateway, QStringLiteral("dev"), QStringLiteral("eth0")}))
            return false;
    }
    for (const ScenarioTunnel &t : scenario_.tunnels) {
        if (!host({QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), t.name,
                   QStringLiteral("mode"), QStringLiteral("tun")}) ||
            !host({QStringLiteral("addr"), QStringLiteral("add"), t.address, QStringLiteral("peer"), t.peer,
                   QStringLiteral("dev"), t.name}) ||
            !host({QStringLiteral("link"), QStringLiteral("set"), t.name, QStringLiteral("up")}))
            return false;
        // A VPN's route: the default with a lower metric than the LAN's, or
        // its two halves.
        if (t.route == QLatin1String("default") && !scenario_.noRoute &&
            (!host({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default"), QStringLiteral("dev"),
                    QStringLiteral("eth0")}) ||
             !host({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"),
                    scenario_.gateway, QStringLiteral("dev"), QStringLiteral("eth0"), QStringLiteral("metric"),
                    QStringLiteral("100")})))
            return false;
        // Metric 0 ranks before the LAN's 100, so traffic without a more specific route goes
        // through the tunnel.
        if (t.route == QLatin1String("default") &&
            !host({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"),
                   t.peer, QStringLiteral("dev"), t.name, QStringLiteral("metric"), QStringLiteral("0")}))
            return false;
        // Together the two /1 halves cover all of IPv4. Being more specific than /0, they win over
        // any default route whatever its metric.
        if (t.route == QLatin1String("split"))
            for (const char *half : {"0.0.0.0/1", "128.0.0.0/1"})
                if (!host({QStringLiteral("route"), QStringLiteral("add"), QLatin1String(half), QStringLiteral("via"),
                           t.peer, QStringLiteral("dev"), t.name}))
                    return false;
        // One netdev table per tunnel counts packets leaving the tunnel device. For example,
        // "tun0" gives the table "dztunneltun0" and the file "tunnel-tun0.nft"; tunnelPackets
        // reads that table.
        const QByteArray rules = "table netdev dztunnel" + t.name.toUtf8() +
                                 " {\n  chain egress {\n    type filter hook egress device \"" + t.name.toUtf8() +
                                 "\" priority 0; policy accept;\n    counter\n  }\n}\n";
        if (!nft(lan_.hostNamespace(), QStringLiteral("tunnel-") + t.name, rules)) return false;
    }
    if (scenario_.noRoute && !host({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default"),
                                    QStringLiteral("dev"), QStringLiteral("eth0")}))
        return false;
    if (scenario_.fastArp) {
        // In the host namespace, a single multicast solicitation retried after 100 ms makes the
        // resolution of an absent neighbour give up quickly.
        for (const char *setting : {"net.ipv4.neigh.eth0.mcast_solicit=1", "net.ipv4.neigh.eth0.retrans_time_ms=100"}) {
            const CommandResult r =
                runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("exec"), hostNamespace(),
                                 QStringLiteral("sysctl"), QStringLiteral("-qw"), QLatin1String(setting)});
            if (!r.ok())
                return fail(QStringLiteral("sysctl %1: %2").arg(QLatin1String(setting), QString::fromUtf8(r.err)));
        }
    }
    if (scenario_.unplugged &&
        !runCommand(kIp, {QStringLiteral("-n"), lan_.prefix() + QStringLiteral("b"), QStringLiteral("link"),
                          QStringLiteral("set"), QStringLiteral("h0"), QStringLiteral("down")})
             .ok())
        return fail(QStringLiteral("cannot unplug eth0"));
    if (scenario_.noAddress &&
        !host({QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"), QStringLiteral("eth0")}))
        return false;
    return true;
}

// Returns -1 when the table cannot be listed or shows no counter, which callers can tell apart
// from a count of 0.
qint64 ScenarioLan::tunnelPackets(const QString &name)
{
    const CommandResult r =
        runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("exec"), hostNamespace(), kNft, QStringLiteral("list"),
                         QStringLiteral("table"), QStringLiteral("netdev"), QStringLiteral("dztunnel") + name});
    static const QRegularExpression counter(QStringLiteral("counter packets (\\d+)"));
    const QRegularExpressionMatch m = counter.match(QString::fromUtf8(r.out));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

ScenarioLan::~ScenarioLan()
{
    // Also runs after a construction that stopped part way.
    tearDown();
}

bool ScenarioLan::fail(const QString &what)
{
    // Keeps only the first error, and returns false so that callers can write `return fail(...)`.
    if (error_.isEmpty()) error_ = what;
    return false;
}

bool ScenarioLan::writeEtcFiles()
{
    QByteArray hosts = "127.0.0.1\tlocalhost\n";
    for (const ScenarioDevice &d : scenario_.devices)
        if (!d.name.isEmpty()) hosts += d.address.toUtf8() + '\t' + d.name.toUtf8() + '\n';

    QByteArray nsswitch =
        "passwd: files\ngroup: files\nshadow: files\nnetworks: files\nprotocols: files\n"
        "services: files\nhosts: files";
    // With no resolver, host lookups use files only, and resolv.conf stays empty.
    nsswitch += scenario_.resolver == ResolverSetup::None ? "\n" : " dns\n";

    const QByteArray options = "options timeout:" + QByteArray::number(kResolverTimeoutSeconds) + " attempts:1\n";
    QByteArray resolv;
    if (scenario_.resolver == ResolverSetup::Fail) resolv = "nameserver 127.0.0.1\n" + options;
    // The Silent resolver's device drops port 53 (see startDevice), so lookups wait
    // kResolverTimeoutSeconds once, with one attempt, and then fail.
    if (scenario_.resolver == ResolverSetup::Silent)
        resolv = "nameserver " + scenario_.resolverAddress.toUtf8() + '\n' + options;

    // tearDown removes etc_ recursively.
    if (!QDir().mkpath(etc_)) return fail(QStringLiteral("cannot make %1").arg(etc_));
    const QDir etc(etc_);
    if (!writeFile(etc.filePath(QStringLiteral("hosts")), hosts) ||
        !writeFile(etc.filePath(QStringLiteral("nsswitch.conf")), nsswitch) ||
        !writeFile(etc.filePath(QStringLiteral("resolv.conf")), resolv))
        return fail(QStringLiteral("cannot write the files of %1").arg(etc_));
    return true;
}

bool ScenarioLan::nft(const QString &ns, const QString &name, const QByteArray &rules)
{
    // The rules file stays in work_, named after `name`, until tearDown removes the folder. The
    // error text carries nft's exit code and its standard error.
    const QString path = QDir(work_).filePath(name + QStringLiteral(".nft"));
    if (!writeFile(path, rules)) return fail(QStringLiteral("cannot write %1").arg(path));
    const CommandResult r =
        runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("exec"), ns, kNft, QStringLiteral("-f"), path});
    if (r.ok()) return true;
    return fail(QStringLiteral("nft -f %1 in %2: exit %3: %4")
                    .arg(path, ns)
                    .arg(r.exitCode)
                    .arg(QString::fromUtf8(r.err).trimmed()));
}

bool ScenarioLan::setUpHostCounters()
{
    // dzcount's output hook holds two counters in this order: all UDP to port 9, then only the
    // sweep datagrams. Length 24 is the 8-byte UDP header plus the 16-byte payload, and @th,64,128
    // is 128 bits starting 64 bits into the transport header, which is the payload. dzwire counts
    // what leaves the host interface. port9Counts relies on these counts and this order.
    const QByteArray rules = QByteArray(
                                 "table inet dzcount {\n"
                                 "  chain out {\n"
                                 "    type filter hook output priority 0; policy accept;\n"
                                 "    udp dport 9 counter\n"
                                 "    udp dport 9 udp length 24 @th,64,128 ") +
                             kSweepPayloadHex +
                             " counter\n"
                             "  }\n"
                             "}\n"
                             "table netdev dzwire {\n"
                             "  chain egress {\n"
                             "    type filter hook egress device \"" +
                             SimulatedLan::hostInterface().toUtf8() +
                             "\" priority 0; policy accept;\n"
                             "    udp dport 9 counter\n"
                             "  }\n"
                             "}\n";
    return nft(lan_.hostNamespace(), QStringLiteral("host"), rules);
}

bool ScenarioLan::startDevice(const ScenarioDevice &device, const QString &ns)
{
    QStringList silent;
    QStringList listeners;
    // A listener argument is PORT=behaviour, for example "22=hold". Silent ports get a drop rule,
    // so they never answer. Refuse ports get nothing, so the kernel answers on its own.
    for (auto it = device.ports.cbegin(); it != device.ports.cend(); ++it) {
        const QString port = QString::number(it.key());
        switch (it.value()) {
            case TcpBehaviour::Hold:
                listeners << port + QStringLiteral("=hold");
                break;
            case TcpBehaviour::Flood:
                listeners << port + QStringLiteral("=flood");
                break;
            case TcpBehaviour::Reset:
                listeners << port + QStringLiteral("=reset");
                break;
            case TcpBehaviour::Silent:
                silent << port;
                break;
            case TcpBehaviour::Refuse:
                break;
        }
    }
    // The device that plays the Silent resolver drops DNS over both UDP and TCP.
    const bool swallowsQueries =
        scenario_.resolver == ResolverSetup::Silent && scenario_.resolverAddress == device.address;
    if (!silent.isEmpty() || swallowsQueries) {
        QByteArray rules =
            "table inet dzdevice {\n  chain input {\n"
            "    type filter hook input priority 0; policy accept;\n";
        if (!silent.isEmpty()) rules += "    tcp dport { " + silent.join(QStringLiteral(", ")).toUtf8() + " } drop\n";
        if (swallowsQueries) rules += "    udp dport 53 drop\n    tcp dport 53 drop\n";
        rules += "  }\n}\n";
        // Both the table's file and its namespace are named after `ns`.
        if (!nft(ns, ns, rules)) return false;
    }
    // The ARP delay, when set, goes first in the device program's arguments.
    if (device.arpDelayMs > 0) listeners.prepend(QStringLiteral("arpdelay=%1").arg(device.arpDelayMs));
    // No listeners and no delay means no dz-lan-device process for this device.
    if (listeners.isEmpty()) return true;

    // Standard output goes to ADDRESS.log. The readiness loop below waits for "listening\n" in it,
    // and acceptedPorts later reads its "accepted" lines.
    const QString log = QDir(work_).filePath(device.address + QStringLiteral(".log"));
    auto process = std::make_unique<QProcess>();
    process->setProgram(kIp);
    process->setArguments(
        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, binaryPath(QStringLiteral("dz-lan-device"))} +
        listeners);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(log);
    process->setStandardErrorFile(QDir(work_).filePath(device.address + QStringLiteral(".err")));
    endWithTheTest(*process);
    process->start();
    if (!process->waitForStarted(5000))
        return fail(QStringLiteral("dz-lan-device for %1: %2").arg(device.address, process->errorString()));
    QProcess *started = process.get();
    // Ownership moves into processes_ before the wait, so tearDown kills the process even if it
    // never becomes ready.
    processes_.push_back(std::move(process));
    // Ready once it says so; bounded.
    for (int i = 0; i < 250; ++i) {
        if (readFile(log).startsWith("listening\n")) return true;
        if (started->state() == QProcess::NotRunning || started->waitForFinished(20)) break;
    }
    return fail(QStringLiteral("dz-lan-device for %1 did not start listening: %2")
                    .arg(device.address,
                         QString::fromUtf8(readFile(QDir(work_).filePath(device.address + QStringLiteral(".err"))))));
}

QStringList ScenarioLan::inHostArguments(const QString &program, const QStringList &args) const
{
    // The ip arguments that run `program` in the host namespace, for callers that start the
    // process themselves with ipTool().
    return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), hostNamespace(), program} + args;
}

QString ScenarioLan::ipTool()
{
    return kIp;
}

CommandResult ScenarioLan::inHost(const QString &program, const QStringList &args, int boundMs)
{
    return runCommand(kIp, inHostArguments(program, args), boundMs);
}

CommandResult ScenarioLan::inDevice(const QString &address, const QString &program, const QStringList &args,
                                    int boundMs)
{
    // An unknown address gives an empty namespace name from value(), so ip fails and the result is
    // not ok().
    return runCommand(
        kIp,
        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), deviceNamespaces_.value(address), program} + args,
        boundMs);
}

// Starts a background process with its output discarded and keeps it in processes_ until tearDown.
// Nothing is awaited beyond its start.
bool ScenarioLan::startIn(const QString &ns, const QString &program, const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(kIp);
    process->setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, program} + args);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    endWithTheTest(*process);
    process->start();
    if (!process->waitForStarted(5000)) return false;
    processes_.push_back(std::move(process));
    return true;
}

bool ScenarioLan::flushNeighbours()
{
    // `ip -n` flushes the host namespace's neighbour cache, so the next send has to resolve the
    // address again.
    const CommandResult r = runCommand(kIp, {QStringLiteral("-n"), hostNamespace(), QStringLiteral("neigh"),
                                             QStringLiteral("flush"), QStringLiteral("all")});
    return r.ok();
}

QList<quint16> ScenarioLan::acceptedPorts(const QString &address) const
{
    QList<quint16> ports;
    const QByteArray log = readFile(QDir(work_).filePath(address + QStringLiteral(".log")));
    for (const QByteArray &line : log.split('\n'))
        if (line.startsWith("accepted ")) ports.append(quint16(line.mid(9).toUInt()));
    return ports;
}

QList<qint64> ScenarioLan::deviceProcessIds() const
{
    QList<qint64> pids;
    // Covers the processes started by startIn as well as the device programs.
    for (const auto &p : processes_) pids.append(p->processId());
    return pids;
}

Port9Counts ScenarioLan::port9Counts()
{
    // Collects every "counter packets N" in listing order. A failed listing yields an empty list.
    auto counters = [this](const QString &family, const QString &table) {
        QList<qint64> found;
        const CommandResult r = runCommand(kIp, {QStringLiteral("netns"), QStringLiteral("exec"), hostNamespace(), kNft,
                                                 QStringLiteral("list"), QStringLiteral("table"), family, table});
        static const QRegularExpression counter(QStringLiteral("counter packets (\\d+)"));
        for (auto it = counter.globalMatch(QString::fromUtf8(r.out)); it.hasNext();)
            found.append(it.next().captured(1).toLongLong());
        return found;
    };
    Port9Counts c;
    const QList<qint64> out = counters(QStringLiteral("inet"), QStringLiteral("dzcount"));
    const QList<qint64> wire = counters(QStringLiteral("netdev"), QStringLiteral("dzwire"));
    // A field keeps its default unless the listing has exactly the expected number of counters.
    // For example, "counter packets 12 … counter packets 3" gives handedToTheNetwork 12 and
    // sweepDatagrams 3.
    if (out.size() == 2) {
        c.handedToTheNetwork = out.at(0);
        c.sweepDatagrams = out.at(1);
    }
    if (wire.size() == 1) c.onTheWire = wire.at(0);
    return c;
}

SearchRun ScenarioLan::runSearch(const QStringList &args, bool traceSends, int boundMs)
{
    QStringList arguments = QStringList{QStringLiteral("--search")} + args;
    // --json is added only if the caller did not pass it.
    if (!arguments.contains(QStringLiteral("--json"))) arguments << QStringLiteral("--json");
    QString program = searchProgram_;
    const QString trace = QDir(work_).filePath(QStringLiteral("sends.trace"));
    if (traceSends) {
        // Removes any earlier trace first, so a stale file is not parsed as this run's.
        QFile::remove(trace);
        // strace follows forks, traces only sendto and sendmsg, hides signal lines, cuts strings
        // at 64 characters and writes the trace to sends.trace.
        arguments =
            QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                        QStringLiteral("trace=sendto,sendmsg"), QStringLiteral("-e"), QStringLiteral("signal=none"),
                        QStringLiteral("-s"), QStringLiteral("64"), QStringLiteral("-o"), trace,
                        // The leak checker cannot run under ptrace;
                        // it would fail the run's exit status.
                        QStringLiteral("-E"), QStringLiteral("ASAN_OPTIONS=detect_leaks=0"), program} +
            arguments;
        program = kStrace;
    }

    SearchRun run;
    QElapsedTimer clock;
    clock.start();
    run.command = inHost(program, arguments, boundMs);
    // When tracing, the elapsed time includes strace's overhead.
    run.elapsedMs = clock.elapsed();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(run.command.out, &parseError);
    // A JSON error is recorded in jsonError, and the command's result is kept either way.
    if (parseError.error != QJsonParseError::NoError)
        run.jsonError = parseError.errorString();
    else if (!doc.isObject())
        run.jsonError = QStringLiteral("not a JSON object");
    else
        run.json = doc.object();

    if (traceSends) {
        // For example, when strace could not be started, no trace file exists.
        if (!QFile::exists(trace))
            run.traceError = QStringLiteral("strace wrote no trace");
        else
            run.sends = sendsToPort9(QString::fromUtf8(readFile(trace)));
    }
    return run;
}

void ScenarioLan::tearDown()
{
    // Processes are killed before the folders and the namespaces are removed. A second call finds
    // processes_ empty.
    for (auto &p : processes_) {
        p->kill();
        p->waitForFinished(5000);
    }
    processes_.clear();
    if (!etc_.isEmpty()) QDir(etc_).removeRecursively();
    if (!work_.isEmpty()) QDir(work_).removeRecursively();
    lan_.tearDown();
}

// ------------------------------------------------------------ an ordinary user

AsOrdinaryUser::AsOrdinaryUser()
{
    // Mode 0755, so a process running as uid 65534 can enter the folder and run the copies.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
    if (!folder_.isValid() || !QFile::setPermissions(folder_.path(), everyone)) return;
    // Both programs are copied and made readable and executable by everyone. Any failure returns
    // with program_ left unassigned.
    for (const QString &name : {QStringLiteral("dezovirad"), QStringLiteral("dz-netreport")}) {
        const QString copy = folder_.filePath(name);
        if (!QFile::copy(binaryPath(name), copy) || !QFile::setPermissions(copy, everyone)) return;
    }
    program_ = folder_.filePath(QStringLiteral("dezovirad"));
}

QStringList AsOrdinaryUser::arguments(const QStringList &args) const
{
    // Runs as uid and gid 65534 with no supplementary groups, then `env` sets TMPDIR=/tmp before
    // running the copied program.
    return QStringList{QStringLiteral("--reuid=65534"),  QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral("env"),
                       QStringLiteral("TMPDIR=/tmp"),    program_} +
           args;
}

}  // namespace dz::lan
