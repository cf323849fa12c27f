#include "plot/framework/plotscaledraw.h"

#include <QLocale>
#include <cmath>
#include <QSet>
#include <qwt_text.h>

namespace evplot {

int distinctTickDigits(const QList<double> &ticks, int least, const std::function<QString(double, int)> &format,
                       int most)
{
    int digits = least;
    for (; digits < most; ++digits) {
        QSet<QString> seen;
        bool alike = false;
        for (double t : ticks) {
            const QString text = format(t, digits);
            if (seen.contains(text)) {
                alike = true;
                break;
            }
            seen.insert(text);
        }
        if (!alike)
            break;
    }
    return digits;
}

int QwtValueScaleDraw::labelDigits(int least, const std::function<QString(double, int)> &format) const
{
    const QwtScaleDiv &div = scaleDiv();
    if (m_digits < 0 || !(div == m_countedDivision)) {
        m_countedDivision = div;
        m_digits = distinctTickDigits(div.ticks(QwtScaleDiv::MajorTick), least, format);
    }
    return m_digits;
}

QString QwtValueScaleDraw::number(double value, int digits, const QLocale &locale)
{
    const QString text = locale.toString(value, 'g', digits);
    // Six digits write 40 million as "4e+07" beside an axis's "6,000": large
    // whole numbers are written out and grouped as the smaller ones are.
    // Beyond 1e15 a double holds no more whole digits worth writing.
    if (std::abs(value) >= 1.0 && std::abs(value) < 1e15 && text.contains(locale.exponential()))
        return locale.toString(value, 'f', 0);
    return text;
}

QwtText QwtValueScaleDraw::label(double value) const
{
    const QLocale locale;
    const auto format = [&locale](double v, int digits) { return number(v, digits, locale); };
    return QwtText(format(value, labelDigits(6, format)));
}

} // namespace evplot
