#pragma once

#include "core/appcontext.h"

#include <QObject>
#include <QString>

class AnalysisTools;
class PlotView;
class MathTool;

// The math tool's hand-over: its one window, opened by the command with the
// channels loaded now, and its results written as new channels of the
// recording.
class MathToolLauncher : public QObject
{
    Q_OBJECT

public:
    // dataFolder: the program's read-only files (the tool's help pages).
    MathToolLauncher(const AppContext &context, PlotView *plotView, AnalysisTools *analysisTools, const QString &dataFolder,
                     QObject *parent = nullptr);
    ~MathToolLauncher() override;

    // Null once the program closed it.
    MathTool *mathTool() const { return m_mathTool; }
    // The window closes: the tool stores its place and goes.
    void closeMathTool();

public slots:
    void on_actionEvrinMathTool_triggered();
    // The tool's channel list anew from the curves shown.
    void updateMathToolInfo();
    // kind: 2..4 charge, power, energy (three parts); 5..10 the one-result
    // operations; anything else a failed calculation.
    void mathToolCalculationIsDone(int kind);

private:
    AppContext m_context;
    // The plot view and the derived channels, reached through the window for now.
    PlotView *m_plotView;
    AnalysisTools *m_analysisTools;
    MathTool *m_mathTool = nullptr;
};
