#include "plot/xaxisrange.h"

#include "plot/framework/plotscaledraw.h"

#include <QLocale>

#include <cmath>
#include <limits>

QString xAxisNumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QString text = QString::number(value, 'f', kXAxisFieldDecimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

double xAxisDivisionMs(const QVector<double> &majorTicks)
{
    // The distance of two ticks of a date is off by up to 1e-7 s: 100 ms
    // would show as 99.999905.
    const double step = evplot::laidStep(QList<double>(majorTicks.begin(), majorTicks.end()));
    return (step > 0.0 ? step : 0.1) * 1000.0;
}

QDateTime xAxisDateTime(double seconds)
{
    const double whole = std::floor(seconds);
    // Half away from zero, as the fraction is never negative here.
    const qint64 ms = qint64(std::floor((seconds - whole) * 1000.0 + 0.5));
    return QDateTime::fromSecsSinceEpoch(qint64(whole), Qt::LocalTime).addMSecs(ms);
}

double xAxisSeconds(const QDate &date, const QTime &time)
{
    const QDateTime dt(date, QTime(time.hour(), time.minute(), time.second()), Qt::LocalTime);
    return double(dt.toSecsSinceEpoch()) + time.msec() / 1000.0;
}

namespace {

// A number as the dialog's fields hold it: "." as separator, no locale.
bool readNumber(const QString &text, double &value)
{
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

} // namespace

XRangeInput checkXRange(double start, double end, const QString &divisionMs)
{
    XRangeInput in;
    in.start = start;
    in.end = end;
    if (!std::isfinite(start) || !std::isfinite(end)) {
        in.error = XRangeInput::NotANumber;
        return in;
    }
    double ms = 0.0;
    if (!divisionMs.trimmed().isEmpty() && !readNumber(divisionMs, ms)) {
        in.error = XRangeInput::NotANumber;
        return in;
    }
    in.division = ms / 1000.0;
    if (start > end)
        in.error = XRangeInput::Reversed;
    else if (in.division < 0.0)
        in.error = XRangeInput::NegativeDivision;
    return in;
}

XRangeInput parseXRange(const QString &start, const QString &end, const QString &divisionMs)
{
    double s = 0.0;
    double e = 0.0;
    if (!readNumber(start, s) || !readNumber(end, e)) {
        XRangeInput in;
        in.error = XRangeInput::NotANumber;
        return in;
    }
    return checkXRange(s, e, divisionMs);
}

XRangeInput boundToRecording(XRangeInput range, double first, double last)
{
    if (range.error != XRangeInput::None || !(first <= last))
        return range;
    if (range.end < first || range.start > last) {
        range.error = XRangeInput::OutsideRecording;
        return range;
    }
    range.start = std::max(range.start, first);
    range.end = std::min(range.end, last);
    return range;
}

long long divisionTickCount(double start, double end, double division)
{
    if (!(division > 0.0) || !(end > start))
        return 0;
    const double n = std::ceil((end - start) / division);
    if (!(n < double(std::numeric_limits<long long>::max() / 2)))
        return std::numeric_limits<long long>::max() / 2;
    long long count = std::max(1LL, (long long)n);
    // The last value is the first one not below end; rounding may put it one off.
    if (start + double(count - 1) * division >= end && count > 1)
        --count;
    else if (start + double(count) * division < end)
        ++count;
    return count;
}

double divisionStep(double start, double end, double division, long long maxTicks)
{
    const long long count = divisionTickCount(start, end, division);
    if (count <= maxTicks || maxTicks <= 0)
        return division;
    const double factor = std::ceil(double(count) / double(maxTicks));
    return division * factor;
}
