// The console search on stored reports that are large, odd or not files at
// all, and its end on request.  Every run reads stored reports and skips the
// probe; as root it runs in a network namespace of its own with no interface
// up, so nothing can leave the machine.
#include "support/named_cases.h"
#include "support/test_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QThread>
#include <csignal>

namespace {

DZ_NAMED_CASE_PRINTER

using dz::test::binaryPath;
using dz::test::cacheLine;
using dz::test::dataPath;
using dz::test::manyCacheLines;
using dz::test::writeFile;

const QString kRunAsAdministrator = QStringLiteral("Exit program and \"Run as Administrator\" when starting");

QStringList searchArguments(const QString &reports)
{
    return {QStringLiteral("--search"), QStringLiteral("--reports"), reports, QStringLiteral("--no-probe"),
            QStringLiteral("--json")};
}

// The program, wrapped in a network namespace of its own when we may make
// one (unshare then becomes the program: same process, same signals).
void setProgram(QProcess &process, const QStringList &args)
{
    const QString dezovirad = binaryPath(QStringLiteral("dezovirad"));
    if (geteuid() == 0) {
        process.setProgram(QStringLiteral("unshare"));
        process.setArguments(QStringList{QStringLiteral("-n"), dezovirad} + args);
    } else {
        process.setProgram(dezovirad);
        process.setArguments(args);
    }
}

struct SearchRun {
    int exitCode = -1;
    QJsonObject json;
    QString err;
};

class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        reports = temp.filePath(QStringLiteral("reports"));
        privateBase = temp.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(dz::test::writeStoredReports(reports));
        ASSERT_TRUE(QDir().mkpath(privateBase));
    }

    // Starts a search on `reports` with its private folder made in
    // privateBase.
    void start(QProcess &process, const QString &dir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), privateBase);
        process.setProcessEnvironment(env);
        setProgram(process, searchArguments(dir));
        process.setReadChannel(QProcess::StandardError);  // the progress lines
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }

    SearchRun search(const QString &dir, int boundMs = 60000)
    {
        QProcess process;
        start(process, dir);
        SearchRun r;
        if (!process.waitForFinished(boundMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the search did not end within " << boundMs << " ms";
            return r;
        }
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // Starts a search on `reports` and returns once its first read runs.
    void startAndWaitForTheFirstRead(QProcess &process)
    {
        start(process, reports);
        QByteArray err;
        while (!err.contains("Reading PC, Gateway") && process.waitForReadyRead(30000))
            err += process.readAllStandardError();
        ASSERT_TRUE(err.contains("Reading PC, Gateway"));
    }

    QStringList leftInPrivateBase() const
    {
        return QDir(privateBase).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    void writeReport(const char *name, const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFile(reports + QLatin1Char('/') + QLatin1String(name), bytes));
    }

    QTemporaryDir temp;
    QString reports;
    QString privateBase;
};

}  // namespace

TEST_F(BadInput, AFiveMegabyteIpconfigLineIsReadInOnePass)
{
    // A long numeric start before the suffix that the value loses: dropping
    // one character at a time and testing the rest again spun for hours.
    const QByteArray number = QByteArray(16000, '4') + '.' + QByteArray(16000, '4') + "e+" + QByteArray(30000, '4');
    writeReport("ipconfig.txt",
                "   IPv4 Address. . . . . . . . . . . : 198.18.0." + number + QByteArray(5 << 20, 'x') + "\r\n");
    const SearchRun r = search(reports);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The address field keeps the digits and dots before the exponent.
    EXPECT_EQ(r.json.value(QStringLiteral("computer_ip")).toString(),
              QStringLiteral("198.18.0.") + QString::fromLatin1(number.left(32001)));
    EXPECT_TRUE(leftInPrivateBase().isEmpty());
}

TEST_F(BadInput, TenMegabyteReportsAreReadInOnePass)
{
    const QByteArray arp = manyCacheLines(10 << 20);
    writeReport("arp.txt", arp);
    writeReport("ipconfig.txt", arp);
    const SearchRun r = search(reports);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.json.value(QStringLiteral("arp_table")).toArray().size(), 257);
    EXPECT_EQ(r.json.value(QStringLiteral("info")).toString(),
              QStringLiteral("Total IP addresses found: 257                Total Kestrova devices found: 0"));
}

TEST_F(BadInput, ALongRunOfDigitsLosesOnlyItsOwnLine)
{
    for (const QByteArray &run :
         {QByteArray(32768, '1'), QByteArray(40000, '.'), "10.0.0.1" + QByteArray(70000, '9')}) {
        writeReport("arp.txt", "\r\nInterface: 198.18.0.10 --- 0x2\r\n" + cacheLine(1) + "  " + run + "  dynamic\r\n" +
                                   cacheLine(2));
        const SearchRun r = search(reports);
        EXPECT_EQ(r.exitCode, 1);
        const QJsonArray table = r.json.value(QStringLiteral("arp_table")).toArray();
        ASSERT_EQ(table.size(), 3) << run.size();
        EXPECT_EQ(table[0].toObject().value(QStringLiteral("ip")).toString(), QStringLiteral("198.18.0.10"));
        EXPECT_EQ(table[1].toObject().value(QStringLiteral("ip")).toString(), QStringLiteral("198.18.0.1"));
        EXPECT_EQ(table[2].toObject().value(QStringLiteral("ip")).toString(), QStringLiteral("198.18.0.2"));
        EXPECT_EQ(r.json.value(QStringLiteral("info")).toString(),
                  QStringLiteral("Total IP addresses found: 3                Total Kestrova devices found: 0"));
        EXPECT_EQ(r.json.value(QStringLiteral("messages")).toArray().size(), 0);
    }
}

// A stored report that is missing, not a regular file, or over 64 MB is a
// usage error (exit 2) naming the file, found before anything is read; the
// advice for the original system's capture does not apply to it.
TEST_F(BadInput, AStoredReportThatCannotBeReadIsAUsageErrorNamingIt)
{
    const QString ipconfig = reports + QStringLiteral("/ipconfig.txt");
    const QString arp = reports + QStringLiteral("/arp.txt");
    struct Case {
        const char *name;
        std::function<bool()> make;
        QString named;
        const char *why;
    } const cases[] = {
        {"empty folder", [&] { return QFile::remove(ipconfig) && QFile::remove(arp); }, ipconfig, "no such file"},
        {"arp report missing", [&] { return QFile::remove(arp); }, arp, "no such file"},
        {"fifo",
         [&] { return QFile::remove(ipconfig) && ::mkfifo(QFile::encodeName(ipconfig).constData(), 0600) == 0; },
         ipconfig, "not a regular file"},
        {"device node", [&] { return QFile::remove(arp) && QFile::link(QStringLiteral("/dev/zero"), arp); }, arp,
         "not a regular file"},
        {"folder", [&] { return QFile::remove(arp) && QDir().mkdir(arp); }, arp, "not a regular file"},
        // Sparse: nothing of it is ever read.
        {"over 64 MB", [&] { return QFile(ipconfig).resize((qint64(64) << 20) + 1); }, ipconfig, "larger than 64 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &file : {ipconfig, arp}) {
            QFile::remove(file);
            QDir().rmdir(file);
            ASSERT_TRUE(writeFile(file, QByteArray()));
        }
        ASSERT_TRUE(c.make());
        QProcess process;
        start(process, reports);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QStringLiteral("dezovirad: --reports: \"%1\": ").arg(c.named))) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.why))) << err.toStdString();
        EXPECT_FALSE(err.contains(kRunAsAdministrator)) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("Executing"))) << "the search ran";
        EXPECT_TRUE(leftInPrivateBase().isEmpty());
    }
}

// A report this user may not read, as a user other than root.
TEST_F(BadInput, AStoredReportThatMayNotBeReadIsAUsageErrorNamingIt)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    const QString ipconfig = reports + QStringLiteral("/ipconfig.txt");
    ASSERT_TRUE(writeFile(ipconfig, "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(ipconfig).constData(), 0600), 0);
    for (const QString &open : {temp.path(), reports}) ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(privateBase).constData(), 0777), 0);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), privateBase);
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral("unshare"));
    process.setArguments(QStringList{QStringLiteral("-n"), QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                     QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                     binaryPath(QStringLiteral("dezovirad"))} +
                         searchArguments(reports));
    process.start();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("dezovirad: --reports: \"%1\": ").arg(ipconfig))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("Permission denied"))) << err.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

// Host names of a stored report are looked up on this computer's network:
// the run says so on standard error.
TEST_F(BadInput, StoredReportsWithHostNamesSayWhereTheNamesComeFrom)
{
    const QString note = QStringLiteral(
        "dezovirad: host names are looked up by this computer's resolver (hosts file, DNS) on its network, not "
        "taken from the reports\n");
    writeReport("arp.txt", "\r\nInterface: 198.18.0.10 --- 0x2\r\n" + cacheLine(1));
    for (const bool names : {true, false}) {
        SCOPED_TRACE(names);
        QProcess process;
        QStringList args = searchArguments(reports);
        if (names) args.append(QStringLiteral("--host-names"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), privateBase);
        process.setProcessEnvironment(env);
        setProgram(process, args);
        process.start();
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(err.startsWith(note), names) << err.toStdString();
        EXPECT_EQ(err.count(QLatin1String("looked up by this computer's resolver")), names ? 1 : 0);
    }
}

// A reporter that never ends is stopped after 10 s; the console says so on
// standard error, and the search goes on.  The program runs as a copy
// beside a stand-in reporter that hangs on the arp report, in a network
// namespace of its own with one adapter (a veth pair), so that it has a
// network to search.
TEST_F(BadInput, AReporterThatHangsIsStoppedAndSaidSo)
{
    DZ_REQUIRE_NAMESPACES();
    const QString bin = temp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::copy(binaryPath(QStringLiteral("dezovirad")), bin + QStringLiteral("/dezovirad")));
    ASSERT_TRUE(dz::test::writeStandInReporter(bin + QStringLiteral("/dz-netreport"), temp.path(), reports, "arp"));
    writeReport("ipconfig.txt", "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), privateBase);
    process.setProcessEnvironment(env);
    const QStringList args{QStringLiteral("--search"), QStringLiteral("--no-arp-sweep"), QStringLiteral("--no-probe"),
                           QStringLiteral("--json")};
    process.setProgram(QStringLiteral("unshare"));
    process.setArguments(
        QStringList{QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("ip link set lo up && ip link add d0 type veth peer name d1 && "
                                   "ip addr add 198.18.0.10/24 dev d0 && ip link set d0 up && ip link set d1 up && "
                                   "exec \"$@\""),
                    QStringLiteral("sh"), bin + QStringLiteral("/dezovirad")} +
        args);
    dz::test::endWithTheTest(process);
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(
        err.contains(QStringLiteral("The network report (arp) did not finish within 10 s and was stopped; "
                                    "the search goes on with what it wrote.\n")))
        << err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    EXPECT_EQ(json.value(QStringLiteral("computer_ip")).toString(), QStringLiteral("198.18.0.10"));
    EXPECT_TRUE(dz::test::reportersLeft(temp.path()).isEmpty());
    EXPECT_TRUE(leftInPrivateBase().isEmpty());
}

// Host names and the hardware-address column of a report are untrusted
// text: the plain result shows control characters (C0, DEL, C1) and the
// bidirectional overrides as visible escapes, the JSON as \u escapes, and
// neither sends one raw to the terminal.  The names come from a hosts file
// of our own, bind-mounted over /etc/hosts in a private mount and network
// namespace.
TEST_F(BadInput, UntrustedTextReachesTheTerminalOnlyAsVisibleEscapes)
{
    DZ_REQUIRE_NAMESPACES();
    const QString hosts = temp.filePath(QStringLiteral("hosts"));
    ASSERT_TRUE(writeFile(hosts,
                          "198.18.0.31 evil\x1B]0;owned\x07name\n"
                          "198.18.0.32 evil\xE2\x80\xAEgnp.exe\n"
                          "198.18.0.34 csi\xC2\x9B"
                          "31mred\x7F\n"
                          "198.18.0.35 \xE2\x81\xA6isolated\xE2\x81\xA9\n"));
    writeReport("arp.txt",
                "\r\nInterface: 198.18.0.10 --- 0x2\r\n"
                "  198.18.0.31           02-00-00-00-00-31     dynamic\r\n"
                "  198.18.0.32           02-00-00-00-00-32     dynamic\r\n"
                "  198.18.0.33           \x1B"
                "c-00-11-22-33-44     dynamic\r\n"
                "  198.18.0.34           02-00-00-00-00-34     dynamic\r\n"
                "  198.18.0.35           02-00-00-00-00-35     dynamic\r\n");
    auto run = [&](bool json) {
        QStringList args{QStringLiteral("--search"), QStringLiteral("--reports"), reports, QStringLiteral("--no-probe"),
                         QStringLiteral("--host-names")};
        if (json) args.append(QStringLiteral("--json"));
        return dz::test::runCommand(
            QStringLiteral("unshare"),
            QStringList{QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --make-rprivate / && mount --bind \"$1\" /etc/hosts && shift && "
                                       "exec \"$@\""),
                        QStringLiteral("sh"), hosts, binaryPath(QStringLiteral("dezovirad"))} +
                args,
            60000);
    };
    auto rawControls = [](const QByteArray &bytes) {
        QStringList found;
        for (const QChar c : QString::fromUtf8(bytes)) {
            const ushort u = c.unicode();
            const bool layout = u == '\n' || u == '\t';
            if ((u < 0x20 && !layout) || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) ||
                (u >= 0x2066 && u <= 0x2069))
                found.append(QString::number(u, 16));
        }
        return found;
    };

    const dz::test::CommandResult plain = run(false);
    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.exitCode, 1) << plain.err.toStdString();
    EXPECT_EQ(rawControls(plain.out), QStringList()) << plain.out.toStdString();
    EXPECT_EQ(rawControls(plain.err), QStringList()) << plain.err.toStdString();
    const QString out = QString::fromUtf8(plain.out);
    for (const char *line :
         // The maker's name follows as a last column; a hardware address that
         // is none has no maker.
         {"198.18.0.31\t02-00-00-00-00-31\t\tevil\\x1B]0;owned\\x07name\tLocally administered\n",
          "198.18.0.32\t02-00-00-00-00-32\t\tevil\\u202Egnp.exe\tLocally administered\n",
          "198.18.0.33\t\\x1Bc-00-11-22-33-44\t\t\n",
          "198.18.0.34\t02-00-00-00-00-34\t\tcsi\\x9B31mred\\x7F\tLocally administered\n",
          "198.18.0.35\t02-00-00-00-00-35\t\t\\u2066isolated\\u2069\tLocally administered\n"})
        EXPECT_TRUE(out.contains(QLatin1String(line))) << line << "\n" << out.toStdString();

    // The JSON keeps the text, escaped.
    const dz::test::CommandResult json = run(true);
    ASSERT_TRUE(json.finished);
    EXPECT_EQ(rawControls(json.out), QStringList());
    const QJsonArray list = QJsonDocument::fromJson(json.out).object().value(QStringLiteral("address_list")).toArray();
    EXPECT_TRUE(list.contains(QStringLiteral("198.18.0.32\t02-00-00-00-00-32\t\tevil\u202Egnp.exe")))
        << json.out.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("198.18.0.34\t02-00-00-00-00-34\t\tcsi\u009B31mred\u007F")))
        << json.out.toStdString();
}

TEST_F(BadInput, AReportSavedAsUtf16ReadsLikeItsUtf8Copy)
{
    const QString pairs[] = {QStringLiteral("two_adapters"), QStringLiteral("dual_stack"), QStringLiteral("german")};
    for (const QString &pair : pairs) {
        SCOPED_TRACE(pair.toStdString());
        const SearchRun utf8 = search(dataPath(QStringLiteral("reports/") + pair));
        ASSERT_FALSE(utf8.json.isEmpty());
        ASSERT_FALSE(utf8.json.value(QStringLiteral("arp_table")).toArray().isEmpty());
        const struct {
            QStringConverter::Encoding encoding;
            QByteArray mark;
        } forms[] = {{QStringConverter::Utf16LE, "\xFF\xFE"},
                     {QStringConverter::Utf16BE, "\xFE\xFF"},
                     {QStringConverter::Utf8, "\xEF\xBB\xBF"},
                     // As saved without a byte-order mark.
                     {QStringConverter::Utf16LE, QByteArray()},
                     {QStringConverter::Utf16BE, QByteArray()}};
        for (const auto &form : forms) {
            for (const char *name : {"ipconfig.txt", "arp.txt"}) {
                QFile stored(dataPath(QStringLiteral("reports/") + pair + QLatin1Char('/') + QLatin1String(name)));
                ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
                QStringEncoder encode(form.encoding);
                writeReport(name, form.mark + QByteArray(encode(QString::fromUtf8(stored.readAll()))));
            }
            const SearchRun other = search(reports);
            EXPECT_EQ(other.exitCode, utf8.exitCode);
            EXPECT_EQ(other.json, utf8.json) << form.mark.toHex().toStdString();
        }
    }
}

TEST_F(BadInput, AnUnusableTmpdirGivesAFolderInTheSystemTemporaryFolder)
{
    // The search ends; the capture it read shows the private folder worked.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.filePath(QStringLiteral("no/such/folder")));
    process.setProcessEnvironment(env);
    writeReport("ipconfig.txt", "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n");
    setProgram(process, searchArguments(reports));
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    const QJsonObject json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    EXPECT_EQ(json.value(QStringLiteral("computer_ip")).toString(), QStringLiteral("198.18.0.10"));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("no"))));
}

TEST_F(BadInput, NoPrivateFolderAtAllIsSaidOnStandardError)
{
    DZ_REQUIRE_NAMESPACES();
    // A mount namespace in which the system's temporary folder is read-only,
    // and a TMPDIR that names no folder.
    const QString script = QStringLiteral(
        "mount --make-rprivate / && mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && "
        "TMPDIR=/no/such/folder exec \"$@\"");
    const dz::test::CommandResult r = dz::test::runCommand(
        QStringLiteral("unshare"),
        QStringList{QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                    QStringLiteral("sh"), binaryPath(QStringLiteral("dezovirad"))} +
            searchArguments(reports),
        60000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(r.err).startsWith(QStringLiteral("dezovirad: Cannot create a private temporary "
                                                           "folder in /tmp: ")))
        << r.err.toStdString();
}

TEST_F(BadInput, AnEndRequestEndsALongReadAtOnceAndLeavesNoFolder)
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
TEST_F(BadInput, EveryCatchableTerminatingSignalEndsLikeSigterm)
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
TEST_F(BadInput, TheReporterEndsWithTheProgram)
{
    const QString bin = temp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::copy(binaryPath(QStringLiteral("dezovirad")), bin + QStringLiteral("/dezovirad")));
    ASSERT_TRUE(
        dz::test::writeStandInReporter(bin + QStringLiteral("/dz-netreport"), temp.path(), reports, "ipconfig"));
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
        const QStringList args{bin + QStringLiteral("/dezovirad"), QStringLiteral("--search"),
                               QStringLiteral("--no-arp-sweep"), QStringLiteral("--no-probe")};
        if (geteuid() == 0) {
            process.setProgram(QStringLiteral("unshare"));  // unshare becomes the program
            process.setArguments(QStringList{QStringLiteral("-n")} + args);
        } else {
            process.setProgram(args.first());
            process.setArguments(args.mid(1));
        }
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(temp.filePath(QStringLiteral("started-ipconfig"))) && clock.elapsed() < 30000)
            QThread::msleep(10);
        ASSERT_FALSE(dz::test::reportersLeft(temp.path()).isEmpty());
        for (const int signal : c.sent) ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        clock.restart();
        while (!dz::test::reportersLeft(temp.path()).isEmpty() && clock.elapsed() < 5000) QThread::msleep(10);
        EXPECT_TRUE(dz::test::reportersLeft(temp.path()).isEmpty())
            << dz::test::reportersLeft(temp.path()).join(QLatin1Char(' ')).toStdString();
        for (const QString &pid : dz::test::reportersLeft(temp.path())) ::kill(pid.toInt(), SIGKILL);
        QFile::remove(temp.filePath(QStringLiteral("pids")));
    }
}

TEST_F(BadInput, ASecondEndRequestEndsTheProcessAtOnce)
{
    writeReport("ipconfig.txt", manyCacheLines(10 << 20));
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheFirstRead(process));
    // Stopped, the process gets both requests pending and takes them one
    // right after the other, before its event loop can act on the first.
    const pid_t pid = pid_t(process.processId());
    ::kill(pid, SIGSTOP);
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(process.exitCode() == 128 + SIGINT || process.exitCode() == 128 + SIGTERM) << process.exitCode();
    EXPECT_FALSE(process.readAllStandardError().contains("Search ended."));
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

class StageEnds : public BadInput, public ::testing::WithParamInterface<StageEnd> {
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
        ASSERT_TRUE(
            dz::test::writeStandInReporter(bin + QStringLiteral("/dz-netreport"), temp.path(), reports, c.hangs));
        resolvConf = temp.filePath(QStringLiteral("resolv.conf"));
        ASSERT_TRUE(writeFile(resolvConf, "nameserver 198.18.0.99\noptions timeout:30 attempts:1\n"));
    }

    void start(QProcess &process, const StageEnd &c)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), privateBase);
        process.setProcessEnvironment(env);
        const QString setup = QStringLiteral(
            "ip link set lo up && ip link add d0 type veth peer name d1 && ip addr add 198.18.0.10/24 dev d0 && "
            "ip link set d0 up && ip link set d1 up && mount --make-rprivate / && mount --bind \"$1\" /etc/resolv.conf "
            "&& shift && "
            "exec \"$@\"");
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
        dz::test::endWithTheTest(process);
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
    EXPECT_TRUE(dz::test::reportersLeft(temp.path()).isEmpty())
        << dz::test::reportersLeft(temp.path()).join(QLatin1Char(' ')).toStdString();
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
    dz::test::CaseName());
