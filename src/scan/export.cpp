/*
 * Turns the device list (ListView1) and the address list (List2) into tables of text cells, header
 * row first. DeviceTable and AddressTable build whole tables from the per-row DeviceCells and
 * AddressCells. CsvText and TabText serialise a table or a row for saving and copying.
 */
#include "scan/export.h"

#include "scan/device_list.h"
#include "toolkit/csv.h"

namespace dz {

QStringList DeviceCells(const Form &form, int row)
{
    const ListView *list = form.ListView1;
    // The icon is exported as its picture number. Columns 1 to 5 follow as text, and the row mark
    // comes last, which matches the seven header cells of DeviceTable.
    QStringList cells{QString::number(list->smallPicture(row))};
    for (int c = 1; c < 6; ++c) cells << list->subItem(row, c);
    cells << list->rowMark(row);
    return cells;
}

QStringList AddressCells(const Form &form, int index)
{
    const QString item = form.List2->item(index);
    if (item.isEmpty()) return {};
    // "IP<TAB>MAC<TAB><TAB>Device"; a heading line's MAC is itself a TAB.
    const QStringList fields = item.split(QLatin1Char('\t'));
    // For "IP\tMAC\t\tDevice" the split gives four fields, and the last one is the device. The
    // maker comes from the item's tooltip. An item without a TAB yields an empty device cell.
    return {fields.value(0), fields.value(1), fields.size() > 1 ? fields.last() : QString(),
            form.List2->itemToolTip(index)};
}

QVector<QStringList> DeviceTable(const Form &form)
{
    QStringList header{QStringLiteral("Icon")};
    for (int c = 1; c < 6; ++c) header << QLatin1String(kDeviceColumns[c].header);
    header << QStringLiteral("Since last search");
    QVector<QStringList> table{header};
    for (int row = 0; row < form.ListView1->rowCount(); ++row) table.append(DeviceCells(form, row));
    return table;
}

QVector<QStringList> AddressTable(const Form &form)
{
    QVector<QStringList> table{{QStringLiteral("IP Address"), QStringLiteral("Hardware Address"),
                                QStringLiteral("Device"), QStringLiteral("Maker")}};
    for (int i = 0; i < form.List2->count(); ++i)
        if (!form.List2->item(i).isEmpty()) table.append(AddressCells(form, i));
    return table;
}

QString CsvText(const QVector<QStringList> &table)
{
    QString text;
    // Records are joined with nothing added between them.
    for (const QStringList &row : table) text += CsvRecord(row);
    return text;
}

QString TabText(const QStringList &row)
{
    return row.join(QLatin1Char('\t'));
}

}  // namespace dz
