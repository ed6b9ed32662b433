/*
 * Writes and reads comma-separated text. CsvField quotes a field only when it holds a comma,
 * quote, CR or LF, and CsvRecord joins the fields and ends the record with CR LF. ParseCsv is a
 * byte-level state machine over UTF-8 that decodes each field only when it ends, so multibyte
 * characters are never split.
 */
#include "toolkit/csv.h"

namespace dz {

QString CsvField(const QString &field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')) &&
        !field.contains(QLatin1Char('\r')))
        return field;
    QString quoted = field;
    // Each quote is doubled inside the quotes: say "hi" becomes "say ""hi""".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvRecord(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields) out.append(CsvField(f));
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QVector<QStringList> ParseCsv(const QByteArray &text)
{
    QVector<QStringList> records;
    QStringList record;
    QByteArray field;
    bool quoted = false;
    // Lets a line holding only "" or a comma count as a record, while an empty line yields none.
    bool any = false;  // the current record has begun
    const qsizetype n = text.size();
    auto endField = [&] {
        record.append(QString::fromUtf8(field));
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        records.append(record);
        record.clear();
        any = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text.at(i);
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && text.at(i + 1) == '"') {
                    field.append('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
            // Inside quotes, commas and line breaks are field text, so a quoted field can span
            // lines.
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            endField();
            any = true;
        } else if (c == '\r' || c == '\n') {
            // CR LF counts as one break, and a lone CR also ends a record.
            if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n') ++i;
            if (any || !field.isEmpty()) endRecord();
        } else {
            field.append(c);
            any = true;
        }
    }
    // A last record without a line break is still kept; a final break adds no empty record.
    if (any || !field.isEmpty()) endRecord();
    return records;
}

}  // namespace dz
