// The window's own widget classes and their helpers: twips, a label that
// reports clicks, frames that swallow clicks, check boxes and option buttons
// with wrapping captions, text styling and centred captions.
#pragma once

#include "toolkit/controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRect>

namespace dz {

// Window sizes: 15 twips to a pixel.
constexpr int kTwipsPerPixel = 15;
inline int twipsToPixels(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// A click as the window's pictures, captions and background take it: the
// left button pressed and released over the widget.  Both events are
// accepted, so they do not reach the window behind.
class ClickTracker {
public:
    void press(QMouseEvent *event);
    // True when this release ends a click inside `area`.
    bool release(QMouseEvent *event, const QRect &area);

private:
    bool pressed_ = false;
};

// A label or picture that reports a click (press and release over it) and
// keeps mouse presses from reaching the window behind it.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ClickTracker click_;
};

// A frame, or the borderless header band, whose background swallows clicks
// (a click on a frame is not a click on the window).
template <typename Base>
class ClickSwallowing : public Base {
public:
    using Base::Base;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};
using FrameBox = ClickSwallowing<QGroupBox>;
using BandFrame = ClickSwallowing<QFrame>;

// A check box or option button whose caption wraps onto more lines when it
// is wider than the button, as the captions of the window do; text() stays
// the caption as given.  The whole button area takes the click.
template <typename Button>
class WrapButton : public Button {
public:
    using Button::Button;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return this->rect().contains(pos); }
};
extern template class WrapButton<QCheckBox>;
extern template class WrapButton<QRadioButton>;
using WrapCheckBox = WrapButton<QCheckBox>;
using WrapRadioButton = WrapButton<QRadioButton>;

// Applies a font size, weight and text colour to a whole widget, on a white
// background.
void applyTextStyle(QWidget *widget, double points, bool bold, Rgb color);

// Places a centred caption in `box`; where its text is wider, the caption
// grows evenly on both sides so that the whole text shows.
void fitCentredCaption(QLabel *label, const QRect &box);

}  // namespace dz
