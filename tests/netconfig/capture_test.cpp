/*
 * GetActiveIPs captures a network report in one of two ways: it runs a reporter program directly
 * with one argument naming the report, or it copies a stored report. The report goes into
 * gate2.txt inside a private folder, is read into the form's buffer and ARP table, and is then
 * removed. The fixture points that folder at a subfolder of its temporary folder, so
 * leftInCaptureDir shows whether anything was left behind. Small shell scripts serve as the
 * reporter, so the tests can make it crash, hang, fail, flood or go missing. Wait, Dly, FileExists
 * and ReadRegularFile, on which the capture rests, are checked alongside.
 */
#include "netconfig/capture.h"
#include "form/mem_form.h"

#include "arp/arp_table.h"
#include "support/named_cases.h"
#include "support/test_support.h"
#include "toolkit/errors.h"
#include "toolkit/program_end.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

class Capture : public test::FormTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, since it provides temp. The folder must exist before
        // capturePath is asked for a path inside it.
        test::FormTest::SetUp();
        captureDir = temp.filePath(QStringLiteral("private"));
        QDir().mkpath(captureDir);
        form.env.capture.tempDir = captureDir;
    }

    // A stand-in reporter: a script started directly (no shell in between).
    QString reporter(const QByteArray &body)
    {
        // Every call writes the same path, so a later call replaces the earlier script. The
        // owner-only read, write and execute bits let it be started as a program through its
        // "#!/bin/sh" line.
        const QString path = temp.filePath(QStringLiteral("reporter.sh"));
        EXPECT_TRUE(test::writeFile(path, "#!/bin/sh\n" + body));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QStringList leftInCaptureDir() const
    {
        // Hidden is included so a dot-file left by the capture still shows up. NoDotAndDotDot
        // drops . and .., so an empty list means an empty folder.
        return QDir(captureDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    MemForm form;
    QString captureDir;
};

// The one message GetActiveIPs shows when no capture could be read. It is compared as whole text.
const QString kRunAsAdministrator = QStringLiteral("Exit program and \"Run as Administrator\" when starting");

}  // namespace

// Wait with zero or negative seconds must not process events: a zero-delay timer queued just
// before stays undelivered. processEvents then delivers it, so the next round starts with an empty
// queue.
TEST_F(Capture, WaitOfZeroOrLessReturnsWithoutYielding)
{
    for (int seconds : {0, -1, -32768}) {
        bool delivered = false;
        QTimer::singleShot(0, [&] { delivered = true; });
        Wait(seconds);
        EXPECT_FALSE(delivered) << seconds;
        QCoreApplication::processEvents();
    }
}

// Dly waits at least the requested milliseconds on Timer1 and leaves it stopped, with its interval
// set to the request. Zero and negative requests return at once, both together in under 100 ms.
TEST_F(Capture, DlyReturnsAfterOneTickWithTheTimerOff)
{
    QElapsedTimer clock;
    clock.start();
    Dly(form, 200);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_FALSE(form.Timer1.enabled());
    EXPECT_EQ(form.Timer1.interval(), 200);

    clock.restart();
    Dly(form, 0);
    Dly(form, -5);
    EXPECT_LT(clock.elapsed(), 100);
}

// Besides the true or false answer, FileExists must stay silent: no case may raise a message.
TEST_F(Capture, FileExistsOnlyForAReadableFile)
{
    const QString file = temp.filePath(QStringLiteral("there.txt"));
    ASSERT_TRUE(test::writeFile(file, "x"));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(temp.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(FileExists(temp.path()));  // a folder cannot be read as a file
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(Capture, TheCaptureFileIsPrivateAndNamedGate2)
{
    // With tempDir given, the file sits directly in that folder. Without it, capturePath picks a
    // folder of its own, and the mask check shows neither group nor others may read or write
    // there.
    const QString path = capturePath(form);
    EXPECT_EQ(path, QDir(captureDir).filePath(QStringLiteral("gate2.txt")));

    MemForm other;  // no folder given: the process's own private folder
    const QString own = capturePath(other);
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(own.endsWith(QStringLiteral("/gate2.txt")));
    const QFileInfo dir(QFileInfo(own).absolutePath());
    EXPECT_TRUE(dir.isDir());
    EXPECT_EQ(dir.permissions() &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST_F(Capture, ALeftoverFileIsReplacedByTheNewReport)
{
    ASSERT_TRUE(test::writeFile(capturePath(form), "stale line 10.9.9.9\r\n"));
    form.env.capture.reporter = reporter("printf 'Interface: 198.18.0.10 --- 0x2\\r\\n'\n");
    GetActiveIPs(form);
    EXPECT_EQ(form.TextreServed->text(), QStringLiteral("Interface: 198.18.0.10 --- 0x2    \r\n"));
    ASSERT_EQ(form.ArpCount, 1);
    EXPECT_EQ(form.ArpTable[0].IP, QStringLiteral("198.18.0.10"));
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
}

TEST_F(Capture, TheReporterGetsItsOneArgumentWithoutAShell)
{
    // A shell in between would split and expand this path, and would be the
    // reporter's parent.
    const QString odd = temp.filePath(QStringLiteral("a b;$(touch x)*'\""));
    ASSERT_TRUE(QDir().mkpath(odd));
    const QString path = odd + QStringLiteral("/reporter $HOME.sh");
    // The script prints its argument count, first argument, parent pid and its own path. The
    // result "1|arp|<pid>|<path>" shows one unsplit argument, the test process as direct parent,
    // and the odd path passed unchanged.
    ASSERT_TRUE(test::writeFile(path, "#!/bin/sh\nprintf '%s|%s|%s|%s' \"$#\" \"$1\" \"$PPID\" \"$0\"\n"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    form.env.capture.reporter = path;
    const QString expected = QStringLiteral("|%1|%2").arg(QCoreApplication::applicationPid()).arg(path);
    // Report::IpConfig passes "ipconfig" and Report::Arp passes "arp". The file is read after
    // captureReport returns, so captureReport by itself leaves the capture file in place.
    for (const auto &[report, argument] : {std::pair{Report::IpConfig, "ipconfig"}, std::pair{Report::Arp, "arp"}}) {
        captureReport(form, report);
        QFile f(capturePath(form));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << argument;
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("1|") + QLatin1String(argument) + expected);
    }
    // Had a shell run the path, $(touch x) would have created x in the current folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("x"))));
}

TEST_F(Capture, OnlyARegularFileExistsAndItIsOpenedWithoutBlocking)
{
    // A FIFO without a writer would block a plain open for reading, and /dev/zero never ends. Both
    // must be refused without blocking, as must /dev/null and a folder. A symlink to a regular
    // file is followed and accepted.
    const QString fifo = temp.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = temp.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &path : {fifo, zero, QStringLiteral("/dev/null"), temp.path()}) {
        EXPECT_FALSE(FileExists(path)) << path.toStdString();
        EXPECT_THROW(ReadRegularFile(path), RuntimeError) << path.toStdString();
    }
    const QString link = temp.filePath(QStringLiteral("link"));
    const QString file = temp.filePath(QStringLiteral("file"));
    ASSERT_TRUE(test::writeFile(file, "report"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_TRUE(FileExists(link));
    EXPECT_EQ(ReadRegularFile(link), QByteArray("report"));
}

TEST_F(Capture, AStoredReportThatIsNotARegularFileLeavesNoCapture)
{
    // The stored report goes through the same regular-file rule. A FIFO named arp.txt ends as a
    // missing capture with the administrator message, not as a hang, and leaves nothing in the
    // capture folder.
    const QString stored = temp.filePath(QStringLiteral("stored"));
    ASSERT_TRUE(QDir().mkpath(stored));
    ASSERT_EQ(::mkfifo(QFile::encodeName(stored + QStringLiteral("/arp.txt")).constData(), 0600), 0);
    form.env.capture.storedReportsDir = stored;
    GetActiveIPs(form);
    EXPECT_EQ(messages.texts(), QStringList{kRunAsAdministrator});
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
}

TEST_F(Capture, AMissingReporterEndsAsAMissingCapture)
{
    // A reporter that cannot be started counts as no capture: the message is shown, no rows are
    // read and the buffer stays empty.
    form.env.capture.reporter = temp.filePath(QStringLiteral("no-such-reporter"));
    GetActiveIPs(form);
    EXPECT_EQ(messages.texts(), QStringList{kRunAsAdministrator});
    EXPECT_EQ(form.ArpCount, 0);
    EXPECT_EQ(form.TextreServed->text(), QString());
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
}

TEST_F(Capture, AFailingReporterGivesWhatItWrote)
{
    // A reporter that starts, writes nothing and exits with 3 is not a missing capture. There is
    // no message, and txtInfo reports zero for both counts.
    form.env.capture.reporter = reporter("exit 3\n");
    GetActiveIPs(form);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(form.ArpCount, 0);
    EXPECT_EQ(form.txtInfo->text(),
              QStringLiteral("Total IP addresses found: 0                Total Kestrova devices found: 0"));
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
}

TEST_F(Capture, AHangingReporterIsStoppedAtTheBound)
{
    const QString pidFile = temp.filePath(QStringLiteral("reporter.pid"));
    // The script writes its pid before exec hands that pid to sleep, so pidFile names the very
    // process to be stopped. boundMs of 500 is the 0.5 s quoted in the notice. The 5 s limit lies
    // far below sleep's 30 s.
    form.env.capture.reporter = reporter("echo $$ > '" + pidFile.toUtf8() +
                                         "'\nprintf 'Interface: 198.18.0.10 --- 0x2\\r\\n'\nexec sleep 30\n");
    form.env.capture.boundMs = 500;
    QElapsedTimer clock;
    clock.start();
    GetActiveIPs(form);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(messages.messages().isEmpty());
    // The panel says why the report may be short.
    EXPECT_TRUE(form.txtActivity->text().startsWith(
        QStringLiteral("The network report (arp) did not finish within 0.5 s and was stopped; the search goes on "
                       "with what it wrote.\r\n")))
        << form.txtActivity->text().toStdString();
    ASSERT_EQ(form.ArpCount, 1);  // what it had written before it was stopped
    EXPECT_EQ(form.ArpTable[0].IP, QStringLiteral("198.18.0.10"));
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
    // The reporter is gone, not left running (nor a zombie) after the read.
    QFile pidText(pidFile);
    ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
    bool ok = false;
    const pid_t pid = pid_t(pidText.readAll().trimmed().toInt(&ok));
    ASSERT_TRUE(ok);
    // Signal 0 sends nothing and only tests whether the pid exists. A zombie would still answer 0,
    // so -1 shows the reporter was both killed and reaped.
    EXPECT_EQ(::kill(pid, 0), -1);
}

// A reporter that misbehaves while it writes: the read takes what reached the
// file, says nothing the user must act on, and leaves the folder empty.
struct ReporterFault {
    const char *name;
    QByteArray script;  // after "#!/bin/sh"; REPORT stands for a prepared file
    int rows;
    const char *lastAddress;  // of the last row kept
};

class ReporterFaults : public Capture, public ::testing::WithParamInterface<ReporterFault> {};

TEST_P(ReporterFaults, ReadWhatWasWrittenAndLeaveNothing)
{
    const ReporterFault &fault = GetParam();
    const QString report = temp.filePath(QStringLiteral("report.bin"));
    // Every byte value but the digits and the dot, so no address can hide in it.
    QByteArray garbage;
    // 7919 is odd, so i * 7919 % 256 passes every byte value once in each 256 steps. Dropping the
    // ten digits and '.' keeps 245 values per round until 64 KiB are collected.
    for (int i = 0; garbage.size() < 64 * 1024; ++i) {
        const char c = char(i * 7919 % 256);
        if (c != '.' && (c < '0' || c > '9')) garbage += c;
    }
    ASSERT_TRUE(test::writeFile(
        report, QByteArray(fault.name) == "PrintsTenMegabytes" ? test::manyCacheLines(10 << 20) : garbage));
    QByteArray script = fault.script;
    // REPORT becomes the file's path inside single quotes, so blanks in the temporary path stay
    // one word for the shell.
    script.replace("REPORT", "'" + report.toUtf8() + "'");
    form.env.capture.reporter = reporter(script);
    form.check1.setValue(1);  // the advanced view: every row also listed
    GetActiveIPs(form);
    EXPECT_TRUE(messages.messages().isEmpty());
    // ASSERT, so ArpTable is never indexed with a count that already proved wrong.
    ASSERT_EQ(form.ArpCount, fault.rows);
    if (fault.rows > 0) {
        EXPECT_EQ(form.ArpTable[fault.rows - 1].IP, QLatin1String(fault.lastAddress));
    }
    EXPECT_EQ(form.txtInfo->text(), QStringLiteral("Total IP addresses found: %1                Total Kestrova "
                                                   "devices found: 0")
                                        .arg(fault.rows));
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Capture, ReporterFaults,
    ::testing::Values(ReporterFault{"CrashesAfterALine",
                                    "printf 'Interface: 198.18.0.10 --- 0x2\\r\\n'\nkill -SEGV $$\n", 1, "198.18.0.10"},
                      ReporterFault{"PrintsBinaryGarbage", "exec cat REPORT\n", 0, nullptr},
                      // The table's 257 rows are filled and the rest of the report is only
                      // copied; nothing is written past the table's end.
                      ReporterFault{"PrintsTenMegabytes", "exec cat REPORT\n", kArpTableRows, "198.18.1.0"}),
    dz::test::CaseName());

TEST_F(Capture, ProgramEndDuringACaptureLeavesNothingBehind)
{
    form.env.capture.reporter = reporter("exec sleep 30\n");
    // endProgram fires from the event loop 200 ms in, while GetActiveIPs waits on the sleeping
    // reporter. runGuarded reports the ended run as false. The capture must still end well before
    // sleep's 30 s and empty its folder.
    QTimer::singleShot(200, [] { endProgram(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(runGuarded([this] { GetActiveIPs(form); }));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
}

TEST_F(Capture, StoredReportsAreCopiedInsteadOfRunningTheReporter)
{
    // With storedReportsDir set, arp.txt is copied and read instead. The reporter path does not
    // exist, so the single row can only come from the stored file, whose leading blank line adds
    // no row. The stored file is left where it was.
    const QString dir = temp.filePath(QStringLiteral("stored"));
    QDir().mkpath(dir);
    ASSERT_TRUE(test::writeFile(dir + QStringLiteral("/arp.txt"), "\r\nInterface: 198.18.0.10 --- 0x2\r\n"));
    form.env.capture.storedReportsDir = dir;
    form.env.capture.reporter = temp.filePath(QStringLiteral("no-such-reporter"));
    GetActiveIPs(form);
    EXPECT_EQ(form.ArpCount, 1);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/arp.txt")));  // the stored report stays
    EXPECT_TRUE(leftInCaptureDir().isEmpty());
}
