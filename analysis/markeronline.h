#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace evplot {
class QwtPlot;
class QwtPlotCurve;
class QwtPlotMarker;
}
class QWidget;

// The marker of one live curve: while enabled it follows the mouse over the
// canvas, snaps to the curve's sample nearest in time and reports it.
class MarkerOnline : public QObject
{
    Q_OBJECT
public:
    MarkerOnline(evplot::QwtPlot *plot, evplot::QwtPlotCurve *curve, bool firstMarker, QObject *parent = nullptr);
    ~MarkerOnline() override;

    // The unit is the text in brackets of the axis title ("U [V]" -> "V").
    void setCurveName(const QString &name, const QString &axisTitle, int index);
    void setCanvas(QWidget *canvas);
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    QString unit() const { return m_unit; }
    QString curveName() const { return m_name; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool isFirstMarker() const { return m_first; }
    // Moves the marker to the sample nearest to time x; false for an empty curve.
    bool snapTo(double x);
    void detachMarker();

signals:
    void sendTimeAndValueOnline(int index, const QString &time, const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    evplot::QwtPlot *m_plot;
    evplot::QwtPlotCurve *m_curve;
    evplot::QwtPlotMarker *m_marker = nullptr;
    QPointer<QWidget> m_canvas;
    QString m_name;
    QString m_unit;
    int m_index = 0;
    bool m_first = false;
    bool m_enabled = false;
};
