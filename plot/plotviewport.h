#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CurveTable;
struct CurveRemovalPlan;
struct PlotViewPrivate;
namespace evplot {
class QwtPlot;
}

// The plot view as the commands that change the shown recording see it
// (removing curves with their channels' files, inverting polarity): its plot,
// its curves read-only, the few changes these commands make to them, and
// opening the recording anew. The recording's facts are the document's
// (OpenRecording), never handed out here.
class PlotViewPort
{
public:
    virtual ~PlotViewPort() = default;

    virtual evplot::QwtPlot *plot() const = 0; // null until the view is built
    virtual const CurveTable &curves() const = 0;
    virtual bool active() const = 0; // false once the view shut down
    virtual bool isFileCurve(int curve) const = 0;
    // The curve is drawn with its values negated (or not) from now on.
    virtual void setCurveInverted(int curve, bool inverted) = 0;
    // The offline dock is open and visible.
    virtual bool showing() const = 0;
    virtual void openRecording(const QString &indexFile) = 0;

    virtual QList<int> checkedCurves() const = 0;
    virtual QStringList fileChannelNames() const = 0;
    // The plan's curves leave the plot, its model slots and the zoom history;
    // the others move down, with the y ranges at their old positions.
    virtual void removeCurves(const CurveRemovalPlan &plan, QList<double> yMin, QList<double> yMax) = 0;
    // After the removal was announced: axis tools, dots and axes for the curves left.
    virtual void settleRemainingCurves() = 0;
    virtual void announceCurvesChanged() = 0;
};

// The port of a view; it lives no longer than the view.
std::unique_ptr<PlotViewPort> plotViewPort(PlotViewPrivate &view);
