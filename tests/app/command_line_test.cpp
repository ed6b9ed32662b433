// The command line as a user meets it: `--help`, the manual page and the
// README list the same options with the same ranges and defaults, and the
// same exit statuses; anything the window does not take is a usage error,
// not a window; without a display the program says so in one line and ends
// with its own status.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace dz::test {
namespace {

// What a document says about one option: its argument's name and every
// range ("1 to 4000", "/20 to /30") and default it names.
struct OptionText {
    QString argument;
    QStringList ranges;
    QStringList defaults;
    bool operator==(const OptionText &o) const
    {
        return argument == o.argument && ranges == o.ranges && defaults == o.defaults;
    }
};

using Options = QMap<QString, OptionText>;

std::ostream &operator<<(std::ostream &os, const Options &options)
{
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        os << "\n  " << it.key().toStdString() << ' ' << it->argument.toStdString() << " ranges ["
           << it->ranges.join(QStringLiteral(", ")).toStdString() << "] defaults ["
           << it->defaults.join(QStringLiteral(", ")).toStdString() << ']';
    return os;
}

void PrintTo(const Options &options, std::ostream *os)
{
    *os << options;
}

OptionText describe(const QString &argument, const QString &text)
{
    OptionText o{argument, {}, {}};
    const QString flat = text.simplified();
    static const QRegularExpression range(QStringLiteral("(/?\\d+) to (/?\\d+)"));
    for (const QRegularExpressionMatch &m : range.globalMatch(flat))
        o.ranges << m.captured(1) + QStringLiteral(" to ") + m.captured(2);
    static const QRegularExpression byDefault(QStringLiteral("default (\\d+)"));
    for (const QRegularExpressionMatch &m : byDefault.globalMatch(flat)) o.defaults << m.captured(1);
    return o;
}

// An option list as `--help` and the README show it: "  --name ARG   text",
// continued on lines indented further; the list ends at an empty line.
Options optionList(const QStringList &lines)
{
    static const QRegularExpression entry(QStringLiteral("^\\s*(--[a-z][a-z-]*)(?: ([A-Z]+))?(?:\\s{2,}(.*))?$"));
    Options options;
    QString name;
    QString argument;
    QString text;
    auto flush = [&] {
        if (!name.isEmpty()) options.insert(name, describe(argument, text));
        name.clear();
    };
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch()) {
            flush();
            name = m.captured(1);
            argument = m.captured(2);
            text = m.captured(3);
        } else if (!name.isEmpty() && line.startsWith(QLatin1String("    "))) {
            text += QLatin1Char(' ') + line.trimmed();
        } else {
            flush();
        }
    }
    flush();
    return options;
}

// The exit statuses a document lists, "128+n" for the signals.
QStringList statuses(const QStringList &found)
{
    QStringList list;
    for (QString s : found) {
        s.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]|[\\s`]")));
        list << s.toLower();
    }
    return list;
}

QString sourceFile(const QString &relative)
{
    QFile file(QDir(QStringLiteral(DZ_SOURCE_DIR)).filePath(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return QString::fromUtf8(file.readAll());
}

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with `args` in the environment of the tests, changed by
// `set` (an empty value removes the variable).  A window that opens would
// outlive the bound.
ProgramRun dezovirad(const QStringList &args, const QMap<QString, QString> &set = {}, int boundMs = 30000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = set.cbegin(); it != set.cend(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    endWithTheTest(process);
    process.start(binaryPath(QStringLiteral("dezovirad")), args);
    ProgramRun run;
    run.finished = process.waitForStarted(5000) && process.waitForFinished(boundMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

struct Documents {
    Options help, manual, readme;
    QStringList helpStatuses, manualStatuses, readmeStatuses;
};

Documents readDocuments()
{
    Documents d;
    const ProgramRun help = dezovirad({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    const QStringList helpLines = help.out.split(QLatin1Char('\n'));
    d.help = optionList(helpLines);
    const int statusAt = int(helpLines.indexOf(QStringLiteral("Exit status:")));
    EXPECT_GE(statusAt, 0) << help.out.toStdString();
    static const QRegularExpression helpStatus(QStringLiteral("^  (\\d+|128\\+N)\\s"));
    QStringList found;
    for (const QString &line : helpLines.mid(statusAt + 1)) {
        const QRegularExpressionMatch m = helpStatus.match(line);
        if (m.hasMatch()) found << m.captured(1);
    }
    d.helpStatuses = statuses(found);

    // The manual page: ".TP" then ".B \-\-name" or ".BI \-\-name " ARG"" and
    // the entry's text up to the next ".TP" or section.
    const QString manual = sourceFile(QStringLiteral("packaging/dezovirad.1.in"));
    const auto section = [&manual](const char *name) {
        const qsizetype from = manual.indexOf(QStringLiteral(".SH ") + QLatin1String(name) + QLatin1Char('\n'));
        EXPECT_GE(from, 0) << name;
        const qsizetype to = manual.indexOf(QStringLiteral("\n.SH "), from + 1);
        return manual.mid(from, to - from).split(QLatin1Char('\n'));
    };
    static const QRegularExpression manOption(QStringLiteral("^\\.BI? (\\\\-\\\\-[a-z\\\\-]+)(?: \" ([A-Z]+)\")?$"));
    QString name;
    QString argument;
    QString text;
    bool afterTP = false;
    auto flush = [&] {
        if (!name.isEmpty()) d.manual.insert(name, describe(argument, text));
        name.clear();
    };
    for (const QString &line : section("OPTIONS")) {
        const QRegularExpressionMatch m = manOption.match(line);
        if (afterTP && m.hasMatch()) {
            flush();
            name = m.captured(1).remove(QLatin1Char('\\'));
            argument = m.captured(2);
            text.clear();
        } else if (line == QLatin1String(".TP")) {
            flush();
        } else if (!name.isEmpty()) {
            text += QLatin1Char(' ') + QString(line).remove(QRegularExpression(QStringLiteral("^\\.[A-Z]+ ?")));
        }
        afterTP = line == QLatin1String(".TP");
    }
    flush();
    found.clear();
    const QStringList exitLines = section("EXIT STATUS");
    for (int i = 0; i + 1 < exitLines.size(); ++i)
        if (exitLines.at(i) == QLatin1String(".TP"))
            found << QString(exitLines.at(i + 1)).remove(QStringLiteral(".B "));
    d.manualStatuses = statuses(found);

    // The README: the option list in the first code block after "Using it
    // from a terminal", and the list after "Exit status".
    const QString readme = sourceFile(QStringLiteral("README.md"));
    const qsizetype terminal = readme.indexOf(QStringLiteral("## Using it from a terminal"));
    EXPECT_GE(terminal, 0);
    const qsizetype blockStart = readme.indexOf(QStringLiteral("```\n"), terminal) + 4;
    const qsizetype blockEnd = readme.indexOf(QStringLiteral("```"), blockStart);
    d.readme = optionList(readme.mid(blockStart, blockEnd - blockStart).split(QLatin1Char('\n')));
    const qsizetype exitAt = readme.indexOf(QStringLiteral("Exit status"), terminal);
    EXPECT_GE(exitAt, 0);
    // A table: "| Status | Meaning |", its rule, then one row per status.
    static const QRegularExpression readmeStatus(QStringLiteral("^\\| ([0-9]+(?:\\+[nN])?) \\|"));
    found.clear();
    for (const QString &line : readme.mid(exitAt).split(QLatin1Char('\n')).mid(1)) {
        const QRegularExpressionMatch m = readmeStatus.match(line);
        if (m.hasMatch())
            found << m.captured(1);
        else if (!found.isEmpty())
            break;
    }
    d.readmeStatuses = statuses(found);
    return d;
}

}  // namespace

TEST(Documents, HelpManualPageAndReadmeListTheSameOptionsRangesAndDefaults)
{
    const Documents d = readDocuments();
    // The lists were found and hold what every version of the program has.
    for (const char *option : {"--search", "--custom-port", "--reports", "--json", "--help", "--version"})
        EXPECT_TRUE(d.help.contains(QLatin1String(option))) << option << d.help;
    EXPECT_EQ(d.help.value(QStringLiteral("--custom-port")).ranges, QStringList{QStringLiteral("1 to 65534")});
    EXPECT_EQ(d.manual, d.help);
    EXPECT_EQ(d.readme, d.help);
}

TEST(Documents, HelpManualPageAndReadmeListTheSameExitStatuses)
{
    const Documents d = readDocuments();
    for (const char *status : {"0", "1", "2", "3", "4", "5", "6", "128+n"})
        EXPECT_TRUE(d.helpStatuses.contains(QLatin1String(status))) << status;
    EXPECT_EQ(d.manualStatuses, d.helpStatuses);
    EXPECT_EQ(d.readmeStatuses, d.helpStatuses);
}

// Whatever is not one of the window toolkit's own options goes to the
// console, which calls it a usage error; it never opens the window (which
// would outlive the bound here: the offscreen platform needs no display).
TEST(CommandLine, AnythingTheWindowDoesNotTakeIsAUsageError)
{
    const QStringList cases[] = {
        {QStringLiteral("-v")},
        {QStringLiteral("-V")},
        {QStringLiteral("--verbose")},
        {QStringLiteral("search")},
        {QStringLiteral("-platform")},  // its value missing
        {QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-v")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ProgramRun r = dezovirad(args, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}}, 15000);
        ASSERT_TRUE(r.finished) << "the window opened";
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("dezovirad: unknown "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: dezovirad"))) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
}

// The window toolkit's own options still reach the window: in screenshot
// mode it saves its two views and ends by itself.
TEST(CommandLine, TheWindowToolkitsOwnOptionsOpenTheWindow)
{
    const QStringList cases[] = {
        {},
        {QStringLiteral("-style"), QStringLiteral("Fusion")},
        {QStringLiteral("-style=Fusion")},
        {QStringLiteral("-reverse")},
        {QStringLiteral("-platform"), QStringLiteral("offscreen")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QTemporaryDir pictures;
        ASSERT_TRUE(pictures.isValid());
        const ProgramRun r = dezovirad(args, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                                       {QStringLiteral("DZ_SCREENSHOT"), pictures.path()}});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(pictures.filePath(QStringLiteral("basic.png"))));
    }
}

// Without a display the window cannot open: one line says so and names the
// console search, and the status is 6 (not Qt's abort).
TEST(CommandLine, WithoutADisplayOneLineSaysSoAndTheStatusIsSix)
{
    const struct {
        const char *name;
        const char *display;
        const char *platform;
        const char *where;
    } cases[] = {
        {"no display named", "", "", ""},
        {"a display that does not answer", ":9876", "", " (DISPLAY=:9876 did not answer)"},
        {"the X platform asked for", "", "xcb", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = dezovirad({}, {{QStringLiteral("DISPLAY"), QLatin1String(c.display)},
                                     {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                     {QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform)}});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 6);
        EXPECT_EQ(r.err, QStringLiteral("dezovirad: no display was found%1, so the window cannot open; dezovirad "
                                        "--search runs the search on the console\n")
                             .arg(QLatin1String(c.where)));
        EXPECT_EQ(r.out, QString());
    }
}

}  // namespace dz::test
