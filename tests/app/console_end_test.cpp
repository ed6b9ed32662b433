// The console search's end on request: a signal during a long read, every
// catchable terminating signal, two requests at once, the reporter that must
// not outlive the program, and a request in each stage of a search that asks
// the system.  As root every run is in a network namespace of its own.
#include "app/console_search_fixture.h"
#include "support/named_cases.h"

#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <vector>

namespace dz::test {
namespace {

using EndRequest = ConsoleSearchTest;

}  // namespace

TEST_F(EndRequest, AnEndRequestEndsALongReadAtOnceAndLeavesNoFolder)
{
    const QByteArray arp = manyCacheLines(10 << 20);
    writeReport("ipconfig.txt", arp);
    writeReport("arp.txt", arp);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess process;
        ASSERT_NO_FATAL_FAILURE(startAndWaitForTheFirstRead(process));
        ASSERT_EQ(leftInPrivateBase().size(), 1);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        // A wait is the behaviour here: the end comes within a fraction of a
        // second (a generous bound for a loaded machine).
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_TRUE(process.readAllStandardError().contains("Search ended."));
        EXPECT_TRUE(leftInPrivateBase().isEmpty());
    }
}

// Every terminating signal a process can catch ends the search like SIGTERM:
// the search unwinds, the private folder goes, the status is 128 + n.
TEST_F(EndRequest, EveryCatchableTerminatingSignalEndsLikeSigterm)
{
    const QByteArray arp = manyCacheLines(10 << 20);
    writeReport("ipconfig.txt", arp);
    writeReport("arp.txt", arp);
    for (const int signal : {SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU,
                             SIGXFSZ, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(signal);
        QProcess process;
        ASSERT_NO_FATAL_FAILURE(startAndWaitForTheFirstRead(process));
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_TRUE(process.readAllStandardError().contains("Search ended."));
        EXPECT_TRUE(leftInPrivateBase().isEmpty());
    }
}

// The reporter never outlives the program: killed outright, or ended by two
// signals at once (the second ends the process from its handler), while a
// reporter that never ends runs.
TEST_F(EndRequest, TheReporterEndsWithTheProgram)
{
    const QString bin = temp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::copy(binaryPath(QStringLiteral("dezovirad")), bin + QStringLiteral("/dezovirad")));
    ASSERT_TRUE(writeStandInReporter(bin + QStringLiteral("/dz-netreport"), temp.path(), reports, "ipconfig"));
    const struct {
        const char *name;
        std::vector<int> sent;
    } cases[] = {{"killed", {SIGKILL}}, {"two signals at once", {SIGSTOP, SIGINT, SIGTERM, SIGCONT}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(temp.filePath(QStringLiteral("started-ipconfig")));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), privateBase);
        process.setProcessEnvironment(env);
        setProgram(process,
                   {QStringLiteral("--search"), QStringLiteral("--no-arp-sweep"), QStringLiteral("--no-probe")},
                   bin + QStringLiteral("/dezovirad"));
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(temp.filePath(QStringLiteral("started-ipconfig"))) && clock.elapsed() < 30000)
            QThread::msleep(10);
        ASSERT_FALSE(reportersLeft(temp.path()).isEmpty());
        for (const int signal : c.sent) ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        clock.restart();
        while (!reportersLeft(temp.path()).isEmpty() && clock.elapsed() < 5000) QThread::msleep(10);
        EXPECT_TRUE(reportersLeft(temp.path()).isEmpty())
            << reportersLeft(temp.path()).join(QLatin1Char(' ')).toStdString();
        for (const QString &pid : reportersLeft(temp.path())) ::kill(pid.toInt(), SIGKILL);
        QFile::remove(temp.filePath(QStringLiteral("pids")));
    }
}

TEST_F(EndRequest, TwoEndRequestsAtOnceEndTheProcessPromptlyAndLeaveNothing)
{
    writeReport("ipconfig.txt", manyCacheLines(10 << 20));
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheFirstRead(process));
    // Stopped, the process gets both requests pending.  Which of its threads
    // takes each is the kernel's choice: mostly one takes both at once and
    // the second ends the process before the event loop acts on the first;
    // now and then the orderly end of the first wins the race and says
    // "Search ended." (the handlers alone are tested in the console tests).
    // Either way the process ends promptly, with one of the two statuses,
    // and leaves nothing behind.
    const pid_t pid = pid_t(process.processId());
    ::kill(pid, SIGSTOP);
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(process.exitCode() == 128 + SIGINT || process.exitCode() == 128 + SIGTERM) << process.exitCode();
    EXPECT_FALSE(process.readAllStandardError().contains("Sanitizer"));
    EXPECT_TRUE(leftInPrivateBase().isEmpty());
}

namespace {

// An end request in each stage of a search that asks the system.  The
// program runs as a copy beside a stand-in reporter (it starts the reporter
// it finds beside itself), in a network and mount namespace of its own: a
// veth pair carries 198.18.0.10/24 on one end and nothing on the other, and
// /etc/resolv.conf names a server on it, so a lookup and a connection there
// wait without an answer.
struct StageEnd {
    const char *name;
    const char *hangs;    // the report whose reporter never ends, or ""
    const char *waitFor;  // on standard error; a file name below the run's folder when it starts with '/'
    const char *options;  // further options of the search
};

const QByteArray kIpconfig =
    "\r\nIP Configuration\r\n\r\nEthernet adapter eth0:\r\n\r\n"
    "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n"
    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
    "   Default Gateway . . . . . . . . . : 198.18.0.1\r\n";

class StageEnds : public EndRequest, public ::testing::WithParamInterface<StageEnd> {
protected:
    // A copy of the program beside a reporter that prints the stored reports
    // (or hangs on `hangs`), noting its process ids.
    void makeRun(const StageEnd &c)
    {
        bin = temp.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::copy(binaryPath(QStringLiteral("dezovirad")), bin + QStringLiteral("/dezovirad")));
        writeReport("ipconfig.txt", kIpconfig);
        // The silent device, a host to look up, and a long tail to read.
        writeReport("arp.txt", manyCacheLines(10 << 20).replace("Type\r\n",
                                                                "Type\r\n  198.18.0.50          "
                                                                "00-06-66-00-00-50     dynamic\r\n"
                                                                "  198.18.0.60          "
                                                                "02-00-00-00-00-60     dynamic\r\n"));
        ASSERT_TRUE(writeStandInReporter(bin + QStringLiteral("/dz-netreport"), temp.path(), reports, c.hangs));
        resolvConf = temp.filePath(QStringLiteral("resolv.conf"));
        ASSERT_TRUE(writeFile(resolvConf, "nameserver 198.18.0.99\noptions timeout:30 attempts:1\n"));
    }

    void start(QProcess &process, const StageEnd &c)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), privateBase);
        process.setProcessEnvironment(env);
        const QString setup =
            kOneAdapterSetup + QStringLiteral(
                                   "mount --make-rprivate / && mount --bind \"$1\" /etc/resolv.conf && "
                                   "shift && exec \"$@\"");
        QStringList args{QStringLiteral("-n"),
                         QStringLiteral("-m"),
                         QStringLiteral("sh"),
                         QStringLiteral("-c"),
                         setup,
                         QStringLiteral("sh"),
                         resolvConf,
                         bin + QStringLiteral("/dezovirad"),
                         QStringLiteral("--search"),
                         QStringLiteral("--json")};
        args += QString::fromLatin1(c.options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        process.setProgram(QStringLiteral("unshare"));
        process.setArguments(args);
        process.setReadChannel(QProcess::StandardError);
        endWithTheTest(process);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits for the stage's sign: a progress line, or the file the reporter
    // makes as it starts.
    bool waitForTheStage(QProcess &process, const StageEnd &c, QByteArray &err)
    {
        QElapsedTimer clock;
        clock.start();
        const QByteArray sign(c.waitFor);
        while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
            if (sign.startsWith('/') ? QFileInfo::exists(temp.path() + QString::fromLatin1(sign)) : err.contains(sign))
                return true;
            process.waitForReadyRead(20);
            err += process.readAllStandardError();
        }
        return false;
    }

    QString bin;
    QString resolvConf;
};

}  // namespace

TEST_P(StageEnds, EndTheSearchPromptlyAndLeaveNothing)
{
    DZ_REQUIRE_NAMESPACES();
    const StageEnd &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeRun(c));
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(start(process, c));
    QByteArray err;
    ASSERT_TRUE(waitForTheStage(process, c, err)) << err.toStdString();
    ASSERT_EQ(process.state(), QProcess::Running) << err.toStdString();
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    // A wait is the behaviour here: the end comes at once, not after the
    // stage (a generous bound for a loaded machine).
    EXPECT_LT(clock.elapsed(), 3000);
    err += process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << err.toStdString();
    EXPECT_TRUE(err.endsWith("\nSearch ended.\n")) << err.right(300).toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(leftInPrivateBase().isEmpty());
    EXPECT_TRUE(reportersLeft(temp.path()).isEmpty())
        << reportersLeft(temp.path()).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Console, StageEnds,
    ::testing::Values(StageEnd{"IpconfigCapture", "ipconfig", "/started-ipconfig", ""},
                      // The sweep follows the ipconfig read at once and takes
                      // only 256 event passes: the request lands in one of them.
                      StageEnd{"IpconfigReadAndSweep", "", "Reading PC, Gateway address and Subnet Mask", ""},
                      StageEnd{"StatusPause", "", "Refreshing ARP Table", ""},
                      StageEnd{"ArpCapture", "arp", "/started-arp", ""},
                      StageEnd{"ArpRead", "", "Searching network IP list.", ""},
                      StageEnd{"HostNameLookup", "", "Searching network host names.", "--advanced --host-names"},
                      StageEnd{"ProbeOfASilentDevice", "", "Connecting to 198.18.0.50 port 80", ""}),
    CaseName());

}  // namespace dz::test
