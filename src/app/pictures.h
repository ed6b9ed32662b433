// The program's pictures, painted at run time: the six device pictures of the
// device list, the banner and decorations of the header band, the icons of
// the main window and the window icons.
#pragma once

#include "listen/device_picture.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QVector>

namespace dz::pictures {

constexpr int kDevicePictureSize = 80;

// A device picture, 80 x 80 pixels (DevicePicture::None: an empty
// picture).  The device pictures and the icons carry a thin light rim, so
// that they show on light and dark backgrounds alike.
QPixmap device(DevicePicture which);
// The image list of the device list: element i is picture number i + 1
// (kDevicePictures).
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
