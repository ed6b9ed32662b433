// Comma-separated values as RFC 4180 writes them: fields with a comma, a
// double quote or a line break are quoted, quotes doubled, lines end CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace dz {

// One field, quoted when it needs to be.
QString CsvField(const QString &field);

// One record: the fields joined by commas, ended by CR LF.
QString CsvRecord(const QStringList &fields);

// Reads every record of `text` (UTF-8); accepts LF or CR LF line ends and
// quoted fields spanning lines. A final empty line is no record.
QVector<QStringList> ParseCsv(const QByteArray &text);

}  // namespace dz
