/*
 * Runs the program's command-line mode. isConsoleInvocation first decides whether argv belongs to
 * the window or to the console. parse then reads the options into Options and rejects bad values
 * or combinations. runConsole drives the window's own search code on in-memory controls
 * (ConsoleForm), echoing activity, status pauses and messages to standard error. Afterwards it
 * prints the form's contents to standard output as plain text, JSON or CSV. Exit statuses follow
 * the list in kUsage, and untrusted text passes through VisibleText or the JSON escaper before it
 * reaches a terminal.
 */
#include "app/console.h"

#include "app/end_signals.h"
#include "app/frm_main.h"
#include "arp/settle.h"
#include "netconfig/capture.h"
#include "scan/device_list.h"
#include "scan/export.h"
#include "scan/networks.h"
#include "scan/search.h"
#include "scan/seen.h"
#include "toolkit/visible_text.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dz {

namespace {

// Printed for --help and appended to each usage error. Its exit-status list names the values that
// parse and runConsole return.
constexpr auto kUsage =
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

// Progress and messages.  A reader of standard error that has gone away
// (EPIPE) ends the program as a signal would; other errors there cannot be
// told anywhere.
void err(const QString &text)
{
    // errno is cleared first, so EPIPE is seen only when this write caused it. After any other
    // error, the stream's error flag is cleared so later messages are still tried.
    errno = 0;
    if (std::fputs(text.toLocal8Bit().constData(), stderr) < 0 || std::fflush(stderr) != 0) {
        if (errno == EPIPE) endProgramForOutputError();
        std::clearerr(stderr);
    }
}

void out(const QString &text)
{
    // Errors are not checked here: they stay in stdout's error flag until finishOutput tests it.
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// Ends the output on standard output: 0 when all of it was written, else
// kExitOutputError after saying why on standard error.
int finishOutput()
{
    errno = 0;
    // One check at the end covers every earlier out() call, since ferror keeps the first failure.
    // EIO stands in when errno was not set.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int error = errno != 0 ? errno : EIO;
    err(QStringLiteral("dezovirad: cannot write to standard output: %1\n")
            .arg(QString::fromLocal8Bit(std::strerror(error))));
    return kExitOutputError;
}

// Text of the search for the terminal: its CR LF line ends as line breaks,
// every other control character and bidirectional override as a visible
// escape (host names and report columns are untrusted).
QString terminalLines(const QString &text)
{
    // CR LF pairs are collapsed to LF before VisibleText, so a report's line ends become plain
    // breaks rather than escapes.
    return VisibleText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), u"\n");
}

// An address-list item, "IP TAB MAC TAB TAB NAME" (MAC a single TAB when the
// line had none), with its fields made visible and its tabs kept.
QString visibleAddressListItem(const QString &item)
{
    // Two layouts are recognised. In "IP TAB TAB TAB TAB NAME", the rest starts with three tabs
    // and the MAC is a lone tab. In "IP TAB MAC TAB TAB NAME", a 17-character MAC such as
    // aa:bb:cc:dd:ee:ff fills rest[0..16], with tabs at 17 and 18. Anything else is escaped as a
    // whole, tabs included.
    const qsizetype tab = item.indexOf(QLatin1Char('\t'));
    if (tab < 0) return VisibleText(item);
    const QString ip = item.left(tab);
    const QString rest = item.mid(tab + 1);
    QString mac;
    QString name;
    if (rest.startsWith(QLatin1String("\t\t\t"))) {
        mac = QStringLiteral("\t");
        name = rest.mid(3);
    } else if (rest.size() >= 19 && rest.at(17) == QLatin1Char('\t') && rest.at(18) == QLatin1Char('\t')) {
        mac = VisibleText(rest.left(17));
        name = rest.mid(19);
    } else {
        return VisibleText(item);
    }
    // Only the fields pass through VisibleText, so the separating tabs stay literal.
    return VisibleText(ip) + QLatin1Char('\t') + mac + QStringLiteral("\t\t") + VisibleText(name);
}

// The JSON document with the characters it leaves as they are (DEL, C1, the
// bidirectional controls) written as \u escapes too; C0 it escapes itself.
// The device list, or the address list, as CSV; control characters and
// bidirectional overrides shown as escapes, as in the other output forms.
QString csvResult(const Form &form, bool advanced)
{
    // Each cell is escaped on its own before CsvText adds its quoting.
    QVector<QStringList> table = advanced ? AddressTable(form) : DeviceTable(form);
    for (QStringList &row : table)
        for (QString &cell : row) cell = VisibleText(cell);
    return CsvText(table);
}

QString terminalJson(const QByteArray &json)
{
    QString text;
    for (const QChar c : QString::fromUtf8(json)) {
        if (IsUnsafeCharacter(c.unicode()) && c.unicode() >= 0x20)
            text +=
                QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

// The activity panel echoes what is written to it on standard error.
class ConsoleActivity : public MemTextBox {
public:
    using MemTextBox::MemTextBox;
    void insertAtCaret(const QString &text) override
    {
        // The panel keeps its text for the JSON "activity" field and also echoes each insertion,
        // made visible.
        MemTextBox::insertAtCaret(text);
        err(terminalLines(text));
    }
};

// The status pauses on standard error: a bar redrawn in place on a terminal,
// else one line per pause.
class ConsoleStatus : public FrmStatus {
public:
    // The window, text and bar are members whose addresses are handed to FrmStatus.
    ConsoleStatus() : FrmStatus(&window, &text1, &bar) {}

    class Text : public MemTextBox {
    public:
        void setText(const QString &text) override
        {
            // Only when standard error is not a terminal: each changed status text becomes one
            // line. On a terminal, the bar shows the text instead.
            if (text != this->text() && !isatty(STDERR_FILENO)) err(text + QLatin1Char('\n'));
            MemTextBox::setText(text);
        }
    };
    class Bar : public MemProgressBar {
    public:
        explicit Bar(const TextBox *text) : text_(text) {}
        void setValue(int value) override
        {
            MemProgressBar::setValue(value);
            // Example: value 50 gives filled = 15, so 15 '#' and 15 spaces followed by " 50%". The
            // leading \r redraws the line in place, and the newline at 100 leaves the finished bar
            // standing. qBound limits only the fill; the printed number is the raw value.
            if (!isatty(STDERR_FILENO) || text_->text().isEmpty()) return;
            const int filled = qBound(0, value, 100) * 30 / 100;
            err(QStringLiteral("\r%1 [%2%3] %4%")
                    .arg(text_->text(), QString(filled, QLatin1Char('#')), QString(30 - filled, QLatin1Char(' ')))
                    .arg(value, 3));
            if (value >= 100) err(QStringLiteral("\n"));
        }

    private:
        const TextBox *text_;
    };

    MemWindow window;
    Text text1;
    // Declared after text1, so text1 already exists when its address is taken.
    Bar bar{&text1};
};

struct Options {
    bool search = false;
    bool json = false;
    bool csv = false;
    bool advanced = false;
    bool hostNames = false;
    bool noSweep = false;
    bool noProbe = false;
    bool customPort = false;
    QString port;
    QString reports;
    SearchMode mode;
    // The *Given flags record that an option appeared, because the mode fields carry defaults and
    // cannot show this. The later cross-checks depend on them.
    bool settleGiven = false;
    bool timeoutGiven = false;
    bool stageTimes = false;
    bool interfaceGiven = false;
    bool listenGiven = false;
    bool forget = false;
};

// Reads the whole number of milliseconds of `option`; false (after the
// usage error) when it is missing, not a number or out of its range.
bool milliseconds(const QStringList &args, int &i, int low, int high, int &value)
{
    // The option's name is copied before i moves. The value must be plain decimal digits: the
    // trimmed check rejects " 500". On success, i is left on the value so the caller's loop skips
    // it. When the value is missing, number stays false and the short-circuit never reads
    // args.at(i + 1).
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

// "new": true for a row whose hardware address the last search of its
// network did not see; "moved_from" with the address it had then.
void noveltyInto(QJsonObject &o, const Novelty &n)
{
    if (n.isNew) o[QStringLiteral("new")] = true;
    if (!n.movedFrom.isEmpty()) o[QStringLiteral("moved_from")] = n.movedFrom;
}

// The plain output's mark of a new or moved row.
QString noveltyMark(const QVector<Novelty> &novelty, int row)
{
    // The novelty list may be shorter than the rows (--reports keeps no memory), and then no mark
    // is shown. "New" wins over "moved".
    if (row >= novelty.size()) return {};
    if (novelty.at(row).isNew) return QStringLiteral("  (new)");
    if (!novelty.at(row).movedFrom.isEmpty()) return QStringLiteral("  (moved from %1)").arg(novelty.at(row).movedFrom);
    return {};
}

QString padded(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

QString plainResult(const Form &form, bool advanced)
{
    QString r;
    const char *captions[3] = {"Computer IP", "Router IP", "Subnet Mask"};
    for (int i = 0; i < 3; ++i)
        r += QStringLiteral("%1: %2\n").arg(QLatin1String(captions[i]), VisibleText(form.Text3[i]->text()));
    r += QLatin1Char('\n');

    const ListView *list = form.ListView1;
    // Column 0 is fixed at 4 for "Icon". Each other column is as wide as its header or its widest
    // escaped cell, so escapes count toward the width.
    int widths[6] = {4, 0, 0, 0, 0, 0};
    for (int c = 1; c < 6; ++c) {
        widths[c] = int(qstrlen(kDeviceColumns[c].header));
        for (int row = 0; row < list->rowCount(); ++row)
            widths[c] = qMax(widths[c], int(VisibleText(list->subItem(row, c)).size()));
    }
    // Cells are padded and joined by two spaces, then trailing spaces are cut. A row with nothing
    // but blanks yields an empty line.
    auto line = [&](const QString(&cells)[6]) {
        QString l;
        for (int c = 0; c < 6; ++c) l += padded(cells[c], widths[c]) + (c < 5 ? QStringLiteral("  ") : QString());
        return l.trimmed().isEmpty() ? QString() : QString(l).remove(QRegularExpression(QStringLiteral(" +$")));
    };
    QString header[6];
    header[0] = QStringLiteral("Icon");
    for (int c = 1; c < 6; ++c) header[c] = QLatin1String(kDeviceColumns[c].header);
    r += line(header) + QLatin1Char('\n');
    for (int row = 0; row < list->rowCount(); ++row) {
        QString cells[6];
        cells[0] = QString::number(list->smallPicture(row));
        for (int c = 1; c < 6; ++c) cells[c] = VisibleText(list->subItem(row, c));
        r += line(cells) + noveltyMark(form.report.deviceNovelty, row) + QLatin1Char('\n');
    }
    if (advanced) {
        r += QStringLiteral("\nAddress list:\n");
        // The maker's name, the item's tool tip in the window, as a last column.
        for (int i = 0; i < form.List2->count(); ++i) {
            const QString vendor = form.List2->itemToolTip(i);
            r += visibleAddressListItem(form.List2->item(i)) +
                 (vendor.isEmpty() ? QString() : QLatin1Char('\t') + VisibleText(vendor)) + QLatin1Char('\n');
        }
    }
    // The info text is made visible and placed last, after the table and the optional address
    // list.
    r += QLatin1Char('\n') + terminalLines(form.txtInfo->text()) + QLatin1Char('\n');
    return r;
}

QByteArray jsonResult(const Form &form, const QVector<Message> &messages, bool stageTimes)
{
    QJsonObject doc;
    // Raw texts go in here. Making them visible is left to terminalJson, so the JSON holds the
    // exact values.
    doc[QStringLiteral("computer_ip")] = form.Text3[0]->text();
    doc[QStringLiteral("router_ip")] = form.Text3[1]->text();
    doc[QStringLiteral("subnet_mask")] = form.Text3[2]->text();
    doc[QStringLiteral("info")] = form.txtInfo->text();

    QJsonArray devices;
    const ListView *list = form.ListView1;
    for (int row = 0; row < list->rowCount(); ++row) {
        QJsonObject d;
        d[QStringLiteral("icon")] = list->smallPicture(row);
        d[QStringLiteral("device")] = list->subItem(row, 1);
        d[QStringLiteral("status")] = list->subItem(row, 2);
        d[QStringLiteral("ip")] = list->subItem(row, 3);
        d[QStringLiteral("port")] = list->subItem(row, 4);
        d[QStringLiteral("option")] = list->subItem(row, 5);
        // The adapter and novelty fields are added only where the report's arrays reach this row.
        if (row < form.report.deviceAdapters.size()) d[QStringLiteral("adapter")] = form.report.deviceAdapters.at(row);
        if (row < form.report.deviceNovelty.size()) noveltyInto(d, form.report.deviceNovelty.at(row));
        devices.append(d);
    }
    doc[QStringLiteral("devices")] = devices;

    QJsonArray arpTable;
    // Bounded by both ArpCount and arpRows, so a count larger than the table never reads past it.
    for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i) {
        const ArpRow &row = form.ArpTable[i];
        // Every row a read fills has an address; the probe reads an empty
        // table as one entry, which is none.
        if (row.IP.isEmpty()) continue;
        QJsonObject a;
        a[QStringLiteral("ip")] = row.IP;
        // A lone tab is how an entry without a hardware address is stored. JSON shows it as an
        // empty string.
        a[QStringLiteral("mac")] = row.MAC == QLatin1String("\t") ? QString() : row.MAC;
        a[QStringLiteral("device")] = row.Device;
        a[QStringLiteral("known")] = row.IsKnownDevice != 0;
        a[QStringLiteral("vendor")] = row.Vendor;
        // Icon and option are only given for entries recognised as the maker's devices.
        if (row.IsKnownDevice != 0) {
            a[QStringLiteral("icon")] = pictureNumber(row.IconIndex);
            a[QStringLiteral("option")] = row.ComOption;
        }
        if (i < form.report.arpAdapters.size()) a[QStringLiteral("adapter")] = form.report.arpAdapters.at(i);
        if (i < form.report.arpNovelty.size()) noveltyInto(a, form.report.arpNovelty.at(i));
        arpTable.append(a);
    }
    doc[QStringLiteral("arp_table")] = arpTable;

    QJsonArray addressList;
    for (int i = 0; i < form.List2->count(); ++i) addressList.append(form.List2->item(i));
    doc[QStringLiteral("address_list")] = addressList;
    doc[QStringLiteral("activity")] = form.txtActivity->text();

    QJsonArray shown;
    for (const Message &m : messages) {
        QJsonObject o;
        o[QStringLiteral("title")] = m.title;
        o[QStringLiteral("text")] = m.text;
        shown.append(o);
    }
    doc[QStringLiteral("messages")] = shown;

    QJsonArray networks;
    for (const SearchNetwork &n : form.report.networks)
        networks.append(QJsonObject{{QStringLiteral("adapter"), n.adapter},
                                    {QStringLiteral("address"), n.address},
                                    {QStringLiteral("mask"), n.mask},
                                    {QStringLiteral("gateway"), n.gateway}});
    doc[QStringLiteral("networks")] = networks;
    QJsonArray diagnosis;
    for (const Diagnosis &d : form.report.diagnosis)
        diagnosis.append(QJsonObject{{QStringLiteral("code"), d.code}, {QStringLiteral("text"), d.text}});
    doc[QStringLiteral("diagnosis")] = diagnosis;
    // The "stage_times" key appears only with --stage-times.
    if (stageTimes) {
        QJsonArray stages;
        for (const StageTime &t : form.report.stages)
            stages.append(QJsonObject{
                {QStringLiteral("stage"), t.stage}, {QStringLiteral("ms"), t.ms}, {QStringLiteral("note"), t.note}});
        doc[QStringLiteral("stage_times")] = stages;
    }
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

// True when the search found at least one of the maker's devices: a row of
// the probe, or without the probe a device recognised in the ARP table.
bool devicesFound(const Form &form)
{
    // With the probe, any listed row counts. Without it, the ARP table is scanned for a recognised
    // device.
    if (!form.skipProbe) return form.ListView1->rowCount() > 0;
    for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i)
        if (form.ArpTable[i].IsKnownDevice != 0) return true;
    return false;
}

// Parses the arguments; returns -1 to go on, else the exit status.
int parse(const QStringList &args, Options &o)
{
    // Index 0 is the program name. --help and --version return at their position, so options after
    // them are never checked.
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
            // --host-names also switches on the advanced view.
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
            // The next argument is taken as the name whatever it looks like; only an empty one is
            // refused.
            o.mode.adapter = args.at(++i);
            o.interfaceGiven = true;
        } else if (a == QLatin1String("--listen")) {
            bool number = false;
            const int v = i + 1 < args.size() ? args.at(i + 1).toInt(&number, 10) : 0;
            // The same checks as milliseconds(): digits only, no surrounding spaces, and 1 to
            // kMaxListenSeconds.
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
                // The folder must exist now. The two files are checked after the loop, so they are
                // checked once whatever option order was used.
                if (o.reports.isEmpty() || !QFileInfo(o.reports).isDir()) {
                    err(QStringLiteral("dezovirad: --reports needs an existing folder: \"%1\"\n%2")
                            .arg(o.reports, QLatin1String(kUsage)));
                    return 2;
                }
            } else {
                o.customPort = true;
                // The port stays text here. CustomPortAccepted judges it later.
                o.port = args.at(++i);
            }
        } else {
            err(QStringLiteral("dezovirad: unknown %1 %2\n%3")
                    .arg(QLatin1String(a.startsWith(QLatin1Char('-')) ? "option" : "argument"), a,
                         QLatin1String(kUsage)));
            return 2;
        }
    }
    // --forget given as the only argument runs without a search. Any other arguments without
    // --search are a usage error.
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
        // When both are given, the message names --settle-ms.
        err(QStringLiteral("dezovirad: %1 needs --quick\n%2")
                .arg(QLatin1String(o.settleGiven ? "--settle-ms" : "--timeout-ms"), QLatin1String(kUsage)));
        return 2;
    }
    // Both stored reports must be there and readable before anything is
    // read: a run that asked for them never reads half of them.
    if (!o.reports.isEmpty()) {
        for (const char *name : {"ipconfig.txt", "arp.txt"}) {
            const QString path = QDir(o.reports).filePath(QLatin1String(name));
            // An empty problem text means the file is fine. The first faulty file stops the run
            // with status 2.
            const QString problem = StoredReportProblem(path);
            if (!problem.isEmpty()) {
                err(QStringLiteral("dezovirad: --reports: \"%1\": %2\n").arg(path, problem));
                return 2;
            }
        }
    }
    return -1;
}

// The main window on in-memory controls, with the activity echoed.
class ConsoleForm : public MemForm {
public:
    ConsoleForm()
    {
        // The activity panel is the echoing member. Each status pause creates a new ConsoleStatus
        // through the factory.
        txtActivity = &activity;
        activity.setFontSize(9);
        newFrmStatus = [] {
            auto status = std::make_unique<ConsoleStatus>();
            return std::unique_ptr<FrmStatus>(std::move(status));
        };
    }
    ConsoleActivity activity{&focus};
};

}  // namespace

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
    // Returns true at the first argument that is not a window toolkit option. Example: "-platform
    // xcb --quick" returns false and opens the window. "-platform" as the last argument has no
    // value, so it counts as unknown and goes to the console, which reports it.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        const QByteArray name = arg.contains('=') ? arg.left(arg.indexOf('=')) : arg;
        bool known = false;
        for (const char *option : withValue) {
            if (name != option) continue;
            // The "=" form carries its value. Otherwise ++i steps over the next argument as the
            // value.
            known = arg.contains('=') || ++i < argc;
            break;
        }
        for (const char *option : flags) known = known || arg == option;
        known = known || arg == "--quick";
        if (!known) return true;
    }
    return false;
}

int runConsole(int argc, char **argv)
{
    // A QCoreApplication only: the console path opens no window.
    QCoreApplication app(argc, argv);
    Options o;
    const int parsed = parse(QCoreApplication::arguments(), o);
    // Help, version and usage errors end here with their status.
    if (parsed >= 0) return parsed;
    if (o.forget) {
        QString error;
        if (!ForgetSearches(DefaultSeenPath(), &error)) {
            err(QStringLiteral("dezovirad: --forget: cannot remove %1: %2\n").arg(DefaultSeenPath(), error));
            return 5;
        }
        // --forget alone ends here after a successful removal.
        if (!o.search) return 0;
    }

    ConsoleForm form;
    form.frmMain->setCaption(FrmMain::captionText());
    form.skipProbe = o.noProbe;
    // Vendor names are asked for only when the output is JSON or CSV.
    form.vendorNamesWanted = o.json || o.csv;
    form.mode = o.mode;
    form.probe.attemptStarting = [](const QString &host, const QString &port) {
        err(QStringLiteral("Connecting to %1 port %2 ...\n").arg(VisibleText(host), VisibleText(port)));
    };
    // Sweep first (1) unless --no-arp-sweep or --reports asked otherwise (0).
    form.Check5->setValue(o.noSweep ? 0 : 1);
    if (o.advanced) {
        form.Image7[0]->setVisible(false);
        form.Image7[1]->setVisible(true);
        form.Check1->setValue(1);
        form.Label3->setCaption(QStringLiteral("Basic"));
    }
    // Selection 0 looks host names up; 1 leaves them out.
    form.optIncludeHostName->setSelected(o.hostNames ? 0 : 1);
    if (o.customPort) {
        form.chkNewPort->setValue(1);
        form.txtNewPort->setText(o.port);
    }
    form.capture.storedReportsDir = o.reports;
    if (o.hostNames && !o.reports.isEmpty())
        err(QStringLiteral(
            "dezovirad: host names are looked up by this computer's resolver (hosts file, DNS) on its network, not "
            "taken from the reports\n"));
    form.sweepProgress = [](const QString &text) { err(text + QLatin1Char('\n')); };

    QVector<Message> messages;
    // Messages are kept for the JSON and echoed at once. Yes/no questions are answered No and all
    // others OK, so the search never waits for a person.
    setMessageHandler([&messages](const Message &m) {
        messages.append(m);
        err(terminalLines(QStringLiteral("%1: %2\n").arg(m.title, m.text)));
        return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    });

    // A custom port that is not accepted counts as a usage error.
    if (!CustomPortAccepted(form)) return 2;
    if (o.interfaceGiven) {
        // Only an adapter a LAN search can use.
        const std::optional<QVector<NetAdapter>> adapters = KnownAdapters(form);
        // When the adapter list cannot be read (nullopt), the check is skipped and the name is
        // passed on to the search.
        if (adapters && !UsableAdapter(*adapters, o.mode.adapter)) {
            const QStringList usable = UsableAdapterTexts(*adapters);
            err(QStringLiteral("dezovirad: --interface: \"%1\" is not a usable network adapter; usable: %2\n%3")
                    .arg(o.mode.adapter, usable.isEmpty() ? QStringLiteral("none") : usable.join(QStringLiteral("; ")),
                         QLatin1String(kUsage)));
            return 2;
        }
    }
    // From before the private folder is made on: no signal may leave it.
    endProgramOnSignals();
    // An empty path means the folder could not be made; exit status 3.
    if (privateFolder().isEmpty()) {
        err(QStringLiteral("dezovirad: %1\n").arg(privateFolderError()));
        return 3;
    }
    // When runGuarded reports that the search did not finish, endingStatus supplies the exit
    // status.
    if (!runGuarded([&form] { cmdSearch_Click(form, 0); })) {
        err(QStringLiteral("\nSearch ended.\n"));
        return endingStatus();
    }
    err(QStringLiteral("\n"));
    // A reader of standard error that went away during the search ends with the output-error
    // status.
    if (outputErrorEnded()) return kExitOutputError;
    // A refusal by the --whole-subnet sweep is reported as a usage error, although the search has
    // already run.
    if (!form.report.refusal.isEmpty()) {
        err(QStringLiteral("dezovirad: --whole-subnet: %1\n%2").arg(form.report.refusal, QLatin1String(kUsage)));
        return 2;
    }
    if (o.stageTimes) {
        for (const StageTime &t : form.report.stages)
            err(QStringLiteral("stage %1: %2 ms%3\n")
                    .arg(t.stage)
                    .arg(t.ms)
                    .arg(t.note.isEmpty() ? QString() : QStringLiteral(" (") + t.note + QLatin1Char(')')));
    }

    if (o.json)
        out(terminalJson(jsonResult(form, messages, o.stageTimes)));
    else if (o.csv)
        std::fputs(csvResult(form, o.advanced).toUtf8().constData(), stdout);
    else
        out(plainResult(form, o.advanced));
    // An output error wins over the later statuses. A run with no IPv4 adapter returns 4 even
    // though its result was printed.
    if (const int failed = finishOutput()) return failed;
    if (form.report.noIpv4) return 4;
    return devicesFound(form) ? 0 : 1;
}

}  // namespace dz
