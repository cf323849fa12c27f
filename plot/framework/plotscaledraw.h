#ifndef EVPLOT_PLOTSCALEDRAW_H
#define EVPLOT_PLOTSCALEDRAW_H

// Tick labels of a value axis that tell every major tick apart: a curve that
// hardly moves (a mean of 12 V) gets ticks a millionth apart, which six
// significant digits would all show as "12".

#include <QList>
#include <QLocale>
#include <QString>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

#include <functional>

namespace evplot {

// The least number of digits, from `least` up to `most`, at which
// format(tick, digits) gives every major tick its own text.
int distinctTickDigits(const QList<double> &ticks, int least, const std::function<QString(double, int)> &format,
                       int most = 17);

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

} // namespace evplot

#endif
