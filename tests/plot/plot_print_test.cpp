// The plot on a printed page and in a PDF, rendered back to pixels: the
// canvas, its curves and the scales agree on every paper, the time labels
// stand apart with eight axes, a dense curve is thinned to the page's
// columns without changing how it looks, and a page in gray is the colour
// page in gray, still of lines and text.
#include "plottestutil.h"

#include "plot/curvestyle.h"
#include "plot/framework/graypaintdevice.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"
#include "plot/framework/plotrenderer.h"
#include "plot/timescale.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <qwt_legend.h>
#include <qwt_painter.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

using evplot::QwtPlot;
using evplot::QwtPlotCurve;

namespace {

const QColor colors[] = {QColor(220, 0, 0),   QColor(0, 150, 0),   QColor(0, 0, 220),  QColor(200, 0, 200),
                         QColor(0, 160, 160), QColor(150, 100, 0), QColor(90, 0, 160), QColor(255, 120, 0)};
const QColor canvasFrame(133, 190, 232); // styleCanvas
const double t0 = 1796115900.0;          // 2026-12-01 09:05 UTC
// The time axis: ticks every 100 s from t0, the last 20 s before the end.
const double span = 620.0;

// The offline plot as a recording opens it: a title, the styled canvas with
// its rounded frame, the legend on the right, a grid, the time axis, and a
// left y axis for each curve, as wide as the window of a 1600 x 1000 screen.
// Every curve swings over its whole axis, from -8000 to 8000, away from the
// rounded corners, and runs over the whole time axis.
struct PrintedPlot
{
    QwtPlot plot;
    QList<QwtPlotCurve *> curves;

    explicit PrintedPlot(int count, int samples = 3000, QwtPlotCurve *(*make)() = nullptr)
    {
        plot.setTitle(QStringLiteral("Bench run 7"));
        auto *legend = new QwtLegend;
        legend->setDefaultItemMode(QwtLegendData::Checkable);
        plot.insertLegend(legend, QwtPlot::RightLegend, -1.0);
        auto *grid = new evplot::QwtPlotGrid;
        grid->setPen(QPen(Qt::gray, 0, Qt::DotLine));
        grid->enableXMin(true);
        grid->attach(&plot);
        styleCanvas(&plot);
        plot.setAxisScaleDraw(20, new TimeScale(0));
        plot.setAxisTitle(20, QStringLiteral("Time"));
        plot.setAxisScale(20, t0, t0 + span);
        unsigned seed = 99;
        for (int k = 0; k < count; ++k) {
            QVector<double> x(samples), y(samples);
            for (int i = 0; i < samples; ++i) {
                const double u = double(i) / (samples - 1);
                x[i] = t0 + span * u;
                y[i] = 8000.0 * std::sin(2.0 * M_PI * (k + 1) * u + M_PI / 4.0);
                if (samples > 20000) {
                    // Dense recordings carry noise: many samples per column.
                    seed = seed * 1103515245u + 12345u;
                    y[i] = 0.8 * y[i] + double(int((seed >> 16) % 3200) - 1600);
                }
            }
            QwtPlotCurve *curve = make ? make() : new QwtPlotCurve;
            curve->setTitle(QStringLiteral("Probe %1").arg(k));
            curve->setSamples(x, y);
            curve->setAxes(20, k);
            curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
            plot.enableAxis(k, true);
            applyCurveStyle(&plot, k, curve, colors[k], -8000.0, 8000.0, nullptr, QString());
            plot.setAxisTitle(k, QStringLiteral("Probe %1 [A]").arg(k));
            curve->setPen(QPen(colors[k], 0));
            curve->attach(&plot);
            curves << curve;
        }
        plottest::showPlot(plot, 1480, 820);
    }
};

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// The page rendered back to pixels without smoothing: every pixel has one
// of the colours drawn.
QImage rasterise(const QString &pdf, int dpi)
{
    const QString out = pdf + QStringLiteral(".page");
    QProcess run;
    run.start(tool("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                 QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
                                 QStringLiteral("no"), QStringLiteral("-singlefile"), pdf, out});
    if (!run.waitForFinished(120000) || run.exitCode() != 0)
        return QImage();
    return QImage(out + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The words of the page with their boxes, in points.
QVector<QPair<QString, QRectF>> wordsOf(const QString &pdf)
{
    QProcess run;
    run.start(tool("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVector<QPair<QString, QRectF>> words;
    if (!run.waitForFinished(60000))
        return words;
    const QString html = QString::fromUtf8(run.readAllStandardOutput());
    static const QRegularExpression word(QString::fromLatin1(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append(qMakePair(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                     QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))));
    }
    return words;
}

// The bounding box of the pixels of one colour within an area.
QRect boxOf(const QImage &image, const QColor &color, const QRect &area)
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const QRect r = area.intersected(image.rect());
    const QRgb c = color.rgb();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (line[x] != c)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return left == INT_MAX ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// As the print command prints: a printer in screen resolution with the
// paper the print dialog gave, 10 mm margins, in full-page mode, the plot
// laid out for the page inside the margins.
bool printToPdf(QwtPlot &plot, const QString &file, QPageSize::PageSizeId paper,
                QPageLayout::Orientation orientation, QRectF *area)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(paper));
    printer.setPageOrientation(orientation);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setFullPage(true);
    const QPageLayout layout = printer.pageLayout();
    const int resolution = printer.resolution();
    const QRectF page =
        QRectF(layout.fullRectPixels(resolution)).marginsRemoved(QMarginsF(layout.marginsPixels(resolution)));
    *area = QRectF(page.topLeft() / resolution, page.size() / resolution); // inches
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    evplot::QwtPlotRenderer().renderPage(&plot, &painter, page);
    return painter.end();
}

// The plot as the PDF export writes it: a page of the plot's pixels as
// points, at `resolution` dots per inch.
QByteArray exportPdf(QwtPlot &plot, int resolution, const QSize &page)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setResolution(resolution);
    pdf.setPageSize(QPageSize(QSizeF(page), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter(&pdf);
    evplot::QwtPlotRenderer().renderScaled(&plot, &painter, QRectF(0, 0, pdf.width(), pdf.height()));
    painter.end();
    return bytes;
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The line-to operators of every content stream of a PDF.
int lineSegments(const QByteArray &pdf)
{
    int segments = 0;
    for (int at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at + 1)) {
        if (at >= 3 && pdf.mid(at - 3, 3) == "end")
            continue;
        const int begin = at + 7;
        const int end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        const QByteArray dictionary = pdf.mid(pdf.lastIndexOf("<<", at), at - pdf.lastIndexOf("<<", at));
        QByteArray content = pdf.mid(begin, end - begin);
        if (dictionary.contains("/FlateDecode")) {
            // qUncompress takes the zlib stream behind a length hint.
            QByteArray packed(4, '\0');
            qToBigEndian<quint32>(quint32(64 * content.size() + 1024), packed.data());
            content = qUncompress(packed + content);
        }
        segments += content.count(" l\n");
    }
    return segments;
}

} // namespace

// On every paper the canvas is drawn where the scales are laid out: each
// curve, which spans its axis and the whole time, reaches the canvas' top and
// bottom and the time scale's ends; the y scales run along the canvas;
// nothing leaves the margins; the time labels are whole and stand apart even
// with eight y axes beside the canvas; the window's plot stays as it was.
TEST(PlotPrint, EveryPaperGetsCanvasCurvesAndScalesTogether)
{
    if (tool("pdftoppm").isEmpty() || tool("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftoppm and pdftotext (Debian poppler-utils) read the printed page";
    struct Paper { const char *name; QPageSize::PageSizeId id; QPageLayout::Orientation orientation; };
    const Paper papers[] = {{"A4 portrait", QPageSize::A4, QPageLayout::Portrait},
                            {"A4 landscape", QPageSize::A4, QPageLayout::Landscape},
                            {"Letter", QPageSize::Letter, QPageLayout::Portrait},
                            {"A3 landscape", QPageSize::A3, QPageLayout::Landscape}};
    const int dpi = 100;
    QTemporaryDir dir;
    // A date of one word ("04.07.2013"): every label is two words of the text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (int count : {1, 3, 8}) {
        PrintedPlot p(count);
        QwtScaleWidget *timeScale = p.plot.axisWidget(20);
        const QImage shownScale = timeScale->grab().toImage();
        const QPointF scalePos = timeScale->scaleDraw()->pos();
        const double scaleLength = timeScale->scaleDraw()->length();
        const int startDist = timeScale->startBorderDist(), endDist = timeScale->endBorderDist();
        for (const Paper &paper : papers) {
            SCOPED_TRACE(std::string(paper.name) + ", " + std::to_string(count) + " curves");
            const QString file = dir.filePath(QStringLiteral("%1-%2.pdf").arg(paper.name).arg(count));
            QRectF inches;
            ASSERT_TRUE(printToPdf(p.plot, file, paper.id, paper.orientation, &inches));
            const QImage page = rasterise(file, dpi);
            ASSERT_FALSE(page.isNull());
            const QRect area(int(inches.left() * dpi), int(inches.top() * dpi), int(inches.width() * dpi),
                             int(inches.height() * dpi));
            // Nothing outside the margins.
            int outside = 0;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x)
                    outside += !area.adjusted(-1, -1, 1, 1).contains(x, y) && page.pixel(x, y) != qRgb(255, 255, 255);
            EXPECT_EQ(outside, 0);

            // The canvas takes most of the page, not a window's part of it.
            const QRect canvas = boxOf(page, canvasFrame, area);
            ASSERT_FALSE(canvas.isEmpty());
            EXPECT_TRUE(area.contains(canvas));
            EXPECT_GT(canvas.height(), area.height() * 3 / 5);
            EXPECT_GT(canvas.width(), area.width() / 5);

            // The time labels: every tick's date and time, under the canvas,
            // inside the printed area, apart from their neighbours.
            QVector<QRectF> labels;
            static const QRegularExpression timeLabel(
                QString::fromLatin1("^\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d$|^\\d\\d:\\d\\d:\\d\\d$"));
            for (const auto &w : wordsOf(file)) {
                if (timeLabel.match(w.first).hasMatch())
                    labels << QRectF(w.second.topLeft() * dpi / 72.0, w.second.size() * dpi / 72.0);
            }
            const int ticks = p.plot.axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick).size();
            ASSERT_EQ(labels.size(), 2 * ticks);
            const QRgb background = page.pixel(area.topLeft() + QPoint(2, 2));
            auto inked = [&](const QRectF &box) {
                int ink = 0;
                for (int y = int(box.top()); y <= int(box.bottom()); ++y)
                    for (int x = int(box.left()); x <= int(box.right()); ++x)
                        ink += page.pixel(x, y) != background;
                return ink;
            };
            QVector<double> centres; // of each tick's label, its date and time centred alike
            for (int i = 0; i < labels.size(); ++i) {
                EXPECT_GT(labels[i].top(), canvas.bottom());
                EXPECT_TRUE(QRectF(area).contains(labels[i])) << labels[i].x() << "," << labels[i].y();
                // Not cut at either end: the outer tenths of its box have ink.
                const QRectF &b = labels[i];
                EXPECT_GT(inked(QRectF(b.left(), b.top(), b.width() / 10, b.height())), 0) << "label at " << b.x();
                EXPECT_GT(inked(QRectF(b.right() - b.width() / 10, b.top(), b.width() / 10, b.height())), 0)
                    << "label at " << b.x();
                const double centre = labels[i].center().x();
                if (std::none_of(centres.begin(), centres.end(), [&](double c) { return std::abs(c - centre) < 2.0; }))
                    centres << centre;
                for (int j = i + 1; j < labels.size(); ++j) {
                    const bool sameLine = std::abs(labels[i].center().y() - labels[j].center().y()) < labels[i].height() / 2;
                    EXPECT_FALSE(sameLine && labels[i].intersects(labels[j]))
                        << "labels at " << labels[i].x() << " and " << labels[j].x();
                }
            }
            // Where the time axis begins and ends on the page, from the labels
            // of the inner ticks (every 100 s): the outer ones may be moved
            // in to stay inside the axis' ends.
            std::sort(centres.begin(), centres.end());
            ASSERT_EQ(centres.size(), ticks);
            ASSERT_GE(ticks, 4);
            const double perSecond = (centres[ticks - 2] - centres[1]) / (100.0 * (ticks - 3));
            const double begins = centres[1] - 100.0 * perSecond, ends = begins + span * perSecond;

            // Every curve spans its axis and the time: it reaches the canvas'
            // top and bottom and the time scale's ends. The y scale in its
            // colour runs along the canvas' height, left of it.
            const int slack = std::max(4, canvas.height() / 40);
            const QRect inside = canvas.adjusted(2, 2, -2, -2);
            const int labelHalf = dpi / 10; // half the height of a label, and the ticks
            for (int k = 0; k < count; ++k) {
                SCOPED_TRACE("curve " + std::to_string(k));
                const QRect curve = boxOf(page, colors[k], inside);
                ASSERT_FALSE(curve.isEmpty());
                EXPECT_LE(curve.top() - canvas.top(), slack);
                EXPECT_LE(canvas.bottom() - curve.bottom(), slack);
                EXPECT_NEAR(curve.left(), begins, slack);
                EXPECT_NEAR(curve.right(), ends, slack);
                const QRect scale = boxOf(page, colors[k], QRect(area.left(), area.top(), canvas.left() - area.left(),
                                                                 area.height()));
                ASSERT_FALSE(scale.isEmpty());
                EXPECT_NEAR(scale.top(), canvas.top(), labelHalf + slack);
                EXPECT_NEAR(scale.bottom(), canvas.bottom(), labelHalf + slack);
            }
            // Nothing of a curve right of the canvas but its legend entry:
            // the canvas does not run under the legend.
            const QRect right(canvas.right() + 1, canvas.top(), area.right() - canvas.right(), canvas.height());
            for (int k = 0; k < count; ++k) {
                const QRect legendEntry = boxOf(page, colors[k], right);
                EXPECT_LE(legendEntry.width(), dpi / 2) << "curve " << k;
            }

            // The window's plot is left as it was.
            QApplication::processEvents();
            EXPECT_EQ(timeScale->scaleDraw()->pos(), scalePos);
            EXPECT_EQ(timeScale->scaleDraw()->length(), scaleLength);
            EXPECT_EQ(timeScale->startBorderDist(), startDist);
            EXPECT_EQ(timeScale->endBorderDist(), endDist);
            EXPECT_EQ(timeScale->grab().toImage(), shownScale);
        }
    }
}

// A page of another shape than the window is laid out for itself: the text
// keeps its printed size where the labels have room, and the layout grows
// only as far as the labels need.
TEST(PlotPrint, PageLayoutKeepsTheTextSizeUnlessTheLabelsNeedRoom)
{
    PrintedPlot one(1), eight(8);
    const QSizeF a4Landscape(11.69 - 0.79, 8.27 - 0.79);
    const QSizeF natural = a4Landscape * one.plot.logicalDpiX();
    const QSizeF forOne = evplot::QwtPlotRenderer::pageLayoutSize(&one.plot, a4Landscape);
    // The time label at the axis' start is moved in to stay inside it: it
    // needs a few points more than the page gives.
    EXPECT_GE(forOne.width(), natural.width() - 1.0);
    EXPECT_LT(forOne.width(), natural.width() * 1.05);
    EXPECT_NEAR(forOne.height() / forOne.width(), natural.height() / natural.width(), 1e-6);

    // Eight y axes leave the time labels no room on portrait paper: the
    // layout grows, with the page's shape, until they have it, well short of
    // the limit of four times the page.
    const QSizeF a4Portrait(8.27 - 0.79, 11.69 - 0.79);
    const QSizeF forEight = evplot::QwtPlotRenderer::pageLayoutSize(&eight.plot, a4Portrait);
    EXPECT_GT(forEight.width(), a4Portrait.width() * eight.plot.logicalDpiX() + 10);
    EXPECT_NEAR(forEight.height() / forEight.width(), a4Portrait.height() / a4Portrait.width(), 1e-6);
    EXPECT_LT(forEight.width(), 2.5 * a4Portrait.width() * eight.plot.logicalDpiX());

    EXPECT_TRUE(evplot::QwtPlotRenderer::pageLayoutSize(&one.plot, QSizeF(0, 5)).isEmpty());
    EXPECT_TRUE(evplot::QwtPlotRenderer::pageLayoutSize(nullptr, a4Portrait).isEmpty());
}

namespace {

// Draws every sample, as the curve did before it thinned on a vector device.
class EverySampleCurve : public QwtPlotCurve
{
protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &,
                   int from, int to) const override
    {
        QPolygonF polyline;
        for (int i = from; i <= to; ++i) {
            const QPointF s = sample(i);
            polyline << QPointF(xMap.transform(s.x()), yMap.transform(s.y()));
        }
        QwtPainter::drawPolyline(painter, polyline);
    }
};

QwtPlotCurve *everySample() { return new EverySampleCurve; }

} // namespace

// A dense recording in a PDF: each curve holds a few segments per column of
// the page, however many samples it has, the file grows with the page's
// width and not with the samples, and rendered at the page's resolution it
// looks as the curve drawn through every sample.
TEST(PlotPrint, DenseCurvesAreThinnedToThePageColumnsAndLookTheSame)
{
    if (tool("pdftoppm").isEmpty())
        GTEST_SKIP() << "pdftoppm (Debian poppler-utils) renders the PDF back to pixels";
    const int curves = 8, dense = 200000, resolution = 72;
    PrintedPlot thinned(curves, dense);
    const QSize page = thinned.plot.size();
    const QByteArray pdf = exportPdf(thinned.plot, resolution, page);
    ASSERT_TRUE(pdf.trimmed().endsWith("%%EOF"));

    // At most four samples of a curve per column of the canvas, a few more
    // for the grid, frame, ticks and legend.
    const int columns = thinned.plot.canvas()->width();
    const int segments = lineSegments(pdf);
    EXPECT_GT(segments, curves * columns) << "no curves found in the page";
    EXPECT_LT(segments, curves * 4 * (columns + 2) + 2000);

    // Twice the samples: about the same file; twice the page: about twice the file.
    PrintedPlot denser(curves, 2 * dense);
    const QByteArray twiceTheSamples = exportPdf(denser.plot, resolution, page);
    EXPECT_NEAR(double(twiceTheSamples.size()) / pdf.size(), 1.0, 0.15);
    thinned.plot.resize(2 * page.width(), page.height());
    QApplication::processEvents();
    const QByteArray twiceTheWidth = exportPdf(thinned.plot, resolution, QSize(2 * page.width(), page.height()));
    EXPECT_GT(double(twiceTheWidth.size()) / pdf.size(), 1.5);
    thinned.plot.resize(page);
    QApplication::processEvents();

    // The same curves drawn through every sample: the same pixels at the
    // page's resolution, but for a few at the joins.
    PrintedPlot full(curves, dense, everySample);
    const QByteArray fullPdf = exportPdf(full.plot, resolution, page);
    EXPECT_GT(fullPdf.size(), 3 * pdf.size());
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("thinned.pdf")), pdf));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("full.pdf")), fullPdf));
    const QImage a = rasterise(dir.filePath(QStringLiteral("thinned.pdf")), resolution);
    const QImage b = rasterise(dir.filePath(QStringLiteral("full.pdf")), resolution);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    // The page is the plot at one point a pixel.
    const QRect canvas = thinned.plot.canvas()->geometry();
    for (int k = 0; k < curves; ++k) {
        const QRgb c = colors[k].rgb();
        int inA = 0, inB = 0, differing = 0;
        for (int y = canvas.top(); y <= canvas.bottom(); ++y)
            for (int x = canvas.left(); x <= canvas.right(); ++x) {
                const bool pa = a.pixel(x, y) == c, pb = b.pixel(x, y) == c;
                inA += pa;
                inB += pb;
                differing += pa != pb;
            }
        EXPECT_GT(inB, columns) << "curve " << k;
        EXPECT_LE(differing, inB / 100) << "curve " << k << ": " << inA << " pixels against " << inB;
    }
}

namespace {

class CountingSymbol : public QwtSymbol
{
public:
    CountingSymbol()
        : QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::black), QPen(Qt::black), QSize(5, 5))
    {
    }
    void renderSymbols(QPainter *, const QPointF *points, int numPoints) const override
    {
        for (int i = 0; i < numPoints; ++i)
            drawn << points[i];
    }
    mutable QVector<QPointF> drawn;
};

} // namespace

// Only the line is thinned: a curve's dots stay at every sample.
TEST(PlotPrint, ThinningKeepsEverySymbol)
{
    const int n = 5000;
    QVector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i;
        y[i] = (i * 7919) % 100;
    }
    y[2000] = y[2002] = std::numeric_limits<double>::quiet_NaN();
    QwtPlotCurve curve;
    curve.setSamples(x, y);
    auto *symbol = new CountingSymbol;
    curve.setSymbol(symbol);
    QwtScaleMap xMap, yMap;
    xMap.setScaleInterval(0, n - 1);
    xMap.setPaintInterval(0, 200);
    yMap.setScaleInterval(0, 100);
    yMap.setPaintInterval(100, 0);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setResolution(72);
    QPainter painter(&pdf);
    curve.drawSeries(&painter, xMap, yMap, QRectF(0, 0, 200, 100), 0, -1);
    painter.end();

    ASSERT_EQ(symbol->drawn.size(), n - 2);
    EXPECT_EQ(symbol->drawn[2000], QPointF(xMap.transform(2001), yMap.transform(y[2001])));
    // A few segments per column of the 200 for the line.
    const int segments = lineSegments(bytes);
    EXPECT_LT(segments, 4 * 202);
    EXPECT_GT(segments, 200);
}


namespace {

// Pixels where the two pictures differ by more than `tolerance` in a channel,
// and pixels of `gray` that are not gray.
struct GrayComparison
{
    int differing = 0;
    int coloured = 0;
};

GrayComparison compareWithGray(const QImage &colour, const QImage &gray, int tolerance)
{
    GrayComparison result;
    for (int y = 0; y < colour.height(); ++y) {
        for (int x = 0; x < colour.width(); ++x) {
            const QRgb c = colour.pixel(x, y), g = gray.pixel(x, y);
            if (qRed(g) != qGreen(g) || qGreen(g) != qBlue(g))
                ++result.coloured;
            if (std::abs(qGray(c) - qRed(g)) > tolerance)
                ++result.differing;
        }
    }
    return result;
}

int colouredPixels(const QImage &image)
{
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 8;
        }
    return coloured;
}

// Paints with `draw` straight onto a white image, or through the gray device.
QImage paintedImage(const QSize &size, const std::function<void(QPainter *)> &draw, bool gray)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (gray) {
        evplot::GrayPaintDevice device(&painter);
        QPainter onGray(&device);
        draw(&onGray);
    } else {
        draw(&painter);
    }
    painter.end();
    return image;
}

} // namespace

// Drawn through the gray device, each pixel is the gray of the pixel drawn
// in colour: the painter's state (clip, transform, hints, opacity, fonts)
// reaches the target as it was set, only the colours change.
TEST(PlotPrint, GrayDeviceDrawsTheColourPictureInGray)
{
    QPixmap stripes(6, 6);
    stripes.fill(QColor(0, 160, 255));
    {
        QPainter p(&stripes);
        p.fillRect(0, 0, 3, 6, QColor(255, 40, 0, 180));
    }
    QLinearGradient ramp(0, 0, 120, 0);
    ramp.setColorAt(0, Qt::red);
    ramp.setColorAt(1, Qt::blue);
    struct Case
    {
        const char *name;
        std::function<void(QPainter *)> draw;
    };
    const Case cases[] = {
        {"pen, brush and text",
         [](QPainter *p) {
             p->setPen(QPen(QColor(200, 0, 0), 3, Qt::DashLine));
             p->setBrush(QColor(0, 180, 0));
             p->drawRect(10, 10, 80, 50);
             p->setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
             p->setPen(QColor(0, 0, 220));
             p->drawText(QPointF(20, 100), QStringLiteral("Probe 7 [A]"));
         }},
        {"clip set before a transform",
         [](QPainter *p) {
             p->setClipRect(20, 20, 60, 60);
             p->translate(30, 10);
             p->rotate(20);
             p->fillRect(-50, -50, 200, 200, QColor(250, 120, 0));
         }},
        {"transform before the clip, clip intersected, then off",
         [](QPainter *p) {
             p->translate(15, 15);
             p->scale(1.5, 1.5);
             p->setClipRect(0, 0, 60, 60);
             p->setClipRegion(QRegion(20, 0, 80, 80), Qt::IntersectClip);
             p->fillRect(0, 0, 120, 120, QColor(0, 150, 150));
             p->setClipping(false);
             p->fillRect(70, 70, 20, 20, QColor(150, 0, 150));
         }},
        {"antialiased curve, opacity and save/restore",
         [](QPainter *p) {
             p->setRenderHint(QPainter::Antialiasing);
             p->save();
             p->setOpacity(0.5);
             p->setPen(QPen(QColor(220, 0, 120), 2.5));
             QPainterPath path;
             path.moveTo(5, 110);
             path.cubicTo(40, -20, 90, 160, 135, 20);
             p->drawPath(path);
             p->restore();
             p->setPen(QPen(QColor(0, 120, 0), 0));
             const QPointF points[] = {{10, 10}, {130, 30}, {20, 120}, {120, 120}};
             p->drawPolyline(points, 4);
             p->setBrush(QColor(255, 200, 0));
             p->drawPolygon(points, 4, Qt::OddEvenFill);
             p->drawEllipse(QRectF(60, 60, 40, 25));
         }},
        {"gradient, texture and pixmap",
         [&](QPainter *p) {
             p->fillRect(0, 0, 120, 40, ramp);
             p->fillRect(0, 50, 60, 40, QBrush(stripes));
             p->drawPixmap(QRectF(70, 50, 60, 60), stripes, QRectF(0, 0, 6, 6));
             p->drawTiledPixmap(QRectF(0, 100, 140, 30), stripes);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage colour = paintedImage(QSize(140, 140), c.draw, false);
        const QImage gray = paintedImage(QSize(140, 140), c.draw, true);
        ASSERT_GT(colouredPixels(colour), 50);
        const GrayComparison cmp = compareWithGray(colour, gray, 2);
        EXPECT_EQ(cmp.coloured, 0);
        EXPECT_EQ(cmp.differing, 0);
    }

}

// The plot printed in gray is the colour page in gray, and still lines and
// text: rendered back to pixels each pixel is the colour page's in gray, the
// dense curves are thinned as on the colour page, no picture stands for
// them, and every word can be found.
TEST(PlotPrint, GrayPdfIsTheColourPageInGrayOfLinesAndText)
{
    if (tool("pdftoppm").isEmpty() || tool("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftoppm and pdftotext (Debian poppler-utils) read the printed page";
    PrintedPlot printed(4, 40000);
    const auto pdfOf = [&](bool gray) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QSizeF(printed.plot.size()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter(&pdf);
        const QRectF page(0, 0, pdf.width(), pdf.height());
        if (gray) {
            evplot::GrayPaintDevice device(&painter);
            QPainter onGray(&device);
            evplot::QwtPlotRenderer().renderPage(&printed.plot, &onGray, page);
        } else {
            evplot::QwtPlotRenderer().renderPage(&printed.plot, &painter, page);
        }
        painter.end();
        return bytes;
    };
    const QByteArray colour = pdfOf(false), gray = pdfOf(true);
    ASSERT_TRUE(gray.trimmed().endsWith("%%EOF"));
    EXPECT_FALSE(gray.contains("/Subtype /Image"));
    const int columns = printed.plot.canvas()->width();
    EXPECT_GT(lineSegments(colour), 4 * columns);
    EXPECT_EQ(lineSegments(gray), lineSegments(colour));

    QTemporaryDir dir;
    const QString colourFile = dir.filePath(QStringLiteral("colour.pdf"));
    const QString grayFile = dir.filePath(QStringLiteral("gray.pdf"));
    ASSERT_TRUE(writeFile(colourFile, colour));
    ASSERT_TRUE(writeFile(grayFile, gray));
    const QImage colourPage = rasterise(colourFile, 72), grayPage = rasterise(grayFile, 72);
    ASSERT_FALSE(colourPage.isNull());
    ASSERT_EQ(colourPage.size(), grayPage.size());
    ASSERT_GT(colouredPixels(colourPage), 2000);
    const GrayComparison cmp = compareWithGray(colourPage, grayPage, 2);
    EXPECT_EQ(cmp.coloured, 0);
    EXPECT_EQ(cmp.differing, 0);

    QStringList words;
    for (const auto &word : wordsOf(grayFile))
        words << word.first;
    for (const QString &expected : {QStringLiteral("Bench"), QStringLiteral("Probe"), QStringLiteral("Time")})
        EXPECT_TRUE(words.contains(expected)) << expected.toStdString() << " not in " << words.join(' ').toStdString();
}
