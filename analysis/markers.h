#pragma once

// Dots that ride on a curve of the offline plot under the mouse pointer:
// Marker (one curve, two fixed markers and their difference) and MarkerAll
// (one per curve, with the numbered report points).

#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

#include "plot/framework/plotmarker.h"

class QwtSymbol;
namespace evplot {
class QwtPlot;
class QwtPlotCurve;
}

// The texts of times are written with the marks of the program's language
// (core/displayformat.h), as the axes are; "," below stands for its decimal
// mark.
// "<date> .:. hh:mm:ss,uuuuuu" of t (seconds since 1970) in local time, with
// the zone offset in effect at t, to the microsecond.
QString formatAbsoluteTime(double t);
// "hh:mm:ss,uuuuuu", hours not reduced to days.
QString formatDuration(double seconds);
// The calendar-style difference "DD.MM.YYYY .:. hh:mm:ss,uuuuuu" (a month
// is 2628000 s, a year 31536000 s).
QString formatDeltaTime(double seconds);
// "12,500000000 s": a time of the seconds axis, nine decimals.
QString formatSeconds(double seconds);
// A value of the tracking dialogs: six decimals, a blank and the unit
// ("7.623,071000 A").
QString formatTrackedValue(double value, const QString &unit);
// Text of a measuring-range code ("---" for an unknown one).
QString rangeText(int code);
// Text between the first "[" and the first "]" after it; empty when none.
QString unitFromAxisTitle(const QString &axisTitle);
// Sample at or before x by halving: 0 before the first, the last but one
// beyond the last, -1 for an empty curve.
int findSampleIndex(const evplot::QwtPlotCurve *curve, double x);

// Milliseconds clock of the click test (press and release within 500 ms);
// tests replace it.
namespace markerclock {
using Clock = std::function<qint64()>;
void setClock(Clock clock); // empty = the steady clock
qint64 now();
}

// The vertical line that follows the cursor: a one-pixel child of the canvas
// on top of its backing store, so that a move repaints two strips of the
// canvas instead of replotting every curve.
class CursorLine : public QWidget
{
    Q_OBJECT
public:
    CursorLine();
    void showAt(QWidget *canvas, double x, int pixel);
    double xValue() const { return m_x; }

private:
    double m_x = 0.0;
};

// The dot: a 10x10 child of the plot canvas, transparent for the mouse,
// installed as the canvas's event filter.
class MarkerDot : public QWidget
{
    Q_OBJECT
public:
    ~MarkerDot() override;

    void setCanvas(QWidget *canvas);
    // The unit from the axis title, the curve's name, and its number (also
    // the number of its y axis).
    void setCurveName(const QString &axisTitle, const QString &curveTitle, int index);
    int index() const { return m_index; }
    // The curve while its plot still holds it; null once the view took it
    // away (the view deletes curves whose markers may still be here).
    evplot::QwtPlotCurve *curve() const;
    QString unit() const { return m_unit; }
    QString channelName() const { return m_channelName; }
    int findSampleIndex(double x) const;
    // Moves the dot onto the sample for the canvas position and shows the
    // tool tip; false (nothing moved) for an empty curve or a non-finite sample.
    bool snapToSample(QPoint pos, QPoint *pixel = nullptr);
    void setSecondsMode(bool on) { m_secondsMode = on; }
    bool secondsMode() const { return m_secondsMode; }
    // The last tool tip shown; empty when the last snap showed none.
    QString lastToolTip() const { return m_lastToolTip; }

    // The canvas's mouse: a move snaps the dot (and the moving line) to the
    // sample under the pointer, the wheel snaps the dot, and a click hands
    // the sample at the last move to clicked().
    bool eventFilter(QObject *watched, QEvent *event) final;

public slots:
    void snapToCursor();
    void setEnabled(bool enabled);

protected:
    // What makes a click: none, a left press, or a left release within 500 ms
    // of the press (markerclock).
    enum class Click { None, Press, QuickRelease };

    explicit MarkerDot(evplot::QwtPlotCurve *curve);
    // The line that follows the pointer's sample; null for none.
    virtual CursorLine *movingLine() const { return nullptr; }
    // A click on the canvas; sample: the curve's at or before the last move.
    virtual void clicked(evplot::QwtPlot *, const QPointF &) {}
    // A new vertical line of the plot's height at x, on top of axis 0, kept
    // in items; the plot is replotted.
    static void addTimeMarker(QVector<evplot::QwtPlotMarker *> &items, evplot::QwtPlot *p, double x);
    static void deleteTimeMarkers(QVector<evplot::QwtPlotMarker *> &items);
    evplot::QwtPlot *plot() const;
    // Canvas column of time x on the plot's time axis, held to a drawable range.
    static int timePixel(const evplot::QwtPlot *p, double x);
    QString timeText(double x) const;
    // The sample nearest canvas column px, if it lies inside the time axis range.
    bool visibleSampleAt(int px, QPointF *sample) const;
    // Tool tip of a snapped sample (empty: none); called before the dot moves.
    virtual QString snapText(int index, const QPointF &sample) = 0;
    void paintEvent(QPaintEvent *event) override;
    // The plot of an event on this dot's canvas; null for other objects.
    evplot::QwtPlot *canvasPlot(QObject *watched) const
    {
        return m_canvas && watched == m_canvas ? plot() : nullptr;
    }

    QWidget *m_canvas = nullptr;
    // Read only through curve(): it may point at a deleted curve.
    evplot::QwtPlotCurve *m_curve = nullptr;
    int m_yAxis = 0;
    int m_index = 0;
    QString m_unit, m_channelName;
    bool m_secondsMode = false;
    QString m_lastToolTip;
    // A move outside the time axis range moves nothing (the live curve grows
    // under us: one search, one sample read).
    bool m_visibleSamplesOnly = false;
    bool m_raiseOverLine = false; // the dot stays above its moving line
    Click m_click = Click::None;
    QPointF m_lastPos;
    qint64 m_pressTime = -1;

private:
    void followPointer(evplot::QwtPlot *p, evplot::QwtPlotCurve *curve, QPoint pos);
    void clickAtLastMove(evplot::QwtPlot *p, evplot::QwtPlotCurve *curve);
    // The curve gone: the dot and its moving line leave the canvas.
    void leaveWithCurve();

    // The curve as a plot item, taken while it lived: compared with the
    // plot's items, never followed.
    const evplot::QwtPlotItem *m_curveItem = nullptr;
};

class Marker : public MarkerDot
{
    Q_OBJECT
public:
    explicit Marker(evplot::QwtPlotCurve *curve);
    ~Marker() override;

    void setCurveName(const QString &axisTitle, int yAxis);
    // Removes the cursor line and the fixed markers for good.
    void clearMarkers();
    void updateTexts(double x, double y);

    QString firstTimeText() const { return m_firstTimeText; }
    QString firstValueText() const { return m_firstValueText; }
    QString secondTimeText() const { return m_secondTimeText; }
    QString secondValueText() const { return m_secondValueText; }
    QString deltaTimeText() const { return m_deltaTimeText; }
    QString deltaValueText() const { return m_deltaValueText; }
    int fixedMarkerCount() const { return m_fixedMarkers.size(); }
    const CursorLine *cursorLine() const { return m_cursorLine; }

protected:
    QString snapText(int index, const QPointF &sample) override;
    CursorLine *movingLine() const override { return m_cursorLine; }
    void clicked(evplot::QwtPlot *p, const QPointF &sample) override;

private:
    QString valueText(double v) const;
    void removeFixedMarkers();

    QString m_firstTimeText, m_firstValueText, m_secondTimeText, m_secondValueText;
    QString m_deltaTimeText, m_deltaValueText;
    QVector<evplot::QwtPlotMarker *> m_fixedMarkers;
    QPointer<CursorLine> m_cursorLine;
    int m_clickCount = 0;
    double m_firstX = 0.0, m_firstY = 0.0;
};

class MarkerAll : public MarkerDot
{
    Q_OBJECT
public:
    MarkerAll(evplot::QwtPlotCurve *curve, bool reportMode, const QVector<int> &rangeCodes);
    ~MarkerAll() override;

    void setRangeCodes(const QVector<int> &codes) { m_rangeCodes = codes; }
    void setReportMode() { m_reportMode = true; }
    bool reportMode() const { return m_reportMode; }
    void createReportMarker();
    void detachReportMarker();
    void clearReportPoints();
    void endReportMode();
    void setTexts(const QString &time, double value, const QString &range);
    void emitReportPoint(double x, double y);

    QString nameText() const { return m_nameText; }
    QString timeText() const { return m_timeText; }
    QString valueText() const { return m_valueText; }
    QString rangeText() const { return m_rangeText; }
    double referenceTime() const { return m_referenceTime; }
    int reportMarkerCount() const { return m_reportMarkers.size(); }
    const evplot::QwtPlotMarker *reportMarker(int i) const { return m_reportMarkers.value(i); }
    const CursorLine *reportLine() const { return m_reportLine; }

signals:
    void sendTimeAndValue(int index, const QString &time, const QString &value);

protected:
    QString snapText(int index, const QPointF &sample) override;
    CursorLine *movingLine() const override { return m_reportMode ? m_reportLine : nullptr; }
    void clicked(evplot::QwtPlot *p, const QPointF &sample) override;

private:
    using MarkerDot::timeText;
    evplot::QwtPlotMarker *newVLine(const QColor &color);

    QString m_nameText, m_timeText, m_valueText, m_rangeText;
    double m_referenceTime = -1.0;
    QVector<int> m_rangeCodes;
    bool m_reportMode = false;
    QPointer<CursorLine> m_reportLine;
    QVector<evplot::QwtPlotMarker *> m_reportMarkers;
};

// A plot item of a marker. The plot deletes the items still attached when it
// goes first; such an item then leaves its owner's list, so that the owner
// never deletes it a second time.
class OwnedPlotMarker : public evplot::QwtPlotMarker
{
public:
    explicit OwnedPlotMarker(QVector<evplot::QwtPlotMarker *> *owner)
        : m_owner(owner)
    {
    }
    ~OwnedPlotMarker() override { m_owner->removeAll(this); }

private:
    QVector<evplot::QwtPlotMarker *> *m_owner;
};
