// The device list and the address list as tables of text, header first: what
// the window copies and saves as CSV, and the console prints with --csv.
#pragma once

#include "toolkit/form.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace dz {

// Icon, Device, Status, IP Address, Port, Communication Option, Since last
// search; one row per device row.
QVector<QStringList> DeviceTable(const Form &form);

// IP Address, Hardware Address, Device, Maker; one row per item of the
// address list (List2) that is not empty.
QVector<QStringList> AddressTable(const Form &form);

// One row of each table (no header): device row `row`, address list item
// `index` (empty for an empty item).
QStringList DeviceCells(const Form &form, int row);
QStringList AddressCells(const Form &form, int index);

// A table as CSV (RFC 4180, CR LF).
QString CsvText(const QVector<QStringList> &table);

// One row as the window copies it: the cells joined by TABs.
QString TabText(const QStringList &row);

}  // namespace dz
