/*
 * Holds the marker text formatters, the halving sample search, a replaceable millisecond clock,
 * the one-pixel cursor overlay and the marker widgets. MarkerDot filters its canvas's mouse
 * events. A move runs followPointer(), which calls snapToSample(); that asks the subclass's
 * snapText() for the tip, then moves the dot and the moving line. A press or release that counts
 * as a click hands the sample at the last move to clicked(). Marker keeps two fixed markers and
 * their differences, and MarkerAll in report mode adds numbered report points. All plot markers
 * are OwnedPlotMarker items listed in a vector of their owner.
 */
#include "analysis/markers.h"

#include "core/displayformat.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

using evplot::kTimeAxis;
// The shape of a text with its digits as dashes: what is shown for a time
// no calendar can hold.
QString dashed(QString text)
{
    // Only digits are replaced, so separators and width match a real value.
    for (QChar &c : text)
        if (c.isDigit())
            c = QLatin1Char('-');
    return text;
}

// Without a scale division the bound is 0.0.
double upperBound(const evplot::QwtPlot *plot, int axis)
{
    const QwtScaleDiv *div = plot->axisScaleDiv(axis);
    return div ? div->upperBound() : 0.0;
}

int toPixel(double v)
{
    // The transform result is held to ±1e6 before the int conversion, so a far-off coordinate
    // stays inside int range.
    return int(std::clamp(v, -1e6, 1e6));
}

QwtSymbol *vlineSymbol(const QColor &color, int height)
{
    // A vertical-line symbol of the given height and zero width.
    return new QwtSymbol(QwtSymbol::VLine, QBrush(color), QPen(color), QSize(0, height));
}

void deleteOwnedMarkers(QVector<evplot::QwtPlotMarker *> &items)
{
    // The member is emptied first: each OwnedPlotMarker removes itself from its owner list when
    // deleted, and that now is the empty member, not the copy being walked. Detaching before
    // deleting takes the item out of the plot.
    const QVector<evplot::QwtPlotMarker *> taken = std::exchange(items, {});
    for (evplot::QwtPlotMarker *m : taken) {
        m->detach();
        delete m;
    }
}

// A function-local static, empty by default; now() then falls back to its own timer.
markerclock::Clock &clockFunction()
{
    static markerclock::Clock clock;
    return clock;
}

} // namespace

QString formatAbsoluteTime(double t)
{
    return display::localDateTime(t, QStringLiteral(" .:. "));
}

QString formatDuration(double seconds)
{
    qint64 s;
    int us;
    // When the seconds can't be split, the zero layout is shown with its digits dashed.
    if (!display::splitMicroseconds(seconds, &s, &us))
        return dashed(display::clockTime(0, 0, 0, 0, 6));
    // Minutes are the total minutes less 60 per hour. For example, 3725.5 s gives s 3725 and us
    // 500000, then hours 1, minutes 62 - 60 = 2, seconds 5.
    const qint64 hours = s / 3600;
    return display::clockTime(hours, int(s / 60 - 60 * hours), int(s % 60), us, 6);
}

QString formatDeltaTime(double seconds)
{
    qint64 s;
    int us;
    const QString counts = QStringLiteral("%1.%2.%3 .:. ");
    if (!display::splitMicroseconds(seconds, &s, &us))
        return dashed(counts.arg(0, 2, 10, QLatin1Char('0')).arg(0, 2, 10, QLatin1Char('0')).arg(0, 4, 10, QLatin1Char('0'))
                      + display::clockTime(0, 0, 0, 0, 6));
    // A year is 365 days and a month a twelfth of that. For example, 90061 s gives 0 years, 0
    // months and 1 day, with 3661 s left for 1 h 1 min 1 s. The arg order fills day, month and
    // year.
    const qint64 years = s / 31536000;
    qint64 rest = s - years * 31536000;
    const qint64 months = rest / 2628000;
    rest -= months * 2628000;
    const qint64 days = rest / 86400;
    rest -= days * 86400;
    const QChar zero(QLatin1Char('0'));
    return counts.arg(days, 2, 10, zero).arg(months, 2, 10, zero).arg(years, 4, 10, zero)
           + display::clockTime(rest / 3600, int((rest % 3600) / 60), int(rest % 60), us, 6);
}

QString formatSeconds(double seconds)
{
    return display::number(seconds, 'f', 9) + QStringLiteral(" s");
}

QString formatTrackedValue(double value, const QString &unit)
{
    return display::number(value, 'f', 6) + QLatin1Char(' ') + unit;
}

QString rangeText(int code)
{
    // Codes 0 to 4 give the plain texts. Codes 8 to 12 give the same texts with ":OVR", so 8 gives
    // "1:OVR". Any other code gives "---".
    static const char *const texts[] = {"1", "6", "24", "50", "100"};
    if (code >= 0 && code <= 4)
        return QString::fromLatin1(texts[code]);
    if (code >= 8 && code <= 12)
        return QString::fromLatin1(texts[code - 8]) + QStringLiteral(":OVR");
    return QStringLiteral("---");
}

QString unitFromAxisTitle(const QString &axisTitle)
{
    // For example, "Current [A]" gives "A", while "[A" without a closing bracket gives an empty
    // text.
    const int open = axisTitle.indexOf(QLatin1Char('['));
    if (open < 0)
        return QString();
    const int close = axisTitle.indexOf(QLatin1Char(']'), open + 1);
    return close < 0 ? QString() : axisTitle.mid(open + 1, close - open - 1);
}

int findSampleIndex(const evplot::QwtPlotCurve *curve, double x)
{
    const int n = curve ? int(curve->dataSize()) : 0;
    if (n == 0)
        return -1;
    // The halving assumes ascending sample times and narrows lo and hi until they are at most one
    // apart, then returns lo. For times 0, 1, 2, 3, 4 and x = 2.5: mid 2 is below, so lo becomes
    // 2; mid 3 is above, so hi becomes 3; the gap is 1, so 2 is returned. An exact hit returns at
    // once.
    int lo = 0, hi = n - 1;
    for (;;) {
        const int d = hi - lo;
        const int half = d / 2;
        const int mid = lo + half;
        if (d <= 1)
            return mid;
        const double sx = curve->sample(mid).x();
        if (sx == x)
            return mid;
        if (sx < x)
            lo = mid;
        else
            hi -= half;
    }
}

namespace markerclock {
void setClock(Clock clock)
{
    clockFunction() = std::move(clock);
}
qint64 now()
{
    // With no clock set, a QElapsedTimer starts on the first call, so times count milliseconds
    // from that call.
    if (clockFunction())
        return clockFunction()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}
} // namespace markerclock

// ---- CursorLine

CursorLine::CursorLine()
    : QWidget(nullptr)
{
    // Mouse events pass through to the canvas. The filled black background paints the whole
    // one-pixel widget. The line stays hidden until showAt().
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    hide();
}

void CursorLine::showAt(QWidget *canvas, double x, int pixel)
{
    // Reparenting to another canvas leaves the line hidden until it is shown again below, after
    // its geometry is set.
    if (parentWidget() != canvas) {
        setParent(canvas);
        hide();
    }
    m_x = x;
    // One pixel wide at column pixel, as tall as the canvas.
    setGeometry(pixel, 0, 1, canvas->height());
    if (isHidden())
        show();
}

// ---- MarkerDot

MarkerDot::MarkerDot(evplot::QwtPlotCurve *curve)
    : QWidget(nullptr), m_curve(curve), m_curveItem(curve)
{
    // The dot must not take the mouse: the canvas has to keep receiving the events its filter
    // watches.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(10, 10);
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::darkMagenta, Qt::SolidPattern));
    setPalette(p);
}

MarkerDot::~MarkerDot()
{
    if (m_canvas)
        m_canvas->removeEventFilter(this);
}

void MarkerDot::setCanvas(QWidget *canvas)
{
    // The same canvas again needs nothing.
    if (canvas == m_canvas)
        return;
    if (m_canvas) {
        m_canvas->removeEventFilter(this);
        // The dot leaves the old canvas before it joins the new one.
        setParent(nullptr);
    }
    m_canvas = canvas;
    if (m_canvas) {
        setParent(m_canvas);
        // Off the canvas until the first snap puts it on a sample.
        move(-2 * width(), -2 * height());
        m_canvas->installEventFilter(this);
    }
}

void MarkerDot::setCurveName(const QString &axisTitle, const QString &curveTitle, int index)
{
    m_unit = unitFromAxisTitle(axisTitle);
    m_channelName = curveTitle;
    m_index = index;
    // The curve's number also selects its y axis for the dot's pixel.
    m_yAxis = index;
}

evplot::QwtPlot *MarkerDot::plot() const
{
    // The plot is reached through the canvas; any other kind of canvas gives null.
    auto *canvas = qobject_cast<evplot::QwtPlotCanvas *>(m_canvas);
    return canvas ? canvas->plot() : nullptr;
}

int MarkerDot::timePixel(const evplot::QwtPlot *p, double x)
{
    // Time is mapped to a canvas column, then clamped like every pixel here.
    return toPixel(p->transform(kTimeAxis, x));
}

evplot::QwtPlotCurve *MarkerDot::curve() const
{
    const evplot::QwtPlot *p = plot();
    if (!m_curveItem || !p)
        return nullptr;
    // A pointer comparison only: a deleted curve has left its plot's items.
    for (const evplot::QwtPlotItem *item : p->itemList())
        if (item == m_curveItem)
            return m_curve;
    return nullptr;
}

int MarkerDot::findSampleIndex(double x) const
{
    return ::findSampleIndex(curve(), x);
}

bool MarkerDot::visibleSampleAt(int px, QPointF *sample) const
{
    evplot::QwtPlot *p = plot();
    const evplot::QwtPlotCurve *c = curve();
    // The column becomes a time, and the sample at or before it is looked up.
    const int i = p && c ? ::findSampleIndex(c, p->invTransform(kTimeAxis, px)) : -1;
    if (i < 0)
        return false;
    const QPointF s = c->sample(i);
    const QwtScaleDiv *div = p->axisScaleDiv(kTimeAxis);
    // A sample outside the time axis range gives false and leaves *sample untouched.
    if (!div || s.x() < div->lowerBound() || s.x() > div->upperBound())
        return false;
    *sample = s;
    return true;
}

QString MarkerDot::timeText(double x) const
{
    // Seconds mode shows the raw axis seconds; otherwise local date and time.
    return m_secondsMode ? formatSeconds(x) : formatAbsoluteTime(x);
}

bool MarkerDot::snapToSample(QPoint pos, QPoint *pixel)
{
    evplot::QwtPlot *p = plot();
    const evplot::QwtPlotCurve *c = curve();
    if (!p || !c)
        return false;
    const int i = ::findSampleIndex(c, p->invTransform(kTimeAxis, pos.x()));
    if (i < 0)
        return false;
    const QPointF s = c->sample(i);
    // A sample without a finite time has no column and is skipped before any text is made.
    if (!std::isfinite(s.x()))
        return false;
    // A missing value reads "nan" in the texts, but has no pixel for the dot.
    const QString tip = snapText(i, s);
    if (!std::isfinite(s.y()))
        return false;
    // The dot is centred on the sample's pixel, half its 10 px size to the left and up.
    const QPoint px(timePixel(p, s.x()), toPixel(p->transform(m_yAxis, s.y())));
    move(px.x() - width() / 2, px.y() - height() / 2);
    // The tip is stored only when the dot moved; an empty tip is stored but shows nothing.
    m_lastToolTip = tip;
    if (!tip.isEmpty())
        QToolTip::showText(QCursor::pos(), tip, m_canvas);
    if (pixel)
        *pixel = px;
    return true;
}

void MarkerDot::snapToCursor()
{
    // A disabled marker stays put; the global cursor position is mapped into the canvas.
    if (isEnabled() && m_canvas)
        snapToSample(m_canvas->mapFromGlobal(QCursor::pos()));
}

void MarkerDot::setEnabled(bool enabled)
{
    // Disabling also hides the dot.
    setVisible(enabled);
    QWidget::setEnabled(enabled);
}

void MarkerDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The fill takes the WindowText colour each constructor sets.
    painter.setBrush(QBrush(palette().brush(QPalette::WindowText).color(), Qt::SolidPattern));
    painter.drawEllipse(rect());
}

bool MarkerDot::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects pass through untouched.
    evplot::QwtPlot *p = canvasPlot(watched);
    if (!p)
        return false;
    const QEvent::Type type = event->type();
    // Only moves, wheel turns, presses and releases go on.
    if (type != QEvent::MouseMove && type != QEvent::Wheel && type != QEvent::MouseButtonPress
        && type != QEvent::MouseButtonRelease)
        return false;
    evplot::QwtPlotCurve *c = curve();
    // Once the curve has left the plot, the dot and line hide on the next mouse event.
    if (!c) {
        leaveWithCurve();
        return false;
    }
    switch (type) {
    case QEvent::MouseMove:
        followPointer(p, c, static_cast<QMouseEvent *>(event)->pos());
        break;
    case QEvent::Wheel:
        snapToSample(static_cast<QWheelEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonPress:
        // In QuickRelease mode any press stores its time, and the release decides. In Press mode a
        // left press clicks at once.
        if (m_click == Click::QuickRelease)
            m_pressTime = markerclock::now();
        else if (m_click == Click::Press && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            clickAtLastMove(p, c);
        break;
    case QEvent::MouseButtonRelease:
        // For example, a press at 1000 ms and a left release at 1400 ms is 400 ms apart, which
        // counts as a click; a release at 1600 ms does not.
        if (m_click == Click::QuickRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && m_pressTime >= 0 && markerclock::now() - m_pressTime <= 500)
            clickAtLastMove(p, c);
        break;
    default:
        break;
    }
    // Always false, so the canvas and other filters still get every event.
    return false;
}

void MarkerDot::leaveWithCurve()
{
    if (isVisible())
        hide();
    if (CursorLine *line = movingLine())
        line->hide();
}

void MarkerDot::followPointer(evplot::QwtPlot *p, evplot::QwtPlotCurve *curve, QPoint pos)
{
    QPointF s;
    // In visible-only mode a column outside the time range moves nothing, and m_lastPos keeps the
    // last good position.
    if (m_visibleSamplesOnly && !visibleSampleAt(pos.x(), &s))
        return;
    if (!snapToSample(pos))
        return;
    if (CursorLine *line = movingLine()) {
        // An overlay on the canvas: a move repaints two strips, no replot.
        if (!m_visibleSamplesOnly)
            s = curve->sample(::findSampleIndex(curve, p->invTransform(kTimeAxis, pos.x())));
        line->showAt(m_canvas, s.x(), timePixel(p, s.x()));
        // Raising after the line moves keeps the dot on top.
        if (m_raiseOverLine)
            raise();
    }
    // A click uses this position, so it is updated only after a successful snap.
    m_lastPos = pos;
}

void MarkerDot::clickAtLastMove(evplot::QwtPlot *p, evplot::QwtPlotCurve *curve)
{
    // The click takes the sample at the last good move, not at the press position.
    const int i = ::findSampleIndex(curve, p->invTransform(kTimeAxis, int(m_lastPos.x())));
    if (i < 0)
        return; // no sample: nothing to click on
    clicked(p, curve->sample(i));
}

void MarkerDot::addTimeMarker(QVector<evplot::QwtPlotMarker *> &items, evplot::QwtPlot *p, double x)
{
    // The marker knows its list, so it leaves it if the plot deletes it first.
    auto *marker = new OwnedPlotMarker(&items);
    items.append(marker);
    marker->setSymbol(vlineSymbol(Qt::darkBlue, 2 * p->height()));
    // The symbol is centred on the top of axis 0, and at twice the plot's height it reaches the
    // bottom.
    marker->setValue(x, upperBound(p, 0));
    marker->attach(p);
    p->replot();
}

void MarkerDot::deleteTimeMarkers(QVector<evplot::QwtPlotMarker *> &items)
{
    deleteOwnedMarkers(items);
}

// ---- Marker

Marker::Marker(evplot::QwtPlotCurve *curve)
    : MarkerDot(curve)
{
    const QString unset = QStringLiteral("------");
    m_firstTimeText = m_firstValueText = m_secondTimeText = m_secondValueText = unset;
    // A Marker always has a cursor line, keeps its dot above it and clicks on a left press.
    m_cursorLine = new CursorLine;
    m_raiseOverLine = true;
    m_click = Click::Press;
}

Marker::~Marker()
{
    // Items still here were never cleared: they leave the plot with us.
    delete m_cursorLine;
    deleteOwnedMarkers(m_fixedMarkers);
}

void Marker::setCurveName(const QString &axisTitle, int yAxis)
{
    m_unit = unitFromAxisTitle(axisTitle);
    // Unlike the base class version, the y axis is given apart, and the index and name stay
    // unchanged.
    m_yAxis = yAxis;
}

QString Marker::valueText(double v) const
{
    // Six significant digits, with the unit appended without a blank.
    return display::number(v, 'g', 6) + m_unit;
}

QString Marker::snapText(int, const QPointF &s)
{
    const QString value = display::number(s.y(), 'g', 6) + m_unit;
    // Seconds mode shows nine decimals and an "s" before the value.
    if (m_secondsMode)
        return QStringLiteral("%1s .:. %2").arg(display::number(s.x(), 'f', 9), value);
    return QStringLiteral("%1 .:. %2").arg(formatAbsoluteTime(s.x()), value);
}

void Marker::removeFixedMarkers()
{
    deleteOwnedMarkers(m_fixedMarkers);
}

void Marker::clearMarkers()
{
    m_clickCount = 0;
    delete m_cursorLine; // the pointer nulls itself
    removeFixedMarkers();
    if (evplot::QwtPlot *p = plot())
        p->replot();
}

void Marker::clicked(evplot::QwtPlot *p, const QPointF &s)
{
    // A third click clears the pair and starts a new first click.
    if (m_clickCount == 2) {
        m_clickCount = 0;
        removeFixedMarkers();
        const QString unset = QStringLiteral("------");
        m_firstTimeText = m_firstValueText = m_secondTimeText = m_secondValueText = unset;
        m_deltaTimeText = m_deltaValueText = unset;
        p->replot();
    }
    // updateTexts() reads the count before this click, so the increment comes after it.
    addTimeMarker(m_fixedMarkers, p, s.x());
    updateTexts(s.x(), s.y());
    ++m_clickCount;
}

void Marker::updateTexts(double x, double y)
{
    if (m_clickCount == 0) {
        m_firstX = x;
        m_firstY = y;
        m_firstTimeText = timeText(x);
        m_firstValueText = valueText(y);
        return;
    }
    m_secondTimeText = timeText(x);
    m_secondValueText = valueText(y);
    // Only the texts are swapped, so the first texts stay the earlier time. m_firstX keeps the
    // first click.
    if (x < m_firstX) {
        std::swap(m_firstTimeText, m_secondTimeText);
        std::swap(m_firstValueText, m_secondValueText);
    }
    double dt, dv;
    // The differences are always later minus earlier. For example, first (2, 10) and second (1, 4)
    // give dt 1 and dv 6. Equal times take the else branch and give dt 0.
    if (x > m_firstX) {
        dt = x - m_firstX;
        dv = y - m_firstY;
    } else {
        dt = m_firstX - x;
        dv = m_firstY - y;
    }
    // A difference of two times is a duration, not a date.
    m_deltaTimeText = m_secondsMode ? formatSeconds(dt) : formatDuration(dt);
    m_deltaValueText = valueText(dv);
}

// ---- MarkerAll

MarkerAll::MarkerAll(evplot::QwtPlotCurve *curve, bool reportMode, const QVector<int> &rangeCodes)
    : MarkerDot(curve), m_rangeCodes(rangeCodes), m_reportMode(reportMode)
{
    // Only visible samples are used, the dot stays above the report line, and a click is a quick
    // left release.
    m_visibleSamplesOnly = true;
    m_raiseOverLine = true;
    m_click = Click::QuickRelease;
    if (reportMode)
        createReportMarker();
}

MarkerAll::~MarkerAll()
{
    delete m_reportLine;
    deleteOwnedMarkers(m_reportMarkers);
}

evplot::QwtPlotMarker *MarkerAll::newVLine(const QColor &color)
{
    // The owner is set here; the caller appends the marker to the list.
    auto *m = new OwnedPlotMarker(&m_reportMarkers);
    m->setSymbol(vlineSymbol(color, 0));
    return m;
}


void MarkerAll::createReportMarker()
{
    // Only one report line is made, even on repeated calls.
    if (!m_reportLine)
        m_reportLine = new CursorLine;
}

void MarkerAll::detachReportMarker()
{
    delete m_reportLine; // the pointer nulls itself
}

void MarkerAll::clearReportPoints()
{
    deleteOwnedMarkers(m_reportMarkers);
    if (evplot::QwtPlot *p = plot())
        p->replot();
}

void MarkerAll::endReportMode()
{
    // Outside report mode there is nothing to end.
    if (!m_reportMode)
        return;
    delete m_reportLine;
    m_reportMode = false;
    clearReportPoints();
}

void MarkerAll::setTexts(const QString &time, double value, const QString &range)
{
    m_nameText = m_channelName;
    m_timeText = time;
    m_valueText = formatTrackedValue(value, m_unit);
    m_rangeText = range;
}

QString MarkerAll::snapText(int index, const QPointF &s)
{
    // The range code is read at the sample's index; indexes beyond the codes show "---".
    const QString range = index < m_rangeCodes.size() ? ::rangeText(m_rangeCodes.at(index)) : QStringLiteral("---");
    QString tip;
    // After a report point, the tip gives the distance to it.
    if (m_referenceTime != -1.0) {
        const double distance = std::fabs(s.x() - m_referenceTime);
        tip = m_secondsMode ? formatSeconds(distance) : formatDuration(distance);
    }
    setTexts(m_secondsMode ? formatSeconds(s.x()) : formatAbsoluteTime(s.x()), s.y(), range);
    return tip;
}

void MarkerAll::emitReportPoint(double x, double y)
{
    // The report takes the value as the row shows it, digits and unit.
    emit sendTimeAndValue(m_index, timeText(x), formatTrackedValue(y, m_unit));
}

void MarkerAll::clicked(evplot::QwtPlot *p, const QPointF &s)
{
    if (m_reportMode) {
        auto *point = newVLine(Qt::darkBlue);
        m_reportMarkers.append(point);
        point->setSymbol(vlineSymbol(Qt::darkBlue, 2 * p->height()));
        // The label is the point's number, counted after the append: the third point reads "3".
        // After clearReportPoints() the numbering starts again at 1.
        QwtText label(QString::number(m_reportMarkers.size()));
        QFont font;
        font.setWeight(75);
        font.setPointSize(15);
        font.setStyleHint(QFont::TypeWriter);
        label.setFont(font);
        label.setBackgroundBrush(QBrush(Qt::green, Qt::SolidPattern));
        point->setLabel(label);
        point->setLabelAlignment(Qt::AlignVCenter);
        // The number sits just below the canvas's top edge: ten units below
        // the top of axis 0 would leave a small-ranged axis's canvas.
        const double top = p->transform(0, upperBound(p, 0));
        // For example, if the top maps to pixel 0, the label sits at pixel 12 converted back to
        // axis 0.
        point->setValue(s.x(), p->invTransform(0, int(top) + 12));
        point->attach(p);
        p->replot();
        // Later tips measure from this newest report point.
        m_referenceTime = s.x();
    }
    // The time and value are emitted on every click, in report mode or not.
    emitReportPoint(s.x(), s.y());
}
