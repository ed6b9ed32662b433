/*
 * Shared helpers for the form and LAN tests. Printers make Qt strings readable in gtest messages.
 * MessageRecorder swaps in its own message-box handler for as long as it lives. Other helpers read
 * test data, read back the form's state after a search, and write stored reports and a
 * shell-script reporter whose process ids can be checked afterwards. FormTest resets the program's
 * end state around each test.
 */
#include "support/test_support.h"
#include "toolkit/message.h"
#include "toolkit/program_end.h"

#include <QDir>
#include <QFile>

// The copy is needed because replace works in place and s is const. For example, a tab shows as a
// backslash and t between double quotes.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"'
        << QString(s)
               .replace(QLatin1Char('\t'), QLatin1String("\\t"))
               .replace(QLatin1Char('\r'), QLatin1String("\\r"))
               .replace(QLatin1Char('\n'), QLatin1String("\\n"))
               .toStdString()
        << '"';
}

void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(l.at(i), os);
    }
    *os << '}';
}

namespace dz::test {

MessageRecorder::MessageRecorder()
{
    // The lambda captures this, and the destructor puts the previous handler back, so the recorder
    // answers only while it is alive. Queued answers are used first in, first out, one per message
    // box, whatever buttons that box has.
    previous_ = setMessageHandler([this](const Message &m) {
        messages_.append(m);
        if (!answers_.empty()) {
            const MsgResult r = answers_.front();
            answers_.pop_front();
            return r;
        }
        // With an empty queue, a Yes/No prompt gets No and every other box gets Ok.
        return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    });
}

MessageRecorder::~MessageRecorder()
{
    setMessageHandler(std::move(previous_));
}

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const Message &m : messages_) t.append(m.text);
    return t;
}

QString dataPath(const QString &name)
{
    return QDir(QStringLiteral(DZ_TEST_DATA_DIR)).filePath(name);
}

QStringList deviceRows(const ListView &list)
{
    QStringList rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList cells{QString::number(list.smallPicture(r))};
        // Column 0 holds the icon index, taken from smallPicture; sub-items 1 to 5 supply the
        // remaining five fields.
        for (int c = 1; c <= 5; ++c) cells.append(list.subItem(r, c));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

QByteArray storedBytes(const QString &caseName, const QString &file)
{
    QFile f(dataPath(QStringLiteral("reports/%1/%2").arg(caseName, file)));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

QString capturedText(const QByteArray &bytes)
{
    // Puts four spaces before every CR LF. For example, "a\r\nb" becomes "a    \r\nb"; a last line
    // without CR LF gets no spaces.
    return QString::fromLatin1(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("    \r\n"));
}

::testing::AssertionResult searchEndedCleanly(const Form &form)
{
    QStringList wrong;
    if (form.searchRunning) wrong << QStringLiteral("the search still runs");
    if (form.frmMain->busy()) wrong << QStringLiteral("the pointer is still busy");
    if (!form.cmdSearch->enabled()) wrong << QStringLiteral("cmdSearch is disabled");
    if (!form.Frame2->enabled()) wrong << QStringLiteral("Frame2 is disabled");
    if (!form.Frame3->enabled()) wrong << QStringLiteral("Frame3 is disabled");
    if (wrong.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong.join(QStringLiteral(", ")).toStdString();
}

bool writeStoredReports(const QString &folder, const QByteArray &ipconfig, const QByteArray &arp)
{
    // Short-circuits: if mkpath fails nothing is written, and if ipconfig.txt fails arp.txt is not
    // written.
    return QDir().mkpath(folder) && writeFile(folder + QStringLiteral("/ipconfig.txt"), ipconfig) &&
           writeFile(folder + QStringLiteral("/arp.txt"), arp);
}

void searchStoredReports(Form &form, const QString &reports, const QString &captureDir, bool probe)
{
    form.env.capture.tempDir = captureDir;
    SearchOptions options;
    options.storedReportsDir = reports;
    options.sweep = false;
    options.probe = probe;
    ApplySearchOptions(form, options);
}

void FormTest::SetUp()
{
    // Reset on both ends so that an end requested by one test does not carry over into the next.
    resetProgramEnd();
    ASSERT_TRUE(temp.isValid());
}

void FormTest::TearDown()
{
    resetProgramEnd();
}

QByteArray cacheLine(int n)
{
    return QStringLiteral("  198.18.%1.%2          02-00-00-00-%3-%4     dynamic\r\n")
        .arg(n / 256 % 256)
        .arg(n % 256)
        .arg(n / 256 % 256, 2, 16, QLatin1Char('0'))
        .arg(n % 256, 2, 16, QLatin1Char('0'))
        .toLatin1();
}

QByteArray manyCacheLines(qsizetype bytes)
{
    QByteArray arp = "\r\nInterface: 198.18.0.10 --- 0x2\r\n  Internet Address      Physical Address      Type\r\n";
    // The loop stops once the size reaches bytes, so the result can exceed it by up to one cache
    // line.
    for (int n = 1; arp.size() < bytes; ++n) arp += cacheLine(n);
    return arp;
}

bool writeStandInReporter(const QString &path, const QString &folder, const QString &reports, const QByteArray &hangs)
{
    // $$ is the shell's process id, and exec keeps that id for sleep or cat, so the recorded pid
    // is the process that keeps running.
    const QByteArray script = "#!/bin/sh\necho $$ >> \"" + folder.toUtf8() + "/pids\"\n: > \"" + folder.toUtf8() +
                              "/started-$1\"\n[ \"$1\" = \"" + hangs + "\" ] && exec sleep 60\nexec cat \"" +
                              reports.toUtf8() + "/$1.txt\"\n";
    return writeFile(path, script) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList reportersLeft(const QString &folder)
{
    QFile pids(folder + QStringLiteral("/pids"));
    QStringList left;
    if (!pids.open(QIODevice::ReadOnly)) return left;
    for (const QByteArray &pid : pids.readAll().split('\n')) {
        if (pid.isEmpty()) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
        // In /proc stat the state letter follows ") ", so a zombie shows ") Z ". A pid whose stat
        // file cannot be opened counts as gone.
        if (stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ")) left << QString::fromLatin1(pid);
    }
    return left;
}

}  // namespace dz::test
