#ifndef EVPLOT_PLOTCANVAS_H
#define EVPLOT_PLOTCANVAS_H

// The widget the plot items are drawn on. It keeps a backing store of its
// whole area, so a repaint without replot only copies a pixmap, and can draw
// rounded corners that show the parent's background.

#include <QBitmap>
#include <QFrame>
#include <QPainterPath>
#include <QVector>

class QPixmap;

namespace evplot {

class QwtPlot;

class QwtPlotCanvas : public QFrame
{
    Q_OBJECT

public:
    enum PaintAttribute { BackingStore = 1, Opaque = 2, HackStyledBackground = 4, ImmediatePaint = 8 };
    enum FocusIndicator { NoFocusIndicator = 0, CanvasFocusIndicator = 1 };

    explicit QwtPlotCanvas(QwtPlot *plot = nullptr);
    ~QwtPlotCanvas() override;

    QwtPlot *plot();
    const QwtPlot *plot() const;

    void setFocusIndicator(FocusIndicator indicator);
    FocusIndicator focusIndicator() const;

    void setBorderRadius(double radius);
    double borderRadius() const;

    void setPaintAttribute(PaintAttribute attribute, bool on = true);
    bool testPaintAttribute(PaintAttribute attribute) const;

    // Null after construction and after each replot; rendered at the next paint.
    const QPixmap *backingStore() const;

    // Throws the backing store away and schedules a repaint.
    void replot();

    QPainterPath borderPath(const QRect &rect) const;
    QBitmap borderMask(const QSize &size) const;

    bool event(QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    virtual void drawFocusIndicator(QPainter *painter);
    virtual void drawBorder(QPainter *painter);

private:
    void drawCanvas(QPainter *painter, bool withBackground);
    void drawCanvasBackground(QPainter *painter);
    void drawCanvasItems(QPainter *painter, bool clip);
    void drawItemsUnclipped(QPixmap &store);
    void setItemClip(QPainter *painter) const;
    const QVector<QRect> &outsideClip() const;
    void fillCorners(QPainter *painter);
    void drawOwnBackground(QPainter *painter);
    bool isStyled() const;

    class PrivateData;
    PrivateData *d_data;
};

} // namespace evplot

#endif
