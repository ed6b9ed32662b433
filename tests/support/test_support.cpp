#include "support/test_support.h"

#include <unistd.h>
#include <QDir>
#include <QFile>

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

QString dataPath(const QString &name)
{
    return QDir(QStringLiteral(DZ_TEST_DATA_DIR)).filePath(name);
}

QString binaryPath(const QString &name)
{
    return QDir(QStringLiteral(DZ_BINARY_DIR)).filePath(name);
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
