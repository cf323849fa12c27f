/*
 * These tests cover the helpers behind the x-axis dialog and then the dialog itself. The helpers
 * turn numbers into field text, derive a division in milliseconds from tick positions, and parse
 * the three typed fields into an XRangeInput carrying an error code. They also clamp a range to
 * the recording, count ticks without listing them, limit how small a division may be, and convert
 * between seconds and date-time fields. The dialog tests build it in its seconds form and in its
 * date-time form and read the fields back through input().
 */
#include "plot/xaxisdialog.h"
#include "plot/xaxisrange.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>

TEST(XAxisRange, DialogTextsKeepTheAxisAsItIs)
{
    struct Case { double value; const char *text; };
    const Case cases[] = {
        {0.0, "0"}, {100.0, "100"}, {20000.0, "20000"}, {-0.0, "0"},
        {1234567.5, "1234567.5"},           // no exponent form, no rounding to 6 digits
        {12.345678, "12.345678"}, {1700000000.25, "1700000000.25"}, {-3.5, "-3.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xAxisNumberText(c.value), QLatin1String(c.text)) << c.value;

    // Ticks 20 s apart give 20000 ms; with fewer than two ticks, 100 ms is returned.
    EXPECT_DOUBLE_EQ(xAxisDivisionMs({0, 20, 40, 60}), 20000.0);
    // Ticks of a date 100 ms apart, as a double holds them.
    const double base = 1372928710.0;
    // Near 1.37e9 a double cannot hold 0.1 s steps exactly, and the raw difference is off by far
    // more than EXPECT_DOUBLE_EQ allows, so the result must be rounded.
    EXPECT_DOUBLE_EQ(xAxisDivisionMs({base, base + 0.1, base + 0.2}), 100.0);
    EXPECT_DOUBLE_EQ(xAxisDivisionMs({base + 0.1, base + 0.2}), 100.0);
    EXPECT_DOUBLE_EQ(xAxisDivisionMs({base, base + 0.125, base + 0.25}), 125.0);
    EXPECT_DOUBLE_EQ(xAxisDivisionMs({5}), 100.0);
    EXPECT_DOUBLE_EQ(xAxisDivisionMs({}), 100.0);
}

TEST(XAxisRange, TypedTextIsCheckedBeforeAnythingLoads)
{
    struct Case { const char *start, *end, *division; XRangeInput::Error error; double s, e, d; };
    const Case cases[] = {
        {"10", "50", "5000", XRangeInput::None, 10, 50, 5},
        {"10", "10", "0", XRangeInput::None, 10, 10, 0},           // start equal to end is accepted
        {" 10 ", "50", "", XRangeInput::None, 10, 50, 0},          // no division: automatic ticks
        {"60", "50", "1000", XRangeInput::Reversed, 60, 50, 1},
        {"10", "50", "-1", XRangeInput::NegativeDivision, 10, 50, -0.001},
        {"abc", "50", "1000", XRangeInput::NotANumber, 0, 0, 0},
        {"", "50", "1000", XRangeInput::NotANumber, 0, 0, 0},       // an empty field is no 0
        {"10", "5,0", "1000", XRangeInput::NotANumber, 0, 0, 0},
        {"10", "50", "x", XRangeInput::NotANumber, 10, 50, 0},
        {"10", "inf", "1000", XRangeInput::NotANumber, 0, 0, 0},
        {"nan", "50", "1000", XRangeInput::NotANumber, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The division is typed in milliseconds and returned in seconds: "5000" gives 5, and "-1"
        // gives -0.001.
        const XRangeInput in = parseXRange(QLatin1String(c.start), QLatin1String(c.end), QLatin1String(c.division));
        EXPECT_EQ(in.error, c.error) << c.start << " " << c.end << " " << c.division;
        // Only these errors come with parsed values; a NotANumber result's values are not checked.
        if (c.error == XRangeInput::None || c.error == XRangeInput::Reversed
            || c.error == XRangeInput::NegativeDivision) {
            EXPECT_DOUBLE_EQ(in.start, c.s);
            EXPECT_DOUBLE_EQ(in.end, c.e);
            EXPECT_DOUBLE_EQ(in.division, c.d);
        }
    }
}

TEST(XAxisRange, RangeIsKeptInsideTheRecording)
{
    struct Case { double s, e; XRangeInput::Error error; double bs, be; };
    // The recording covers 100 .. 200.
    const Case cases[] = {
        {120, 180, XRangeInput::None, 120, 180},
        {50, 150, XRangeInput::None, 100, 150},
        {150, 1e12, XRangeInput::None, 150, 200},
        {-1e12, 1e12, XRangeInput::None, 100, 200},
        {0, 99, XRangeInput::OutsideRecording, 0, 99},
        {201, 300, XRangeInput::OutsideRecording, 201, 300},
        {200, 200, XRangeInput::None, 200, 200},
    };
    for (const Case &c : cases) {
        XRangeInput in;
        in.start = c.s;
        in.end = c.e;
        // A range that overlaps 100..200 is cut to the overlap, for example 50..150 becomes
        // 100..150; a range with no overlap is flagged and its values are kept.
        const XRangeInput out = boundToRecording(in, 100, 200);
        EXPECT_EQ(out.error, c.error) << c.s << " " << c.e;
        EXPECT_DOUBLE_EQ(out.start, c.bs);
        EXPECT_DOUBLE_EQ(out.end, c.be);
    }
    XRangeInput reversed;
    reversed.error = XRangeInput::Reversed;
    // An input already marked Reversed keeps its error.
    EXPECT_EQ(boundToRecording(reversed, 100, 200).error, XRangeInput::Reversed);
    XRangeInput any;
    any.start = 1;
    any.end = 2;
    // Nothing loaded yet (the accumulators' start values): left alone.
    EXPECT_EQ(boundToRecording(any, 9999999999.0, -1e9).error, XRangeInput::None);
}

TEST(XAxisRange, TicksAreCountedNotListed)
{
    struct Case { double s, e, d; long long count; };
    // Ticks are the multiples of the division after start, up to the first one not below end. For
    // 10..50 by 5 that is 15, 20, ..., 50, or 8 ticks; for 10..51 the run extends to 55, giving 9.
    const Case cases[] = {
        {10, 50, 5, 8},      // 15 .. 50
        {10, 51, 5, 9},      // .. 55, the first not below 51
        {0, 0.3, 0.1, 3},    // rounding must not add a fourth
        {10, 10, 5, 0},
        {50, 10, 5, 0},
        {10, 50, 0, 0},
        {10, 50, -1, 0},
        {0, 1, 100, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(divisionTickCount(c.s, c.e, c.d), c.count) << c.s << " " << c.e << " " << c.d;

    // A thousandth of a millisecond over thirty days: a count, at once (one
    // tick at a time would take hours).
    QElapsedTimer t;
    t.start();
    const double start = 1.7e9;
    const double end = start + 30 * 86400.0;
    // 30 days is 2,592,000 s, which at 1e-6 s per tick gives about 2.6e12 ticks; this is counted,
    // not iterated.
    EXPECT_GT(divisionTickCount(start, end, 1e-6), 2000000000000LL);
    const double step = divisionStep(start, end, 1e-6, 1000);
    // divisionStep enlarges a division until at most 1000 ticks fit, and it returns a division
    // that already fits unchanged (10..50 by 5 gives 8 ticks).
    EXPECT_LE(divisionTickCount(start, end, step), 1000);
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_DOUBLE_EQ(divisionStep(10, 50, 5, 1000), 5.0);
}

// A typed division is refused below the one that keeps the ticks two pixels
// apart (closer they draw a black bar); the smallest is said so that it can
// be typed back as it reads.
TEST(XAxisRange, TheSmallestDivisionKeepsTicksApartAndReadsBack)
{
    // The cases show half the pixel count, at least 1 and at most 1000, with 0 pixels giving 1000.
    EXPECT_EQ(divisionTickLimit(0), 1000);
    EXPECT_EQ(divisionTickLimit(1), 1);
    EXPECT_EQ(divisionTickLimit(1000), 500);
    EXPECT_EQ(divisionTickLimit(1401), 700);
    EXPECT_EQ(divisionTickLimit(5000), 1000);
    struct Case { double s, e; long long ticks; double ms; };
    const Case cases[] = {
        {0, 600, 500, 1200},          // 600 s on a 1000-pixel axis: 0,001 ms and 1,5 ms are far below
        {0, 2999.99, 500, 6000},      // 5999,98 rounded up
        {0, 0.9, 7, 129},             // 128,57 rounded up
        {1.7e9, 1.7e9 + 86400, 1000, 86400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.e);
        // 0..0.9 s over 7 ticks needs 900 / 7 = 128.57 ms, rounded up to 129, so the displayed
        // value can be typed back and still fits.
        const double ms = smallestDivisionMs(c.s, c.e, c.ticks);
        EXPECT_NEAR(ms, c.ms, c.ms * 1e-9);
        EXPECT_LE(divisionTickCount(c.s, c.e, ms / 1000.0), c.ticks);
        // One percent below the result must already exceed the tick limit, so the rounding adds
        // less than that.
        EXPECT_GT(divisionTickCount(c.s, c.e, ms / 1000.0 / 1.01), c.ticks) << "not more than a rounding above";
    }
    // A zero-length range has no smallest division and gives 0.
    EXPECT_EQ(smallestDivisionMs(5, 5, 100), 0.0);
}

TEST(XAxisRange, DateTimeFieldsRoundTripToMilliseconds)
{
    // TZ=UTC in the tests.
    const QDateTime dt = xAxisDateTime(1700000000.1234);
    EXPECT_EQ(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), QStringLiteral("2023-11-14 22:13:20.123"));
    // Fractions are rounded to the nearest millisecond, not truncated: .1234 gives .123 and .9996
    // carries into the next second.
    EXPECT_EQ(xAxisDateTime(1700000000.9996).toString(QStringLiteral("HH:mm:ss.zzz")), QStringLiteral("22:13:21.000"));
    // Reading the fields back gives the millisecond value, so a date-time round trip loses only
    // what is below a millisecond.
    EXPECT_DOUBLE_EQ(xAxisSeconds(dt.date(), dt.time()), 1700000000.123);
}

TEST(XAxisDialog, SecondsFormShowsTheAxisAndReadsTheFields)
{
    // The true flag selects the seconds form, which has line edits and no date editors; ticks 20 s
    // apart give a division shown as 20000.
    XAxisConfigDialog d(nullptr, true, 0.0, 100.0, {0, 20, 40, 60, 80, 100});
    ASSERT_NE(d.m_xStartEdit, nullptr);
    EXPECT_EQ(d.m_xStartDateEdit, nullptr);
    EXPECT_EQ(d.m_xStartEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(d.m_xEndEdit->text(), QStringLiteral("100"));
    EXPECT_EQ(d.m_xDivisionEdit->text(), QStringLiteral("20000"));
    d.m_xStartEdit->setText(QStringLiteral("10"));
    d.m_xEndEdit->setText(QStringLiteral("50"));
    d.m_xDivisionEdit->setText(QStringLiteral("5000"));
    const XRangeInput in = d.input();
    EXPECT_EQ(in.error, XRangeInput::None);
    EXPECT_DOUBLE_EQ(in.start, 10);
    EXPECT_DOUBLE_EQ(in.end, 50);
    EXPECT_DOUBLE_EQ(in.division, 5);
}

TEST(XAxisDialog, DateTimeFormShowsEditorsWithMilliseconds)
{
    // The false flag selects the date-time form; with no ticks given, the division shows the 100
    // ms default.
    XAxisConfigDialog d(nullptr, false, 1700000000.5, 1700000100.25, {});
    EXPECT_EQ(d.m_xStartEdit, nullptr);
    ASSERT_NE(d.m_xStartDateEdit, nullptr);
    EXPECT_EQ(d.m_xStartTimeEdit->time().toString(QStringLiteral("HH:mm:ss.zzz")), QStringLiteral("22:13:20.500"));
    EXPECT_EQ(d.m_xEndTimeEdit->time().toString(QStringLiteral("HH:mm:ss.zzz")), QStringLiteral("22:15:00.250"));
    EXPECT_EQ(d.m_xDivisionEdit->text(), QStringLiteral("100"));
    const XRangeInput in = d.input();
    EXPECT_EQ(in.error, XRangeInput::None);
    EXPECT_DOUBLE_EQ(in.start, 1700000000.5);
    EXPECT_DOUBLE_EQ(in.end, 1700000100.25);
    // Setting the end date one day before the start makes the fields read back as Reversed.
    d.m_xEndDateEdit->setDate(d.m_xStartDateEdit->date().addDays(-1));
    EXPECT_EQ(d.input().error, XRangeInput::Reversed);
}
