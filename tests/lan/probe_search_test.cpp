// Whole searches with the device probe in scenario LANs: the real window on
// the offscreen platform, running in the LAN's host namespace with its
// messages recorded, and the console search of the same scenario.  Both must
// list every row the scenario implies, in table order.
#include "app/main_window.h"
#include "lan/scenario.h"
#include "platform/settings_store.h"
#include "scan/search.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace dz::test {
namespace {

QStringList jsonRows(const QJsonObject &result)
{
    QStringList rows;
    for (const QJsonValue &v : result.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        rows.append(QStringList{
            QString::number(d.value(QStringLiteral("icon")).toInt()), d.value(QStringLiteral("device")).toString(),
            d.value(QStringLiteral("status")).toString(), d.value(QStringLiteral("ip")).toString(),
            d.value(QStringLiteral("port")).toString(), d.value(QStringLiteral("option")).toString()}
                        .join(QLatin1Char('|')));
    }
    return rows;
}

// The rows of scenarios/probe.txt: the module whose Vantix answers on 8899,
// a Corvane with its two serial rows, a flooding Vantix, a refusing Corvane,
// a silent bridge, a Corvane WiFi stick.
const QStringList kProbeRows = {
    QStringLiteral("6|Vantix Network Setup|OK|198.18.0.21|80|WiFi/Ethernet"),
    QStringLiteral("5|Vantix|OK|198.18.0.21|8899|WiFi/Ethernet option"),
    QStringLiteral("1|Corvane|OK|198.18.0.22|80|Ethernet connected"),
    QStringLiteral("4|Vantix via Corvane|OK|198.18.0.22|8001|Vantix via Corvane Com1"),
    QStringLiteral("4|Vantix via Corvane|OK|198.18.0.22|8002|Vantix via Corvane Com2"),
    QStringLiteral("5|Vantix|OK|198.18.0.23|80|WiFi only option"),
    QStringLiteral("1|Corvane|Err Connect|198.18.0.24|80|Ethernet connected"),
    QStringLiteral("2|Vantix/Mottlink/Brisquay?|Err Connect|198.18.0.25|80|Ethernet connection"),
    QStringLiteral("1|Corvane|OK|198.18.0.26|80|WiFi stick"),
    QStringLiteral("4|Vantix via Corvane|OK|198.18.0.26|8001|Vantix via Corvane Com1"),
    QStringLiteral("4|Vantix via Corvane|OK|198.18.0.26|8002|Vantix via Corvane Com2"),
};

class WholeSearch : public ScenarioLanFixture {
protected:
    // One search in the window, started by the search icon, in the host
    // namespace.  A silent attempt waits 1 s here instead of 5.
    void windowSearch(MainWindow &window)
    {
        Form &form = window.form();
        form.capture.reporter = binaryPath(QStringLiteral("dz-netreport"));
        form.capture.tempDir = temp.path();
        form.probe.attemptMs = 1000;
        ASSERT_TRUE(lan->flushNeighbours());
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        EXPECT_TRUE(runGuarded([&window] { window.frmMain().Image4_Click(); }));
    }

    SearchRun consoleSearch()
    {
        EXPECT_TRUE(lan->flushNeighbours());
        SearchRun run = lan->runSearch({});
        EXPECT_TRUE(run.command.finished) << run.command.err.toStdString();
        EXPECT_EQ(run.jsonError, QString()) << run.command.out.toStdString() << run.command.err.toStdString();
        return run;
    }

    QTemporaryDir temp;
    MessageRecorder messages;
};

}  // namespace

TEST_F(WholeSearch, ListsEveryDeviceOfTheScenarioInTheWindowAndOnTheConsole)
{
    if (!build(loaded(QStringLiteral("probe")))) return;
    SettingsStore store(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
    MainWindow window(store);
    window.show();

    windowSearch(window);
    const Form &form = window.form();
    EXPECT_EQ(deviceRows(*form.ListView1), kProbeRows);
    EXPECT_TRUE(form.txtActivity->text().endsWith(QStringLiteral("\r\n") + QLatin1String(kFoundLine)))
        << form.txtActivity->text().toStdString();
    EXPECT_EQ(form.txtActivity->foreColor(), kBlack);
    EXPECT_EQ(form.ListView1->toolTip(), QLatin1String(kProbeToolTip));
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_FALSE(form.frmMain->busy());

    const SearchRun run = consoleSearch();
    EXPECT_EQ(run.command.exitCode, 0) << run.command.err.toStdString();
    EXPECT_EQ(jsonRows(run.json), kProbeRows);
    EXPECT_EQ(run.json.value(QStringLiteral("messages")).toArray(), QJsonArray());
    EXPECT_TRUE(run.json.value(QStringLiteral("activity")).toString().endsWith(QLatin1String(kFoundLine)));

    // The device side of both searches: the Corvanes' serial ports and the
    // other hosts were never connected to.
    const QList<quint16> twice80{80, 80};
    EXPECT_EQ(lan->acceptedPorts(QStringLiteral("198.18.0.21")), (QList<quint16>{80, 8899, 80, 8899}));
    EXPECT_EQ(lan->acceptedPorts(QStringLiteral("198.18.0.22")), twice80);
    EXPECT_EQ(lan->acceptedPorts(QStringLiteral("198.18.0.26")), twice80);
    EXPECT_EQ(lan->acceptedPorts(QStringLiteral("198.18.0.50")), QList<quint16>());
}

TEST_F(WholeSearch, ALanWithoutTheMakersDevicesEndsOnTheRedLine)
{
    if (!build(loaded(QStringLiteral("no_devices")))) return;
    SettingsStore store(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
    MainWindow window(store);
    window.show();

    windowSearch(window);
    const Form &form = window.form();
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_TRUE(form.txtActivity->text().endsWith(QStringLiteral("\r\n") + QLatin1String(kNotFoundLine)))
        << form.txtActivity->text().toStdString();
    EXPECT_EQ(form.txtActivity->foreColor(), kRed);
    EXPECT_EQ(form.ListView1->toolTip(), QString());
    EXPECT_FALSE(form.txtActivity->text().contains(QLatin1String("Trying to connect")));

    const SearchRun run = consoleSearch();
    EXPECT_EQ(run.command.exitCode, 1) << run.command.err.toStdString();
    EXPECT_EQ(jsonRows(run.json), QStringList());
    EXPECT_EQ(lan->acceptedPorts(QStringLiteral("198.18.0.50")), QList<quint16>());
}

}  // namespace dz::test
