#ifndef EVPLOT_PLOTITEM_H
#define EVPLOT_PLOTITEM_H

// Plot items, the plot's z-ordered item dictionary and the series item bases
// of the forty-axis plot. The Qwt library exports classes of the same names,
// so everything here lives in namespace evplot.

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QSize>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>
#include <qwt_text.h>

class QPainter;
class QwtLegend;

namespace evplot {

class QwtPlot;
class QwtPlotItem;

typedef QList<QwtPlotItem *> QwtPlotItemList;

// What has a legend entry. Qwt 6.1 dropped this interface; the legend entry
// itself is made by the library's QwtLegend from the data we hand it.
class QwtLegendItemManager
{
public:
    virtual ~QwtLegendItemManager() {}
    virtual void updateLegend(QwtLegend *legend) const = 0;
    virtual void drawLegendIdentifier(QPainter *, const QRectF &) const {}
};

class QwtPlotItem : public QwtLegendItemManager
{
public:
    enum RttiValues { Rtti_PlotItem = 0, Rtti_PlotGrid = 1, Rtti_PlotMarker = 3, Rtti_PlotCurve = 4 };
    enum ItemAttribute { Legend = 1, AutoScale = 2 };
    enum RenderHint { RenderAntialiased = 1 };

    explicit QwtPlotItem(const QwtText &title = QwtText());
    ~QwtPlotItem() override;

    void attach(QwtPlot *plot);
    void detach() { attach(nullptr); }
    QwtPlot *plot() const;

    void setTitle(const QString &title);
    void setTitle(const QwtText &title);
    const QwtText &title() const;

    void setItemAttribute(ItemAttribute, bool on = true);
    bool testItemAttribute(ItemAttribute) const;
    void setRenderHint(RenderHint, bool on = true);
    bool testRenderHint(RenderHint) const;

    double z() const;
    void setZ(double z);

    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    virtual void setVisible(bool on);
    bool isVisible() const;

    // x must be a bottom or top axis (20..39), y a left or right axis (0..19);
    // each id is checked on its own and an unfit one is ignored.
    void setAxes(int xAxis, int yAxis);
    int xAxis() const;
    int yAxis() const;

    virtual void itemChanged();
    virtual int rtti() const;

    virtual void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                      const QRectF &canvasRect) const = 0;
    virtual QRectF boundingRect() const;
    virtual void updateScaleDiv(const QwtScaleDiv &xDiv, const QwtScaleDiv &yDiv);

    // The legend entry: the title, cut in the middle past legendTitleChars
    // average characters of the legend's font, with the whole title as its tooltip.
    void updateLegend(QwtLegend *legend) const override;
    static constexpr int legendTitleChars = 32;
    // Size of the identifier painted in front of the legend text.
    virtual QSize legendIdentifierSize() const;

private:
    Q_DISABLE_COPY(QwtPlotItem)
    class PrivateData;
    PrivateData *d_data;
};

class QwtPlotDict
{
public:
    QwtPlotDict();
    virtual ~QwtPlotDict();

    void setAutoDelete(bool on);
    bool autoDelete() const;

    // Items in drawing order: ascending z, equal z in the order of attachment.
    const QwtPlotItemList &itemList() const;

    // Detaches every item of the given rtti (0: every item), deleting it when asked.
    void detachItems(int rtti = QwtPlotItem::Rtti_PlotItem, bool autoDelete = true);

protected:
    void attachItem(QwtPlotItem *item, bool on);

private:
    friend class QwtPlotItem;
    Q_DISABLE_COPY(QwtPlotDict)
    QwtPlotItemList m_items;
    bool m_autoDelete = true;
};

class QwtPlotAbstractSeriesItem : public QwtPlotItem
{
public:
    explicit QwtPlotAbstractSeriesItem(const QwtText &title = QwtText());

    void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const;

    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;

    // from and to are sample indexes; to < 0 means the last sample.
    virtual void drawSeries(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                            const QRectF &canvasRect, int from, int to) const = 0;

private:
    Qt::Orientation m_orientation = Qt::Vertical;
};

template <typename T>
class QwtPlotSeriesItem : public QwtPlotAbstractSeriesItem
{
public:
    explicit QwtPlotSeriesItem(const QwtText &title = QwtText())
        : QwtPlotAbstractSeriesItem(title) {}
    ~QwtPlotSeriesItem() override { delete m_series; }

    // Takes ownership; the previous series is deleted.
    void setData(QwtSeriesData<T> *series)
    {
        if (m_series != series) {
            delete m_series;
            m_series = series;
            itemChanged();
        }
    }
    QwtSeriesData<T> *data() { return m_series; }
    const QwtSeriesData<T> *data() const { return m_series; }

    size_t dataSize() const { return m_series ? m_series->size() : 0; }
    T sample(int index) const
    {
        return (m_series && index >= 0 && size_t(index) < m_series->size()) ? m_series->sample(index) : T();
    }

    QRectF boundingRect() const override
    {
        if (!m_series)
            return QRectF(1.0, 1.0, -2.0, -2.0);
        return m_series->boundingRect();
    }

    void updateScaleDiv(const QwtScaleDiv &xDiv, const QwtScaleDiv &yDiv) override
    {
        if (!m_series)
            return;
        const QRectF rect(xDiv.lowerBound(), yDiv.lowerBound(),
                          xDiv.upperBound() - xDiv.lowerBound(), yDiv.upperBound() - yDiv.lowerBound());
        m_series->setRectOfInterest(rect);
    }

protected:
    QwtSeriesData<T> *m_series = nullptr;
};

// A text for a tooltip in lines of at most lineChars characters, broken
// after a blank, "_", "-", "/" or "." where the line has one in its second
// half, else cut: a tooltip shows a plain text on one line however long it
// is, and a name without blanks would not wrap at all.
QString toolTipLines(const QString &text, int lineChars = 80);

} // namespace evplot

Q_DECLARE_METATYPE(evplot::QwtPlotItem *)

#endif
