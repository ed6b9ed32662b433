// Opening a device in the browser, each case in a desktop setup of its own: a
// temporary home with its XDG data and configuration folders, a MIME database
// that knows HTML files as a kind of plain text, and (where the case has one)
// a desktop entry whose program records its arguments, with the Exec lines
// real desktops carry (env and Flatpak wrappers, arguments, a terminal).  The
// double click runs in a child process, since the desktop's association
// database is read once per process.
#include "support/named_cases.h"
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
    Records,           // Exec=RECORDER %u
    Hangs,             // the same, and the recorder never ends
    EnvWrapper,        // Exec=env NAME=VALUE RECORDER %u (a Snap browser's line)
    WithArguments,     // Exec=RECORDER --new-window %u
    FlatpakStyle,      // Exec=FLATPAK run ... @@u %u @@, the recorder standing in for flatpak
    InTerminal,        // Terminal=true, a recording terminal on PATH
    NoTerminal,        // Terminal=true and no terminal program to be found
    HttpSchemeOnly,    // nothing for HTML files; the http URL scheme has a browser
    None,              // nothing is associated with HTML files
    TextPlainOnly,     // only an application for text/plain (text/html is one of its subtypes)
    TextPlainDefault,  // the same, chosen as the default for text/plain
    CannotStart,       // the associated program exists but cannot be started
    WrapperOfNothing,  // Exec=env NAME=VALUE MISSING %u: the wrapper starts, its program does not
};

struct OpenCase {
    const char *name;
    const char *ip;
    const char *port;
    Browser browser;
    const char *opened;                  // what the recorder got, one argument a line; nullptr: not started
    std::vector<const char *> messages;  // "title|icon|text"
    bool select = true;
    bool markerBefore = false;
};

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
    // The desktop entry's whole Exec line is honoured, as the desktop runs it.
    {"EnvWrapper", "198.18.0.50", "80", Browser::EnvWrapper, "X=1\nhttp://198.18.0.50:80", {}},
    {"ArgumentsBeforeTheAddress",
     "198.18.0.50",
     "80",
     Browser::WithArguments,
     "--new-window\nhttp://198.18.0.50:80",
     {}},
    {"FlatpakStyleLine",
     "198.18.0.50",
     "80",
     Browser::FlatpakStyle,
     "run\n--branch=stable\n--arch=x86_64\n--command=firefox\n--file-forwarding\norg.mozilla.firefox\n@@u\n"
     "http://198.18.0.50:80\n@@",
     {}},
    {"InATerminal", "198.18.0.50", "80", Browser::InTerminal, "http://198.18.0.50:80", {}},
    {"InATerminalThatCannotBeFound", "198.18.0.50", "80", Browser::NoTerminal, nullptr, {kNotOpened}},
    {"BrowserOfTheHttpScheme", "198.18.0.50", "80", Browser::HttpSchemeOnly, "http://198.18.0.50:80", {}},
    {"NoAssociation", "198.18.0.50", "80", Browser::None, nullptr, {kNotFound}},
    {"NoAssociationWithAnEarlierMarker", "198.18.0.50", "80", Browser::None, nullptr, {kNotFound}, true, true},
    // A text editor is no browser, however the MIME hierarchy leads to it.
    {"OnlyATextEditor", "198.18.0.50", "80", Browser::TextPlainOnly, nullptr, {kNotFound}},
    {"OnlyATextEditorChosenForText", "198.18.0.50", "80", Browser::TextPlainDefault, nullptr, {kNotFound}},
    {"ProgramCannotStart", "198.18.0.50", "80", Browser::CannotStart, nullptr, {kNotOpened}},
    {"WrapperWhoseProgramIsMissing", "198.18.0.50", "80", Browser::WrapperOfNothing, nullptr, {kNotOpened}},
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
        // HTML by file name, upper-case extensions included; HTML is a kind
        // of plain text, as in the freedesktop MIME database.
        ASSERT_TRUE(write(QStringLiteral("share/mime/globs2"), "50:text/html:*.htm\n50:text/html:*.html\n"));
        ASSERT_TRUE(write(QStringLiteral("share/mime/subclasses"), "text/html text/plain\n"));
        QDir().mkpath(path(QStringLiteral("home/.local/share")));
        QDir().mkpath(path(QStringLiteral("config")));
        QDir().mkpath(path(QStringLiteral("bin")));
        if (browser == Browser::None) return;

        // The recorder writes its arguments, one a line (and, for the env
        // wrapper, the variable the wrapper set).
        // The flatpak stand-in is the recorder under that name.
        const QString name =
            browser == Browser::FlatpakStyle ? QStringLiteral("bin/flatpak") : QStringLiteral("bin/recorder");
        const QByteArray recorder = path(name).toUtf8();
        const QByteArray record = path(QStringLiteral("bin/recorder")).toUtf8();
        QByteArray script = "#!/bin/sh\n";
        if (browser == Browser::Hangs) script += "echo $$ > '" + record + ".pid'\n";
        if (browser == Browser::EnvWrapper) script += "[ -n \"$X\" ] && set -- \"X=$X\" \"$@\"\n";
        script +=
            "printf '%s\\n' \"$@\" > '" + record + ".args.tmp' && mv '" + record + ".args.tmp' '" + record + ".args'\n";
        if (browser == Browser::Hangs) script += "exec sleep 60\n";
        if (browser == Browser::CannotStart) script = "#!/nonexistent/interpreter\n";
        ASSERT_TRUE(write(name, script, true));

        QByteArray exec = recorder + " %u";
        QByteArray extra;
        QByteArray types = "text/html;x-scheme-handler/http;";
        QByteArray defaults = "text/html=dz-recorder.desktop\n";
        switch (browser) {
            case Browser::EnvWrapper:
                exec = "env X=1 " + recorder + " %u";
                break;
            case Browser::WrapperOfNothing:
                exec = "env X=1 " + path(QStringLiteral("bin/missing")).toUtf8() + " %u";
                break;
            case Browser::WithArguments:
                exec = recorder + " --new-window %u";
                break;
            case Browser::FlatpakStyle:
                exec = recorder +
                       " run --branch=stable --arch=x86_64 --command=firefox --file-forwarding org.mozilla.firefox @@u "
                       "%u @@";
                break;
            case Browser::InTerminal:
                // The terminal runs what follows its "-e" or "--".
                ASSERT_TRUE(write(QStringLiteral("terminal/gnome-terminal"),
                                  "#!/bin/sh\ncase \"$1\" in -e|--|-x) shift ;; esac\nexec \"$@\"\n", true));
                extra = "Terminal=true\n";
                break;
            case Browser::NoTerminal:
                extra = "Terminal=true\n";
                break;
            case Browser::HttpSchemeOnly:
                types = "x-scheme-handler/http;";
                defaults = "x-scheme-handler/http=dz-recorder.desktop\n";
                break;
            case Browser::TextPlainOnly:
                types = "text/plain;";
                defaults.clear();
                break;
            case Browser::TextPlainDefault:
                types = "text/plain;";
                defaults = "text/plain=dz-recorder.desktop\n";
                break;
            default:
                break;
        }
        ASSERT_TRUE(write(QStringLiteral("share/applications/dz-recorder.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + exec + "\n" + extra +
                              "MimeType=" + types + "\n"));
        // The index the desktop's own tools keep of which entry takes which
        // type.
        QByteArray cache = "[MIME Cache]\n";
        for (const QByteArray &type : types.split(';'))
            if (!type.isEmpty()) cache += type + "=dz-recorder.desktop;\n";
        ASSERT_TRUE(write(QStringLiteral("share/applications/mimeinfo.cache"), cache));
        if (!defaults.isEmpty()) {
            ASSERT_TRUE(write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\n" + defaults));
        }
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
        // Programs of the case first (a terminal), then the system's own
        // folders only, so that no terminal of this machine is found.
        env.insert(QStringLiteral("PATH"), path(QStringLiteral("terminal")) + QStringLiteral(":/usr/bin:/bin"));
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

INSTANTIATE_TEST_SUITE_P(OpenUrl, OpenUrlCases, ::testing::ValuesIn(kCases), CaseName());

}  // namespace dz::test
