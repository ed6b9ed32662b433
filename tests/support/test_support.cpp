#include "support/test_support.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>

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
    previous_ = setMessageHandler([this](const Message &m) {
        messages_.append(m);
        if (!answers_.empty()) {
            const MsgResult r = answers_.front();
            answers_.pop_front();
            return r;
        }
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

void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

CommandResult runCommand(const QString &program, const QStringList &args, int boundMs)
{
    CommandResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    endWithTheTest(p);
    p.start();
    if (!p.waitForStarted(5000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    if (!p.waitForFinished(boundMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError() + "\n(killed after " + QByteArray::number(boundMs) + " ms)";
        return r;
    }
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = r.finished ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString dataPath(const QString &name)
{
    return QDir(QStringLiteral(DZ_TEST_DATA_DIR)).filePath(name);
}

QString binaryPath(const QString &name)
{
    return QDir(QStringLiteral(DZ_BINARY_DIR)).filePath(name);
}

QStringList deviceRows(const ListView &list)
{
    QStringList rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList cells{QString::number(list.smallPicture(r))};
        for (int c = 1; c <= 5; ++c) cells.append(list.subItem(r, c));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

bool canUseNamespaces()
{
    return geteuid() == 0 && QFile::exists(QStringLiteral("/usr/sbin/ip"));
}

void FormTest::SetUp()
{
    resetProgramEnd();
    ASSERT_TRUE(temp.isValid());
}

void FormTest::TearDown()
{
    resetProgramEnd();
}

}  // namespace dz::test
