// The console search as a test runs it: the program on stored reports with
// the probe off, in a network namespace of its own when the test is root (so
// nothing can leave the machine), its private folder made in a folder of the
// test's own.
#pragma once

#include "support/test_support.h"

#include <unistd.h>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace dz::test {

inline const QString kRunAsAdministrator = QStringLiteral("Exit program and \"Run as Administrator\" when starting");

inline QStringList searchArguments(const QString &reports)
{
    return {QStringLiteral("--search"), QStringLiteral("--reports"), reports, QStringLiteral("--no-probe"),
            QStringLiteral("--json")};
}

// The program (`dezovirad` of the build unless `program` is given), wrapped
// in a network namespace of its own when we may make one (unshare then
// becomes the program: same process, same signals).
inline void setProgram(QProcess &process, const QStringList &args, const QString &program = QString())
{
    const QString dezovirad = program.isEmpty() ? binaryPath(QStringLiteral("dezovirad")) : program;
    if (geteuid() == 0) {
        process.setProgram(QStringLiteral("unshare"));
        process.setArguments(QStringList{QStringLiteral("-n"), dezovirad} + args);
    } else {
        process.setProgram(dezovirad);
        process.setArguments(args);
    }
}

// The first steps of a `sh -c` script run by `unshare -n`: the fresh
// namespace gets one adapter, 198.18.0.10/24 on one end of a veth pair whose
// other end answers nothing; both ends go with the namespace.
inline const QString kOneAdapterSetup = QStringLiteral(
    "ip link set lo up && ip link add d0 type veth peer name d1 && "
    "ip addr add 198.18.0.10/24 dev d0 && ip link set d0 up && ip link set d1 up && ");

struct SearchRun {
    int exitCode = -1;
    QJsonObject json;
    QString err;
};

class ConsoleSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        reports = temp.filePath(QStringLiteral("reports"));
        privateBase = temp.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(dz::test::writeStoredReports(reports));
        ASSERT_TRUE(QDir().mkpath(privateBase));
    }

    // Starts a search on `reports` with its private folder made in
    // privateBase.
    void start(QProcess &process, const QString &dir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), privateBase);
        process.setProcessEnvironment(env);
        setProgram(process, searchArguments(dir));
        process.setReadChannel(QProcess::StandardError);  // the progress lines
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }

    SearchRun search(const QString &dir, int boundMs = 60000)
    {
        QProcess process;
        start(process, dir);
        SearchRun r;
        if (!process.waitForFinished(boundMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the search did not end within " << boundMs << " ms";
            return r;
        }
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // Starts a search on `reports` and returns once its first read runs.
    void startAndWaitForTheFirstRead(QProcess &process)
    {
        start(process, reports);
        QByteArray err;
        while (!err.contains("Reading PC, Gateway") && process.waitForReadyRead(30000))
            err += process.readAllStandardError();
        ASSERT_TRUE(err.contains("Reading PC, Gateway"));
    }

    QStringList leftInPrivateBase() const
    {
        return QDir(privateBase).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    void writeReport(const char *name, const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFile(reports + QLatin1Char('/') + QLatin1String(name), bytes));
    }

    QTemporaryDir temp;
    QString reports;
    QString privateBase;
};

}  // namespace dz::test
