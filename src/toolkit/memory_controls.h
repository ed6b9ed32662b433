// In-memory controls: the same behaviour as the window's widgets, without a
// display.  Used by tests and by the console front end.
#pragma once

#include "toolkit/controls.h"

#include <QStringList>
#include <QVector>
#include <array>

namespace dz {

// Which in-memory text box holds the keyboard focus.
struct FocusScope {
    // The text box that last called setFocus, compared only by address; null when none has the
    // focus.
    const void *focused = nullptr;
};

class MemTextBox : public TextBox {
public:
    // Without a scope, the box never reports focus.
    explicit MemTextBox(FocusScope *scope = nullptr) : scope_(scope) {}
    QString text() const override { return text_; }
    void setText(const QString &text) override
    {
        text_ = text;
        // Moving the caret to the end lets later insertAtCaret calls, such as logActivity's,
        // append after the new text.
        caret_ = text_.size();
    }
    void insertAtCaret(const QString &text) override
    {
        // The caret always stays within the text, because setText and setCaret keep it there;
        // successive inserts therefore come out in order.
        text_.insert(caret_, text);
        caret_ += text.size();
    }
    double fontSize() const override { return fontSize_; }
    void setFontSize(double points) override { fontSize_ = points; }
    bool bold() const override { return bold_; }
    void setBold(bool bold) override { bold_ = bold; }
    Rgb foreColor() const override { return color_; }
    void setForeColor(Rgb color) override { color_ = color; }
    void setFocus() override
    {
        // The scope holds one pointer, so this takes the focus from whichever box of the same
        // scope had it.
        if (scope_) scope_->focused = this;
    }
    bool hasFocus() const override { return scope_ && scope_->focused == this; }
    // Moves the caret as a user would; tests use it.
    void setCaret(int position) { caret_ = qBound(0, position, int(text_.size())); }

private:
    FocusScope *scope_;
    QString text_;
    int caret_ = 0;
    double fontSize_ = 8.25;
    bool bold_ = false;
    Rgb color_ = kBlack;
};

class MemLabel : public Label {
public:
    explicit MemLabel(QString caption = {}) : caption_(std::move(caption)) {}
    QString caption() const override { return caption_; }
    void setCaption(const QString &caption) override { caption_ = caption; }

private:
    QString caption_;
};

class MemPicture : public Picture {
public:
    explicit MemPicture(bool visible = true) : visible_(visible) {}
    bool visible() const override { return visible_; }
    void setVisible(bool visible) override { visible_ = visible; }

private:
    bool visible_;
};

class MemCheckBox : public CheckBox {
public:
    explicit MemCheckBox(int value = 0) : value_(value) {}
    int value() const override { return value_; }
    void setValue(int value) override { value_ = value; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }

private:
    int value_;
    bool enabled_ = true;
};

class MemComboBox : public ComboBox {
public:
    void clear() override
    {
        items_.clear();
        current_ = -1;
    }
    void addItem(const QString &item) override
    {
        items_.append(item);
        // The first item added while nothing is chosen becomes current.
        if (current_ < 0) current_ = 0;
    }
    int count() const override { return int(items_.size()); }
    // QStringList::value gives an empty string for an index out of range.
    QString item(int index) const override { return items_.value(index); }
    int currentIndex() const override { return current_; }
    void setCurrentIndex(int index) override
    {
        // An index out of range is ignored; -1 clears the choice while keeping the items.
        if (index >= -1 && index < items_.size()) current_ = index;
    }
    const QStringList &items() const { return items_; }

private:
    QStringList items_;
    int current_ = -1;
};

class MemOptionPair : public OptionPair {
public:
    // Selects option 1 unless told otherwise; MemForm passes 1 for optHostName.
    explicit MemOptionPair(int selected = 1) : selected_(selected) {}
    int selected() const override { return selected_; }
    void setSelected(int index) override { selected_ = index; }

private:
    int selected_;
};

class MemEnableable : public Enableable {
public:
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }

private:
    bool enabled_ = true;
};

class MemListBox : public ListBox {
public:
    void clear() override
    {
        items_.clear();
        tips_.clear();
    }
    void addItem(const QString &item) override
    {
        items_.append(item);
        // tips_ runs parallel to items_ with an empty tip for each new item, so both share one
        // index.
        tips_.append(QString());
    }
    int count() const override { return int(items_.size()); }
    QString item(int index) const override { return items_.value(index); }
    QString itemToolTip(int index) const override { return tips_.value(index); }
    void setItemToolTip(int index, const QString &tip) override
    {
        // A tip for an index out of range is ignored.
        if (index >= 0 && index < tips_.size()) tips_[index] = tip;
    }
    const QStringList &items() const { return items_; }

private:
    QStringList items_;
    QStringList tips_;
};

class MemListView : public ListView {
public:
    struct Row {
        // Cell 0 is the row's own text and cells 1 to 5 are its sub-items.
        std::array<QString, 6> cells;
        int largePicture = 0;
        int smallPicture = 0;
        QString mark;
    };
    void clear() override { rows_.clear(); }
    void setImageLists() override { imageListsSet_ = true; }
    int addRow(const QString &text, int largePicture, int smallPicture) override
    {
        Row row;
        row.cells[0] = text;
        row.largePicture = largePicture;
        row.smallPicture = smallPicture;
        rows_.append(row);
        return int(rows_.size()) - 1;
    }
    void setSubItem(int row, int column, const QString &text) override
    {
        // Column 0 is set only by addRow; columns outside 1 to 5 and rows out of range are
        // ignored.
        if (row >= 0 && row < rows_.size() && column >= 1 && column <= 5) rows_[row].cells[column] = text;
    }
    QString subItem(int row, int column) const override
    {
        // Unlike setSubItem, this also reads column 0.
        if (row < 0 || row >= rows_.size() || column < 0 || column > 5) return {};
        return rows_[row].cells[column];
    }
    // A row out of range reads as picture 0, the same as the default.
    int smallPicture(int row) const override { return row >= 0 && row < rows_.size() ? rows_[row].smallPicture : 0; }
    int rowCount() const override { return int(rows_.size()); }
    // clear does not reset selected_, so a selection past the current rows reads as -1 and becomes
    // valid again once enough rows are added.
    int selectedRow() const override { return selected_ < rows_.size() ? selected_ : -1; }
    // Takes any row number unchecked; only selectedRow filters it.
    void select(int row) { selected_ = row; }
    QString toolTip() const override { return toolTip_; }
    void setToolTip(const QString &tip) override { toolTip_ = tip; }
    QString rowMark(int row) const override { return row >= 0 && row < rows_.size() ? rows_[row].mark : QString(); }
    void setRowMark(int row, const QString &mark) override
    {
        // The mark lives in the row, so clear drops it together with the rows.
        if (row >= 0 && row < rows_.size()) rows_[row].mark = mark;
    }
    const QVector<Row> &rows() const { return rows_; }
    bool imageListsSet() const { return imageListsSet_; }

private:
    QVector<Row> rows_;
    int selected_ = -1;
    QString toolTip_;
    bool imageListsSet_ = false;
};

class MemProgressBar : public ProgressBar {
public:
    int value() const override { return value_; }
    void setValue(int value) override
    {
        value_ = value;
        // Every call is recorded, repeats included, so a test can check FrmStatus's full sequence,
        // such as Form_Load's first 0.
        history_.append(value);
    }
    // A fixed maximum, so ShowWaiting clamps percentages to 0 to 100.
    int maximum() const override { return 100; }
    // Every value set, in order.
    const QVector<int> &history() const { return history_; }

private:
    int value_ = 0;
    QVector<int> history_;
};

class MemWindow : public Window {
public:
    // The height is 0 unless given; MemForm passes kBasicHeightTwips.
    explicit MemWindow(int heightTwips = 0) : height_(heightTwips) {}
    QString caption() const override { return caption_; }
    void setCaption(const QString &caption) override { caption_ = caption; }
    int outerHeightTwips() const override { return height_; }
    void setOuterHeightTwips(int twips) override { height_ = twips; }
    bool busy() const override { return busy_; }
    void setBusy(bool busy) override { busy_ = busy; }
    // show and unload only switch visibility; the busy pointer does not depend on them.
    void show() override { visible_ = true; }
    bool visible() const override { return visible_; }
    void unload() override { visible_ = false; }

private:
    QString caption_;
    int height_;
    bool busy_ = false;
    bool visible_ = false;
};

}  // namespace dz
