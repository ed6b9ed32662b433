/*
 * Builds the window's widgets, wraps each in an adaptor kept alive in adaptors_ and stored in
 * form_, then creates FrmMain on that form and connects the widgets' signals to its routines. The
 * constructor's order matters: bindForm reads the w_ pointers buildControls fills, FrmMain needs
 * the bound form, and connectEvents' lambdas dereference frmMain_. Each routine runs through
 * dispatch, so a program end inside it unwinds there rather than through Qt. The device list and
 * address list also get context menus that copy rows, save CSV through a QSaveFile, or forget
 * earlier searches.
 */
#include "app/main_window.h"

#include "app/open_url.h"
#include "app/pictures.h"
#include "app/status_window.h"
#include "platform/settings_store.h"
#include "scan/device_list.h"
#include "scan/export.h"
#include "scan/search.h"
#include "scan/seen.h"
#include "toolkit/program_end.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>

namespace dz {

MainWindow::MainWindow(SettingsStore &settings, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(pictures::windowIcon());
    QFont base = font();
    base.setPointSizeF(kWindowPoints);
    setFont(base);
    // The width is fixed; the height is the design's 8955 twips plus the extra height of the frame
    // "Search options", converted to pixels.
    setFixedSize(kClientWidthPx, twipsToPixels(8955 + kHiddenShiftTwips));

    // Must come first: bindForm and connectEvents read the widget pointers this fills into w_.
    buildControls();
    bindForm();
    // Made only after bindForm, because FrmMain works on form_; it must exist before
    // connectEvents, whose lambdas dereference frmMain_.
    frmMain_ = std::make_unique<FrmMain>(form_, settings);
    frmMain_->openDocument = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // After a search that ran to its end, the device list takes the focus so Enter opens a device.
    frmMain_->searchEnded = [this] { focusDeviceList(); };
    ListView1_DblClick = [this] { dz::ListView1_DblClick(form_); };
    connectEvents();
    // Form_Load runs last, on fully bound and connected controls, and through dispatch so that a
    // program end during start-up unwinds there and not out of the constructor.
    dispatch([this] { frmMain_->Form_Load(); });
}

MainWindow::~MainWindow()
{
    // QWidget's destructor deletes the children after this body, when frmMain_ and the other
    // members are already gone; without the filter, events those widgets get meanwhile cannot
    // reach eventFilter.
    if (w_.txtNewPort) w_.txtNewPort->removeEventFilter(this);
    if (w_.ListView1) w_.ListView1->removeEventFilter(this);
}

void MainWindow::bindForm()
{
    // Each helper makes its adaptor through own, which keeps it in adaptors_ for the window's
    // lifetime; form_ holds only the raw pointers.
    auto check = [this](QCheckBox *box) { return own<QtCheckBox>(box); };
    auto lineBox = [this](QLineEdit *edit) { return own<QtLineTextBox>(edit); };
    auto multiBox = [this](QTextEdit *edit) { return own<QtMultiTextBox>(edit); };
    auto label = [this](QLabel *caption) { return own<QtLabel>(caption); };
    auto enableable = [this](QWidget *widget) { return own<QtEnableable>(widget); };

    form_.frmMain = own<QtWindow>(this, kClientWidthPx);
    form_.Check5 = check(w_.Check5);
    form_.Frame3 = enableable(w_.Frame3);
    form_.chkNewPort = check(w_.chkNewPort);
    form_.txtNewPort = lineBox(w_.txtNewPort);
    form_.Label6 = label(w_.Label6);
    form_.Frame2 = enableable(w_.Frame2);
    form_.FrameOptions = enableable(w_.FrameOptions);
    form_.lblAdapter = label(w_.lblAdapter);
    form_.cboAdapter = own<QtComboBox>(w_.cboAdapter);
    form_.chkAllNetworks = check(w_.chkAllNetworks);
    form_.chkWholeSubnet = check(w_.chkWholeSubnet);
    form_.chkQuickSearch = check(w_.chkQuickSearch);
    form_.env.mode.settleStatus = true;
    form_.chkListen = check(w_.chkListen);
    form_.cboListenSeconds = own<QtComboBox>(w_.cboListenSeconds);
    form_.lblListen = label(w_.lblListen);
    // The two radio buttons are bound as a single control with two choices.
    form_.optIncludeHostName = own<QtOptionPair>(w_.optIncludeHostName[0], w_.optIncludeHostName[1]);
    form_.txtActivity = multiBox(w_.txtActivity);
    form_.Check1 = check(w_.Check1);
    form_.List2 = own<QtListBox>(w_.List2);
    form_.txtInfo = multiBox(w_.txtInfo);
    form_.Text10 = multiBox(w_.Text10);
    form_.Text9 = multiBox(w_.Text9);
    form_.Check3 = check(w_.Check3);
    form_.TextreServed = multiBox(w_.TextreServed);
    form_.cmdSearch = enableable(w_.cmdSearch);
    // The control arrays Text3 and Label1 have three elements, Image7 has two.
    for (int i = 0; i < 3; ++i) {
        form_.Text3[i] = lineBox(w_.Text3[size_t(i)]);
        form_.Label1[i] = label(w_.Label1[size_t(i)]);
    }
    for (int i = 0; i < 2; ++i) form_.Image7[i] = own<QtPicture>(w_.Image7[size_t(i)]);
    form_.Label2 = label(w_.Label2);
    form_.Label3 = label(w_.Label3);
    form_.Label4 = label(w_.Label4);
    form_.Label5 = label(w_.Label5);
    form_.ListView1 = own<QtListView>(w_.ListView1, pictures::imageList());
    // A factory: each call makes a new QtFrmStatus with this window as its parent.
    form_.newFrmStatus = [this] { return std::make_unique<QtFrmStatus>(this); };
}

void MainWindow::dispatch(const std::function<void()> &routine)
{
    runGuarded(routine);
}

void MainWindow::connectEvents()
{
    // The routine is copied into the connection because it must outlive this call; the inner
    // capture by reference is only used while dispatch runs it.
    auto onClick = [this](ClickableLabel *widget, std::function<void(FrmMain &)> routine) {
        connect(widget, &ClickableLabel::clicked, this, [this, routine] { dispatch([&] { routine(*frmMain_); }); });
    };
    onClick(w_.Image7[0], [](FrmMain &f) { f.Image7_Click(0); });
    onClick(w_.Image7[1], [](FrmMain &f) { f.Image7_Click(1); });
    onClick(w_.Image4, [](FrmMain &f) { f.Image4_Click(); });
    onClick(w_.Image3, [](FrmMain &f) { f.Image3_Click(); });
    onClick(w_.Label2, [](FrmMain &f) { f.Label2_Click(); });
    onClick(w_.Image5, [](FrmMain &f) { f.Image5_Click(); });

    // clicked and activated are emitted for the user's action, not for setChecked or
    // setCurrentIndex, so each routine runs after the user's change and not when code sets the
    // control.
    connect(w_.chkNewPort, &QCheckBox::clicked, this, [this] { dispatch([this] { frmMain_->chkNewPort_Click(); }); });
    w_.txtNewPort->installEventFilter(this);
    connect(w_.cboAdapter, &QComboBox::activated, this, [this] { dispatch([this] { frmMain_->cboAdapter_Click(); }); });
    connect(w_.chkAllNetworks, &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkAllNetworks_Click(); }); });
    connect(w_.chkWholeSubnet, &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkWholeSubnet_Click(); }); });
    connect(w_.chkQuickSearch, &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkQuickSearch_Click(); }); });
    connect(w_.chkListen, &QCheckBox::clicked, this, [this] { dispatch([this] { frmMain_->chkListen_Click(); }); });
    connect(w_.cboListenSeconds, &QComboBox::activated, this,
            [this] { dispatch([this] { frmMain_->cboListenSeconds_Click(); }); });
    for (int i = 0; i < 2; ++i) {
        connect(w_.optIncludeHostName[size_t(i)], &QRadioButton::clicked, this,
                [this, i] { dispatch([this, i] { frmMain_->optIncludeHostName_Click(i); }); });
    }
    connect(w_.cmdSearch, &QPushButton::clicked, this, [this] { dispatch([this] { frmMain_->cmdSearch_Click(); }); });
    // A double click and Enter (see eventFilter) both go through openSelectedDevice.
    connect(w_.ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { openSelectedDevice(); });
    w_.ListView1->installEventFilter(this);
    buildListMenus();
}

void MainWindow::openSelectedDevice()
{
    // With ListView1_DblClick unset nothing happens.
    if (ListView1_DblClick) dispatch(ListView1_DblClick);
}

void MainWindow::focusDeviceList()
{
    QTreeWidget *list = w_.ListView1;
    // An empty list keeps the focus where it is.
    if (!list || list->topLevelItemCount() == 0) return;
    // The first device is ready to be opened with Enter.
    if (list->selectedItems().isEmpty()) list->setCurrentItem(list->topLevelItem(0));
    list->setFocus(Qt::OtherFocusReason);
}

namespace {

// The address list's selected item as a row of the address table; empty when
// none is selected or it is the closing empty item.
QStringList selectedAddressRow(const Form &form, QWidget *list)
{
    // The caller passes the address list, a QListWidget; the widget's row index is the row
    // AddressCells reads.
    const QListWidgetItem *item = static_cast<QListWidget *>(list)->currentItem();
    if (!item || !item->isSelected()) return {};
    return AddressCells(form, static_cast<QListWidget *>(list)->row(item));
}

}  // namespace

void MainWindow::buildListMenus()
{
    // The default asks with a file dialog; a cancelled dialog gives an empty path, which saveCsv
    // takes as nothing chosen.
    chooseCsvFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save as CSV"), suggested,
                                            QStringLiteral("CSV files (*.csv);;All files (*)"));
    };
    // The same menu is built twice: devices true for ListView1, false for List2; each menu is a
    // child of its list and goes with it.
    for (const bool devices : {true, false}) {
        QWidget *list = devices ? static_cast<QWidget *>(w_.ListView1) : static_cast<QWidget *>(w_.List2);
        auto *menu = new QMenu(list);
        menu->setObjectName(list->objectName() + QStringLiteral("Menu"));
        QAction *row = menu->addAction(QStringLiteral("Copy row"), this, [this, devices] { copyRows(devices, false); });
        row->setObjectName(QStringLiteral("copyRow"));
        menu->addAction(QStringLiteral("Copy all"), this, [this, devices] { copyRows(devices, true); })
            ->setObjectName(QStringLiteral("copyAll"));
        menu->addAction(QStringLiteral("Save as CSV…"), this, [this, devices] { saveCsv(devices); })
            ->setObjectName(QStringLiteral("saveCsv"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Forget earlier searches"), this, [this] { forgetSearches(); })
            ->setObjectName(QStringLiteral("forgetSearches"));
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // The pointer position is in viewport coordinates for a scroll area, hence the mapping
        // from the viewport when the menu pops up.
        connect(list, &QWidget::customContextMenuRequested, this, [this, list, menu, row, devices](const QPoint &pos) {
            // The row under the pointer becomes the selected one.
            if (devices) {
                auto *tree = static_cast<QTreeWidget *>(list);
                if (QTreeWidgetItem *item = tree->itemAt(pos)) tree->setCurrentItem(item);
            } else {
                auto *box = static_cast<QListWidget *>(list);
                if (QListWidgetItem *item = box->itemAt(pos)) box->setCurrentItem(item);
            }
            // "Copy row" is enabled only when there is a row to copy; on the address list the
            // closing empty item counts as none.
            row->setEnabled(devices ? form_.ListView1->selectedRow() >= 0 : !selectedAddressRow(form_, list).isEmpty());
            menu->popup(static_cast<QAbstractScrollArea *>(list)->viewport()->mapToGlobal(pos));
        });
    }
}

void MainWindow::copyRows(bool devices, bool all)
{
    QStringList lines;
    // All rows come from the whole table, one tab-separated line each; otherwise only the selected
    // row.
    if (all) {
        for (const QStringList &r : devices ? DeviceTable(form_) : AddressTable(form_)) lines << TabText(r);
    } else if (devices) {
        const int row = form_.ListView1->selectedRow();
        if (row >= 0) lines << TabText(DeviceCells(form_, row));
    } else {
        const QStringList row = selectedAddressRow(form_, w_.List2);
        if (!row.isEmpty()) lines << TabText(row);
    }
    // With nothing to copy the clipboard is left as it was; otherwise every line, the last
    // included, ends with a newline.
    if (lines.isEmpty()) return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void MainWindow::saveCsv(bool devices)
{
    // Without a chooser the path is empty and nothing is written.
    const QString path = chooseCsvFile
                             ? chooseCsvFile(devices ? QStringLiteral("devices.csv") : QStringLiteral("addresses.csv"))
                             : QString();
    if (path.isEmpty()) return;
    QSaveFile file(path);
    const QByteArray bytes = CsvText(devices ? DeviceTable(form_) : AddressTable(form_)).toUtf8();
    // A short write counts as a failure; QSaveFile only replaces the target on commit, so a failed
    // save leaves an existing file unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        dispatch([&] {
            MsgBox(QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()), MsgButtons::Ok,
                   MsgIcon::Critical);
        });
}

void MainWindow::forgetSearches()
{
    QString error;
    // ForgetSearches fills error when it fails; the message then shows that text.
    if (!ForgetSearches(SeenPath(form_), &error))
        dispatch([&] {
            MsgBox(QStringLiteral("Cannot forget the earlier searches: %1").arg(error), MsgButtons::Ok,
                   MsgIcon::Critical);
        });
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == w_.ListView1) {
        // Enter on a device row opens it as a double click does; a key held
        // down opens it once.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter and Return are consumed even when auto-repeated, so the list never handles them;
        // other keys pass on.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat()) openSelectedDevice();
            return true;
        }
    }
    if (watched == w_.txtNewPort && event->type() == QEvent::FocusOut) {
        // Leaving the window (another window or a menu taking over) is not
        // a loss of focus inside it.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The focus-out event itself is not consumed and still reaches the line edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            dispatch([this] { frmMain_->txtNewPort_LostFocus(); });
    }
    // For events not consumed above the base filter decides, which lets them reach the watched
    // widget.
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    backgroundClick_.press(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Form_Click runs only when backgroundClick_ accepts this release inside the window's rect,
    // matched with the press recorded in mousePressEvent.
    if (backgroundClick_.release(event, rect())) dispatch([this] { frmMain_->Form_Click(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close is accepted; since the application does not quit when its last window closes, the
    // program ends through the closed signal, which gui.cpp connects to endProgram.
    event->accept();
    emit closed();
}

}  // namespace dz
