// The program's pictures, painted at run time: the six device pictures of the
// device list, the banner and decorations of the header band, the icons of
// the main window and the window icons.
#pragma once

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QVector>

namespace dz::pictures {

constexpr int kDevicePictureSize = 80;

// Device picture `number` (1 to 6), 80 x 80 pixels: 1 a Corvane gateway, 2 an
// Ethernet bridge, 3 a generic device, 4 a serial device behind a gateway,
// 5 a Vantix, 6 a Vantix Network Setup module.  Other numbers: an empty
// picture.  The device pictures and the icons carry a thin light rim, so
// that they show on light and dark backgrounds alike.
QPixmap device(int number);
// The image list of the device list: element i is picture number i + 1.
QVector<QPixmap> imageList();

// The "Kestrova" banner of the header band.
QPixmap banner(QSize size);
// The header's two decorations: 1 (Image1) and 2 (Image2).
QPixmap decoration(int which, QSize size);

enum class Icon { Search, Documentation, Advance, Basic, Exit };
QPixmap icon(Icon which, int size);

// The program's own picture, `size` pixels square, painted on any device
// (a pixmap, an image, an SVG writer): the window icon and, installed, the
// desktop's icon of the program.
void paintProgramIcon(QPainter &p, int size);
QIcon windowIcon();
QIcon statusIcon();

}  // namespace dz::pictures
