// Helpers shared by the tests: recorded message boxes, a private temporary
// folder, and the search on in-memory controls.
#pragma once

#include "form/form.h"
#include "form/search_options.h"
#include "lan/run.h"
#include "toolkit/message.h"

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <deque>
#include <ostream>

// Readable QString values in failure messages (tabs and line ends shown).
void PrintTo(const QString &s, std::ostream *os);
void PrintTo(const QStringList &l, std::ostream *os);

namespace dz::test {

// The simulated LAN's command runner and build paths (lan/run.h).
using namespace dz::lan;

// Records every message box while alive and answers from a queue (OK, and
// No for a Yes/No prompt, when the queue is empty).
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    void answer(MsgResult result) { answers_.push_back(result); }
    const QVector<Message> &messages() const { return messages_; }
    QStringList texts() const;
    void clear() { messages_.clear(); }

private:
    QVector<Message> messages_;
    std::deque<MsgResult> answers_;
    MessageHandler previous_;
};

// The folder of the stored reports.
QString dataPath(const QString &name);
// The bytes of the stored report `file` of the case folder `caseName` in
// the test data (reports/CASE/FILE); empty when it cannot be read.
QByteArray storedBytes(const QString &caseName, const QString &file);
// What the capture buffer holds after reading a report: every line followed
// by four spaces and CR LF.
QString capturedText(const QByteArray &bytes);
// Makes `folder` and writes the two stored reports into it (ipconfig.txt
// and arp.txt, empty unless given); true on success.
bool writeStoredReports(const QString &folder, const QByteArray &ipconfig = {}, const QByteArray &arp = {});
// Points a search on `form` at the stored reports in `reports`, with the
// capture in `captureDir` and without the sweep (Check5 cleared); without
// the probe too unless `probe` is set.
void searchStoredReports(Form &form, const QString &reports, const QString &captureDir, bool probe = false);
// What every search leaves behind once it has ended: no search running,
// the busy pointer gone, and cmdSearch, Frame2 and Frame3 enabled again.
::testing::AssertionResult searchEndedCleanly(const Form &form);
// Every row of a device list as "icon|device|status|ip|port|option".
QStringList deviceRows(const ListView &list);
// The arp report's cache entry line number `n` (198.18.x.y, n from 1).
QByteArray cacheLine(int n);
// An arp report of one interface (198.18.0.10) with cache lines 1, 2 … up to
// at least `bytes` bytes.
QByteArray manyCacheLines(qsizetype bytes);
// A stand-in reporter, a script at `path` started like dz-netreport with the
// report's name: it appends its process id to FOLDER/pids and makes the file
// FOLDER/started-REPORT, then never ends when REPORT is `hangs`, else prints
// REPORTS/REPORT.txt.
bool writeStandInReporter(const QString &path, const QString &folder, const QString &reports, const QByteArray &hangs);
// The process ids of FOLDER/pids still running (a zombie counts as gone).
QStringList reportersLeft(const QString &folder);
// Skips the test with a reason, except under CI=true where it fails.
#define DZ_REQUIRE_NAMESPACES()                                                   \
    do {                                                                          \
        if (!::dz::test::canUseNamespaces()) {                                    \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))              \
                FAIL() << "network namespaces are needed and CI=true";            \
            GTEST_SKIP() << "needs root to create network namespaces (ip netns)"; \
        }                                                                         \
    } while (0)

// Base fixture: messages recorded, program end reset, a private capture
// folder for the form.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    MessageRecorder messages;
    QTemporaryDir temp;
};

}  // namespace dz::test
