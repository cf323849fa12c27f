#include <QImage>
#include <cmath>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include "plot/timescale.h"

namespace {

QwtScaleDiv majorDiv(double lower, double step, int count)
{
    QList<double> ticks;
    for (int i = 0; i < count; ++i)
        ticks << lower + i * step;
    return QwtScaleDiv(lower, lower + (count - 1) * step, QList<double>(), QList<double>(), ticks);
}

// Renders the draw as a scale widget would: paint first, then read labels.
void paint(const QwtScaleDraw &draw)
{
    QImage image(400, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    draw.draw(&painter, QPalette());
}

QStringList labelsOf(const QwtScaleDraw &draw, const QwtScaleDiv &div)
{
    QStringList texts;
    for (double tick : div.ticks(QwtScaleDiv::MajorTick))
        texts << draw.label(tick).text();
    return texts;
}

QStringList shownPattern(const QStringList &texts)
{
    QStringList pattern;
    for (const QString &t : texts)
        pattern << (t.isEmpty() ? "-" : "x");
    return pattern;
}

// Reads the labels the scale widget cached while it laid out and painted.
struct InspectableTimeScale : TimeScale
{
    using TimeScale::TimeScale;
    using QwtAbstractScaleDraw::tickLabel;
};

} // namespace

TEST(TimeScaleText, LocalDateAndTimeOfTruncatedLow32Bits)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.0, "01 Jan 1970\n00:00:00"},
        {59.9, "01 Jan 1970\n00:00:59"}, // cut, never carried into the next second
        {-0.5, "01 Jan 1970\n00:00:00"},
        {1700000000.0, "14 Nov 2023\n22:13:20"},
        {4294967296.0 + 5.0, "01 Jan 1970\n00:00:05"}, // beyond 32 bits wraps
        {-1.0, "07 Feb 2106\n06:28:15"},            // 0xFFFFFFFF seconds
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeScale::dateTimeText(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_TRUE(TimeScale::dateTimeText(std::nan("")).isEmpty());
    EXPECT_TRUE(TimeScale::dateTimeText(1e300).isEmpty());
}

TEST(TimeScaleSecondsText, SixSignificantDigits)
{
    TimeScaleSeconds draw;
    EXPECT_EQ(draw.label(3600).text(), "3600");
    EXPECT_EQ(draw.label(0.5).text(), "0.5");
    // Two weeks of seconds written out as the value axes write them, not "1.23457e+06".
    EXPECT_EQ(draw.label(1234567.5).text(), "1234568");
    EXPECT_EQ(draw.label(-2.25).text(), "-2.25");
}

TEST(TimeScaleSparse, EveryTickLabelledWithZero)
{
    TimeScale draw(0);
    const QwtScaleDiv div = majorDiv(1700000000, 60, 5);
    draw.setScaleDiv(div);
    EXPECT_EQ(shownPattern(labelsOf(draw, div)).join(""), "xxxxx");
    EXPECT_EQ(draw.label(1700000000).text(), "14 Nov 2023\n22:13:20");
}

TEST(TimeScaleSparse, FirstMiddleAndLastTickByIndex)
{
    const struct {
        int n;
        const char *pattern;
    } cases[] = {
        {1, "xx"},
        {2, "xxx"},
        {3, "xx-x"},   // middle index 3 / 2 = 1
        {4, "x-x-x"},
        {5, "x-x--x"},
        {11, "x----x-----x"},
    };
    for (const auto &c : cases) {
        TimeScale draw(c.n);
        EXPECT_EQ(draw.middleLabelIndex(), c.n / 2);
        const QwtScaleDiv div = majorDiv(1700000000, 10, c.n + 1);
        draw.setScaleDiv(div);
        EXPECT_EQ(shownPattern(labelsOf(draw, div)).join(""), c.pattern) << c.n;

        // Asking in another order (the library asks for the border ticks
        // first) and asking again changes nothing.
        QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
        QString reversed;
        for (int i = ticks.size() - 1; i >= 0; --i)
            reversed.prepend(draw.label(ticks[i]).text().isEmpty() ? "-" : "x");
        EXPECT_EQ(reversed, c.pattern) << c.n;
        paint(draw);
        EXPECT_EQ(shownPattern(labelsOf(draw, div)).join(""), c.pattern) << c.n;
    }
}

TEST(TimeScaleSparse, OnlyForTheDivisionItWasMadeFor)
{
    TimeScale draw(4);
    // A division of another length (e.g. the old one handed over by the
    // scale widget) is labelled in full.
    const QwtScaleDiv other = majorDiv(1000, 100, 7);
    draw.setScaleDiv(other);
    EXPECT_EQ(shownPattern(labelsOf(draw, other)).join(""), "xxxxxxx");

    // The explicit list then arrives and is painted sparsely.
    const QwtScaleDiv list = majorDiv(5000, 10, 5);
    draw.setScaleDiv(list);
    paint(draw);
    EXPECT_EQ(shownPattern(labelsOf(draw, list)).join(""), "x-x-x");

    // A later division (zoom, scroll) labels everything, even one of the
    // same length; the sparse labelling does not come back.
    const QwtScaleDiv zoomed = majorDiv(5010, 5, 5);
    draw.setScaleDiv(zoomed);
    EXPECT_EQ(shownPattern(labelsOf(draw, zoomed)).join(""), "xxxxx");
    EXPECT_EQ(draw.lastLabelIndex(), 0);
    draw.setScaleDiv(list);
    EXPECT_EQ(shownPattern(labelsOf(draw, list)).join(""), "xxxxx");
}

TEST(TimeScaleSparse, UnpaintedPreviousDivisionOfSameLengthDoesNotEndIt)
{
    // A scroll with the same tick step: the new draw first gets the previous
    // list (same length), then the new one before anything is painted.
    TimeScale draw(4);
    const QwtScaleDiv previous = majorDiv(5000, 10, 5);
    draw.setScaleDiv(previous);
    labelsOf(draw, previous);
    const QwtScaleDiv list = majorDiv(5020, 10, 5);
    draw.setScaleDiv(list);
    paint(draw);
    EXPECT_EQ(shownPattern(labelsOf(draw, list)).join(""), "x-x-x");
}

TEST(TimeScaleSparse, CountersBelongToEachObject)
{
    TimeScale sparse(4);
    const QwtScaleDiv div = majorDiv(5000, 10, 5);
    sparse.setScaleDiv(div);
    TimeScale online(0); // the live plot's scale must not cancel the offline one
    online.setScaleDiv(div);
    EXPECT_EQ(shownPattern(labelsOf(sparse, div)).join(""), "x-x-x");
    EXPECT_EQ(shownPattern(labelsOf(online, div)).join(""), "xxxxx");
}

TEST(TimeScaleSparse, NegativeCountLabelsEverything)
{
    TimeScale draw(-1); // a caller's tick count of 0
    const QwtScaleDiv div = majorDiv(5000, 10, 3);
    draw.setScaleDiv(div);
    EXPECT_EQ(shownPattern(labelsOf(draw, div)).join(""), "xxx");
}

TEST(TimeScaleSparse, OnAScaleWidgetAfterTheLibraryHandsOverTheOldDivision)
{
    QwtScaleWidget widget(QwtScaleDraw::BottomScale);
    widget.resize(600, 60);
    QwtLinearScaleEngine engine;
    widget.setScaleDiv(engine.divideScale(1700000000, 1700001000, 8, 0));
    widget.setScaleDraw(new TimeScale(0));
    widget.grab();

    // As a scroll with an explicit division does: new draw, then new division.
    const QwtScaleDiv list = majorDiv(1700000000, 60, 5);
    auto *draw = new InspectableTimeScale(4);
    widget.setScaleDraw(draw);
    widget.setScaleDiv(list);
    widget.grab();

    QStringList texts;
    for (double tick : list.ticks(QwtScaleDiv::MajorTick))
        texts << draw->tickLabel(widget.font(), tick).text();
    EXPECT_EQ(shownPattern(texts).join(""), "x-x-x");
    EXPECT_EQ(texts[0], "14 Nov 2023\n22:13:20");
    EXPECT_EQ(texts[4], "14 Nov 2023\n22:17:20");

    // A new division afterwards shows every label.
    const QwtScaleDiv next = majorDiv(1700000060, 60, 5);
    widget.setScaleDiv(next);
    widget.grab();
    texts.clear();
    for (double tick : next.ticks(QwtScaleDiv::MajorTick))
        texts << draw->tickLabel(widget.font(), tick).text();
    EXPECT_EQ(shownPattern(texts).join(""), "xxxxx");
}

// Ticks less than a second apart: the fraction of the second shows, with as
// many digits as it takes for no two labels to be alike; a second or more
// apart the labels stay whole seconds. The divisions are the scale
// engine's, as a zoom makes them.
TEST(TimeScaleText, SubSecondTicksShowTheFractionAndNeverRepeat)
{
    const double base = 1372930024.0; // 2013-07-04 09:27:04 UTC
    const struct {
        double from, to;
        int digits;
        const char *firstLabel;
    } cases[] = {
        {base - 4.0, base + 96.0, 0, "04 Jul 2013\n09:27:00"},
        {base, base + 8.0, 0, "04 Jul 2013\n09:27:04"},      // whole-second steps
        {base, base + 2.5, 3, "04 Jul 2013\n09:27:04.000"},  // half seconds
        {base + 0.1, base + 0.9, 3, "04 Jul 2013\n09:27:04.100"},
        {base, base + 0.004, 4, "04 Jul 2013\n09:27:04.0000"},
        {base + 0.5, base + 0.500002, 7, "04 Jul 2013\n09:27:04.5000000"},
    };
    QwtLinearScaleEngine engine;
    for (const auto &c : cases) {
        const QwtScaleDiv div = engine.divideScale(c.from, c.to, 8, 0);
        const QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
        ASSERT_GE(ticks.size(), 3) << c.to - c.from;
        EXPECT_EQ(TimeScale::fractionDigits(ticks), c.digits) << c.to - c.from;
        TimeScale draw(0);
        draw.setScaleDiv(div);
        const QStringList labels = labelsOf(draw, div);
        EXPECT_EQ(labels.first(), QString::fromLatin1(c.firstLabel)) << c.to - c.from;
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << labels.join(" | ").toStdString();
    }
    // Rounded to the digits shown, also across a whole second.
    EXPECT_EQ(TimeScale::dateTimeText(base + 0.25, 3), "04 Jul 2013\n09:27:04.250");
    EXPECT_EQ(TimeScale::dateTimeText(base + 0.9996, 3), "04 Jul 2013\n09:27:05.000");
    EXPECT_EQ(TimeScale::dateTimeText(base + 0.9996, 0), "04 Jul 2013\n09:27:04");
    EXPECT_TRUE(TimeScale::dateTimeText(std::nan(""), 3).isEmpty());
    // One tick, or the same tick twice, is no step below a second.
    EXPECT_EQ(TimeScale::fractionDigits({base}), 0);
    EXPECT_EQ(TimeScale::fractionDigits({base, base, base + 1.0}), 0);
}

// On a scale widget, as the plot paints it: the labels the widget caches
// while it lays out a zoom into half a second are each told apart.
TEST(TimeScaleText, SubSecondLabelsOnAScaleWidget)
{
    QwtScaleWidget widget(QwtScaleDraw::BottomScale);
    widget.resize(900, 60);
    auto *draw = new InspectableTimeScale(0);
    widget.setScaleDraw(draw);
    QwtLinearScaleEngine engine;
    const QwtScaleDiv div = engine.divideScale(1372930024.2, 1372930024.7, 8, 0);
    widget.setScaleDiv(div);
    widget.grab();
    QStringList texts;
    for (double tick : div.ticks(QwtScaleDiv::MajorTick))
        texts << draw->tickLabel(widget.font(), tick).text();
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size()) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("04 Jul 2013\n09:27:04.500")) << texts.join(" | ").toStdString();
}
