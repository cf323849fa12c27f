/*
 * Gives plot items their shared state and their link to a plot, keeps a plot's items ordered by z,
 * and builds legend entries and wrapped tooltips. Setters report changes through itemChanged,
 * which refreshes the item's legend entry and asks the attached plot to refresh. attach moves an
 * item between plots through the plot's attachItem, which inserts and removes by z, so z must keep
 * its old value while the item is being removed. Series items draw every sample by default, and
 * toolTipLines breaks long titles for the legend tooltip.
 */
#include "plot/framework/plotitem.h"
#include "plot/framework/attributeflags.h"

#include "plot/framework/plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>
#include <qwt_graphic.h>
#include <qwt_legend.h>
#include <qwt_legend_data.h>

namespace evplot {

// Per-item state behind the pointer. A new item is visible, has no attributes or hints, sits at z
// 0 on the xBottom and yLeft axes, and is attached to no plot.
class QwtPlotItem::PrivateData
{
public:
    QwtPlot *plot = nullptr;
    bool isVisible = true;
    int attributes = 0;
    int renderHints = 0;
    double z = 0.0;
    int xAxis = QwtPlot::xBottom;
    int yAxis = QwtPlot::yLeft;
    QwtText title;
};

QwtPlotItem::QwtPlotItem(const QwtText &title)
    : d_data(new PrivateData)
{
    d_data->title = title;
}

QwtPlotItem::~QwtPlotItem()
{
    // Detaching first removes the item from the plot's list and legend while its data still
    // exists, so the plot keeps no pointer to a deleted item.
    attach(nullptr);
    delete d_data;
}

void QwtPlotItem::attach(QwtPlot *plot)
{
    // Attaching again to the same plot returns early, so the item is never listed twice.
    if (plot == d_data->plot)
        return;

    if (QwtPlot *old = d_data->plot) {
        // An empty data list makes the legend drop the entry keyed by this item.
        if (QwtLegend *legend = old->legend())
            legend->updateLegend(QVariant::fromValue(this), QList<QwtLegendData>());
        // Removal comes before the pointer changes, because the plot finds the item by its current
        // z.
        old->attachItem(this, false);
        if (old->autoReplot())
            old->update();
    }

    // The pointer is set before itemChanged, so the legend update and the refresh go to the new
    // plot.
    d_data->plot = plot;
    if (plot) {
        plot->attachItem(this, true);
        itemChanged();
    }
}

QwtPlot *QwtPlotItem::plot() const { return d_data->plot; }

void QwtPlotItem::setTitle(const QString &title) { setTitle(QwtText(title)); }

void QwtPlotItem::setTitle(const QwtText &title)
{
    if (d_data->title != title) {
        d_data->title = title;
        itemChanged();
    }
}

const QwtText &QwtPlotItem::title() const { return d_data->title; }

void QwtPlotItem::setItemAttribute(ItemAttribute attribute, bool on)
{
    if (setAttributeFlag(d_data->attributes, attribute, on))
        itemChanged();
}

bool QwtPlotItem::testItemAttribute(ItemAttribute attribute) const
{
    return d_data->attributes & attribute;
}

void QwtPlotItem::setRenderHint(RenderHint hint, bool on)
{
    if (setAttributeFlag(d_data->renderHints, hint, on))
        itemChanged();
}

bool QwtPlotItem::testRenderHint(RenderHint hint) const { return d_data->renderHints & hint; }

double QwtPlotItem::z() const { return d_data->z; }

void QwtPlotItem::setZ(double z)
{
    if (d_data->z == z)
        return;
    // Re-inserting puts the item after all items of the new z.
    QwtPlot *plot = d_data->plot;
    // The item leaves the list while z still has its old value, because removal starts searching
    // at the first item of that z. With the new z the search could miss the item and leave it
    // listed.
    if (plot)
        plot->attachItem(this, false);
    d_data->z = z;
    if (plot)
        plot->attachItem(this, true);
    itemChanged();
}

void QwtPlotItem::setVisible(bool on)
{
    if (on != d_data->isVisible) {
        d_data->isVisible = on;
        itemChanged();
    }
}

bool QwtPlotItem::isVisible() const { return d_data->isVisible; }

void QwtPlotItem::setAxes(int xAxis, int yAxis)
{
    // Subtracting xBottom and comparing as unsigned checks xBottom through xBottom + 19 in one
    // test: an id below xBottom wraps to a huge number and fails. The y test works the same way,
    // so -1 becomes 4294967295 and is ignored. itemChanged runs even when neither id was taken.
    if (unsigned(xAxis - QwtPlot::xBottom) <= 19u)
        d_data->xAxis = xAxis;
    if (unsigned(yAxis) <= 19u)
        d_data->yAxis = yAxis;
    itemChanged();
}

int QwtPlotItem::xAxis() const { return d_data->xAxis; }
int QwtPlotItem::yAxis() const { return d_data->yAxis; }

void QwtPlotItem::itemChanged()
{
    // A detached item has no legend or plot to update, so nothing happens.
    if (QwtPlot *plot = d_data->plot) {
        if (plot->legend())
            updateLegend(plot->legend());
        plot->autoRefresh();
    }
}

int QwtPlotItem::rtti() const { return Rtti_PlotItem; }

// A rectangle of negative size is invalid, which tells callers that the base item has no extent.
QRectF QwtPlotItem::boundingRect() const { return QRectF(1.0, 1.0, -2.0, -2.0); }

void QwtPlotItem::updateScaleDiv(const QwtScaleDiv &, const QwtScaleDiv &) {}

QSize QwtPlotItem::legendIdentifierSize() const { return QSize(8, 8); }

void QwtPlotItem::updateLegend(QwtLegend *legend) const
{
    if (!legend)
        return;
    // The const_cast gives the key the non-const pointer type declared as a metatype. attach uses
    // the same key to remove the entry.
    const QVariant itemInfo = QVariant::fromValue(const_cast<QwtPlotItem *>(this));
    // Without the Legend attribute no icon or title is built. An existing entry is emptied, and
    // only when one exists.
    if (!testItemAttribute(Legend)) {
        // The library's legend hides the entry and deletes it later.
        if (legend->legendWidget(itemInfo))
            legend->updateLegend(itemInfo, QList<QwtLegendData>());
        return;
    }

    const QSize size = legendIdentifierSize();
    QwtGraphic icon;
    icon.setDefaultSize(size);
    // RenderPensUnscaled keeps line widths fixed when the legend scales the icon.
    icon.setRenderHint(QwtGraphic::RenderPensUnscaled, true);
    {
        // The painter lives in its own block so that it ends, finishing the recording, before the
        // icon is copied into the legend data.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing, testRenderHint(RenderAntialiased));
        drawLegendIdentifier(&painter, QRectF(0, 0, size.width(), size.height()));
    }

    // A long title would take the legend's share of the plot's width from the
    // canvas and squeeze the x labels: it is cut short, whole in the tooltip.
    const QwtText title = d_data->title;
    QwtText shown = title;
    // Markup would be cut in the middle of a tag: rich titles stay whole.
    if (!title.text().isEmpty() && !Qt::mightBeRichText(title.text())) {
        // The width is measured in the font the title will be drawn with: its own font when it
        // carries one, else the legend's. With legendTitleChars 32 and an average character width
        // of 7 pixels, a title wider than 224 pixels loses its middle to an ellipsis.
        const QFont font = title.testPaintAttribute(QwtText::PaintUsingTextFont) ? title.font() : legend->font();
        const QFontMetrics metrics(font);
        shown.setText(metrics.elidedText(title.text(), Qt::ElideMiddle, legendTitleChars * metrics.averageCharWidth()));
    }

    QwtLegendData data;
    data.setValue(QwtLegendData::TitleRole, QVariant::fromValue(shown));
    data.setValue(QwtLegendData::IconRole, QVariant::fromValue(icon));
    legend->updateLegend(itemInfo, QList<QwtLegendData>() << data);
    if (QWidget *entry = legend->legendWidget(itemInfo))
        entry->setToolTip(shown.text() != title.text() ? toolTipLines(title.text()) : QString());
}

// ---------------------------------------------------------------------------

QwtPlotDict::QwtPlotDict() = default;

// Rtti_PlotItem matches every item, so a destroyed plot detaches all its items and deletes them
// when autoDelete is on.
QwtPlotDict::~QwtPlotDict() { detachItems(QwtPlotItem::Rtti_PlotItem, m_autoDelete); }

void QwtPlotDict::setAutoDelete(bool on) { m_autoDelete = on; }
bool QwtPlotDict::autoDelete() const { return m_autoDelete; }
const QwtPlotItemList &QwtPlotDict::itemList() const { return m_items; }

void QwtPlotDict::attachItem(QwtPlotItem *item, bool on)
{
    if (!item)
        return;
    auto byZ = [](double z, const QwtPlotItem *other) { return z < other->z(); };
    if (on) {
        // upper_bound puts the item after all items of equal z, so items of equal z keep their
        // attachment order. With z values 0, 0, 1, a new item of z 0 goes to index 2.
        auto pos = std::upper_bound(m_items.begin(), m_items.end(), item->z(), byZ);
        m_items.insert(pos, item);
    } else {
        // lower_bound jumps to the first item of the item's z, and the scan then compares
        // pointers. This finds the item only if its z is still the one it was inserted with.
        auto pos = std::lower_bound(m_items.begin(), m_items.end(), item->z(),
                                    [](const QwtPlotItem *other, double z) { return other->z() < z; });
        for (; pos != m_items.end(); ++pos) {
            if (*pos == item) {
                m_items.erase(pos);
                break;
            }
        }
    }
}

void QwtPlotDict::detachItems(int rtti, bool autoDelete)
{
    // The list is copied because attach(nullptr) erases from m_items during the loop.
    const QwtPlotItemList items = m_items;
    for (QwtPlotItem *item : items) {
        if (rtti == QwtPlotItem::Rtti_PlotItem || item->rtti() == rtti) {
            item->attach(nullptr);
            if (autoDelete)
                delete item;
        }
    }
}

// ---------------------------------------------------------------------------

QwtPlotAbstractSeriesItem::QwtPlotAbstractSeriesItem(const QwtText &title)
    : QwtPlotItem(title)
{
}

void QwtPlotAbstractSeriesItem::setOrientation(Qt::Orientation orientation)
{
    if (m_orientation != orientation) {
        m_orientation = orientation;
        itemChanged();
    }
}

Qt::Orientation QwtPlotAbstractSeriesItem::orientation() const { return m_orientation; }

void QwtPlotAbstractSeriesItem::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                     const QRectF &canvasRect) const
{
    // 0 and -1 ask for the whole series, from the first sample to the last.
    drawSeries(painter, xMap, yMap, canvasRect, 0, -1);
}

QString toolTipLines(const QString &text, int lineChars)
{
    // Below 2, the search would reach index -1 at i = 0, so the text is returned as it is.
    if (lineChars < 2)
        return text;
    QStringList lines;
    // Existing line breaks are kept, and each line is wrapped on its own.
    for (QString rest : text.split(QLatin1Char('\n'))) {
        while (rest.size() > lineChars) {
            // With no break character in the line's second half, the cut stays at lineChars and
            // splits the word.
            int cut = lineChars;
            // The search runs from the limit back to half of it, and the break falls after the
            // character found. With lineChars 10, "hello world again" breaks after the blank at
            // index 5, keeping "hello". "world again" then wraps again into "world" and "again",
            // giving three lines.
            for (int i = lineChars; i >= lineChars / 2; --i) {
                const QChar c = rest.at(i - 1);
                if (c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('/')
                    || c == QLatin1Char('.')) {
                    cut = i;
                    break;
                }
            }
            // A blank at the end of a line is only the break.
            const int kept = rest.at(cut - 1) == QLatin1Char(' ') ? cut - 1 : cut;
            lines << rest.left(kept);
            rest = rest.mid(cut);
        }
        lines << rest;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace evplot
