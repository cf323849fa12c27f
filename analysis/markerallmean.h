#pragma once

#include "analysis/markers.h"

class QwtSymbol;

// One per mean row of the mean dialog: two clicks fix the interval, every
// marker reports its own curve's sample times; the primary one draws the
// cursor line and the two time markers.
class MarkerAllMean : public MarkerDot
{
    Q_OBJECT
public:
    MarkerAllMean(evplot::QwtPlotCurve *curve, bool primary);
    ~MarkerAllMean() override;

    // Removes the cursor line and the time markers.
    void clearMarkers();
    void setClickTime(double x);

    bool isPrimary() const { return m_primary; }
    // False for a curve without samples: such a marker never reports.
    bool canReport() const;
    int clickCount() const { return m_clickCount; }
    double firstX() const { return m_firstX; }
    double secondX() const { return m_secondX; }
    double referenceTime() const { return m_referenceTime; }
    QString firstTimeText() const { return m_firstTimeText; }
    QString secondTimeText() const { return m_secondTimeText; }
    int timeMarkerCount() const { return m_timeMarkers.size(); }
    const CursorLine *cursorLine() const { return m_cursorLine; }

signals:
    void updateFirstTime(int channel, const QString &startText);
    void updateSecondTime(int channel, const QString &startText, const QString &endText,
                          const QString &durationText);

protected:
    QString snapText(int index, const QPointF &sample) override;
    CursorLine *movingLine() const override { return m_primary ? m_cursorLine : nullptr; }
    void clicked(evplot::QwtPlot *p, const QPointF &sample) override;

private:
    void removeTimeMarkers();
    void resetInterval();

    QString m_firstTimeText;
    QString m_secondTimeText;
    double m_firstX = 0.0;
    double m_referenceTime = -1.0;
    double m_secondX = 0.0;
    QVector<evplot::QwtPlotMarker *> m_timeMarkers;
    QPointer<CursorLine> m_cursorLine;
    int m_clickCount = 0;
    bool m_primary = false;
};
