#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QVector>

#include <functional>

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

// The offline plot's context menus and the actions they offer: the legend's
// (dots, tracking, delete, add and reload channels, functions, polarity), a
// y axis' (symmetric, fit to the visible samples) and the time axis' (its dialog).
class PlotContextMenu : public QObject
{
    Q_OBJECT

public:
    // What the menus need of the view they belong to.
    struct View
    {
        std::function<evplot::QwtPlot *()> plot; // null until the view is built
        std::function<const CurveTable &()> curves;
        std::function<bool()> recordingShown; // a recording's folder is open, curves or not
        std::function<void()> deleteCurves;
        std::function<void()> openCalculate;
        std::function<void()> addChannel;
        std::function<void()> reloadAllChannels;
        std::function<void()> configureXAxis;
        // The state the user left each curve's polarity box in, by curve.
        std::function<void(const QVector<bool> &boxes)> applyPolarity;
        // The frame's own actions the legend's entries stand for.
        QAction *showDots = nullptr;
        PlotTracking *tracking = nullptr; // its entries stand in the legend's menu
    };

    // The actions are children of the context's window.
    PlotContextMenu(View view, PlotAxes &axes, AppContext &context, QObject *parent = nullptr);

    QAction *actionPlotShowDots() const { return m_actionPlotShowDots; }
    // The program ends: the actions go before the window does.
    void deleteActions();

public slots:
    void ShowContextMenu(const QPoint &pos); // pos on the plot

private:
    friend struct PlotViewProbe;        // tests
    friend struct CurveManagementProbe; // tests
    void createContextActions();

    View m_view;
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
