// Whole searches with the device probe in scenario LANs: the real window on
// the offscreen platform, running in the LAN's host namespace with its
// messages recorded, and the console search of the same scenario.  Both must
// list every row the scenario implies, in table order.
#include "app/main_window.h"
#include "app/status_window.h"
#include "lan/scenario_fixture.h"
#include "platform/settings_store.h"
#include "scan/networks.h"
#include "scan/search.h"
#include "support/named_cases.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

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
    static Scenario parsedScenario(const QString &text)
    {
        Scenario s;
        QString error;
        if (!Scenario::parse(text, s, error)) ADD_FAILURE() << error.toStdString();
        return s;
    }

    // One search in the window, started by the search icon, in the host
    // namespace.  A silent attempt waits 1 s here instead of 5.
    void windowSearch(MainWindow &window)
    {
        Form &form = window.form();
        form.capture.reporter = binaryPath(QStringLiteral("dz-netreport"));
        // With known adapters it listens as the console does.
        form.capture.listener = binaryPath(QStringLiteral("dz-arplisten"));
        form.capture.tempDir = temp.path();
        form.probe.attemptMs = 1000;
        ASSERT_TRUE(lan->flushNeighbours());
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        EXPECT_TRUE(runGuarded([&window] { window.frmMain().Image4_Click(); }));
    }

    SearchRun consoleSearch(const QStringList &args = {})
    {
        EXPECT_TRUE(lan->flushNeighbours());
        SearchRun run = lan->runSearch(args);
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

// The quick search chosen in one window is the next window's search: the
// console's quick search's rows and activity, and the wait for the network
// behind the status window with its own text.
TEST_F(WholeSearch, TheWindowsQuickSearchListsTheConsolesQuickRowsAfterARestart)
{
    if (!build(loaded(QStringLiteral("probe")))) return;
    SettingsStore store(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
    {
        MainWindow first(store);
        first.show();
        first.frmMain().Image7_Click(0);
        first.control<QCheckBox>(QStringLiteral("chkQuickSearch"))->click();
    }
    MainWindow window(store);
    window.show();
    const Form &form = window.form();
    EXPECT_EQ(form.chkQuickSearch->value(), 1);

    QStringList statusTexts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *status = qobject_cast<StatusWindow *>(w); status && status->isVisible()) {
                const QString text = status->Text1->toPlainText();
                if (statusTexts.isEmpty() || statusTexts.last() != text) statusTexts.append(text);
            }
    });
    watch.start(5);
    windowSearch(window);
    watch.stop();

    EXPECT_EQ(deviceRows(*form.ListView1), kProbeRows);
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_FALSE(form.frmMain->busy());
    ASSERT_FALSE(statusTexts.isEmpty());
    for (const QString &text : statusTexts)
        EXPECT_TRUE(text.startsWith(QLatin1String("Waiting for the network to answer: "))) << text.toStdString();

    const SearchRun run = consoleSearch({QStringLiteral("--quick")});
    EXPECT_EQ(run.command.exitCode, 0) << run.command.err.toStdString();
    EXPECT_EQ(jsonRows(run.json), deviceRows(*form.ListView1));
    EXPECT_EQ(run.json.value(QStringLiteral("activity")).toString().toStdString(),
              form.txtActivity->text().toStdString());
}

// ---- the window's search options against the console's options --------------

namespace {

// Two adapters, a device on each: eth0 holds the default route.
const QString kTwoAdapters = QStringLiteral(
    "host 198.18.0.10/24 gateway 198.18.0.1\n"
    "198.18.0.1   02:00:00:00:00:01  -\n"
    "198.18.0.21  00:18:31:00:00:21  -  80=hold\n"
    "adapter eth1 198.19.0.10/24\n"
    "198.19.0.22  00:06:66:00:01:22  -  80=hold\n");

struct OptionCase {
    const char *name;
    int choice;  // item of the adapter choice: 0 Automatic, 1 eth0, 2 eth1
    bool allNetworks;
    QStringList consoleArgs;
    QStringList networks;  // adapters searched, in order
};

QStringList networkTexts(const QVector<SearchNetwork> &networks)
{
    QStringList texts;
    for (const SearchNetwork &n : networks)
        texts.append(QStringList{n.adapter, n.address, n.mask, n.gateway}.join('|'));
    return texts;
}

QStringList networkTexts(const QJsonObject &result)
{
    QStringList texts;
    for (const QJsonValue &v : result.value(QStringLiteral("networks")).toArray()) {
        const QJsonObject n = v.toObject();
        texts.append(
            QStringList{n.value(QStringLiteral("adapter")).toString(), n.value(QStringLiteral("address")).toString(),
                        n.value(QStringLiteral("mask")).toString(), n.value(QStringLiteral("gateway")).toString()}
                .join('|'));
    }
    return texts;
}

class WindowOptions : public WholeSearch, public ::testing::WithParamInterface<OptionCase> {};

}  // namespace

// The options are set in one window, which is closed; a second window, in
// the same settings, searches with them (the adapters read from the LAN's
// host namespace, as the console reads them) and lists what the console
// lists with the same options.
TEST_P(WindowOptions, GiveTheConsolesResultAfterARestart)
{
    const OptionCase &c = GetParam();
    if (!build(parsedScenario(kTwoAdapters))) return;
    SettingsStore store(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        MainWindow window(store);
        window.show();
        window.frmMain().Image7_Click(0);
        auto *box = window.control<QComboBox>(QStringLiteral("cboAdapter"));
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->itemText(2), QStringLiteral("eth1 198.19.0.10/24"));
        box->setCurrentIndex(c.choice);
        emit box->activated(c.choice);
        if (c.allNetworks) window.control<QCheckBox>(QStringLiteral("chkAllNetworks"))->click();
    }
    std::unique_ptr<MainWindow> window;
    {
        NetworkNamespaceScope scope(lan->hostNamespace());
        ASSERT_TRUE(scope.entered()) << scope.error().toStdString();
        window = std::make_unique<MainWindow>(store);
    }
    window->show();
    Form &form = window->form();
    EXPECT_EQ(form.cboAdapter->currentIndex(), c.choice);
    EXPECT_EQ(form.chkAllNetworks->value(), c.allNetworks ? 1 : 0);
    // The reporter is given by path here, which would leave the adapters
    // unknown: they are read in the host namespace, as the console reads them.
    form.adapters = [] { return PlatformAdapters(); };
    windowSearch(*window);

    const SearchRun run = consoleSearch(c.consoleArgs);
    EXPECT_EQ(deviceRows(*form.ListView1), jsonRows(run.json));
    EXPECT_FALSE(jsonRows(run.json).isEmpty());
    EXPECT_EQ(networkTexts(form.report.networks), networkTexts(run.json));
    QStringList adapters;
    for (const SearchNetwork &n : form.report.networks) adapters.append(n.adapter);
    EXPECT_EQ(adapters, c.networks);
    // The reasons the console gives are in the window's activity panel.
    for (const QJsonValue &v : run.json.value(QStringLiteral("diagnosis")).toArray()) {
        const QString text = v.toObject().value(QStringLiteral("text")).toString();
        EXPECT_TRUE(form.txtActivity->text().contains(text)) << text.toStdString();
    }
    EXPECT_EQ(messages.texts(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(TwoAdapters, WindowOptions,
                         ::testing::Values(OptionCase{"Automatic", 0, false, {}, {QStringLiteral("eth0")}},
                                           OptionCase{"ChosenAdapter",
                                                      2,
                                                      false,
                                                      {QStringLiteral("--interface"), QStringLiteral("eth1")},
                                                      {QStringLiteral("eth1")}},
                                           OptionCase{"EveryNetwork",
                                                      0,
                                                      true,
                                                      {QStringLiteral("--all-networks")},
                                                      {QStringLiteral("eth0"), QStringLiteral("eth1")}}),
                         CaseName());

}  // namespace dz::test
