// Searches from the Qt window on the offscreen platform: the re-scan
// prompts, the search icon, a search without a private folder, the address
// list, a rejected port, the status window and the exit icon.
#include "app/status_window.h"
#include "scan/search.h"
#include "support/fake_resolver.h"
#include "support/named_cases.h"
#include "support/window_fixture.h"
#include "toolkit/private_folder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace dz::test {
namespace {

// ---- re-scan prompts and the search ------------------------------------------------

struct Rescan {
    int option;
    const char *prompt;
};

class RescanPrompt : public WindowTest, public ::testing::WithParamInterface<Rescan> {};

TEST_P(RescanPrompt, NoRunsNoSearch)
{
    const Rescan &r = GetParam();
    auto window = openWindow();
    Form &form = window->form();
    // Selecting the other button first makes the click a real change of option, which is what
    // raises the re-scan prompt.
    form.optIncludeHostName->setSelected(1 - r.option);
    // The activity box starts with a line of its own so the test can show that a declined prompt
    // leaves the log as it was.
    form.txtActivity->setText(QStringLiteral("earlier\r\n"));
    click(window->control(QStringLiteral("optIncludeHostName_%1").arg(r.option)));
    // No answer is queued here, so the prompt gets the recorder's default reply, and the checks
    // below expect that reply to start no search.
    ASSERT_EQ(messages.messages().size(), 1);
    const Message &m = messages.messages().first();
    EXPECT_EQ(m.text, QLatin1String(r.prompt));
    EXPECT_EQ(m.buttons, MsgButtons::YesNo);
    EXPECT_EQ(m.icon, MsgIcon::None);
    EXPECT_EQ(m.title, appTitle());
    // The clicked option stays selected even though the search was declined.
    EXPECT_EQ(form.optIncludeHostName->selected(), r.option);
    EXPECT_EQ(form.txtActivity->text(), QStringLiteral("earlier\r\n"));
}

TEST_P(RescanPrompt, YesRunsAFullSearch)
{
    const Rescan &r = GetParam();
    auto window = openWindow();
    Form &form = window->form();
    offlineSearch(form);
    form.optIncludeHostName->setSelected(1 - r.option);
    // An address is placed in the first of the three fields so the checks after the search can
    // show that the search cleared it.
    form.Text3[0]->setText(QStringLiteral("198.18.0.99"));
    // The answer has to be queued before the click, because the prompt is shown and answered
    // inside the click.
    messages.answer(MsgResult::Yes);
    click(window->control(QStringLiteral("optIncludeHostName_%1").arg(r.option)));
    // Only the first recorded message is checked, since the search that follows may record
    // messages of its own.
    ASSERT_FALSE(messages.messages().isEmpty());
    EXPECT_EQ(messages.messages().first().text, QLatin1String(r.prompt));
    EXPECT_EQ(form.optIncludeHostName->selected(), r.option);
    // The search ran to its end: fields cleared, nothing found, the red
    // closing line, the window idle again.
    const QString activity = form.txtActivity->text();
    // A full search starts by reading the adapter settings and ends, after a line break, on the
    // not-found line, because the stored reports hold no device.
    EXPECT_TRUE(activity.startsWith(QStringLiteral("Executing \"Ipconfig\".......\r\n"))) << activity.toStdString();
    EXPECT_TRUE(activity.endsWith(QStringLiteral("\r\n") + QLatin1String(kNotFoundLine))) << activity.toStdString();
    // The colour and weight are checked twice: once on the form's model and once on the real
    // QTextEdit. This way the model and the widget cannot drift apart.
    EXPECT_EQ(form.txtActivity->foreColor(), kRed);
    EXPECT_TRUE(form.txtActivity->bold());
    auto *activityWidget = window->control<QTextEdit>(QStringLiteral("txtActivity"));
    EXPECT_EQ(activityWidget->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(activityWidget->font().bold());
    EXPECT_EQ(form.Text3[0]->text(), QString());
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_TRUE(searchEndedCleanly(form));
}

// The name generator turns option 0 and 1 into the case names Option0 and Option1.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, RescanPrompt,
    ::testing::Values(Rescan{0, "Would you like to re-scan to view all IP addresses and host names on the network ?"},
                      Rescan{1, "Would you like to re-scan to view all IP and MAC addresses on the network ?"}),
    [](const ::testing::TestParamInfo<Rescan> &info) { return "Option" + std::to_string(info.param.option); });

TEST_F(WindowTest, SearchIconRunsTheSearch)
{
    auto window = openWindow();
    offlineSearch(window->form());
    // The click returns only when the search has run to its end, so the activity text can be
    // checked right after it.
    click(window->control(QStringLiteral("Image4")));
    EXPECT_TRUE(window->form().txtActivity->text().endsWith(QLatin1String(kNotFoundLine)));
}

// Without a private temporary folder nothing can be read: the search says
// why in a message box and as its last activity line, instead of ending on
// "no devices found".  The window runs again in a mount namespace where the
// system's temporary folder is read-only and TMPDIR names no folder.
constexpr auto kNoFolderReports = "DZ_TEST_NO_FOLDER_REPORTS";

TEST(WindowWithoutPrivateFolder, SaysWhyTheSearchCannotRun)
{
    DZ_REQUIRE_NAMESPACES();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The reports hold one adapter address and one dynamic ARP entry. With them a search would
    // have something to read, so the missing folder is the only reason left for it to stop.
    const QString reports = temp.filePath(QStringLiteral("reports"));
    ASSERT_TRUE(test::writeStoredReports(reports, "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n",
                                         "  198.18.0.21           00-06-66-00-00-21     dynamic\r\n"));
    // The shell makes all mounts private, so nothing reaches the outer system. It then binds /tmp
    // onto itself and remounts that bind read-only. It points TMPDIR at a folder that does not
    // exist and passes the reports folder in the environment. Finally it execs this test binary
    // filtered to the disabled child case.
    const QString script = QStringLiteral(
                               "mount --make-rprivate / && mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && "
                               "TMPDIR=/no/such/folder %1=\"$1\" exec \"$2\" --gtest_also_run_disabled_tests "
                               "--gtest_filter=WindowWithoutPrivateFolder.DISABLED_InsideTheNamespace")
                               .arg(QLatin1String(kNoFolderReports));
    // unshare -m -n gives the shell its own mount and network namespaces. The second "sh" becomes
    // $0, so $1 is the reports folder and $2 this executable. The whole run may take up to 60000
    // ms.
    const test::CommandResult r =
        test::runCommand(QStringLiteral("unshare"),
                         {QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                          script, QStringLiteral("sh"), reports, QCoreApplication::applicationFilePath()},
                         60000);
    EXPECT_TRUE(r.ok()) << r.out.toStdString() << r.err.toStdString();
    // Requiring exactly one passed test catches a filter that matches nothing, which would still
    // exit successfully.
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test.")) << r.out.toStdString();
}

// Runs only as the child of SaysWhyTheSearchCannotRun.
TEST(WindowWithoutPrivateFolder, DISABLED_InsideTheNamespace)
{
    // The reports folder arrives only through the variable the parent's script sets, so an empty
    // value means this case was started on its own.
    const QString reports = qEnvironmentVariable(kNoFolderReports);
    ASSERT_FALSE(reports.isEmpty()) << "runs inside the namespace of SaysWhyTheSearchCannotRun";
    // This is a precondition of the case: inside the namespace no private folder can be made, and
    // the search must cope with that.
    ASSERT_TRUE(privateFolder().isEmpty());
    resetProgramEnd();
    test::MessageRecorder messages;
    SettingsStore store(reports + QStringLiteral("/settings/Orvalis.ini"));
    MainWindow window(store);
    window.show();
    Form &form = window.form();
    test::searchStoredReports(form, reports, form.env.capture.tempDir);
    click(window.control(QStringLiteral("Image4")));

    // Only this prefix is compared, because the rest of the message carries the system's error
    // text.
    const QString cause = QStringLiteral("Cannot create a private temporary folder in /tmp: ");
    ASSERT_EQ(messages.messages().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.messages().first().text.startsWith(cause)) << messages.texts().first().toStdString();
    // The activity text is split on CRLF so that its last line can be checked. The search must end
    // on the cause, not on the not-found line.
    const QStringList lines = form.txtActivity->text().split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.last().startsWith(cause)) << form.txtActivity->text().toStdString();
    EXPECT_FALSE(form.txtActivity->text().contains(QLatin1String(kNotFoundLine)));
    // After the failure the search button is usable again.
    EXPECT_TRUE(form.cmdSearch->enabled());
}

// A host name with a right-to-left override would show "evil\u202Egnp.exe"
// as "evilexe.png": the address list shows the override as a visible escape
// (and control characters likewise), while the list keeps the name itself.
TEST_F(WindowTest, TheAddressListShowsOverridesAndControlsNeutralised)
{
    auto window = openWindow();
    Form &form = window->form();
    offlineSearch(form);
    // The stored ARP report holds two dynamic entries. The fake resolver below gives each a host
    // name.
    ASSERT_TRUE(test::writeFile(form.env.capture.storedReportsDir + QStringLiteral("/arp.txt"),
                                "  198.18.0.32           02-00-00-00-00-32     dynamic\r\n"
                                "  198.18.0.33           02-00-00-00-00-33     dynamic\r\n"));
    auto names = std::make_shared<test::FakeResolverState>();
    names->names[QStringLiteral("198.18.0.32")] = QStringLiteral("evil\u202Egnp.exe");
    // The second name carries BEL (U+0007) and the C1 control U+009B.
    names->names[QStringLiteral("198.18.0.33")] = QStringLiteral("bell\u0007\u009Bname");
    // Swapping the socket library sends the search's name lookups to the fake resolver.
    form.env.socketLibrary = test::fakeSocketLibrary(names);
    // This opens the advanced view, where List2 is shown. Option 0 then includes host names in the
    // scan.
    click(window->control(QStringLiteral("Image7_0")));
    form.optIncludeHostName->setSelected(0);
    click(window->control(QStringLiteral("Image4")));

    auto *list = window->control<QListWidget>(QStringLiteral("List2"));
    // The list holds the two device rows and one more row, which is not checked here.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("198.18.0.32\t02-00-00-00-00-32\t\tevil\\u202Egnp.exe"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("198.18.0.33\t02-00-00-00-00-33\t\tbell\\x07\\x9Bname"));
    // Only the display is neutralised: the form's list model and the ARP table keep the resolved
    // names unchanged.
    EXPECT_EQ(form.List2->item(0), QStringLiteral("198.18.0.32\t02-00-00-00-00-32\t\tevil\u202Egnp.exe"));
    EXPECT_EQ(form.ArpTable[0].Device, QStringLiteral("evil\u202Egnp.exe"));
}

TEST_F(WindowTest, RejectedPortFocusesThePortBox)
{
    auto window = openWindow();
    Form &form = window->form();
    offlineSearch(form);
    // The custom port is ticked with a non-numeric value, and the value is checked only when the
    // search starts.
    form.chkNewPort->setValue(1);
    form.txtNewPort->setText(QStringLiteral("x"));
    click(window->control(QStringLiteral("Image4")));
    // Exactly one message is recorded, naming the port problem.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("The port number is not numeric. Enter a valid port number and try again.")});
    EXPECT_TRUE(form.txtNewPort->hasFocus());
    // The empty activity box shows that the search stopped before writing its first line.
    EXPECT_EQ(form.txtActivity->text(), QString());
}

// ---- the status window -----------------------------------------------------------------

TEST_F(WindowTest, StatusWindowIsBuiltAsDesigned)
{
    auto window = openWindow();
    // newFrmStatus returns the toolkit-neutral interface, and the cast to the Qt implementation
    // reaches its widget.
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    auto *qt = dynamic_cast<QtFrmStatus *>(status.get());
    ASSERT_NE(qt, nullptr);
    StatusWindow *w = qt->widget();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ARP Scan"));
    EXPECT_EQ(w->size(), QSize(423, 157));
    EXPECT_EQ(w->Command1->text(), QStringLiteral("End"));
    EXPECT_EQ(w->ProgBar->minimum(), 0);
    EXPECT_EQ(w->ProgBar->maximum(), 100);
    EXPECT_TRUE(w->Text1->font().bold());
    EXPECT_DOUBLE_EQ(w->Text1->font().pointSizeF(), 12);
    // The status window is not modal, so the main window keeps taking clicks during a countdown,
    // which the exit-icon test relies on.
    EXPECT_FALSE(w->isModal());
}

TEST_F(WindowTest, StatusCountdownRunsToTheEnd)
{
    auto window = openWindow();
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    StatusWindow *w = dynamic_cast<QtFrmStatus &>(*status).widget();
    QVector<int> values;
    // Every value the bar takes is recorded in order, so the whole sequence of steps can be
    // compared.
    QObject::connect(w->ProgBar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });
    // runGuarded reports true here because the countdown ran to its end. With 1, the bar passes
    // ten steps of 10 up to 100.
    EXPECT_TRUE(runGuarded([&] { status->Form_Load(QStringLiteral("Resolving Table"), 1); }));
    EXPECT_EQ(values, (QVector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(status->Text1()->text(), QStringLiteral("Resolving Table"));
    EXPECT_EQ(w->Text1->toPlainText(), QStringLiteral("Resolving Table"));
    // unload hides the window but does not destroy it.
    status->unload();
    EXPECT_FALSE(w->isVisible());
}

// How the countdown is cut short: "End" or the title bar's close.
enum class Stop { EndButton, TitleBar };

class StatusStop : public WindowTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StatusStop, EndsTheCountdownWithinATick)
{
    auto window = openWindow();
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    // The QPointer turns null when the widget is deleted, which lets the test see when its owner
    // destroys it.
    QPointer<StatusWindow> w = dynamic_cast<QtFrmStatus &>(*status).widget();
    QVector<int> values;
    QObject::connect(w->ProgBar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });
    QElapsedTimer clock;
    qint64 stoppedAt = -1;
    // The single shot fires from the event loop that the countdown runs. With w as its context, it
    // is dropped if the window is gone first.
    QTimer::singleShot(450, w, [&] {
        stoppedAt = clock.elapsed();
        if (GetParam() == Stop::EndButton)
            click(w->Command1);
        else
            w->close();
    });
    clock.start();
    EXPECT_TRUE(runGuarded([&] { status->Form_Load(QStringLiteral("Refreshing ARP Table"), 3); }));
    const qint64 endedAt = clock.elapsed();
    // A non-negative time proves the timer fired while Form_Load was still running.
    ASSERT_GE(stoppedAt, 0);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 100);
    EXPECT_EQ(status->ProgBar()->value(), 100);
    // The tick in progress when it was stopped is the last one: the bar goes
    // from its last value straight to 100.
    ASSERT_GE(values.size(), 2);
    // Stopped at 450 ms, the bar can have passed only its first steps, so the value before the
    // final 100 must be under 30.
    EXPECT_LT(values[values.size() - 2], 30);
    // The test takes ending under 2500 ms as proof that the countdown was cut short.
    EXPECT_LT(endedAt, 2500) << "the countdown was not cut short";
    // The window still exists until its owner destroys it.
    ASSERT_FALSE(w.isNull());
    status->unload();
    status.reset();
    // Destroying the FrmStatus object deletes its widget.
    EXPECT_TRUE(w.isNull());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, StatusStop, ::testing::Values(Stop::EndButton, Stop::TitleBar),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return info.param == Stop::EndButton ? "EndButton" : "TitleBar";
                         });

TEST_F(WindowTest, ExitIconDuringACountdownUnwindsIt)
{
    auto window = openWindow();
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    // The exit icon is clicked from inside the countdown's event loop, 300 ms after it starts.
    QTimer::singleShot(300, window.get(), [&] { click(window->control(QStringLiteral("Image5"))); });
    QElapsedTimer clock;
    clock.start();
    // false means the countdown was unwound by the program's end instead of finishing.
    const bool finished = runGuarded([&] { status->Form_Load(QStringLiteral("Refreshing ARP Table"), 3); });
    EXPECT_FALSE(finished);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->form().frmMain->visible());
    // The status object is destroyed only after the window has been hidden.
    status.reset();
}

TEST_F(WindowTest, ExitIconEndsTheProgram)
{
    auto window = openWindow();
    click(window->control(QStringLiteral("Image5")));
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace dz::test
