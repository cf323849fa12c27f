#include "plot/framework/plotscaledraw.h"

#include <QLocale>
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

QwtText QwtValueScaleDraw::label(double value) const
{
    const QLocale locale;
    const auto format = [&locale](double v, int digits) { return locale.toString(v, 'g', digits); };
    return QwtText(format(value, labelDigits(6, format)));
}

} // namespace evplot
