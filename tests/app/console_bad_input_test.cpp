// The console search on stored reports that are large, odd or not files at
// all.  Every run reads stored reports and skips the probe; as root it runs in
// a network namespace of its own with no interface up, so nothing can leave
// the machine.
#include "app/console_search_fixture.h"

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

namespace dz::test {
namespace {

using BadInput = ConsoleSearchTest;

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
    ASSERT_TRUE(writeStandInReporter(bin + QStringLiteral("/dz-netreport"), temp.path(), reports, "arp"));
    writeReport("ipconfig.txt", "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), privateBase);
    process.setProcessEnvironment(env);
    const QStringList args{QStringLiteral("--search"), QStringLiteral("--no-arp-sweep"), QStringLiteral("--no-probe"),
                           QStringLiteral("--json")};
    process.setProgram(QStringLiteral("unshare"));
    process.setArguments(QStringList{QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                                     kOneAdapterSetup + QStringLiteral("exec \"$@\""), QStringLiteral("sh"),
                                     bin + QStringLiteral("/dezovirad")} +
                         args);
    endWithTheTest(process);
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
    EXPECT_TRUE(reportersLeft(temp.path()).isEmpty());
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
        return runCommand(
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

    const CommandResult plain = run(false);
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
    const CommandResult json = run(true);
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
    const CommandResult r =
        runCommand(QStringLiteral("unshare"),
                   QStringList{QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                               script, QStringLiteral("sh"), binaryPath(QStringLiteral("dezovirad"))} +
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

}  // namespace dz::test
