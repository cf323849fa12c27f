#include "plot/timescale.h"

#include "core/displayformat.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The largest number of digits of the second a label shows: beyond it two
// ticks of a date (some 1.4e9 s) are closer than a double tells apart.
constexpr int kMaxFractionDigits = 9;

// The date line and the clock of the low 32 bits of whole, local time; with
// digits > 0 the fraction of the second behind the language's decimal mark.
QString localDateTime(int64_t whole, int64_t fraction = 0, int digits = 0)
{
    const uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(whole) & 0xffffffffu);
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime);
    const QTime clock = local.time();
    return display::date(local.date()) + QLatin1Char('\n')
           + display::clockTime(clock.hour(), clock.minute(), clock.second(), fraction, digits);
}

} // namespace

TimeScale::TimeScale(int lastLabelIndex)
    : m_middleLabelIndex(lastLabelIndex / 2)
    , m_lastLabelIndex(lastLabelIndex > 0 ? lastLabelIndex : 0)
{
    invalidateCache();
}

QString TimeScale::dateTimeText(double value)
{
    // Values outside the 64-bit range (and NaN) cannot be truncated safely.
    if (!(std::fabs(value) < 9.2e18))
        return QString();
    return localDateTime(static_cast<int64_t>(value));
}

QString TimeScale::dateTimeText(double value, int fractionDigits)
{
    if (fractionDigits <= 0)
        return dateTimeText(value);
    if (!(std::fabs(value) < 9.2e18))
        return QString();
    const int digits = std::min(fractionDigits, kMaxFractionDigits);
    // The fraction from the floor is exact; only its rounding to the shown
    // digits can carry into the next second.
    const double floor = std::floor(value);
    int64_t whole = static_cast<int64_t>(floor);
    const int64_t unit = static_cast<int64_t>(std::llround(std::pow(10.0, digits)));
    int64_t fraction = std::llround((value - floor) * double(unit));
    if (fraction >= unit) {
        fraction -= unit;
        ++whole;
    }
    return localDateTime(whole, fraction, digits);
}

int TimeScale::fractionDigits(const QList<double> &ticks)
{
    QList<double> sorted = ticks;
    std::sort(sorted.begin(), sorted.end());
    // A tick listed twice is one tick: it cannot be told from itself.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    bool belowASecond = false;
    for (int i = 1; i < sorted.size(); ++i) {
        if (sorted[i] - sorted[i - 1] < 1.0)
            belowASecond = true;
    }
    if (!belowASecond)
        return 0;
    return evplot::distinctTickDigits(
        sorted, 3, [](double t, int digits) { return dateTimeText(t, digits); }, kMaxFractionDigits);
}

int TimeScale::divisionFractionDigits() const
{
    const QwtScaleDiv &div = scaleDiv();
    if (m_fractionDigits < 0 || !(div == m_countedDivision)) {
        m_countedDivision = div;
        m_fractionDigits = fractionDigits(div.ticks(QwtScaleDiv::MajorTick));
    }
    return m_fractionDigits;
}

bool TimeScale::isSparseDivision(const QwtScaleDiv &div) const
{
    return div.ticks(QwtScaleDiv::MajorTick).size() == m_lastLabelIndex + 1;
}

QwtText TimeScale::label(double value) const
{
    const QString text = dateTimeText(value, divisionFractionDigits());
    if (m_lastLabelIndex == 0)
        return QwtText(text);

    const QwtScaleDiv &div = scaleDiv();
    if (m_hasShownDivision && !(div == m_shownDivision)) {
        m_lastLabelIndex = 0;
        forgetDrawnLabels();
        return QwtText(text);
    }
    if (!isSparseDivision(div))
        return QwtText(text);

    const QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
    const int index = ticks.indexOf(value);
    if (index < 0 || index == 0 || index == m_middleLabelIndex || index == m_lastLabelIndex)
        return QwtText(text);
    return QwtText();
}

void TimeScale::draw(QPainter *painter, const QPalette &palette) const
{
    if (m_lastLabelIndex != 0 && !m_hasShownDivision && isSparseDivision(scaleDiv())) {
        m_hasShownDivision = true;
        m_shownDivision = scaleDiv();
    }
    QwtSpanScaleDraw::draw(painter, palette);
}

QwtText TimeScaleSeconds::label(double value) const
{
    const QLocale locale;
    const auto format = [&locale](double v, int digits) { return number(v, digits, locale); };
    return QwtText(format(value, labelDigits(6, format)));
}
