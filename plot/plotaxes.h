#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPolygon>
#include <QRectF>
#include <QString>

#include <memory>

class CurveTable;
class GraphicConfig;
class QAction;
class QPushButton;
namespace evplot {
class QwtPlot;
class QwtPlotItem;
class QwtPlotMagnifier;
class QwtPlotPanner;
class QwtPlotZoomer;
}

// What the axes need of the view that shows them.
class PlotAxesHost
{
public:
    virtual ~PlotAxesHost() = default;
    virtual evplot::QwtPlot *plot() const = 0; // null until the view is built
    virtual const CurveTable &curves() const = 0;
    virtual const GraphicConfig *storedView() const = 0; // null when none is held
    // A curve's channel's y range into the stored view, if one is held.
    virtual void storeYRange(int channel, double lower, double upper) = 0;
    virtual QString channelColor(int position) const = 0; // of curve position 0..9
    // True when help was shown instead of the command.
    virtual bool openHelpFile(const QString &bookmark) const = 0;
    virtual QAction *enableAllYAxes() const = 0;  // the frame's switch, if any
    virtual QObject *timeAxisFilter() const = 0; // watches the time axis' wheel and mouse, if any
};

// The y axes of the offline plot and the tools on them: a magnifier and
// panner per curve axis and for the time axis, the rubber-band zoomer, the
// axes the legend checked, the "all y axes" switch and the hide button.
class PlotAxes : public QObject
{
    Q_OBJECT

public:
    explicit PlotAxes(std::unique_ptr<PlotAxesHost> host, QObject *parent = nullptr);
    ~PlotAxes() override;

    // The curve axes the legend checked, in the order they were checked.
    const QList<int> &checkedYAxes() const { return m_checkedYAxes; }
    // The legend's choice after curves moved (their new positions).
    void setCheckedYAxes(QList<int> axes) { m_checkedYAxes = std::move(axes); }

    // The hide button of a new dock, which takes it over.
    QPushButton *createScaleToggleButton();
    void enableScaleToggle(); // a recording is shown: unless the switch hid them
    evplot::QwtPlotZoomer *zoomer() const { return m_zoomer; }
    evplot::QwtPlotMagnifier *timeMagnifier() const { return m_magnifier; }

    void addAxisTools(int axis); // the magnifier and panner of a new curve's axis
    void setUpAxisTools();       // the time axis' pair; each pair on its own axis only
    // The magnifiers, panners and zoomer of the plot go.
    void dropAxisTools();
    void rebuildAxisTools(); // for the curves there are now
    void makeZoomer();
    void dropZoomer();

    void makeYAxisSymmetric(int axis);
    void rescaleYAxisToVisibleData(int axis);
    // Each y axis to its curve's values (a flat curve 5 either side).
    void fitYAxesToCurves();
    // Curves 0..7 on their own axes again, in their colours and ranges.
    void relayoutCurves(const QList<double> &yMin, const QList<double> &yMax);

public slots:
    void on_actionEnableAllYAxes_toggled(bool on);
    void chooseYAxis(evplot::QwtPlotItem *item, bool on);
    void hideScaleWasClicked();
    void yWasModified(); // the y axes' ranges go into the stored view

signals:
    void yAxisChosen(bool on); // the checked list changed with it
    void bandSelected(const QPolygon &selection);
    void zoomedBack(const QRectF &rect);

private:
    friend struct CurveManagementProbe; // tests
    bool isFileCurve(int curve) const;
    void storeYRange(int axis, double lower, double upper);
    void dropMagnifiersAndPanners();

    std::unique_ptr<PlotAxesHost> m_host;
    QList<int> m_checkedYAxes;
    bool m_allYAxesEnabled = true;
    QPointer<QPushButton> m_scaleToggleButton; // the dock deletes it
    bool m_scalesHidden = false;
    QList<evplot::QwtPlotMagnifier *> m_axisMagnifiers;
    QList<evplot::QwtPlotPanner *> m_axisPanners;
    evplot::QwtPlotMagnifier *m_magnifier = nullptr;
    evplot::QwtPlotPanner *m_panner = nullptr;
    evplot::QwtPlotZoomer *m_zoomer = nullptr;
};
