// The console's --csv in a scenario LAN: read back by a small RFC 4180
// reader of its own, the device list and the address list are the JSON
// document's rows of the same search.
#include "lan/scenario_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace dz::test {
namespace {

// RFC 4180: records end CR LF, fields in double quotes may hold commas,
// quotes (doubled) and line breaks.
QVector<QStringList> readCsv(const QByteArray &bytes, QString &fault)
{
    QVector<QStringList> records;
    QStringList record;
    QByteArray field;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        // Quoted field: read up to the closing quote, keeping commas and line breaks as data.
        if (bytes.at(i) == '"') {
            ++i;
            for (;;) {
                if (i >= n) {
                    fault = QStringLiteral("unterminated quote");
                    return records;
                }
                if (bytes.at(i) == '"') {
                    // A doubled quote stands for one quote character: "a""b" yields a"b.
                    if (i + 1 < n && bytes.at(i + 1) == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes.at(i++);
            }
        } else {
            // An unquoted field ends at a comma, CR or LF.
            while (i < n && bytes.at(i) != ',' && bytes.at(i) != '\r' && bytes.at(i) != '\n') {
                // Records the fault but keeps reading, so the rest of the records are still
                // returned.
                if (bytes.at(i) == '"') fault = QStringLiteral("quote inside an unquoted field");
                field += bytes.at(i++);
            }
        }
        record << QString::fromUtf8(field);
        field.clear();
        // A comma means another field of the same record follows.
        if (i < n && bytes.at(i) == ',') {
            ++i;
            continue;
        }
        // Only CR LF ends a record. A lone LF, or text after a closing quote such as "a"b, stops
        // reading with a fault.
        if (i + 1 < n && bytes.at(i) == '\r' && bytes.at(i + 1) == '\n') {
            i += 2;
        } else if (i < n) {
            fault = QStringLiteral("a record not ended by CR LF");
            return records;
        }
        records.append(record);
        record.clear();
    }
    // Also catches empty input, which gives no records and this fault.
    if (!bytes.endsWith("\r\n")) fault = QStringLiteral("the last record is not ended by CR LF");
    return records;
}

class CsvSearch : public ScenarioLanFixture {
protected:
    SearchRun search(const QStringList &args)
    {
        // Emptying the neighbour caches first, so each search starts with the same empty ARP
        // state.
        EXPECT_TRUE(lan->flushNeighbours());
        return lan->runSearch(args);
    }
    // The --csv output of a search (runSearch adds --json: run it itself).
    QByteArray csv(const QStringList &args)
    {
        EXPECT_TRUE(lan->flushNeighbours());
        // Runs the console itself, because runSearch adds --json and the two options reject each
        // other; 120000 is the time allowed for the search.
        const CommandResult r =
            lan->inHost(binaryPath(QStringLiteral("dezovirad")),
                        QStringList{QStringLiteral("--search"), QStringLiteral("--csv")} + args, 120000);
        EXPECT_TRUE(r.finished) << r.err.toStdString();
        return r.out;
    }
};

TEST_F(CsvSearch, DevicesAndAddressesAreTheJsonRows)
{
    // A false build skips the test.
    if (!build(loaded(QStringLiteral("probe")))) return;
    const QStringList args{QStringLiteral("--quick"), QStringLiteral("--advanced")};

    const SearchRun json = search(args);
    ASSERT_EQ(json.jsonError, QString()) << json.command.err.toStdString();

    QString fault;
    const QVector<QStringList> addresses = readCsv(csv(args), fault);
    EXPECT_EQ(fault, QString());
    QVector<QStringList> expected{{QStringLiteral("IP Address"), QStringLiteral("Hardware Address"),
                                   QStringLiteral("Device"), QStringLiteral("Maker")}};
    // The address list as the read wrote it (the probe changes the table's
    // device names afterwards), each with its ARP entry's maker.
    const QJsonArray table = json.json.value(QStringLiteral("arp_table")).toArray();
    const QJsonArray list = json.json.value(QStringLiteral("address_list")).toArray();
    // Entry i of the address list belongs to row i of the ARP table; empty entries have no CSV
    // record.
    for (int i = 0; i < list.size(); ++i) {
        const QString item = list.at(i).toString();
        if (item.isEmpty()) continue;
        const QJsonObject e = table.at(i).toObject();
        // An item is the address, a TAB, and the device name last, which becomes the Device
        // column.
        ASSERT_TRUE(item.startsWith(e.value(QStringLiteral("ip")).toString() + QLatin1Char('\t')));
        const QString mac = e.value(QStringLiteral("mac")).toString();
        expected.append({e.value(QStringLiteral("ip")).toString(), mac, item.section(QLatin1Char('\t'), -1),
                         e.value(QStringLiteral("vendor")).toString()});
        // Hardware addresses starting 02- are locally administered and must carry that maker text.
        if (mac.startsWith(QLatin1String("02-"))) {
            EXPECT_EQ(e.value(QStringLiteral("vendor")).toString(), QStringLiteral("Locally administered"));
        }
    }
    // The header plus at least five addresses, so an almost empty search does not pass.
    EXPECT_GT(expected.size(), 5);
    EXPECT_EQ(addresses, expected);

    // Without --advanced the CSV is the device list instead of the address list.
    const QStringList basic{QStringLiteral("--quick")};
    const SearchRun jsonBasic = search(basic);
    const QVector<QStringList> devices = readCsv(csv(basic), fault);
    EXPECT_EQ(fault, QString());
    QVector<QStringList> rows{{QStringLiteral("Icon"), QStringLiteral("Device"), QStringLiteral("Status"),
                               QStringLiteral("IP Address"), QStringLiteral("Port"),
                               QStringLiteral("Communication Option"), QStringLiteral("Since last search")}};
    for (const QJsonValue &v : jsonBasic.json.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        // The last column, Since last search, is expected empty for every device.
        rows.append({QString::number(d.value(QStringLiteral("icon")).toInt()),
                     d.value(QStringLiteral("device")).toString(), d.value(QStringLiteral("status")).toString(),
                     d.value(QStringLiteral("ip")).toString(), d.value(QStringLiteral("port")).toString(),
                     d.value(QStringLiteral("option")).toString(), QString()});
    }
    EXPECT_GT(rows.size(), 5);
    EXPECT_EQ(devices, rows);
}

// Needs no LAN: the options are rejected before any search, with exit code 2 and nothing on
// standard output.
TEST(CsvOption, ExcludesJson)
{
    const CommandResult r = runCommand(binaryPath(QStringLiteral("dezovirad")),
                                       {QStringLiteral("--search"), QStringLiteral("--csv"), QStringLiteral("--json")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--csv and --json exclude each other")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

}  // namespace
}  // namespace dz::test
