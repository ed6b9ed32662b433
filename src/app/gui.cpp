#include "app/gui.h"

#include "app/end_signals.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "app/qt_controls.h"
#include "platform/settings_store.h"
#include "toolkit/runtime.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace dz {

namespace {

// Screenshot mode: with DZ_SCREENSHOT=DIR in the environment the program
// saves its window as DIR/basic.png, switches the view, saves DIR/advanced.png
// and ends.  No search is run.
void takeScreenshots(MainWindow &window, const QString &folder)
{
    QDir().mkpath(folder);
    QTimer::singleShot(500, &window, [&window, folder] {
        window.grab().save(QDir(folder).filePath(QStringLiteral("basic.png")));
        window.frmMain().Image7_Click(0);
        QTimer::singleShot(500, &window, [&window, folder] {
            window.grab().save(QDir(folder).filePath(QStringLiteral("advanced.png")));
            endProgram();
        });
    });
}

}  // namespace

int runGui(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    window.show();

    const QString screenshots = qEnvironmentVariable("DZ_SCREENSHOT");
    if (!screenshots.isEmpty()) takeScreenshots(window, screenshots);
    return app.exec();
}

}  // namespace dz
