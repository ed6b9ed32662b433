// Helpers of the window tests (Qt Widgets).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

namespace dz::test {

// Makes `window` the active window, as a click on it would; false when it
// has not become active within 3 s.
inline bool activate(QWidget &window)
{
    window.activateWindow();
    QElapsedTimer t;
    t.start();
    while (QApplication::activeWindow() != &window && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return QApplication::activeWindow() == &window;
}

}  // namespace dz::test
