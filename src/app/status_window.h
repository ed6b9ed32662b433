// The status window "ARP Scan" on Qt widgets: Text1, ProgBar and the "End"
// button Command1, bound to the countdown of FrmStatus.
#pragma once

#include "app/qt_controls.h"
#include "form/frm_status.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <memory>

namespace dz {

// The window itself.  Closing it by its title bar hides it and reports
// closeRequested(); it is never deleted on close.
class StatusWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatusWindow(QWidget *owner = nullptr);
    QTextEdit *Text1;
    QProgressBar *ProgBar;
    QPushButton *Command1;

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
};

namespace detail {
// The widgets and their adaptors, built before the countdown logic that
// uses them.
struct StatusParts {
    explicit StatusParts(QWidget *owner);
    ~StatusParts();
    QPointer<StatusWindow> statusWidget;
    std::unique_ptr<QtWindow> windowControl;
    std::unique_ptr<QtMultiTextBox> text1Control;
    std::unique_ptr<QtProgressBar> progBarControl;
};
}  // namespace detail

// One status window for one countdown: Form_Load shows it and counts; the
// caller unloads it (hides) and then destroys it.  "End" and closing by the
// title bar both run Command1_Click.
class QtFrmStatus : private detail::StatusParts, public FrmStatus {
public:
    explicit QtFrmStatus(QWidget *owner = nullptr);
    ~QtFrmStatus() override;
    StatusWindow *widget() const { return statusWidget; }
};

}  // namespace dz
