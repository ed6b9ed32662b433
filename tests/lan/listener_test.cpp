// The frame listener dz-arplisten on a real kernel, always in namespaces of
// the test's own LAN: a host with no address and IPv6 off (so every frame
// that leaves it is the listener's), devices that send ARP frames with
// dz-arp-emit or answer with their kernel.  As root, as nobody with the file
// capability, as nobody through a set-user-ID copy, and as nobody without
// any right.
// A little over 400 lines: every case shares the fixture (the quiet host,
// the devices that send chosen frames, the three launches).
#include "arp/arp_listen.h"
#include "lan/lan.h"
#include "support/test_support.h"
#include "toolkit/waits.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

namespace dz::test {
namespace {

const QString kIp = QStringLiteral("/usr/sbin/ip");
const QString kNft = QStringLiteral("/usr/sbin/nft");
const QString kSetpriv = QStringLiteral("/usr/bin/setpriv");
const QString kSetcap = QStringLiteral("/usr/sbin/setcap");

// Each device MAC is written twice: with colons when creating the device and with dashes as the
// listener and ArpListen print it.
const QString kCorvaneMac = QStringLiteral("00:18:31:00:00:22");
const QString kCorvane = QStringLiteral("00-18-31-00-00-22");
const QString kCorvaneIp = QStringLiteral("198.19.5.20");
const QString kOtherMac = QStringLiteral("02:00:00:00:00:30");
const QString kOther = QStringLiteral("02-00-00-00-00-30");
const QString kOtherIp = QStringLiteral("198.19.5.30");

// How the listener is started.
enum class Launch {
    Root,            // by root
    FileCapability,  // by nobody, a copy with cap_net_raw+ep
    SetUserIdRoot,   // by nobody, a copy owned by root with mode 4755
    NoRight,         // by nobody, the build's listener without any capability
};

QStringList asNobody()
{
    // setpriv runs the rest of the command as user and group 65534 with no supplementary groups.
    // The trailing -- ends setpriv's options, so the listener's own options are not taken as
    // setpriv's.
    return {kSetpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

// The fields of /proc/PID/status that say what a process may do.
QMap<QString, QString> processStatus(qint64 pid)
{
    QMap<QString, QString> fields;
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    // An unreadable file, for example after the process has ended, gives an empty map; callers
    // check for that.
    if (!f.open(QIODevice::ReadOnly)) return fields;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        // Only lines with a name before the colon count. The value is simplified, so tab-separated
        // fields such as the four Uid values compare as single-space strings.
        if (colon > 0)
            fields.insert(QString::fromLatin1(line.left(colon)), QString::fromLatin1(line.mid(colon + 1)).simplified());
    }
    return fields;
}

// What the process's descriptors point at, by number.
QMap<int, QString> openDescriptors(qint64 pid)
{
    QMap<int, QString> out;
    const QDir dir(QStringLiteral("/proc/%1/fd").arg(pid));
    // QDir::System is needed because descriptor links such as socket:[n] point at no file and
    // would otherwise be left out of the listing.
    for (const QString &name : dir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char target[256] = {};
        // readlink does not terminate its output, so one byte is kept free and n bounds the
        // string. A failed or empty link is recorded as an empty target under its descriptor
        // number.
        const ssize_t n = readlink(QFile::encodeName(dir.filePath(name)).constData(), target, sizeof target - 1);
        out.insert(name.toInt(), n > 0 ? QString::fromLocal8Bit(target, n) : QString());
    }
    return out;
}

// Fixture shared by every case: a quiet host, the two sending devices, the listener copies and the
// listeners to kill at the end.
class ListenerLan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure anywhere in SetUp stops it, and gtest then does not run the test body.
        DZ_REQUIRE_NAMESPACES();
        lan = std::make_unique<SimulatedLan>();
        ASSERT_TRUE(lan->ok()) << lan->error().toStdString();
        ASSERT_TRUE(lan->setUpQuietHost()) << lan->error().toStdString();
        ASSERT_TRUE(lan->addDevice(kCorvaneIp, 24, kCorvaneMac, &corvaneNs)) << lan->error().toStdString();
        ASSERT_TRUE(lan->addDevice(kOtherIp, 24, kOtherMac, &otherNs)) << lan->error().toStdString();
        ASSERT_TRUE(copies.isValid());
        // nobody must reach the copies.
        ASSERT_EQ(chmod(QFile::encodeName(copies.path()).constData(), 0755), 0);
    }
    void TearDown() override
    {
        // QProcess::kill sends SIGKILL; each wait is bounded to 2000 ms. Listeners are ended
        // before the LAN is reset, so none is left inside a namespace that is being removed.
        for (auto &p : listeners) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
        lan.reset();
    }

    // The listener program for a way of starting it.
    QString program(Launch launch)
    {
        const QString built = binaryPath(QStringLiteral("dz-arplisten"));
        // Root and NoRight use the built binary itself; only the two nobody launches with a right
        // need a changed copy.
        if (launch == Launch::Root || launch == Launch::NoRight) return built;
        const QString copy =
            copies.filePath(launch == Launch::FileCapability ? QStringLiteral("capability") : QStringLiteral("setuid"));
        // Each copy is made once per fixture and reused if a test asks for it again.
        if (!QFile::exists(copy)) {
            EXPECT_TRUE(QFile::copy(built, copy));
            if (launch == Launch::FileCapability) {
                // A plain file copy carries no file capability, so setcap adds cap_net_raw to the
                // copy.
                const CommandResult r = runCommand(kSetcap, {QStringLiteral("cap_net_raw+ep"), copy});
                EXPECT_TRUE(r.ok()) << r.err.toStdString();
            } else {
                // chown comes before chmod because on Linux changing a file's owner clears its
                // set-user-ID bit; done the other way round, the 04755 mode would be lost.
                EXPECT_EQ(chown(QFile::encodeName(copy).constData(), 0, 0), 0);
                EXPECT_EQ(chmod(QFile::encodeName(copy).constData(), 04755), 0);
            }
        }
        return copy;
    }

    // Starts the listener in the host namespace; it ends with the test.
    QProcess &start(Launch launch, const QStringList &args)
    {
        // Listeners run through ip netns exec in the host namespace. Every launch except Root adds
        // the nobody prefix before the program.
        auto p = std::make_unique<QProcess>();
        p->setProgram(kIp);
        QStringList all{QStringLiteral("netns"), QStringLiteral("exec"), lan->hostNamespace()};
        if (launch != Launch::Root) all += asNobody();
        p->setArguments(all + QStringList{program(launch)} + args);
        // Standard input is the null device, which the privilege test checks as descriptor 0.
        p->setStandardInputFile(QProcess::nullDevice());
        endWithTheTest(*p);
        p->start();
        EXPECT_TRUE(p->waitForStarted(5000));
        // The vector owns each QProcess through a unique_ptr, so the returned reference stays
        // valid when the vector grows, until TearDown.
        listeners.push_back(std::move(p));
        return *listeners.back();
    }
    QProcess &startListening(Launch launch, int seconds, bool probe = false)
    {
        // Arguments are --seconds N, an optional --probe, then --interface with the host's
        // adapter.
        QStringList args{QStringLiteral("--seconds"), QString::number(seconds)};
        if (probe) args << QStringLiteral("--probe");
        args << QStringLiteral("--interface") << SimulatedLan::hostInterface();
        return start(launch, args);
    }

    // Reads the listener's output until `done` holds for it, at most `ms`.
    bool readUntil(QProcess &p, QByteArray &out, const std::function<bool(const QByteArray &)> &done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            out += p.readAllStandardOutput();
            if (done(out)) return true;
            if (t.elapsed() > ms) return false;
            if (p.state() == QProcess::NotRunning) {
                out += p.readAllStandardOutput();
                return done(out);
            }
            p.waitForReadyRead(50);
        }
    }
    static bool hasLine(const QByteArray &out, const QRegularExpression &pattern)
    {
        // The expected patterns pass MultilineOption, so ^ and $ match at each line of the
        // accumulated output.
        return pattern.match(QString::fromLatin1(out)).hasMatch();
    }

    // dz-arp-emit in a device's namespace.
    void emitFrom(const QString &ns, const QStringList &args)
    {
        // The emitter runs to completion, so its frames have been sent by the time emitFrom
        // returns; a failed run stops only this helper.
        const CommandResult r =
            runCommand(kIp, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns,
                                        binaryPath(QStringLiteral("dz-arp-emit")), SimulatedLan::hostInterface()} +
                                args);
        ASSERT_TRUE(r.ok()) << r.err.toStdString();
    }
    void announce(const QString &ns, const QString &ip)
    {
        // The listener reports this as a request whose two addresses are both ip, as the expected
        // lines show.
        emitFrom(ns, {QStringLiteral("announce"), QStringLiteral("-"), ip, QStringLiteral("0.0.0.0")});
    }

    std::unique_ptr<SimulatedLan> lan;
    QString corvaneNs;
    QString otherNs;
    // Removed together with its copies when the fixture is destroyed; SetUp makes it reachable by
    // nobody.
    QTemporaryDir copies;
    // Every listener started through start, killed in TearDown if it is still running.
    std::vector<std::unique_ptr<QProcess>> listeners;
};

// ---- privileges ------------------------------------------------------------

struct Privileged {
    // Used as the test's name suffix by the instantiation's naming lambda.
    const char *name;
    Launch launch;
};

class ListenerPrivileges : public ListenerLan, public ::testing::WithParamInterface<Privileged> {};

TEST_P(ListenerPrivileges, NoneAreLeftOnceItsSocketIsOpenAndItStillHears)
{
    // Started without --probe, so only hearing is checked here, not sending.
    const Launch launch = GetParam().launch;
    QProcess &p = startListening(launch, 30);
    QByteArray out;
    // The listener prints ready once its socket is open; the checks below are about that moment.
    ASSERT_TRUE(readUntil(p, out, [](const QByteArray &o) { return o.startsWith("ready\n"); }))
        << out.toStdString() << p.readAllStandardError().toStdString();

    const QMap<QString, QString> status = processStatus(p.processId());
    // An empty map would mean the process had already ended, and all the checks below would pass
    // or fail for the wrong reason.
    ASSERT_FALSE(status.isEmpty());
    for (const char *set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(status.value(QString::fromLatin1(set)), QStringLiteral("0000000000000000")) << set;
    EXPECT_EQ(status.value(QStringLiteral("NoNewPrivs")), QStringLiteral("1"));
    // The real, effective, saved and filesystem IDs must all be 65534, even when root started it.
    EXPECT_EQ(status.value(QStringLiteral("Uid")), QStringLiteral("65534 65534 65534 65534"));
    EXPECT_EQ(status.value(QStringLiteral("Gid")), QStringLiteral("65534 65534 65534 65534"));
    EXPECT_EQ(status.value(QStringLiteral("Groups")), QString());
    // Only a process that had CAP_SETPCAP (root) can empty its bounding set.
    if (launch != Launch::FileCapability) {
        EXPECT_EQ(status.value(QStringLiteral("CapBnd")), QStringLiteral("0000000000000000"));
    }

    // Standard input is /dev/null, and nothing is open but the three standard
    // descriptors and the one packet socket.
    const QMap<int, QString> fds = openDescriptors(p.processId());
    EXPECT_EQ(fds.value(0), QStringLiteral("/dev/null"));
    // Exactly four descriptors: 0, 1, 2 and the packet socket.
    EXPECT_EQ(fds.size(), 4) << QStringList(fds.values()).join(QLatin1Char(' ')).toStdString();
    int sockets = 0;
    for (const QString &target : fds) sockets += target.startsWith(QLatin1String("socket:")) ? 1 : 0;
    EXPECT_EQ(sockets, 1);

    // The frame comes only after all privileges are gone, so it shows the listener still hears
    // with the socket alone.
    announce(corvaneNs, kCorvaneIp);
    EXPECT_TRUE(readUntil(p, out, [](const QByteArray &o) {
        return hasLine(
            o, QRegularExpression(
                   QStringLiteral("^heard eth0 request 00-18-31-00-00-22 198\\.19\\.5\\.20 198\\.19\\.5\\.20 \\d+$"),
                   QRegularExpression::MultilineOption));
    })) << out.toStdString();
}

// NoRight is left out because it never reaches ready; it has its own case below.
INSTANTIATE_TEST_SUITE_P(Launches, ListenerPrivileges,
                         ::testing::Values(Privileged{"root", Launch::Root},
                                           Privileged{"file_capability", Launch::FileCapability},
                                           Privileged{"set_user_id_root", Launch::SetUserIdRoot}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ListenerLan, WithoutTheRightItSaysSoAndListensToNothing)
{
    QProcess &p = startListening(Launch::NoRight, 30);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // Exit code 3 means no right to listen, with nothing on standard output and a standard error
    // that names the missing capability.
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(p.readAllStandardError().contains("cap_net_raw"));
}

TEST_F(ListenerLan, TheProgramsReaderSaysWhatListeningNeedsWhenTheListenerMayNot)
{
    ArpListen listen;
    listen.setProgram(binaryPath(QStringLiteral("dz-arplisten")));
    // The launcher prefix makes ArpListen start the built listener as nobody, without any
    // capability.
    listen.setLauncher(asNobody());
    {
        // start is called inside the scope so the listener is launched in the host namespace; the
        // block ends the scope before the wait.
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        listen.start({SimulatedLan::hostInterface()}, 30, true);
    }
    EXPECT_FALSE(listen.waitUntilListening(5000));
    // The reader gives NotPermitted, and its problem text is the same permissionText the search
    // shows.
    EXPECT_EQ(listen.state(), ArpListen::State::NotPermitted);
    EXPECT_EQ(listen.problem(), ArpListen::permissionText(binaryPath(QStringLiteral("dz-arplisten"))));
}

TEST_F(ListenerLan, TheProgramsReaderHearsTheRealListener)
{
    ArpListen listen;
    listen.setProgram(binaryPath(QStringLiteral("dz-arplisten")));
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        // No launcher is set here, so the listener runs with the test's root rights.
        listen.start({SimulatedLan::hostInterface()}, 30, false);
    }
    ASSERT_TRUE(listen.waitUntilListening(5000)) << listen.problem().toStdString();
    announce(otherNs, kOtherIp);
    announce(corvaneNs, kCorvaneIp);
    const qint64 began = monotonicMs();
    while (listen.heard().senders().size() < 2 && monotonicMs() - began < 5000) waitMilliseconds(20);
    listen.stop();
    EXPECT_EQ(listen.state(), ArpListen::State::Ended);
    ASSERT_EQ(listen.heard().senders().size(), 2);
    // The senders stay in the order they were first heard: the other host announced first and
    // comes first.
    EXPECT_EQ(listen.heard().senders().at(0).mac, kOther);
    EXPECT_EQ(listen.heard().senders().at(1).mac, kCorvane);
    EXPECT_EQ(listen.heard().senders().at(1).ip, kCorvaneIp);
    EXPECT_EQ(listen.heard().senders().at(1).adapter, SimulatedLan::hostInterface());
}

// ---- what it refuses ---------------------------------------------------------

struct Refused {
    // The arguments given to the listener started as root, so a refusal cannot come from a missing
    // right.
    const char *name;
    QStringList args;
    // Expected exit status: 2 for refused arguments, 4 for an unusable adapter.
    int status;
};

class ListenerRefuses : public ListenerLan, public ::testing::WithParamInterface<Refused> {};

TEST_P(ListenerRefuses, ByItsExitStatusWithoutListening)
{
    QProcess &p = start(Launch::Root, GetParam().args);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), GetParam().status);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    const QByteArray err = p.readAllStandardError();
    // Every refusal begins with the program's name; a usage error also prints the usage line.
    EXPECT_TRUE(err.startsWith("dz-arplisten: ")) << err.toStdString();
    if (GetParam().status == 2) {
        EXPECT_TRUE(err.contains("\nusage: dz-arplisten --seconds N")) << err.toStdString();
    }
}

// The cases cover the seconds bound, a non-numeric count, a path-like or repeated adapter, stray
// or control characters, and adapters that are missing or not Ethernet. One missing adapter among
// good ones still gives 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerRefuses,
    ::testing::Values(
        Refused{"nothing", {}, 2},
        Refused{"unknown_option", {"--seconds", "5", "--interface", "eth0", "--promiscuous"}, 2},
        Refused{"seconds_past_the_bound", {"--seconds", "301", "--interface", "eth0"}, 2},
        Refused{"seconds_no_number", {"--seconds", "5s", "--interface", "eth0"}, 2},
        Refused{"adapter_name_with_slash", {"--seconds", "5", "--interface", "../eth0"}, 2},
        Refused{"adapter_twice", {"--seconds", "5", "--interface", "eth0", "--interface", "eth0"}, 2},
        Refused{"stray_argument", {"--seconds", "5", "--interface", "eth0", "now"}, 2},
        Refused{"control_characters", {"--seconds", "5", "--interface", "eth0", QStringLiteral("\x1b[2J")}, 2},
        Refused{"no_such_adapter", {"--seconds", "5", "--interface", "dzmissing0"}, 4},
        Refused{"loopback_is_no_ethernet", {"--seconds", "5", "--interface", "lo"}, 4},
        Refused{"one_good_one_missing", {"--seconds", "5", "--interface", "eth0", "--interface", "dzmissing0"}, 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ListenerLan, ItReadsNoStandardInput)
{
    // Whatever comes on standard input is not read: the listener runs its
    // time and says nothing about it.
    auto p = std::make_unique<QProcess>();
    // Built by hand instead of through start, so standard input is a pipe the test can write to.
    p->setProgram(kIp);
    p->setArguments({QStringLiteral("netns"), QStringLiteral("exec"), lan->hostNamespace(),
                     binaryPath(QStringLiteral("dz-arplisten")), QStringLiteral("--seconds"), QStringLiteral("1"),
                     QStringLiteral("--interface"), SimulatedLan::hostInterface()});
    endWithTheTest(*p);
    p->start();
    ASSERT_TRUE(p->waitForStarted(5000));
    // A line that looks like a heard report, and a --probe option, sent to the listener's standard
    // input.
    p->write("heard eth0 request 00-18-31-00-00-22 198.19.5.20 198.19.5.20 1\n--probe\n");
    p->closeWriteChannel();
    ASSERT_TRUE(p->waitForFinished(5000));
    EXPECT_EQ(p->exitCode(), 0);
    // Exactly ready and end: nothing written on standard input was echoed or acted on.
    EXPECT_EQ(p->readAllStandardOutput(), QByteArray("ready\nend\n"));
}

// ---- what it hears and what it sends -------------------------------------------

TEST_F(ListenerLan, OnlyOneProbePerMakerAddressLeavesItAndNothingElse)
{
    // The counter starts before the listener, and all three counts begin at zero.
    HostFrameCounter counter(*lan);
    ASSERT_TRUE(counter.ok());
    EXPECT_EQ(counter.counts(), (QList<qint64>{0, 0, 0}));

    // Started with --probe, so the listener may send probes.
    QProcess &p = startListening(Launch::Root, 30, true);
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, [](const QByteArray &o) { return o.startsWith("ready\n"); }));
    // The maker device announces itself twice, another host once; a
    // malformed frame from that host is no frame to report.
    announce(corvaneNs, kCorvaneIp);
    announce(otherNs, kOtherIp);
    emitFrom(otherNs, {QStringLiteral("malformed"), QStringLiteral("-"), kOtherIp, QStringLiteral("198.19.5.1")});
    announce(corvaneNs, kCorvaneIp);
    // The device's kernel answers the probe; the answer goes to the listener.
    ASSERT_TRUE(readUntil(p, out, [](const QByteArray &o) {
        return o.contains("heard eth0 reply 00-18-31-00-00-22 198.19.5.20 0.0.0.0 ");
    })) << out.toStdString();
    // Gives any later lines time to arrive before the listener is stopped.
    waitMilliseconds(300);
    // terminate sends SIGTERM, and no end line is expected after it.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    out += p.readAllStandardOutput();

    QStringList kinds;
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty()) kinds << QString::fromLatin1(line.contains(' ') ? line.left(line.lastIndexOf(' ')) : line);
    // Only one probe line appears, for the maker address. The second Corvane announcement does not
    // repeat it, the other host is not probed, and the malformed frame gives no line.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("ready"),
                                  QStringLiteral("heard eth0 request 00-18-31-00-00-22 198.19.5.20 198.19.5.20"),
                                  QStringLiteral("probe eth0 198.19.5.20"),
                                  QStringLiteral("heard eth0 reply 00-18-31-00-00-22 198.19.5.20 0.0.0.0"),
                                  QStringLiteral("heard eth0 request 02-00-00-00-00-30 198.19.5.30 198.19.5.30"),
                                  QStringLiteral("heard eth0 request 00-18-31-00-00-22 198.19.5.20 198.19.5.20")}))
        << out.toStdString();
    // Counted outside the program: one frame left the host, an ARP probe.
    EXPECT_EQ(counter.counts(), (QList<qint64>{1, 1, 1}));
}

TEST_F(ListenerLan, ItEndsWithTheProgramThatStartedItEvenWithItsFileCapability)
{
    // A shell as nobody starts the listener (the copy with the file
    // capability, which clears any end signal the parent set) and becomes a
    // one-second sleep; when that ends, the listener must end too.
    const QString copy = program(Launch::FileCapability);
    auto p = std::make_unique<QProcess>();
    p->setProgram(kIp);
    // $0 becomes the copy's path given after the script. echo $! prints the listener's process ID,
    // and exec sleep 1 makes the shell itself the one-second sleep.
    p->setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), lan->hostNamespace()} + asNobody() +
                    QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                QStringLiteral("\"$0\" --seconds 60 --interface eth0 >/dev/null 2>&1 & echo $!; "
                                               "exec sleep 1"),
                                copy});
    endWithTheTest(*p);
    p->start();
    ASSERT_TRUE(p->waitForFinished(10000));
    const QByteArray pid = p->readAllStandardOutput().trimmed();
    ASSERT_FALSE(pid.isEmpty());
    const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid);
    QElapsedTimer t;
    t.start();
    while (QFile::exists(proc) && t.elapsed() < 5000) QThread::msleep(20);
    EXPECT_FALSE(QFile::exists(proc)) << "the listener outlived its parent";
    // Kills a surviving listener so it does not outlive the test.
    if (QFile::exists(proc)) ::kill(pid_t(pid.toLongLong()), SIGKILL);
}

TEST_F(ListenerLan, ItEndsByItselfWhenItsTimeIsOver)
{
    QElapsedTimer t;
    t.start();
    // A one-second listen without --probe, started as root.
    QProcess &p = startListening(Launch::Root, 1);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // A listener that runs out its time prints ready and then end, and exits with 0.
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("ready\nend\n"));
    // It must not end before its second has passed.
    EXPECT_GE(t.elapsed(), 1000);
}

}  // namespace
}  // namespace dz::test
