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

namespace {

// Font sizes of the window's controls.
constexpr double kWindowPoints = 8.25;
constexpr double kActivityPoints = 9;
constexpr double kListPoints = 9.75;
constexpr int kIconPx = 44;  // 660 twips

const QString kFrame3Tip = QStringLiteral("Try searching using a user specified port number.");

// The controls no view shows lie below the advanced view, which the frame
// "Search options" makes taller.
constexpr int kHiddenShiftTwips = kSearchOptionsHeightTwips;

// The frame "Search options": below Frame3 and List2, as wide as the two
// together; each option one row (kSearchOptionsRows).
const QRect kOptionsFrame = twipsRect(120, 7740, 10815, kSearchOptionsHeightTwips);
QRect optionRow(int row, int left, int width)
{
    return twipsRect(left, kSearchOptionsFirstRowTwips + row * kSearchOptionsRowTwips, width, 375);
}

template <typename W>
W *place(W *widget, const QString &name, const QRect &geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

QString indexed(const char *name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

QLineEdit *makeLineEdit(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *edit = place(new QLineEdit(parent), name, geometry);
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return edit;
}

QTextEdit *makeTextEdit(QWidget *parent, const QString &name, const QRect &geometry, bool centred = false)
{
    auto *edit = place(new QTextEdit(parent), name, geometry);
    edit->setAcceptRichText(false);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->document()->setDocumentMargin(2);
    if (centred) {
        QTextOption option = edit->document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        edit->document()->setDefaultTextOption(option);
    }
    return edit;
}

// A centred caption.  Where its text is wider than the design's box, the box
// grows evenly on both sides so that the whole caption shows.
ClickableLabel *makeCaption(QWidget *parent, const QString &name, const QRect &geometry, const QString &text)
{
    auto *label = place(new ClickableLabel(parent), name, geometry);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    fitCentredCaption(label, geometry);
    return label;
}

ClickableLabel *makePicture(QWidget *parent, const QString &name, const QRect &geometry, const QPixmap &pixmap)
{
    auto *picture = place(new ClickableLabel(parent), name, geometry);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(pixmap);
    return picture;
}

}  // namespace

MainWindow::MainWindow(SettingsStore &settings, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(pictures::windowIcon());
    QFont base = font();
    base.setPointSizeF(kWindowPoints);
    setFont(base);
    setFixedSize(kClientWidthPx, twipsToPixels(8955 + kHiddenShiftTwips));

    buildControls();
    bindForm();
    frmMain_ = std::make_unique<FrmMain>(form_, settings);
    frmMain_->openDocument = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    frmMain_->searchEnded = [this] { focusDeviceList(); };
    ListView1_DblClick = [this] { dz::ListView1_DblClick(form_); };
    connectEvents();
    dispatch([this] { frmMain_->Form_Load(); });
}

MainWindow::~MainWindow()
{
    if (txtNewPortEdit_) txtNewPortEdit_->removeEventFilter(this);
    if (auto *list = control<QTreeWidget>(QStringLiteral("ListView1"))) list->removeEventFilter(this);
}

void MainWindow::buildControls()
{
    auto *check5 = place(new WrapCheckBox(QStringLiteral("ARP Scan (recommended)"), this), QStringLiteral("Check5"),
                         twipsRect(8400, 8520 + kHiddenShiftTwips, 2295, 375));
    check5->setChecked(true);

    auto *frame3 = place(new FrameBox(QStringLiteral("Specify a Port Number"), this), QStringLiteral("Frame3"),
                         twipsRect(7080, 6600, 3855, 1095));
    frame3->setToolTip(kFrame3Tip);
    place(new WrapCheckBox(QStringLiteral("Search using a different port number."), frame3),
          QStringLiteral("chkNewPort"), twipsRect(1680, 330, 2055, 495));
    txtNewPortEdit_ = makeLineEdit(frame3, QStringLiteral("txtNewPort"), twipsRect(240, 360, 1095, 375));
    txtNewPortEdit_->setToolTip(kFrame3Tip);
    makeCaption(frame3, QStringLiteral("Label6"), twipsRect(120, 780, 1455, 255), QStringLiteral("New Port Number"));

    auto *frame2 = place(new FrameBox(this), QStringLiteral("Frame2"), twipsRect(7080, 5520, 3855, 975));
    place(new WrapRadioButton(QStringLiteral("Include IP Host name in scan (slower)"), frame2),
          indexed("optIncludeHostName", 0), twipsRect(360, 120, 3375, 375));
    auto *option1 = place(new WrapRadioButton(QStringLiteral("Omit IP Host name in scan (quicker)"), frame2),
                          indexed("optIncludeHostName", 1), twipsRect(360, 480, 3255, 375));
    option1->setChecked(true);

    auto *activity = makeTextEdit(this, QStringLiteral("txtActivity"), twipsRect(120, 4940, 6495, 550));
    QFont activityFont = activity->font();
    activityFont.setPointSizeF(kActivityPoints);
    activity->setFont(activityFont);

    place(new WrapCheckBox(this), QStringLiteral("Check1"), twipsRect(600, 8040 + kHiddenShiftTwips, 735, 660));
    // One line per item: the list need not measure every item again each
    // time a read adds one and the window repaints.
    place(new QListWidget(this), QStringLiteral("List2"), twipsRect(120, 5640, 6495, 2010))->setUniformItemSizes(true);
    makeTextEdit(this, QStringLiteral("txtInfo"), twipsRect(120, 4550, 6495, 360), true);
    makeTextEdit(this, QStringLiteral("Text10"), twipsRect(3720, 8280 + kHiddenShiftTwips, 3375, 375));
    makeTextEdit(this, QStringLiteral("Text9"), twipsRect(240, 5640, 2775, 375));
    auto *check3 = place(new WrapCheckBox(QStringLiteral("Scan Kestrova device IPs only (quicker)"), this),
                         QStringLiteral("Check3"), twipsRect(1800, 7800 + kHiddenShiftTwips, 3495, 375));
    check3->setChecked(true);
    makeTextEdit(this, QStringLiteral("TextreServed"), twipsRect(240, 6120, 4575, 735));
    place(new QPushButton(QStringLiteral("Search"), this), indexed("cmdSearch", 0),
          twipsRect(9720, 7920 + kHiddenShiftTwips, 1215, 375));

    buildSearchOptions();

    // The header band.
    auto *frame1 = place(new BandFrame(this), QStringLiteral("Frame1"), twipsRect(0, 0, 11295, 1095));
    frame1->setFrameShape(QFrame::NoFrame);
    frame1->setAutoFillBackground(true);
    // The band is white in every theme, so its captions are black in every
    // theme.
    QPalette band = frame1->palette();
    band.setColor(QPalette::Window, Qt::white);
    band.setColor(QPalette::WindowText, Qt::black);
    frame1->setPalette(band);
    const int text3Left[3] = {3360, 6480, 9120};
    const int label1Left[3] = {3480, 6720, 9240};
    const char *label1Text[3] = {"Computer IP", "Router IP", "Subnet Mask"};
    for (int i = 2; i >= 0; --i) makeLineEdit(frame1, indexed("Text3", i), twipsRect(text3Left[i], 240, 1800, 375));
    const QRect bannerRect = twipsRect(120, 120, 2100, 645);
    makePicture(frame1, QStringLiteral("Image6"), bannerRect, pictures::banner(bannerRect.size()));
    for (int i = 2; i >= 0; --i) {
        ClickableLabel *label = makeCaption(frame1, indexed("Label1", i), twipsRect(label1Left[i], 720, 1455, 255),
                                            QString::fromLatin1(label1Text[i]));
        QFont bold = label->font();
        bold.setPointSizeF(kWindowPoints);
        bold.setBold(true);
        label->setFont(bold);
        label->setAutoFillBackground(true);
        label->setPalette(band);
    }
    const QRect image2Rect = twipsRect(5640, 120, 720, 585);
    makePicture(frame1, QStringLiteral("Image2"), image2Rect, pictures::decoration(2, image2Rect.size()));
    const QRect image1Rect = twipsRect(2520, 240, 720, 585);
    makePicture(frame1, QStringLiteral("Image1"), image1Rect, pictures::decoration(1, image1Rect.size()));

    // The device list.
    auto *list = place(new QTreeWidget(this), QStringLiteral("ListView1"), twipsRect(0, 1080, 11295, 3420));
    QFont listFont = list->font();
    listFont.setPointSizeF(kListPoints);
    list->setFont(listFont);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(pictures::kDevicePictureSize, pictures::kDevicePictureSize));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setColumnCount(6);
    QTreeWidgetItem *header = list->headerItem();
    int totalRatio = 0;
    for (const DeviceColumn &column : kDeviceColumns) totalRatio += column.width;
    const int available = list->width() - 2 * list->frameWidth() -
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    for (int c = 0; c < 6; ++c) {
        const DeviceColumn &column = kDeviceColumns[c];
        header->setText(c, QString::fromLatin1(column.header));
        const Qt::Alignment align = column.align == DeviceColumn::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
        header->setTextAlignment(c, align | Qt::AlignVCenter);
        list->setColumnWidth(c, available * column.width / totalRatio);
    }
    list->header()->setStretchLastSection(true);
    list->header()->setSectionsMovable(false);

    // The icons and their captions.
    const QRect iconRow = twipsRect(7200, 4560, 660, 660);
    auto *basicIcon = makePicture(this, indexed("Image7", 1), iconRow, pictures::icon(pictures::Icon::Basic, kIconPx));
    basicIcon->setVisible(false);
    makePicture(this, indexed("Image7", 0), iconRow, pictures::icon(pictures::Icon::Advance, kIconPx));
    makeCaption(this, QStringLiteral("Label5"), twipsRect(10440, 5280, 615, 255), QStringLiteral("Exit"));
    makePicture(this, QStringLiteral("Image5"), twipsRect(10440, 4560, 660, 660),
                pictures::icon(pictures::Icon::Exit, kIconPx));
    makeCaption(this, QStringLiteral("Label4"), twipsRect(8400, 5280, 375, 255), QStringLiteral("Info"));
    makeCaption(this, QStringLiteral("Label3"), twipsRect(7200, 5280, 735, 255), QStringLiteral("Advance"));
    makeCaption(this, QStringLiteral("Label2"), twipsRect(9360, 5280, 615, 255), QStringLiteral("Search"));
    makePicture(this, QStringLiteral("Image4"), twipsRect(9360, 4560, 660, 660),
                pictures::icon(pictures::Icon::Search, kIconPx))
        ->setToolTip(QStringLiteral("Search"));
    makePicture(this, QStringLiteral("Image3"), twipsRect(8280, 4560, 660, 660),
                pictures::icon(pictures::Icon::Documentation, kIconPx))
        ->setToolTip(QStringLiteral("Documentation"));
}

void MainWindow::buildSearchOptions()
{
    auto *frame =
        place(new FrameBox(QStringLiteral("Search options"), this), QStringLiteral("FrameOptions"), kOptionsFrame);
    auto *label = place(new ClickableLabel(frame), QStringLiteral("lblAdapter"), optionRow(0, 240, 1575));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setText(QStringLiteral("Network adapter"));
    auto *adapter = place(new QComboBox(frame), QStringLiteral("cboAdapter"), optionRow(0, 1860, 4800));
    adapter->setToolTip(QStringLiteral("The adapter whose network is searched; Automatic takes the first usable one."));
    label->setBuddy(adapter);
    place(new WrapCheckBox(QStringLiteral("Search every network of this computer"), frame),
          QStringLiteral("chkAllNetworks"), optionRow(1, 240, 6420));
    place(new WrapCheckBox(QStringLiteral("Search the whole subnet (masks wider than /24)"), frame),
          QStringLiteral("chkWholeSubnet"), optionRow(2, 240, 6420));
    place(new WrapCheckBox(QStringLiteral("Quick search"), frame), QStringLiteral("chkQuickSearch"),
          optionRow(3, 240, 6420))
        ->setToolTip(QStringLiteral("Wait for the replies themselves instead of fixed pauses, and test the devices "
                                    "side by side: the same devices in a fraction of the time."));
    auto *listen = place(new WrapCheckBox(QStringLiteral("Also listen for devices with a wrong address, up to"), frame),
                         QStringLiteral("chkListen"), optionRow(4, 240, 5100));
    listen->setToolTip(
        QStringLiteral("After the search, listen this long for devices on another subnet or a link-local address "
                       "while you switch the device off and on."));
    auto *seconds = place(new QComboBox(frame), QStringLiteral("cboListenSeconds"), optionRow(4, 5400, 900));
    seconds->setToolTip(QStringLiteral("Seconds to listen"));
    auto *after = place(new ClickableLabel(frame), QStringLiteral("lblListen"), optionRow(4, 6360, 4200));
    after->setTextFormat(Qt::PlainText);
    after->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    after->setText(QStringLiteral("s \u2014 switch the device off and on now"));
}

void MainWindow::bindForm()
{
    auto check = [this](const char *name) { return own<QtCheckBox>(control<QCheckBox>(QLatin1String(name))); };
    auto lineBox = [this](const QString &name) { return own<QtLineTextBox>(control<QLineEdit>(name)); };
    auto multiBox = [this](const char *name) { return own<QtMultiTextBox>(control<QTextEdit>(QLatin1String(name))); };
    auto label = [this](const QString &name) { return own<QtLabel>(control<QLabel>(name)); };
    auto enableable = [this](const QString &name) { return own<QtEnableable>(control(name)); };

    form_.frmMain = own<QtWindow>(this, kClientWidthPx);
    form_.Check5 = check("Check5");
    form_.Frame3 = enableable(QStringLiteral("Frame3"));
    form_.chkNewPort = check("chkNewPort");
    form_.txtNewPort = lineBox(QStringLiteral("txtNewPort"));
    form_.Label6 = label(QStringLiteral("Label6"));
    form_.Frame2 = enableable(QStringLiteral("Frame2"));
    form_.FrameOptions = enableable(QStringLiteral("FrameOptions"));
    form_.lblAdapter = label(QStringLiteral("lblAdapter"));
    form_.cboAdapter = own<QtComboBox>(control<QComboBox>(QStringLiteral("cboAdapter")));
    form_.chkAllNetworks = check("chkAllNetworks");
    form_.chkWholeSubnet = check("chkWholeSubnet");
    form_.chkQuickSearch = check("chkQuickSearch");
    form_.env.mode.settleStatus = true;
    form_.chkListen = check("chkListen");
    form_.cboListenSeconds = own<QtComboBox>(control<QComboBox>(QStringLiteral("cboListenSeconds")));
    form_.lblListen = label(QStringLiteral("lblListen"));
    form_.optIncludeHostName = own<QtOptionPair>(control<QRadioButton>(indexed("optIncludeHostName", 0)),
                                                 control<QRadioButton>(indexed("optIncludeHostName", 1)));
    form_.txtActivity = multiBox("txtActivity");
    form_.Check1 = check("Check1");
    form_.List2 = own<QtListBox>(control<QListWidget>(QStringLiteral("List2")));
    form_.txtInfo = multiBox("txtInfo");
    form_.Text10 = multiBox("Text10");
    form_.Text9 = multiBox("Text9");
    form_.Check3 = check("Check3");
    form_.TextreServed = multiBox("TextreServed");
    form_.cmdSearch = enableable(indexed("cmdSearch", 0));
    for (int i = 0; i < 3; ++i) {
        form_.Text3[i] = lineBox(indexed("Text3", i));
        form_.Label1[i] = label(indexed("Label1", i));
    }
    for (int i = 0; i < 2; ++i) form_.Image7[i] = own<QtPicture>(control(indexed("Image7", i)));
    form_.Label2 = label(QStringLiteral("Label2"));
    form_.Label3 = label(QStringLiteral("Label3"));
    form_.Label4 = label(QStringLiteral("Label4"));
    form_.Label5 = label(QStringLiteral("Label5"));
    form_.ListView1 = own<QtListView>(control<QTreeWidget>(QStringLiteral("ListView1")), pictures::imageList());
    form_.newFrmStatus = [this] { return std::make_unique<QtFrmStatus>(this); };
}

void MainWindow::dispatch(const std::function<void()> &routine)
{
    runGuarded(routine);
}

void MainWindow::connectEvents()
{
    auto onClick = [this](const QString &name, std::function<void(FrmMain &)> routine) {
        connect(control<ClickableLabel>(name), &ClickableLabel::clicked, this,
                [this, routine] { dispatch([&] { routine(*frmMain_); }); });
    };
    onClick(indexed("Image7", 0), [](FrmMain &f) { f.Image7_Click(0); });
    onClick(indexed("Image7", 1), [](FrmMain &f) { f.Image7_Click(1); });
    onClick(QStringLiteral("Image4"), [](FrmMain &f) { f.Image4_Click(); });
    onClick(QStringLiteral("Image3"), [](FrmMain &f) { f.Image3_Click(); });
    onClick(QStringLiteral("Label2"), [](FrmMain &f) { f.Label2_Click(); });
    onClick(QStringLiteral("Image5"), [](FrmMain &f) { f.Image5_Click(); });

    connect(control<QCheckBox>(QStringLiteral("chkNewPort")), &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkNewPort_Click(); }); });
    txtNewPortEdit_->installEventFilter(this);
    connect(control<QComboBox>(QStringLiteral("cboAdapter")), &QComboBox::activated, this,
            [this] { dispatch([this] { frmMain_->cboAdapter_Click(); }); });
    connect(control<QCheckBox>(QStringLiteral("chkAllNetworks")), &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkAllNetworks_Click(); }); });
    connect(control<QCheckBox>(QStringLiteral("chkWholeSubnet")), &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkWholeSubnet_Click(); }); });
    connect(control<QCheckBox>(QStringLiteral("chkQuickSearch")), &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkQuickSearch_Click(); }); });
    connect(control<QCheckBox>(QStringLiteral("chkListen")), &QCheckBox::clicked, this,
            [this] { dispatch([this] { frmMain_->chkListen_Click(); }); });
    connect(control<QComboBox>(QStringLiteral("cboListenSeconds")), &QComboBox::activated, this,
            [this] { dispatch([this] { frmMain_->cboListenSeconds_Click(); }); });
    for (int i = 0; i < 2; ++i) {
        connect(control<QRadioButton>(indexed("optIncludeHostName", i)), &QRadioButton::clicked, this,
                [this, i] { dispatch([this, i] { frmMain_->optIncludeHostName_Click(i); }); });
    }
    connect(control<QPushButton>(indexed("cmdSearch", 0)), &QPushButton::clicked, this,
            [this] { dispatch([this] { frmMain_->cmdSearch_Click(); }); });
    auto *list = control<QTreeWidget>(QStringLiteral("ListView1"));
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { openSelectedDevice(); });
    list->installEventFilter(this);
    buildListMenus();
}

void MainWindow::openSelectedDevice()
{
    if (ListView1_DblClick) dispatch(ListView1_DblClick);
}

void MainWindow::focusDeviceList()
{
    auto *list = control<QTreeWidget>(QStringLiteral("ListView1"));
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
    const QListWidgetItem *item = static_cast<QListWidget *>(list)->currentItem();
    if (!item || !item->isSelected()) return {};
    return AddressCells(form, static_cast<QListWidget *>(list)->row(item));
}

}  // namespace

void MainWindow::buildListMenus()
{
    chooseCsvFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save as CSV"), suggested,
                                            QStringLiteral("CSV files (*.csv);;All files (*)"));
    };
    for (const bool devices : {true, false}) {
        QWidget *list = devices ? static_cast<QWidget *>(control<QTreeWidget>(QStringLiteral("ListView1")))
                                : static_cast<QWidget *>(control<QListWidget>(QStringLiteral("List2")));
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
        connect(list, &QWidget::customContextMenuRequested, this, [this, list, menu, row, devices](const QPoint &pos) {
            // The row under the pointer becomes the selected one.
            if (devices) {
                auto *tree = static_cast<QTreeWidget *>(list);
                if (QTreeWidgetItem *item = tree->itemAt(pos)) tree->setCurrentItem(item);
            } else {
                auto *box = static_cast<QListWidget *>(list);
                if (QListWidgetItem *item = box->itemAt(pos)) box->setCurrentItem(item);
            }
            row->setEnabled(devices ? form_.ListView1->selectedRow() >= 0 : !selectedAddressRow(form_, list).isEmpty());
            menu->popup(static_cast<QAbstractScrollArea *>(list)->viewport()->mapToGlobal(pos));
        });
    }
}

void MainWindow::copyRows(bool devices, bool all)
{
    QStringList lines;
    if (all) {
        for (const QStringList &r : devices ? DeviceTable(form_) : AddressTable(form_)) lines << TabText(r);
    } else if (devices) {
        const int row = form_.ListView1->selectedRow();
        if (row >= 0) lines << TabText(DeviceCells(form_, row));
    } else {
        const QStringList row = selectedAddressRow(form_, control<QListWidget>(QStringLiteral("List2")));
        if (!row.isEmpty()) lines << TabText(row);
    }
    if (lines.isEmpty()) return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void MainWindow::saveCsv(bool devices)
{
    const QString path = chooseCsvFile
                             ? chooseCsvFile(devices ? QStringLiteral("devices.csv") : QStringLiteral("addresses.csv"))
                             : QString();
    if (path.isEmpty()) return;
    QSaveFile file(path);
    const QByteArray bytes = CsvText(devices ? DeviceTable(form_) : AddressTable(form_)).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        dispatch([&] {
            MsgBox(QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()), MsgButtons::Ok,
                   MsgIcon::Critical);
        });
}

void MainWindow::forgetSearches()
{
    QString error;
    if (!ForgetSearches(SeenPath(form_), &error))
        dispatch([&] {
            MsgBox(QStringLiteral("Cannot forget the earlier searches: %1").arg(error), MsgButtons::Ok,
                   MsgIcon::Critical);
        });
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == control<QTreeWidget>(QStringLiteral("ListView1"))) {
        // Enter on a device row opens it as a double click does; a key held
        // down opens it once.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat()) openSelectedDevice();
            return true;
        }
    }
    if (watched == txtNewPortEdit_ && event->type() == QEvent::FocusOut) {
        // Leaving the window (another window or a menu taking over) is not
        // a loss of focus inside it.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            dispatch([this] { frmMain_->txtNewPort_LostFocus(); });
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    backgroundPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool click =
        backgroundPressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    backgroundPressed_ = false;
    if (click) dispatch([this] { frmMain_->Form_Click(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}

}  // namespace dz
