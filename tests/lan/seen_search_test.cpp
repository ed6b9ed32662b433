// New since the last search, in scenario LANs: the second search of a
// network marks the device added since as new and the one that changed its
// address as moved, and nothing otherwise; --forget clears the memory, and
// searches of stored reports neither read nor write it.
#include "lan/scenario_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace dz::test {
namespace {

const QString kBefore = QStringLiteral(
    "host 198.18.0.10/24 gateway 198.18.0.1\n"
    "resolver none\n"
    "198.18.0.1   02:00:00:00:00:01  -  \n"
    "198.18.0.22  00:18:31:00:00:22  -  80=hold\n"
    "198.18.0.50  02:00:00:00:00:50  -  80=hold\n");
// A Corvane WiFi stick joined, the printer took another address.
const QString kAfter = QStringLiteral(
    "host 198.18.0.10/24 gateway 198.18.0.1\n"
    "resolver none\n"
    "198.18.0.1   02:00:00:00:00:01  -  \n"
    "198.18.0.22  00:18:31:00:00:22  -  80=hold\n"
    "198.18.0.26  a0:f3:c1:00:00:26  -  80=hold\n"
    "198.18.0.51  02:00:00:00:00:50  -  80=hold\n");

Scenario parsed(const QString &text)
{
    Scenario s;
    QString error;
    if (!Scenario::parse(text, s, error)) ADD_FAILURE() << error.toStdString();
    return s;
}

// "ip: new" or "ip: moved from X" for every marked entry of a JSON list.
QStringList marks(const QJsonObject &o, const char *list)
{
    QStringList found;
    for (const QJsonValue &v : o.value(QLatin1String(list)).toArray()) {
        const QJsonObject e = v.toObject();
        const QString ip = e.value(QStringLiteral("ip")).toString();
        if (e.contains(QStringLiteral("new"))) {
            EXPECT_EQ(e.value(QStringLiteral("new")), QJsonValue(true));
            found << ip + QStringLiteral(": new");
        }
        if (e.contains(QStringLiteral("moved_from")))
            found << ip + QStringLiteral(": moved from ") + e.value(QStringLiteral("moved_from")).toString();
    }
    return found;
}

class SeenSearch : public ScenarioLanFixture {
protected:
    void SetUp() override
    {
        ScenarioLanFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(data.isValid());
        // The program started in the LAN inherits it.
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    }
    QString memoryFile() const { return data.path() + QStringLiteral("/dezovirad/last-search.json"); }
    SearchRun search(const QStringList &args = {QStringLiteral("--quick")})
    {
        EXPECT_TRUE(lan->flushNeighbours());
        SearchRun run = lan->runSearch(args);
        EXPECT_TRUE(run.command.finished) << run.command.err.toStdString();
        EXPECT_EQ(run.jsonError, QString()) << run.command.out.toStdString() << run.command.err.toStdString();
        return run;
    }
    bool rebuild(const QString &text)
    {
        lan.reset();
        return build(parsed(text));
    }
    QTemporaryDir data;
};

TEST_F(SeenSearch, SecondSearchMarksTheAddedDeviceNewAndTheMovedOneMoved)
{
    if (!rebuild(kBefore)) return;
    const SearchRun first = search();
    EXPECT_EQ(marks(first.json, "devices"), QStringList()) << "the first search of a network marks nothing";
    EXPECT_EQ(marks(first.json, "arp_table"), QStringList());
    ASSERT_TRUE(QFile::exists(memoryFile()));

    const SearchRun same = search();
    EXPECT_EQ(marks(same.json, "devices"), QStringList());
    EXPECT_EQ(marks(same.json, "arp_table"), QStringList());

    if (!rebuild(kAfter)) return;
    const SearchRun after = search();
    // The Corvane's three rows (port 80, and 8001 and 8002 without a connection).
    EXPECT_EQ(marks(after.json, "devices"), QStringList(3, QStringLiteral("198.18.0.26: new")));
    EXPECT_EQ(marks(after.json, "arp_table"),
              (QStringList{QStringLiteral("198.18.0.26: new"), QStringLiteral("198.18.0.51: moved from 198.18.0.50")}));

    // Once seen, nothing is new any more.
    const SearchRun again = search();
    EXPECT_EQ(marks(again.json, "arp_table"), QStringList());
}

TEST_F(SeenSearch, ForgetClearsTheMemory)
{
    if (!rebuild(kBefore)) return;
    search();
    ASSERT_TRUE(QFile::exists(memoryFile()));

    const CommandResult forget =
        runCommand(binaryPath(QStringLiteral("dezovirad")), {QStringLiteral("--forget")}, 30000);
    EXPECT_EQ(forget.exitCode, 0) << forget.err.toStdString();
    EXPECT_FALSE(QFile::exists(memoryFile()));

    if (!rebuild(kAfter)) return;
    const SearchRun after = search();
    EXPECT_EQ(marks(after.json, "arp_table"), QStringList()) << "a forgotten network is searched as for the first time";
}

TEST_F(SeenSearch, StoredReportsNeitherReadNorWriteTheMemory)
{
    if (!rebuild(kBefore)) return;
    search();
    QFile file(memoryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();

    const CommandResult r = runCommand(
        binaryPath(QStringLiteral("dezovirad")),
        {QStringLiteral("--search"), QStringLiteral("--reports"), dataPath(QStringLiteral("reports/newer_preferred")),
         QStringLiteral("--no-probe"), QStringLiteral("--json")},
        30000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("\"new\"")) << r.out.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kept);
}

}  // namespace
}  // namespace dz::test
