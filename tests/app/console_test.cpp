/*
 * Runs the built program as a child process to check its command line: help and version text,
 * usage errors and custom-port refusals with exit status 2, the keys and plain layout of an empty
 * search on the fixture's stored reports, and failed writes to standard output with exit status 5.
 * Other tests drive the end-on-signal handling inside this process: a SIGTERM during a capture
 * unwinds it and empties the capture folder, two requests in a death-test child end it with 128
 * plus the signal, and a signal handled in a vfork child leaves our end state unchanged. Tests
 * that install the handlers also reset the shared end state with resetProgramEnd.
 */
#include "app/end_signals.h"
#include "arp/arp_table.h"
#include "form/mem_form.h"
#include "netconfig/capture.h"
#include "support/named_cases.h"
#include "support/test_support.h"
#include "toolkit/private_folder.h"
#include "toolkit/program_end.h"

#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

namespace {

DZ_NAMED_CASE_PRINTER

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with `args`; nothing here reaches a network: every search
// reads stored reports and skips the probe.
ProgramRun dezovirad(const QStringList &args)
{
    const dz::test::CommandResult r =
        dz::test::runCommand(dz::test::binaryPath(QStringLiteral("dezovirad")), args, 60000);
    return {r.finished ? r.exitCode : -1, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// Each test gets a fresh temporary folder with stored reports in reports/. The tests below show
// that these reports give an empty search: no addresses and exit status 1.
class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        reports = temp.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(dz::test::writeStoredReports(reports));
    }
    QTemporaryDir temp;
    QString reports;
};

}  // namespace

TEST_F(Console, HelpAndVersion)
{
    const ProgramRun help = dezovirad({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: dezovirad")));
    // Each option must appear in the help text, with its value placeholder where it takes one.
    for (const char *option : {"--search", "--custom-port TEXT", "--advanced", "--host-names", "--no-arp-sweep",
                               "--reports DIR", "--no-probe", "--json", "--version"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;

    const ProgramRun version = dezovirad({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The package's version, from the build's one source.
    EXPECT_EQ(version.out, QStringLiteral("dezovirad " DZ_PROJECT_VERSION "\n"));
    // The exact text is pinned as well, so a change to the build's version has to change this
    // expected string too.
    EXPECT_EQ(version.out, QStringLiteral("dezovirad 1.2.0\n"));
}

TEST_F(Console, UsageErrorsExitWithTwo)
{
    // Besides the missing folder, also refused: an unknown option, --custom-port or --reports with
    // no value, a missing folder, a file given in place of a folder, and --json without --search.
    const QStringList cases[] = {
        {QStringLiteral("--search"), QStringLiteral("--bogus")},
        {QStringLiteral("--search"), QStringLiteral("--custom-port")},
        {QStringLiteral("--search"), QStringLiteral("--reports")},
        // Stored reports asked for but no folder to read them from: the
        // live system is never asked instead.
        {QStringLiteral("--search"), QStringLiteral("--reports"), QString(), QStringLiteral("--no-probe")},
        {QStringLiteral("--search"), QStringLiteral("--reports"), temp.filePath(QStringLiteral("none")),
         QStringLiteral("--no-probe")},
        {QStringLiteral("--search"), QStringLiteral("--reports"), reports + QStringLiteral("/arp.txt"),
         QStringLiteral("--no-probe")},
        {QStringLiteral("--json")},
    };
    for (const QStringList &args : cases) {
        const ProgramRun r = dezovirad(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: dezovirad"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(Console, ARejectedCustomPortPrintsItsMessageAndExitsWithTwo)
{
    const QString tooHigh = QStringLiteral(
        "Kestrova Device Dezovirad: The port value is to high. Enter a valid port number and try again.\n");
    const QString tooLow = QStringLiteral(
        "Kestrova Device Dezovirad: The port value is to low. Enter a valid port number and try again.\n");
    // message refers to one of the two texts above, which outlive the loop.
    const struct {
        const char *port;
        const QString &message;
    } cases[] = {
        {"65535", tooHigh},
        {"1e400", tooHigh},  // beyond a double: its large value, not 0
        {"99999999999999999999999999999999999999999999", tooHigh},
        {"-1e400", tooLow},
        {"0", tooLow},
    };
    for (const auto &c : cases) {
        const ProgramRun r =
            dezovirad({QStringLiteral("--search"), QStringLiteral("--reports"), reports, QStringLiteral("--no-probe"),
                       QStringLiteral("--custom-port"), QLatin1String(c.port)});
        EXPECT_EQ(r.exitCode, 2) << c.port;
        // The refusal is the whole of standard error: title, colon and text, with no usage lines,
        // unlike the usage errors above.
        EXPECT_EQ(r.err, c.message) << c.port;
        EXPECT_TRUE(r.out.isEmpty()) << c.port;
    }
}

TEST_F(Console, AnEmptySearchGivesEveryKeyAndExitsWithOne)
{
    // The fixture's reports give no rows, so the status is 1 (no device found) even with
    // --custom-port and --advanced.
    const ProgramRun r = dezovirad({QStringLiteral("--search"), QStringLiteral("--reports"), reports,
                                    QStringLiteral("--no-probe"), QStringLiteral("--custom-port"),
                                    QStringLiteral("8080"), QStringLiteral("--advanced"), QStringLiteral("--json")});
    EXPECT_EQ(r.exitCode, 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    const QJsonObject o = doc.object();
    // The sorted keys must equal this exact set of eleven, so every key is present even when its
    // list is empty.
    QStringList keys = o.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"activity", "address_list", "arp_table", "computer_ip", "devices", "diagnosis", "info",
                                 "messages", "networks", "router_ip", "subnet_mask"}));
    // Stored reports say nothing about the adapters: no networks, and no
    // reason drawn from them.
    EXPECT_EQ(o[QStringLiteral("networks")].toArray().size(), 0);
    EXPECT_EQ(o[QStringLiteral("diagnosis")].toArray().size(), 0);
    EXPECT_EQ(o[QStringLiteral("computer_ip")].toString(), QString());
    EXPECT_EQ(o[QStringLiteral("devices")].toArray().size(), 0);
    EXPECT_EQ(o[QStringLiteral("arp_table")].toArray().size(), 0);
    // With no rows, --advanced still leaves only the single empty item.
    EXPECT_EQ(o[QStringLiteral("address_list")].toArray(), QJsonArray{QString()});
    EXPECT_EQ(o[QStringLiteral("info")].toString(),
              QStringLiteral("Total IP addresses found: 0                Total Kestrova devices found: 0"));
    // Activity ends with two CRLF pairs and then the not-found line.
    EXPECT_TRUE(o[QStringLiteral("activity")].toString().endsWith(
        QStringLiteral("\r\n\r\nFailed to locate any Kestrova devices! Verify and try again.")));
    EXPECT_EQ(o[QStringLiteral("messages")].toArray().size(), 0);
    // Progress went to standard error as it was written.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Executing \"Ipconfig\".......\n")));
}

TEST_F(Console, ThePlainResultShowsTheFieldsTheListAndTheTotals)
{
    const ProgramRun r =
        dezovirad({QStringLiteral("--search"), QStringLiteral("--reports"), reports, QStringLiteral("--no-probe")});
    EXPECT_EQ(r.exitCode, 1);
    // The plain result starts with the three fields, each empty here, and a blank line; the device
    // header follows, and the totals line ends the output.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Computer IP: \nRouter IP: \nSubnet Mask: \n\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Device  Status  IP Address  Port  Communication Option\n")));
    EXPECT_TRUE(r.out.endsWith(
        QStringLiteral("\nTotal IP addresses found: 0                Total Kestrova devices found: 0\n")));
}

TEST(EndOnSignals, ATerminationSignalUnwindsTheSearchAndLeavesNoFile)
{
    // The program-end state is shared by the whole process, so it is reset here and again at the
    // end so that other tests start clean.
    dz::resetProgramEnd();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString reporter = temp.filePath(QStringLiteral("reporter.sh"));
    // The reporter is a script that sleeps for 30 s, so the capture is still waiting on it when
    // the signal comes.
    ASSERT_TRUE(dz::test::writeFile(reporter, "#!/bin/sh\nexec sleep 30\n"));
    QFile::setPermissions(reporter, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString captureDir = temp.filePath(QStringLiteral("private"));
    QDir().mkpath(captureDir);

    // The capture writes into captureDir and runs the script as its reporter.
    dz::MemForm form;
    form.env.capture.tempDir = captureDir;
    form.env.capture.reporter = reporter;
    dz::endProgramOnSignals();
    // SIGTERM is raised from a single-shot timer 200 ms later, while GetActiveIPs is still
    // waiting.
    QTimer::singleShot(200, [] { std::raise(SIGTERM); });
    // runGuarded must return false, since the work ended through the end request.
    EXPECT_FALSE(dz::runGuarded([&form] { dz::GetActiveIPs(form); }));
    EXPECT_EQ(dz::endingSignal(), SIGTERM);
    // The capture's files were removed as the search unwound.
    EXPECT_TRUE(QDir(captureDir).isEmpty());
    dz::resetProgramEnd();
}

// Two end requests taken one right after the other, before the event loop
// can act on the first: the second ends the process at once with 128 + its
// number, the private folder removed, nothing printed.
TEST(EndOnSignalsDeathTest, ASecondRequestEndsTheProcessAtOnceAndRemovesThePrivateFolder)
{
    // The threadsafe style runs the child in a fresh run of the test binary, so it starts with its
    // own end state and with the TMPDIR set just below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // TMPDIR is saved and pointed at base so that the child's private folder is made where the
    // check below looks; the old value, or its absence, is restored afterwards.
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", base.path().toLocal8Bit());
    // The child makes its private folder first, or exits with 1 if it cannot, then raises SIGINT
    // and SIGTERM back to back. The second request must end it with 128 + SIGTERM, which is 143 on
    // Linux; reaching _exit(0) would fail the test.
    EXPECT_EXIT(
        {
            dz::resetProgramEnd();
            dz::endProgramOnSignals();
            if (dz::privateFolder().isEmpty()) ::_exit(1);
            std::raise(SIGINT);
            std::raise(SIGTERM);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    if (hadTmpdir)
        qputenv("TMPDIR", tmpdir);
    else
        qunsetenv("TMPDIR");
    // (The child's own test folders stay: it ended without cleaning up.)
    const QStringList left =
        QDir(base.path()).entryList({QStringLiteral("dezovirad-*")}, QDir::AllEntries | QDir::Hidden);
    // No dezovirad-* entry may remain in base: the private folder was removed before the child
    // ended.
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// QProcess starts its children with vfork: until the child runs its program
// it shares the memory of ours.  Ctrl-C in a terminal reaches every process
// of the command, such a child included; what its handler does must not
// count as an end request of ours, or our own signal would read as a second
// one and end the program at once, before it has cleaned up.
TEST(EndOnSignals, ASignalToAChildThatStillSharesOurMemoryIsNoRequestOfOurs)
{
    // The handlers are installed first and the state is reset after, so endingSignal starts from a
    // known value.
    dz::endProgramOnSignals();
    dz::resetProgramEnd();
    const int before = dz::endingSignal();
    // The vfork child raises SIGINT on itself while it still shares our memory, so our handler
    // runs in that shared memory.
    const pid_t child = ::vfork();
    if (child == 0) {
        ::raise(SIGINT);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must exit normally with 0: its SIGINT went to the handler and did not kill it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Our state must be as before: the child's signal is neither our ending signal nor an end
    // request.
    EXPECT_EQ(dz::endingSignal(), before);
    EXPECT_FALSE(dz::programEnding());
}

// ---- the quick search's and the whole-subnet sweep's options ---------------

DZ_NAMED_CASE_PRINTER

struct OptionErrorCase {
    const char *name;
    QStringList args;
    // Exact first line of standard error; the usage text follows on later lines.
    QString firstLine;
};

class ConsoleOptionErrors : public ::testing::TestWithParam<OptionErrorCase> {};

TEST_P(ConsoleOptionErrors, NameTheOptionAndItsRange)
{
    const OptionErrorCase &c = GetParam();
    // Every case starts with --search and --no-probe, so the cases differ only in the options
    // under test.
    const ProgramRun r = dezovirad(QStringList{QStringLiteral("--search"), QStringLiteral("--no-probe")} + c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.section(QLatin1Char('\n'), 0, 0), c.firstLine);
    EXPECT_TRUE(r.err.contains(QStringLiteral("\nUsage: dezovirad"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

const QString kSettleRange =
    QStringLiteral("dezovirad: --settle-ms needs a whole number of milliseconds from 1 to 4000");
const QString kTimeoutRange =
    QStringLiteral("dezovirad: --timeout-ms needs a whole number of milliseconds from 1 to 60000");

// Settle is refused at 0 and 4001 and timeout at 0, 60001 and -5, each just outside its range. A
// missing value, a non-number, a leading blank and an option taken as the value all give the
// settle range text. Either option without --quick names that need instead.
INSTANTIATE_TEST_SUITE_P(
    Options, ConsoleOptionErrors,
    ::testing::Values(
        OptionErrorCase{"SettleWithoutValue", {QStringLiteral("--quick"), QStringLiteral("--settle-ms")}, kSettleRange},
        OptionErrorCase{"SettleZero",
                        {QStringLiteral("--quick"), QStringLiteral("--settle-ms"), QStringLiteral("0")},
                        kSettleRange},
        OptionErrorCase{"SettlePastTheCap",
                        {QStringLiteral("--quick"), QStringLiteral("--settle-ms"), QStringLiteral("4001")},
                        kSettleRange},
        OptionErrorCase{"SettleNotANumber",
                        {QStringLiteral("--quick"), QStringLiteral("--settle-ms"), QStringLiteral("half")},
                        kSettleRange},
        OptionErrorCase{"SettleWithBlank",
                        {QStringLiteral("--quick"), QStringLiteral("--settle-ms"), QStringLiteral(" 500")},
                        kSettleRange},
        OptionErrorCase{
            "SettleTakesNoOptionAsValue", {QStringLiteral("--settle-ms"), QStringLiteral("--quick")}, kSettleRange},
        OptionErrorCase{"TimeoutZero",
                        {QStringLiteral("--quick"), QStringLiteral("--timeout-ms"), QStringLiteral("0")},
                        kTimeoutRange},
        OptionErrorCase{"TimeoutTooLong",
                        {QStringLiteral("--quick"), QStringLiteral("--timeout-ms"), QStringLiteral("60001")},
                        kTimeoutRange},
        OptionErrorCase{"TimeoutNegative",
                        {QStringLiteral("--quick"), QStringLiteral("--timeout-ms"), QStringLiteral("-5")},
                        kTimeoutRange},
        OptionErrorCase{"SettleNeedsQuick",
                        {QStringLiteral("--settle-ms"), QStringLiteral("300")},
                        QStringLiteral("dezovirad: --settle-ms needs --quick")},
        OptionErrorCase{"TimeoutNeedsQuick",
                        {QStringLiteral("--timeout-ms"), QStringLiteral("300")},
                        QStringLiteral("dezovirad: --timeout-ms needs --quick")}),
    dz::test::CaseName());

TEST_F(Console, HelpNamesTheQuickSearchOptions)
{
    const ProgramRun help = dezovirad({QStringLiteral("--help")});
    for (const char *option : {"--quick", "--settle-ms MS", "--timeout-ms MS", "--whole-subnet", "--stage-times"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

// ---- output that cannot be written ----------------------------------------------

struct OutputCase {
    const char *name;
    const char *redirect;  // of standard output, in the shell
    QStringList args;      // after the program; REPORTS stands for the reports
};

// Adds a case parameter to the Console fixture, which supplies the reports folder.
class OutputErrors : public Console, public ::testing::WithParamInterface<OutputCase> {};

// A write error is an error: a message on standard error and exit status 5.
TEST_P(OutputErrors, AreSaidAndExitWithFive)
{
    const OutputCase &c = GetParam();
    QStringList args = c.args;
    // REPORTS in the case's arguments becomes this test's reports folder.
    args.replaceInStrings(QStringLiteral("REPORTS"), reports);
    // sh applies the case's redirection and then execs the program, so its standard output is
    // /dev/full (writes fail with no space left) or closed (>&-), while standard error still
    // reaches the runner.
    const dz::test::CommandResult r = dz::test::runCommand(
        QStringLiteral("sh"),
        QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$@\" %1").arg(QLatin1String(c.redirect)),
                    QStringLiteral("sh"), dz::test::binaryPath(QStringLiteral("dezovirad"))} +
            args,
        60000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("dezovirad: cannot write to standard output: ")) << r.err.toStdString();
}

const QStringList kStoredSearch = {QStringLiteral("--search"), QStringLiteral("--reports"), QStringLiteral("REPORTS"),
                                   QStringLiteral("--no-probe")};

// Both write failures are checked for the search result, plain and JSON, and for help and version
// text.
INSTANTIATE_TEST_SUITE_P(
    Console, OutputErrors,
    ::testing::Values(OutputCase{"PlainResultOnAFullDevice", ">/dev/full", kStoredSearch},
                      OutputCase{"JsonResultOnAFullDevice", ">/dev/full", kStoredSearch + QStringList{"--json"}},
                      OutputCase{"ResultWithStandardOutputClosed", ">&-", kStoredSearch},
                      OutputCase{"HelpOnAFullDevice", ">/dev/full", {QStringLiteral("--help")}},
                      OutputCase{"VersionOnAFullDevice", ">/dev/full", {QStringLiteral("--version")}},
                      OutputCase{"VersionWithStandardOutputClosed", ">&-", {QStringLiteral("--version")}}),
    dz::test::CaseName());

// `dezovirad --search 2>&1 | head` once the reader is gone: no SIGPIPE kills
// the program in the middle of a capture; it ends with 5 and leaves no
// private folder behind.
TEST_F(Console, AReaderThatGoesAwayEndsTheSearchWithFiveAndLeavesNothing)
{
    // The child's TMPDIR points here, so an empty folder afterwards shows that the private folder
    // was removed.
    const QString base = temp.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(base));
    // A large arp report, built by manyCacheLines with 1 << 20, keeps the program writing after
    // its reader has exited.
    ASSERT_TRUE(dz::test::writeFile(reports + QStringLiteral("/arp.txt"), dz::test::manyCacheLines(1 << 20)));
    // bash sets and exports TMPDIR, shifts it off and runs the rest with both output streams piped
    // into true, which reads nothing and exits. PIPESTATUS[0] returns the program's own status
    // rather than the pipe's.
    const dz::test::CommandResult r = dz::test::runCommand(
        QStringLiteral("bash"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("TMPDIR=\"$1\"; export TMPDIR; shift; \"$@\" 2>&1 | true; exit ${PIPESTATUS[0]}"),
                    QStringLiteral("bash"), base, dz::test::binaryPath(QStringLiteral("dezovirad"))} +
            QStringList{QStringLiteral("--search"), QStringLiteral("--reports"), reports, QStringLiteral("--no-probe"),
                        QStringLiteral("--advanced")},
        60000);
    ASSERT_TRUE(r.finished);
    // 5 means the lost reader was handled as a write error and did not end the program by signal.
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}
