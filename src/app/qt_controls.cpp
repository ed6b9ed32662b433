// One adaptor per control kind of the toolkit's interfaces, each a few short
// methods; they stay in one file (longer than most) because they share the
// text conversions and the pattern of wrapping a widget they do not own.
#include "app/qt_controls.h"

#include "toolkit/message.h"
#include "toolkit/visible_text.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTextCursor>
#include <type_traits>

namespace dz {

// ---- single-line text box ---------------------------------------------------

QString QtLineTextBox::text() const
{
    // The widget belongs to its window; once it is destroyed the QPointer reads null and the box
    // reads as empty instead of crashing.
    return edit_ ? edit_->text() : QString();
}

void QtLineTextBox::setText(const QString &text)
{
    if (!edit_) return;
    edit_->setText(text);
    // Moves the caret to the end without selecting, so further typing or inserts continue after
    // the new text.
    edit_->end(false);
}

void QtLineTextBox::insertAtCaret(const QString &text)
{
    if (!edit_) return;
    // QLineEdit::insert replaces any selection, so the selection is dropped first and the text
    // goes in at the caret without removing anything.
    edit_->deselect();
    edit_->insert(text);
}

// ---- multi-line text box ----------------------------------------------------

QtMultiTextBox::QtMultiTextBox(QTextEdit *edit) : QtStyledTextBox(edit)
{
    // Pasted rich text would break the plain written text that text_ mirrors.
    edit->setAcceptRichText(false);
    // The handle is kept so the destructor can cut the link; the widget may outlive this adaptor,
    // and the lambda captures this.
    edited_ = QObject::connect(edit, &QTextEdit::textChanged, edit, [this] { userEdited(); });
}

QtMultiTextBox::~QtMultiTextBox()
{
    QObject::disconnect(edited_);
}

// Example: "a\r\nb\rc" gives "a\nb\nc". A CR LF pair collapses to one '\n', a lone CR becomes
// '\n', and a lone LF stays as it is.
QString QtMultiTextBox::displayText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            shown.append(QLatin1Char('\n'));
        } else {
            shown.append(c);
        }
    }
    return shown;
}

// Steps through the shown characters, advancing two written characters for each CR LF pair and one
// otherwise. For "a\r\nb", shown position 3 gives 1, then 3, then 4. The loop also stops at the
// end of the text, so the result never exceeds text.size().
int QtMultiTextBox::writtenPosition(const QString &text, int shownPosition)
{
    int i = 0;
    for (int shown = 0; shown < shownPosition && i < text.size(); ++shown) {
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            i += 2;
        else
            i += 1;
    }
    return i;
}

namespace {
// The inverse of writtenPosition, done by measuring the shown form of the prefix. For "a\r\nb",
// written 2 gives the prefix "a\r", shown as "a\n", so the result is 2.
int shownPosition(const QString &text, int writtenPosition)
{
    return int(QtMultiTextBox::displayText(text.left(writtenPosition)).size());
}
}  // namespace

// While updating_ is set, the textChanged that setPlainText fires is ignored; otherwise userEdited
// would rewrite text_ and turn lone CRs and LFs into CR LF.
void QtMultiTextBox::showAll(int caretWritten)
{
    if (!edit_) return;
    updating_ = true;
    edit_->setPlainText(displayText(text_));
    QTextCursor cursor = edit_->textCursor();
    cursor.setPosition(shownPosition(text_, caretWritten));
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
    updating_ = false;
}

void QtMultiTextBox::setText(const QString &text)
{
    text_ = text;
    // The caret goes after the last written character.
    showAll(int(text_.size()));
}

void QtMultiTextBox::insertAtCaret(const QString &text)
{
    // With no widget there is no caret, so the text is added at the end.
    if (!edit_) {
        text_.append(text);
        return;
    }
    QTextCursor cursor = edit_->textCursor();
    // The cursor counts shown characters; this converts its position to an index into text_.
    const int at = writtenPosition(text_, cursor.position());
    // A CR LF pair split between the old text and the new one changes how
    // the old text shows; show everything again then.
    const bool joinsBefore = text.startsWith(QLatin1Char('\n')) && at > 0 && text_.at(at - 1) == QLatin1Char('\r');
    const bool joinsAfter = text.endsWith(QLatin1Char('\r')) && at < text_.size() && text_.at(at) == QLatin1Char('\n');
    text_.insert(at, text);
    // Example: text_ "a\r" shows as "a\n"; inserting "\n" after it gives "a\r\n", which still
    // shows one break, so inserting a shown "\n" here would add a line that is not there.
    if (joinsBefore || joinsAfter) {
        // Redrawing leaves the caret just after the inserted text.
        showAll(at + int(text.size()));
        return;
    }
    updating_ = true;
    // text_ kept any selected text, so the widget must not replace it either, or the two would no
    // longer match.
    cursor.clearSelection();
    // No pair spans the boundary here, so converting the new text on its own matches the shown
    // form of the whole.
    cursor.insertText(displayText(text));
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
    updating_ = false;
}

void QtMultiTextBox::userEdited()
{
    if (updating_ || !edit_) return;
    // toPlainText reports every break as '\n', so each break, including former lone CRs or LFs, is
    // stored back as CR LF.
    text_ = edit_->toPlainText();
    text_.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// ---- label, picture, check box, options, frames ---------------------------

QString QtLabel::caption() const
{
    return label_ ? label_->text() : QString();
}

void QtLabel::setCaption(const QString &caption)
{
    if (!label_) return;
    label_->setText(caption);
    // Refits to the geometry recorded when the adaptor was made, not to the label's current size.
    fitCentredCaption(label_, box_);
}

bool QtPicture::visible() const
{
    // isVisible would stay false until the window is shown; isHidden reads only the widget's own
    // flag.
    return widget_ && !widget_->isHidden();
}

void QtPicture::setVisible(bool visible)
{
    if (widget_) widget_->setVisible(visible);
}

int QtCheckBox::value() const
{
    // A missing widget reads as unchecked (0).
    return box_ && box_->isChecked() ? 1 : 0;
}

void QtCheckBox::setValue(int value)
{
    // Only 1 checks the box; any other value, such as 2, unchecks it.
    if (box_) box_->setChecked(value == 1);
}

bool QtCheckBox::enabled() const
{
    // WA_ForceDisabled is set only by the widget's own setEnabled(false), unlike isEnabled, which
    // also turns false under a disabled parent.
    return box_ && !box_->testAttribute(Qt::WA_ForceDisabled);
}

void QtCheckBox::setEnabled(bool enabled)
{
    if (box_) box_->setEnabled(enabled);
}

// ---- combo box -------------------------------------------------------------

void QtComboBox::clear()
{
    if (box_) box_->clear();
}

void QtComboBox::addItem(const QString &item)
{
    if (box_) box_->addItem(item);
}

int QtComboBox::count() const
{
    return box_ ? box_->count() : 0;
}

QString QtComboBox::item(int index) const
{
    return box_ ? box_->itemText(index) : QString();
}

int QtComboBox::currentIndex() const
{
    return box_ ? box_->currentIndex() : -1;
}

void QtComboBox::setCurrentIndex(int index)
{
    // -1 clears the choice; any other index out of range is ignored and leaves the current item.
    if (box_ && index >= -1 && index < box_->count()) box_->setCurrentIndex(index);
}

int QtOptionPair::selected() const
{
    // Anything but a checked first button reads as 1, including a missing first button or neither
    // button checked.
    return buttons_[0] && buttons_[0]->isChecked() ? 0 : 1;
}

void QtOptionPair::setSelected(int index)
{
    // Any other index is ignored.
    if (index == 0 || index == 1) {
        if (buttons_[index]) buttons_[index]->setChecked(true);
    }
}

bool QtEnableable::enabled() const
{
    return widget_ && !widget_->testAttribute(Qt::WA_ForceDisabled);
}

void QtEnableable::setEnabled(bool enabled)
{
    if (widget_) widget_->setEnabled(enabled);
}

// ---- list box --------------------------------------------------------------

namespace {
// The item as added, beside the text shown.
constexpr int kItemRole = Qt::UserRole + 2;
}  // namespace

void QtListBox::clear()
{
    if (list_) list_->clear();
}

void QtListBox::addItem(const QString &item)
{
    if (!list_) return;
    // Shown with control characters and bidirectional overrides as visible
    // escapes (a host name is untrusted text); the item itself is kept.
    auto *entry = new QListWidgetItem(VisibleText(item, u"\t"));
    // The untouched item is stored beside the escaped text, so item() returns exactly what was
    // added.
    entry->setData(kItemRole, item);
    list_->addItem(entry);
}

int QtListBox::count() const
{
    return list_ ? list_->count() : 0;
}

QString QtListBox::item(int index) const
{
    if (!list_ || index < 0 || index >= list_->count()) return {};
    return list_->item(index)->data(kItemRole).toString();
}

QString QtListBox::itemToolTip(int index) const
{
    if (!list_ || index < 0 || index >= list_->count()) return {};
    return list_->item(index)->toolTip();
}

void QtListBox::setItemToolTip(int index, const QString &tip)
{
    if (list_ && index >= 0 && index < list_->count()) list_->item(index)->setToolTip(tip);
}

// ---- list view ---------------------------------------------------------------

namespace {
// Per-row data kept on column 0: the small picture number, the large picture number and the row's
// mark.
constexpr int kPictureRole = Qt::UserRole + 1;
constexpr int kLargePictureRole = Qt::UserRole + 2;
constexpr int kMarkRole = Qt::UserRole + 3;
}  // namespace

QtListView::QtListView(QTreeWidget *tree, QVector<QPixmap> pictures) : tree_(tree), pictures_(std::move(pictures)) {}

void QtListView::clear()
{
    if (tree_) tree_->clear();
}

int QtListView::addRow(const QString &text, int largePicture, int smallPicture)
{
    // -1 means no row was added, because the widget is gone.
    if (!tree_) return -1;
    auto *item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, kPictureRole, smallPicture);
    item->setData(0, kLargePictureRole, largePicture);
    // The number is stored even when it is out of range; only numbers from 1 to the store size get
    // an icon. With six pictures, 6 uses pictures_[5] and 7 or 0 shows none.
    if (smallPicture >= 1 && smallPicture <= pictures_.size()) item->setIcon(0, QIcon(pictures_[smallPicture - 1]));
    const QTreeWidgetItem *header = tree_->headerItem();
    // Each cell copies its column heading's alignment, so sub-items line up under their headings.
    for (int c = 1; c < tree_->columnCount(); ++c) item->setTextAlignment(c, Qt::Alignment(header->textAlignment(c)));
    tree_->addTopLevelItem(item);
    // The item was appended, so this is the last row index.
    return tree_->indexOfTopLevelItem(item);
}

void QtListView::setSubItem(int row, int column, const QString &text)
{
    // Only columns 1 to 5 are written here; column 0 belongs to addRow and setRowMark, though
    // subItem can read it.
    if (!tree_ || column < 1 || column > 5) return;
    if (QTreeWidgetItem *item = tree_->topLevelItem(row)) item->setText(column, text);
}

QString QtListView::subItem(int row, int column) const
{
    if (!tree_ || column < 0 || column > 5) return {};
    const QTreeWidgetItem *item = tree_->topLevelItem(row);
    return item ? item->text(column) : QString();
}

int QtListView::smallPicture(int row) const
{
    const QTreeWidgetItem *item = tree_ ? tree_->topLevelItem(row) : nullptr;
    // 0 means no such row, or no widget.
    return item ? item->data(0, kPictureRole).toInt() : 0;
}

int QtListView::rowCount() const
{
    return tree_ ? tree_->topLevelItemCount() : 0;
}

int QtListView::selectedRow() const
{
    if (!tree_) return -1;
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    // Only the first selected row is reported.
    return selected.isEmpty() ? -1 : tree_->indexOfTopLevelItem(selected.first());
}

QString QtListView::toolTip() const
{
    return tree_ ? tree_->toolTip() : QString();
}

void QtListView::setToolTip(const QString &tip)
{
    if (tree_) tree_->setToolTip(tip);
}

QString QtListView::rowMark(int row) const
{
    const QTreeWidgetItem *item = tree_ ? tree_->topLevelItem(row) : nullptr;
    return item ? item->data(0, kMarkRole).toString() : QString();
}

void QtListView::setRowMark(int row, const QString &mark)
{
    QTreeWidgetItem *item = tree_ ? tree_->topLevelItem(row) : nullptr;
    if (!item) return;
    // The mark stands beside the picture, the row in bold, and the tool tip
    // says what it means.
    item->setData(0, kMarkRole, mark);
    // Column 0 shows the mark's first word, replacing the row's text. For the mark "New host", the
    // cell shows "New" and the tool tip reads "Since the last search: New host"; an empty mark
    // clears both.
    item->setText(0, mark.isEmpty() ? QString() : mark.section(QLatin1Char(' '), 0, 0));
    const QString tip = mark.isEmpty() ? QString() : QStringLiteral("Since the last search: %1").arg(mark);
    // Font and tip go on every column so the whole row turns bold and carries the same tip.
    for (int c = 0; c < tree_->columnCount(); ++c) {
        QFont font = item->font(c);
        font.setBold(!mark.isEmpty());
        item->setFont(c, font);
        item->setToolTip(c, tip);
    }
}

// ---- progress bar ----------------------------------------------------------

int QtProgressBar::value() const
{
    return bar_ ? bar_->value() : 0;
}

void QtProgressBar::setValue(int value)
{
    if (bar_) bar_->setValue(value);
}

int QtProgressBar::maximum() const
{
    // With no bar, the maximum reads as 100, which is the range the status window gives its bar.
    return bar_ ? bar_->maximum() : 100;
}

// ---- window ------------------------------------------------------------------

QtWindow::QtWindow(QWidget *window, int clientWidthPx) : window_(window), widthPx_(clientWidthPx)
{
    // The inverse of setOuterHeightTwips: client pixels times kTwipsPerPixel, plus kTitleTwips for
    // the title and frame.
    heightTwips_ = window->height() * kTwipsPerPixel + kTitleTwips;
}

QString QtWindow::caption() const
{
    return window_ ? window_->windowTitle() : QString();
}

void QtWindow::setCaption(const QString &caption)
{
    if (window_) window_->setWindowTitle(caption);
}

void QtWindow::setOuterHeightTwips(int twips)
{
    heightTwips_ = twips;
    // Integer division drops any remainder. qMax stops an outer height smaller than kTitleTwips
    // (435) from giving a negative size; the width stays at the bound client width.
    if (window_) window_->setFixedSize(widthPx_, qMax(0, (twips - kTitleTwips) / kTwipsPerPixel));
}

void QtWindow::setBusy(bool busy)
{
    // The flag is kept even without a widget, so busy() still reports what was set.
    busy_ = busy;
    if (!window_) return;
    if (busy)
        window_->setCursor(Qt::WaitCursor);
    else
        window_->unsetCursor();
}

void QtWindow::show()
{
    if (window_) window_->show();
}

bool QtWindow::visible() const
{
    return window_ && window_->isVisible();
}

void QtWindow::unload()
{
    // Unloading only hides the window; the widget stays with its owner.
    if (window_) window_->hide();
}

}  // namespace dz
