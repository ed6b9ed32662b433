// The controls as the program's logic sees them: one small interface per kind
// of control.  The Qt window binds real widgets to these interfaces; tests and
// the console front end bind the in-memory implementations (memory_controls.h).
#pragma once

#include <QString>
#include <QtGlobal>

namespace dz {

// Colour as 0xRRGGBB.
using Rgb = quint32;
constexpr Rgb kBlack = 0x000000;
constexpr Rgb kRed = 0xFF0000;

class TextBox {
public:
    virtual ~TextBox() = default;
    virtual QString text() const = 0;
    // Replaces the whole text; the caret goes to the end of the new text.
    virtual void setText(const QString &text) = 0;
    // Inserts at the caret; the caret ends up after the inserted text.
    virtual void insertAtCaret(const QString &text) = 0;
    virtual double fontSize() const = 0;
    virtual void setFontSize(double points) = 0;
    virtual bool bold() const = 0;
    virtual void setBold(bool bold) = 0;
    virtual Rgb foreColor() const = 0;
    virtual void setForeColor(Rgb color) = 0;
    virtual void setFocus() = 0;
    virtual bool hasFocus() const = 0;
};

class Label {
public:
    virtual ~Label() = default;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
};

class Picture {
public:
    virtual ~Picture() = default;
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
};

class CheckBox {
public:
    virtual ~CheckBox() = default;
    virtual int value() const = 0;  // 0 clear, 1 ticked
    virtual void setValue(int value) = 0;
    // A disabled box keeps its value; the user cannot change it.
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// A drop-down list of texts of which one is chosen; items count from 0.
class ComboBox {
public:
    virtual ~ComboBox() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString &item) = 0;
    virtual int count() const = 0;
    virtual QString item(int index) const = 0;
    virtual int currentIndex() const = 0;  // -1 when empty
    virtual void setCurrentIndex(int index) = 0;
};

// Two option buttons of which exactly one is selected.
class OptionPair {
public:
    virtual ~OptionPair() = default;
    virtual int selected() const = 0;  // 0 or 1
    virtual void setSelected(int index) = 0;
};

// Frames and command buttons: enabled or disabled, a frame together with the
// controls inside it.
class Enableable {
public:
    virtual ~Enableable() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};
using Frame = Enableable;
using CommandButton = Enableable;

class ListBox {
public:
    virtual ~ListBox() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString &item) = 0;  // may hold TABs
    virtual int count() const = 0;
    virtual QString item(int index) const = 0;
    // The tool tip of one item; empty when it has none.
    virtual QString itemToolTip(int index) const = 0;
    virtual void setItemToolTip(int index, const QString &tip) = 0;
};

// Report-style list view.  Rows and sub-items count from 0 and 1 as in the
// device list: sub-item 0 is the row's own text.
class ListView {
public:
    virtual ~ListView() = default;
    virtual void clear() = 0;
    // Binds the picture store used for the rows' large and small pictures.
    virtual void setImageLists() = 0;
    // Appends a row; returns its index.
    virtual int addRow(const QString &text, int largePicture, int smallPicture) = 0;
    virtual void setSubItem(int row, int column, const QString &text) = 0;
    virtual QString subItem(int row, int column) const = 0;
    virtual int smallPicture(int row) const = 0;
    virtual int rowCount() const = 0;
    virtual int selectedRow() const = 0;  // -1 when none
    virtual QString toolTip() const = 0;
    virtual void setToolTip(const QString &tip) = 0;
    // A row's mark of what changed since the last search ("new", or
    // "moved from ADDRESS"); empty when none.
    virtual QString rowMark(int row) const = 0;
    virtual void setRowMark(int row, const QString &mark) = 0;
};

class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
    virtual int maximum() const = 0;
};

class Window {
public:
    virtual ~Window() = default;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual int outerHeightTwips() const = 0;
    virtual void setOuterHeightTwips(int twips) = 0;
    virtual bool busy() const = 0;
    virtual void setBusy(bool busy) = 0;  // hourglass or default pointer
    virtual void show() = 0;
    virtual bool visible() const = 0;
    virtual void unload() = 0;
};

}  // namespace dz
