/*
 * Implements the click tracking, wrapping button painting and text helpers declared alongside.
 * ClickTracker remembers whether the left button went down on a widget, and it turns the matching
 * release into a click only when that release lands inside the given rectangle. ClickableLabel
 * sends its presses and releases through one tracker and emits clicked(). WrapButton paints in two
 * passes: first the style's indicator with an empty caption, then the caption, wrapped, in a font
 * narrowed until it fits.
 */
#include "app/widgets.h"

#include <QPalette>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <type_traits>

namespace dz {

void ClickTracker::press(QMouseEvent *event)
{
    // Any other button clears the flag, so a right press followed by a left release is no click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

bool ClickTracker::release(QMouseEvent *event, const QRect &area)
{
    event->accept();
    // The release position is tested against `area`, so moving off the widget before releasing
    // cancels the click; the flag is reset either way, so each press yields at most one click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && area.contains(event->position().toPoint());
    pressed_ = false;
    return click;
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    click_.press(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (click_.release(event, rect())) emit clicked();
}

template <typename Button>
void WrapButton<Button>::paintEvent(QPaintEvent *)
{
    constexpr bool isCheck = std::is_base_of_v<QCheckBox, Button>;
    QStylePainter painter(this);
    QStyleOptionButton option;
    this->initStyleOption(&option);
    const QString caption = option.text;
    // The caption is cleared before the style draws the control, so only the wrapped text drawn
    // below shows.
    option.text.clear();
    painter.drawControl(isCheck ? QStyle::CE_CheckBox : QStyle::CE_RadioButton, option);
    const QRect textRect = this->style()->subElementRect(
        isCheck ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, this);
    painter.setPen(
        this->palette().color(this->isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::WindowText));
    // Narrow the font a little where the caption would not fit otherwise.
    const QRect box = textRect.adjusted(2, 0, 0, 0);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    QFont font = this->font();
    // Tries stretches of 100, 94, 88 and 82 percent in turn and keeps the first whose wrapped
    // bounding box fits; when none fits, the loop ends with 82.
    for (int stretch : {100, 94, 88, 82}) {
        font.setStretch(stretch);
        const QRect needed = QFontMetrics(font).boundingRect(box, flags, caption);
        if (needed.height() <= box.height() && needed.width() <= box.width()) break;
    }
    painter.setFont(font);
    painter.drawText(box, flags, caption);
}

// These instantiations match the extern declarations, so the paint code is compiled only here for
// both button kinds.
template class WrapButton<QCheckBox>;
template class WrapButton<QRadioButton>;

void applyTextStyle(QWidget *widget, double points, bool bold, Rgb color)
{
    if (!widget) return;
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setBold(bold);
    widget->setFont(font);
    // A text colour of the program's own goes with a background of its own,
    // white as the colours are chosen for, so the text stays readable in a
    // dark or high-contrast theme.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, QColor::fromRgb(color));
    palette.setColor(QPalette::WindowText, QColor::fromRgb(color));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
}

void fitCentredCaption(QLabel *label, const QRect &box)
{
    // Adds four pixels to the text width; e.g. a 90-pixel text in an 80-pixel box needs 94, so
    // grow is 14 and the box widens by 7 on each side; an odd grow puts the extra pixel on the
    // right.
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 4;
    const int grow = qMax(0, needed - box.width());
    label->setGeometry(box.adjusted(-grow / 2, 0, grow - grow / 2, 0));
}

}  // namespace dz
