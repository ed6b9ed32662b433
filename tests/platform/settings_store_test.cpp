#include "platform/settings_store.h"
#include "form/mem_form.h"

#include "app/frm_main.h"
#include "support/named_cases.h"
#include "support/test_support.h"

#include <sys/fsuid.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <functional>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

class Settings : public test::FormTest {
protected:
    QString file() const { return temp.filePath(QStringLiteral("config/Orvalis.ini")); }
    QString read(const QString &key, const QString &fallback = QStringLiteral("default"))
    {
        return SettingsStore(file()).get(QStringLiteral("Orvalis"), QStringLiteral("startup"), key, fallback);
    }
};

}  // namespace

TEST_F(Settings, MissingValuesGiveTheDefaultAndWritesSurviveANewStore)
{
    EXPECT_EQ(read(QStringLiteral("CustomPort"), QStringLiteral("0")), QStringLiteral("0"));
    SettingsStore store(file());
    EXPECT_TRUE(store.save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("CustomPort"),
                           QStringLiteral("1")));
    EXPECT_TRUE(store.save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("CustomPortVal"),
                           QStringLiteral(" abc, 80;x=y ")));
    EXPECT_EQ(read(QStringLiteral("CustomPort")), QStringLiteral("1"));
    EXPECT_EQ(read(QStringLiteral("CustomPortVal")), QStringLiteral(" abc, 80;x=y "));
    QFile ini(file());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[startup]"));
}

TEST_F(Settings, AnUnreadableStoreGivesTheDefaults)
{
    QDir().mkpath(file());  // a folder where the file should be
    EXPECT_EQ(read(QStringLiteral("CustomPort"), QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_FALSE(SettingsStore(file()).save(QStringLiteral("Orvalis"), QStringLiteral("startup"),
                                            QStringLiteral("CustomPort"), QStringLiteral("1")));
}

TEST_F(Settings, AFailedWriteLosesNothingElse)
{
    SettingsStore store(file());
    ASSERT_TRUE(store.save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("CustomPortVal"),
                           QStringLiteral("8080")));
    // The folder can no longer take the new file that a write makes.
    const QString folder = QFileInfo(file()).absolutePath();
    ASSERT_TRUE(QFile::rename(folder, folder + QStringLiteral(".moved")));
    ASSERT_TRUE(test::writeFile(folder, "not a folder"));
    EXPECT_FALSE(store.save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("CustomPort"),
                            QStringLiteral("1")));
    QFile::remove(folder);
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral(".moved"), folder));
    EXPECT_EQ(read(QStringLiteral("CustomPortVal")), QStringLiteral("8080"));
}

struct StoredPort {
    const char *stored;
    int value;
};

class CustomPortSetting : public Settings, public ::testing::WithParamInterface<StoredPort> {};

TEST_P(CustomPortSetting, IsReadAsAWholeNumberElseZero)
{
    ASSERT_TRUE(SettingsStore(file()).save(QStringLiteral("Orvalis"), QStringLiteral("startup"),
                                           QStringLiteral("CustomPort"), QString::fromLatin1(GetParam().stored)));
    SettingsStore store(file());
    MemForm form;
    FrmMain main(form, store);
    main.Form_Load();
    EXPECT_EQ(form.chkNewPort->value(), GetParam().value) << GetParam().stored;
    EXPECT_EQ(form.txtNewPort->text(), QString());
    EXPECT_EQ(form.frmMain->outerHeightTwips(), kBasicHeightTwips);
    EXPECT_EQ(form.frmMain->caption(), QStringLiteral("Kestrova Device Dezovirad   ver 1.20"));
}

INSTANTIATE_TEST_SUITE_P(Values, CustomPortSetting,
                         ::testing::Values(StoredPort{"1", 1}, StoredPort{"0", 0}, StoredPort{"abc", 0},
                                           StoredPort{"1.5", 0}, StoredPort{"", 0}, StoredPort{" 1 ", 1}));

namespace {

// File access checked as an ordinary user also when the tests run as root:
// a file system uid other than 0 drops root's right to read and write any
// file, for this thread, until it is set back.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (::geteuid() == 0) previous_ = ::setfsuid(kNobody);
    }
    ~AsOrdinaryUser()
    {
        if (previous_ >= 0) ::setfsuid(uid_t(previous_));
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    int previous_ = -1;
};

// A settings file the program cannot use as it is.  The window starts with
// what it can read (else the defaults) and says nothing; a click on
// chkNewPort and leaving txtNewPort work as ever in the window, and the file
// keeps what it held: a save is refused rather than overwrite a file that
// could not be read (a corrupt one included).
struct StoreFault {
    const char *name;
    std::function<bool(const QString &file)> spoil;
    int customPort;             // chkNewPort after the start
    const char *customPortVal;  // txtNewPort after the start
};

const QByteArray kStored = "[startup]\nCustomPort=1\nCustomPortVal=8080\n";

class StoreFaults : public Settings, public ::testing::WithParamInterface<StoreFault> {};

TEST_P(StoreFaults, StartWithDefaultsAndLoseNothing)
{
    const StoreFault &fault = GetParam();
    const QString folder = QFileInfo(file()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Everyone may pass and write the folders: only the file's own state counts.
    for (const QString &dir : {temp.path(), folder})
        ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(fault.spoil(file()));
    const QFileInfo before(file());
    const QByteArray bytesBefore = before.isFile() ? [&] {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }() : QByteArray();

    {
        AsOrdinaryUser user;
        SettingsStore store(file());
        MemForm form;
        FrmMain main(form, store);
        main.Form_Load();
        EXPECT_EQ(form.chkNewPort->value(), fault.customPort);
        EXPECT_EQ(form.txtNewPort->text(), QLatin1String(fault.customPortVal));
        EXPECT_EQ(form.frmMain->caption(), QStringLiteral("Kestrova Device Dezovirad   ver 1.20"));

        form.chkNewPort->setValue(form.chkNewPort->value() == 1 ? 0 : 1);
        main.chkNewPort_Click();
        form.txtNewPort->setText(QStringLiteral("9090"));
        main.txtNewPort_LostFocus();
        EXPECT_TRUE(messages.messages().isEmpty());
    }
    if (before.isFile()) {
        QFile after(file());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytesBefore);
    } else {
        EXPECT_TRUE(QFileInfo(file()).isDir());
    }
}

bool writeSettings(const QString &file, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    return test::writeFile(file, bytes) && QFile::setPermissions(file, permissions);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StoreFaults,
    ::testing::Values(
        StoreFault{"Unreadable", [](const QString &f) { return writeSettings(f, kStored, QFileDevice::WriteOwner); }, 0,
                   ""},
        StoreFault{"ReadOnly",
                   [](const QString &f) {
                       return writeSettings(f, kStored,
                                            QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
                   },
                   1, "8080"},
        StoreFault{"Corrupt",
                   [](const QString &f) {
                       return writeSettings(f, QByteArray("\x00\xff\xfe[startup\n=\n\x01\x02CustomPort\n", 26),
                                            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther);
                   },
                   0, ""},
        StoreFault{"AFolder", [](const QString &f) { return QDir().mkpath(f); }, 0, ""}),
    dz::test::CaseName());

}  // namespace
