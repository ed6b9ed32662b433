// The quick search in scenario LANs: the same result as the normal search,
// late ARP replies within and past what it waits for, and the whole-subnet
// sweep of a /23 counted outside the program.
#include "lan/scenario_fixture.h"
#include "support/named_cases.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace dz::test {
namespace {

QString scenarioText(const QString &name)
{
    QFile f(QStringLiteral(DZ_LAN_SCENARIOS_DIR "/%1.txt").arg(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

Scenario parsed(const QString &text)
{
    Scenario s;
    QString error;
    if (!Scenario::parse(text, s, error)) ADD_FAILURE() << error.toStdString();
    return s;
}

QStringList column(const QJsonObject &o, const char *key, const char *field)
{
    QStringList values;
    for (const QJsonValue &v : o.value(QLatin1String(key)).toArray())
        values << v.toObject().value(QLatin1String(field)).toString();
    return values;
}

QString stageNote(const QJsonObject &o, const QString &stage)
{
    for (const QJsonValue &v : o.value(QStringLiteral("stage_times")).toArray())
        if (v.toObject().value(QStringLiteral("stage")).toString() == stage)
            return v.toObject().value(QStringLiteral("note")).toString();
    return QString();
}

class QuickSearch : public ScenarioLanFixture {
protected:
    // A fresh search: the host's cache flushed first.
    SearchRun search(const QStringList &args, bool trace = false)
    {
        EXPECT_TRUE(lan->flushNeighbours());
        SearchRun run = lan->runSearch(args, trace);
        EXPECT_TRUE(run.command.finished) << run.command.err.toStdString();
        EXPECT_EQ(run.jsonError, QString()) << run.command.out.toStdString() << run.command.err.toStdString();
        return run;
    }
};

// ---- the same result as the normal search ----------------------------------

struct EqualCase {
    std::string name;
    QString scenario;
    QStringList args;
};

// Every scenario file of the tests in the advanced view (address list), and
// the first ones once more with host names and a custom port (retries, the
// chain's custom port first).
std::vector<EqualCase> equalCases()
{
    std::vector<EqualCase> cases;
    const QStringList files = QDir(QStringLiteral(DZ_LAN_SCENARIOS_DIR)).entryList({QStringLiteral("*.txt")});
    for (const QString &file : files) {
        const QString name = file.chopped(4);
        cases.push_back({name.toStdString(), name, {QStringLiteral("--advanced")}});
        cases.push_back({name.toStdString() + "_names_custom_port",
                         name,
                         {QStringLiteral("--host-names"), QStringLiteral("--custom-port"), QStringLiteral("8899")}});
    }
    return cases;
}

class QuickSearchEqualsNormal : public QuickSearch, public ::testing::WithParamInterface<EqualCase> {};

TEST_P(QuickSearchEqualsNormal, OnTheSameLan)
{
    const EqualCase &c = GetParam();
    if (!build(parsed(scenarioText(c.scenario)))) return;
    const SearchRun normal = search(c.args);
    const SearchRun quick = search(c.args + QStringList{QStringLiteral("--quick")});
    std::cout << c.name << ": normal search " << normal.elapsedMs << " ms, quick search " << quick.elapsedMs << " ms\n";
    EXPECT_EQ(quick.command.exitCode, normal.command.exitCode);
    // Nothing in the documents is timing: they must be equal as they are.
    EXPECT_EQ(QJsonDocument(quick.json).toJson().toStdString(), QJsonDocument(normal.json).toJson().toStdString());
    EXPECT_LT(quick.elapsedMs, normal.elapsedMs);
    // No status pause in the quick search.
    EXPECT_FALSE(quick.command.err.contains("Refreshing ARP Table")) << quick.command.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, QuickSearchEqualsNormal, ::testing::ValuesIn(equalCases()), CaseName());

// ---- late ARP replies --------------------------------------------------------

TEST_F(QuickSearch, ADeviceAnsweringArpLateIsFoundWithinTheQuietInterval)
{
    const Scenario scenario =
        parsed(QStringLiteral("host 198.18.0.10/24 gateway 198.18.0.1\n"
                              "198.18.0.1   02:00:00:00:00:01  -\n"
                              "198.18.0.21  ac:cf:23:00:00:21  -  80=hold 8000=hold arpdelay=300ms\n"
                              "198.18.0.22  00:18:31:00:00:22  -  80=hold arpdelay=6000ms\n"));
    if (!build(scenario)) return;
    const SearchRun run = search({QStringLiteral("--quick"), QStringLiteral("--stage-times")});
    EXPECT_EQ(run.command.exitCode, 0) << run.command.err.toStdString();

    // The device 300 ms late is in the table and probed; the one 6 s late,
    // past the bound of the wait, is not.
    const QStringList table = column(run.json, "arp_table", "ip");
    EXPECT_TRUE(table.contains(QStringLiteral("198.18.0.21"))) << table.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(table.contains(QStringLiteral("198.18.0.22"))) << table.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(column(run.json, "devices", "ip"),
              QStringList({QStringLiteral("198.18.0.21"), QStringLiteral("198.18.0.21")}));
    EXPECT_EQ(column(run.json, "devices", "port"), QStringList({QStringLiteral("80"), QStringLiteral("8000")}))
        << run.command.err.toStdString();
    EXPECT_EQ(stageNote(run.json, QStringLiteral("arp settle")), QStringLiteral("2 swept addresses resolved"))
        << run.command.err.toStdString();
}

// ---- visits started while the network answers -----------------------------

// A device that answers ARP at once and is gone from the host's cache before
// the read (its cable pulled, its entry deleted), while a device answering
// 300 ms late keeps the quick search waiting: its visit has started, and
// neither search shows it among the devices the read found.
TEST_F(QuickSearch, ADeviceThatResolvesEarlyAndVanishesBeforeTheReadIsDropped)
{
    const Scenario scenario =
        parsed(QStringLiteral("host 198.18.0.10/24 gateway 198.18.0.1\n"
                              "198.18.0.1   02:00:00:00:00:01  -\n"
                              "198.18.0.21  00:18:31:00:00:21  -  80=hold\n"
                              "198.18.0.22  00:06:66:00:00:22  -  80=hold\n"
                              "198.18.0.23  00:08:dc:00:00:23  -  80=hold arpdelay=300ms\n"));
    if (!build(scenario)) return;
    const QString vanishing = QStringLiteral("198.18.0.22");

    // Runs a search while a watcher takes the device away as soon as the
    // host's cache holds its hardware address.
    auto searchWhileItVanishes = [&](const QStringList &args) {
        EXPECT_TRUE(lan->inDevice(vanishing, ScenarioLan::ipTool(), {"link", "set", "eth0", "up"}).ok());
        std::atomic<bool> stop{false};
        std::atomic<bool> vanished{false};
        std::thread watcher([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!stop && std::chrono::steady_clock::now() < until) {
                const CommandResult shown = lan->inHost(ScenarioLan::ipTool(), {"neigh", "show", vanishing});
                if (shown.out.contains("lladdr")) {
                    lan->inDevice(vanishing, ScenarioLan::ipTool(), {"link", "set", "eth0", "down"});
                    lan->inHost(ScenarioLan::ipTool(), {"neigh", "del", vanishing, "dev", "eth0"});
                    vanished = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        SearchRun run = search(args);
        stop = true;
        watcher.join();
        EXPECT_TRUE(vanished) << run.command.err.toStdString();
        return run;
    };

    const QStringList args{QStringLiteral("--advanced")};
    const SearchRun normal = searchWhileItVanishes(args);
    const SearchRun quick = searchWhileItVanishes(args + QStringList{QStringLiteral("--quick")});
    EXPECT_EQ(quick.command.exitCode, 0) << quick.command.err.toStdString();
    EXPECT_EQ(QJsonDocument(quick.json).toJson().toStdString(), QJsonDocument(normal.json).toJson().toStdString());
    // The read's rows leave it out.  The frame listener heard it answer the
    // sweep before it went, so it may come back after them as a heard device
    // that could not be reached: never as one that answered.
    const QStringList ips = column(quick.json, "devices", "ip");
    const QStringList statuses = column(quick.json, "devices", "status");
    ASSERT_GE(ips.size(), 4);
    EXPECT_EQ(ips.mid(0, 4), QStringList({QStringLiteral("198.18.0.21"), QStringLiteral("198.18.0.21"),
                                          QStringLiteral("198.18.0.21"), QStringLiteral("198.18.0.23")}));
    for (int i = 4; i < ips.size(); ++i) {
        EXPECT_EQ(ips.at(i), vanishing);
        EXPECT_NE(statuses.at(i), QStringLiteral("OK"));
    }
    // The quick search did try it, before the read.
    const QString quickErr = QString::fromUtf8(quick.command.err);
    EXPECT_TRUE(quickErr.contains(QStringLiteral("Connecting to %1 port 80").arg(vanishing))) << quickErr.toStdString();
    // The normal search tries it only as a heard device, after the read's rows.
    const QString normalErr = QString::fromUtf8(normal.command.err);
    const qsizetype tried = normalErr.indexOf(QStringLiteral("Connecting to %1").arg(vanishing));
    if (tried >= 0) {
        EXPECT_GT(tried, normalErr.indexOf(QStringLiteral("Connecting to 198.18.0.23"))) << normalErr.toStdString();
        EXPECT_EQ(ips.size(), 5);
    }
}

// ---- the whole subnet --------------------------------------------------------

// A /23: the host in the lower /24, a device in each half.  (The upper half
// lies in 198.18.1.0/24, still inside the namespaces this test makes.)
const char *const kSlash23 =
    "host 198.18.0.10/23 gateway 198.18.0.1\n"
    "198.18.0.1   02:00:00:00:00:01  -\n"
    "198.18.0.22  00:18:31:00:00:22  -  80=hold\n"
    "198.18.1.23  00:06:66:00:01:23  -  80=hold\n";

TEST_F(QuickSearch, WholeSubnetSweepsEveryHostOfASlash23AndFindsTheOtherHalf)
{
    if (!build(parsed(QLatin1String(kSlash23)))) return;
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick" : "normal");
        QStringList args{QStringLiteral("--whole-subnet"), QStringLiteral("--stage-times")};
        if (quick) args << QStringLiteral("--quick");
        const SearchRun run = search(args);
        EXPECT_EQ(run.command.exitCode, 0) << run.command.err.toStdString();

        // 198.18.0.1 ... 198.18.1.254, counted by the host's firewall (the
        // counters run on from the first search).
        const Port9Counts counts = lan->port9Counts();
        EXPECT_EQ(counts.sweepDatagrams, 510 * (quick ? 2 : 1)) << run.command.err.toStdString();
        EXPECT_EQ(counts.handedToTheNetwork, 510 * (quick ? 2 : 1));

        EXPECT_EQ(column(run.json, "devices", "ip"),
                  QStringList({QStringLiteral("198.18.0.22"), QStringLiteral("198.18.0.22"),
                               QStringLiteral("198.18.0.22"), QStringLiteral("198.18.1.23")}));
    }
}

TEST_F(QuickSearch, WithoutWholeSubnetTheSlash23IsSweptByItsFirstThreeNumbers)
{
    if (!build(parsed(QLatin1String(kSlash23)))) return;
    const SearchRun run = search({QStringLiteral("--quick")});
    // 198.18.0.0 ... 198.18.0.255, all of them ordinary addresses of a /23.
    EXPECT_EQ(lan->port9Counts().sweepDatagrams, 256);
    EXPECT_FALSE(column(run.json, "arp_table", "ip").contains(QStringLiteral("198.18.1.23")));
}

TEST_F(QuickSearch, WholeSubnetRefusesASlash19BeforeSendingAnything)
{
    if (!build(parsed(QStringLiteral("host 198.18.0.10/19 gateway 198.18.0.1\n")))) return;
    EXPECT_TRUE(lan->flushNeighbours());
    const SearchRun run = lan->runSearch({QStringLiteral("--whole-subnet"), QStringLiteral("--quick")});
    EXPECT_EQ(run.command.exitCode, 2);
    EXPECT_TRUE(run.command.out.isEmpty());
    EXPECT_TRUE(run.command.err.contains(
        "dezovirad: --whole-subnet: the subnet mask 255.255.224.0 is /19; the whole-subnet sweep covers subnet masks "
        "from /20 (255.255.240.0, 4094 host addresses) to /30 (255.255.255.252), and the link-local "
        "169.254.0.0/16\nUsage: dezovirad"))
        << run.command.err.toStdString();
    EXPECT_EQ(lan->port9Counts().handedToTheNetwork, 0);
}

}  // namespace
}  // namespace dz::test
