#pragma once

// The x range typed into the x-axis dialog: how the dialog shows the current
// axis, how the typed text is checked, and how a typed window is kept within
// the recording and a bounded number of samples. No widgets here.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVector>

// Texts of a number field of the dialog, in the window's convention: enough
// digits that applying the dialog unchanged keeps the axis where it is, and
// never exponent form.
QString xAxisNumberText(double value, const QLocale &locale = QLocale());

// Division shown by the dialog, in milliseconds: the distance of the first two
// major ticks, 0.1 s when there are fewer.
double xAxisDivisionMs(const QVector<double> &majorTicks);

// Bounds of the dialog's validators: a recording may run for years in seconds.
constexpr double kXAxisFieldLimit = 1e10;
constexpr int kXAxisFieldDecimals = 6;

// A value of the date/time axis (seconds since 1970) as local date and time,
// with the fraction rounded to whole milliseconds; and back.
QDateTime xAxisDateTime(double seconds);
double xAxisSeconds(const QDate &date, const QTime &time);

struct XRangeInput
{
    enum Error { None, NotANumber, OutOfRange, Reversed, NegativeDivision, OutsideRecording };
    enum Field { NoField, StartField, EndField, DivisionField };
    Error error = None;
    // A field that was refused on its own, and the refusal naming it.
    Field field = NoField;
    QString refusal;
    double start = 0.0;
    double end = 0.0;
    double division = 0.0; // seconds, 0 = automatic ticks
};

// Start and end typed as numbers (seconds axis) and the division in
// milliseconds, in the window's convention. An empty division means
// automatic ticks.
XRangeInput parseXRange(const QString &start, const QString &end, const QString &divisionMs,
                        const QLocale &locale = QLocale());
// Start and end already numbers (date/time axis).
XRangeInput checkXRange(double start, double end, const QString &divisionMs, const QLocale &locale = QLocale());

// Keeps a checked range inside the recording's own span [first, last]: a
// range that overlaps it is cut to it, one wholly outside it is refused
// (OutsideRecording). A span with last < first (nothing loaded) leaves the
// range as it is.
XRangeInput boundToRecording(XRangeInput range, double first, double last);

// The major ticks laid for a division: start + d, start + 2d, ... up to and
// including the first value not below end. Counted, never listed one by one,
// so a tiny division over a long range costs nothing.
long long divisionTickCount(double start, double end, double division);
// The most major ticks a typed division may lay on an axis `pixels` wide:
// two pixels apart at least (closer they draw a black bar), and never more
// than 1000. Unknown width (0): 1000.
long long divisionTickLimit(int pixels);
// The smallest division, in milliseconds, that lays at most maxTicks ticks
// over start..end, rounded up to three significant digits so that it can be
// typed as it is said.
double smallestDivisionMs(double start, double end, long long maxTicks);

// The step actually laid on the axis: the division, widened to a multiple of
// it when the ticks would be more than maxTicks.
double divisionStep(double start, double end, double division, long long maxTicks = 1000);
