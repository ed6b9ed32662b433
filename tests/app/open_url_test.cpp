// Opening a device in the browser, each case in a desktop setup of its own: a
// temporary home with its XDG data and configuration folders, a MIME database
// that knows HTML files, and (where the case has one) a desktop entry for
// text/html whose program records its arguments.  The double click runs in a
// child process, since the desktop's association database is read once per
// process.
#include "support/test_support.h"

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace dz::test {
namespace {

enum class Browser {
    Records,      // the associated program records its arguments
    None,         // nothing is associated with HTML files
    CannotStart,  // the associated program exists but cannot be started
    Hangs,        // the associated program records its arguments and never ends
};

struct OpenCase {
    const char *name;
    const char *ip;
    const char *port;
    Browser browser;
    const char *opened;                  // the argument the browser got; nullptr: not started
    std::vector<const char *> messages;  // "title|icon|text"
    bool select = true;
    bool markerBefore = false;
};

void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.name;
}

const char *const kNotFound = "Browser Not Found|Exclamation|Could not find associated Browser";
const char *const kNotOpened = "URL Failed|Exclamation|Web Page not Opened";
const char *const kInvalid = "Kestrova Device Dezovirad|None|Invalid IP address";

const std::vector<OpenCase> kCases = {
    {"Port80", "198.18.0.50", "80", Browser::Records, "http://198.18.0.50:80", {}},
    {"Port8001", "198.18.0.21", "8001", Browser::Records, "http://198.18.0.21:8001", {}},
    {"RetryFormUnchanged", "198.18.0.50", "80/8080", Browser::Records, "http://198.18.0.50:80/8080", {}},
    {"EmptyPortEndsOnTheColon", "198.18.0.50", "", Browser::Records, "http://198.18.0.50:", {}},
    {"MarkerFromElsewhereIsReplacedAndRemoved",
     "198.18.0.50",
     "80",
     Browser::Records,
     "http://198.18.0.50:80",
     {},
     true,
     true},
    {"NoAssociation", "198.18.0.50", "80", Browser::None, nullptr, {kNotFound}},
    {"NoAssociationWithAnEarlierMarker", "198.18.0.50", "80", Browser::None, nullptr, {kNotFound}, true, true},
    {"ProgramCannotStart", "198.18.0.50", "80", Browser::CannotStart, nullptr, {kNotOpened}},
    // Started detached: the double click returns while the browser runs on.
    {"BrowserThatNeverEnds", "198.18.0.50", "80", Browser::Hangs, "http://198.18.0.50:80", {}},
    {"InvalidAddress", "198.18.0", "80", Browser::Records, nullptr, {kInvalid}},
    {"EmptyAddress", "", "80", Browser::Records, nullptr, {kInvalid}},
    {"NoSelectedRow", "198.18.0.50", "80", Browser::Records, nullptr, {}, false},
};

class OpenUrlCases : public FormTest, public ::testing::WithParamInterface<OpenCase> {
protected:
    QString path(const QString &relative) const { return temp.filePath(relative); }

    bool write(const QString &relative, const QByteArray &bytes, bool executable = false)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        if (!writeFile(path(relative), bytes)) return false;
        if (executable) QFile::setPermissions(path(relative), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return true;
    }

    // The desktop setup of a case.
    void setUpDesktop(Browser browser)
    {
        // HTML by file name, upper-case extensions included.
        ASSERT_TRUE(write(QStringLiteral("share/mime/globs2"), "50:text/html:*.htm\n50:text/html:*.html\n"));
        QDir().mkpath(path(QStringLiteral("home/.local/share")));
        QDir().mkpath(path(QStringLiteral("config")));
        if (browser == Browser::None) return;
        const QString program = path(QStringLiteral("bin/recorder"));
        if (browser == Browser::Records || browser == Browser::Hangs) {
            ASSERT_TRUE(
                write(QStringLiteral("bin/recorder"),
                      QByteArray(browser == Browser::Hangs ? "#!/bin/sh\necho $$ > \"$0.pid\"\n" : "#!/bin/sh\n") +
                          "printf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n" +
                          (browser == Browser::Hangs ? "exec sleep 60\n" : ""),
                      true));
        } else {
            ASSERT_TRUE(write(QStringLiteral("bin/recorder"), "#!/nonexistent/interpreter\n", true));
        }
        ASSERT_TRUE(write(QStringLiteral("share/applications/dz-recorder.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + program.toUtf8() +
                              " %u\nMimeType=text/html;\n"));
        ASSERT_TRUE(
            write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\ntext/html=dz-recorder.desktop\n"));
    }

    // Runs the double click in a child process; returns its messages.
    QStringList doubleClick(const OpenCase &c)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
        child.setProcessEnvironment(env);
        QStringList args{markerFolder(), QString::fromLatin1(c.ip), QString::fromLatin1(c.port)};
        if (!c.select) args.append(QStringLiteral("--no-selection"));
        child.start(binaryPath(QStringLiteral("tests/app/open_url_case")), args);
        EXPECT_TRUE(child.waitForFinished(15000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString markerFolder() const { return path(QStringLiteral("private")); }
    QString marker() const { return QDir(markerFolder()).filePath(QStringLiteral("temphtm.HTM")); }
};

QStringList lines(const std::vector<const char *> &texts)
{
    QStringList l;
    for (const char *t : texts) l.append(QString::fromLatin1(t));
    return l;
}

}  // namespace

TEST_P(OpenUrlCases, StartTheBrowserOrTellWhyNot)
{
    const OpenCase &c = GetParam();
    setUpDesktop(c.browser);
    QDir().mkpath(markerFolder());
    if (c.markerBefore) {
        ASSERT_TRUE(writeFile(marker(), "left by someone else\n"));
    }

    EXPECT_EQ(doubleClick(c), lines(c.messages));

    const QString recorded = path(QStringLiteral("bin/recorder.args"));
    if (c.opened) {
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(recorded) && t.elapsed() < 10000) QThread::msleep(20);
        QFile file(recorded);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the browser was not started";
        EXPECT_EQ(QString::fromUtf8(file.readAll()), QString::fromLatin1(c.opened) + QLatin1Char('\n'));
        if (c.browser == Browser::Hangs) {
            // Still running after the double click has ended: it was not waited for.
            QFile pidFile(path(QStringLiteral("bin/recorder.pid")));
            ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
            const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
            ASSERT_GT(pid, 0);
            EXPECT_EQ(::kill(pid, 0), 0);
            ::kill(pid, SIGKILL);
        }
    } else {
        QThread::msleep(100);
        EXPECT_FALSE(QFile::exists(recorded)) << "the browser was started";
    }
    EXPECT_FALSE(QFile::exists(marker())) << "the marker file is left";
}

INSTANTIATE_TEST_SUITE_P(OpenUrl, OpenUrlCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

}  // namespace dz::test
