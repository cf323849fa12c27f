#include "plot/framework/plotcurve.h"
#include "plot/framework/attributeflags.h"
#include "plot/framework/graypaintdevice.h"
#include "platform/heap.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_symbol.h>

namespace evplot {

namespace {

inline bool finitePoint(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// Rounds halves upwards (2.5 to 3, -2.5 to -2); stays in double so that
// samples far outside the canvas cannot overflow an int.
inline double alignPixel(double v)
{
    const double h = v + 0.5;
    if (std::fabs(h) < 2251799813685248.0) { // 2^51
        // Adding and taking away 1.5 * 2^52 rounds to the nearest integer;
        // one less where that went upwards gives the floor. Cheaper than a
        // round trip through an integer, as this runs for every sample.
#ifdef __SSE2__
        // with intrinsics, as the compiler makes a branch of the select,
        // which mispredicts for half of the samples
        const __m128d hv = _mm_set_sd(h), magic = _mm_set_sd(6755399441055744.0);
        const __m128d r = _mm_sub_sd(_mm_add_sd(hv, magic), magic);
        const __m128d up = _mm_and_pd(_mm_cmpgt_sd(r, hv), _mm_set_sd(1.0));
        return _mm_cvtsd_f64(_mm_sub_sd(r, up));
#else
        return std::floor(h);
#endif
    }
    // beyond 2^52 every double is integral anyway
    if (h > -4.0e18 && h < 4.0e18) {
        const double t = double(static_cast<long long>(h));
        return t > h ? t - 1.0 : t;
    }
    return h;
}

// The canvas position of a sample, aligned to whole pixels when align is
// set; false for a sample that is no finite point.
inline bool samplePixel(const QPointF &s, const QwtScaleMap &xMap, const QwtScaleMap &yMap, bool align, double &x,
                        double &y)
{
    if (!finitePoint(s.x(), s.y()))
        return false;
    x = xMap.transform(s.x());
    y = yMap.transform(s.y());
    if (align) {
        x = alignPixel(x);
        y = alignPixel(y);
    }
    return true;
}

// Reads samples straight from the arrays when the series has them.
class SampleReader
{
public:
    explicit SampleReader(const QwtSeriesData<QPointF> *series)
        : m_series(series)
    {
        if (auto array = dynamic_cast<const QwtPointArrayData *>(series)) {
            m_x = array->xData().constData();
            m_y = array->yData().constData();
        }
    }
    QPointF operator()(int i) const { return m_x ? QPointF(m_x[i], m_y[i]) : m_series->sample(size_t(i)); }

private:
    const QwtSeriesData<QPointF> *m_series;
    const double *m_x = nullptr;
    const double *m_y = nullptr;
};

// Merges consecutive points that fall into one pixel column into at most
// four (entry, lowest, highest, exit). With aligned coordinates and a thin
// pen the drawn pixels are the same, while a curve of 100k samples shrinks
// to a few points per column of the canvas.
class ColumnReducer
{
public:
    explicit ColumnReducer(QPolygonF &out)
        : m_out(out) {}

    void add(double x, double y)
    {
        if (m_active && x == m_x) {
            ++m_count;
            if (y < m_min) {
                m_min = y;
                m_minAt = m_count;
            }
            if (y > m_max) {
                m_max = y;
                m_maxAt = m_count;
            }
            m_last = y;
            return;
        }
        flush();
        m_active = true;
        m_x = x;
        m_first = m_last = m_min = m_max = y;
        m_count = m_minAt = m_maxAt = 0;
    }

    void flush()
    {
        if (!m_active)
            return;
        m_active = false;
        m_out << QPointF(m_x, m_first);
        if (m_count == 0)
            return;
        double emitted = m_first;
        auto put = [&](double y) {
            if (y != emitted) {
                m_out << QPointF(m_x, y);
                emitted = y;
            }
        };
        if (m_minAt <= m_maxAt) {
            put(m_min);
            put(m_max);
        } else {
            put(m_max);
            put(m_min);
        }
        put(m_last);
    }

private:
    QPolygonF &m_out;
    bool m_active = false;
    double m_x = 0, m_first = 0, m_last = 0, m_min = 0, m_max = 0;
    int m_count = 0, m_minAt = 0, m_maxAt = 0;
};

// Keeps, of the samples that fall into one pixel column of a vector device
// (a PDF, a printer), the first, the lowest, the highest and the last, in
// their order. The polyline through them covers the same pixels of the page
// as the one through every sample, with its own samples at their places,
// while a dense curve puts a few points per column into the file instead of
// every sample.
class DeviceColumnThinner
{
public:
    explicit DeviceColumnThinner(QPolygonF &out)
        : m_out(out) {}

    void add(double column, const QPointF &p, int index)
    {
        if (m_active && column == m_column) {
            if (p.y() < m_kept[Lowest].second.y())
                m_kept[Lowest] = {index, p};
            if (p.y() > m_kept[Highest].second.y())
                m_kept[Highest] = {index, p};
            m_kept[Last] = {index, p};
            return;
        }
        flush();
        m_active = true;
        m_column = column;
        for (auto &k : m_kept)
            k = {index, p};
    }

    void flush()
    {
        if (!m_active)
            return;
        m_active = false;
        std::sort(std::begin(m_kept), std::end(m_kept),
                  [](const Kept &a, const Kept &b) { return a.first < b.first; });
        int emitted = -1;
        for (const Kept &k : m_kept) {
            if (k.first != emitted)
                m_out << k.second;
            emitted = k.first;
        }
    }

private:
    enum { First, Lowest, Highest, Last };
    using Kept = std::pair<int, QPointF>;
    QPolygonF &m_out;
    bool m_active = false;
    double m_column = 0.0;
    Kept m_kept[4];
};

// A device that keeps lines as lines, drawn later at a resolution of its own.
bool vectorDevice(QPainter *painter)
{
    // Drawn in gray onto another painter: what matters is that painter's device.
    if (const auto *gray = dynamic_cast<const GrayPaintDevice *>(painter->device()))
        return vectorDevice(gray->target());
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine)
        return false;
    switch (engine->type()) {
    case QPaintEngine::Pdf:
    case QPaintEngine::SVG:
    case QPaintEngine::PostScript:
    case QPaintEngine::MacPrinter:
        return true;
    default:
        return painter->device() && painter->device()->devType() == QInternal::Printer;
    }
}

} // namespace

PointArrayData::PointArrayData(const QVector<double> &x, const QVector<double> &y)
    : QwtPointArrayData(x, y)
{
    const double *xs = xData().constData();
    const size_t n = size();
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || (i > 0 && xs[i] < xs[i - 1])) {
            m_xAscending = false;
            break;
        }
    }
}

QRectF PointArrayData::boundingRect() const
{
    if (d_boundingRect.width() >= 0.0)
        return d_boundingRect;

    const double *xs = xData().constData();
    const double *ys = yData().constData();
    const size_t n = size();
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const double x = xs[i], y = ys[i];
        if (!finitePoint(x, y))
            continue;
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
            continue;
        }
        if (x < minX)
            minX = x;
        else if (x > maxX)
            maxX = x;
        if (y < minY)
            minY = y;
        else if (y > maxY)
            maxY = y;
    }
    if (!any)
        return QRectF(1.0, 1.0, -2.0, -2.0);
    d_boundingRect = QRectF(minX, minY, maxX - minX, maxY - minY);
    return d_boundingRect;
}

// ---------------------------------------------------------------------------

class QwtPlotCurve::PrivateData
{
public:
    ~PrivateData() { delete symbol; }

    int style = Lines;
    double baseline = 0.0;
    QwtSymbol *symbol = nullptr;
    QPen pen = QPen(Qt::black, 0);
    QBrush brush;
    int curveAttributes = 0;
    int paintAttributes = ClipPolygons;
    int legendAttributes = 0;
};

QwtPlotCurve::QwtPlotCurve(const QString &title)
    : QwtPlotSeriesItem<QPointF>(QwtText(title))
{
    init();
}

QwtPlotCurve::QwtPlotCurve(const QwtText &title)
    : QwtPlotSeriesItem<QPointF>(title)
{
    init();
}

void QwtPlotCurve::init()
{
    d_data = new PrivateData;
    setItemAttribute(Legend, true);
    setItemAttribute(AutoScale, true);
    m_series = new QwtPointSeriesData();
    setZ(20.0);
}

QwtPlotCurve::~QwtPlotCurve()
{
    // Off the plot (and its legend) before the curve's data goes.
    detach();
    delete d_data;
    d_data = nullptr;
}

int QwtPlotCurve::rtti() const { return Rtti_PlotCurve; }

void QwtPlotCurve::setStyle(int style)
{
    if (style != d_data->style) {
        d_data->style = style;
        itemChanged();
    }
}

int QwtPlotCurve::style() const { return d_data->style; }

void QwtPlotCurve::setSymbol(QwtSymbol *symbol)
{
    if (symbol == d_data->symbol)
        return;
    delete d_data->symbol;
    d_data->symbol = symbol;
    itemChanged();
}

const QwtSymbol *QwtPlotCurve::symbol() const { return d_data->symbol; }

void QwtPlotCurve::setPen(const QPen &pen)
{
    if (pen != d_data->pen) {
        d_data->pen = pen;
        itemChanged();
    }
}

const QPen &QwtPlotCurve::pen() const { return d_data->pen; }

void QwtPlotCurve::setBrush(const QBrush &brush)
{
    if (brush != d_data->brush) {
        d_data->brush = brush;
        itemChanged();
    }
}

const QBrush &QwtPlotCurve::brush() const { return d_data->brush; }

void QwtPlotCurve::setBaseline(double baseline)
{
    if (d_data->baseline != baseline) {
        d_data->baseline = baseline;
        itemChanged();
    }
}

double QwtPlotCurve::baseline() const { return d_data->baseline; }

void QwtPlotCurve::setPaintAttribute(PaintAttribute attribute, bool on)
{
    setAttributeFlag(d_data->paintAttributes, attribute, on);
}

bool QwtPlotCurve::testPaintAttribute(PaintAttribute attribute) const
{
    return d_data->paintAttributes & attribute;
}

void QwtPlotCurve::setCurveAttribute(CurveAttribute attribute, bool on)
{
    if (setAttributeFlag(d_data->curveAttributes, attribute, on))
        itemChanged();
}

bool QwtPlotCurve::testCurveAttribute(CurveAttribute attribute) const
{
    return d_data->curveAttributes & attribute;
}

void QwtPlotCurve::setLegendAttribute(LegendAttribute attribute, bool on)
{
    setAttributeFlag(d_data->legendAttributes, attribute, on);
}

bool QwtPlotCurve::testLegendAttribute(LegendAttribute attribute) const
{
    return d_data->legendAttributes & attribute;
}

void QwtPlotCurve::setSamples(const QVector<double> &xData, const QVector<double> &yData)
{
    delete m_series;
    m_series = new PointArrayData(xData, yData);
    itemChanged();
}

void QwtPlotCurve::setSamples(const double *xData, const double *yData, int size)
{
    const int n = qMax(0, size);
    // The arrays' pages mapped in one go before they are filled (a curve
    // holds up to some hundred thousand samples).
    const auto copied = [n](const double *from) {
        QVector<double> v;
        v.reserve(n);
        platform::prefaultForWrite(v.data(), std::size_t(n) * sizeof(double));
        v.resize(n);
        std::copy(from, from + n, v.begin());
        return v;
    };
    setSamples(copied(xData), copied(yData));
}

void QwtPlotCurve::drawSeries(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                              const QRectF &canvasRect, int from, int to) const
{
    if (!painter || !m_series)
        return;
    const int size = int(m_series->size());
    if (size <= 0)
        return;
    if (to < 0)
        to = size - 1;
    from = qBound(0, from, size - 1);
    to = qBound(0, to, size - 1);
    if (from > to)
        qSwap(from, to);

    // Recordings hold far more samples than a zoomed axis shows: with x in
    // order, only the visible ones are drawn, plus one on each side so that
    // the line still reaches the canvas border.
    if (auto array = dynamic_cast<const PointArrayData *>(m_series); array && array->xAscending()) {
        const double lo = qMin(xMap.s1(), xMap.s2());
        const double hi = qMax(xMap.s1(), xMap.s2());
        const double *xs = array->xData().constData();
        const int first = int(std::lower_bound(xs + from, xs + to + 1, lo) - xs) - 1;
        const int last = int(std::upper_bound(xs + from, xs + to + 1, hi) - xs);
        from = qMax(from, first);
        to = qMin(to, last);
        if (from > to)
            return;
    }

    painter->save();
    painter->setPen(d_data->pen);
    drawCurve(painter, d_data->style, xMap, yMap, canvasRect, from, to);
    painter->restore();

    if (d_data->symbol && d_data->symbol->style() != QwtSymbol::NoSymbol) {
        painter->save();
        drawSymbols(painter, *d_data->symbol, xMap, yMap, canvasRect, from, to);
        painter->restore();
    }
}

void QwtPlotCurve::drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                             const QRectF &canvasRect, int from, int to) const
{
    switch (style) {
    case Lines: drawLines(painter, xMap, yMap, canvasRect, from, to); break;
    case Sticks: drawSticks(painter, xMap, yMap, canvasRect, from, to); break;
    case Steps: drawSteps(painter, xMap, yMap, canvasRect, from, to); break;
    case Dots: drawDots(painter, xMap, yMap, canvasRect, from, to); break;
    default: break;
    }
}

namespace {

// QwtScaleMap::transform for a map without a transformation, with the
// factors in locals so the sample loop keeps them in registers. Same
// arithmetic as the library, so the pixels are the same.
struct LinearMap
{
    explicit LinearMap(const QwtScaleMap &map)
        : p1(map.p1())
        , s1(map.s1())
        , cnv(map.s1() != map.s2() ? (map.p2() - map.p1()) / (map.s2() - map.s1()) : 1.0)
    {
    }
    double operator()(double s) const { return p1 + (s - s1) * cnv; }
    double p1, s1, cnv;
};

// The clipper copies the polygon even when there is nothing to clip.
bool insideRect(const QPolygonF &polygon, const QRectF &rect)
{
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    bool inside = true;
    for (const QPointF &p : polygon)
        inside &= p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom;
    return inside;
}

// Appends the points ColumnReducer::flush gives for one column.
Q_NEVER_INLINE void emitColumn(QPolygonF &out, double x, double first, double lowest, double highest, double last,
                               bool lowestFirst)
{
    out << QPointF(x, first);
    double emitted = first;
    auto put = [&](double y) {
        if (y != emitted) {
            out << QPointF(x, y);
            emitted = y;
        }
    };
    put(lowestFirst ? lowest : highest);
    put(lowestFirst ? highest : lowest);
    put(last);
}

// Maps and aligns an even number of samples two at a time, as alignPixel
// does; false when a value is non-finite or too far out for the fast
// rounding (the caller then takes the exact scalar path).
#ifdef __SSE2__
bool alignPairs(const double *xs, const double *ys, int n, const LinearMap &tx, const LinearMap &ty, double *px,
                double *py)
{
    const __m128d xp1 = _mm_set1_pd(tx.p1), xs1 = _mm_set1_pd(tx.s1), xcnv = _mm_set1_pd(tx.cnv);
    const __m128d yp1 = _mm_set1_pd(ty.p1), ys1 = _mm_set1_pd(ty.s1), ycnv = _mm_set1_pd(ty.cnv);
    const __m128d half = _mm_set1_pd(0.5), one = _mm_set1_pd(1.0), magic = _mm_set1_pd(6755399441055744.0);
    const __m128d limit = _mm_set1_pd(2251799813685248.0);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d ok = _mm_cmpeq_pd(half, half);
    for (int k = 0; k < n; k += 2) {
        const __m128d hx = _mm_add_pd(_mm_add_pd(xp1, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(xs + k), xs1), xcnv)), half);
        const __m128d hy = _mm_add_pd(_mm_add_pd(yp1, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(ys + k), ys1), ycnv)), half);
        // false for NaN too
        ok = _mm_and_pd(ok, _mm_cmplt_pd(_mm_and_pd(hx, absMask), limit));
        ok = _mm_and_pd(ok, _mm_cmplt_pd(_mm_and_pd(hy, absMask), limit));
        const __m128d rx = _mm_sub_pd(_mm_add_pd(hx, magic), magic);
        const __m128d ry = _mm_sub_pd(_mm_add_pd(hy, magic), magic);
        _mm_storeu_pd(px + k, _mm_sub_pd(rx, _mm_and_pd(_mm_cmpgt_pd(rx, hx), one)));
        _mm_storeu_pd(py + k, _mm_sub_pd(ry, _mm_and_pd(_mm_cmpgt_pd(ry, hy), one)));
    }
    return _mm_movemask_pd(ok) == 3;
}
#else
bool alignPairs(const double *, const double *, int, const LinearMap &, const LinearMap &, double *, double *)
{
    return false;
}
#endif

// One pixel column of the reduction: the same points as ColumnReducer.
struct Column
{
    void add(double x, double y, int i, QPolygonF &out)
    {
        if (active && x == cx) {
            const bool below = y < lowest, above = y > highest;
            lowest = below ? y : lowest;
            lowestAt = below ? i : lowestAt;
            highest = above ? y : highest;
            highestAt = above ? i : highestAt;
            last = y;
            return;
        }
        flush(out);
        active = true;
        cx = x;
        first = last = lowest = highest = y;
        lowestAt = highestAt = i;
    }
    void flush(QPolygonF &out)
    {
        if (active)
            emitColumn(out, cx, first, lowest, highest, last, lowestAt <= highestAt);
        active = false;
    }

    bool active = false;
    double cx = 0, first = 0, last = 0, lowest = 0, highest = 0;
    int lowestAt = 0, highestAt = 0;
};

// The column reduction over the arrays, from sample i up to the first
// non-finite sample (returned) or past `to`. It runs once per sample of
// every curve at each replot: chunks of samples are first mapped to pixels
// (two at a time), then merged into columns with selects for min/max, so
// that the loop has no calls and no branches the predictor cannot learn.
int reduceArrayRun(const double *xs, const double *ys, int i, int to, LinearMap tx, LinearMap ty, QPolygonF &out,
                   int &runLength)
{
    enum { Chunk = 512 };
    double px[Chunk], py[Chunk];
    Column column;
    const int start = i;
    while (i <= to) {
        const int n = qMin(int(Chunk), to - i + 1);
        const double *cxs = xs + i, *cys = ys + i;
        int k = 0;
        if (n % 2 == 0 && alignPairs(cxs, cys, n, tx, ty, px, py)) {
            for (; k < n; ++k)
                column.add(px[k], py[k], i + k, out);
        } else {
            for (; k < n; ++k) {
                const double sx = cxs[k], sy = cys[k];
                if (!finitePoint(sx, sy))
                    break;
                column.add(alignPixel(tx(sx)), alignPixel(ty(sy)), i + k, out);
            }
        }
        i += k;
        if (k < n)
            break;
    }
    column.flush(out);
    runLength += i - start;
    return i;
}

// The reduced polyline as lines: each column's points as one vertical line
// from its lowest to its highest, and a line from each column's last point to
// the next column's first. With an opaque solid pen the pixels are those of
// the polyline (every line's ends lie in a column's span), while the
// rasteriser walks each column once instead of down and up again. A line
// between neighbouring columns whose ends lie within both columns' spans sets
// no pixel they do not, and is left out.
void drawColumnSpans(QPainter *painter, const QPolygonF &polyline, QVector<QLineF> &lines)
{
    lines.resize(0);
    const QPointF *p = polyline.constData();
    const int n = polyline.size();
    double prevX = 0, prevLow = 0, prevHigh = -1;
    int i = 0;
    while (i < n) {
        const double x = p[i].x();
        double low = p[i].y(), high = low;
        int j = i + 1;
        for (; j < n && p[j].x() == x; ++j) {
            low = qMin(low, p[j].y());
            high = qMax(high, p[j].y());
        }
        if (high > low)
            lines << QLineF(x, low, x, high);
        if (i > 0) {
            const double from = p[i - 1].y(), to = p[i].y();
            const double bottom = qMax(low, prevLow), top = qMin(high, prevHigh);
            const bool covered = high > low && prevHigh > prevLow && qAbs(x - prevX) == 1.0 && from >= bottom &&
                                 from <= top && to >= bottom && to <= top;
            if (!covered)
                lines << QLineF(p[i - 1], p[i]);
        }
        prevX = x;
        prevLow = low;
        prevHigh = high;
        i = j;
    }
    painter->drawLines(lines);
}

} // namespace

void QwtPlotCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                             const QRectF &canvasRect, int from, int to) const
{
    const bool doAlign = roundingAlignment(painter);
    const bool reduce = doAlign && !painter->testRenderHint(QPainter::Antialiasing) &&
                        (d_data->pen.isCosmetic() || d_data->pen.widthF() <= 1.0);
    const bool doClip = d_data->paintAttributes & ClipPolygons;
    const double pw = qMax(qreal(1.0), painter->pen().widthF());
    const QRectF clipRect = canvasRect.adjusted(-pw, -pw, pw, pw);

    const QPen &pen = painter->pen();
    const bool spans = reduce && pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern &&
                       pen.color().alpha() == 255 && painter->opacity() >= 1.0 &&
                       painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    // On a vector device the samples are thinned to the device's columns, as
    // the screen thins them to its pixels (a transformation that turns or
    // shears has no columns to thin to).
    const QTransform device = painter->deviceTransform();
    const bool thin = !reduce && device.type() <= QTransform::TxScale && device.m11() != 0.0 && vectorDevice(painter);
    const double columns = thin ? std::fabs(device.m11()) * canvasRect.width() : canvasRect.width();

    QVector<QLineF> lines;
    QPolygonF polyline;
    polyline.reserve(reduce || thin ? int(qMin(double(to - from + 1), 4.0 * (columns + 2.0))) : to - from + 1);
    int runLength = 0;

    auto drawRun = [&]() {
        if (runLength == 1 && !polyline.isEmpty()) {
            // A lone sample between gaps still shows.
            if (clipRect.contains(polyline.first()))
                QwtPainter::drawPoint(painter, polyline.first());
        } else if (polyline.size() > 1) {
            const bool clipped = doClip && !insideRect(polyline, clipRect);
            if (clipped)
                polyline = QwtClipper::clipPolygonF(clipRect, polyline, false);
            if (spans && !clipped)
                drawColumnSpans(painter, polyline, lines);
            else
                QwtPainter::drawPolyline(painter, polyline);
        }
        polyline.resize(0);
        runLength = 0;
    };

    const auto *array = dynamic_cast<const QwtPointArrayData *>(m_series);
    if (reduce && array && !xMap.transformation() && !yMap.transformation()) {
        const double *xs = array->xData().constData();
        const double *ys = array->yData().constData();
        const LinearMap tx(xMap), ty(yMap);
        for (int i = from; i <= to; ++i) {
            i = reduceArrayRun(xs, ys, i, to, tx, ty, polyline, runLength);
            drawRun();
        }
        return;
    }

    const SampleReader sampleAt(m_series);
    ColumnReducer reducer(polyline);
    DeviceColumnThinner thinner(polyline);
    auto flush = [&]() {
        if (reduce)
            reducer.flush();
        else if (thin)
            thinner.flush();
        drawRun();
    };

    for (int i = from; i <= to; ++i) {
        double x, y;
        if (!samplePixel(sampleAt(i), xMap, yMap, doAlign, x, y)) {
            flush();
            continue;
        }
        ++runLength;
        if (reduce)
            reducer.add(x, y);
        else if (thin)
            thinner.add(std::floor(device.m11() * x + device.dx()), QPointF(x, y), i);
        else
            polyline << QPointF(x, y);
    }
    flush();
}

void QwtPlotCurve::drawSticks(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                              const QRectF &, int from, int to) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const bool doAlign = roundingAlignment(painter);
    double x0 = xMap.transform(d_data->baseline);
    double y0 = yMap.transform(d_data->baseline);
    if (doAlign) {
        x0 = alignPixel(x0);
        y0 = alignPixel(y0);
    }
    const SampleReader sampleAt(m_series);
    const bool vertical = orientation() == Qt::Vertical;
    for (int i = from; i <= to; ++i) {
        double x, y;
        if (!samplePixel(sampleAt(i), xMap, yMap, doAlign, x, y))
            continue;
        if (vertical)
            QwtPainter::drawLine(painter, x, y0, x, y);
        else
            QwtPainter::drawLine(painter, x0, y, x, y);
    }
    painter->restore();
}

void QwtPlotCurve::drawSteps(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                             const QRectF &canvasRect, int from, int to) const
{
    const bool doAlign = roundingAlignment(painter);
    const bool vertical = orientation() == Qt::Vertical;
    const SampleReader sampleAt(m_series);
    QPolygonF polygon;
    polygon.reserve(2 * (to - from) + 1);

    auto flush = [&]() {
        if (polygon.size() > 1) {
            if (d_data->paintAttributes & ClipPolygons)
                polygon = QwtClipper::clipPolygonF(canvasRect, polygon, false);
            QwtPainter::drawPolyline(painter, polygon);
        }
        polygon.resize(0);
    };

    for (int i = from; i <= to; ++i) {
        double x, y;
        if (!samplePixel(sampleAt(i), xMap, yMap, doAlign, x, y)) {
            flush();
            continue;
        }
        if (!polygon.isEmpty()) {
            const QPointF &prev = polygon.last();
            polygon << (vertical ? QPointF(prev.x(), y) : QPointF(x, prev.y()));
        }
        polygon << QPointF(x, y);
    }
    flush();
}

void QwtPlotCurve::drawDots(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                            const QRectF &, int from, int to) const
{
    const bool doAlign = roundingAlignment(painter);
    const SampleReader sampleAt(m_series);
    QPolygonF points;
    points.reserve(to - from + 1);
    for (int i = from; i <= to; ++i) {
        double x, y;
        if (!samplePixel(sampleAt(i), xMap, yMap, doAlign, x, y))
            continue;
        points << QPointF(x, y);
    }
    QwtPainter::drawPoints(painter, points);
}

namespace {

// The pixels a symbol covers when drawn at an integer position, as offsets
// from it, and its colour; false when it is not of one opaque colour (its
// stamps could then not be merged).
bool symbolStamp(const QwtSymbol &symbol, std::vector<QPoint> &offsets, QRgb &color)
{
    const QRect bounds = symbol.boundingRect();
    const int half = qMax(bounds.width(), bounds.height()) + 2;
    if (half > 64)
        return false;
    QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        symbol.drawSymbol(&p, QPointF(half, half));
    }
    offsets.clear();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            if (qAlpha(px) == 0)
                continue;
            if (qAlpha(px) != 255 || (!offsets.empty() && px != color))
                return false;
            color = px;
            offsets.push_back(QPoint(x - half, y - half));
        }
    }
    return !offsets.empty();
}

} // namespace

// Many samples of one opaque colour: the symbols are stamped into an image
// once per distinct pixel and the image is drawn once, instead of one
// painter call per sample. The symbols sit on whole pixels.
bool QwtPlotCurve::drawSymbolStamps(QPainter *painter, const QwtSymbol &symbol, const QwtScaleMap &xMap,
                                    const QwtScaleMap &yMap, const QRectF &canvasRect, int from, int to) const
{
    if (to - from < 2000 || painter->testRenderHint(QPainter::Antialiasing) ||
        !painter->transform().isIdentity() || !painter->paintEngine() ||
        painter->paintEngine()->type() != QPaintEngine::Raster || painter->device()->devicePixelRatioF() != 1.0)
        return false;
    std::vector<QPoint> offsets;
    QRgb color = 0;
    if (!symbolStamp(symbol, offsets, color))
        return false;

    // Distinct whole-pixel centres inside the canvas, as the chunked path
    // keeps them.
    const QRect area = canvasRect.toAlignedRect();
    const int w = area.width(), h = area.height();
    if (w <= 0 || h <= 0)
        return true;
    const int words = (w + 63) / 64;
    std::vector<quint64> marks(size_t(words) * size_t(h), 0);
    int minX = w, maxX = -1, minY = h, maxY = -1;
    const SampleReader sampleAt(m_series);
    for (int i = from; i <= to; ++i) {
        const QPointF s = sampleAt(i);
        if (!finitePoint(s.x(), s.y()))
            continue;
        const QPointF p(xMap.transform(s.x()), yMap.transform(s.y()));
        if (!canvasRect.contains(p))
            continue;
        const int x = qBound(0, int(std::floor(p.x() + 0.5)) - area.left(), w - 1);
        const int y = qBound(0, int(std::floor(p.y() + 0.5)) - area.top(), h - 1);
        marks[size_t(y) * size_t(words) + size_t(x >> 6)] |= quint64(1) << (x & 63);
        minX = qMin(minX, x);
        maxX = qMax(maxX, x);
        minY = qMin(minY, y);
        maxY = qMax(maxY, y);
    }
    if (maxX < 0)
        return true;

    int left = 0, right = 0, top = 0, bottom = 0;
    for (const QPoint &o : offsets) {
        left = qMin(left, o.x());
        right = qMax(right, o.x());
        top = qMin(top, o.y());
        bottom = qMax(bottom, o.y());
    }
    // The union of the stamps, made on whole words of bits: for every offset
    // the rows of centres, shifted, are or-ed into the rows of the result.
    // The result's bit (0, 0) is the centre (minX + left, minY + top).
    const int outW = maxX - minX + right - left + 1, outH = maxY - minY + bottom - top + 1;
    const int outWords = (outW + 63) / 64;
    std::vector<quint64> covered(size_t(outWords) * size_t(outH), 0);
    const int firstWord = minX >> 6, srcBase = firstWord << 6;
    const int srcWords = (maxX >> 6) - firstWord + 1;
    for (const QPoint &o : offsets) {
        // Source bit x (from srcBase) lands on result bit x - minX + (o.x - left).
        const int shift = srcBase - minX + o.x() - left; // may be negative
        for (int y = minY; y <= maxY; ++y) {
            const quint64 *src = &marks[size_t(y) * size_t(words) + size_t(firstWord)];
            quint64 *dst = &covered[size_t(y - minY + o.y() - top) * size_t(outWords)];
            for (int wi = 0; wi < srcWords; ++wi) {
                quint64 word = src[wi];
                if (!word)
                    continue;
                const int bit = wi * 64 + shift; // result bit of the word's bit 0
                if (bit >= 0) {
                    const int q = bit >> 6, b = bit & 63;
                    if (q < outWords)
                        dst[q] |= word << b;
                    if (b && q + 1 < outWords)
                        dst[q + 1] |= word >> (64 - b);
                } else {
                    // only the lowest word can start left of the result
                    const int back = -bit;
                    if (back < 64)
                        dst[0] |= word >> back;
                }
            }
        }
    }
    const int ox = minX + left, oy = minY + top;
    QImage image(outW, outH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < outH; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const quint64 *row = &covered[size_t(y) * size_t(outWords)];
        for (int wi = 0; wi < outWords; ++wi) {
            quint64 word = row[wi];
            while (word) {
                const int x = (wi << 6) + __builtin_ctzll(word);
                word &= word - 1;
                if (x < outW)
                    line[x] = color;
            }
        }
    }
    painter->drawImage(QPoint(area.left() + ox, area.top() + oy), image);
    return true;
}

void QwtPlotCurve::drawSymbols(QPainter *painter, const QwtSymbol &symbol, const QwtScaleMap &xMap,
                               const QwtScaleMap &yMap, const QRectF &canvasRect, int from, int to) const
{
    if (drawSymbolStamps(painter, symbol, xMap, yMap, canvasRect, from, to))
        return;
    const int chunkSize = 500;
    const SampleReader sampleAt(m_series);
    QPolygonF points;
    points.reserve(chunkSize);
    for (int i = from; i <= to; i += chunkSize) {
        const int n = qMin(chunkSize, to - i + 1);
        points.resize(0);
        for (int j = 0; j < n; ++j) {
            const QPointF s = sampleAt(i + j);
            if (!finitePoint(s.x(), s.y()))
                continue;
            const QPointF p(xMap.transform(s.x()), yMap.transform(s.y()));
            if (canvasRect.contains(p))
                points << p;
        }
        if (!points.isEmpty())
            symbol.drawSymbols(painter, points);
    }
}

QSize QwtPlotCurve::legendIdentifierSize() const
{
    if ((d_data->legendAttributes & LegendShowSymbol) && d_data->symbol)
        return d_data->symbol->boundingRect().size();
    return QwtPlotItem::legendIdentifierSize();
}

void QwtPlotCurve::updateLegend(QwtLegend *legend) const { QwtPlotItem::updateLegend(legend); }

void QwtPlotCurve::drawLegendIdentifier(QPainter *painter, const QRectF &rect) const
{
    if (rect.isEmpty())
        return;

    const int dim = int(qMin(rect.width(), rect.height()));
    QRectF square(0, 0, dim, dim);
    square.moveCenter(rect.center());

    if (d_data->legendAttributes == 0) {
        QColor color = d_data->pen.color();
        if (d_data->style == NoCurve && d_data->symbol)
            color = d_data->symbol->pen().color();
        QwtPainter::fillRect(painter, square, QBrush(color));
        return;
    }

    if ((d_data->legendAttributes & LegendShowLine) && d_data->pen.style() != Qt::NoPen) {
        painter->setPen(d_data->pen);
        const double y = rect.center().y();
        QwtPainter::drawLine(painter, rect.left(), y, rect.left() + rect.width() - 1.0, y);
    }

    if ((d_data->legendAttributes & LegendShowSymbol) && d_data->symbol) {
        const QSize symbolSize = d_data->symbol->boundingRect().size();
        double ratio = 1.0;
        if (symbolSize.width() > 2 && symbolSize.height() > 2)
            ratio = qMin(rect.width() / (symbolSize.width() - 2), rect.height() / (symbolSize.height() - 2));
        painter->save();
        painter->translate(rect.center());
        if (ratio < 1.0)
            painter->scale(ratio, ratio);
        d_data->symbol->drawSymbol(painter, QPointF(0, 0));
        painter->restore();
    }
}

} // namespace evplot
