/*
 * Chooses and places the text of axis tick labels. The value draw counts, once per scale division,
 * the fewest significant digits (six or more) that give each major tick its own text, and writes
 * large whole numbers out rather than in exponent form. The span draw turns the library's own
 * labels off and builds each label's rectangle and transform itself. It moves labels at the ends
 * inside the pixel span and thins them to every k-th tick until neighbours keep a gap of two
 * average character widths. The result is cached, keyed on division, pixel ends, scale position
 * and font.
 */
#include "plot/framework/plotscaledraw.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QSet>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <algorithm>
#include <cmath>

namespace evplot {

int distinctTickDigits(const QList<double> &ticks, int least, const std::function<QString(double, int)> &format,
                       int most)
{
    // Returns `most` untested when every count below it repeats a text; an empty or one-tick list
    // returns `least`. Example: 12.000001 and 12.000002 both read "12" at six digits, and digits
    // climb to 8, where they differ.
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
    // The count is kept per division only: a later call with another `least` or `format` for the
    // same division gets the stored count. m_digits starts at -1, so the first call always counts.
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
    // A default QLocale follows the application's default locale, so labels use its decimal and
    // group marks.
    const QLocale locale;
    const auto format = [&locale](double v, int digits) { return number(v, digits, locale); };
    // Six digits is the floor; passing the same lambda lets the digit count be tested with the
    // very formatting the label will use.
    return QwtText(format(value, labelDigits(6, format)));
}

namespace {

// 2, 5, 10, 20, 50, 100, ...
long long nextStride(long long k)
{
    // Finds the largest power of ten not above k and steps its leading digit 1→2→5→10: 10 gives
    // power 10 and lead 1, so 20; 50 gives 100.
    long long power = 1;
    while (power * 10 <= k)
        power *= 10;
    const long long lead = k / power;
    return (lead == 1 ? 2 : lead == 2 ? 5 : 10) * power;
}

} // namespace

double laidStep(const QList<double> &ticks)
{
    if (ticks.size() < 2)
        return 0.0;
    const double step = (ticks.last() - ticks.first()) / double(ticks.size() - 1);
    if (!(step > 0.0) || !std::isfinite(step))
        return 0.0;
    const double big = std::max(std::fabs(ticks.first()), std::fabs(ticks.last()));
    // Four units in the last place of the largest tick, spread over the gaps, is the rounding
    // error the spacing may carry; the first rounding to 1, 2, ... significant digits within it is
    // taken. Example: ticks 0, 0.1, 0.2 give step 0.1; at one digit the unit is 0.1, so 0.1
    // returns.
    const double slack = 4.0 * (std::nextafter(big, HUGE_VAL) - big) / double(ticks.size() - 1);
    for (int digits = 1; digits <= 15; ++digits) {
        const double unit = std::pow(10.0, std::floor(std::log10(step)) - (digits - 1));
        const double shortest = std::round(step / unit) * unit;
        if (std::fabs(shortest - step) <= slack)
            return shortest;
    }
    // When no rounding up to 15 digits fits, the measured mean spacing is returned as is.
    return step;
}

QwtSpanScaleDraw::QwtSpanScaleDraw()
{
    // The library would keep room beyond the ends for the labels and lay
    // them out centred on their ticks: this draw places them itself.
    enableComponent(QwtAbstractScaleDraw::Labels, false);
}

double QwtSpanScaleDraw::extent(const QFont &font) const
{
    // With Labels off, the base extent counts backbone and ticks only, so label room is added
    // here: the widest label for a vertical axis, the tallest for a horizontal one.
    double d = QwtScaleDraw::extent(font);
    const double labels = orientation() == Qt::Vertical ? maxLabelWidth(font) : maxLabelHeight(font);
    if (labels > 0.0)
        d += labels + spacing();
    return std::max(d, double(minimumExtent()));
}

QVector<QwtSpanScaleDraw::DrawnLabel> QwtSpanScaleDraw::drawnLabels(const QFont &font) const
{
    const QwtScaleDiv &div = scaleDiv();
    const QwtScaleMap &map = scaleMap();
    const QString fontKey = font.toString();
    // A cache hit needs the division, pixel ends, scale position and font to match the last
    // layout; a label() whose texts change otherwise must call forgetDrawnLabels.
    if (m_drawnValid && div == m_drawnDivision && map.p1() == m_drawnP1 && map.p2() == m_drawnP2
        && pos() == m_drawnPos && fontKey == m_drawnFont)
        return m_drawn;

    const bool horizontal = orientation() == Qt::Horizontal;
    const double low = std::min(map.p1(), map.p2());
    const double high = std::max(map.p1(), map.p2());
    // The gap neighbouring labels must keep: two average character widths of this font.
    const double gap = 2.0 * QFontMetricsF(font).averageCharWidth();
    auto from = [horizontal](const QRectF &r) { return horizontal ? r.left() : r.top(); };
    auto to = [horizontal](const QRectF &r) { return horizontal ? r.right() : r.bottom(); };
    auto apart = [&](const DrawnLabel &a, const DrawnLabel &b) { return to(a.rect) + gap <= from(b.rect); };

    QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
    std::sort(ticks.begin(), ticks.end());
    QVector<DrawnLabel> centred; // on their ticks
    // Ticks outside the division's bounds and empty texts get no label; each rect is where the
    // library's own transform would centre the text on its tick.
    for (double value : ticks) {
        if (!div.contains(value))
            continue;
        DrawnLabel l;
        l.value = value;
        l.text = label(value);
        if (l.text.isEmpty())
            continue;
        l.size = l.text.textSize(font);
        l.transform = labelTransformation(labelPosition(value), l.size);
        l.rect = l.transform.mapRect(QRectF(QPointF(0.0, 0.0), l.size));
        centred.append(l);
    }
    // Sorted by pixel position, so on a vertical axis the topmost label comes first, whichever way
    // the values run.
    std::sort(centred.begin(), centred.end(),
              [&](const DrawnLabel &a, const DrawnLabel &b) { return from(a.rect) < from(b.rect); });

    // Inside the ends: a label that would reach past an end moved in.
    auto movedIn = [&](QVector<DrawnLabel> labels) {
        for (DrawnLabel &l : labels) {
            double shift = 0.0;
            // The far end is pulled in to `high` first; if that puts the near end below `low` (a
            // label longer than the span), the near end wins and aligns with `low`. The
            // translation is appended, so it applies in the draw's coordinates after the label's
            // own placement.
            if (to(l.rect) > high)
                shift = high - to(l.rect);
            if (from(l.rect) + shift < low)
                shift = low - from(l.rect);
            if (shift != 0.0) {
                const QPointF by = horizontal ? QPointF(shift, 0.0) : QPointF(0.0, shift);
                l.rect.translate(by);
                l.transform = l.transform * QTransform::fromTranslate(by.x(), by.y());
            }
        }
        return labels;
    };

    // Every k-th tick, on multiples of k steps, for the least k at which the
    // labels left do not meet where they are drawn: an end label moved in
    // counts, else its neighbour alone would give way below.
    const double step = laidStep(ticks);
    QVector<DrawnLabel> chosen = movedIn(centred);
    // Stops when no neighbours meet, when fewer than two labels remain, when the ticks are not
    // evenly stepped (step 0), or once k exceeds ten times the tick count. Each round reselects
    // from all centred labels, not from the previous choice.
    for (long long k = 2; step > 0.0 && chosen.size() > 1; k = nextStride(k)) {
        bool meet = false;
        for (int i = 1; i < chosen.size() && !meet; ++i)
            meet = !apart(chosen[i - 1], chosen[i]);
        if (!meet || k > 10LL * ticks.size())
            break;
        chosen.clear();
        for (const DrawnLabel &l : centred) {
            // std::remainder gives the distance to the nearest multiple of k steps, negative
            // values included: with step 0.5 and k = 2, labels at 0, 1, 2 stay and 0.5, 1.5 go.
            if (std::fabs(std::remainder(l.value, double(k) * step)) < step / 2.0)
                chosen.append(l);
        }
        chosen = movedIn(chosen);
    }

    // Where no k parts them: the first and the last kept, the others only
    // where they meet no kept neighbour.
    QVector<DrawnLabel> drawn;
    for (int i = 0; i < chosen.size(); ++i) {
        const bool last = i == chosen.size() - 1;
        // The first label is always taken; a middle one is skipped when it meets the last drawn or
        // the last chosen, so the last label is dropped only when it meets the first.
        if (!drawn.isEmpty() && !apart(drawn.last(), chosen[i]))
            continue;
        if (!last && i > 0 && !apart(chosen[i], chosen.last()))
            continue;
        drawn.append(chosen[i]);
    }

    m_drawn = drawn;
    m_drawnValid = true;
    m_drawnDivision = div;
    m_drawnP1 = map.p1();
    m_drawnP2 = map.p2();
    m_drawnPos = pos();
    m_drawnFont = fontKey;
    return drawn;
}

void QwtSpanScaleDraw::draw(QPainter *painter, const QPalette &palette) const
{
    // The base draw paints backbone and ticks only, since the constructor turned its labels off.
    QwtScaleDraw::draw(painter, palette);
    painter->save();
    painter->setPen(palette.color(QPalette::Text));
    for (const DrawnLabel &l : drawnLabels(painter->font())) {
        painter->save();
        // Combined with the painter's world transform, so the label's placement adds to what the
        // painter already has; the inner save/restore undoes it for each label.
        painter->setWorldTransform(l.transform, true);
        l.text.draw(painter, QRect(QPoint(0, 0), l.size.toSize()));
        painter->restore();
    }
    painter->restore();
}

} // namespace evplot
