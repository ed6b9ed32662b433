// The demo command, `tools/demo.sh`, run as a newcomer would, without a
// display: it lists every device row of the demo LAN, and it leaves nothing
// behind — no namespace, no process, no mount, no /etc/netns folder, no
// temporary file — after a whole run and when it is interrupted on the way.
// The test process is the subreaper of the demo's processes, so a process the
// demo left running comes back to it as its child.
#include "lan/lan.h"
#include "lan/private_etc.h"
#include "support/named_cases.h"
#include "support/test_support.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace dz::test {
namespace {

// The rows the probe lists for lan/scenarios/demo.txt, spaces between
// the columns folded to one: icon, device, status, address, port, option.
const QStringList kDemoRows = {
    QStringLiteral("6 Vantix Network Setup OK 198.18.0.21 80 WiFi/Ethernet"),
    QStringLiteral("5 Vantix OK 198.18.0.21 8899 WiFi/Ethernet option"),
    QStringLiteral("1 Corvane OK 198.18.0.22 80 Ethernet connected"),
    QStringLiteral("4 Vantix via Corvane OK 198.18.0.22 8001 Vantix via Corvane Com1"),
    QStringLiteral("4 Vantix via Corvane OK 198.18.0.22 8002 Vantix via Corvane Com2"),
    QStringLiteral("5 Vantix OK 198.18.0.23 80 WiFi only option"),
    QStringLiteral("1 Corvane OK 198.18.0.24 80 Ethernet connected"),
    QStringLiteral("4 Vantix via Corvane OK 198.18.0.24 8001 Vantix via Corvane Com1"),
    QStringLiteral("4 Vantix via Corvane OK 198.18.0.24 8002 Vantix via Corvane Com2"),
    QStringLiteral("2 Vantix/Mottlink/Brisquay? Err Connect 198.18.0.25 80 Ethernet connection"),
    QStringLiteral("1 Corvane OK 198.18.0.26 80 WiFi stick"),
    QStringLiteral("4 Vantix via Corvane OK 198.18.0.26 8001 Vantix via Corvane Com1"),
    QStringLiteral("4 Vantix via Corvane OK 198.18.0.26 8002 Vantix via Corvane Com2"),
};

// The address list's lines of the hosts that have names.
// The address list's lines, the maker's name a last column (the demo's
// hosts have locally administered addresses).
const QStringList kNamedHosts = {
    QStringLiteral("198.18.0.1\t02-00-00-00-00-01\t\trouter.lan\tLocally administered"),
    QStringLiteral("198.18.0.50\t02-00-00-00-00-50\t\tprinter.lan\tLocally administered"),
    QStringLiteral("198.18.0.51\t02-00-00-00-00-51\t\tnas.lan\tLocally administered"),
};

constexpr int kBoundMs = 90000;

QString folded(const QString &line)
{
    return line.simplified();
}

// The device rows of the console's text result: the lines after the header
// up to the first empty line.
QStringList deviceRows(const QString &result)
{
    QStringList rows;
    bool inTable = false;
    for (const QString &line : result.split(QLatin1Char('\n'))) {
        if (!inTable) {
            inTable = line.startsWith(QLatin1String("Icon "));
            continue;
        }
        if (line.trimmed().isEmpty()) break;
        rows.append(folded(line));
    }
    return rows;
}

struct Process {
    qint64 pid = 0;
    QString state;
    QString command;
};

// The processes whose parent is this process, zombies reaped.
QVector<Process> liveChildren()
{
    QVector<Process> found;
    const qint64 self = getpid();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "PID (COMMAND) STATE PPID ..."; the command may hold spaces.
        const QString text = QString::fromUtf8(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() < 2 || fields.at(1).toLongLong() != self) continue;
        if (fields.at(0) == QLatin1String("Z")) {
            waitpid(pid_t(pid), nullptr, WNOHANG);
            continue;
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        found.append({pid, fields.at(0), QString::fromUtf8(cmdline.readAll().replace('\0', ' '))});
    }
    return found;
}

// The demo's process and what it wrote.
class DemoRun {
public:
    // Without a display: DISPLAY and WAYLAND_DISPLAY are removed; `extra`
    // adds variables.  The demo leads a process group of its own, as a
    // command typed in a terminal does.
    // With `etc`, the demo sees /etc as it gives it.
    explicit DemoRun(const QString &tmpdir, const QProcessEnvironment &extra = {}, const EtcView *etc = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
        env.insert(extra);
        process_.setProcessEnvironment(env);
        process_.setProgram(QDir(QStringLiteral(DZ_SOURCE_DIR)).filePath(QStringLiteral("tools/demo.sh")));
        process_.setArguments({QStringLiteral("--no-build"), QStringLiteral(DZ_BINARY_DIR)});
        process_.setStandardInputFile(QProcess::nullDevice());
        process_.setChildProcessModifier([etc] {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (etc && !etc->enter()) ::_exit(99);
        });
        process_.start();
        started_ = process_.waitForStarted(5000);
    }
    ~DemoRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(-pid_t(process_.processId()), SIGKILL);
            process_.waitForFinished(5000);
        }
    }

    bool started() const { return started_; }
    qint64 pid() const { return pid_ ? pid_ : (pid_ = process_.processId()); }
    // The common beginning of the names of the demo's LAN.
    QString lanPrefix() const { return QStringLiteral("dzlan%1x").arg(pid()); }

    // Waits until standard error holds `text`; false when the demo ended or
    // the bound passed first.
    bool waitForError(const QString &text)
    {
        const QDeadlineTimer deadline(kBoundMs);
        while (!err_.contains(text.toUtf8())) {
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
            process_.waitForReadyRead(100);
            read();
        }
        return true;
    }
    void signal(int number, bool wholeGroup) { ::kill(wholeGroup ? -pid_t(pid()) : pid_t(pid()), number); }
    // Waits for the end; false when the bound passed first.
    bool finish()
    {
        const bool ended = process_.waitForFinished(kBoundMs);
        read();
        return ended && process_.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return process_.exitCode(); }
    QString out() const { return QString::fromUtf8(out_); }
    QString err() const { return QString::fromUtf8(err_); }

private:
    void read()
    {
        out_ += process_.readAllStandardOutput();
        err_ += process_.readAllStandardError();
    }
    QProcess process_;
    bool started_ = false;
    mutable qint64 pid_ = 0;
    QByteArray out_;
    QByteArray err_;
};

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DZ_REQUIRE_NAMESPACES();
        ASSERT_TRUE(tmp.isValid());
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        subreaper = true;
    }
    void TearDown() override
    {
        if (subreaper) prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Everything the demo made is gone once it has ended.
    void expectNothingLeft(const DemoRun &demo)
    {
        const QString prefix = demo.lanPrefix();
        EXPECT_EQ(networkNamespaces().filter(QRegularExpression(QLatin1Char('^') + prefix)), QStringList());
        EXPECT_EQ(QDir(QStringLiteral("/etc/netns")).entryList({prefix + QLatin1Char('*')}), QStringList());
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        ASSERT_TRUE(mounts.open(QIODevice::ReadOnly));
        for (const QString &line : QString::fromUtf8(mounts.readAll()).split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(prefix)) << line.toStdString();
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/run/dz-etc-%1").arg(demo.pid())));

        // A process the demo left behind is ours now; one that is on its
        // way out gets a moment.
        QVector<Process> left = liveChildren();
        for (int i = 0; i < 50 && !left.isEmpty(); ++i) {
            QThread::msleep(100);
            left = liveChildren();
        }
        for (const Process &p : left) {
            ADD_FAILURE() << "left running: " << p.pid << " (" << p.state.toStdString() << ") "
                          << p.command.toStdString();
            ::kill(pid_t(p.pid), SIGKILL);
        }
    }

    QTemporaryDir tmp;
    bool subreaper = false;
};

// The whole console run of the demo: every device row, the named hosts, the
// LAN removed and nothing left.  With `hide`, on a system without those
// files of /etc (a minimal bootstrap, some containers): the demo makes the
// files that the LAN's names are bound over, in a mount namespace of its
// own, and the names still show.
struct WholeRun {
    const char *name;
    QStringList hide;
};

class DemoWithoutADisplay : public DemoTest, public ::testing::WithParamInterface<WholeRun> {};

TEST_P(DemoWithoutADisplay, ListsEveryDeviceRowAndNamedHostOfTheDemoLanAndLeavesNothing)
{
    QTemporaryDir hideFolder;
    ASSERT_TRUE(hideFolder.isValid());
    const EtcView bare(hideFolder.path(), GetParam().hide);
    DemoRun demo(tmp.path(), {}, GetParam().hide.isEmpty() ? nullptr : &bare);
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.finish()) << demo.err().toStdString();
    EXPECT_EQ(demo.exitCode(), 0) << demo.err().toStdString();
    EXPECT_EQ(deviceRows(demo.out()), kDemoRows) << demo.out().toStdString();
    for (const QString &line : kNamedHosts)
        EXPECT_TRUE(demo.out().split(QLatin1Char('\n')).contains(line)) << line.toStdString();
    EXPECT_FALSE(demo.err().contains(QLatin1String("/etc/"))) << demo.err().toStdString();
    EXPECT_TRUE(demo.err().contains(QLatin1String("dz-demo: removing the demo LAN"))) << demo.err().toStdString();
    expectNothingLeft(demo);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoWithoutADisplay,
                         ::testing::Values(WholeRun{"OnThisSystem", {}},
                                           WholeRun{"WithoutEtcHosts", {QStringLiteral("hosts")}},
                                           WholeRun{"WithoutEtcHostsResolvConfAndNsswitchConf",
                                                    {QStringLiteral("hosts"), QStringLiteral("resolv.conf"),
                                                     QStringLiteral("nsswitch.conf")}}),
                         CaseName());

// With a display the window runs in the demo LAN (here on Qt's offscreen
// platform, with a display named only to choose the window); its screenshot
// mode searches, saves both views and ends the program as closing the window
// does, and the LAN goes with it.
TEST_F(DemoTest, WithADisplayTheWindowSearchesInTheDemoLanAndTheLanGoesWhenItEnds)
{
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DZ_SCREENSHOT"), pictures.path());
    env.insert(QStringLiteral("DZ_SCREENSHOT_SEARCH"), QStringLiteral("1"));
    DemoRun demo(tmp.path(), env);
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.finish()) << demo.err().toStdString();
    EXPECT_EQ(demo.exitCode(), 0) << demo.err().toStdString();
    EXPECT_TRUE(demo.err().contains(QLatin1String("dz-demo: the window opens in the demo LAN")))
        << demo.err().toStdString();
    for (const QString &name : {QStringLiteral("basic.png"), QStringLiteral("advanced.png")}) {
        QFile picture(QDir(pictures.path()).filePath(name));
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(picture.read(8).startsWith("\x89PNG")) << name.toStdString();
    }
    expectNothingLeft(demo);
}

// The demo command's own help, and a usage error for what it does not know;
// neither builds or runs anything (nor needs root).
TEST(DemoCommand, HelpShowsTheUsageAndAnUnknownOptionIsAUsageError)
{
    const QString demo = QDir(QStringLiteral(DZ_SOURCE_DIR)).filePath(QStringLiteral("tools/demo.sh"));
    for (const char *help : {"--help", "-h"}) {
        const CommandResult r = runCommand(demo, {QLatin1String(help)});
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_TRUE(r.out.startsWith("Usage: sudo tools/demo.sh")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("--no-build")) << r.out.toStdString();
        EXPECT_EQ(r.err, QByteArray()) << help;
    }
    for (const QStringList &args :
         {QStringList{QStringLiteral("--bogus")},
          QStringList{QStringLiteral("--no-build"), QStringLiteral("build"), QStringLiteral("extra")}}) {
        const CommandResult r = runCommand(demo, args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.startsWith("Usage: sudo tools/demo.sh")) << r.err.toStdString();
        EXPECT_EQ(r.out, QByteArray());
    }
}

struct Interruption {
    const char *name;
    const char *waitFor;  // on standard error
    int signal;
    bool wholeGroup;  // Ctrl-C in a terminal reaches every process of the command
};

class DemoInterrupted : public DemoTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(DemoInterrupted, EndsWithTheSignalAndLeavesNothing)
{
    const Interruption &c = GetParam();
    DemoRun demo(tmp.path());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.waitForError(QLatin1String(c.waitFor))) << demo.err().toStdString();
    demo.signal(c.signal, c.wholeGroup);
    ASSERT_TRUE(demo.finish()) << demo.err().toStdString();
    EXPECT_EQ(demo.exitCode(), 128 + c.signal) << demo.err().toStdString();
    EXPECT_TRUE(demo.err().contains(QLatin1String("dz-demo: removing the demo LAN"))) << demo.err().toStdString();
    expectNothingLeft(demo);
}

// A demo killed outright leaves its LAN behind; the next one removes it.
TEST_F(DemoTest, KilledOutrightItsLanGoesWithTheNextRun)
{
    DemoRun killed(tmp.path());
    ASSERT_TRUE(killed.started());
    ASSERT_TRUE(killed.waitForError(QStringLiteral("Refreshing ARP Table"))) << killed.err().toStdString();
    killed.signal(SIGKILL, false);
    killed.finish();
    EXPECT_FALSE(networkNamespaces().filter(QRegularExpression(QLatin1Char('^') + killed.lanPrefix())).isEmpty());

    DemoRun next(tmp.path());
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(next.waitForError(QStringLiteral("dz-demo: running dezovirad"))) << next.err().toStdString();
    next.signal(SIGINT, true);
    ASSERT_TRUE(next.finish()) << next.err().toStdString();
    expectNothingLeft(killed);
    expectNothingLeft(next);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoInterrupted,
    ::testing::Values(Interruption{"CtrlCWhileTheLanIsBuilt", "dz-demo: building the demo LAN", SIGINT, true},
                      Interruption{"CtrlCInTheStatusPause", "Refreshing ARP Table", SIGINT, true},
                      Interruption{"CtrlCWhileTheProbeWaitsOnTheSilentDevice", "Connecting to 198.18.0.25 port 80",
                                   SIGINT, true},
                      Interruption{"TermToTheDemoAloneInTheStatusPause", "Refreshing ARP Table", SIGTERM, false}),
    CaseName());

}  // namespace
}  // namespace dz::test
