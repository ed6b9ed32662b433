// How long the capture reader takes on an arp report of N cache lines with
// the real main window shown (Qt's offscreen platform will do).  Not a test:
// run it by hand, `dz_read_bench [LINES] [basic|advanced]`.
#include "app/frm_main.h"
#include "app/main_window.h"
#include "arp/arp_table.h"
#include "netconfig/capture.h"
#include "platform/settings_store.h"
#include "toolkit/message.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int lines = args.size() > 1 ? args.at(1).toInt() : 5000;
    const bool advanced = args.size() > 2 && args.at(2) == QLatin1String("advanced");

    QTemporaryDir temp;
    dz::SettingsStore store(temp.filePath(QStringLiteral("Orvalis.ini")));
    dz::MainWindow window(store);
    window.show();
    window.frmMain().showView(advanced ? dz::View::Advanced : dz::View::Basic);
    dz::Form &form = window.form();
    dz::setMessageHandler([](const dz::Message &) { return dz::MsgResult::Ok; });
    form.env.capture.tempDir = temp.path();
    form.env.capture.readPauseMs = 0;  // the fixed pause is no cost of the read

    QByteArray report = "\r\nInterface: 198.18.0.10 --- 0x2\r\n  Internet Address      Physical Address      Type\r\n";
    for (int n = 1; n <= lines; ++n)
        report += QStringLiteral("  198.18.%1.%2          02-00-00-00-%3-%4     dynamic\r\n")
                      .arg(n / 256 % 256)
                      .arg(n % 256)
                      .arg(n / 256 % 256, 2, 16, QLatin1Char('0'))
                      .arg(n % 256, 2, 16, QLatin1Char('0'))
                      .toLatin1();
    const QString path = dz::capturePath(form);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size()) return 1;
    file.close();

    QElapsedTimer clock;
    clock.start();
    dz::ReadCaptureFile(form, path);
    const qint64 ms = clock.elapsed();
    std::printf("%d lines (%s view): %lld ms, %d rows, %lld characters captured\n", lines,
                advanced ? "advanced" : "basic", static_cast<long long>(ms), int(form.ArpCount),
                static_cast<long long>(form.TextreServed->text().size()));
    // The capture buffer alone: the same text set once more, and shown by
    // the bare widget.
    const QString captured = form.TextreServed->text();
    clock.restart();
    form.TextreServed->setText(captured);
    std::printf("TextreServed set again: %lld ms\n", static_cast<long long>(clock.elapsed()));
    if (auto *edit = window.control<QTextEdit>(QStringLiteral("TextreServed"))) {
        clock.restart();
        edit->setPlainText(captured);
        std::printf("bare QTextEdit::setPlainText: %lld ms\n", static_cast<long long>(clock.elapsed()));
        clock.restart();
        edit->moveCursor(QTextCursor::End);
        std::printf("caret to the end: %lld ms\n", static_cast<long long>(clock.elapsed()));
    }
    return 0;
}
