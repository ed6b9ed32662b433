/*
 * Turns the console's command line into an Options value in two passes over the table of option
 * rules. firstMistake walks the arguments in order and reports the first unknown option, missing
 * value or wrong value. Then QCommandLineParser holds the values, and each set option's apply
 * writes its fields. Cross-option checks and a check of both stored reports follow. parseOptions
 * returns -1 to go on and any other number as the exit status, while isConsoleInvocation picks
 * console or window by whether every argument is a known window-toolkit option or --quick.
 */
#include "app/console_options.h"

#include "app/console_output.h"
#include "arp/settle.h"
#include "netconfig/capture.h"
#include "toolkit/program_files.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace dz::console {

// The help text: --help prints it to standard output, and every usage error appends it after its
// own line.
const char *const kUsage =
    "Usage: dezovirad [--search [options]]\n"
    "       dezovirad [--quick]\n"
    "       dezovirad --forget\n"
    "\n"
    "Without --search the program opens its window (Qt's own options, such as\n"
    "-platform NAME or -style NAME, apply to it).\n"
    "\n"
    "  --search             run one search on the console and print the result\n"
    "  --custom-port TEXT   search using TEXT as the custom port number (1 to 65534)\n"
    "  --advanced           the advanced view: list every address of the ARP cache\n"
    "  --host-names         the advanced view, with host names looked up: asks the\n"
    "                       system's resolver (hosts file, DNS) on this computer's\n"
    "                       network, also with --reports\n"
    "  --no-arp-sweep       read the ARP cache without sweeping the subnet first\n"
    "  --reports DIR        read DIR/ipconfig.txt and DIR/arp.txt instead of asking\n"
    "                       the system (implies --no-arp-sweep); each must be a\n"
    "                       readable file of at most 64 MB\n"
    "  --no-probe           do not test the devices found by their hardware address\n"
    "  --quick              wait for the replies themselves instead of fixed pauses,\n"
    "                       test each device as soon as it answers ARP, up to 32\n"
    "                       at once (the same result when every device answers\n"
    "                       within the quick timeouts); without --search: the\n"
    "                       window with its \"Quick search\" option ticked for this\n"
    "                       run\n"
    "  --settle-ms MS       with --quick: go on once no swept address has resolved\n"
    "                       for MS milliseconds (1 to 4000, default 500; 4 s at most\n"
    "                       after the sweep in all)\n"
    "  --timeout-ms MS      with --quick: give up a connection attempt after MS\n"
    "                       milliseconds (1 to 60000, default 1000)\n"
    "  --whole-subnet       sweep every host address of the subnet by its mask\n"
    "                       (/20 to /30, or a link-local 169.254.0.0/16) instead of\n"
    "                       the 256 sharing the first three numbers, in blocks that\n"
    "                       fit the kernel's neighbour table\n"
    "  --interface NAME     search the network adapter NAME instead of the first\n"
    "                       usable one (up, connected, not a tunnel, with IPv4)\n"
    "  --all-networks       search every IPv4 network of every usable adapter,\n"
    "                       secondary addresses included, one after another\n"
    "  --listen SECONDS     listen for devices with a wrong address SECONDS more\n"
    "                       after the ARP read (1 to 120), with a countdown:\n"
    "                       switch the device off and on meanwhile\n"
    "  --forget             forget the earlier searches (alone, or before this\n"
    "                       search): nothing is marked new until the next one\n"
    "  --stage-times        report how long each stage took (standard error, and\n"
    "                       \"stage_times\" in the JSON)\n"
    "  --json               print the result as one JSON document\n"
    "  --csv                print the device list (with --advanced: the address\n"
    "                       list) as CSV (RFC 4180, UTF-8, a header row); not\n"
    "                       with --json\n"
    "  --help               show this help\n"
    "  --version            show the program's version\n"
    "\n"
    "Progress goes to standard error (each connection attempt as it starts), the\n"
    "result to standard output; control characters and bidirectional overrides in\n"
    "host names and reports are shown as escapes (\\x1B, \\u202E).\n"
    "Each device row and ARP entry whose hardware address the last search of the\n"
    "same network (adapter and subnet) did not see is marked new (\"new\": true in\n"
    "the JSON); one whose address changed is marked moved (\"moved_from\"). The\n"
    "first search of a network marks nothing; --reports neither reads nor keeps\n"
    "this memory. It is kept in $XDG_DATA_HOME/dezovirad/last-search.json.\n"
    "With --json each ARP entry has \"vendor\": its maker's name from the IEEE\n"
    "registries of the package ieee-data (--advanced: a column of the address list).\n"
    "When nothing is found, or less than every network was searched, the reasons\n"
    "follow the closing line (and \"diagnosis\" in the JSON).\n"
    "From the sweep to the end of the ARP read the search listens for the ARP\n"
    "frames of devices with a wrong address (another subnet, link-local, an\n"
    "address two devices claim) and lists them after the others, with the steps\n"
    "that reach them; this needs the capability cap_net_raw of the program's\n"
    "frame listener (or root), and without it the search says so in one line.\n"
    "\n"
    "Exit status:\n"
    "  0      at least one of the maker's devices was found (listed by the probe,\n"
    "         or with --no-probe recognised in the ARP cache); the window was\n"
    "         closed; --help, --version\n"
    "  1      no device of the maker was found\n"
    "  2      usage error (an unknown option or a wrong value), also a stored\n"
    "         report that is missing, unreadable, not a regular file or larger\n"
    "         than 64 MB\n"
    "  3      no private temporary folder could be made\n"
    "  4      no connected network adapter has an IPv4 address (nothing is\n"
    "         searched)\n"
    "  5      the output could not be written (a write error, or its reader has\n"
    "         gone away); --forget could not remove the memory of earlier searches\n"
    "  6      the window cannot open: no display was found\n"
    "  128+N  ended by signal N (130 for Ctrl-C), the window too\n";

namespace {

// Every usage error has this shape: the program name and the problem on one line, then the whole
// usage text; parseOptions sends it to standard error and returns 2.
QString usageError(const QString &line)
{
    return QStringLiteral("dezovirad: %1\n%2").arg(line, QLatin1String(kUsage));
}

// The line of a whole number from `low` to `high` in `unit`, or empty when
// `value` is one.
QString wholeNumberProblem(const QString &option, const QString &value, int low, int high, const char *unit)
{
    // Example: wholeNumberProblem("--timeout-ms", "70000", 1, 60000, "milliseconds") converts to
    // 70000, fails the range and yields "--timeout-ms needs a whole number of milliseconds from 1
    // to 60000".
    bool number = false;
    const int v = value.toInt(&number, 10);
    // The trimmed comparison also rejects a value with surrounding spaces, such as " 5", which the
    // number check alone does not rule out.
    if (number && v >= low && v <= high && value.trimmed() == value) return QString();
    return QStringLiteral("%1 needs a whole number of %2 from %3 to %4")
        .arg(option, QLatin1String(unit))
        .arg(low)
        .arg(high);
}

// What follows an option: nothing, a value of any form, or a value of a form
// of its own (a missing one is then said as a wrong one).
enum class Takes { Nothing, Value, FormedValue };

// One option of the command line: its name, what follows it, what is wrong
// with a value (empty: nothing), and what it sets.
struct OptionRule {
    // The option's name without its two leading dashes, as ruleOf compares it and as
    // QCommandLineParser registers it.
    const char *name;
    Takes takes;
    // For a FormedValue option whose value is missing, firstMistake calls this with an empty
    // string, so the same message covers missing and wrong values.
    QString (*problem)(const QString &value);
    // Receives the parser's value, which for a repeated option is the last one given; for
    // Takes::Nothing the value is ignored.
    void (*apply)(Options &o, const QString &value);
};

// The check for options that take nothing, and for those whose value is accepted in any form here.
QString noProblem(const QString &)
{
    return QString();
}

// Each apply only sets flags to true or stores its value, so the table order in which parseOptions
// applies them does not change the result.
const OptionRule kRules[] = {
    {"search", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.search = true; }},
    {"json", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.json = true; }},
    {"csv", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.csv = true; }},
    {"advanced", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.advanced = true; }},
    {"host-names", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.advanced = o.hostNames = true; }},
    {"no-arp-sweep", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.noSweep = true; }},
    {"no-probe", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.noProbe = true; }},
    {"quick", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.mode.quick = true; }},
    {"whole-subnet", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.mode.wholeSubnet = true; }},
    {"all-networks", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.mode.allNetworks = true; }},
    {"interface", Takes::FormedValue,
     [](const QString &value) {
         // An explicit empty name and a missing one both end here with the same message.
         return value.isEmpty() ? QStringLiteral("--interface needs the name of a network adapter") : QString();
     },
     [](Options &o, const QString &value) {
         // interfaceGiven lets parseOptions reject --interface together with --reports after all
         // options are applied.
         o.mode.adapter = value;
         o.interfaceGiven = true;
     }},
    {"listen", Takes::FormedValue,
     [](const QString &value) {
         return wholeNumberProblem(QStringLiteral("--listen"), value, 1, kMaxListenSeconds, "seconds");
     },
     [](Options &o, const QString &value) {
         // The value already passed wholeNumberProblem in firstMistake, so toInt yields the
         // range-checked number.
         o.mode.listenSeconds = value.toInt();
         o.listenGiven = true;
     }},
    {"forget", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.forget = true; }},
    {"stage-times", Takes::Nothing, noProblem, [](Options &o, const QString &) { o.stageTimes = true; }},
    {"settle-ms", Takes::FormedValue,
     [](const QString &value) {
         return wholeNumberProblem(QStringLiteral("--settle-ms"), value, 1, kSettleCapMs, "milliseconds");
     },
     [](Options &o, const QString &value) {
         o.mode.settleMs = value.toInt();
         o.settleGiven = true;
     }},
    {"timeout-ms", Takes::FormedValue,
     [](const QString &value) {
         return wholeNumberProblem(QStringLiteral("--timeout-ms"), value, 1, 60000, "milliseconds");
     },
     [](Options &o, const QString &value) {
         o.mode.timeoutMs = value.toInt();
         o.timeoutGiven = true;
     }},
    // A run that asked for stored reports must never fall back to the live
    // system.
    {"reports", Takes::Value,
     [](const QString &value) {
         // Only a value that names an existing folder passes; a missing value never reaches this
         // check, because Takes::Value makes firstMistake say "--reports needs a value" instead.
         return value.isEmpty() || !QFileInfo(value).isDir()
                    ? QStringLiteral("--reports needs an existing folder: \"%1\"").arg(value)
                    : QString();
     },
     [](Options &o, const QString &value) {
         o.reports = value;
         // Forcing noSweep here keeps a reports run off the live network even without
         // --no-arp-sweep.
         o.noSweep = true;
     }},
    {"custom-port", Takes::Value, noProblem,
     [](Options &o, const QString &value) {
         // The port is kept as the text given, with customPort telling that one was given.
         o.customPort = true;
         o.port = value;
     }},
};

// The rule of the argument `a`, when it names an option exactly as it is
// written ("--name"; values never joined by "=").
const OptionRule *ruleOf(const QString &a)
{
    // Single-dash forms such as "-json" get no rule, so firstMistake calls them unknown options.
    if (!a.startsWith(QLatin1String("--"))) return nullptr;
    for (const OptionRule &rule : kRules)
        if (QStringView(a).mid(2) == QLatin1String(rule.name)) return &rule;
    return nullptr;
}

// The first mistake in argument order as its usage error's first line, or
// empty; `help` and `version` tell that one of them came before any mistake.
// The values are checked here too, so that of several mistakes the first is
// said.
QString firstMistake(const QStringList &args, bool &help, bool &version)
{
    // Index 0 is the program name.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // --help or --version ends the scan: a mistake before it is reported, one after it is not.
        // Example: "--foo --help" reports "unknown option --foo", while "--help --foo" prints the
        // help.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
            return QString();
        }
        if (a == QLatin1String("--version")) {
            version = true;
            return QString();
        }
        const OptionRule *rule = ruleOf(a);
        // Examples: "eth0" gives "unknown argument eth0", "-x" gives "unknown option -x".
        if (!rule)
            return QStringLiteral("unknown %1 %2")
                .arg(QLatin1String(a.startsWith(QLatin1Char('-')) ? "option" : "argument"), a);
        if (rule->takes == Takes::Nothing) continue;
        // The option is the last argument, so its value is missing.
        if (i + 1 >= args.size())
            return rule->takes == Takes::FormedValue ? rule->problem(QString())
                                                     : QStringLiteral("%1 needs a value").arg(a);
        // The following argument is consumed as the value even when it begins with dashes, and the
        // scan goes on after it.
        const QString problem = rule->problem(args.at(++i));
        if (!problem.isEmpty()) return problem;
    }
    return QString();
}

}  // namespace

// Order matters: first the mistake scan, then help and version, then parsing, applying, and the
// checks between options.
int parseOptions(const QStringList &args, Options &o)
{
    bool help = false;
    bool version = false;
    // Only this pass decides usage errors about order and values; the parser below sees arguments
    // that already passed it.
    const QString mistake = firstMistake(args, help, version);
    if (!mistake.isEmpty()) {
        err(usageError(mistake));
        return 2;
    }
    if (help) {
        out(QLatin1String(kUsage));
        return finishOutput();
    }
    if (version) {
        out(QStringLiteral("dezovirad %1\n").arg(packageVersion()));
        return finishOutput();
    }

    // Every argument is one of the options, with its value: the parser holds
    // them, the last of a repeated option counting.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionRule &rule : kRules) {
        QCommandLineOption option(QLatin1String(rule.name));
        // Giving a value name makes the parser expect a value for exactly the rules that take one,
        // matching firstMistake.
        if (rule.takes != Takes::Nothing) option.setValueName(QStringLiteral("value"));
        parser.addOption(option);
    }
    // parse rather than process, so a failure comes back as text in the program's own usage-error
    // form, with status 2.
    if (!parser.parse(args)) {
        err(usageError(parser.errorText()));
        return 2;
    }
    for (const OptionRule &rule : kRules)
        if (parser.isSet(QLatin1String(rule.name))) rule.apply(o, parser.value(QLatin1String(rule.name)));

    // Only "dezovirad --forget" on its own goes on without --search; "--forget --json" falls
    // through to "options need --search".
    if (!o.search && o.forget && args.size() == 2) return -1;
    if (!o.search) {
        err(usageError(QStringLiteral("options need --search")));
        return 2;
    }
    if (o.json && o.csv) {
        err(usageError(QStringLiteral("--csv and --json exclude each other")));
        return 2;
    }
    if (o.listenGiven && !o.reports.isEmpty()) {
        err(usageError(QStringLiteral("--listen needs a live search, not --reports")));
        return 2;
    }
    if (o.interfaceGiven && !o.reports.isEmpty()) {
        err(usageError(QStringLiteral("--interface needs a live search, not --reports")));
        return 2;
    }
    // When both are given without --quick, only --settle-ms is named in the message.
    if ((o.settleGiven || o.timeoutGiven) && !o.mode.quick) {
        err(usageError(
            QStringLiteral("%1 needs --quick").arg(QLatin1String(o.settleGiven ? "--settle-ms" : "--timeout-ms"))));
        return 2;
    }
    // Both stored reports must be there and readable before anything is
    // read: a run that asked for them never reads half of them.
    if (!o.reports.isEmpty()) {
        // Both files are checked before either is read. Example: if arp.txt is missing, the run
        // stops with status 2 even though ipconfig.txt is fine.
        for (const char *name : {"ipconfig.txt", "arp.txt"}) {
            const QString path = QDir(o.reports).filePath(QLatin1String(name));
            const QString problem = StoredReportProblem(path);
            if (!problem.isEmpty()) {
                err(QStringLiteral("dezovirad: --reports: \"%1\": %2\n").arg(path, problem));
                return 2;
            }
        }
    }
    // -1 tells the caller the options are complete and the search should run.
    return -1;
}

}  // namespace dz::console

namespace dz {

// Returns true at the first argument that is not a known window option. Examples: "-platform xcb
// --quick" and "-style=fusion" give false (the window); "--search" or "--json" give true. A
// trailing "-platform" with no value is unknown, so the console reports it.
bool isConsoleInvocation(int argc, char **argv)
{
    // The window takes only the window toolkit's own options, which have
    // one dash (-platform xcb, -style=fusion, -reverse ...).  Anything else
    // is for the console, which runs a search or says what is wrong with
    // the command line; --quick is the window's too (its "Quick search"
    // ticked for the run).
    static const char *const withValue[] = {"-platform",
                                            "-platformpluginpath",
                                            "-platformtheme",
                                            "-plugin",
                                            "-qwindowgeometry",
                                            "-geometry",
                                            "-qwindowtitle",
                                            "-title",
                                            "-qwindowicon",
                                            "-icon",
                                            "-session",
                                            "-display",
                                            "-name",
                                            "-style",
                                            "-stylesheet",
                                            "-visual",
                                            "-qmljsdebugger"};
    static const char *const flags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "-testability"};
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // For the "-name=value" form only the part before the first "=" is compared.
        const QByteArray name = arg.contains('=') ? arg.left(arg.indexOf('=')) : arg;
        bool known = false;
        for (const char *option : withValue) {
            if (name != option) continue;
            // Without "=", the next argument is skipped as the option's value, so "-display :0"
            // does not judge ":0"; if no argument follows, the option counts as unknown.
            known = arg.contains('=') || ++i < argc;
            break;
        }
        // Flags match only exactly; "-reverse=1" is not one of them.
        for (const char *option : flags) known = known || arg == option;
        known = known || arg == "--quick";
        if (!known) return true;
    }
    // With no arguments, or only window options and --quick, the window opens.
    return false;
}

}  // namespace dz
