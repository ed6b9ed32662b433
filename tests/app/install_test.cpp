// The installed program: `cmake --install` of this build into a temporary
// prefix, the files a desktop needs at their places, and the installed
// program finding its reporter and documents from there.
#include "support/named_cases.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace {

DZ_NAMED_CASE_PRINTER

using dz::test::runCommand;

// One installation for the whole suite: installing is the slow part.
class Installed : public ::testing::Test {
protected:
    // Runs once before the first test of every fixture derived from Installed, so the
    // parameterised cases and the plain tests share one installation, with a 60-second limit.
    static void SetUpTestSuite()
    {
        // The folder is created on the heap because it must outlive single tests, and it is
        // deleted only in TearDownTestSuite.
        temp = new QTemporaryDir;
        prefix = temp->filePath(QStringLiteral("usr"));
        // The result is stored rather than asserted here, so each test reports a failed
        // installation through SetUp with the command's output.
        install = runCommand(
            QStringLiteral(DZ_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(DZ_BINARY_DIR), QStringLiteral("--prefix"), prefix}, 60000);
    }
    static void TearDownTestSuite()
    {
        delete temp;
        temp = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(install.ok()) << install.out.toStdString() << install.err.toStdString(); }

    // Joins a path below the prefix with a slash; relative must not start with one.
    static QString path(const QString &relative) { return prefix + QLatin1Char('/') + relative; }

    static QTemporaryDir *temp;
    static QString prefix;
    static dz::test::CommandResult install;
};

QTemporaryDir *Installed::temp = nullptr;
QString Installed::prefix;
dz::test::CommandResult Installed::install;

struct InstalledFile {
    const char *name;
    const char *path;  // below the prefix
    bool executable;
    // Compared with startsWith against the first 16 bytes read, so a magic longer than 16 bytes
    // could never match.
    const char *magic;  // the file's first bytes
};

class InstalledFiles : public Installed, public ::testing::WithParamInterface<InstalledFile> {};

TEST_P(InstalledFiles, ArePresentWithTheirKind)
{
    const InstalledFile f = GetParam();
    const QFileInfo info(path(QString::fromUtf8(f.path)));
    // isFile fails both for a missing path and for a folder installed where a file should be.
    ASSERT_TRUE(info.isFile()) << f.path;
    EXPECT_EQ(info.isExecutable(), f.executable) << f.path;
    QFile file(info.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(16).startsWith(QByteArray(f.magic))) << f.path;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, InstalledFiles,
    ::testing::Values(InstalledFile{"program", "bin/dezovirad", true,
                                    "\x7f"
                                    "ELF"},
                      InstalledFile{"reporter", "libexec/dezovirad/dz-netreport", true,
                                    "\x7f"
                                    "ELF"},
                      InstalledFile{"frame_listener", "libexec/dezovirad/dz-arplisten", true,
                                    "\x7f"
                                    "ELF"},
                      InstalledFile{"user_guide", "share/dezovirad/Kestrova Device Dezovirad.pdf", false, "%PDF-"},
                      InstalledFile{"maker_page", "share/dezovirad/Orvalis.pdf", false, "%PDF-"},
                      InstalledFile{"desktop_entry", "share/applications/dezovirad.desktop", false, "[Desktop Entry]"},
                      InstalledFile{"scalable_icon", "share/icons/hicolor/scalable/apps/dezovirad.svg", false, "<?xml"},
                      InstalledFile{"manual_page", "share/man/man1/dezovirad.1.gz", false, "\x1f\x8b"},
                      InstalledFile{"copyright", "share/doc/dezovirad/copyright", false, "Format:"},
                      InstalledFile{"changelog", "share/doc/dezovirad/changelog.gz", false, "\x1f\x8b"}),
    dz::test::CaseName());

TEST_F(Installed, PngIconsHaveTheSizeOfTheirFolder)
{
    // Each size names its folder, for example 48 gives share/icons/hicolor/48x48/apps.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image(path(QStringLiteral("share/icons/hicolor/%1x%1/apps/dezovirad.png").arg(size)));
        // An icon that is missing or cannot be read gives a null image whose size does not match.
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        // The picture is drawn, not an empty square: its centre is opaque.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST_F(Installed, DesktopEntryNamesTheInstalledProgramAndIcon)
{
    // QSettings reads the entry as an INI file; its keys are read inside the group named by the
    // bracketed header.
    QSettings entry(path(QStringLiteral("share/applications/dezovirad.desktop")), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Kestrova Device Dezovirad"));
    EXPECT_FALSE(entry.value(QStringLiteral("GenericName")).toString().isEmpty());
    EXPECT_FALSE(entry.value(QStringLiteral("Comment")).toString().isEmpty());
    // Exec is taken as a name inside bin, so the check fails if Exec holds an absolute path or
    // carries arguments.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("bin/") + entry.value(QStringLiteral("Exec")).toString())));
    // Icon is expected to be a bare name that, with .svg added, names the scalable icon installed
    // under the prefix.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg")
                                           .arg(entry.value(QStringLiteral("Icon")).toString()))));
}

TEST_F(Installed, DesktopEntryPassesTheValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The test is skipped rather than failed when the validator is not on the PATH.
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    const auto r = runCommand(validator, {path(QStringLiteral("share/applications/dezovirad.desktop"))});
    EXPECT_TRUE(r.ok()) << r.out.toStdString() << r.err.toStdString();
    // Error lines in the output are checked separately from the exit status.
    EXPECT_FALSE(r.out.contains("error:")) << r.out.toStdString();
}

TEST_F(Installed, ProgramSearchesStoredReports)
{
    const QString program = path(QStringLiteral("bin/dezovirad"));
    // The version line must match exactly, including the trailing newline.
    const auto version = runCommand(program, {QStringLiteral("--version")});
    EXPECT_TRUE(version.ok());
    EXPECT_EQ(version.out, QByteArray("dezovirad " DZ_PROJECT_VERSION "\n"));

    // Reads the stored reports from the test data folder instead of asking the system, and prints
    // JSON.
    const auto search = runCommand(program, {QStringLiteral("--search"), QStringLiteral("--reports"),
                                             dz::test::dataPath(QStringLiteral("reports/newer_preferred")),
                                             QStringLiteral("--no-probe"), QStringLiteral("--json")});
    ASSERT_TRUE(search.finished);
    EXPECT_EQ(search.exitCode, 0);  // not probed: the devices recognised in the cache count
    const QJsonObject doc = QJsonDocument::fromJson(search.out).object();
    EXPECT_EQ(doc.value(QStringLiteral("computer_ip")).toString(), QStringLiteral("192.168.1.10"));
    int known = 0;
    // Counts the ARP rows whose known flag is true; a missing flag counts as false.
    for (const QJsonValue row : doc.value(QStringLiteral("arp_table")).toArray())
        known += row.toObject().value(QStringLiteral("known")).toBool() ? 1 : 0;
    EXPECT_EQ(known, 6);
}

// The installed program starts its reporter from libexec: in a private network
// namespace with one adapter (a veth pair), a search without sweep and probe shows
// that adapter's address, which only the reporter can have read.
TEST_F(Installed, ProgramFindsItsReporter)
{
    DZ_REQUIRE_NAMESPACES();
    // unshare --net starts the shell in a new network namespace; it brings up loopback, creates
    // the veth pair, gives dz0 a /24 address and execs the program, which sh -c receives as $0.
    const auto r = runCommand(
        QStringLiteral("unshare"),
        {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("ip link set lo up && ip link add dz0 type veth peer name dz1 && ip link set dz1 up && "
                        "ip addr add 198.18.0.10/24 dev dz0 && "
                        "ip link set dz0 up && exec \"$0\" --search --no-arp-sweep --no-probe --json"),
         path(QStringLiteral("bin/dezovirad"))},
        60000);
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(doc.value(QStringLiteral("computer_ip")).toString(), QStringLiteral("198.18.0.10"))
        << r.err.toStdString();
    // The /24 prefix given to dz0 corresponds to this mask.
    EXPECT_EQ(doc.value(QStringLiteral("subnet_mask")).toString(), QStringLiteral("255.255.255.0"));
}

}  // namespace
