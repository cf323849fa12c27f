// Texts and the sample search of the markers, without a window.
#include "analysis/markers.h"
#include "plot/framework/plotcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

namespace {

// Sets TZ for the test's lifetime.
class ZoneGuard
{
public:
    explicit ZoneGuard(const char *zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

std::unique_ptr<evplot::QwtPlotCurve> curveOf(const QVector<double> &x)
{
    auto c = std::make_unique<evplot::QwtPlotCurve>();
    c->setSamples(x, QVector<double>(x.size(), 1.0));
    return c;
}

} // namespace

TEST(MarkerSearch, AtOrBeforeTheCursorByHalving)
{
    const auto five = curveOf({0, 1, 2, 3, 4});
    struct Case
    {
        double x;
        int index;
    } cases[] = {{-5, 0}, {0, 0}, {2, 2}, {2.5, 2}, {3.999, 3}, {4, 3}, {10, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(findSampleIndex(five.get(), c.x), c.index) << c.x;

    const auto one = curveOf({7});
    EXPECT_EQ(findSampleIndex(one.get(), -1), 0);
    EXPECT_EQ(findSampleIndex(one.get(), 100), 0);
    const auto two = curveOf({1, 2});
    EXPECT_EQ(findSampleIndex(two.get(), 5), 0);
    const auto none = curveOf({});
    EXPECT_EQ(findSampleIndex(none.get(), 1), -1);
    EXPECT_EQ(findSampleIndex(nullptr, 1), -1);

    // The last sample itself is never probed: the search stops one before.
    // A long curve: the answer is the last sample at or before x, or the one
    // before it beyond the end.
    QVector<double> many;
    for (int i = 0; i < 100000; ++i)
        many.append(1.7e9 + i * 0.01);
    const auto big = curveOf(many);
    for (int i : {1, 17, 4999, 65535, 99998}) {
        EXPECT_EQ(findSampleIndex(big.get(), many[i] + 0.004), i) << i;
        EXPECT_EQ(findSampleIndex(big.get(), many[i]), i) << i;
    }
    EXPECT_EQ(findSampleIndex(big.get(), 2e9), 99998);
}

TEST(MarkerTexts, AbsoluteTimeUnderUtcAndBerlin)
{
    {
        ZoneGuard utc("UTC");
        EXPECT_EQ(formatAbsoluteTime(0.5), QStringLiteral("01 Jan 1970 .:. 00:00:00.500000"));
        EXPECT_EQ(formatAbsoluteTime(1372928400.25), QStringLiteral("04 Jul 2013 .:. 09:00:00.250000"));
    }
    {
        ZoneGuard berlin("Europe/Berlin");
        // A winter sample keeps its winter offset whatever the date of reading.
        EXPECT_EQ(formatAbsoluteTime(1355310000.0), QStringLiteral("12 Dec 2012 .:. 12:00:00.000000"));
        // A summer sample is read with daylight saving.
        EXPECT_EQ(formatAbsoluteTime(1372928400.5), QStringLiteral("04 Jul 2013 .:. 11:00:00.500000"));
        // The night of the switch to summer time, either side of 01:00 UTC.
        EXPECT_EQ(formatAbsoluteTime(1364691599.0), QStringLiteral("31 Mar 2013 .:. 01:59:59.000000"));
        EXPECT_EQ(formatAbsoluteTime(1364691600.0), QStringLiteral("31 Mar 2013 .:. 03:00:00.000000"));
        EXPECT_EQ(formatAbsoluteTime(0.5), QStringLiteral("01 Jan 1970 .:. 01:00:00.500000"));
    }
    // Nothing absurd is broken into a calendar.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_TRUE(formatAbsoluteTime(bad).startsWith(QStringLiteral("--"))) << bad;
}

TEST(MarkerTexts, DurationsAndDeltas)
{
    struct Case
    {
        double seconds;
        const char *duration;
        const char *delta;
    } cases[] = {
        {2.5, "00:00:02.500000", "00.00.0000 .:. 00:00:02.500000"},
        {3661.5, "01:01:01.500000", "00.00.0000 .:. 01:01:01.500000"},
        {90061.25, "25:01:01.250000", "01.00.0000 .:. 01:01:01.250000"},
        {0.0, "00:00:00.000000", "00.00.0000 .:. 00:00:00.000000"},
        // 40 days: one month of 2628000 s and the rest in days.
        {40 * 86400.0, "960:00:00.000000", "09.01.0000 .:. 14:00:00.000000"},
        // Two years and a day.
        {2 * 31536000.0 + 86400.0, "17544:00:00.000000", "01.00.0002 .:. 00:00:00.000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatDuration(c.seconds), QLatin1String(c.duration)) << c.seconds;
        EXPECT_EQ(formatDeltaTime(c.seconds), QLatin1String(c.delta)) << c.seconds;
    }
}

TEST(MarkerTexts, RangeCodesAndUnits)
{
    const std::pair<int, const char *> ranges[] = {
        {0, "1"},      {1, "6"},      {2, "24"},      {3, "50"},       {4, "100"},     {8, "1:OVR"},
        {9, "6:OVR"},  {10, "24:OVR"}, {11, "50:OVR"}, {12, "100:OVR"}, {5, "---"},     {6, "---"},
        {7, "---"},    {-1, "---"},   {13, "---"},    {1000, "---"}};
    for (const auto &r : ranges)
        EXPECT_EQ(rangeText(r.first), QLatin1String(r.second)) << r.first;

    EXPECT_EQ(unitFromAxisTitle(QStringLiteral("Current [A]")), QStringLiteral("A"));
    EXPECT_EQ(unitFromAxisTitle(QStringLiteral("Charge [Ah] [x]")), QStringLiteral("Ah"));
    EXPECT_EQ(unitFromAxisTitle(QStringLiteral("No unit")), QString());
    EXPECT_EQ(unitFromAxisTitle(QStringLiteral("Open [A")), QString());
    // A Latin-1 unit from an 8-bit "Record.dat" stays whole.
    EXPECT_EQ(unitFromAxisTitle(QString::fromLatin1("T [\xb0" "C]")), QString::fromLatin1("\xb0" "C"));
}
