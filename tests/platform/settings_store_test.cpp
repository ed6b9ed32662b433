#include "platform/settings_store.h"

#include "app/frm_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

using namespace dz;

namespace {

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
