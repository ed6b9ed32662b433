// The window (offscreen) when a search meets a fault or an end.  The exit
// icon in each stage of a search: the search unwinds at once, the window
// closes, and nothing is left — no capture file, no reporter.  A reporter
// that fails: the search ends as usual and the window searches again.  Everything stays on loopback: the sweep goes
// to 127.0.0.0/24 and the one device listens on a loopback address of its
// own (tests run side by side share the loopback interface) with a queue
// that is already full, so a connection there is never answered.
#include "app/main_window.h"
#include "app/status_window.h"
#include "platform/settings_store.h"
#include "scan/search.h"
#include "support/fake_resolver.h"
#include "support/named_cases.h"
#include "support/test_support.h"
#include "toolkit/program_end.h"
#include "toolkit/waits.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <functional>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

// What the stages are told by.
struct Watched {
    QString folder;                     // where the reporter notes its start
    test::FakeResolverState *resolver;  // the lookups asked
    // When a connection attempt of the probe started (monotonicMs), -1: none
    // yet; the quick probe's attempts start on worker threads.
    std::atomic<qint64> attemptStartedMs{-1};
    bool attemptFor(qint64 ms) const { return attemptStartedMs >= 0 && monotonicMs() - attemptStartedMs > ms; }
};

struct Stage {
    const char *name;
    const char *hangs;  // the report whose reporter never ends, or ""
    bool longArpReport;
    bool hostNames;
    bool cutsARead;  // the stage lies inside the read of a capture file
    // True once the search is in the stage.
    std::function<bool(MainWindow &, const Watched &)> reached;
    // The quick search (the window's option), its attempts bounded by 20 s.
    bool quick = false;
};

bool logged(MainWindow &window, const char *line, int times = 1)
{
    return window.form().txtActivity->text().count(QLatin1String(line)) >= times;
}

bool statusWindowShown(MainWindow &window)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && w->isWindow()) return true;
    return false;
}

// The text of the status window while one is shown.
QString statusText(MainWindow &)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *status = qobject_cast<StatusWindow *>(w); status && status->isVisible())
            return status->Text1->toPlainText();
    return QString();
}

void click(QWidget *widget)
{
    const QPointF pos = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The device's address, one per test process: 127.P.P.21.
quint32 deviceAddress()
{
    const quint32 pid = quint32(::getpid());
    return 0x7f000015u | (pid & 0xffffu) << 8;
}

QString deviceText()
{
    const quint32 a = deviceAddress();
    return QStringLiteral("127.%1.%2.21").arg(a >> 16 & 255).arg(a >> 8 & 255);
}

// A listener whose queue of accepted connections is full: further
// connection requests are dropped unanswered.
class FullListener {
public:
    FullListener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        address.sin_addr.s_addr = htonl(deviceAddress());
        listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok_ = listening_ >= 0 && filler_ >= 0 &&
              ::bind(listening_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
              ::listen(listening_, 0) == 0 &&
              ::connect(filler_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~FullListener()
    {
        if (filler_ >= 0) ::close(filler_);
        if (listening_ >= 0) ::close(listening_);
    }
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;
    bool ok() const { return ok_; }

private:
    int listening_ = -1;
    int filler_ = -1;
    bool ok_ = false;
};

const QByteArray kIpconfig =
    "\r\nIP Configuration\r\n\r\nEthernet adapter eth0:\r\n\r\n"
    "   IPv4 Address. . . . . . . . . . . : 127.0.0.10\r\n"
    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
    "   Default Gateway . . . . . . . . . : 127.0.0.1\r\n";

// The device, a host to look up and, for a long read (one event pass per
// line), a tail of further hosts.
QByteArray arpReport(bool longReport)
{
    const QByteArray device = deviceText().leftJustified(22, QLatin1Char(' ')).toLatin1();
    return test::manyCacheLines(longReport ? 2 << 20 : 0)
        .replace("Type\r\n", "Type\r\n  " + device +
                                 "00-06-66-00-00-21     dynamic\r\n"
                                 "  127.0.0.30            02-00-00-00-00-30     dynamic\r\n");
}

// A window's settings file and capture folder in the test's folder.
class WindowFolders : public test::FormTest {
protected:
    void SetUp() override
    {
        test::FormTest::SetUp();
        store = std::make_unique<SettingsStore>(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
        capture = temp.filePath(QStringLiteral("capture"));
        ASSERT_TRUE(QDir().mkpath(capture));
    }
    std::unique_ptr<SettingsStore> store;
    QString capture;
};

class ExitIconInStage : public WindowFolders, public ::testing::WithParamInterface<Stage> {
protected:
    // A reporter that notes its process id and its start, then prints the
    // report or, for `hangs`, never ends.
    QString reporter(const Stage &s)
    {
        const QString reports = temp.filePath(QStringLiteral("reports"));
        EXPECT_TRUE(test::writeStoredReports(reports, kIpconfig, arpReport(s.longArpReport)));
        const QString path = temp.filePath(QStringLiteral("reporter"));
        EXPECT_TRUE(test::writeStandInReporter(path, temp.path(), reports, s.hangs));
        return path;
    }
};

}  // namespace

TEST_P(ExitIconInStage, UnwindsTheSearchClosesTheWindowAndLeavesNothing)
{
    const Stage &s = GetParam();
    FullListener device;
    ASSERT_TRUE(device.ok());
    MainWindow window(*store);
    window.show();
    Form &form = window.form();
    form.env.capture.tempDir = capture;
    form.env.capture.reporter = reporter(s);
    form.env.Winsock1LocalIP = [] { return QStringLiteral("127.0.0.10"); };
    auto resolver = std::make_shared<test::FakeResolverState>();
    resolver->gateOpen = false;  // no lookup is ever answered
    resolver->holdMs = 20000;
    form.env.socketLibrary = test::fakeSocketLibrary(resolver);
    Watched watched{temp.path(), resolver.get(), {}};
    form.env.probe.attemptStarting = [&watched](const QString &, const QString &) {
        watched.attemptStartedMs = monotonicMs();
    };
    if (s.quick) {
        window.frmMain().quickSearchForThisRun();
        form.env.mode.timeoutMs = 20000;
    }
    if (s.hostNames) {
        form.Check1->setValue(1);
        form.optIncludeHostName->setSelected(0);
    }

    // Watches every event pass for the stage, then clicks the exit icon.
    QElapsedTimer sinceExit;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        if (!s.reached(window, watched)) return;
        watch.stop();
        sinceExit.start();
        click(window.control(QStringLiteral("Image5")));
    });
    watch.start(0);
    click(window.control(QStringLiteral("Image4")));
    watch.stop();

    ASSERT_TRUE(sinceExit.isValid()) << "the stage was not reached: " << form.txtActivity->text().toStdString();
    // A wait is the behaviour: the search ends at once, not after its stage.
    EXPECT_LT(sinceExit.elapsed(), 2000);
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(window.isVisible());
    for (QWidget *w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // A capture file may be left only where a read was cut short: the
    // program's own private folder, which takes it, goes when the program
    // ends (the console's end in each stage shows that).
    const QStringList left = QDir(capture).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty() || (s.cutsARead && left == QStringList{QStringLiteral("gate2.txt")}))
        << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(test::reportersLeft(temp.path()).isEmpty())
        << test::reportersLeft(temp.path()).join(QLatin1Char(' ')).toStdString();
    resolver->openGate();
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ExitIconInStage,
    ::testing::Values(Stage{"IpconfigCapture", "ipconfig", false, false, false,
                            [](MainWindow &, const Watched &w) {
                                return QFileInfo::exists(w.folder + QStringLiteral("/started-ipconfig"));
                            }},
                      Stage{"Sweep", "", false, false, false,
                            [](MainWindow &w, const Watched &) {
                                // The sweep's socket is opened by its first datagram.
                                return w.form().WinsockUDP.state() == QAbstractSocket::BoundState;
                            }},
                      Stage{"StatusPause", "", false, false, false,
                            [](MainWindow &w, const Watched &) { return statusWindowShown(w); }},
                      Stage{"ArpCapture", "arp", false, false, false,
                            [](MainWindow &, const Watched &w) {
                                return QFileInfo::exists(w.folder + QStringLiteral("/started-arp"));
                            }},
                      Stage{"ArpRead", "", true, false, true,
                            [](MainWindow &w, const Watched &) { return logged(w, "Searching network IP list.", 2); }},
                      Stage{"HostNameLookup", "", false, true, true,
                            [](MainWindow &, const Watched &w) {
                                std::lock_guard<std::mutex> lock(w.resolver->mutex);
                                return w.resolver->running > 0;
                            }},
                      Stage{"ProbeOfADeviceThatNeverAnswers", "", false, false, false,
                            [](MainWindow &, const Watched &w) {
                                // Past the pause before the attempt: waiting for an answer.
                                return w.attemptFor(1000);
                            }},
                      Stage{"QuickSettleWait", "", false, false, false,
                            [](MainWindow &w, const Watched &) {
                                return statusText(w).startsWith(QLatin1String("Waiting for the network to answer"));
                            },
                            true},
                      Stage{"QuickProbeOfADeviceThatNeverAnswers", "", false, false, false,
                            [](MainWindow &, const Watched &w) { return w.attemptFor(300); }, true}),
    dz::test::CaseName());

namespace {

// A reporter that fails in its own way, for both reports.
struct ReporterFault {
    const char *name;
    QByteArray script;  // after "#!/bin/sh"
    QStringList messages;
};

const QString kRunAsAdministrator = QStringLiteral("Exit program and \"Run as Administrator\" when starting");

class ReporterFaultInTheWindow : public WindowFolders, public ::testing::WithParamInterface<ReporterFault> {};

}  // namespace

// The search goes on to its red closing line with what the reporter gave,
// the window is idle again, and a second search runs the same way.
TEST_P(ReporterFaultInTheWindow, EndsTheSearchAndTheWindowSearchesAgain)
{
    const ReporterFault &fault = GetParam();
    MainWindow window(*store);
    window.show();
    Form &form = window.form();
    form.env.capture.tempDir = capture;
    form.env.capture.boundMs = 300;
    form.Check5->setValue(0);
    const QString path = temp.filePath(QStringLiteral("reporter"));
    if (!fault.script.isEmpty()) {
        ASSERT_TRUE(test::writeFile(path, "#!/bin/sh\n" + fault.script));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    form.env.capture.reporter = path;
    for (int search = 1; search <= 2; ++search) {
        SCOPED_TRACE(search);
        messages.clear();
        click(window.control(QStringLiteral("Image4")));
        EXPECT_EQ(messages.texts(), fault.messages);
        const QString activity = form.txtActivity->text();
        EXPECT_TRUE(activity.startsWith(QStringLiteral("Executing \"Ipconfig\".......\r\n"))) << activity.toStdString();
        EXPECT_TRUE(activity.endsWith(QStringLiteral("\r\n") + QLatin1String(kNotFoundLine))) << activity.toStdString();
        EXPECT_EQ(form.ListView1->rowCount(), 0);
        EXPECT_TRUE(test::searchEndedCleanly(form));
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(QDir(capture).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ReporterFaultInTheWindow,
                         ::testing::Values(
                             // No capture at all: each of the two reads says so.
                             ReporterFault{"Missing", QByteArray(), {kRunAsAdministrator, kRunAsAdministrator}},
                             ReporterFault{"Crashes", "kill -SEGV $$\n", {}},
                             ReporterFault{
                                 "PrintsBinaryGarbage", "printf '\\000\\377\\376\\001 garbage \\033[2J'\n", {}},
                             ReporterFault{"HangsPastTheBound", "exec sleep 30\n", {}}),
                         dz::test::CaseName());

namespace {

// True once the process handles `signal` (its handler is installed).
bool handles(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        bool ok = false;
        const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (caught >> (signal - 1) & 1) != 0;
    }
    return false;
}

}  // namespace

// The window ended by a signal exits with 128 + the signal, like the
// console, and leaves no private folder.
TEST(WindowEndedBySignal, ExitsWith128PlusTheSignal)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString base = temp.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(base));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1}) {
        SCOPED_TRACE(signal);
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), base);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("runtime")));
        window.setProcessEnvironment(env);
        test::endWithTheTest(window);
        window.start(test::binaryPath(QStringLiteral("dezovirad")), QStringList());
        ASSERT_TRUE(window.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (!handles(window.processId(), signal) && clock.elapsed() < 30000) window.waitForFinished(10);
        ASSERT_TRUE(handles(window.processId(), signal));
        ::kill(pid_t(window.processId()), signal);
        ASSERT_TRUE(window.waitForFinished(10000));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 128 + signal);
        EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}
