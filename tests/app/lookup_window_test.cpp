// The window stays live while host names are looked up: a search in the
// advanced view with host names, on a resolver that takes two seconds per
// address, keeps a timer of the window ticking and looks every address up at
// once.
#include "app/main_window.h"
#include "form/search_options.h"
#include "platform/settings_store.h"
#include "scan/search.h"
#include "support/fake_resolver.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

using namespace dz;

namespace {

class LookupWindowTest : public test::FormTest {
protected:
    void SetUp() override
    {
        test::FormTest::SetUp();
        // Settings go into a file in the temporary folder, so the window never reads or writes the
        // user's own settings.
        store = std::make_unique<SettingsStore>(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
        reports = temp.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("capture"))));
        // The stored ARP table lists one interface and four neighbours with CRLF line ends; each
        // neighbour becomes a lookup in the test.
        ASSERT_TRUE(test::writeStoredReports(reports, QByteArray(),
                                             "\r\nInterface: 198.18.0.10 --- 0x2\r\n"
                                             "  Internet Address      Physical Address      Type\r\n"
                                             "  198.18.0.1            02-00-00-00-00-01     dynamic\r\n"
                                             "  198.18.0.21           ac-cf-23-00-00-21     dynamic\r\n"
                                             "  198.18.0.22           02-00-00-00-00-22     dynamic\r\n"
                                             "  198.18.0.23           02-00-00-00-00-23     dynamic\r\n"));
    }

    std::unique_ptr<SettingsStore> store;
    QString reports;
};

}  // namespace

TEST_F(LookupWindowTest, TimerKeepsTickingWhileSlowLookupsRunTogether)
{
    MainWindow window(*store);
    window.show();
    Form &form = window.form();
    test::searchStoredReports(form, reports, temp.filePath(QStringLiteral("capture")));
    form.Check1->setValue(1);
    form.optIncludeHostName->setSelected(0);

    // The state is shared with the fake library, which sleeps delayMs on each lookup and records
    // how many run at the same time; addresses without an entry in names stay unresolved.
    auto state = std::make_shared<test::FakeResolverState>();
    state->delayMs = 2000;
    state->names[QStringLiteral("198.18.0.1")] = QStringLiteral("router.lan");
    state->names[QStringLiteral("198.18.0.23")] = QStringLiteral("nas.lan");
    form.env.socketLibrary = test::fakeSocketLibrary(state);

    // A 50 ms timer owned by the window counts ticks during the search; ten ticks need about half
    // a second of event processing while the lookups wait.
    int ticks = 0;
    QTimer timer(&window);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    // The call returns only after the search ends, so the measured time covers every lookup.
    cmdSearch_Click(form, 0);
    const qint64 elapsed = clock.elapsed();

    // Four addresses, two seconds each, all at once.
    EXPECT_EQ(state->mostRunning, 4);
    // At least one two-second delay has passed, so the lookups really did wait.
    EXPECT_GE(elapsed, 2000);
    EXPECT_GE(ticks, 10) << "the window's timer stood still for " << elapsed << " ms";
    QStringList list;
    for (int i = 0; i < form.List2->count(); ++i) list.append(form.List2->item(i));
    // The computer's own address comes first with empty fields; names fill the last field only
    // where the fake resolver had one, and the list ends with an empty item.
    EXPECT_EQ(list, QStringList({QStringLiteral("198.18.0.10\t\t\t\t"),
                                 QStringLiteral("198.18.0.1\t02-00-00-00-00-01\t\trouter.lan"),
                                 QStringLiteral("198.18.0.21\tac-cf-23-00-00-21\t\tVantix Network Setup"),
                                 QStringLiteral("198.18.0.22\t02-00-00-00-00-22\t\t"),
                                 QStringLiteral("198.18.0.23\t02-00-00-00-00-23\t\tnas.lan"), QString()}));
    // Text9 and Text10 are expected to show the last neighbour's address and its looked-up name.
    EXPECT_EQ(form.Text9->text(), QStringLiteral("198.18.0.23"));
    EXPECT_EQ(form.Text10->text(), QStringLiteral("nas.lan"));
}
