// The plot drawn onto another painter: at its own size it looks as the
// window does, laid out anew for another rectangle, text and paths in a PDF,
// and the plot itself untouched. Long legend entries are cut short.
#include "plottestutil.h"

#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"
#include "plot/framework/plotlayout.h"
#include "plot/framework/plotrenderer.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

using evplot::QwtPlot;
using evplot::QwtPlotCurve;
using evplot::QwtPlotItem;

namespace {

const QColor red(220, 0, 0);
const QColor blue(0, 0, 220);

// A plot with a title, a rounded canvas, a legend on the right, a grid and
// two curves on axes of all four sides.
struct RenderedPlot
{
    QwtPlot plot;
    QwtLegend *legend = new QwtLegend;
    QwtPlotCurve *first = new QwtPlotCurve(QStringLiteral("Engine speed"));
    QwtPlotCurve *second = new QwtPlotCurve(QStringLiteral("Oil temperature"));

    RenderedPlot()
    {
        plot.setTitle(QStringLiteral("Test bench 4"));
        // As the curve style gives it.
        plot.canvas()->setBorderRadius(15);
        legend->setDefaultItemMode(QwtLegendData::Checkable);
        plot.insertLegend(legend, QwtPlot::RightLegend, -1.0);
        plot.enableAxis(1);
        plot.enableAxis(10);
        plot.enableAxis(30);
        plot.setAxisTitle(20, QStringLiteral("Seconds"));
        plot.setAxisTitle(0, QStringLiteral("rpm"));
        auto *grid = new evplot::QwtPlotGrid;
        grid->setPen(QPen(Qt::gray, 0, Qt::DotLine));
        grid->attach(&plot);
        QVector<double> x, a, b;
        for (int i = 0; i <= 400; ++i) {
            x << i * 0.05;
            a << 3000 + 2500 * std::sin(i * 0.05);
            b << 80 + 30 * std::cos(i * 0.03);
        }
        for (auto [curve, y, axis, color] : {std::make_tuple(first, a, 0, red), std::make_tuple(second, b, 1, blue)}) {
            curve->setSamples(x, y);
            curve->setAxes(20, axis);
            curve->setPen(QPen(color, 0));
            curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
            curve->attach(&plot);
        }
        plottest::showPlot(plot, 900, 520);
    }

    QImage grab() { return plot.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

QImage render(QwtPlot &plot, const QSize &imageSize, const QRectF &rect, QColor fill = Qt::white)
{
    QImage image(imageSize, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    evplot::QwtPlotRenderer().render(&plot, &painter, rect);
    painter.end();
    return image;
}

QVector<QPoint> pixelsOf(const QImage &image, const QColor &color, const QRect &area)
{
    QVector<QPoint> found;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) == color)
                found << QPoint(x, y);
    return found;
}

// Pixels of the area that are the same in both images.
double sameShare(const QImage &a, const QImage &b, const QRect &area)
{
    int same = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++all;
            if (a.pixel(x, y) == b.pixel(x, y))
                ++same;
        }
    }
    return all ? double(same) / all : 0.0;
}

} // namespace

TEST(PlotRenderer, AtItsOwnSizeThePictureIsTheWindowsAndThePlotIsLeftAsItWas)
{
    RenderedPlot p;
    const QImage window = p.grab();
    // The scale position, length and canvas geometry are saved before rendering so the end of the
    // test can check that drawing left the live plot as it was.
    const QPointF scalePos = p.plot.axisScaleDraw(20)->pos();
    const double scaleLength = p.plot.axisScaleDraw(20)->length();
    const QRect canvasGeometry = p.plot.canvas()->geometry();
    // The target rectangle is the plot's whole widget size at the origin, so the renderer's layout
    // should match the window pixel for pixel, apart from small differences.
    const QImage rendered = render(p.plot, p.plot.size(), QRectF(QPointF(0, 0), p.plot.size()));

    // Every scale, ticks, labels and title, where the window has it.
    for (int axis : {0, 1, 10, 20, 30}) {
        // Each axis widget's geometry is the area compared. At least 97 percent of its pixels must
        // match: an area of 100 by 20 with 60 differing pixels gives 1940/2000 = 0.97, which
        // fails.
        const QRect area = p.plot.axisWidget(axis)->geometry();
        EXPECT_GT(sameShare(window, rendered, area), 0.97) << "axis " << axis;
    }
    const QRect canvas = p.plot.canvas()->geometry();
    EXPECT_GT(sameShare(window, rendered, canvas), 0.97);
    // The rounded corners show the plot's background, as on the screen.
    for (const QPoint &corner : {canvas.topLeft(), canvas.topRight(), canvas.bottomLeft(), canvas.bottomRight()}) {
        // The pixel one step inward from each corner, diagonally. For topLeft that is +1,+1, and
        // for bottomRight it is -1,-1. With a border radius of 15 it lies outside the rounded
        // shape, so it must show the plot's window colour.
        const QPoint inside = corner + QPoint(corner.x() == canvas.left() ? 1 : -1, corner.y() == canvas.top() ? 1 : -1);
        EXPECT_EQ(rendered.pixel(inside), window.pixel(inside)) << inside.x() << "," << inside.y();
        EXPECT_EQ(rendered.pixel(inside), p.plot.palette().color(QPalette::Window).rgb());
    }
    const QRect title = p.plot.titleLabel()->geometry();
    EXPECT_GT(sameShare(window, rendered, title), 0.97);

    // The curves on the same pixels.
    for (const QColor &color : {red, blue}) {
        const QVector<QPoint> shown = pixelsOf(window, color, canvas);
        const QVector<QPoint> drawn = pixelsOf(rendered, color, canvas);
        // This is an assertion, so a curve that is missing in the window stops the test instead of
        // making the overlap check below pass on too few pixels.
        ASSERT_GT(shown.size(), 300);
        int both = 0;
        for (const QPoint &pt : drawn)
            both += shown.contains(pt);
        // For 400 window pixels, more than 360 must also be drawn by the renderer, and the drawn
        // count must lie within 400 ± 20.
        EXPECT_GT(both, shown.size() * 9 / 10) << color.name().toStdString();
        EXPECT_NEAR(drawn.size(), shown.size(), shown.size() / 20);
    }

    // The legend's entries: their line in the curve's colour and their text.
    const QRect legend = p.plot.legend()->geometry();
    // The legend shows each curve's line (LegendShowLine), drawn with the curve's pen, so the
    // legend area must hold some pixels of each curve colour.
    EXPECT_GT(pixelsOf(rendered, red, legend).size(), 5);
    EXPECT_GT(pixelsOf(rendered, blue, legend).size(), 5);

    // Nothing of the plot moved or changed for the drawing.
    EXPECT_EQ(p.plot.axisScaleDraw(20)->pos(), scalePos);
    EXPECT_EQ(p.plot.axisScaleDraw(20)->length(), scaleLength);
    EXPECT_EQ(p.plot.canvas()->geometry(), canvasGeometry);
    // A fresh grab must equal the first one, so rendering changed nothing that the window paints.
    EXPECT_EQ(p.grab(), window);
}

TEST(PlotRenderer, LaidOutAnewForTheTargetAndScaledToFit)
{
    RenderedPlot p;
    const QImage window = p.grab();
    const QRect canvas = p.plot.canvas()->geometry();
    // This returns the leftmost and rightmost x of the points. For no points it returns (0, -1),
    // so second minus first is -1 and any "wider than" check fails.
    auto spanOf = [](const QVector<QPoint> &points) {
        int lo = INT_MAX, hi = INT_MIN;
        for (const QPoint &pt : points) {
            lo = std::min(lo, pt.x());
            hi = std::max(hi, pt.x());
        }
        return points.isEmpty() ? QPair<int, int>(0, -1) : qMakePair(lo, hi);
    };
    const auto shown = spanOf(pixelsOf(window, red, canvas));

    // Twice as wide, at an offset: the canvas takes the room, the text keeps
    // its size, and nothing is drawn outside the rectangle.
    const QColor outside(1, 2, 3);
    // The target is twice the window's 900 width, offset by (40, 30). Its right column is
    // 40+1800-1 = 1839, and its bottom row is 30+520-1 = 549.
    const QRect target(40, 30, 1800, 520);
    const QImage wide = render(p.plot, QSize(1900, 600), target, outside);
    const auto drawn = spanOf(pixelsOf(wide, red, target));
    // Axes and legend keep their size, so the canvas gains everything beyond them. The lower bound
    // is twice the window span, less 20 pixels of slack, less the plot's non-canvas width. For
    // example, a span of 700 in a 900-wide plot with a 700-wide canvas must exceed 1400-20-200 =
    // 1180.
    EXPECT_GT(drawn.second - drawn.first, 2 * (shown.second - shown.first) - 20 - (p.plot.width() - canvas.width()));
    EXPECT_GE(drawn.first, target.left());
    EXPECT_LE(drawn.second, target.right());
    // Each point lies one pixel outside an edge of the target (x 39 and 1840, y 29 and 550), or in
    // the image corner. All must keep the fill colour.
    for (const QPoint &pt : {QPoint(39, 300), QPoint(1840, 300), QPoint(500, 29), QPoint(500, 550), QPoint(0, 0)})
        EXPECT_EQ(wide.pixelColor(pt), outside) << pt.x() << "," << pt.y();
    // Just inside the target's top-left corner, the renderer must have painted the plot
    // background.
    EXPECT_EQ(wide.pixelColor(41, 31), p.plot.palette().color(QPalette::Window));

    // Scaled: the window's layout at half the size.
    QImage half(p.plot.size() / 2, QImage::Format_RGB32);
    half.fill(Qt::white);
    {
        QPainter painter(&half);
        // renderScaled keeps the window's layout and scales it into the half-size image, unlike
        // render, which lays the plot out anew.
        evplot::QwtPlotRenderer().renderScaled(&p.plot, &painter, half.rect());
    }
    QVector<QPoint> reddish;
    // The window canvas halved in position and size. For example, a canvas at (60,40) of 700 by
    // 400 becomes (30,20) of 350 by 200.
    const QRect halfCanvas(canvas.topLeft() / 2, canvas.size() / 2);
    for (int y = halfCanvas.top(); y <= halfCanvas.bottom(); ++y)
        for (int x = halfCanvas.left(); x <= halfCanvas.right(); ++x) {
            const QColor c = half.pixelColor(x, y);
            // Scaling blends the thin red line with its neighbours, so exact (220,0,0) may be
            // rare. Any strongly red pixel counts.
            if (c.red() > 150 && c.green() < 120 && c.blue() < 120)
                reddish << QPoint(x, y);
        }
    const auto halfSpan = spanOf(reddish);
    // The red curve's horizontal span must be half the window's, within 4 pixels at either end.
    EXPECT_NEAR(halfSpan.first, shown.first / 2.0, 4);
    EXPECT_NEAR(halfSpan.second, shown.second / 2.0, 4);

    // Nothing to draw on: no crash, nothing drawn.
    QImage untouched(50, 50, QImage::Format_RGB32);
    untouched.fill(outside);
    QPainter painter(&untouched);
    // A zero width here, a zero height next, and then a null plot. None of the three may draw.
    evplot::QwtPlotRenderer().render(&p.plot, &painter, QRectF(10, 10, 0, 30));
    evplot::QwtPlotRenderer().renderScaled(&p.plot, &painter, QRectF(10, 10, 30, 0));
    evplot::QwtPlotRenderer().render(nullptr, &painter, QRectF(10, 10, 30, 30));
    painter.end();
    // 50 × 50 = 2500, so every pixel must still hold the fill colour.
    EXPECT_EQ(pixelsOf(untouched, outside, untouched.rect()).size(), 2500);
}

TEST(PlotRenderer, InAPdfTheTextIsTextAndTheCurvesArePaths)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Without the tool the text cannot be extracted, so the test is skipped rather than failed.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (Debian poppler-utils) reads the PDF's text";
    RenderedPlot p;
    QByteArray bytes;
    {
        // This block ends the painter and then the writer, so the PDF is complete in bytes before
        // it is searched.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // The page is as many points as the plot has pixels, with no margins, so the whole page is
        // the drawing area.
        pdf.setPageSize(QPageSize(QSizeF(p.plot.size()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        evplot::QwtPlotRenderer().renderScaled(&p.plot, &painter, QRectF(0, 0, pdf.width(), pdf.height()));
    }
    // A raster rendering would embed an image object in the PDF. Its absence means the curves and
    // text went in as vector output.
    EXPECT_FALSE(bytes.contains("/Subtype /Image")) << "the plot went in as a picture";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plot.pdf"));
    {
        // The block closes the file so its contents are flushed before the external tool reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QProcess run;
    // The arguments "-layout" and "-" ask for text in page layout, written to standard output.
    run.start(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // The process is allowed up to 120000 ms, that is two minutes, to finish.
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString text = QString::fromUtf8(run.readAllStandardOutput());
    QStringList expected{QStringLiteral("Test bench 4"), QStringLiteral("Seconds"), QStringLiteral("rpm"),
                         QStringLiteral("Engine speed"), QStringLiteral("Oil temperature")};
    for (int axis : {0, 1, 10, 20, 30}) {
        // Every major tick label on all five axes must also appear as text.
        for (double tick : p.plot.axisScaleDiv(axis)->ticks(QwtScaleDiv::MajorTick))
            expected << p.plot.axisScaleDraw(axis)->label(tick).text();
    }
    for (const QString &word : expected)
        EXPECT_TRUE(text.contains(word)) << word.toStdString() << " not in:\n" << text.toStdString();
}

TEST(PlotLegend, LongTitlesAreCutInTheMiddleWithTheWholeOneAsTooltip)
{
    RenderedPlot p;
    // The name is 6 + 288 + 4 = 298 characters, far beyond the legend limit.
    const QString longName = QStringLiteral("Begin_") + QString(288, QLatin1Char('m')) + QStringLiteral("_End");
    auto labelOf = [&](QwtPlotItem *item) {
        // Legend widgets are looked up by the item pointer wrapped in a QVariant. qobject_cast
        // yields null if the widget is not a legend label.
        return qobject_cast<QwtLegendLabel *>(p.legend->legendWidget(QVariant::fromValue(item)));
    };
    const QFontMetrics metrics(p.legend->font());
    // The limit in pixels is the item's character count times the legend font's average character
    // width.
    const int limit = QwtPlotItem::legendTitleChars * metrics.averageCharWidth();

    // A title of the limit's length is shown whole and gets no tooltip.
    QString fitting = QStringLiteral("Engine speed");
    // The title grows by "x" until one more would exceed the limit, giving the longest title that
    // still fits.
    while (metrics.horizontalAdvance(fitting + QLatin1Char('x')) <= limit)
        fitting += QLatin1Char('x');
    p.first->setTitle(fitting);
    // Pending events are processed so any queued legend update is applied before the label is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(labelOf(p.first)->text().text(), fitting);
    EXPECT_TRUE(labelOf(p.first)->toolTip().isEmpty());
    // These widths are the baseline. A too-long title must not widen the legend or narrow the
    // canvas beyond 2 pixels.
    const int fittingLegendWidth = p.plot.legend()->width();
    const int fittingCanvasWidth = p.plot.canvas()->width();

    p.first->setTitle(longName);
    QApplication::processEvents();
    const QString shown = labelOf(p.first)->text().text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Begin_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("_End"))) << shown.toStdString();
    // U+2026 is the horizontal ellipsis that marks the cut.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(shown), limit);
    // The whole title, in lines a tooltip can show on the screen.
    const QString tip = labelOf(p.first)->toolTip();
    EXPECT_EQ(tip, evplot::toolTipLines(longName));
    // Removing the line breaks gives back the exact name, so the split drops no characters. With
    // at most 80 characters a line, 298 characters need at least four lines.
    EXPECT_EQ(QString(tip).remove(QLatin1Char('\n')), longName);
    for (const QString &line : tip.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 80);
    // Only the legend label is shortened. The item's own title stays whole.
    EXPECT_EQ(p.first->title().text(), longName);
    // The canvas keeps its width: the x labels are not squeezed.
    EXPECT_LE(p.plot.legend()->width(), fittingLegendWidth + 2);
    EXPECT_GE(p.plot.canvas()->width(), fittingCanvasWidth - 2);

    // Back to a short title: shown whole, tooltip gone; the other entry never had one.
    p.first->setTitle(QStringLiteral("rpm"));
    EXPECT_EQ(labelOf(p.first)->text().text(), QStringLiteral("rpm"));
    EXPECT_TRUE(labelOf(p.first)->toolTip().isEmpty());
    // The second entry's title fits, so it is shown whole with no tooltip.
    EXPECT_EQ(labelOf(p.second)->text().text(), QStringLiteral("Oil temperature"));
    EXPECT_TRUE(labelOf(p.second)->toolTip().isEmpty());
}
