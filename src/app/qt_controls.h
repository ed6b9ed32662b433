// The controls of the toolkit interfaces on real Qt widgets (the adaptors).
// Each adaptor wraps one widget (or, for an option pair, two) that it does
// not own: the widgets belong to their window.  The widget classes
// themselves are in app/widgets.h, the message box in app/message_box.h.
#pragma once

#include "app/widgets.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVector>
#include <array>

namespace dz {

// What the two kinds of text box share: the style of the whole box and the
// keyboard focus, on a widget the adaptor does not own.
template <typename Edit>
class QtStyledTextBox : public TextBox {
public:
    explicit QtStyledTextBox(Edit *edit) : edit_(edit), fontSize_(edit->font().pointSizeF()), bold_(edit->font().bold())
    {
    }
    double fontSize() const override { return fontSize_; }
    void setFontSize(double points) override
    {
        fontSize_ = points;
        applyTextStyle(edit_, fontSize_, bold_, color_);
    }
    bool bold() const override { return bold_; }
    void setBold(bool bold) override
    {
        bold_ = bold;
        applyTextStyle(edit_, fontSize_, bold_, color_);
    }
    Rgb foreColor() const override { return color_; }
    void setForeColor(Rgb color) override
    {
        color_ = color;
        applyTextStyle(edit_, fontSize_, bold_, color_);
    }
    void setFocus() override
    {
        if (edit_) edit_->setFocus(Qt::OtherFocusReason);
    }
    bool hasFocus() const override { return edit_ && edit_->hasFocus(); }
    Edit *widget() const { return edit_; }

protected:
    QPointer<Edit> edit_;

private:
    double fontSize_;
    bool bold_;
    Rgb color_ = kBlack;
};

// A single-line text box (QLineEdit).
class QtLineTextBox : public QtStyledTextBox<QLineEdit> {
public:
    using QtStyledTextBox::QtStyledTextBox;
    QString text() const override;
    void setText(const QString &text) override;
    void insertAtCaret(const QString &text) override;
};

// A multi-line text box (QTextEdit in plain-text use).  The text keeps its
// line breaks as written (CR LF); the widget shows each CR LF, and each lone
// CR or LF, as one line break.  The adaptor holds the text as written and
// converts for display; an edit by the user is taken back with CR LF breaks.
class QtMultiTextBox : public QtStyledTextBox<QTextEdit> {
public:
    explicit QtMultiTextBox(QTextEdit *edit);
    ~QtMultiTextBox() override;
    QtMultiTextBox(const QtMultiTextBox &) = delete;
    QtMultiTextBox &operator=(const QtMultiTextBox &) = delete;
    QString text() const override { return text_; }
    void setText(const QString &text) override;
    void insertAtCaret(const QString &text) override;

    // The text as shown, and the written position of a shown position.
    static QString displayText(const QString &text);
    static int writtenPosition(const QString &text, int shownPosition);

private:
    void showAll(int caretWritten);
    void userEdited();
    QMetaObject::Connection edited_;
    QString text_;
    bool updating_ = false;
};

// A centred caption: each new text is fitted to the box it was bound in.
class QtLabel : public Label {
public:
    explicit QtLabel(QLabel *label) : label_(label), box_(label ? label->geometry() : QRect()) {}
    QString caption() const override;
    void setCaption(const QString &caption) override;

private:
    QPointer<QLabel> label_;
    QRect box_;
};

// A picture's Visible property: its own hidden flag, also while the window is
// not shown.
class QtPicture : public Picture {
public:
    explicit QtPicture(QWidget *widget) : widget_(widget) {}
    bool visible() const override;
    void setVisible(bool visible) override;

private:
    QPointer<QWidget> widget_;
};

class QtCheckBox : public CheckBox {
public:
    explicit QtCheckBox(QCheckBox *box) : box_(box) {}
    int value() const override;
    void setValue(int value) override;
    // Its own Enabled property, also inside a disabled frame.
    bool enabled() const override;
    void setEnabled(bool enabled) override;

private:
    QPointer<QCheckBox> box_;
};

// A drop-down list (QComboBox, not editable).
class QtComboBox : public ComboBox {
public:
    explicit QtComboBox(QComboBox *box) : box_(box) {}
    void clear() override;
    void addItem(const QString &item) override;
    int count() const override;
    QString item(int index) const override;
    int currentIndex() const override;
    void setCurrentIndex(int index) override;

private:
    QPointer<QComboBox> box_;
};

class QtOptionPair : public OptionPair {
public:
    QtOptionPair(QRadioButton *first, QRadioButton *second) : buttons_{first, second} {}
    int selected() const override;
    void setSelected(int index) override;

private:
    std::array<QPointer<QRadioButton>, 2> buttons_;
};

// A frame or a command button: its own Enabled property.
class QtEnableable : public Enableable {
public:
    explicit QtEnableable(QWidget *widget) : widget_(widget) {}
    bool enabled() const override;
    void setEnabled(bool enabled) override;

private:
    QPointer<QWidget> widget_;
};

class QtListBox : public ListBox {
public:
    explicit QtListBox(QListWidget *list) : list_(list) {}
    void clear() override;
    void addItem(const QString &item) override;
    int count() const override;
    QString item(int index) const override;
    QString itemToolTip(int index) const override;
    void setItemToolTip(int index, const QString &tip) override;

private:
    QPointer<QListWidget> list_;
};

// The report-style list view on a QTreeWidget without root decoration.  The
// picture store holds the pictures numbered from 1; a row shows its small
// picture in column 0.
class QtListView : public ListView {
public:
    QtListView(QTreeWidget *tree, QVector<QPixmap> pictures);
    void clear() override;
    void setImageLists() override { imageListsSet_ = true; }
    int addRow(const QString &text, int largePicture, int smallPicture) override;
    void setSubItem(int row, int column, const QString &text) override;
    QString subItem(int row, int column) const override;
    int smallPicture(int row) const override;
    int rowCount() const override;
    int selectedRow() const override;
    QString toolTip() const override;
    void setToolTip(const QString &tip) override;
    QString rowMark(int row) const override;
    void setRowMark(int row, const QString &mark) override;
    bool imageListsSet() const { return imageListsSet_; }
    QTreeWidget *widget() const { return tree_; }

private:
    QPointer<QTreeWidget> tree_;
    QVector<QPixmap> pictures_;
    bool imageListsSet_ = false;
};

class QtProgressBar : public ProgressBar {
public:
    explicit QtProgressBar(QProgressBar *bar) : bar_(bar) {}
    int value() const override;
    void setValue(int value) override;
    int maximum() const override;

private:
    QPointer<QProgressBar> bar_;
};

// A top-level window of fixed client width.  The outer height in twips maps
// to the client height: (outer height - title and frame) / 15 pixels.
class QtWindow : public Window {
public:
    static constexpr int kTitleTwips = 435;
    QtWindow(QWidget *window, int clientWidthPx);
    QString caption() const override;
    void setCaption(const QString &caption) override;
    int outerHeightTwips() const override { return heightTwips_; }
    void setOuterHeightTwips(int twips) override;
    bool busy() const override { return busy_; }
    void setBusy(bool busy) override;
    void show() override;
    bool visible() const override;
    void unload() override;

private:
    QPointer<QWidget> window_;
    int widthPx_;
    int heightTwips_ = 0;
    bool busy_ = false;
};

}  // namespace dz
