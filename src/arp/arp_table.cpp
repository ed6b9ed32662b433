#include "arp/arp_table.h"

#include "arp/identify.h"
#include "netconfig/capture.h"
#include "netconfig/ipv4.h"
#include "netconfig/text.h"

#include <QFile>
#include <QStringDecoder>

namespace dz {

namespace {

// The lines of a capture file as the command printed them.  CR LF, CR and
// LF each end a line; a last line without an ending still counts.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw RuntimeError(kErrPathAccess, QStringLiteral("Path/File access error"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw RuntimeError(57, QStringLiteral("Device I/O error"));
    file.close();
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8);
    QString content = toUtf16(bytes);
    if (toUtf16.hasError()) content = QString::fromLatin1(bytes);

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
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

    QString captured;
    for (const QString &line : lines) {
        DoEvents();
        const bool tableFull = form.ArpCount >= form.arpRows();
        if (!tableFull) form.ArpTable[form.ArpCount].IP.clear();
        if (!tableFull && !line.isEmpty() && line.contains(QLatin1Char('.'))) {
            const QString ip = FindIP(line);
            if (ValidateIP(ip)) {
                ArpRow &row = form.ArpTable[form.ArpCount];
                row.IP = ip;
                row.MAC = hardwareAddress(line);
                row.Device.clear();
                row.IsKnownDevice = 0;
                IdentifyArpRow(form, row, ip, deviceCount);
                form.ArpCount = qint16(form.ArpCount + 1);
            }
        }
        captured += line + QStringLiteral("    \r\n");
        form.TextreServed->setText(captured);
    }
    // The row just past the last one read never keeps an address from an
    // earlier read, also when the report ends with a table line.
    if (form.ArpCount < form.arpRows()) form.ArpTable[form.ArpCount].IP.clear();
    if (!form.ReadingIpConfig) ReportArpTotals(form, deviceCount);

    Dly(form, 200);
    try {
        DoEvents();
        if (FileExists(path)) DeleteFile(path);
    } catch (const RuntimeError &) {
    }
    form.frmMain->setBusy(false);
    form.logActivity(QStringLiteral("Refreshing ARP table."));
}

void GetActiveIPs(Form &form)
{
    try {
        captureReport(form, Report::Arp);
        ReadCaptureFile(form, capturePath(form));
    } catch (const std::exception &) {
        // Any failure ends the read silently; the search goes on.
    }
}

}  // namespace dz
