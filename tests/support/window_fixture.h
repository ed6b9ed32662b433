// The window fixture of the window tests: a main window on a settings file
// in the test's private folder, shown and active, and the user's clicks and
// keys as the window system delivers them.
#pragma once

#include "app/main_window.h"
#include "platform/settings_store.h"
#include "support/test_support.h"
#include "support/window_support.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

namespace dz::test {

// A left click at `pos` (the centre by default), delivered as the window
// system would deliver it to the widget.
inline void click(QWidget *widget, QPoint pos = QPoint(-1, -1))
{
    ASSERT_NE(widget, nullptr);
    if (pos == QPoint(-1, -1)) pos = widget->rect().center();
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Types `text` into the widget key by key.
inline void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The control's rectangle in the window's client area.
inline QRect inWindow(const MainWindow &window, const QWidget *control)
{
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

class WindowTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        store = std::make_unique<SettingsStore>(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
    }
    void TearDown() override { FormTest::TearDown(); }

    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>(*store);
        window->frmMain().openDocument = [this](const QString &path) { documents.append(path); };
        window->show();
        EXPECT_TRUE(activate(*window));
        return window;
    }

    // Keeps the search off the network: empty stored reports, no sweep, no
    // probe, a private capture folder.
    void offlineSearch(Form &form)
    {
        const QString reports = temp.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(writeStoredReports(reports));
        const QString capture = temp.filePath(QStringLiteral("capture"));
        ASSERT_TRUE(QDir().mkpath(capture));
        searchStoredReports(form, reports, capture);
    }

    QString setting(const char *key) const
    {
        return store->get(QStringLiteral("Orvalis"), QStringLiteral("startup"), QLatin1String(key),
                          QStringLiteral("<missing>"));
    }

    std::unique_ptr<SettingsStore> store;
    QStringList documents;
};

}  // namespace dz::test
