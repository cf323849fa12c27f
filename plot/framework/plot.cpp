/*
 * Builds a plot widget from a title label, forty scale widgets, a canvas and an optional legend,
 * with per-axis scaling state kept in AxisData records. Setters change that state and call
 * autoRefresh, which replots only while auto-replot is on. replot runs updateAxes, which gathers
 * item bounds, divides each scale and passes the divisions to the scale widgets and to the items.
 * It then flushes pending layout requests and redraws the canvas. updateLayout gets rectangles
 * from QwtPlotLayout and places the child widgets there. canvasMap combines an axis's division
 * with the geometry of its scale widget or the canvas into the pixel mapping that items draw with.
 */
#include "plot/framework/plot.h"

#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotlayout.h"
#include "plot/framework/plotscaledraw.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>
#include <qwt_dyngrid_layout.h>
#include <qwt_legend.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

namespace evplot {

// Per-axis state: bounds and step used when not autoscaling, tick limits, and the cached division
// with its validity. The record owns scaleEngine; scaleWidget is a child widget of the plot.
struct QwtPlot::AxisData
{
    bool isEnabled = false;
    bool doAutoScale = true;
    double minValue = 0.0;
    double maxValue = 1000.0;
    double stepSize = 0.0;
    int maxMajor = 8;
    int maxMinor = 5;
    QwtScaleDiv scaleDiv;
    // Cleared by the setters that affect division; updateAxes divides again only while this is
    // false, so a division given through setAxisScaleDiv survives replots.
    bool scaleDivValid = false;
    QwtScaleEngine *scaleEngine = nullptr;
    QwtScaleWidget *scaleWidget = nullptr;
};

class QwtPlot::PrivateData
{
public:
    // QPointer fields read as null once their widget is destroyed, for example a legend deleted
    // elsewhere.
    QPointer<QwtTextLabel> titleLabel;
    QPointer<QwtPlotCanvas> canvas;
    QPointer<QwtLegend> legend;
    // Owned by the plot and deleted in the destructor.
    QwtPlotLayout *layout = nullptr;
    bool autoReplot = false;
};

namespace {

// Ids fall into four bands of ten: 13 is a right scale, 25 a bottom one, 37 a top one.
QwtScaleDraw::Alignment alignmentOf(int axisId)
{
    if (axisId < 10)
        return QwtScaleDraw::LeftScale;
    if (axisId < 20)
        return QwtScaleDraw::RightScale;
    if (axisId < 30)
        return QwtScaleDraw::BottomScale;
    return QwtScaleDraw::TopScale;
}

// Completes object names of the form QwtPlotAxis[12]_YRight for id 12.
const char *groupEnding(int axisId)
{
    if (axisId < 10)
        return "]_YLeft";
    if (axisId < 20)
        return "]_YRight";
    if (axisId < 30)
        return "]_XBottom";
    return "]_XTop";
}

bool finiteRect(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

QwtPlot::QwtPlot(QWidget *parent)
    : QFrame(parent)
    , d_data(new PrivateData)
{
    d_data->layout = new QwtPlotLayout;
    d_data->autoReplot = false;

    // The title text starts empty, so updateLayout keeps the label hidden until a title is set.
    d_data->titleLabel = new QwtTextLabel(this);
    d_data->titleLabel->setObjectName("QwtPlotTitle");
    d_data->titleLabel->setFont(QFont(fontInfo().family(), 14, QFont::Bold));
    QwtText text;
    text.setRenderFlags(Qt::AlignCenter | Qt::TextWordWrap);
    d_data->titleLabel->setText(text);

    // Every axis gets its widget up front; updateLayout hides the ones that are not enabled.
    for (int axisId = 0; axisId < axisCnt; ++axisId) {
        AxisData *d = new AxisData;
        m_axisData[axisId] = d;
        d->scaleWidget = new QwtScaleWidget(alignmentOf(axisId), this);
        d->scaleWidget->setScaleDraw(new QwtValueScaleDraw);
        d->scaleWidget->setObjectName(QString("QwtPlotAxis[%1%2").arg(axisId).arg(groupEnding(axisId)));
    }

    for (int axisId = 0; axisId < axisCnt; ++axisId) {
        AxisData *d = m_axisData[axisId];
        // The second pass styles each widget and gives each axis its own linear engine, which the
        // destructor deletes.
        d->scaleWidget->setFont(QFont(fontInfo().family(), 10));
        d->scaleWidget->setMargin(2);
        QwtText title = d->scaleWidget->title();
        title.setFont(QFont(fontInfo().family(), 12, QFont::Bold));
        d->scaleWidget->setTitle(title);
        d->scaleEngine = new QwtLinearScaleEngine;
    }

    for (int axisId = 0; axisId < axisCnt; ++axisId)
        m_axisData[axisId]->isEnabled = false;
    // By default only the first left y axis and the first bottom x axis are shown.
    m_axisData[yLeft]->isEnabled = true;
    m_axisData[xBottom]->isEnabled = true;

    d_data->canvas = new QwtPlotCanvas(this);
    d_data->canvas->setObjectName("QwtPlotCanvas");
    d_data->canvas->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    d_data->canvas->setLineWidth(2);

    // No legend exists yet, so this returns at once; it matters again when insertLegend adds one.
    updateTabOrder();
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    resize(200, 200);
}

QwtPlot::~QwtPlot()
{
    // Items are detached before the axis records and layout are deleted, with autoDelete() passed
    // on to that call.
    detachItems(QwtPlotItem::Rtti_PlotItem, autoDelete());
    delete d_data->layout;
    // Scale widgets are not deleted here; as children of the plot, Qt deletes them with it.
    for (AxisData *d : m_axisData) {
        delete d->scaleEngine;
        delete d;
    }
    delete d_data;
}

QwtPlotCanvas *QwtPlot::canvas() { return d_data->canvas; }
const QwtPlotCanvas *QwtPlot::canvas() const { return d_data->canvas; }
QwtPlotLayout *QwtPlot::plotLayout() { return d_data->layout; }
const QwtPlotLayout *QwtPlot::plotLayout() const { return d_data->layout; }
QwtTextLabel *QwtPlot::titleLabel() { return d_data->titleLabel; }
const QwtTextLabel *QwtPlot::titleLabel() const { return d_data->titleLabel; }
QwtLegend *QwtPlot::legend() { return d_data->legend; }
const QwtLegend *QwtPlot::legend() const { return d_data->legend; }

void QwtPlot::setTitle(const QString &title)
{
    // Unchanged text does nothing, so no layout pass runs.
    if (title != d_data->titleLabel->text().text()) {
        QwtText text = d_data->titleLabel->text();
        // The existing QwtText is edited, so the font and render flags set in the constructor
        // survive.
        text.setText(title, QwtText::AutoText);
        d_data->titleLabel->setText(text);
        updateLayout();
    }
}

QwtText QwtPlot::title() const { return d_data->titleLabel->text(); }

void QwtPlot::setCanvasBackground(const QBrush &brush)
{
    QPalette pal = d_data->canvas->palette();
    // All three colour groups get the brush, so the canvas looks the same when the window is
    // inactive or the plot is disabled.
    pal.setBrush(QPalette::Active, QPalette::Window, brush);
    pal.setBrush(QPalette::Inactive, QPalette::Window, brush);
    pal.setBrush(QPalette::Disabled, QPalette::Window, brush);
    d_data->canvas->setPalette(pal);
}

void QwtPlot::insertLegend(QwtLegend *legend, LegendPosition pos, double ratio)
{
    // The position is stored even for the same legend, so a call with the current legend simply
    // moves it.
    d_data->layout->setLegendPosition(pos, ratio);

    if (legend != d_data->legend) {
        // Only a legend parented by the plot is deleted; any other belongs to its caller.
        if (d_data->legend && d_data->legend->parent() == this)
            delete d_data->legend;
        d_data->legend = legend;

        if (legend) {
            // An external legend keeps its parent; any other legend becomes a child so
            // updateLayout can place it.
            if (pos != ExternalLegend && legend->parent() != this)
                legend->setParent(this);

            connect(legend, &QwtLegend::clicked, this, &QwtPlot::legendItemClicked);
            connect(legend, &QwtLegend::checked, this, &QwtPlot::legendItemChecked);

            // Each existing item is handed the new legend so it can add its entries.
            for (QwtPlotItem *item : itemList())
                item->updateLegend(legend);

            if (auto *tl = qobject_cast<QwtDynGridLayout *>(legend->contentsWidget()->layout())) {
                // Left and right legends stack in one column; 0 leaves the number of columns open.
                tl->setMaxColumns((pos == LeftLegend || pos == RightLegend) ? 1 : 0);
            }
        }
        updateTabOrder();
    }
    // Layout runs even when only the position or the ratio changed.
    updateLayout();
}

QwtPlotItem *QwtPlot::legendItemOf(const QVariant &itemInfo) const
{
    if (!itemInfo.canConvert<QwtPlotItem *>())
        return nullptr;
    QwtPlotItem *item = itemInfo.value<QwtPlotItem *>();
    // The legend may report an entry whose item left the plot meanwhile.
    return itemList().contains(item) ? item : nullptr;
}

void QwtPlot::legendItemClicked(const QVariant &itemInfo, int)
{
    if (QwtPlotItem *item = legendItemOf(itemInfo))
        emit legendClicked(item);
}

void QwtPlot::legendItemChecked(const QVariant &itemInfo, bool on, int)
{
    if (QwtPlotItem *item = legendItemOf(itemInfo))
        emit legendChecked(item, on);
}

// --- axes ------------------------------------------------------------------

QwtScaleWidget *QwtPlot::axisWidget(int axisId)
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleWidget : nullptr;
}

const QwtScaleWidget *QwtPlot::axisWidget(int axisId) const
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleWidget : nullptr;
}

QwtScaleEngine *QwtPlot::axisScaleEngine(int axisId)
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleEngine : nullptr;
}

const QwtScaleEngine *QwtPlot::axisScaleEngine(int axisId) const
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleEngine : nullptr;
}

bool QwtPlot::axisEnabled(int axisId) const { return axisValid(axisId) && m_axisData[axisId]->isEnabled; }
bool QwtPlot::axisAutoScale(int axisId) const { return axisValid(axisId) && m_axisData[axisId]->doAutoScale; }

const QwtScaleDiv *QwtPlot::axisScaleDiv(int axisId) const
{
    return axisValid(axisId) ? &m_axisData[axisId]->scaleDiv : nullptr;
}

bool QwtPlot::axisScaleDivValid(int axisId) const
{
    return axisValid(axisId) && m_axisData[axisId]->scaleDivValid;
}

double QwtPlot::axisStepSize(int axisId) const { return axisValid(axisId) ? m_axisData[axisId]->stepSize : 0.0; }
int QwtPlot::axisMaxMajor(int axisId) const { return axisValid(axisId) ? m_axisData[axisId]->maxMajor : 0; }
int QwtPlot::axisMaxMinor(int axisId) const { return axisValid(axisId) ? m_axisData[axisId]->maxMinor : 0; }

QwtText QwtPlot::axisTitle(int axisId) const
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleWidget->title() : QwtText();
}

QwtInterval QwtPlot::axisInterval(int axisId) const
{
    // An invalid id answers 0..-1, an interval whose maximum lies below its minimum and so counts
    // as invalid.
    if (!axisValid(axisId))
        return QwtInterval(0.0, -1.0);
    const QwtScaleDiv &div = m_axisData[axisId]->scaleDiv;
    return QwtInterval(div.lowerBound(), div.upperBound());
}

const QwtScaleDraw *QwtPlot::axisScaleDraw(int axisId) const
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleWidget->scaleDraw() : nullptr;
}

QwtScaleDraw *QwtPlot::axisScaleDraw(int axisId)
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleWidget->scaleDraw() : nullptr;
}

QFont QwtPlot::axisFont(int axisId) const
{
    return axisValid(axisId) ? m_axisData[axisId]->scaleWidget->font() : QFont();
}

void QwtPlot::enableAxis(int axisId, bool on)
{
    // Only a real change triggers a layout pass.
    if (axisValid(axisId) && on != m_axisData[axisId]->isEnabled) {
        m_axisData[axisId]->isEnabled = on;
        updateLayout();
    }
}

void QwtPlot::setAxisAutoScale(int axisId, bool on)
{
    if (axisValid(axisId) && m_axisData[axisId]->doAutoScale != on) {
        m_axisData[axisId]->doAutoScale = on;
        autoRefresh();
    }
}

void QwtPlot::setAxisScale(int axisId, double min, double max, double stepSize)
{
    if (!axisValid(axisId))
        return;
    AxisData &d = *m_axisData[axisId];
    // Fixed bounds turn autoscaling off and mark the division stale, so the next updateAxes
    // divides min..max with this step.
    d.doAutoScale = false;
    d.scaleDivValid = false;
    d.minValue = min;
    d.maxValue = max;
    d.stepSize = stepSize;
    autoRefresh();
}

void QwtPlot::setAxisScaleDiv(int axisId, const QwtScaleDiv &scaleDiv)
{
    if (!axisValid(axisId))
        return;
    AxisData &d = *m_axisData[axisId];
    // The division is taken as given and marked valid, so updateAxes neither autoscales nor
    // divides this axis again.
    d.doAutoScale = false;
    d.scaleDiv = scaleDiv;
    d.scaleDivValid = true;
    autoRefresh();
}

void QwtPlot::setAxisScaleDraw(int axisId, QwtScaleDraw *scaleDraw)
{
    if (!axisValid(axisId))
        return;
    m_axisData[axisId]->scaleWidget->setScaleDraw(scaleDraw);
    autoRefresh();
}

void QwtPlot::setAxisScaleEngine(int axisId, QwtScaleEngine *scaleEngine)
{
    // A null engine or the current one is ignored; otherwise the old engine is deleted and the
    // axis takes ownership of the new one.
    if (!axisValid(axisId) || !scaleEngine || scaleEngine == m_axisData[axisId]->scaleEngine)
        return;
    AxisData &d = *m_axisData[axisId];
    delete d.scaleEngine;
    d.scaleEngine = scaleEngine;
    d.scaleWidget->setTransformation(scaleEngine->transformation());
    d.scaleDivValid = false;
    autoRefresh();
}

void QwtPlot::setAxisMaxMajor(int axisId, int maxMajor)
{
    if (!axisValid(axisId))
        return;
    // Clamped to 1..10000, so 0 becomes 1; a value that is unchanged after clamping does nothing.
    maxMajor = qBound(1, maxMajor, 10000);
    AxisData &d = *m_axisData[axisId];
    if (maxMajor != d.maxMajor) {
        d.maxMajor = maxMajor;
        d.scaleDivValid = false;
        autoRefresh();
    }
}

void QwtPlot::setAxisMaxMinor(int axisId, int maxMinor)
{
    if (!axisValid(axisId))
        return;
    // Clamped to 0..100, with unchanged values ignored as above.
    maxMinor = qBound(0, maxMinor, 100);
    AxisData &d = *m_axisData[axisId];
    if (maxMinor != d.maxMinor) {
        d.maxMinor = maxMinor;
        d.scaleDivValid = false;
        autoRefresh();
    }
}

void QwtPlot::setAxisTitle(int axisId, const QString &title)
{
    if (!axisValid(axisId))
        return;
    QwtScaleWidget *w = m_axisData[axisId]->scaleWidget;
    QwtText text = w->title();
    // Only the text changes; the font and flags set in the constructor remain.
    if (text.text() != title) {
        text.setText(title);
        w->setTitle(text);
    }
}

void QwtPlot::setAxisFont(int axisId, const QFont &font)
{
    if (axisValid(axisId))
        m_axisData[axisId]->scaleWidget->setFont(font);
}

double QwtPlot::transform(int axisId, double value) const
{
    // Both go through canvasMap, so they use the geometry from the latest layout pass.
    return axisValid(axisId) ? canvasMap(axisId).transform(value) : 0.0;
}

double QwtPlot::invTransform(int axisId, int pos) const
{
    return axisValid(axisId) ? canvasMap(axisId).invTransform(pos) : 0.0;
}

QwtScaleMap QwtPlot::canvasMap(int axisId) const
{
    QwtScaleMap map;
    // The tools pass their ids on unchecked; an unknown one gets the default map.
    if (!d_data->canvas || !axisValid(axisId))
        return map;

    const AxisData &d = *m_axisData[axisId];
    map.setTransformation(d.scaleEngine->transformation());
    // The scale interval comes from the current division, that is from the last updateAxes or
    // setAxisScaleDiv, not from minValue and maxValue.
    map.setScaleInterval(d.scaleDiv.lowerBound(), d.scaleDiv.upperBound());

    // An enabled axis maps through its scale widget, so items line up with the ticks: the widget's
    // extent minus its border distances, moved into canvas coordinates.
    if (d.isEnabled) {
        const QwtScaleWidget *s = d.scaleWidget;
        if (!isXAxis(axisId)) {
            // For example, a widget at y 40 with start border 5 over a canvas at y 30 gives y =
            // 15.
            const double y = s->y() + s->startBorderDist() - d_data->canvas->y();
            const double h = s->height() - s->startBorderDist() - s->endBorderDist();
            // Pixel y grows downward, so the lower bound maps to y + h and the upper bound to y.
            map.setPaintInterval(y + h, y);
        } else {
            const double x = s->x() + s->startBorderDist() - d_data->canvas->x();
            const double w = s->width() - s->startBorderDist() - s->endBorderDist();
            map.setPaintInterval(x, x + w);
        }
    } else {
        // A hidden axis spans the canvas contents, inset by the layout's margin unless the canvas
        // is aligned to the scales.
        const int margin = plotLayout()->alignCanvasToScales() ? 0 : plotLayout()->canvasMargin(axisId);
        const QRect &canvasRect = d_data->canvas->contentsRect();
        if (!isXAxis(axisId)) {
            map.setPaintInterval(canvasRect.bottom() - margin, canvasRect.top() + margin);
        } else {
            map.setPaintInterval(canvasRect.left() + margin, canvasRect.right() - margin);
        }
    }
    return map;
}

// --- refresh ---------------------------------------------------------------

void QwtPlot::setAutoReplot(bool on) { d_data->autoReplot = on; }
bool QwtPlot::autoReplot() const { return d_data->autoReplot; }

void QwtPlot::autoRefresh()
{
    if (d_data->autoReplot)
        replot();
}

void QwtPlot::updateAxes()
{
    // One interval per axis id, invalid by default; each qualifying item widens the intervals of
    // its two axes.
    QwtInterval intv[axisCnt];

    for (const QwtPlotItem *item : itemList()) {
        if (!item->testItemAttribute(QwtPlotItem::AutoScale) || !item->isVisible())
            continue;
        const int xa = item->xAxis(), ya = item->yAxis();
        // An item counts when either of its axes autoscales; both of its intervals are widened,
        // but only autoscaled axes use theirs below.
        if (!axisAutoScale(xa) && !axisAutoScale(ya))
            continue;
        const QRectF rect = item->boundingRect();
        // NaN or infinite edges would poison the whole axis.
        if (!finiteRect(rect))
            continue;
        // A negative extent widens nothing on that axis; a rect at (2, 5) with width 3 and height
        // -1 widens x to include 2..5 and leaves y alone.
        if (rect.width() >= 0.0)
            intv[xa] |= QwtInterval(rect.left(), rect.left() + rect.width());
        if (rect.height() >= 0.0)
            intv[ya] |= QwtInterval(rect.top(), rect.top() + rect.height());
    }

    for (int axisId = 0; axisId < axisCnt; ++axisId) {
        AxisData &d = *m_axisData[axisId];
        double minValue = d.minValue;
        double maxValue = d.maxValue;
        double stepSize = d.stepSize;

        // Autoscaling applies only when some item supplied bounds; otherwise the axis keeps a
        // valid division or divides its fixed min and max.
        if (d.doAutoScale && intv[axisId].isValid()) {
            d.scaleDivValid = false;
            minValue = intv[axisId].minValue();
            maxValue = intv[axisId].maxValue();
            // autoScale may widen minValue and maxValue and set stepSize in place.
            d.scaleEngine->autoScale(d.maxMajor, minValue, maxValue, stepSize);
        }
        if (!d.scaleDivValid) {
            d.scaleDiv = d.scaleEngine->divideScale(minValue, maxValue, d.maxMajor, d.maxMinor, stepSize);
            d.scaleDivValid = true;
        }

        QwtScaleWidget *scaleWidget = d.scaleWidget;
        // Qwt 6.1 splits 6.0's setScaleDiv(transformation, div); only hand over
        // a transformation when there is one, as each call lays the widget out.
        QwtTransform *transformation = d.scaleEngine->transformation();
        if (transformation || scaleWidget->scaleDraw()->scaleMap().transformation())
            scaleWidget->setTransformation(transformation);
        scaleWidget->setScaleDiv(d.scaleDiv);

        int startDist, endDist;
        scaleWidget->getBorderDistHint(startDist, endDist);
        // Border distances come from the widget's own hint so end labels fit; canvasMap reads them
        // back to build the mapping.
        scaleWidget->setBorderDist(startDist, endDist);
    }

    // Every item, hidden ones included, receives the divisions of its axes.
    for (QwtPlotItem *item : itemList()) {
        const QwtScaleDiv *xDiv = axisScaleDiv(item->xAxis());
        const QwtScaleDiv *yDiv = axisScaleDiv(item->yAxis());
        item->updateScaleDiv(*xDiv, *yDiv);
    }
}

void QwtPlot::replot()
{
    // Auto-replot is off during the update, so anything that reaches autoRefresh meanwhile does
    // not start a nested replot.
    const bool doAutoReplot = autoReplot();
    setAutoReplot(false);
    updateAxes();
    // Scale widgets may have asked for a new layout; lay out before drawing.
    QApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    if (d_data->canvas)
        d_data->canvas->replot();
    setAutoReplot(doAutoReplot);
}

void QwtPlot::updateLayout()
{
    // The layout computes all rectangles from the contents rect before any widget is moved.
    d_data->layout->activate(this, contentsRect());

    const QRect titleRect = d_data->layout->titleRect().toRect();
    QRect scaleRect[axisCnt];
    for (int axisId = 0; axisId < axisCnt; ++axisId)
        scaleRect[axisId] = d_data->layout->scaleRect(axisId).toRect();
    const QRect legendRect = d_data->layout->legendRect().toRect();
    const QRect canvasRect = d_data->layout->canvasRect().toRect();

    if (!d_data->titleLabel->text().isEmpty()) {
        d_data->titleLabel->setGeometry(titleRect);
        if (!d_data->titleLabel->isVisibleTo(this))
            d_data->titleLabel->show();
    } else {
        d_data->titleLabel->hide();
    }

    for (int axisId = 0; axisId < axisCnt; ++axisId) {
        QwtScaleWidget *w = m_axisData[axisId]->scaleWidget;
        if (!axisEnabled(axisId)) {
            w->hide();
            continue;
        }
        w->setGeometry(scaleRect[axisId]);
        if (isXAxis(axisId)) {
            // x scales reach into the y scale columns; show them only where
            // no y scale stands.
            QRegion region(scaleRect[axisId]);
            // Ids 0..19 are exactly the y axes.
            for (int yId = 0; yId < 20; ++yId) {
                if (axisEnabled(yId))
                    region = region.subtracted(QRegion(scaleRect[yId]));
            }
            // A mask is in widget coordinates, so the region is shifted by the widget's own
            // origin.
            region.translate(-int(d_data->layout->scaleRect(axisId).x()), -scaleRect[axisId].top());
            w->setMask(region);
        }
        if (!w->isVisibleTo(this))
            w->show();
    }

    // An external legend is placed by its owner, not here.
    if (d_data->legend && d_data->layout->legendPosition() != ExternalLegend) {
        if (!d_data->legend->isEmpty()) {
            d_data->legend->setGeometry(legendRect);
            d_data->legend->show();
        } else {
            d_data->legend->hide();
        }
    }

    // canvasMap reads the canvas geometry, so maps are current only after this.
    d_data->canvas->setGeometry(canvasRect);
}

void QwtPlot::drawCanvas(QPainter *painter)
{
    // Maps are built for all forty ids, so each item can index them by its own axis ids.
    QwtScaleMap maps[axisCnt];
    for (int axisId = 0; axisId < axisCnt; ++axisId)
        maps[axisId] = canvasMap(axisId);
    drawItems(painter, d_data->canvas->contentsRect(), maps);
}

void QwtPlot::drawItems(QPainter *painter, const QRectF &canvasRect, const QwtScaleMap maps[axisCnt]) const
{
    for (const QwtPlotItem *item : itemList()) {
        if (!item || !item->isVisible())
            continue;
        // Each item draws in a saved painter state, so pens, clips or hints it sets do not reach
        // the next item.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, item->testRenderHint(QwtPlotItem::RenderAntialiased));
        item->draw(painter, maps[item->xAxis()], maps[item->yAxis()], canvasRect);
        painter->restore();
    }
}

QSize QwtPlot::sizeHint() const
{
    int dw = 0, dh = 0;
    // Each enabled axis asks 40 pixels per major interval beyond its minimum; six major ticks on a
    // y axis with minimum height 150 add (6 - 1) * 40 - 150 = 50 to the height.
    for (int axisId = 0; axisId < axisCnt; ++axisId) {
        if (!axisEnabled(axisId))
            continue;
        const QwtScaleWidget *scaleWidget = axisWidget(axisId);
        const QwtScaleDiv &scaleDiv = scaleWidget->scaleDraw()->scaleDiv();
        const int majCnt = scaleDiv.ticks(QwtScaleDiv::MajorTick).count();
        if (!isXAxis(axisId)) {
            const int hDiff = (majCnt - 1) * 40 - scaleWidget->minimumSizeHint().height();
            dh = qMax(dh, hDiff);
        } else {
            const int wDiff = (majCnt - 1) * 40 - scaleWidget->minimumSizeHint().width();
            dw = qMax(dw, wDiff);
        }
    }
    return minimumSizeHint() + QSize(dw, dh);
}

QSize QwtPlot::minimumSizeHint() const
{
    QSize hint = d_data->layout->minimumSizeHint(this);
    // The frame is added on both sides in each direction.
    hint += QSize(2 * frameWidth(), 2 * frameWidth());
    return hint;
}

bool QwtPlot::event(QEvent *event)
{
    // The base class handles the event first; a polish request then triggers the first replot, and
    // a layout request places the children again.
    const bool ok = QFrame::event(event);
    switch (event->type()) {
    case QEvent::PolishRequest: replot(); break;
    case QEvent::LayoutRequest: updateLayout(); break;
    default: break;
    }
    return ok;
}

void QwtPlot::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateLayout();
}

void QwtPlot::updateTabOrder()
{
    QwtPlotCanvas *canvas = d_data->canvas;
    QwtLegend *legend = d_data->legend;
    // There is no order to fix without a focusable canvas or a shown, non-empty legend inside the
    // plot.
    if (!canvas || canvas->focusPolicy() == Qt::NoFocus || !legend ||
        d_data->layout->legendPosition() == ExternalLegend || legend->isEmpty())
        return;

    // The canvas comes before the legend in tab order when the legend sits below it or to its
    // right.
    const bool canvasFirst = d_data->layout->legendPosition() == BottomLegend ||
                             d_data->layout->legendPosition() == RightLegend;
    auto isLegendItem = [legend](const QWidget *w) {
        return w->focusPolicy() != Qt::NoFocus && w->parentWidget() == legend->contentsWidget();
    };

    QWidget *previous = nullptr;
    QWidget *w = canvas;
    // The focus chain is walked from the canvas around to itself, looking for the focusable
    // widgets inside the legend.
    if (canvasFirst) {
        // the widget just before the first legend item
        QWidget *last = canvas;
        while ((w = w->nextInFocusChain()) != canvas) {
            if (isLegendItem(w)) {
                previous = last;
                break;
            }
            last = w;
        }
    } else {
        // the last legend item of the first run of them
        bool inRun = false;
        while ((w = w->nextInFocusChain()) != canvas) {
            if (isLegendItem(w)) {
                previous = w;
                inRun = true;
            } else if (inRun) {
                break;
            }
        }
    }
    // setTabOrder puts the canvas right after previous: before the first legend entry, or after
    // the last entry of the first run.
    if (previous && previous != canvas)
        setTabOrder(previous, canvas);
}

} // namespace evplot
