/*
 * Builds the status window: a fixed-size window holding a centred bold text box, a progress bar
 * and an End button. StatusParts creates the widget and wraps its window, text box and progress
 * bar in adaptors. QtFrmStatus lists StatusParts as its first base, so those adaptors exist before
 * they are handed to FrmStatus. Both the End button and the window's close box lead to
 * Command1_Click.
 */
#include "app/status_window.h"

#include "app/pictures.h"

#include <QCloseEvent>
#include <QTextDocument>

namespace dz {

namespace {
// Client area 6345 x 2355 twips.
constexpr int kClientWidthTwips = 6345;
constexpr int kClientHeightTwips = 2355;
}  // namespace

// With an owner it becomes a dialog tied to that window; otherwise it is a top-level window.
StatusWindow::StatusWindow(QWidget *owner) : QWidget(owner, owner ? Qt::Dialog : Qt::Window)
{
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("ARP Scan"));
    setWindowIcon(pictures::statusIcon());
    setWindowModality(Qt::NonModal);
    setFixedSize(twipsToPixels(kClientWidthTwips), twipsToPixels(kClientHeightTwips));
    QFont base = font();
    base.setPointSizeF(8.25);
    setFont(base);

    Text1 = new QTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(360, 240, 5655, 1095));
    QFont textFont = Text1->font();
    textFont.setPointSizeF(12);
    textFont.setBold(true);
    Text1->setFont(textFont);
    // Centring is set as the document's default option so that text set later, which replaces the
    // paragraphs, stays centred.
    QTextOption centred = Text1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    Text1->document()->setDefaultTextOption(centred);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ProgBar = new QProgressBar(this);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    ProgBar->setGeometry(twipsRect(240, 1560, 5895, 255));
    // The adaptor's maximum() reads this range.
    ProgBar->setRange(0, 100);
    ProgBar->setValue(0);
    ProgBar->setTextVisible(false);

    Command1 = new QPushButton(QStringLiteral("End"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(5280, 1920, 855, 310));
}

void StatusWindow::closeEvent(QCloseEvent *event)
{
    // Closing goes through the same handler as the End button, by way of closeRequested.
    event->accept();
    emit closeRequested();
}

namespace detail {

StatusParts::StatusParts(QWidget *owner) : statusWidget(new StatusWindow(owner))
{
    // The width is read after setFixedSize, so the adaptor keeps the fixed client width.
    windowControl = std::make_unique<QtWindow>(statusWidget, statusWidget->width());
    text1Control = std::make_unique<QtMultiTextBox>(statusWidget->Text1);
    progBarControl = std::make_unique<QtProgressBar>(statusWidget->ProgBar);
}

StatusParts::~StatusParts()
{
    // The text box adaptor goes first so its destructor disconnects while the widget still exists;
    // the other adaptors' QPointers simply read null after the delete.
    text1Control.reset();
    delete statusWidget.data();
}

}  // namespace detail

QtFrmStatus::QtFrmStatus(QWidget *owner)
    : StatusParts(owner), FrmStatus(windowControl.get(), text1Control.get(), progBarControl.get())
{
    // statusWidget is the context object, so both connections drop when the widget is deleted.
    QObject::connect(statusWidget->Command1, &QPushButton::clicked, statusWidget, [this] { Command1_Click(); });
    QObject::connect(statusWidget, &StatusWindow::closeRequested, statusWidget, [this] { Command1_Click(); });
}

QtFrmStatus::~QtFrmStatus() = default;

}  // namespace dz
