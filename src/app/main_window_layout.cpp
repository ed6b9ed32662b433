// The main window's widgets: where each lies, its caption, font and
// picture, as buildControls makes them.
#include "app/main_window.h"

#include "app/open_url.h"
#include "app/pictures.h"
#include "app/status_window.h"
#include "platform/settings_store.h"
#include "scan/device_list.h"
#include "scan/search.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>

namespace dz {

namespace {

// Font sizes of the window's controls (the window's own: kWindowPoints).
constexpr double kActivityPoints = 9;
// Point size of the device list ListView1. It is set before the column widths are computed from
// the list's width.
constexpr double kListPoints = 9.75;
// Passed to pictures::icon for every toolbar picture (Image3, Image4, Image5 and both Image7), so
// each icon pixmap is kIconPx square whatever size its label box turns out to be.
constexpr int kIconPx = 44;  // 660 twips

// One text shared by Frame3 and txtNewPort, so hovering over the frame or over its port edit shows
// the same hint.
const QString kFrame3Tip = QStringLiteral("Try searching using a user specified port number.");

// The frame "Search options": below Frame3 and List2, as wide as the two
// together; each option one row (kSearchOptionsRows).
const QRect kOptionsFrame = twipsRect(120, 7740, 10815, kSearchOptionsHeightTwips);
// Rectangle of one row inside FrameOptions. Row n starts at kSearchOptionsFirstRowTwips + n *
// kSearchOptionsRowTwips and is 375 high. left and width place the widget within the row, so
// several widgets can share one row: chkListen, cboListenSeconds and lblListen all use row 4.
QRect optionRow(int row, int left, int width)
{
    return twipsRect(left, kSearchOptionsFirstRowTwips + row * kSearchOptionsRowTwips, width, 375);
}

// Names and positions a newly created widget and returns the same pointer with its own type. This
// lets creation, naming and assignment into w_ happen in one expression.
template <typename W>
W *place(W *widget, const QString &name, const QRect &geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

// Object name of a control-array member: indexed("Text3", 2) gives "Text3_2", and cmdSearch
// becomes "cmdSearch_0".
QString indexed(const char *name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

QLineEdit *makeLineEdit(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *edit = place(new QLineEdit(parent), name, geometry);
    // Text in every line edit is centred both ways, including the address boxes Text3 and
    // txtNewPort.
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return edit;
}

// A multi-line plain-text box with both scroll bars off and a 2-pixel document margin. With
// centred true, the document's default option centres every paragraph; txtInfo uses this.
QTextEdit *makeTextEdit(QWidget *parent, const QString &name, const QRect &geometry, bool centred = false)
{
    auto *edit = place(new QTextEdit(parent), name, geometry);
    // Pasted or dropped rich text arrives as plain text, so the box never keeps any formatting.
    edit->setAcceptRichText(false);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->document()->setDocumentMargin(2);
    if (centred) {
        // The default text option is copied, changed and set back, because QTextDocument hands it
        // out only by value.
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
    // Plain text, so a caption holding '<' or '&' shows those characters as they are instead of
    // being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    // fitCentredCaption is given the design rectangle, the box it widens around when the text does
    // not fit.
    fitCentredCaption(label, geometry);
    return label;
}

ClickableLabel *makePicture(QWidget *parent, const QString &name, const QRect &geometry, const QPixmap &pixmap)
{
    auto *picture = place(new ClickableLabel(parent), name, geometry);
    // The label keeps the design geometry; a pixmap smaller than the box sits in its centre.
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(pixmap);
    return picture;
}

}  // namespace

// Creates every widget of the main window as a child of this window or of one of its frames and
// stores each pointer in w_. Each widget gets its geometry, caption, starting check state and font
// here. Siblings created later stack above earlier ones, and the default tab order follows
// creation order, so the order of the steps below decides which box covers another where they
// overlap, and which one Tab reaches first.
void MainWindow::buildControls()
{
    // This top, like those of Check1, Text10, Check3 and cmdSearch, adds kHiddenShiftTwips to the
    // design's y.
    w_.Check5 = place(new WrapCheckBox(QStringLiteral("ARP Scan (recommended)"), this), QStringLiteral("Check5"),
                      twipsRect(8400, 8520 + kHiddenShiftTwips, 2295, 375));
    w_.Check5->setChecked(true);

    // The local alias frame3 is the parent of chkNewPort, txtNewPort and Label6. Their rectangles
    // are therefore relative to the frame's top-left, not to the window.
    auto *frame3 = w_.Frame3 = place(new FrameBox(QStringLiteral("Specify a Port Number"), this),
                                     QStringLiteral("Frame3"), twipsRect(7080, 6600, 3855, 1095));
    frame3->setToolTip(kFrame3Tip);
    w_.chkNewPort = place(new WrapCheckBox(QStringLiteral("Search using a different port number."), frame3),
                          QStringLiteral("chkNewPort"), twipsRect(1680, 330, 2055, 495));
    w_.txtNewPort = makeLineEdit(frame3, QStringLiteral("txtNewPort"), twipsRect(240, 360, 1095, 375));
    w_.txtNewPort->setToolTip(kFrame3Tip);
    w_.Label6 = makeCaption(frame3, QStringLiteral("Label6"), twipsRect(120, 780, 1455, 255),
                            QStringLiteral("New Port Number"));

    // Frame2 has no title; it only groups the two host-name radio buttons, which are both its
    // children.
    auto *frame2 = w_.Frame2 = place(new FrameBox(this), QStringLiteral("Frame2"), twipsRect(7080, 5520, 3855, 975));
    w_.optIncludeHostName[0] =
        place(new WrapRadioButton(QStringLiteral("Include IP Host name in scan (slower)"), frame2),
              indexed("optIncludeHostName", 0), twipsRect(360, 120, 3375, 375));
    w_.optIncludeHostName[1] = place(new WrapRadioButton(QStringLiteral("Omit IP Host name in scan (quicker)"), frame2),
                                     indexed("optIncludeHostName", 1), twipsRect(360, 480, 3255, 375));
    // The faster choice, omitting host names, is the one selected at start.
    w_.optIncludeHostName[1]->setChecked(true);

    auto *activity = w_.txtActivity =
        makeTextEdit(this, QStringLiteral("txtActivity"), twipsRect(120, 4940, 6495, 550));
    // The widget's current font is copied, so only the point size changes and family and weight
    // stay as they were.
    QFont activityFont = activity->font();
    activityFont.setPointSizeF(kActivityPoints);
    activity->setFont(activityFont);

    // Check1 has no caption; its top is shifted by kHiddenShiftTwips like the other shifted
    // controls.
    w_.Check1 =
        place(new WrapCheckBox(this), QStringLiteral("Check1"), twipsRect(600, 8040 + kHiddenShiftTwips, 735, 660));
    // One line per item: the list need not measure every item again each
    // time a read adds one and the window repaints.
    w_.List2 = place(new QListWidget(this), QStringLiteral("List2"), twipsRect(120, 5640, 6495, 2010));
    w_.List2->setUniformItemSizes(true);
    // txtInfo is the one text box built with centred paragraphs.
    w_.txtInfo = makeTextEdit(this, QStringLiteral("txtInfo"), twipsRect(120, 4550, 6495, 360), true);
    w_.Text10 = makeTextEdit(this, QStringLiteral("Text10"), twipsRect(3720, 8280 + kHiddenShiftTwips, 3375, 375));
    // Text9 lies inside List2's area and is created after it, so it is drawn over the list where
    // the two overlap. TextreServed below does the same.
    w_.Text9 = makeTextEdit(this, QStringLiteral("Text9"), twipsRect(240, 5640, 2775, 375));
    w_.Check3 = place(new WrapCheckBox(QStringLiteral("Scan Kestrova device IPs only (quicker)"), this),
                      QStringLiteral("Check3"), twipsRect(1800, 7800 + kHiddenShiftTwips, 3495, 375));
    w_.Check3->setChecked(true);
    w_.TextreServed = makeTextEdit(this, QStringLiteral("TextreServed"), twipsRect(240, 6120, 4575, 735));
    // Named through indexed, so its object name is "cmdSearch_0".
    w_.cmdSearch = place(new QPushButton(QStringLiteral("Search"), this), indexed("cmdSearch", 0),
                         twipsRect(9720, 7920 + kHiddenShiftTwips, 1215, 375));

    // The options frame is built at this point, after the controls above and before the header
    // band and the device list.
    buildSearchOptions();

    // The header band.
    auto *frame1 = w_.Frame1 = place(new BandFrame(this), QStringLiteral("Frame1"), twipsRect(0, 0, 11295, 1095));
    // With no frame line and background auto-fill, the Window colour of the palette below paints
    // the whole band.
    frame1->setFrameShape(QFrame::NoFrame);
    frame1->setAutoFillBackground(true);
    // The band is white in every theme, so its captions are black in every
    // theme.
    QPalette band = frame1->palette();
    band.setColor(QPalette::Window, Qt::white);
    band.setColor(QPalette::WindowText, Qt::black);
    frame1->setPalette(band);
    // Left edges, from index 0 to 2, of the computer IP, router IP and subnet mask edits and of
    // their bold captions. Each caption starts slightly right of its edit (3480 against 3360, and
    // so on).
    const int text3Left[3] = {3360, 6480, 9120};
    const int label1Left[3] = {3480, 6720, 9240};
    const char *label1Text[3] = {"Computer IP", "Router IP", "Subnet Mask"};
    // Created from index 2 down to 0, so the default tab order visits Text3[2], then Text3[1],
    // then Text3[0]. The three edits do not overlap: 3360 + 1800 ends before 6480.
    for (int i = 2; i >= 0; --i)
        w_.Text3[i] = makeLineEdit(frame1, indexed("Text3", i), twipsRect(text3Left[i], 240, 1800, 375));
    const QRect bannerRect = twipsRect(120, 120, 2100, 645);
    // The banner is painted at the rectangle's own size, so pictures::banner lays out its mark and
    // text for exactly this box.
    w_.Image6 = makePicture(frame1, QStringLiteral("Image6"), bannerRect, pictures::banner(bannerRect.size()));
    for (int i = 2; i >= 0; --i) {
        ClickableLabel *label = w_.Label1[i] = makeCaption(
            frame1, indexed("Label1", i), twipsRect(label1Left[i], 720, 1455, 255), QString::fromLatin1(label1Text[i]));
        // Each caption is bold at the window's point size and fills its background from the band
        // palette. It therefore reads black on white like the band, whatever theme is active.
        QFont bold = label->font();
        bold.setPointSizeF(kWindowPoints);
        bold.setBold(true);
        label->setFont(bold);
        label->setAutoFillBackground(true);
        label->setPalette(band);
    }
    const QRect image2Rect = twipsRect(5640, 120, 720, 585);
    // decoration(1, …) paints the hub with linked nodes; any other number, here 2, paints the
    // radio waves.
    w_.Image2 = makePicture(frame1, QStringLiteral("Image2"), image2Rect, pictures::decoration(2, image2Rect.size()));
    const QRect image1Rect = twipsRect(2520, 240, 720, 585);
    w_.Image1 = makePicture(frame1, QStringLiteral("Image1"), image1Rect, pictures::decoration(1, image1Rect.size()));

    // The device list.
    auto *list = w_.ListView1 =
        place(new QTreeWidget(this), QStringLiteral("ListView1"), twipsRect(0, 1080, 11295, 3420));
    // The font is set before the columns are sized; only the point size changes.
    QFont listFont = list->font();
    listFont.setPointSizeF(kListPoints);
    list->setFont(listFont);
    // No root decoration and no expanding: the tree widget works as a flat table of top-level
    // rows.
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row icons are kDevicePictureSize squares, the size pictures::device paints at.
    list->setIconSize(QSize(pictures::kDevicePictureSize, pictures::kDevicePictureSize));
    // The horizontal scroll bar is off because the column widths below are computed to fit inside
    // the view.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setColumnCount(6);
    QTreeWidgetItem *header = list->headerItem();
    // Column widths are shares of the available width in proportion to each column's width ratio,
    // over the sum of the ratios.
    int totalRatio = 0;
    for (const DeviceColumn &column : kDeviceColumns) totalRatio += column.width;
    // Width left for the columns: the widget width minus both frame borders and one vertical
    // scroll bar's width. That width is set aside whether or not a scroll bar shows.
    const int available = list->width() - 2 * list->frameWidth() -
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    for (int c = 0; c < 6; ++c) {
        const DeviceColumn &column = kDeviceColumns[c];
        header->setText(c, QString::fromLatin1(column.header));
        const Qt::Alignment align = column.align == DeviceColumn::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
        header->setTextAlignment(c, align | Qt::AlignVCenter);
        // Integer division truncates. For example, available 700 with ratio 3 of a total of 20
        // gives 105. The pixels lost to rounding go to the last section, which stretches.
        list->setColumnWidth(c, available * column.width / totalRatio);
    }
    // The last column takes whatever width is left, so the columns always end at the view's right
    // edge.
    list->header()->setStretchLastSection(true);
    list->header()->setSectionsMovable(false);

    // The icons and their captions.
    const QRect iconRow = twipsRect(7200, 4560, 660, 660);
    w_.Image7[1] = makePicture(this, indexed("Image7", 1), iconRow, pictures::icon(pictures::Icon::Basic, kIconPx));
    w_.Image7[1]->setVisible(false);
    w_.Image7[0] = makePicture(this, indexed("Image7", 0), iconRow, pictures::icon(pictures::Icon::Advance, kIconPx));
    // Each caption sits below its picture at y 5280: Label3 under Image7, Label4 under Image3,
    // Label2 under Image4 and Label5 under Image5.
    w_.Label5 = makeCaption(this, QStringLiteral("Label5"), twipsRect(10440, 5280, 615, 255), QStringLiteral("Exit"));
    w_.Image5 = makePicture(this, QStringLiteral("Image5"), twipsRect(10440, 4560, 660, 660),
                            pictures::icon(pictures::Icon::Exit, kIconPx));
    w_.Label4 = makeCaption(this, QStringLiteral("Label4"), twipsRect(8400, 5280, 375, 255), QStringLiteral("Info"));
    w_.Label3 = makeCaption(this, QStringLiteral("Label3"), twipsRect(7200, 5280, 735, 255), QStringLiteral("Advance"));
    w_.Label2 = makeCaption(this, QStringLiteral("Label2"), twipsRect(9360, 5280, 615, 255), QStringLiteral("Search"));
    w_.Image4 = makePicture(this, QStringLiteral("Image4"), twipsRect(9360, 4560, 660, 660),
                            pictures::icon(pictures::Icon::Search, kIconPx));
    // Only the Search and Documentation pictures get tool tips.
    w_.Image4->setToolTip(QStringLiteral("Search"));
    w_.Image3 = makePicture(this, QStringLiteral("Image3"), twipsRect(8280, 4560, 660, 660),
                            pictures::icon(pictures::Icon::Documentation, kIconPx));
    w_.Image3->setToolTip(QStringLiteral("Documentation"));
}

// Fills FrameOptions row by row. Row 0 holds the adapter label and combo box, rows 1 to 3 one
// check box each, and row 4 chkListen, cboListenSeconds and lblListen side by side. Both combo
// boxes are left empty here, and no check box is set checked.
void MainWindow::buildSearchOptions()
{
    auto *frame = w_.FrameOptions =
        place(new FrameBox(QStringLiteral("Search options"), this), QStringLiteral("FrameOptions"), kOptionsFrame);
    auto *label = w_.lblAdapter =
        place(new ClickableLabel(frame), QStringLiteral("lblAdapter"), optionRow(0, 240, 1575));
    label->setTextFormat(Qt::PlainText);
    // Left-aligned rather than centred, unlike makeCaption, so the caption reads straight into the
    // combo box beside it.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setText(QStringLiteral("Network adapter"));
    auto *adapter = w_.cboAdapter = place(new QComboBox(frame), QStringLiteral("cboAdapter"), optionRow(0, 1860, 4800));
    adapter->setToolTip(QStringLiteral("The adapter whose network is searched; Automatic takes the first usable one."));
    // The buddy link lets a mnemonic in the label's caption move keyboard focus to cboAdapter.
    label->setBuddy(adapter);
    w_.chkAllNetworks = place(new WrapCheckBox(QStringLiteral("Search every network of this computer"), frame),
                              QStringLiteral("chkAllNetworks"), optionRow(1, 240, 6420));
    w_.chkWholeSubnet = place(new WrapCheckBox(QStringLiteral("Search the whole subnet (masks wider than /24)"), frame),
                              QStringLiteral("chkWholeSubnet"), optionRow(2, 240, 6420));
    w_.chkQuickSearch = place(new WrapCheckBox(QStringLiteral("Quick search"), frame), QStringLiteral("chkQuickSearch"),
                              optionRow(3, 240, 6420));
    w_.chkQuickSearch->setToolTip(
        QStringLiteral("Wait for the replies themselves instead of fixed pauses, and test the devices "
                       "side by side: the same devices in a fraction of the time."));
    // Row 4 reads as one sentence across three widgets: the check box spans 240 to 5340, the
    // seconds box 5400 to 6300 and the trailing label 6360 to 10560.
    auto *listen = w_.chkListen =
        place(new WrapCheckBox(QStringLiteral("Also listen for devices with a wrong address, up to"), frame),
              QStringLiteral("chkListen"), optionRow(4, 240, 5100));
    listen->setToolTip(
        QStringLiteral("After the search, listen this long for devices on another subnet or a link-local address "
                       "while you switch the device off and on."));
    auto *seconds = w_.cboListenSeconds =
        place(new QComboBox(frame), QStringLiteral("cboListenSeconds"), optionRow(4, 5400, 900));
    seconds->setToolTip(QStringLiteral("Seconds to listen"));
    auto *after = w_.lblListen =
        place(new ClickableLabel(frame), QStringLiteral("lblListen"), optionRow(4, 6360, 4200));
    after->setTextFormat(Qt::PlainText);
    after->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The text begins with "s", the unit of the seconds box before it.
    after->setText(QStringLiteral("s \u2014 switch the device off and on now"));
}

}  // namespace dz
