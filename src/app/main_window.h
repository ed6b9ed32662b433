// The main window frmMain on Qt widgets.
//
// Every control of the window is a widget whose objectName is the control's
// name ("txtActivity", "chkNewPort", "ListView1" ...); an element of a control
// array carries its index after an underscore ("Text3_0", "Label1_2",
// "Image7_1", "optIncludeHostName_0", "cmdSearch_0").  Positions and sizes are
// the design's twips divided by 15; a control inside a frame is placed
// relative to its frame.  The widgets are bound to a Form, on which FrmMain
// and the search run exactly as on in-memory controls.
#pragma once

#include "app/frm_main.h"
#include "app/qt_controls.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace dz {

class SettingsStore;

// The window's widgets as buildControls makes them, each named (objectName)
// after its control; binding and event wiring use these pointers.
struct MainWindowWidgets {
    // Header band.
    BandFrame *Frame1 = nullptr;
    std::array<QLineEdit *, 3> Text3{};
    std::array<ClickableLabel *, 3> Label1{};
    ClickableLabel *Image1 = nullptr;
    ClickableLabel *Image2 = nullptr;
    ClickableLabel *Image6 = nullptr;
    // Device list, panels and icons.
    QTreeWidget *ListView1 = nullptr;
    QTextEdit *txtInfo = nullptr;
    QTextEdit *txtActivity = nullptr;
    std::array<ClickableLabel *, 2> Image7{};
    ClickableLabel *Image3 = nullptr;
    ClickableLabel *Image4 = nullptr;
    ClickableLabel *Image5 = nullptr;
    ClickableLabel *Label2 = nullptr;
    ClickableLabel *Label3 = nullptr;
    ClickableLabel *Label4 = nullptr;
    ClickableLabel *Label5 = nullptr;
    // Advanced view.
    FrameBox *Frame2 = nullptr;
    std::array<WrapRadioButton *, 2> optIncludeHostName{};
    FrameBox *Frame3 = nullptr;
    WrapCheckBox *chkNewPort = nullptr;
    QLineEdit *txtNewPort = nullptr;
    ClickableLabel *Label6 = nullptr;
    QListWidget *List2 = nullptr;
    QTextEdit *Text9 = nullptr;
    QTextEdit *TextreServed = nullptr;
    // The frame "Search options".
    FrameBox *FrameOptions = nullptr;
    ClickableLabel *lblAdapter = nullptr;
    QComboBox *cboAdapter = nullptr;
    WrapCheckBox *chkAllNetworks = nullptr;
    WrapCheckBox *chkWholeSubnet = nullptr;
    WrapCheckBox *chkQuickSearch = nullptr;
    WrapCheckBox *chkListen = nullptr;
    QComboBox *cboListenSeconds = nullptr;
    ClickableLabel *lblListen = nullptr;
    // Below the views (never shown).
    WrapCheckBox *Check1 = nullptr;
    WrapCheckBox *Check3 = nullptr;
    WrapCheckBox *Check5 = nullptr;
    QTextEdit *Text10 = nullptr;
    QPushButton *cmdSearch = nullptr;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Client width 11295 twips.
    static constexpr int kClientWidthPx = 753;
    // The window's font size.
    static constexpr double kWindowPoints = 8.25;
    // The controls no view shows lie below the advanced view, which the
    // frame "Search options" makes taller.
    static constexpr int kHiddenShiftTwips = kSearchOptionsHeightTwips;

    // Builds the window and its controls and runs Form_Load; show() it after.
    explicit MainWindow(SettingsStore &settings, QWidget *parent = nullptr);
    ~MainWindow() override;

    Form &form() { return form_; }
    FrmMain &frmMain() { return *frmMain_; }

    const MainWindowWidgets &widgets() const { return w_; }
    // A control's widget by its name (see above).
    template <typename T = QWidget>
    T *control(const QString &name) const
    {
        return findChild<T *>(name);
    }

    // Run on a double click on a row of ListView1 (the row is then the
    // selected one), and on Enter or Return in the list: opens the selected
    // device in the browser; unset: nothing happens.
    std::function<void()> ListView1_DblClick;
    // Asks for the file "Save as CSV…" writes (a QFileDialog); empty: none
    // chosen. Tests put their own here.
    std::function<QString(const QString &suggested)> chooseCsvFile;

signals:
    // The window was closed (title bar or program end).
    void closed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildSearchOptions();
    void bindForm();
    void connectEvents();
    // The context menus of the device list and the address list: copy the
    // row, copy all, save as CSV, forget the earlier searches.
    void buildListMenus();
    void copyRows(bool devices, bool all);
    void saveCsv(bool devices);
    void forgetSearches();
    void openSelectedDevice();
    // After a search that listed devices: the list takes the keyboard focus
    // with a selected row, so that Enter opens a device.
    void focusDeviceList();
    // Runs an event routine; a program end inside it unwinds to here.
    static void dispatch(const std::function<void()> &routine);

    template <typename T, typename... Args>
    T *own(Args &&...args)
    {
        auto control = std::make_shared<T>(std::forward<Args>(args)...);
        adaptors_.push_back(control);
        return control.get();
    }

    Form form_;
    std::vector<std::shared_ptr<void>> adaptors_;
    std::unique_ptr<FrmMain> frmMain_;
    ClickTracker backgroundClick_;
    MainWindowWidgets w_;
};

}  // namespace dz
