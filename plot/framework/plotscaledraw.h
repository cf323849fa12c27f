#ifndef EVPLOT_PLOTSCALEDRAW_H
#define EVPLOT_PLOTSCALEDRAW_H

// Tick labels of a value axis that tell every major tick apart: a curve that
// hardly moves (a mean of 12 V) gets ticks a millionth apart, which six
// significant digits would all show as "12".

#include <QFont>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_text.h>

#include <functional>

namespace evplot {

// The least number of digits, from `least` up to `most`, at which
// format(tick, digits) gives every major tick its own text.
int distinctTickDigits(const QList<double> &ticks, int least, const std::function<QString(double, int)> &format,
                       int most = 17);

// The step evenly spaced major ticks were laid with: the shortest decimal
// their distance allows for, as values as large as a date (1.4e9 s) hold a
// tenth of a second only to some 1e-7 s. 0 for fewer than two ticks.
double laidStep(const QList<double> &ticks);

// The library's default label (the locale's number, six significant digits)
// with more digits where six would show two ticks alike.
class QwtValueScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double value) const override;

    // The value with `digits` significant digits in the locale's marks; whole
    // numbers too large for them written out, grouped, not in exponent form.
    static QString number(double value, int digits, const QLocale &locale);

protected:
    // Digits for the labels of the current division, counted once per division.
    int labelDigits(int least, const std::function<QString(double, int)> &format) const;

private:
    mutable QwtScaleDiv m_countedDivision;
    mutable int m_digits = -1;
};

// The scale of an axis that spans its canvas from end to end, with nothing
// beside the canvas to hold a label reaching past an end (the time axis): it
// keeps no room beyond its ends, so its labels are drawn inside them, one
// that would reach past an end moved in. Where the labels of neighbouring
// major ticks would meet, only every k-th tick is labelled (k = 2, 5, 10,
// 20, ..., on multiples of k steps, as an automatic scale spaces them); every
// tick and grid line stays. A label still in the way of another (one moved
// in at an end) gives way; the first and the last stay.
class QwtSpanScaleDraw : public QwtValueScaleDraw
{
public:
    QwtSpanScaleDraw();

    double extent(const QFont &font) const override;
    void draw(QPainter *painter, const QPalette &palette) const override;

    struct DrawnLabel
    {
        double value = 0.0;
        QwtText text;
        QRectF rect;          // in the draw's coordinates
        QTransform transform; // paints the text's own rect (0, 0, size) at rect
        QSizeF size;
    };
    // The labels draw() paints with this font, in order along the scale.
    QVector<DrawnLabel> drawnLabels(const QFont &font) const;

protected:
    // For a label() that changes its texts for a division already drawn.
    void forgetDrawnLabels() const { m_drawnValid = false; }

private:
    mutable QVector<DrawnLabel> m_drawn;
    mutable bool m_drawnValid = false;
    mutable QwtScaleDiv m_drawnDivision;
    mutable double m_drawnP1 = 0.0;
    mutable double m_drawnP2 = 0.0;
    mutable QPointF m_drawnPos;
    mutable QString m_drawnFont;
};

} // namespace evplot

#endif
