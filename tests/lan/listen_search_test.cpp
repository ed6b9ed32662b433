// Searches that listen for devices with a wrong address, in scenario LANs
// (root): a maker device on a foreign /24 that comes up during the
// listening, one that only asks ARP for its router, a link-local device next
// to a computer with a routable address, two maker devices claiming one
// address, and a device of the computer's own subnet whose ARP replies come
// after the read.  Each gives its row, status and steps; the listener's
// probes are counted outside the program; without the right to listen the
// search gives today's result and one line.
#include "arp/arp_listen.h"
#include "lan/scenario_fixture.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace dz::test {
namespace {

const QString kHost = QStringLiteral(
    "host 198.18.0.10/24 gateway 198.18.0.1\n"
    "198.18.0.1 02:00:00:00:00:01 -\n");

// Turns each entry of the devices array, in the JSON's order, into
// icon|device|status|ip|port|option|adapter, so a whole result compares as one list. A missing
// field yields an empty part, or 0 for the icon; the empty port in the Other subnet rows shows up
// this way.
QStringList rows(const QJsonObject &json)
{
    QStringList out;
    for (const QJsonValue v : json.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        // The icon goes in first through the numeric arg; the six-string arg then fills %2 to %7
        // in a single pass, so a value that itself contains %n is not substituted again.
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(d.value(QStringLiteral("icon")).toInt())
                   .arg(d.value(QStringLiteral("device")).toString(), d.value(QStringLiteral("status")).toString(),
                        d.value(QStringLiteral("ip")).toString(), d.value(QStringLiteral("port")).toString(),
                        d.value(QStringLiteral("option")).toString(), d.value(QStringLiteral("adapter")).toString());
    }
    return out;
}

// Returns the text of each diagnosis entry with this code, in order. The list is empty when the
// array is absent or nothing matches, and the tests use that to show that no foreign-address step
// was given.
QStringList diagnosis(const QJsonObject &json, const QString &code)
{
    QStringList out;
    for (const QJsonValue v : json.value(QStringLiteral("diagnosis")).toArray())
        if (v.toObject().value(QStringLiteral("code")).toString() == code)
            out << v.toObject().value(QStringLiteral("text")).toString();
    return out;
}

// Adds the host frame counter and the helpers that every case in this file shares to the scenario
// fixture.
class ListenSearch : public ScenarioLanFixture {
protected:
    // Returns false after recording a failure, so the caller returns early instead of running
    // against a half-built LAN. A parse error uses ADD_FAILURE because gtest's ASSERT macros only
    // work in functions returning void.
    bool buildWith(const QString &devices)
    {
        Scenario s;
        QString error;
        if (!Scenario::parse(kHost + devices, s, error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        if (!build(s) || !lan->flushNeighbours()) return false;
        // The counter is made from lan->lan(), so it can only exist after build has succeeded.
        counter = std::make_unique<HostFrameCounter>(lan->lan());
        EXPECT_TRUE(counter->ok());
        return counter->ok();
    }
    // dz-arp-emit in the namespace of the device at `address`, in the
    // background.
    void speak(const QString &address, const QStringList &args)
    {
        // The ASSERT only returns from speak, not from the test. If the emitter fails to start,
        // the test goes on and fails on its own expectations.
        ASSERT_TRUE(lan->startIn(lan->deviceNamespace(address), binaryPath(QStringLiteral("dz-arp-emit")),
                                 QStringList{QStringLiteral("eth0")} + args));
    }
    SearchRun search(const QStringList &args = {})
    {
        SearchRun run = lan->runSearch(args);
        // Both checks are non-fatal, so the caller still gets the run and can report its rows;
        // standard error is attached to explain a failure.
        EXPECT_TRUE(run.command.finished) << run.command.err.toStdString();
        EXPECT_TRUE(run.jsonError.isEmpty()) << run.jsonError.toStdString() << run.command.err.toStdString();
        return run;
    }
    // Probe requests the host sent (sender 0.0.0.0): only the listener sends
    // them.
    qint64 probesSent() { return counter->counts().value(2, -1); }

    // Null until buildWith succeeds, so probesSent must not be reached after a failed build; each
    // test returns first.
    std::unique_ptr<HostFrameCounter> counter;
};

TEST_F(ListenSearch, AMakerDeviceOnAForeignSubnetThatComesUpDuringTheListening)
{
    if (!buildWith(QStringLiteral("198.19.5.20 00:18:31:00:00:22 - 80=hold\n"))) return;
    // The search's read ends about 5 s after its start; the device comes up
    // (three probes, two announcements) 6 s after it, in the countdown.
    speak(QStringLiteral("198.19.5.20"),
          {QStringLiteral("comesup"), QStringLiteral("-"), QStringLiteral("198.19.5.20"), QStringLiteral("0.0.0.0"),
           QStringLiteral("2"), QStringLiteral("500"), QStringLiteral("6000")});
    // --listen 10 gives a listening period long enough to cover the emitter's 6 s delay.
    const SearchRun run = search({QStringLiteral("--listen"), QStringLiteral("10")});
    EXPECT_EQ(run.command.exitCode, 0) << run.command.err.toStdString();
    // The row's status is Other subnet with an empty port: the device is listed but nothing was
    // tested on it.
    EXPECT_EQ(rows(run.json),
              QStringList{QStringLiteral("1|Corvane|Other subnet|198.19.5.20||Ethernet connected|eth0")});
    const QStringList steps = diagnosis(run.json, QStringLiteral("foreign-address"));
    ASSERT_EQ(steps.size(), 1);
    // The free address offered is .5 of the device's own /24, paired with an add command and a
    // matching del command.
    EXPECT_EQ(steps.at(0),
              QStringLiteral(
                  "The Corvane 00-18-31-00-00-22 at 198.19.5.20 was heard on the network adapter eth0, outside every "
                  "network searched (Other subnet). To reach it, give this computer the free address 198.19.5.5 of "
                  "its network: sudo ip addr add 198.19.5.5/24 dev eth0. Then search every network (\"Search "
                  "every network of this computer\", --all-networks), which finds and tests it. Afterwards remove the "
                  "address again: sudo ip addr del 198.19.5.5/24 dev eth0"));
    // The steps stand in the activity panel and on standard error; the
    // countdown was shown.
    EXPECT_TRUE(run.json.value(QStringLiteral("activity")).toString().contains(steps.at(0)));
    EXPECT_TRUE(QString::fromUtf8(run.command.err).contains(steps.at(0)));
    EXPECT_TRUE(
        QString::fromUtf8(run.command.err).contains(QStringLiteral("Listening for devices with a wrong address")));
    // No connection attempt: it could only go to the router.
    EXPECT_TRUE(lan->acceptedPorts(QStringLiteral("198.19.5.20")).isEmpty());
    // Exactly one probe left the host, for the one maker address that was heard.
    EXPECT_EQ(probesSent(), 1);
}

TEST_F(ListenSearch, ADeviceThatOnlyAsksForItsRouterIsHeardWithoutAnyExtraTime)
{
    if (!buildWith(QStringLiteral("198.19.6.30 a0:f3:c1:00:00:30 - 80=hold\n"))) return;
    speak(QStringLiteral("198.19.6.30"), {QStringLiteral("request"), QStringLiteral("-"), QStringLiteral("198.19.6.30"),
                                          QStringLiteral("198.19.6.1"), QStringLiteral("10"), QStringLiteral("1500")});
    // No --listen: the router requests are heard during the ordinary read, as the missing
    // countdown line below shows.
    const SearchRun run = search();
    EXPECT_EQ(rows(run.json), QStringList{QStringLiteral("1|Corvane|Other subnet|198.19.6.30||WiFi stick|eth0")});
    const QStringList steps = diagnosis(run.json, QStringLiteral("foreign-address"));
    ASSERT_EQ(steps.size(), 1);
    // The router it asks for is taken: .5 is free.
    EXPECT_TRUE(steps.at(0).contains(QStringLiteral("sudo ip addr add 198.19.6.5/24 dev eth0")))
        << steps.at(0).toStdString();
    // No countdown line on standard error, so no extra listening time was added.
    EXPECT_FALSE(
        QString::fromUtf8(run.command.err).contains(QStringLiteral("Listening for devices with a wrong address")));
    EXPECT_TRUE(lan->acceptedPorts(QStringLiteral("198.19.6.30")).isEmpty());
    EXPECT_EQ(probesSent(), 1);
}

TEST_F(ListenSearch, ALinkLocalDeviceNextToAComputerWithARoutableAddress)
{
    if (!buildWith(QStringLiteral("169.254.100.7 ac:cf:23:00:00:07 - 80=hold\n"))) return;
    speak(QStringLiteral("169.254.100.7"),
          {QStringLiteral("announce"), QStringLiteral("-"), QStringLiteral("169.254.100.7"), QStringLiteral("0.0.0.0"),
           QStringLiteral("4"), QStringLiteral("1000"), QStringLiteral("500")});
    const SearchRun run = search();
    // A link-local device gets its own icon, maker name and the Link-local status instead of Other
    // subnet.
    EXPECT_EQ(rows(run.json),
              QStringList{QStringLiteral("6|Vantix Network Setup|Link-local|169.254.100.7||WiFi/Ethernet|eth0")})
        << run.command.err.toStdString();
    const QStringList steps = diagnosis(run.json, QStringLiteral("foreign-address"));
    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps.at(0).contains(QStringLiteral("(Link-local)")));
    EXPECT_TRUE(steps.at(0).contains(QStringLiteral("sudo ip addr add 169.254.100.5/16 dev eth0")));
    EXPECT_TRUE(steps.at(0).contains(QStringLiteral("sudo ip addr del 169.254.100.5/16 dev eth0")));
    EXPECT_TRUE(lan->acceptedPorts(QStringLiteral("169.254.100.7")).isEmpty());
}

TEST_F(ListenSearch, TwoMakerDevicesClaimingOneAddressAreBothListed)
{
    if (!buildWith(QStringLiteral("198.19.7.40 00:08:dc:00:00:40 - 80=hold\n"))) return;
    // A second device with the same address, in a namespace of its own.
    QString second;
    // The second device is given a different maker's MAC, so the two rows below differ in icon,
    // maker and option.
    ASSERT_TRUE(lan->lan().addDevice(QStringLiteral("198.19.7.40"), 24, QStringLiteral("a0:f3:c1:00:00:40"), &second))
        << lan->lan().error().toStdString();
    // One announces itself; the listener's probe makes both answer.
    speak(QStringLiteral("198.19.7.40"),
          {QStringLiteral("announce"), QStringLiteral("-"), QStringLiteral("198.19.7.40"), QStringLiteral("0.0.0.0"),
           QStringLiteral("3"), QStringLiteral("1000"), QStringLiteral("500")});
    const SearchRun run = search();
    QStringList found = rows(run.json);
    // Sorting makes the comparison independent of the order in which the two replies arrived.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("1|Corvane|Address conflict|198.19.7.40||WiFi stick|eth0"),
                                  QStringLiteral("2|Vantix/Mottlink/Brisquay?|Address conflict|198.19.7.40||Ethernet "
                                                 "connection|eth0")}));
    // A conflict gives two Address conflict rows and no foreign-address step, because the address
    // belongs to the host's search list.
    EXPECT_TRUE(diagnosis(run.json, QStringLiteral("foreign-address")).isEmpty());
    EXPECT_TRUE(lan->acceptedPorts(QStringLiteral("198.19.7.40")).isEmpty());
}

TEST_F(ListenSearch, ADeviceOfTheOwnSubnetThatAnswersAfterTheReadIsAddedAndProbed)
{
    // The Vantix answers every ARP request 5.5 s late: after the read (about
    // 4.5 s after the sweep), within the listening of --listen 5.
    if (!buildWith(QStringLiteral("198.18.0.22 00:18:31:00:00:22 - 80=hold\n"
                                  "198.18.0.31 00:06:66:00:00:31 - 80=hold arpdelay=5500ms\n")))
        return;
    // The 5.5 s ARP delay lands after the read but within the five seconds of listening, so only
    // the listener catches the reply.
    const SearchRun run = search({QStringLiteral("--listen"), QStringLiteral("5")});
    EXPECT_EQ(run.command.exitCode, 0);
    EXPECT_EQ(rows(run.json),
              (QStringList{QStringLiteral("1|Corvane|OK|198.18.0.22|80|Ethernet connected|eth0"),
                           QStringLiteral("4|Vantix via Corvane|OK|198.18.0.22|8001|Vantix via Corvane Com1|eth0"),
                           QStringLiteral("4|Vantix via Corvane|OK|198.18.0.22|8002|Vantix via Corvane Com2|eth0"),
                           QStringLiteral("5|Vantix|OK|198.18.0.31|80|WiFi only option|eth0")}));
    // Exactly port 80 was connected on the late device: it was probed once and nothing more.
    EXPECT_EQ(lan->acceptedPorts(QStringLiteral("198.18.0.31")), QList<quint16>{80});
    EXPECT_TRUE(run.json.value(QStringLiteral("activity"))
                    .toString()
                    .contains(QStringLiteral("Trying to connect to 198.18.0.31 Port 80\r\n")));
    EXPECT_TRUE(diagnosis(run.json, QStringLiteral("foreign-address")).isEmpty());
}

TEST_F(ListenSearch, InTheAdvancedViewHeardAddressesJoinTheAddressListMarked)
{
    if (!buildWith(QStringLiteral("198.19.6.30 a0:f3:c1:00:00:30 - 80=hold\n"))) return;
    speak(QStringLiteral("198.19.6.30"), {QStringLiteral("request"), QStringLiteral("-"), QStringLiteral("198.19.6.30"),
                                          QStringLiteral("198.19.6.1"), QStringLiteral("10"), QStringLiteral("1500")});
    // --advanced adds address_list to the JSON; the device is the same one as in the
    // router-request case.
    const SearchRun run = search({QStringLiteral("--advanced")});
    QStringList list;
    for (const QJsonValue v : run.json.value(QStringLiteral("address_list")).toArray()) list << v.toString();
    // Each list item has tab-separated parts: address, dash-separated MAC, an empty part and the
    // maker name followed by (heard).
    EXPECT_TRUE(list.contains(QStringLiteral("198.19.6.30\ta0-f3-c1-00-00-30\t\tCorvane (heard)")))
        << list.join(QLatin1Char('|')).toStdString();
    // Still closed by the empty item, after the heard addresses.
    ASSERT_FALSE(list.isEmpty());
    // The empty final item still closes the list after the heard addresses have been added.
    EXPECT_EQ(list.last(), QString());
}

TEST_F(ListenSearch, WithoutTheRightToListenTodaysResultAndOneLine)
{
    if (!buildWith(QStringLiteral("198.18.0.22 00:18:31:00:00:22 - 80=hold\n"
                                  "198.19.6.30 a0:f3:c1:00:00:30 - 80=hold\n")))
        return;
    speak(QStringLiteral("198.19.6.30"), {QStringLiteral("request"), QStringLiteral("-"), QStringLiteral("198.19.6.30"),
                                          QStringLiteral("198.19.6.1"), QStringLiteral("20"), QStringLiteral("1000")});
    // Runs the search as user and group 65534 with no supplementary groups, inside the host
    // namespace, so the listener it starts has no right to listen. TMPDIR is set for that user,
    // and the run may take up to 60000 ms.
    const CommandResult r = lan->inHost(
        QStringLiteral("/usr/bin/setpriv"),
        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
         QStringLiteral("env"), QStringLiteral("TMPDIR=/tmp"), binaryPath(QStringLiteral("dezovirad")),
         QStringLiteral("--search"), QStringLiteral("--json"), QStringLiteral("--listen"), QStringLiteral("3")},
        60000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    // Only the two own-subnet devices are listed; the foreign device asking for its router is not
    // found without a listener.
    EXPECT_EQ(rows(json), (QStringList{QStringLiteral("1|Corvane|OK|198.18.0.22|80|Ethernet connected|eth0"),
                                       QStringLiteral("4|Vantix via Corvane|OK|198.18.0.22|8001|Vantix via Corvane "
                                                      "Com1|eth0"),
                                       QStringLiteral("4|Vantix via Corvane|OK|198.18.0.22|8002|Vantix via Corvane "
                                                      "Com2|eth0")}));
    // The expected line is what ArpListen itself reports for this listener program, so the text is
    // not written out twice.
    const QString line = ArpListen::permissionText(binaryPath(QStringLiteral("dz-arplisten")));
    EXPECT_EQ(QString::fromUtf8(r.err).count(line), 1) << r.err.toStdString();
    // The line appears exactly once on standard error and exactly once as a whole activity line
    // ending in \r\n.
    EXPECT_EQ(json.value(QStringLiteral("activity")).toString().count(line + QStringLiteral("\r\n")), 1);
    EXPECT_TRUE(diagnosis(json, QStringLiteral("foreign-address")).isEmpty());
    // No countdown without a listener.
    EXPECT_FALSE(QString::fromUtf8(r.err).contains(QStringLiteral("switch the device off and on now")));
    // Zero probes on the frame counter shows that no listener ran.
    EXPECT_EQ(probesSent(), 0);
}

}  // namespace
}  // namespace dz::test
