/*
 * Holds the x-axis dialog's arithmetic, without widgets. Values go to text and back in the
 * locale's convention. parseXRange reads the typed start and end, and checkXRange then reads the
 * division and checks the order of the ends. boundToRecording clips the checked range to the
 * recording. The tick helpers count the major ticks a division would lay without listing them, cap
 * that count by the axis width, and find the smallest or widened division that stays within the
 * cap.
 */
#include "plot/xaxisrange.h"

#include "core/numberfield.h"
#include "core/translation.h"
#include "plot/framework/plotscaledraw.h"

#include <cmath>
#include <limits>

QString xAxisNumberText(double value, const QLocale &locale)
{
    // Infinite or NaN values show as the locale's zero digit instead of text that the field could
    // not read back.
    if (!std::isfinite(value))
        return locale.zeroDigit();
    return numberfield::text(value, kXAxisFieldDecimals, locale);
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
    // The milliseconds are left out of the QDateTime and added back as a fraction, because
    // toSecsSinceEpoch counts only whole seconds.
    return double(dt.toSecsSinceEpoch()) + time.msec() / 1000.0;
}

namespace {

numberfield::Field fieldOf(const char *label, double min, bool emptyAllowed = false)
{
    numberfield::Field f;
    f.name = numberfield::nameOfLabel(tk(label));
    f.min = min;
    f.max = kXAxisFieldLimit;
    f.emptyAllowed = emptyAllowed;
    return f;
}

// False with the refusal set when the field's text is refused.
bool readField(const QString &text, XRangeInput::Field which, const char *label, double min,
               const QLocale &locale, double *value, XRangeInput *in)
{
    const numberfield::Reading r = numberfield::read(text, fieldOf(label, min, which == XRangeInput::DivisionField), locale);
    // An empty text passes as 0 only when the reader attached no refusal. The division is the only
    // field that allows empty, and its 0 means automatic ticks.
    if (r.ok() || (r.status == numberfield::Reading::Empty && r.refusal.isEmpty())) {
        *value = r.ok() ? r.value : 0.0;
        return true;
    }
    in->error = r.status == numberfield::Reading::OutOfRange ? XRangeInput::OutOfRange : XRangeInput::NotANumber;
    // A negative division is told apart from one that is too large, because an out-of-range
    // reading still carries its value.
    if (which == XRangeInput::DivisionField && r.status == numberfield::Reading::OutOfRange && r.value < 0.0)
        in->error = XRangeInput::NegativeDivision;
    in->field = which;
    in->refusal = r.refusal;
    return false;
}

} // namespace

XRangeInput checkXRange(double start, double end, const QString &divisionMs, const QLocale &locale)
{
    XRangeInput in;
    in.start = start;
    in.end = end;
    // Non-finite ends are refused without naming a field or giving a refusal text.
    if (!std::isfinite(start) || !std::isfinite(end)) {
        in.error = XRangeInput::NotANumber;
        return in;
    }
    double ms = 0.0;
    // A negative division is named with the field's range.
    if (!readField(divisionMs, XRangeInput::DivisionField, "Tk:Evrin-Viewer:DIVISION_TIME", 0.0, locale, &ms, &in)) {
        // For the message, the negative division is read again without bounds and stored in
        // seconds.
        if (in.error == XRangeInput::NegativeDivision)
            in.division = numberfield::read(divisionMs, numberfield::Field(), locale).value / 1000.0;
        return in;
    }
    in.division = ms / 1000.0;
    // Equal ends pass; only a start after the end is Reversed.
    if (start > end)
        in.error = XRangeInput::Reversed;
    return in;
}

XRangeInput parseXRange(const QString &start, const QString &end, const QString &divisionMs, const QLocale &locale)
{
    double s = 0.0;
    double e = 0.0;
    XRangeInput refused;
    // The end is read only when the start passed, so the refusal names the first bad field in
    // order.
    if (!readField(start, XRangeInput::StartField, "Tk:Evrin-Viewer:START_TIME", -kXAxisFieldLimit, locale, &s, &refused)
        || !readField(end, XRangeInput::EndField, "Tk:Evrin-Viewer:END_TIME", -kXAxisFieldLimit, locale, &e, &refused))
        return refused;
    return checkXRange(s, e, divisionMs, locale);
}

XRangeInput boundToRecording(XRangeInput range, double first, double last)
{
    // A range that is already refused passes through unchanged. So does a span with last below
    // first or a NaN bound, because the comparison fails for NaN.
    if (range.error != XRangeInput::None || !(first <= last))
        return range;
    // With a recording from 0 to 100, 90..150 becomes 90..100, and 120..150 is refused.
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
    // Example: start 0, end 1 and division 0.3 give ceil(3.33) = 4, so the ticks are 0.3, 0.6, 0.9
    // and 1.2, and 1.2 is the first tick not below 1.
    const double n = std::ceil((end - start) / division);
    // Huge counts saturate at half the long long range, so the ++count below cannot overflow.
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

long long divisionTickLimit(int pixels)
{
    constexpr long long kMost = 1000;
    constexpr int kLeastPixelsApart = 2;
    // Zero or negative widths get the cap. For example, 500 px allows 250 ticks, and 1 px still
    // allows one.
    if (pixels <= 0)
        return kMost;
    return std::max(1LL, std::min(kMost, (long long)(pixels / kLeastPixelsApart)));
}

double smallestDivisionMs(double start, double end, long long maxTicks)
{
    if (!(end > start) || maxTicks <= 0)
        return 0.0;
    const double ms = (end - start) * 1000.0 / double(maxTicks);
    // The unit is a hundredth of the leading power of ten, so rounding up keeps three significant
    // digits. For example, 10 s over 7 ticks gives 1428.57 ms, a unit of 10 and a rounded value of
    // 1430.
    const double unit = std::pow(10.0, std::floor(std::log10(ms)) - 2);
    double rounded = std::ceil(ms / unit) * unit;
    // The rounded value itself must lay no more ticks than allowed.
    while (divisionTickCount(start, end, rounded / 1000.0) > maxTicks)
        rounded += unit;
    return rounded;
}

double divisionStep(double start, double end, double division, long long maxTicks)
{
    const long long count = divisionTickCount(start, end, division);
    // A cap of zero or less also leaves the division as typed.
    if (count <= maxTicks || maxTicks <= 0)
        return division;
    // Example: 2500 ticks under a cap of 1000 give a factor of 3, which lays about 834 ticks.
    const double factor = std::ceil(double(count) / double(maxTicks));
    return division * factor;
}
