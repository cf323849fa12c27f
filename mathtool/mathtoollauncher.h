#pragma once

#include "core/appcontext.h"

#include <QObject>
#include <QString>
#include <QStringList>

class AnalysisTools;
class OpenRecording;
class PlotView;
class MathTool;
class QAction;

// The math tool's hand-over: its one window, opened by the command with the
// channels loaded now, and its results written as new channels of the
// recording.
class MathToolLauncher : public QObject
{
    Q_OBJECT

public:
    // dataFolder: the program's read-only files (the tool's help pages).
    // openAction opens the tool; it needs a recording with curves.
    MathToolLauncher(const AppContext &context, PlotView *plotView, OpenRecording *recording,
                     AnalysisTools *analysisTools, QAction *openAction, const QString &dataFolder,
                     QObject *parent = nullptr);
    ~MathToolLauncher() override;

    // Null once the program closed it.
    MathTool *mathTool() const { return m_mathTool; }
    // The window closes: the tool stores its place and goes. The window's
    // own save writes it, so a held settings lock is waited for once.
    void closeMathTool();

public slots:
    void on_actionEvrinMathTool_triggered();
    // The tool's channel list anew from the curves shown.
    void updateMathToolInfo();
    // kind: 2..4 charge, power, energy (three parts); 5..10 the one-result
    // operations; anything else a failed calculation.
    void mathToolCalculationIsDone(int kind);
    // A calculation wrote its channels into the shown recording as it ran:
    // their graphic records, then the recording opened again.
    void derivedChannelsWritten(int kind);

private:
    // The names dialog before a calculation that writes into the recording:
    // names holds the proposed names and takes the chosen ones.
    bool askResultNames(int kind, QStringList *names);
    // Back in front of the main window after a refusal or a cancelled name.
    void raiseMathTool();

    const AppContext &m_context;
    // The curves the tool reads, the recording their files are in, and the
    // names dialogs of derived channels.
    PlotView *m_plotView;
    OpenRecording *m_recording;
    AnalysisTools *m_analysisTools;
    MathTool *m_mathTool = nullptr;
};
