#include "plot/timescale.h"

#include <QDateTime>
#include <cmath>
#include <cstdint>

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
    const int64_t whole = static_cast<int64_t>(value);
    const uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(whole) & 0xffffffffu);
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime).toString(QStringLiteral("dd/MM/yy\nhh:mm:ss"));
}

bool TimeScale::isSparseDivision(const QwtScaleDiv &div) const
{
    return div.ticks(QwtScaleDiv::MajorTick).size() == m_lastLabelIndex + 1;
}

QwtText TimeScale::label(double value) const
{
    const QString text = dateTimeText(value);
    if (m_lastLabelIndex == 0)
        return QwtText(text);

    const QwtScaleDiv &div = scaleDiv();
    if (m_hasShownDivision && !(div == m_shownDivision)) {
        m_lastLabelIndex = 0;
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
    QwtScaleDraw::draw(painter, palette);
}

QwtText TimeScaleSeconds::label(double value) const
{
    const auto format = [](double v, int digits) { return QString::number(v, 'g', digits); };
    return QwtText(format(value, labelDigits(6, format)));
}
