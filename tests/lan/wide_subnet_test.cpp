// Whole-subnet sweeps wider than the kernel's neighbour table: a /20 with
// 1 500 live hosts and 10 devices, and a link-local /16.  Each fills the
// table that every namespace of the computer shares, so CTest runs each alone.
#include "lan/scenario_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <iostream>

namespace dz::test {
namespace {

Scenario parsed(const QString &text)
{
    Scenario s;
    QString error;
    if (!Scenario::parse(text, s, error)) ADD_FAILURE() << error.toStdString();
    return s;
}

QSet<QString> column(const QJsonObject &o, const char *key, const char *field)
{
    QSet<QString> values;
    for (const QJsonValue &v : o.value(QLatin1String(key)).toArray())
        values << v.toObject().value(QLatin1String(field)).toString();
    return values;
}

QStringList codes(const QJsonObject &o)
{
    QStringList values;
    for (const QJsonValue &v : o.value(QStringLiteral("diagnosis")).toArray())
        values << v.toObject().value(QStringLiteral("code")).toString();
    return values;
}

// A /20: the router, 10 devices spread over it, and 1 500 hosts from
// 198.18.1.0 on (up to 198.18.6.219).
QString slash20()
{
    QString text = QStringLiteral("host 198.18.0.10/20 gateway 198.18.0.1\n198.18.0.1 02:00:00:00:00:01 -\n");
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("198.18.%1.%2 00:06:66:00:%3:%4 - 80=hold\n")
                    .arg(7 + i % 9)
                    .arg(20 + i)
                    .arg(i, 2, 16, QLatin1Char('0'))
                    .arg(20 + i, 2, 16, QLatin1Char('0'));
    return text + QStringLiteral("hostblock 198.18.1.0 1500\n");
}

class WideSubnet : public ScenarioLanFixture {
protected:
    void SetUp() override
    {
        holdNeighbourTableAlone();
        ScenarioLanFixture::SetUp();
    }
};

// Every host and device of the /20 in the search's JSON, swept in several
// blocks, and no shortfall reported.
void expectEveryHostOfSlash20(const CommandResult &command, const QJsonObject &json)
{
    ASSERT_TRUE(command.finished);
    EXPECT_EQ(command.exitCode, 0) << command.err.right(2000).toStdString();
    const QSet<QString> table = column(json, "arp_table", "ip");
    int hosts = 0;
    for (quint32 a = 0xc6120100u; a < 0xc6120100u + 1500; ++a)
        hosts += table.contains(QStringLiteral("198.18.%1.%2").arg((a >> 8) & 0xff).arg(a & 0xff)) ? 1 : 0;
    EXPECT_EQ(hosts, 1500);
    EXPECT_EQ(column(json, "devices", "ip").size(), 10);
    EXPECT_TRUE(QString::fromUtf8(command.err).contains(QStringLiteral("block 2 of ")))
        << command.err.left(3000).toStdString();
    EXPECT_FALSE(codes(json).contains(QStringLiteral("sweep-shortfall"))) << codes(json).join(' ').toStdString() << "\n"
                                                                          << command.err.toStdString();
}

TEST_F(WideSubnet, Slash20FindsEveryHostAndDeviceInBothSearches)
{
    if (!build(parsed(slash20()))) return;
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick" : "normal");
        ASSERT_TRUE(lan->flushNeighbours());
        QStringList args{QStringLiteral("--whole-subnet")};
        if (quick) args << QStringLiteral("--quick");
        const SearchRun run = lan->runSearch(args, false, 300000);
        expectEveryHostOfSlash20(run.command, run.json);
        // Each address once, or again when the kernel had no room for it.
        EXPECT_GE(lan->port9Counts().sweepDatagrams, 4094 * (quick ? 2 : 1));
    }
}

// An ordinary user may not remove neighbour entries: the sweep waits for the
// kernel to let the answered ones go (15 to 45 s after their answer) and
// still reaches every host.
TEST_F(WideSubnet, Slash20AsAnOrdinaryUserWaitsForTheKernelAndFindsEveryHost)
{
    if (!build(parsed(slash20()))) return;
    const AsOrdinaryUser user;
    ASSERT_TRUE(user.ok());
    ASSERT_TRUE(lan->flushNeighbours());
    const CommandResult r = lan->inHost(AsOrdinaryUser::setpriv(),
                                        user.arguments({QStringLiteral("--search"), QStringLiteral("--json"),
                                                        QStringLiteral("--whole-subnet"), QStringLiteral("--quick")}),
                                        300000);
    expectEveryHostOfSlash20(r, QJsonDocument::fromJson(r.out).object());
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Waiting for room in the neighbour table")))
        << r.err.left(3000).toStdString();
    EXPECT_GE(lan->port9Counts().sweepDatagrams, 4094);
}

TEST_F(WideSubnet, LinkLocalSlash16FindsTheDevice)
{
    // A direct cable without DHCP.  The host gives up an unanswered ARP
    // request after 100 ms (its own namespace's setting), so that the
    // 65 534 addresses pass through the shared table quickly.
    if (!build(parsed(QStringLiteral("host 169.254.23.5/16 gateway 169.254.0.1\nnoroute\nfastarp\n"
                                     "169.254.100.7 00:06:66:00:64:07 - 80=hold\n"))))
        return;
    ASSERT_TRUE(lan->flushNeighbours());
    const SearchRun run = lan->runSearch({QStringLiteral("--whole-subnet"), QStringLiteral("--quick")}, false, 380000);
    ASSERT_TRUE(run.command.finished);
    EXPECT_EQ(run.command.exitCode, 0) << run.command.err.right(2000).toStdString();
    EXPECT_EQ(column(run.json, "devices", "ip"), QSet<QString>{QStringLiteral("169.254.100.7")});
    EXPECT_TRUE(QString::fromUtf8(run.command.err).contains(QStringLiteral("Sweeping block 1 of ")));
    EXPECT_GE(lan->port9Counts().sweepDatagrams, 65534);
    std::cout << "link-local /16 quick whole-subnet search: " << run.elapsedMs << " ms\n";
}

}  // namespace
}  // namespace dz::test
