#include "app/console_options.h"

#include "app/console_output.h"
#include "arp/settle.h"
#include "netconfig/capture.h"
#include "toolkit/program_files.h"

#include <QDir>
#include <QFileInfo>

namespace dz::console {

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

// Reads the whole number of milliseconds of `option`; false (after the
// usage error) when it is missing, not a number or out of its range.
bool milliseconds(const QStringList &args, int &i, int low, int high, int &value)
{
    const QString option = args.at(i);
    bool number = false;
    const int v = i + 1 < args.size() ? args.at(i + 1).toInt(&number, 10) : 0;
    if (!number || v < low || v > high || args.at(i + 1).trimmed() != args.at(i + 1)) {
        err(QStringLiteral("dezovirad: %1 needs a whole number of milliseconds from %2 to %3\n%4")
                .arg(option)
                .arg(low)
                .arg(high)
                .arg(QLatin1String(kUsage)));
        return false;
    }
    value = v;
    ++i;
    return true;
}

}  // namespace

int parseOptions(const QStringList &args, Options &o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out(QLatin1String(kUsage));
            return finishOutput();
        }
        if (a == QLatin1String("--version")) {
            out(QStringLiteral("dezovirad %1\n").arg(packageVersion()));
            return finishOutput();
        }
        if (a == QLatin1String("--search")) {
            o.search = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--csv")) {
            o.csv = true;
        } else if (a == QLatin1String("--advanced")) {
            o.advanced = true;
        } else if (a == QLatin1String("--host-names")) {
            o.advanced = o.hostNames = true;
        } else if (a == QLatin1String("--no-arp-sweep")) {
            o.noSweep = true;
        } else if (a == QLatin1String("--no-probe")) {
            o.noProbe = true;
        } else if (a == QLatin1String("--quick")) {
            o.mode.quick = true;
        } else if (a == QLatin1String("--whole-subnet")) {
            o.mode.wholeSubnet = true;
        } else if (a == QLatin1String("--all-networks")) {
            o.mode.allNetworks = true;
        } else if (a == QLatin1String("--interface")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
                err(QStringLiteral("dezovirad: --interface needs the name of a network adapter\n%1")
                        .arg(QLatin1String(kUsage)));
                return 2;
            }
            o.mode.adapter = args.at(++i);
            o.interfaceGiven = true;
        } else if (a == QLatin1String("--listen")) {
            bool number = false;
            const int v = i + 1 < args.size() ? args.at(i + 1).toInt(&number, 10) : 0;
            if (!number || v < 1 || v > kMaxListenSeconds || args.at(i + 1).trimmed() != args.at(i + 1)) {
                err(QStringLiteral("dezovirad: --listen needs a whole number of seconds from 1 to %1\n%2")
                        .arg(kMaxListenSeconds)
                        .arg(QLatin1String(kUsage)));
                return 2;
            }
            o.mode.listenSeconds = v;
            o.listenGiven = true;
            ++i;
        } else if (a == QLatin1String("--forget")) {
            o.forget = true;
        } else if (a == QLatin1String("--stage-times")) {
            o.stageTimes = true;
        } else if (a == QLatin1String("--settle-ms")) {
            if (!milliseconds(args, i, 1, kSettleCapMs, o.mode.settleMs)) return 2;
            o.settleGiven = true;
        } else if (a == QLatin1String("--timeout-ms")) {
            if (!milliseconds(args, i, 1, 60000, o.mode.timeoutMs)) return 2;
            o.timeoutGiven = true;
        } else if (a == QLatin1String("--custom-port") || a == QLatin1String("--reports")) {
            if (i + 1 >= args.size()) {
                err(QStringLiteral("dezovirad: %1 needs a value\n%2").arg(a, QLatin1String(kUsage)));
                return 2;
            }
            if (a == QLatin1String("--reports")) {
                // A run that asked for stored reports must never fall back
                // to the live system.
                o.reports = args.at(++i);
                o.noSweep = true;
                if (o.reports.isEmpty() || !QFileInfo(o.reports).isDir()) {
                    err(QStringLiteral("dezovirad: --reports needs an existing folder: \"%1\"\n%2")
                            .arg(o.reports, QLatin1String(kUsage)));
                    return 2;
                }
            } else {
                o.customPort = true;
                o.port = args.at(++i);
            }
        } else {
            err(QStringLiteral("dezovirad: unknown %1 %2\n%3")
                    .arg(QLatin1String(a.startsWith(QLatin1Char('-')) ? "option" : "argument"), a,
                         QLatin1String(kUsage)));
            return 2;
        }
    }
    if (!o.search && o.forget && args.size() == 2) return -1;
    if (!o.search) {
        err(QStringLiteral("dezovirad: options need --search\n%1").arg(QLatin1String(kUsage)));
        return 2;
    }
    if (o.json && o.csv) {
        err(QStringLiteral("dezovirad: --csv and --json exclude each other\n%1").arg(QLatin1String(kUsage)));
        return 2;
    }
    if (o.listenGiven && !o.reports.isEmpty()) {
        err(QStringLiteral("dezovirad: --listen needs a live search, not --reports\n%1").arg(QLatin1String(kUsage)));
        return 2;
    }
    if (o.interfaceGiven && !o.reports.isEmpty()) {
        err(QStringLiteral("dezovirad: --interface needs a live search, not --reports\n%1").arg(QLatin1String(kUsage)));
        return 2;
    }
    if ((o.settleGiven || o.timeoutGiven) && !o.mode.quick) {
        err(QStringLiteral("dezovirad: %1 needs --quick\n%2")
                .arg(QLatin1String(o.settleGiven ? "--settle-ms" : "--timeout-ms"), QLatin1String(kUsage)));
        return 2;
    }
    // Both stored reports must be there and readable before anything is
    // read: a run that asked for them never reads half of them.
    if (!o.reports.isEmpty()) {
        for (const char *name : {"ipconfig.txt", "arp.txt"}) {
            const QString path = QDir(o.reports).filePath(QLatin1String(name));
            const QString problem = StoredReportProblem(path);
            if (!problem.isEmpty()) {
                err(QStringLiteral("dezovirad: --reports: \"%1\": %2\n").arg(path, problem));
                return 2;
            }
        }
    }
    return -1;
}

}  // namespace dz::console

namespace dz {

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
        const QByteArray name = arg.contains('=') ? arg.left(arg.indexOf('=')) : arg;
        bool known = false;
        for (const char *option : withValue) {
            if (name != option) continue;
            known = arg.contains('=') || ++i < argc;
            break;
        }
        for (const char *option : flags) known = known || arg == option;
        known = known || arg == "--quick";
        if (!known) return true;
    }
    return false;
}

}  // namespace dz
