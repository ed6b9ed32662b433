/*
 * Draws one stacked horizontal bar per LAN and variant, each segment the median of one stage,
 * scaled so the longest bar fills the plot width rounded up to whole seconds. Tick lines mark each
 * second, and a legend below maps the colours back to stage names.
 */
#include "plot.h"

#include "report.h"

#include <cmath>

namespace dz::bench {

// Horizontal bars of the stage medians, one per LAN and variant.
QString svgPlot(const QVector<LanFigures> &lans)
{
    // Picked by stage index, repeating after nine stages.
    const QStringList colours = {QStringLiteral("#999999"), QStringLiteral("#1f77b4"), QStringLiteral("#aec7e8"),
                                 QStringLiteral("#ff7f0e"), QStringLiteral("#dddddd"), QStringLiteral("#2ca02c"),
                                 QStringLiteral("#98df8a"), QStringLiteral("#d62728"), QStringLiteral("#555555")};
    struct Bar {
        QString label;
        QVector<double> stages;
    };
    const QStringList stages = stagesOf(lans);
    QVector<Bar> bars;
    // Starting at 1 ms keeps the scale finite and gives a one-second axis when there are no bars.
    double longest = 1;
    for (const LanFigures &lan : lans)
        for (const VariantFigures &v : lan.variants) {
            Bar b{lan.name + QStringLiteral(": ") + v.variant.name, {}};
            double sum = 0;
            for (const QString &stage : stages) {
                const double m = median(v.stage(stage));
                // A stage with no successful runs draws as zero width, so the later segments stay
                // in place.
                b.stages.append(qIsNaN(m) ? 0 : m);
                sum += b.stages.last();
            }
            longest = qMax(longest, sum);
            bars.append(b);
        }
    const int labelWidth = 220, plotWidth = 880, barHeight = 22, top = 30;
    // Pixels per millisecond: a longest bar of 4300 ms rounds up to 5000, giving 880 / 5000 =
    // 0.176.
    const double scale = plotWidth / (std::ceil(longest / 1000) * 1000);
    const int height = top + bars.size() * (barHeight + 8) + 60;
    QString s = QStringLiteral(
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" font-family=\"sans-serif\" "
                    "font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
                    "<text x=\"10\" y=\"18\" font-size=\"14\">Stage times of a search (median, seconds)</text>\n")
                    .arg(labelWidth + plotWidth + 20)
                    .arg(height);
    // One tick per whole second up to the rounded-up length, 0 to 5 in that example.
    for (int sec = 0; sec * 1000 <= std::ceil(longest / 1000) * 1000; ++sec) {
        const double x = labelWidth + sec * 1000 * scale;
        s += QStringLiteral(
                 "<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#eeeeee\"/><text x=\"%1\" y=\"%4\" "
                 "text-anchor=\"middle\" fill=\"#666666\">%5</text>\n")
                 .arg(x, 0, 'f', 1)
                 .arg(top)
                 .arg(top + bars.size() * (barHeight + 8))
                 .arg(top + bars.size() * (barHeight + 8) + 14)
                 .arg(sec);
    }
    for (int i = 0; i < bars.size(); ++i) {
        const int y = top + i * (barHeight + 8);
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>\n")
                 .arg(labelWidth - 6)
                 .arg(y + 15)
                 .arg(bars[i].label.toHtmlEscaped());
        double x = labelWidth;
        // Segments are laid end to end, each starting where the previous one stopped.
        for (int k = 0; k < bars[i].stages.size(); ++k) {
            const double w = bars[i].stages[k] * scale;
            s += QStringLiteral(
                     "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6: %7 s</title></rect>\n")
                     .arg(x, 0, 'f', 1)
                     .arg(y)
                     .arg(w, 0, 'f', 1)
                     .arg(barHeight)
                     .arg(colours[k % colours.size()], stages[k], seconds(bars[i].stages[k]));
            x += w;
        }
    }
    const int legendY = top + bars.size() * (barHeight + 8) + 34;
    for (int k = 0; k < stages.size(); ++k) {
        // Legend entries 124 pixels apart in one row, however many stages there are.
        const int x = 10 + k * 124;
        s += QStringLiteral(
                 "<rect x=\"%1\" y=\"%2\" width=\"10\" height=\"10\" fill=\"%3\"/><text x=\"%4\" y=\"%5\">%6</text>\n")
                 .arg(x)
                 .arg(legendY)
                 .arg(colours[k % colours.size()])
                 .arg(x + 14)
                 .arg(legendY + 10)
                 .arg(stages[k]);
    }
    return s + QStringLiteral("</svg>\n");
}

}  // namespace dz::bench
