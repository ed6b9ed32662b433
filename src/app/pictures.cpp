// Every picture of the program painted with QPainter: six device pictures,
// the banner, the decorations and the icons.  One file (longer than most)
// because they share the palette, the rim and the drawing helpers; each
// picture is a short routine of its own.
#include "app/pictures.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace dz::pictures {

namespace {

// Shared palette: kInk for captions and strokes, kBrand for the banner text, the mark's edge and
// icon outlines, and kAccent for status lights, the mark's fill and arrows.
const QColor kInk(0x1f, 0x2a, 0x44);
const QColor kBrand(0x1d, 0x4e, 0x89);
const QColor kAccent(0xf2, 0x8c, 0x28);

// Every picture starts fully transparent, since a new QPixmap's contents are undefined until
// filled.
QPixmap blank(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The picture with a thin light rim around everything it draws: its dark
// parts (antennas, cables, captions, handles) stay visible on the dark
// backgrounds of dark themes, and on a light background the rim does not
// show.
QPixmap withRim(const QPixmap &art)
{
    // Builds the picture's silhouette. With SourceIn, the near-opaque white fill keeps each
    // pixel's coverage from the art but replaces its colour, so every drawn pixel becomes white
    // with 235/255 of its own alpha.
    const QImage source = art.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage rim(source.size(), QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    QPainter r(&rim);
    r.drawImage(0, 0, source);
    r.setCompositionMode(QPainter::CompositionMode_SourceIn);
    r.fillRect(rim.rect(), QColor(255, 255, 255, 235));
    r.end();

    // The silhouette is stamped at every offset (dx, dy) with dx² + dy² ≤ 4, which is 13 offsets,
    // spreading it two pixels outward. The art is drawn last on top, so only that outer margin
    // stays white. Parts of the rim that fall beyond the pixmap's edge are cut off.
    QPixmap result = blank(art.size());
    QPainter p(&result);
    constexpr int kRadius = 2;
    for (int dy = -kRadius; dy <= kRadius; ++dy)
        for (int dx = -kRadius; dx <= kRadius; ++dx)
            if (dx * dx + dy * dy <= kRadius * kRadius) p.drawImage(dx, dy, rim);
    p.drawImage(0, 0, source);
    p.end();
    return result;
}

// Called first by every routine that paints here, so shapes and text have antialiased edges.
void begin(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// A device case: a rounded box with a light top and a darker bottom.
void drawCase(QPainter &p, const QRectF &r, const QColor &color, qreal radius = 6)
{
    // The vertical gradient runs from 135% brightness at the top edge to 115% darker at the
    // bottom, and the outline uses a still darker shade of the same colour.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, color.lighter(135));
    g.setColorAt(1, color.darker(115));
    p.setPen(QPen(color.darker(160), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

void drawLed(QPainter &p, QPointF centre, const QColor &color)
{
    // A light with a fixed radius of 2.6 px, outlined in a darker shade of its own colour.
    p.setPen(QPen(color.darker(170), 0.8));
    p.setBrush(color);
    p.drawEllipse(centre, 2.6, 2.6);
}

// An RJ45 socket seen from the front.
void drawEthernetPort(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(25, 25, 25));
    QPainterPath path;
    // The outline is the full width down to 4 px above the bottom, then a centred tab 30% of the
    // width wide reaching the bottom edge. With a width of 11, the tab is 3.3 wide.
    const qreal notch = r.width() * 0.3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom() - 4);
    path.lineTo(r.center().x() + notch / 2, r.bottom() - 4);
    path.lineTo(r.center().x() + notch / 2, r.bottom());
    path.lineTo(r.center().x() - notch / 2, r.bottom());
    path.lineTo(r.center().x() - notch / 2, r.bottom() - 4);
    path.lineTo(r.left(), r.bottom() - 4);
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(QColor(210, 170, 60), 1));
    for (int i = 0; i < 4; ++i) {
        // Four gold contacts spread evenly between 3 px in from each side. With a width of 11,
        // they lie 5/3 px apart.
        const qreal x = r.left() + 3 + i * (r.width() - 6) / 3.0;
        p.drawLine(QPointF(x, r.top() + 1.5), QPointF(x, r.top() + 4));
    }
}

void drawAntenna(QPainter &p, QPointF foot, qreal height, qreal lean)
{
    // A round-capped stroke from the foot straight up by height, shifted sideways by lean; a
    // negative lean tilts it left.
    p.setPen(QPen(QColor(50, 50, 55), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(foot, foot + QPointF(lean, -height));
}

void drawWaves(QPainter &p, QPointF centre, qreal radius, int count, const QColor &color, qreal width = 2.5)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // The arcs' radii are radius * i / count. For radius 22 and count 3 these are 7.33, 14.67 and
    // 22. Each arc spans 45° to 135° (Qt counts angles in sixteenths of a degree from three
    // o'clock), a 90° fan opening upward.
    for (int i = 1; i <= count; ++i) {
        const qreal r = radius * i / count;
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A dot at the centre whose size follows the stroke width.
    p.drawEllipse(centre, width * 0.9, width * 0.9);
}

void drawGear(QPainter &p, QPointF c, qreal outer, const QColor &color)
{
    QPainterPath gear;
    const int teeth = 8;
    const qreal inner = outer * 0.74;
    // Sixteen segments of π/8 each go round the circle. Even segments lie on the outer radius and
    // odd ones on 0.74 of it, which gives 8 teeth. Both ends of a segment share one radius, so the
    // joins between segments draw the radial flanks of the teeth.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth;
        const qreal a1 = ((i + 1) * M_PI) / teeth;
        const qreal r = (i % 2 == 0) ? outer : inner;
        const QPointF p0 = c + QPointF(r * std::cos(a0), r * std::sin(a0));
        const QPointF p1 = c + QPointF(r * std::cos(a1), r * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    // The hub circle (0.32 of the outer radius) becomes a hole because of the odd-even fill rule.
    gear.addEllipse(c, outer * 0.32, outer * 0.32);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(color.darker(150), 1));
    p.setBrush(color);
    p.drawPath(gear);
}

void drawCaptionBand(QPainter &p, const QRectF &r, const QString &text, const QColor &color)
{
    // A 9 px bold font; the painter keeps this font and pen for whatever the caller draws next.
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// 1: the Corvane gateway, a wide box with two antennas, status lights and
// two network sockets.
void paintCorvane(QPainter &p)
{
    // Coordinates are absolute pixels in the device picture's square. The antennas are drawn
    // before the case, so the case covers their feet.
    drawAntenna(p, QPointF(18, 34), 24, -6);
    drawAntenna(p, QPointF(62, 34), 24, 6);
    drawCase(p, QRectF(6, 32, 68, 34), QColor(0x3b, 0x6e, 0xa8));
    p.setPen(Qt::NoPen);
    // A translucent white strip across the top of the case gives it a highlight.
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(9, 35, 62, 7), 3, 3);
    drawLed(p, QPointF(14, 48), QColor(80, 220, 90));
    drawLed(p, QPointF(22, 48), QColor(80, 220, 90));
    drawLed(p, QPointF(30, 48), kAccent);
    drawEthernetPort(p, QRectF(42, 45, 11, 10));
    drawEthernetPort(p, QRectF(57, 45, 11, 10));
    drawCaptionBand(p, QRectF(6, 66, 68, 12), QStringLiteral("GATEWAY"), kInk);
}

// 2: the Ethernet bridge, a slim box between two cables.
void paintBridge(QPainter &p)
{
    // The cables are drawn first, so the case, which overlaps each one by 2 px, covers their inner
    // ends.
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 40), QPointF(16, 40));
    p.drawLine(QPointF(64, 40), QPointF(77, 40));
    drawCase(p, QRectF(14, 24, 52, 32), QColor(0x43, 0xa0, 0x47));
    drawEthernetPort(p, QRectF(20, 33, 12, 11));
    drawEthernetPort(p, QRectF(48, 33, 12, 11));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A white double-headed arrow between the two sockets: one shaft with a chevron at each end.
    p.drawLine(QPointF(35, 39), QPointF(45, 39));
    p.drawPolyline(QPolygonF({QPointF(37, 36), QPointF(34, 39), QPointF(37, 42)}));
    p.drawPolyline(QPolygonF({QPointF(43, 36), QPointF(46, 39), QPointF(43, 42)}));
    drawLed(p, QPointF(40, 50), QColor(120, 240, 120));
    drawCaptionBand(p, QRectF(4, 60, 72, 14), QStringLiteral("BRIDGE"), kInk);
}

// 3: a generic device, a plain box with a question mark.
void paintGeneric(QPainter &p)
{
    drawCase(p, QRectF(14, 14, 52, 52), QColor(0x8a, 0x93, 0x9e), 8);
    p.setPen(Qt::NoPen);
    // A translucent white disc behind the question mark keeps it readable on the grey case.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(40, 38), 15, 15);
    QFont f = p.font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x4a, 0x52, 0x5c));
    p.drawText(QRectF(25, 23, 30, 30), Qt::AlignCenter, QStringLiteral("?"));
    drawLed(p, QPointF(22, 59), QColor(80, 220, 90));
}

// 4: a serial device reached through a gateway: a nine-pin connector with a
// cable running up to a small gateway box.
void paintSerial(QPainter &p)
{
    // The small gateway box at the top right; the cable leaves its bottom centre (59, 24) and
    // curves down to the connector top (40, 42).
    drawCase(p, QRectF(44, 6, 30, 18), QColor(0x3b, 0x6e, 0xa8), 4);
    drawLed(p, QPointF(51, 15), QColor(80, 220, 90));
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(59, 24);
    cable.cubicTo(59, 38, 40, 30, 40, 42);
    p.drawPath(cable);
    // Connector shell: a trapezoid.
    QPolygonF shell({QPointF(10, 42), QPointF(70, 42), QPointF(62, 70), QPointF(18, 70)});
    QLinearGradient g(0, 42, 0, 70);
    g.setColorAt(0, QColor(0xf5, 0xa6, 0x4a));
    g.setColorAt(1, QColor(0xd9, 0x73, 0x1a));
    p.setPen(QPen(QColor(0x8a, 0x45, 0x0c), 1.5));
    p.setBrush(g);
    p.drawPolygon(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    // Five pins in the upper row and four in the lower, the lower row offset by half the 10 px
    // pitch.
    for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(20 + i * 10, 51), 2.6, 2.6);
    for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(25 + i * 10, 61), 2.6, 2.6);
}

// 5: the Vantix, an upright unit with a display showing a curve and buttons.
void paintVantix(QPainter &p)
{
    drawCase(p, QRectF(16, 4, 48, 72), QColor(0x00, 0x7c, 0x83), 7);
    QRectF screen(22, 11, 36, 26);
    p.setPen(QPen(QColor(10, 40, 40), 1.2));
    p.setBrush(QColor(0xd7, 0xf5, 0xe9));
    p.drawRoundedRect(screen, 2, 2);
    p.setPen(QPen(QColor(0x00, 0x60, 0x50), 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath wave;
    // 33 samples of sin(x·π/8): the period is 16 px, so the curve shows two full cycles across the
    // screen, swinging 7 px around y 24.
    for (int x = 0; x <= 32; ++x) {
        const QPointF pt(24 + x, 24 - 7 * std::sin(x * M_PI / 8.0));
        if (x == 0)
            wave.moveTo(pt);
        else
            wave.lineTo(pt);
    }
    p.drawPath(wave);
    p.setPen(QPen(QColor(20, 50, 50), 1));
    p.setBrush(QColor(0xe8, 0xee, 0xee));
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(23 + i * 12, 44, 9, 6), 2, 2);
    drawLed(p, QPointF(26, 60), QColor(80, 220, 90));
    drawLed(p, QPointF(34, 60), kAccent);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // Four faint white lines at 3 px spacing draw a vent grille beside the lights.
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(42, 57 + i * 3), QPointF(56, 57 + i * 3));
}

// 6: the network setup module, a small square module with a gear and radio
// waves.
void paintSetupModule(QPainter &p)
{
    drawCase(p, QRectF(10, 30, 60, 40), QColor(0x6a, 0x4c, 0x9c), 6);
    // The waves are centred just above the case top at y 30, so the fan rises out of the module.
    drawWaves(p, QPointF(40, 28), 22, 3, QColor(0x6a, 0x4c, 0x9c));
    drawGear(p, QPointF(28, 50), 11, QColor(0xf3, 0xe8, 0xff));
    drawLed(p, QPointF(50, 44), QColor(80, 220, 90));
    drawLed(p, QPointF(58, 44), kAccent);
    drawEthernetPort(p, QRectF(47, 52, 13, 11));
}

}  // namespace

QPixmap device(DevicePicture which)
{
    // Every device picture is drawn into one kDevicePictureSize square and then rimmed.
    // DevicePicture::None paints nothing, so it yields a transparent pixmap with no rim.
    QPixmap pixmap = blank(QSize(kDevicePictureSize, kDevicePictureSize));
    QPainter p(&pixmap);
    begin(p);
    switch (which) {
        case DevicePicture::Corvane:
            paintCorvane(p);
            break;
        case DevicePicture::Bridge:
            paintBridge(p);
            break;
        case DevicePicture::Generic:
            paintGeneric(p);
            break;
        case DevicePicture::SerialBehindGateway:
            paintSerial(p);
            break;
        case DevicePicture::Vantix:
            paintVantix(p);
            break;
        case DevicePicture::NetworkSetup:
            paintSetupModule(p);
            break;
        case DevicePicture::None:
            break;
    }
    p.end();
    return withRim(pixmap);
}

QVector<QPixmap> imageList()
{
    QVector<QPixmap> list;
    // One pixmap per entry of kDevicePictures, in that order, so an index into the list matches
    // the same index in kDevicePictures.
    for (DevicePicture which : kDevicePictures) list.append(device(which));
    return list;
}

namespace {

// The maker's mark: an orange kite with a blue edge.
void drawMark(QPainter &p, const QRectF &r)
{
    // The kite's corners are the midpoints of r's edges. The pen width grows as width / 14 but
    // never drops below 1.5, and the centre dot's radius is a fifth of the width.
    const QPointF c = r.center();
    QPolygonF kite(
        {QPointF(c.x(), r.top()), QPointF(r.right(), c.y()), QPointF(c.x(), r.bottom()), QPointF(r.left(), c.y())});
    p.setPen(QPen(kBrand, qMax<qreal>(1.5, r.width() / 14)));
    p.setBrush(kAccent);
    p.drawPolygon(kite);
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    const qreal s = r.width() / 5;
    p.drawEllipse(c, s, s);
}

}  // namespace

QPixmap banner(QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    begin(p);
    const qreal h = size.height();
    // The mark is a square of side 0.76h, inset 0.12h from the top, at the left end of the banner.
    drawMark(p, QRectF(2, h * 0.12, h * 0.76, h * 0.76));
    QFont f = p.font();
    f.setPixelSize(int(h * 0.5));
    f.setBold(true);
    f.setLetterSpacing(QFont::PercentageSpacing, 104);
    const QRectF textRect(h * 0.86, 0, size.width() - h * 0.86 - 2, h * 0.68);
    // The name starts at half the height in pixels and shrinks by one pixel until it fits the text
    // box or reaches 8 px. For h = 40 it starts at 20 px.
    while (f.pixelSize() > 8 && QFontMetricsF(f).horizontalAdvance(QStringLiteral("Kestrova")) > textRect.width())
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(kBrand);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Kestrova"));
    QFont small = p.font();
    // The second line fills the bottom 32% of the height at no less than 8 px. The banner is not
    // passed through withRim.
    small.setPixelSize(qMax(8, int(h * 0.22)));
    small.setBold(false);
    small.setLetterSpacing(QFont::PercentageSpacing, 100);
    p.setFont(small);
    p.setPen(QColor(0x55, 0x60, 0x70));
    p.drawText(QRectF(h * 0.88, h * 0.68, size.width() - h * 0.88, h * 0.32), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Device Dezovirad"));
    return pixmap;
}

QPixmap decoration(int which, QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    begin(p);
    const qreal w = size.width();
    const qreal h = size.height();
    // A which of 1 draws the hub; any other value draws the waves.
    if (which == 1) {
        // A small network: a hub with three linked nodes.
        const QPointF hub(w * 0.5, h * 0.5);
        const QPointF nodes[3] = {QPointF(w * 0.15, h * 0.22), QPointF(w * 0.85, h * 0.3), QPointF(w * 0.35, h * 0.85)};
        p.setPen(QPen(QColor(0x9a, 0xb3, 0xd1), 2));
        // The links are drawn before the nodes and the hub, so the circles cover the line ends.
        for (const QPointF &n : nodes) p.drawLine(hub, n);
        p.setPen(QPen(kBrand, 1.2));
        p.setBrush(QColor(0xd6, 0xe4, 0xf5));
        for (const QPointF &n : nodes) p.drawEllipse(n, h * 0.11, h * 0.11);
        p.setBrush(kBrand);
        p.drawEllipse(hub, h * 0.16, h * 0.16);
    } else {
        // Radio waves from a small device.
        drawWaves(p, QPointF(w * 0.5, h * 0.78), h * 0.68, 3, QColor(0x9a, 0xb3, 0xd1), 2.2);
        p.setPen(QPen(kBrand, 1));
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(w * 0.38, h * 0.72, w * 0.24, h * 0.2), 2, 2);
    }
    return pixmap;
}

namespace {

void paintSearchIcon(QPainter &p, qreal s)
{
    // Every size scales with s. The glass sits up and to the left, and the handle runs from 0.75
    // of the radius along the diagonal out to (0.88s, 0.88s).
    const QPointF c(s * 0.42, s * 0.42);
    const qreal r = s * 0.27;
    QRadialGradient glass(c, r);
    glass.setColorAt(0, QColor(0xe8, 0xf3, 0xff));
    glass.setColorAt(1, QColor(0xb5, 0xd3, 0xf2));
    p.setPen(QPen(kBrand, s * 0.09));
    p.setBrush(glass);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(kInk, s * 0.14, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.75, r * 0.75), QPointF(s * 0.88, s * 0.88));
    // A tiny device inside the glass.
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(c.x() - r * 0.5, c.y() - r * 0.25, r, r * 0.5), 2, 2);
}

void paintDocumentationIcon(QPainter &p, qreal s)
{
    QRectF page(s * 0.2, s * 0.08, s * 0.6, s * 0.84);
    p.setPen(QPen(QColor(0x70, 0x78, 0x84), s * 0.04));
    p.setBrush(Qt::white);
    QPainterPath path;
    const qreal fold = s * 0.16;
    // The outline skips the top-right corner by fold = 0.16s, which draws a folded page edge.
    path.moveTo(page.topLeft());
    path.lineTo(page.right() - fold, page.top());
    path.lineTo(page.right(), page.top() + fold);
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(QColor(0xa0, 0xaa, 0xb8), s * 0.04, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        // The page starts at 0.08s, so the three text lines fall at 0.64s, 0.73s and 0.82s.
        const qreal y = page.top() + s * (0.56 + i * 0.09);
        p.drawLine(QPointF(page.left() + s * 0.08, y), QPointF(page.right() - s * 0.08, y));
    }
    // An "i" badge.
    const QPointF c(s * 0.5, s * 0.33);
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawEllipse(c, s * 0.15, s * 0.15);
    p.setBrush(Qt::white);
    // The white dot and stem of the "i" sit inside a brand-coloured badge of radius 0.15s.
    p.drawEllipse(QPointF(c.x(), c.y() - s * 0.075), s * 0.025, s * 0.025);
    p.drawRoundedRect(QRectF(c.x() - s * 0.025, c.y() - s * 0.03, s * 0.05, s * 0.12), 1, 1);
}

// The view switch: a window outline with a panel that opens (advance) or
// closes (basic), and an arrow saying which way.
void paintViewIcon(QPainter &p, qreal s, bool advance)
{
    QRectF frame(s * 0.12, s * 0.1, s * 0.76, s * 0.8);
    p.setPen(QPen(kInk, s * 0.05));
    p.setBrush(Qt::white);
    p.drawRoundedRect(frame, s * 0.06, s * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    // A brand-coloured title bar 0.12s high across the top of the window outline.
    p.drawRect(QRectF(frame.left(), frame.top(), frame.width(), s * 0.12));
    p.setBrush(QColor(0xc9, 0xd8, 0xea));
    p.drawRect(QRectF(frame.left() + s * 0.08, s * 0.3, frame.width() - s * 0.16, s * 0.14));
    if (advance) {
        p.setBrush(QColor(0xff, 0xe0, 0xbd));
        p.drawRect(QRectF(frame.left() + s * 0.08, s * 0.5, frame.width() - s * 0.16, s * 0.3));
    }
    // For advance the arrow points down, its tip at 0.74s over the extra panel; for basic it
    // points up, its tip at 0.54s.
    QPolygonF arrow =
        advance ? QPolygonF({QPointF(s * 0.38, s * 0.56), QPointF(s * 0.62, s * 0.56), QPointF(s * 0.5, s * 0.74)})
                : QPolygonF({QPointF(s * 0.38, s * 0.72), QPointF(s * 0.62, s * 0.72), QPointF(s * 0.5, s * 0.54)});
    p.setBrush(kAccent);
    p.setPen(QPen(kAccent.darker(140), 1));
    p.drawPolygon(arrow);
}

void paintExitIcon(QPainter &p, qreal s)
{
    const QPointF c(s * 0.5, s * 0.5);
    const qreal r = s * 0.4;
    // The gradient's centre is moved up and to the left, so the button looks lit from that side.
    QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.3);
    g.setColorAt(0, QColor(0xf0, 0x6a, 0x5a));
    g.setColorAt(1, QColor(0xb7, 0x1c, 0x1c));
    p.setPen(QPen(QColor(0x80, 0x10, 0x10), s * 0.03));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    // The power symbol.
    p.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal a = r * 0.55;
    // The arc starts at 120° and runs 300°, ending at 60° and leaving a 60° gap at the top. The
    // vertical stroke below passes through that gap.
    p.drawArc(QRectF(c.x() - a, c.y() - a + s * 0.03, 2 * a, 2 * a), 120 * 16, 300 * 16);
    p.drawLine(QPointF(c.x(), c.y() - r * 0.62), QPointF(c.x(), c.y() - r * 0.05));
}

}  // namespace

QPixmap icon(Icon which, int size)
{
    // Each icon is a square of the requested side, painted and then rimmed like the device
    // pictures.
    QPixmap pixmap = blank(QSize(size, size));
    QPainter p(&pixmap);
    begin(p);
    const qreal s = size;
    switch (which) {
        case Icon::Search:
            paintSearchIcon(p, s);
            break;
        case Icon::Documentation:
            paintDocumentationIcon(p, s);
            break;
        case Icon::Advance:
            paintViewIcon(p, s, true);
            break;
        case Icon::Basic:
            paintViewIcon(p, s, false);
            break;
        case Icon::Exit:
            paintExitIcon(p, s);
            break;
    }
    p.end();
    return withRim(pixmap);
}

// Paints on the caller's painter and does not end it. A white rounded square, inset half a pixel
// with corners 0.18 of the size, holds the mark in its central 80%.
void paintProgramIcon(QPainter &p, int size)
{
    begin(p);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size * 0.18, size * 0.18);
    drawMark(p, QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
}

QIcon windowIcon()
{
    QIcon result;
    // Five square sizes from 16 to 64, with no rim; QIcon chooses the nearest one for each use.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap = blank(QSize(size, size));
        QPainter p(&pixmap);
        paintProgramIcon(p, size);
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

QIcon statusIcon()
{
    QIcon result;
    for (int size : {16, 24, 32}) {
        QPixmap pixmap = blank(QSize(size, size));
        QPainter p(&pixmap);
        begin(p);
        // The pen widths have minimums, so the 16 px version keeps visible strokes.
        p.setPen(QPen(kBrand, qMax<qreal>(1.2, size * 0.08)));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        // Two strokes leave the centre, one straight up to 0.2 of the size and one down to the
        // right to (0.72, 0.6).
        p.setPen(QPen(kAccent, qMax<qreal>(1.5, size * 0.1), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(size / 2.0, size / 2.0), QPointF(size / 2.0, size * 0.2));
        p.drawLine(QPointF(size / 2.0, size / 2.0), QPointF(size * 0.72, size * 0.6));
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

}  // namespace dz::pictures
