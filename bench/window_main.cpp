// dz-bench-window: the main window, shown, runs one search and prints one JSON
// object on standard output: how long the search took and the longest
// interval between two ticks of a 5 ms timer of the window meanwhile (the
// event loop's longest stall).
//
//   dz-bench-window live [--advanced] [--host-names] [--quick]
//                                                      a whole search here
//                                                      (--quick: the window's
//                                                      quick search option)
//   dz-bench-window read DIR [--advanced]              DIR/ipconfig.txt and
//                                                      DIR/arp.txt, no sweep,
//                                                      no probe
//
// Message boxes are answered (OK, No) and listed in the result.  Run it on the
// offscreen platform, inside the LAN's host namespace for a live search.
#include "app/main_window.h"
#include "form/search_options.h"
#include "platform/settings_store.h"
#include "scan/search.h"
#include "toolkit/message.h"
#include "toolkit/program_end.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace dz;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    const bool read = mode == QLatin1String("read");
    if ((!read && mode != QLatin1String("live")) || (read && args.size() < 3)) {
        std::fputs("usage: dz-bench-window live [--advanced] [--host-names] [--quick] | read DIR [--advanced]\n",
                   stderr);
        return 2;
    }
    const bool names = args.contains(QStringLiteral("--host-names"));
    const bool advanced = names || args.contains(QStringLiteral("--advanced"));

    QTemporaryDir temp;
    if (!temp.isValid()) return 1;
    SettingsStore store(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
    QJsonArray messages;
    setMessageHandler([&messages](const Message &m) {
        messages.append(m.title + QStringLiteral(": ") + m.text);
        return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    });

    MainWindow window(store);
    window.show();
    Form &form = window.form();
    SearchOptions options;
    options.view = advanced ? View::Advanced : View::Basic;
    options.hostNames = names;
    if (read) {
        options.storedReportsDir = args.at(2);
        options.sweep = false;
        options.probe = false;
    }
    ApplySearchOptions(form, options, [&window](View view) { window.frmMain().showView(view); });
    if (args.contains(QStringLiteral("--quick"))) window.frmMain().quickSearchForThisRun();

    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGapNs = 0;
    qint64 ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) longestGapNs = qMax(longestGapNs, now - lastTick);
        lastTick = now;
        ++ticks;
    });

    qint64 searchNs = 0;
    // The search starts from the event loop, as a click would, once the
    // window has been painted.
    QTimer::singleShot(300, &window, [&] {
        clock.start();
        lastTick = 0;
        ticker.start(5);
        runGuarded([&form] { cmdSearch_Click(form, 0); });
        searchNs = clock.nsecsElapsed();
        // The gap up to the search's end counts too.
        longestGapNs = qMax(longestGapNs, searchNs - lastTick);
        ticker.stop();
        QCoreApplication::quit();
    });
    app.exec();

    QJsonObject result;
    result[QStringLiteral("search_ms")] = double(searchNs) / 1e6;
    result[QStringLiteral("longest_gap_ms")] = double(longestGapNs) / 1e6;
    result[QStringLiteral("ticks")] = double(ticks);
    result[QStringLiteral("arp_rows")] = int(form.ArpCount);
    result[QStringLiteral("address_list")] = form.List2->count();
    result[QStringLiteral("devices")] = form.ListView1->rowCount();
    result[QStringLiteral("messages")] = messages;
    QJsonArray stages;
    for (const StageTime &s : form.env.report.stages)
        stages.append(QJsonObject{{QStringLiteral("stage"), s.stage},
                                  {QStringLiteral("ms"), double(s.ms)},
                                  {QStringLiteral("note"), s.note}});
    result[QStringLiteral("stages")] = stages;
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
