#ifndef EVRIN_PLOT_TIMESCALE_H
#define EVRIN_PLOT_TIMESCALE_H

// Tick labels of the time axis (x axis 20, seconds since 1970).

#include <QList>
#include <QString>
#include "plot/framework/plotscaledraw.h"
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

// Local date and time on two lines. TimeScale(N) with N > 0 is made for an
// explicit list of N + 1 major ticks and labels only its first, middle and
// last tick.
//
// Which ticks are labelled is decided by the tick's index in the division,
// not by counting label requests: the library asks for labels in its own
// order (border hints first) and hands a new scale draw the previous
// division, so a call counter labels the wrong ticks. The sparse labelling
// holds for the division that is painted first and ends for good as soon as
// the draw gets another division (a zoom or scroll).
//
// Ticks less than a second apart carry the fraction of the second, with as
// many digits as tell every tick apart: whole seconds alone would repeat.
//
// The axis spans the canvas: labels stay inside its ends and are thinned
// where they would meet (evplot::QwtSpanScaleDraw).
class TimeScale : public evplot::QwtSpanScaleDraw
{
public:
    explicit TimeScale(int lastLabelIndex = 0);

    QwtText label(double value) const override;
    void draw(QPainter *painter, const QPalette &palette) const override;

    // 0 when every tick gets its label.
    int lastLabelIndex() const { return m_lastLabelIndex; }
    int middleLabelIndex() const { return m_middleLabelIndex; }

    // "<date>\nhh:mm:ss" of the low 32 bits of the truncated value, local
    // time; the date as the program's language writes it (display::date).
    static QString dateTimeText(double value);
    // With fractionDigits > 0: "<date>\nhh:mm:ss.fff" with that many digits
    // of the second behind the language's decimal mark, rounded (a fraction
    // that rounds up to a whole second carries into the next one).
    static QString dateTimeText(double value, int fractionDigits);
    // Digits of the second the labels of these major ticks need: 0 while no
    // two are less than a second apart, else the least number from 3 (the
    // milliseconds) to 9 at which no two labels are alike.
    static int fractionDigits(const QList<double> &ticks);

private:
    bool isSparseDivision(const QwtScaleDiv &div) const;
    int divisionFractionDigits() const;

    const int m_middleLabelIndex;
    mutable int m_lastLabelIndex;
    mutable bool m_hasShownDivision = false;
    mutable QwtScaleDiv m_shownDivision;
    mutable QwtScaleDiv m_countedDivision;
    mutable int m_fractionDigits = -1;
};

// The number of seconds as the value axes write numbers, six significant
// digits, more where six would show two ticks alike.
class TimeScaleSeconds : public evplot::QwtSpanScaleDraw
{
public:
    TimeScaleSeconds() = default;
    QwtText label(double value) const override;
};

#endif
