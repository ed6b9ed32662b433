#include "arp/arp_table.h"

#include "arp/identify.h"
#include "arp/log.h"
#include "netconfig/capture.h"
#include "netconfig/ipv4.h"
#include "netconfig/subnet.h"
#include "netconfig/text.h"
#include "resolve/lookups.h"
#include "resolve/socket_library.h"

#include <QStringDecoder>
#include <optional>

namespace dz {

namespace {

// UTF-16 saved without a byte-order mark.  A report's characters are
// nearly all ASCII, so one byte of each pair is zero: the zero bytes stand
// only at odd positions (little-endian) or only at even ones (big-endian),
// in at least half the pairs.  UTF-8 and Latin-1 reports hold no zero byte.
std::optional<QStringConverter::Encoding> utf16WithoutMark(const QByteArray &bytes)
{
    const qsizetype pairs = bytes.size() / 2;
    if (pairs == 0) return std::nullopt;
    qsizetype zeroFirst = 0;
    qsizetype zeroSecond = 0;
    for (qsizetype i = 0; i < pairs * 2; i += 2) {
        if (bytes.at(i) == 0) ++zeroFirst;
        if (bytes.at(i + 1) == 0) ++zeroSecond;
    }
    if (zeroFirst == 0 && zeroSecond * 2 >= pairs) return QStringConverter::Utf16LE;
    if (zeroSecond == 0 && zeroFirst * 2 >= pairs) return QStringConverter::Utf16BE;
    return std::nullopt;
}

// The text of a report's bytes: by its byte-order mark (UTF-8, UTF-16 LE or
// BE), else as UTF-16 when its zero bytes say so, else UTF-8 when the bytes
// are valid UTF-8, else Latin-1.  A report saved by a shell that writes
// UTF-16, with or without a mark, thus reads like its UTF-8 copy.
QString decodeReport(const QByteArray &bytes)
{
    struct Mark {
        const char *bytes;
        int size;
        QStringConverter::Encoding encoding;
    };
    static const Mark marks[] = {
        {"\xEF\xBB\xBF", 3, QStringConverter::Utf8},
        {"\xFF\xFE", 2, QStringConverter::Utf16LE},
        {"\xFE\xFF", 2, QStringConverter::Utf16BE},
    };
    for (const Mark &mark : marks) {
        if (bytes.startsWith(QByteArrayView(mark.bytes, mark.size))) {
            QStringDecoder decoder(mark.encoding);
            return decoder(QByteArrayView(bytes).sliced(mark.size));
        }
    }
    if (const std::optional<QStringConverter::Encoding> utf16 = utf16WithoutMark(bytes)) {
        QStringDecoder decoder(*utf16);
        return decoder(bytes);
    }
    QStringDecoder toUtf16(QStringDecoder::Utf8);
    const QString content = toUtf16(bytes);
    if (!toUtf16.hasError()) return content;
    return QString::fromLatin1(bytes);
}

// The lines of a capture file as the command printed them.  CR LF, CR and
// LF each end a line; a last line without an ending still counts.
QStringList readLines(const QString &path)
{
    const QString content = decodeReport(ReadRegularFile(path));
    checkEnd();

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        if (lines.size() % 4096 == 0) checkEnd();  // a long report: an end request still ends it at once
        lines.append(content.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < content.size() && content.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < content.size()) lines.append(content.mid(start));
    return lines;
}

// The hardware address of a report line: the 17 characters around the first
// "-" when hyphens follow it every three characters, else a TAB.
QString hardwareAddress(const QString &line)
{
    const int p = text::InStr(line, QStringLiteral("-"));
    auto hyphenAt = [&](int pos) { return pos >= 1 && pos <= line.size() && line.at(pos - 1) == QLatin1Char('-'); };
    if (p > 2 && hyphenAt(p + 3) && hyphenAt(p + 6) && hyphenAt(p + 9) && hyphenAt(p + 12))
        return text::Mid(line, p - 2, 17);
    return QStringLiteral("\t");
}

// What a report line gives a row: the address FindIP finds in it, when
// ValidateIP accepts it (its messages shown), and the hardware address.
struct LineEntry {
    QString ip;
    QString mac;
};

using Scope = std::optional<std::pair<quint32, quint32>>;

std::optional<LineEntry> tableEntry(const QString &line, const Scope &scope)
{
    if (line.isEmpty() || !line.contains(QLatin1Char('.'))) return std::nullopt;
    const QString ip = FindIP(line);
    if (!ValidateIP(ip)) return std::nullopt;
    // A search of one network keeps only that network's addresses.
    quint32 value = 0;
    if (scope && (!parseIPv4(ip, value) || (value & scope->second) != scope->first)) return std::nullopt;
    return LineEntry{ip, hardwareAddress(line)};
}

// Answers every message with its default and shows nothing while alive.
class QuietMessages {
public:
    QuietMessages()
        : previous_(setMessageHandler(
              [](const Message &m) { return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok; }))
    {
    }
    ~QuietMessages() { setMessageHandler(std::move(previous_)); }

private:
    MessageHandler previous_;
};

// The rows of the lines that the per-row step will look a host name up for:
// the rows the reader fills whose hardware address has no vendor prefix.
QVector<HostNameBatch::Row> rowsWithoutPrefix(const QStringList &lines, int tableRows, const Scope &scope)
{
    QuietMessages quiet;  // the read itself shows the address messages
    QVector<HostNameBatch::Row> rows;
    int index = 0;
    for (const QString &line : lines) {
        if (index >= tableRows) break;
        const std::optional<LineEntry> entry = tableEntry(line, scope);
        if (!entry) continue;
        if (!MatchingPrefix(entry->mac)) rows.append(HostNameBatch::Row{index, entry->ip});
        ++index;
    }
    return rows;
}

// For an `arp -a` read that looks host names up, starts the lookups of all
// its rows together before the rows are filled; they are abandoned when the
// read ends, however it ends.
class HostNamesAhead {
public:
    HostNamesAhead(Form &form, const QStringList &lines) : form_(form)
    {
        if (form.ReadingIpConfig || !HostNamesWanted(form)) return;
        form.hostNamesAhead =
            std::make_shared<HostNameBatch>(form.socketLibrary ? form.socketLibrary : platformSocketLibrary(),
                                            rowsWithoutPrefix(lines, form.arpRows(), form.readScope));
    }
    ~HostNamesAhead() { form_.hostNamesAhead.reset(); }

private:
    Form &form_;
};

}  // namespace

void ReadCaptureFile(Form &form, const QString &path)
{
    form.frmMain->setBusy(true);
    form.ArpCount = 0;
    qint16 deviceCount = 0;
    form.TextreServed->setText(QString());
    if (path.isEmpty()) {
        form.txtInfo->setText(QStringLiteral("E1"));
        return;
    }
    if (!FileExists(path)) {
        MsgBox(QStringLiteral("Exit program and \"Run as Administrator\" when starting"));
        return;
    }
    const QStringList lines = readLines(path);
    form.logActivity(QStringLiteral("Searching network IP list."));
    form.List2->clear();
    const HostNamesAhead ahead(form, lines);

    // TextreServed gets the captured text once, when the lines are read (or
    // the read ends early): setting it per line costs the square of the
    // report's length.
    {
        QString captured;
        struct SetOnExit {
            TextBox *box;
            const QString &text;
            ~SetOnExit() { box->setText(text); }
        } setCaptured{form.TextreServed, captured};
        for (const QString &line : lines) {
            DoEvents();
            const bool tableFull = form.ArpCount >= form.arpRows();
            if (!tableFull) form.ArpTable[form.ArpCount].IP.clear();
            if (const std::optional<LineEntry> entry = tableFull ? std::nullopt : tableEntry(line, form.readScope)) {
                ArpRow &row = form.ArpTable[form.ArpCount];
                row.IP = entry->ip;
                row.MAC = entry->mac;
                row.Device.clear();
                row.Vendor.clear();
                row.IsKnownDevice = 0;
                IdentifyArpRow(form, row, entry->ip, deviceCount);
                form.ArpCount = qint16(form.ArpCount + 1);
            }
            captured += line + QStringLiteral("    \r\n");
        }
    }
    // The row just past the last one read never keeps an address from an
    // earlier read, also when the report ends with a table line.
    if (form.ArpCount < form.arpRows()) form.ArpTable[form.ArpCount].IP.clear();
    if (!form.ReadingIpConfig) ReportArpTotals(form, deviceCount);

    // The quick search waits for nothing it does not need.
    if (!form.mode.quick) Dly(form, form.capture.readPauseMs);
    try {
        DoEvents();
        if (FileExists(path)) DeleteFile(path);
    } catch (const RuntimeError &e) {
        // A capture file left behind is removed with the private folder.
        qCDebug(lcArp) << "the capture file could not be deleted:" << e.description;
    }
    form.frmMain->setBusy(false);
    form.logActivity(QStringLiteral("Refreshing ARP table."));
}

void GetActiveIPs(Form &form)
{
    try {
        captureReport(form, Report::Arp);
        ReadCaptureFile(form, capturePath(form));
    } catch (const std::exception &e) {
        // Any failure ends the read silently; the search goes on.
        qCDebug(lcArp) << "the ARP read ended early:" << e.what();
    }
}

}  // namespace dz
