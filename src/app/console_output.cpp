#include "app/console_output.h"

#include "app/end_signals.h"
#include "scan/device_list.h"
#include "scan/export.h"
#include "scan/seen.h"
#include "toolkit/csv.h"
#include "toolkit/visible_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dz::console {

// Other errors on standard error cannot be told anywhere.
void err(const QString &text)
{
    errno = 0;
    if (std::fputs(text.toLocal8Bit().constData(), stderr) < 0 || std::fflush(stderr) != 0) {
        if (errno == EPIPE) endProgramForOutputError();
        std::clearerr(stderr);
    }
}

void out(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// Ends the output on standard output: 0 when all of it was written, else
// kExitOutputError after saying why on standard error.
int finishOutput()
{
    errno = 0;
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
    return VisibleText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), u"\n");
}

// An address-list item, "IP TAB MAC TAB TAB NAME" (MAC a single TAB when the
// line had none), with its fields made visible and its tabs kept.
QString visibleAddressListItem(const QString &item)
{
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
    return VisibleText(ip) + QLatin1Char('\t') + mac + QStringLiteral("\t\t") + VisibleText(name);
}

// The JSON document with the characters it leaves as they are (DEL, C1, the
// bidirectional controls) written as \u escapes too; C0 it escapes itself.
// The device list, or the address list, as CSV; control characters and
// bidirectional overrides shown as escapes, as in the other output forms.
QString csvResult(const Form &form, bool advanced)
{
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

namespace {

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
    if (row >= novelty.size()) return {};
    if (novelty.at(row).isNew) return QStringLiteral("  (new)");
    if (!novelty.at(row).movedFrom.isEmpty()) return QStringLiteral("  (moved from %1)").arg(novelty.at(row).movedFrom);
    return {};
}

QString padded(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

}  // namespace

QString plainResult(const Form &form, bool advanced)
{
    QString r;
    const char *captions[3] = {"Computer IP", "Router IP", "Subnet Mask"};
    for (int i = 0; i < 3; ++i)
        r += QStringLiteral("%1: %2\n").arg(QLatin1String(captions[i]), VisibleText(form.Text3[i]->text()));
    r += QLatin1Char('\n');

    const ListView *list = form.ListView1;
    int widths[6] = {4, 0, 0, 0, 0, 0};
    for (int c = 1; c < 6; ++c) {
        widths[c] = int(qstrlen(kDeviceColumns[c].header));
        for (int row = 0; row < list->rowCount(); ++row)
            widths[c] = qMax(widths[c], int(VisibleText(list->subItem(row, c)).size()));
    }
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
        r += line(cells) + noveltyMark(form.env.report.deviceNovelty, row) + QLatin1Char('\n');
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
    r += QLatin1Char('\n') + terminalLines(form.txtInfo->text()) + QLatin1Char('\n');
    return r;
}

QByteArray jsonResult(const Form &form, const QVector<Message> &messages, bool stageTimes)
{
    QJsonObject doc;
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
        if (row < form.env.report.deviceAdapters.size())
            d[QStringLiteral("adapter")] = form.env.report.deviceAdapters.at(row);
        if (row < form.env.report.deviceNovelty.size()) noveltyInto(d, form.env.report.deviceNovelty.at(row));
        devices.append(d);
    }
    doc[QStringLiteral("devices")] = devices;

    QJsonArray arpTable;
    for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i) {
        const ArpRow &row = form.ArpTable[i];
        // Every row a read fills has an address; the probe reads an empty
        // table as one entry, which is none.
        if (row.IP.isEmpty()) continue;
        QJsonObject a;
        a[QStringLiteral("ip")] = row.IP;
        a[QStringLiteral("mac")] = row.MAC == QLatin1String("\t") ? QString() : row.MAC;
        a[QStringLiteral("device")] = row.Device;
        a[QStringLiteral("known")] = row.IsKnownDevice != 0;
        a[QStringLiteral("vendor")] = row.Vendor;
        if (row.IsKnownDevice != 0) {
            a[QStringLiteral("icon")] = pictureNumber(row.IconIndex);
            a[QStringLiteral("option")] = row.ComOption;
        }
        if (i < form.env.report.arpAdapters.size()) a[QStringLiteral("adapter")] = form.env.report.arpAdapters.at(i);
        if (i < form.env.report.arpNovelty.size()) noveltyInto(a, form.env.report.arpNovelty.at(i));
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
    for (const SearchNetwork &n : form.env.report.networks)
        networks.append(QJsonObject{{QStringLiteral("adapter"), n.adapter},
                                    {QStringLiteral("address"), n.address},
                                    {QStringLiteral("mask"), n.mask},
                                    {QStringLiteral("gateway"), n.gateway}});
    doc[QStringLiteral("networks")] = networks;
    QJsonArray diagnosis;
    for (const Diagnosis &d : form.env.report.diagnosis)
        diagnosis.append(QJsonObject{{QStringLiteral("code"), d.code}, {QStringLiteral("text"), d.text}});
    doc[QStringLiteral("diagnosis")] = diagnosis;
    if (stageTimes) {
        QJsonArray stages;
        for (const StageTime &t : form.env.report.stages)
            stages.append(QJsonObject{
                {QStringLiteral("stage"), t.stage}, {QStringLiteral("ms"), t.ms}, {QStringLiteral("note"), t.note}});
        doc[QStringLiteral("stage_times")] = stages;
    }
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

// True when the search found at least one of the maker's devices: a row of
// the probe, or without the probe a device recognised in the ARP table.
}  // namespace dz::console
