#pragma once

#include "analysis/markers.h"

// The marker of one curve of the live plot: follows the mouse inside the
// shown time range and reports the time and value under it. Not painted.
class MarkerOnline : public MarkerDot
{
    Q_OBJECT
public:
    MarkerOnline(evplot::QwtPlotCurve *curve, bool withCursorLine);
    ~MarkerOnline() override;

    // Removes the cursor line, when there is one.
    void detachMarker();

    QString nameText() const { return m_nameText; }
    QString timeText() const { return m_timeText; }
    QString valueText() const { return m_valueText; }
    const CursorLine *cursorLine() const { return m_cursorLine; }

signals:
    void sendTimeAndValueOnline(int index, const QString &time, const QString &value);

protected:
    QString snapText(int index, const QPointF &sample) override;
    void paintEvent(QPaintEvent *) override {}
    CursorLine *movingLine() const override { return m_cursorLine; }

private:
    using MarkerDot::timeText;

    QString m_nameText;
    QString m_timeText;
    QString m_valueText;
    bool m_hasCursorLine = false;
    QPointer<CursorLine> m_cursorLine;
};
