/*
 * Checks the runtime's shared services through the form test fixture: message boxes going to the
 * installed handler, waits that keep the event loop running, the program's end unwinding guarded
 * waits, and the tick timer. It also checks how a program file is looked up, first beside the
 * program and then in its installed place, and how the private folder base is chosen from TMPDIR.
 * The program-end test depends on timer callbacks firing inside the waits, so events must be
 * processed while a wait is in progress.
 */
#include "form/form.h"

#include "support/named_cases.h"
#include "support/test_support.h"
#include "toolkit/message.h"
#include "toolkit/private_folder.h"
#include "toolkit/program_end.h"
#include "toolkit/program_files.h"
#include "toolkit/waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

using namespace dz;

using Runtime = test::FormTest;

TEST_F(Runtime, MessagesGoToTheInstalledHandlerWithTheApplicationsTitle)
{
    // Queues Yes as the handler's answer. The second box offers only an Ok button and is expected
    // to return Ok.
    messages.answer(MsgResult::Yes);
    EXPECT_EQ(MsgBox(QStringLiteral("Re-scan?"), MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(MsgBox(QStringLiteral("Web Page not Opened"), MsgButtons::Ok, MsgIcon::Exclamation,
                     QStringLiteral("URL Failed")),
              MsgResult::Ok);
    ASSERT_EQ(messages.messages().size(), 2);
    // The first box gives no title, so it carries the application's title. The second box keeps
    // the title it was given.
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("Kestrova Device Dezovirad"));
    EXPECT_EQ(messages.messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages.messages()[1].title, QStringLiteral("URL Failed"));
    EXPECT_EQ(messages.messages()[1].icon, MsgIcon::Exclamation);
}

TEST_F(Runtime, WaitsLetEventsRunWithoutSpinning)
{
    bool delivered = false;
    QTimer::singleShot(50, [&] { delivered = true; });
    QElapsedTimer clock;
    clock.start();
    // The test passes only if the 50 ms timer fired during this call and the call lasted its full
    // 300 ms.
    waitMilliseconds(300);
    EXPECT_TRUE(delivered);
    EXPECT_GE(clock.elapsed(), 300);
}

TEST_F(Runtime, ProgramEndUnwindsNestedWaitsAndLaterYields)
{
    int unwound = 0;
    // At 100 ms a second guarded wait starts inside the outer one. At 200 ms the program ends, so
    // both guarded calls return false and unwound reaches 2, long before either 5 s wait would
    // finish.
    QTimer::singleShot(100, [&] {
        // A wait started from inside another wait, as a click in the middle
        // of a search does; ending the program unwinds both.
        if (!runGuarded([] { waitMilliseconds(5000); })) ++unwound;
    });
    QTimer::singleShot(200, [] { endProgram(); });
    QElapsedTimer clock;
    clock.start();
    if (!runGuarded([] { waitMilliseconds(5000); })) ++unwound;
    EXPECT_EQ(unwound, 2);
    EXPECT_LT(clock.elapsed(), 2000);
    // Once the program has ended, DoEvents still unwinds, and a message box answers No without
    // reaching the handler.
    EXPECT_FALSE(runGuarded([] { DoEvents(); }));
    EXPECT_EQ(MsgBox(QStringLiteral("late"), MsgButtons::YesNo), MsgResult::No);
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(Runtime, TimerTicksUntilDisabled)
{
    Timer timer(20, false);
    int ticks = 0;
    timer.onTick = [&] {
        // The handler disables the timer on the third tick. The 80 ms wait afterwards spans four
        // periods, so any further tick would show in the count.
        if (++ticks == 3) timer.setEnabled(false);
    };
    timer.setEnabled(true);
    // Processes events until ticked arrives and the predicate finds the timer disabled.
    waitForSignal(&timer, &Timer::ticked, [&] { return !timer.enabled(); });
    EXPECT_EQ(ticks, 3);
    waitMilliseconds(80);
    EXPECT_EQ(ticks, 3);
}

// ---- the program's own files ----------------------------------------------

DZ_NAMED_CASE_PRINTER

struct FileLookup {
    const char *name;
    bool beside;     // the file lies beside the program
    bool installed;  // the file lies in its installed place
    // The text "installed" selects the installed folder. Any other text selects the bin folder.
    const char *expected;
};

class ProgramFileLookup : public ::testing::TestWithParam<FileLookup> {};

// A prefix laid out as an installation: <prefix>/bin holds the program,
// <prefix>/libexec/dezovirad the reporter, <prefix>/share/dezovirad the
// documents.
TEST_P(ProgramFileLookup, BesideTheProgramFirstThenTheInstalledPlace)
{
    const FileLookup c = GetParam();
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    const struct {
        InstalledPlace where;
        QString name;
        QString installedFolder;
    } places[] = {
        {InstalledPlace::Helper, QStringLiteral("dz-netreport"), QStringLiteral("libexec/dezovirad")},
        {InstalledPlace::Data, QStringLiteral("Orvalis.pdf"), QStringLiteral("share/dezovirad")},
    };
    for (const auto &place : places) {
        const QString installed = prefix.filePath(place.installedFolder);
        // Both places share one bin folder, and mkpath also succeeds when the folder already
        // exists.
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(installed));
        if (c.beside) {
            ASSERT_TRUE(test::writeFile(bin + QLatin1Char('/') + place.name, "x"));
        }
        if (c.installed) {
            ASSERT_TRUE(test::writeFile(installed + QLatin1Char('/') + place.name, "x"));
        }
        // For BothPrefersBeside the file exists in both places, so the lookup of dz-netreport must
        // return bin/dz-netreport.
        const QString expected = QLatin1String(c.expected) == QLatin1String("installed") ? installed : bin;
        EXPECT_EQ(programFileIn(bin, place.name, place.where), expected + QLatin1Char('/') + place.name)
            << place.name.toStdString();
    }
}

// NeitherKeepsThePathBeside shows that when neither place holds the file, the lookup still answers
// with the path in bin.
INSTANTIATE_TEST_SUITE_P(Layouts, ProgramFileLookup,
                         ::testing::Values(FileLookup{"OnlyBeside", true, false, "beside"},
                                           FileLookup{"OnlyInstalled", false, true, "installed"},
                                           FileLookup{"BothPrefersBeside", true, true, "beside"},
                                           FileLookup{"NeitherKeepsThePathBeside", false, false, "beside"}),
                         dz::test::CaseName());

TEST(PrivateFolder, AnUnusableTmpdirGivesWayToTheSystemTemporaryFolder)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString file = temp.filePath(QStringLiteral("file"));
    ASSERT_TRUE(dz::test::writeFile(file, "x"));
    // The saved value is restored at the end. isNull tells an unset TMPDIR from an empty one, so
    // an unset variable is unset again.
    const QByteArray saved = qgetenv("TMPDIR");
    const struct {
        const char *name;
        QString tmpdir;
        QString base;
    } cases[] = {
        {"usable", temp.path(), temp.path()},
        {"missing", temp.filePath(QStringLiteral("no/such")), QStringLiteral("/tmp")},
        {"a file", file, QStringLiteral("/tmp")},
        {"relative", QStringLiteral("tmp"), QStringLiteral("/tmp")},
        {"empty", QString(), QStringLiteral("/tmp")},
    };
    // Only an existing absolute directory is taken. A missing path, a plain file, a relative name
    // and an empty value all fall back to /tmp.
    for (const auto &c : cases) {
        qputenv("TMPDIR", c.tmpdir.toLocal8Bit());
        EXPECT_EQ(dz::privateFolderBase(), c.base) << c.name;
    }
    qputenv("TMPDIR", saved);
    if (saved.isNull()) qunsetenv("TMPDIR");
}
