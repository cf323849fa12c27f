#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QVector>

#include <memory>

struct AppContext;
class CurveTable;
class PlotAxes;
class PlotTracking;
class QAction;
class QCheckBox;
class QWidget;
namespace evplot {
class QwtPlot;
}

// What the menus need of the view they belong to.
class PlotContextMenuHost
{
public:
    virtual ~PlotContextMenuHost() = default;
    virtual evplot::QwtPlot *plot() const = 0; // null until the view is built
    virtual const CurveTable &curves() const = 0;
    virtual bool recordingShown() const = 0; // a recording's folder is open, curves or not
    virtual void deleteCurves() = 0;
    virtual void openCalculate() = 0;
    virtual void addChannel() = 0;
    virtual void reloadAllChannels() = 0;
    virtual void configureXAxis() = 0;
    // The state the user left each curve's polarity box in, by curve.
    virtual void applyPolarity(const QVector<bool> &boxes) = 0;
    // The frame's own tools the legend's entries stand for.
    virtual QAction *showDots() const = 0;
    virtual PlotTracking *tracking() const = 0; // its entries stand in the legend's menu
};

// The offline plot's context menus and the actions they offer: the legend's
// (dots, tracking, delete, add and reload channels, functions, polarity), a
// y axis' (symmetric, fit to the visible samples) and the time axis' (its dialog).
class PlotContextMenu : public QObject
{
    Q_OBJECT

public:
    // The actions are children of the context's window.
    PlotContextMenu(std::unique_ptr<PlotContextMenuHost> host, PlotAxes &axes, AppContext &context,
                    QObject *parent = nullptr);

    QAction *actionPlotShowDots() const { return m_actionPlotShowDots; }
    // The program ends: the actions go before the window does.
    void deleteActions();

public slots:
    void ShowContextMenu(const QPoint &pos); // pos on the plot

private:
    friend struct PlotViewProbe;        // tests
    friend struct CurveManagementProbe; // tests
    void createContextActions();

    std::unique_ptr<PlotContextMenuHost> m_host;
    PlotAxes &m_axes;
    AppContext &m_context;
    QAction *m_actionPlotShowDots = nullptr;
    QAction *m_actionPlotDeleteCurve = nullptr;
    QAction *m_actionPlotOpenCalc = nullptr;
    QAction *m_actionPlotAddChannel = nullptr;
    QAction *m_actionPlotReloadAllChannels = nullptr;
    QAction *m_actionPlotCentralizeY = nullptr;
    QAction *m_actionPlotMinMax = nullptr;
    QAction *m_actionPlotXAxisConfig = nullptr;
    QList<QCheckBox *> m_polarityBoxes; // of the legend menu shown last, by curve
};
