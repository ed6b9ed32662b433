// Build-time helper, never installed: writes the files the installed program
// brings along that are made from the program's own code or text.
//   dz-buildfiles icons DIR              DIR/dezovirad.svg and DIR/NxN/dezovirad.png,
//                                        painted by the window icon's own code
//   dz-buildfiles pdf SOURCE.md OUT TITLE  the Markdown document rendered as PDF
// Runs on Qt's offscreen platform: no display is needed.
#include "app/pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTextDocument>
#include <cstdio>

namespace {

constexpr int kPngSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kSvgSize = 256;

bool writeIcons(const QString &folder)
{
    // The painter is scoped so that painting ends, and the SVG file is finished, before the PNGs
    // are made. The first failing folder or PNG stops the run and leaves the files already
    // written.
    QDir dir(folder);
    QSvgGenerator svg;
    svg.setFileName(dir.filePath(QStringLiteral("dezovirad.svg")));
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("Kestrova Device Dezovirad"));
    {
        QPainter p(&svg);
        dz::pictures::paintProgramIcon(p, kSvgSize);
    }
    for (int size : kPngSizes) {
        const QString sub = QStringLiteral("%1x%1").arg(size);
        if (!dir.mkpath(sub)) return false;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared to transparent before painting.
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            dz::pictures::paintProgramIcon(p, size);
        }
        if (!image.save(dir.filePath(sub + QStringLiteral("/dezovirad.png")))) return false;
    }
    return QFile::exists(dir.filePath(QStringLiteral("dezovirad.svg")));
}

bool writePdf(const QString &source, const QString &out, const QString &title)
{
    // Fails when the source cannot be read. Success is judged by the output file being non-empty
    // after printing.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QTextDocument doc;
    doc.setMarkdown(QString::fromUtf8(in.readAll()));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);

    QPdfWriter writer(out);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Kestrova Device Dezovirad"));
    // A4 portrait with margins in millimetres: 20 left and right, 18 top and bottom.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                     QPageLayout::Millimeter));
    doc.print(&writer);
    return QFile(out).size() > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless the caller chose one. A QGuiApplication is still
    // needed for painting and fonts.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    bool ok = false;
    if (args.size() == 2 && args[0] == QLatin1String("icons"))
        ok = writeIcons(args[1]);
    else if (args.size() == 4 && args[0] == QLatin1String("pdf"))
        ok = writePdf(args[1], args[2], args[3]);
    else {
        std::fputs("usage: dz-buildfiles icons DIR | pdf SOURCE.md OUT.pdf TITLE\n", stderr);
        return 2;
    }
    // args[1] is the icon folder or the Markdown source, whichever mode ran.
    if (!ok) std::fprintf(stderr, "dz-buildfiles: could not write %s\n", qPrintable(args.value(1)));
    return ok ? 0 : 1;
}
