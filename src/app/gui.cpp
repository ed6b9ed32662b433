#include "app/gui.h"
#include "form/search_options.h"

#include "app/end_signals.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "app/pictures.h"
#include "app/qt_controls.h"
#include "platform/settings_store.h"
#include "toolkit/message.h"
#include "toolkit/program_end.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dz {

namespace {

// While the application object is made, Qt's messages are held back: when
// no window system can be reached Qt ends the process with a fatal message
// about its platform plugin, and the user gets one line of ours instead.
// Otherwise they are passed on once the application exists.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
QVector<HeldMessage> heldMessages;
QtMessageHandler previousHandler = nullptr;

void releaseHeldMessages()
{
    for (const HeldMessage &m : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

void holdMessagesWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        QString where;
        for (const char *variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
            if (!qEnvironmentVariableIsEmpty(variable))
                where = QStringLiteral(" (%1=%2 did not answer)")
                            .arg(QLatin1String(variable), qEnvironmentVariable(variable));
        }
        const QString line = QStringLiteral(
                                 "dezovirad: no display was found%1, so the window cannot open; "
                                 "dezovirad --search runs the search on the console\n")
                                 .arg(where);
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        std::_Exit(kExitNoDisplay);
    }
    heldMessages.append({type, QByteArray(context.file), QByteArray(context.function), QByteArray(context.category),
                         context.line, text});
    if (type == QtFatalMsg) {
        // Any other fatal message ends the process as Qt would.
        qInstallMessageHandler(previousHandler);
        releaseHeldMessages();
    }
}

// Screenshot mode: with DZ_SCREENSHOT=DIR in the environment the program
// saves its window as DIR/basic.png, switches the view, saves
// DIR/advanced.png and ends.  With DZ_SCREENSHOT_SEARCH=1 as well it first
// runs one search in the advanced view with host names, so both pictures
// show its result (the advanced view first).
void takeScreenshots(MainWindow &window, const QString &folder, bool search)
{
    QDir().mkpath(folder);
    auto save = [&window, folder](const QString &name) {
        window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    };
    QTimer::singleShot(500, &window, [&window, save, search] {
        if (search) {
            SearchOptions options;
            options.view = View::Advanced;
            options.hostNames = true;
            ApplySearchOptions(window.form(), options, [&window](View view) { window.frmMain().showView(view); });
            window.frmMain().Image4_Click();
            if (programEnding()) return;
        }
        save(search ? QStringLiteral("advanced") : QStringLiteral("basic"));
        window.frmMain().Image7_Click(0);
        // The second picture shows the list from its first failed row on,
        // so that the two show more kinds of rows.
        auto *list = window.control<QTreeWidget>(QStringLiteral("ListView1"));
        const QList<QTreeWidgetItem *> failed = list->findItems(QStringLiteral("Err Connect"), Qt::MatchExactly, 2);
        if (!failed.isEmpty()) list->scrollToItem(failed.first(), QAbstractItemView::PositionAtTop);
        QTimer::singleShot(500, &window, [save, search] {
            save(search ? QStringLiteral("basic") : QStringLiteral("advanced"));
            endProgram();
        });
    });
}

}  // namespace

int runGui(int argc, char **argv)
{
    previousHandler = qInstallMessageHandler(holdMessagesWhileStarting);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    releaseHeldMessages();
    QApplication::setApplicationName(QStringLiteral("dezovirad"));
    QApplication::setWindowIcon(pictures::windowIcon());
    // The program ends through endProgram(): the exit icon, or the main
    // window's closing.
    QApplication::setQuitOnLastWindowClosed(false);
    setMessageHandler(showMessageBox);

    SettingsStore settings;
    MainWindow window(settings);
    addEndHook([] {
        for (QWidget *widget : QApplication::topLevelWidgets()) widget->close();
        QCoreApplication::exit(0);
    });
    QObject::connect(&window, &MainWindow::closed, [] { endProgram(); });
    endProgramOnSignals();
    // `dezovirad --quick`: the quick search for this run.
    if (QCoreApplication::arguments().contains(QStringLiteral("--quick"))) window.frmMain().quickSearchForThisRun();
    window.show();

    const QString screenshots = qEnvironmentVariable("DZ_SCREENSHOT");
    if (!screenshots.isEmpty())
        takeScreenshots(window, screenshots, qEnvironmentVariable("DZ_SCREENSHOT_SEARCH") == QLatin1String("1"));
    const int status = app.exec();
    // Ended by a signal: 128 + its number, as the console.
    return endingSignal() != 0 ? endingStatus() : status;
}

}  // namespace dz
