// Reading what the frame listener prints: the senders heard, the probes, and
// the listener's ends, with stand-in listeners (scripts) for its outcomes.
#include "arp/heard.h"
#include "arp/arp_listen.h"
#include "arp/heard_devices.h"
#include "support/test_support.h"
#include "toolkit/program_end.h"
#include "toolkit/waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace dz::test {
namespace {

const QByteArray kStream =
    "ready\n"
    "heard eth0 request 00-18-31-00-00-22 198.19.5.20 198.19.5.20 310\n"
    "probe eth0 198.19.5.20 311\n"
    "heard eth0 reply 00-18-31-00-00-22 198.19.5.20 0.0.0.0 312\n"
    "heard eth0 request 02-00-00-00-00-09 198.19.5.77 198.19.5.1 400\n"
    "heard eth0 request ac-cf-23-00-00-07 0.0.0.0 169.254.0.7 450\n"
    "heard eth0 request 00-18-31-00-00-22 198.19.5.20 198.19.5.1 900\n"
    "end\n";

TEST(HeardLog, EachSenderOnceInTheOrderFirstHeard)
{
    HeardLog log;
    log.take(kStream);
    EXPECT_TRUE(log.ready());
    EXPECT_TRUE(log.ended());
    ASSERT_EQ(log.senders().size(), 2);
    const HeardSender &corvane = log.senders().at(0);
    EXPECT_EQ(corvane.adapter, QStringLiteral("eth0"));
    EXPECT_EQ(corvane.mac, QStringLiteral("00-18-31-00-00-22"));
    EXPECT_EQ(corvane.ip, QStringLiteral("198.19.5.20"));
    // frames counts every heard line for the sender, firstMs and lastMs are its first and last
    // times, and replied becomes true once any reply from it is heard.
    EXPECT_EQ(corvane.frames, 3);
    EXPECT_EQ(corvane.firstMs, 310);
    EXPECT_EQ(corvane.lastMs, 900);
    EXPECT_TRUE(corvane.replied);
    EXPECT_EQ(log.senders().at(1).ip, QStringLiteral("198.19.5.77"));
    EXPECT_FALSE(log.senders().at(1).replied);
    // probed lists the address named by the probe line.
    EXPECT_EQ(log.probed(), QStringList{QStringLiteral("198.19.5.20")});
    // A device's own probe (sender 0.0.0.0) claims nothing, but the address
    // it asks for is taken; so are the router's and the senders'.
    QStringList seen = log.addressesSeen().values();
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("169.254.0.7"), QStringLiteral("198.19.5.1"),
                                 QStringLiteral("198.19.5.20"), QStringLiteral("198.19.5.77")}));
    EXPECT_EQ(log.linesRefused(), 0);
}

TEST(HeardLog, BytesCutAnywhereGiveTheSameResult)
{
    for (int chunk : {1, 2, 7, 64}) {
        HeardLog log;
        // Slices of 1, 2, 7 and 64 bytes check that lines split across calls are joined before
        // they are parsed.
        for (qsizetype at = 0; at < kStream.size(); at += chunk) log.take(kStream.mid(at, chunk));
        ASSERT_EQ(log.senders().size(), 2) << chunk;
        EXPECT_EQ(log.senders().at(0).frames, 3) << chunk;
        EXPECT_TRUE(log.ended()) << chunk;
    }
}

TEST(HeardLog, TheSameAddressFromTwoHardwareAddressesIsTwoSenders)
{
    HeardLog log;
    log.take(
        "heard eth0 reply 00-18-31-00-00-22 198.19.5.20 0.0.0.0 1\n"
        "heard eth0 reply a0-f3-c1-00-00-20 198.19.5.20 0.0.0.0 2\n"
        "heard eth1 reply a0-f3-c1-00-00-20 198.19.5.20 0.0.0.0 3\n");
    // A sender is keyed by adapter, MAC and address together: the same MAC and address heard on
    // eth1 is a third sender.
    ASSERT_EQ(log.senders().size(), 3);
    EXPECT_EQ(log.senders().at(1).mac, QStringLiteral("a0-f3-c1-00-00-20"));
    EXPECT_EQ(log.senders().at(2).adapter, QStringLiteral("eth1"));
}

TEST(HeardLog, GarbageAndOverlongLinesAreCountedAndSkipped)
{
    HeardLog log;
    // Three lines are refused: the word noise, the 100,000-byte line, and the line of a NUL and a
    // 0xFF byte; the trailing ready has no LF yet.
    log.take("noise\n" + QByteArray(100000, 'x') + "\nheard eth0 request 00-18-31-00-00-22 198.19.5.20 1.2.3.4 5\n" +
             QByteArray("\0\xff\n", 3) + "ready");
    EXPECT_EQ(log.linesRefused(), 3);
    EXPECT_EQ(log.senders().size(), 1);
    // A line without its LF is not taken yet.
    EXPECT_FALSE(log.ready());
    log.take("\n");
    EXPECT_TRUE(log.ready());
}

TEST(HeardLog, KeepsABoundedNumberOfSenders)
{
    HeardLog log;
    QByteArray many;
    // Each line gets a distinct MAC built from i as two hex bytes, for example i = 300 gives
    // 01-2c, so all kMaxSenders + 10 lines are new senders.
    for (int i = 0; i < HeardLog::kMaxSenders + 10; ++i)
        many += "heard eth0 request 02-00-00-00-" + QByteArray::number(i / 256, 16).rightJustified(2, '0') + '-' +
                QByteArray::number(i % 256, 16).rightJustified(2, '0') + " 198.19.5.20 1.2.3.4 5\n";
    log.take(many);
    EXPECT_EQ(log.senders().size(), HeardLog::kMaxSenders);
    EXPECT_EQ(log.sendersLeftOut(), 10);
}

// ---- the maker devices among the senders -------------------------------------

const QVector<SearchedNetwork> kSearched{
    {QStringLiteral("eth0"), QStringLiteral("198.18.0.10"), QStringLiteral("255.255.255.0")}};

// One line per device: MAC, address, kind name, status text, prefix length after a slash, and the
// suggested free address, empty when there is none.
QStringList described(const QVector<HeardDevice> &devices)
{
    QStringList out;
    for (const HeardDevice &d : devices)
        out << QStringLiteral("%1 %2 %3 %4 /%5 %6")
                   .arg(d.sender.mac, d.sender.ip, QString::fromLatin1(d.kind->device), HeardStatusText(d.status))
                   .arg(d.prefixLength)
                   .arg(d.freeAddress);
    return out;
}

TEST(HeardDevices, EachMakerSenderWithItsStatusInTheOrderHeard)
{
    HeardLog log;
    log.take(
        "heard eth0 request 02-00-00-00-00-01 198.18.0.1 198.18.0.10 1\n"  // the router: no maker
        "heard eth0 request 00-18-31-00-00-22 198.19.5.20 198.19.5.1 2\n"  // foreign /24
        "heard eth0 request ac-cf-23-00-00-07 169.254.100.7 169.254.100.7 3\n"
        "heard eth0 reply 00-06-66-00-00-31 198.18.0.31 198.18.0.10 4\n"  // on the searched /24
        "heard eth0 reply 00-08-dc-00-00-40 198.19.7.40 0.0.0.0 5\n"      // two makers, one address
        "heard eth0 reply a0-f3-c1-00-00-40 198.19.7.40 0.0.0.0 6\n"
        "heard eth0 reply 02-00-00-00-00-41 198.19.7.41 0.0.0.0 7\n"  // a maker and another host
        "heard eth0 reply 1c-ba-8c-00-00-41 198.19.7.41 0.0.0.0 8\n"
        "heard eth1 request 00-18-31-00-00-22 198.19.5.20 198.19.5.1 9\n");  // the same device again
    // The router's MAC matches no maker and is left out, and the device heard again on eth1
    // appears once. Status is empty on the searched /24, Other subnet with a free address in the
    // device's /24, Link-local with a /16, and Address conflict when two MACs claim one address,
    // even beside a host of no maker.
    EXPECT_EQ(described(HeardMakerDevices(log, kSearched, {})),
              (QStringList{QStringLiteral("00-18-31-00-00-22 198.19.5.20 Corvane Other subnet /24 198.19.5.5"),
                           QStringLiteral("ac-cf-23-00-00-07 169.254.100.7 Vantix Network Setup Link-local /16 "
                                          "169.254.100.5"),
                           QStringLiteral("00-06-66-00-00-31 198.18.0.31 Vantix  /24 "),
                           QStringLiteral("00-08-dc-00-00-40 198.19.7.40 Vantix/Mottlink/Brisquay? Address "
                                          "conflict /24 "),
                           QStringLiteral("a0-f3-c1-00-00-40 198.19.7.40 Corvane Address conflict /24 "),
                           QStringLiteral("1c-ba-8c-00-00-41 198.19.7.41 Corvane Address conflict /24 ")}));
}

TEST(HeardDevices, AComputerOnTheLinkLocalNetworkHearsItsNeighboursAsItsOwn)
{
    HeardLog log;
    log.take("heard eth0 request ac-cf-23-00-00-07 169.254.100.7 169.254.100.7 3\n");
    // When the searched network is the link-local /16 the device is on, its status is OwnNetwork
    // and no free address is offered.
    const QVector<HeardDevice> d = HeardMakerDevices(
        log, {{QStringLiteral("eth0"), QStringLiteral("169.254.23.5"), QStringLiteral("255.255.0.0")}}, {});
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d.at(0).status, HeardStatus::OwnNetwork);
    EXPECT_TRUE(d.at(0).freeAddress.isEmpty());
}

TEST(HeardDevices, TheFreeAddressIsNoneThatAFrameNamedOrThatIsKnownTaken)
{
    HeardLog log;
    // .5 asked for by a device's probe, .6 a sender, .7 the target of a
    // request; .8 taken by the caller's list.
    log.take(
        "heard eth0 request 02-00-00-00-00-09 0.0.0.0 198.19.5.5 1\n"
        "heard eth0 request 02-00-00-00-00-06 198.19.5.6 198.19.5.7 2\n"
        "heard eth0 request 00-18-31-00-00-22 198.19.5.9 198.19.5.1 3\n");
    // The caller's taken list is passed as the third argument; with .5 through .9 all excluded,
    // the first free address is .10.
    const QVector<HeardDevice> d = HeardMakerDevices(log, kSearched, {QStringLiteral("198.19.5.8")});
    ASSERT_EQ(d.size(), 1);
    // .9 is the device itself.
    EXPECT_EQ(d.at(0).freeAddress, QStringLiteral("198.19.5.10"));
}

TEST(HeardDevices, FreeAddressesInTheirOrderAndNoneWhenAllAreTaken)
{
    // For an unused network the first offer is .5; when the address itself is .5, the next offer
    // is .6.
    EXPECT_EQ(FreeAddressNear(QStringLiteral("192.168.1.100"), 24, {}), QStringLiteral("192.168.1.5"));
    EXPECT_EQ(FreeAddressNear(QStringLiteral("192.168.1.5"), 24, {}), QStringLiteral("192.168.1.6"));
    QSet<QString> taken;
    // With .5 through .253 taken the answer is .2; once .2 and .4 are taken too nothing is left,
    // so .0, .1, the device's own .3, .254 and .255 are never offered.
    for (int last = 5; last <= 253; ++last) taken.insert(QStringLiteral("10.1.2.%1").arg(last));
    EXPECT_EQ(FreeAddressNear(QStringLiteral("10.1.2.3"), 24, taken), QStringLiteral("10.1.2.2"));
    taken << QStringLiteral("10.1.2.2") << QStringLiteral("10.1.2.4");
    EXPECT_EQ(FreeAddressNear(QStringLiteral("10.1.2.3"), 24, taken), QString());
    // An address that cannot be parsed gives an empty string.
    EXPECT_EQ(FreeAddressNear(QStringLiteral("not.an.address"), 24, {}), QString());
}

TEST(HeardDevices, TheCommandsToAddAndRemoveTheAddress)
{
    // Each command is sudo ip addr add or del with the address, its prefix length and the adapter
    // name.
    EXPECT_EQ(AddAddressCommand(QStringLiteral("192.168.1.5"), 24, QStringLiteral("eth0")),
              QStringLiteral("sudo ip addr add 192.168.1.5/24 dev eth0"));
    EXPECT_EQ(DeleteAddressCommand(QStringLiteral("169.254.100.5"), 16, QStringLiteral("enp3s0")),
              QStringLiteral("sudo ip addr del 169.254.100.5/16 dev enp3s0"));
}

// ---- the listener's process -------------------------------------------------

class ArpListenTest : public FormTest {
protected:
    // A stand-in listener: records its arguments, then runs `body`.
    QString standIn(const QByteArray &body)
    {
        // The script writes its arguments to args in the temporary folder before running body, so
        // arguments() can check the command line the listener was started with.
        const QString path = temp.filePath(QStringLiteral("dz-arplisten"));
        const QByteArray script = "#!/bin/sh\necho \"$@\" > \"" + temp.path().toUtf8() + "/args\"\n" + body;
        EXPECT_TRUE(writeFile(path, script));
        // Owner read, write and execute only, so the script can be run as the program.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // trimmed drops the newline that echo adds after the arguments.
    QByteArray arguments() { return readAll(temp.filePath(QStringLiteral("args"))).trimmed(); }
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ArpListenTest, ReadsWhatTheListenerHearsAsItComes)
{
    ArpListen listen;
    // The script prints ready, pauses 0.2 seconds, then prints kStream after its first six bytes,
    // the ready line, with each newline written as a printf escape.
    listen.setProgram(standIn("printf 'ready\\n'\nsleep 0.2\nprintf '" + kStream.mid(6).replace("\n", "\\n") + "'\n"));
    // Asks for 30 seconds with probing on two adapters; the recorded command line shows --seconds,
    // then --probe only when asked, then one --interface per adapter.
    listen.start({QStringLiteral("eth0"), QStringLiteral("eth1")}, 30, true);
    // The state is Starting right after start, before the script's ready line has been read.
    EXPECT_EQ(listen.state(), ArpListen::State::Starting);
    ASSERT_TRUE(listen.waitUntilListening(5000));
    EXPECT_EQ(listen.state(), ArpListen::State::Listening);
    listen.waitUntilEnded(5000);
    EXPECT_EQ(listen.state(), ArpListen::State::Ended);
    EXPECT_TRUE(listen.problem().isEmpty());
    EXPECT_EQ(listen.heard().senders().size(), 2);
    EXPECT_EQ(arguments(), QByteArray("--seconds 30 --probe --interface eth0 --interface eth1"));
}

TEST_F(ArpListenTest, WithoutTheRightToListenItSaysTheOneCommandThatGivesIt)
{
    ArpListen listen;
    // Exit status 3 with a cap_net_raw message on stderr gives NotPermitted, and the problem text
    // names the setcap command with the program's path.
    const QString program = standIn("echo 'dz-arplisten: hearing ARP frames needs cap_net_raw' >&2\nexit 3\n");
    listen.setProgram(program);
    listen.start({QStringLiteral("eth0")}, 5, false);
    EXPECT_FALSE(listen.waitUntilListening(5000));
    EXPECT_EQ(listen.state(), ArpListen::State::NotPermitted);
    EXPECT_EQ(listen.problem(),
              QStringLiteral("Listening for devices with a wrong address needs the right to read network frames: run "
                             "\"sudo setcap cap_net_raw+ep ") +
                  program + QStringLiteral("\" once, or run dezovirad as root."));
    // With probing off, --probe is absent.
    EXPECT_EQ(arguments(), QByteArray("--seconds 5 --interface eth0"));
}

struct ListenFailure {
    const char *name;
    QByteArray body;
    // The exact problem text the listener is expected to report.
    const char *problem;
};

class ArpListenFails : public ArpListenTest, public ::testing::WithParamInterface<ListenFailure> {};

TEST_P(ArpListenFails, WithTheListenersReason)
{
    ArpListen listen;
    listen.setProgram(standIn(GetParam().body));
    listen.start({QStringLiteral("eth0")}, 5, false);
    EXPECT_FALSE(listen.waitUntilListening(5000));
    EXPECT_EQ(listen.state(), ArpListen::State::Failed);
    EXPECT_EQ(listen.problem(), QString::fromUtf8(GetParam().problem));
}

// Only the first stderr line becomes the problem, even when more follow; a silent non-zero exit
// reports its status, and death by a signal reports an abnormal end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArpListenFails,
    ::testing::Values(ListenFailure{"no_adapter", "echo 'dz-arplisten: no adapter eth0' >&2\nexit 4\n",
                                    "dz-arplisten: no adapter eth0"},
                      ListenFailure{"refused", "printf 'dz-arplisten: bad\\nusage: ...\\n' >&2\nexit 2\n",
                                    "dz-arplisten: bad"},
                      ListenFailure{"silent_failure", "exit 1\n", "The frame listener failed (exit status 1)."},
                      ListenFailure{"crash", "kill -SEGV $$\n", "The frame listener ended abnormally."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ArpListenTest, AMissingListenerIsAFailureThatNamesIt)
{
    ArpListen listen;
    const QString missing = temp.filePath(QStringLiteral("nowhere/dz-arplisten"));
    listen.setProgram(missing);
    listen.start({QStringLiteral("eth0")}, 5, false);
    EXPECT_FALSE(listen.waitUntilListening(5000));
    EXPECT_EQ(listen.state(), ArpListen::State::Failed);
    // Only the start of the problem is fixed; whatever follows it is left to the process start
    // error.
    EXPECT_TRUE(listen.problem().startsWith(QStringLiteral("The frame listener ") + missing +
                                            QStringLiteral(" could not be started")))
        << listen.problem().toStdString();
}

TEST_F(ArpListenTest, StopEndsAListenerThatWouldListenLongerAndKeepsWhatItHeard)
{
    ArpListen listen;
    // The script records its process id, prints ready and one heard line, then execs sleep, so the
    // recorded id is the process that stop has to end.
    listen.setProgram(standIn("echo $$ > \"" + temp.path().toUtf8() +
                              "/pid\"\nprintf 'ready\\nheard eth0 request 00-18-31-00-00-22 198.19.5.20 1.2.3.4 "
                              "5\\n'\nexec sleep 60\n"));
    listen.start({QStringLiteral("eth0")}, 120, false);
    ASSERT_TRUE(listen.waitUntilListening(5000));
    const qint64 began = monotonicMs();
    while (listen.heard().senders().isEmpty() && monotonicMs() - began < 5000) waitMilliseconds(20);
    const QByteArray pid = readAll(temp.filePath(QStringLiteral("pid"))).trimmed();
    ASSERT_FALSE(pid.isEmpty());
    listen.stop();
    EXPECT_EQ(listen.state(), ArpListen::State::Ended);
    EXPECT_EQ(listen.heard().senders().size(), 1);
    // The pid's /proc entry is gone once stop returns, so stop waited for the process to end.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)));
    // The wait and the stop together took under five seconds, far less than the 60-second sleep or
    // the 120 seconds asked for.
    EXPECT_LT(monotonicMs() - began, 5000);
}

TEST_F(ArpListenTest, TheExitIconEndsAWaitForTheListener)
{
    ArpListen listen;
    listen.setProgram(standIn("exec sleep 60\n"));
    listen.start({QStringLiteral("eth0")}, 120, false);
    // After 100 ms the event loop calls endProgram, which makes the running waitUntilListening
    // throw EndProgram.
    QTimer::singleShot(100, [] { endProgram(); });
    EXPECT_THROW(listen.waitUntilListening(10000), EndProgram);
    // stop afterwards ends the sleeping script and leaves the state Ended.
    listen.stop();
    EXPECT_EQ(listen.state(), ArpListen::State::Ended);
}

}  // namespace
}  // namespace dz::test
