// Helpers of the window tests (Qt Widgets).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTreeWidget>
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

// A double click on row `row` of a list, as the window system delivers it:
// press, release, double click, release.
inline void doubleClickRow(QTreeWidget *list, int row)
{
    QWidget *viewport = list->viewport();
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

}  // namespace dz::test
