// Opening the math tool, the channels it is offered, and the hand-over of
// its results to the derived-channel job.
#include "mathtool/mathtoollauncher.h"

#include "analysis/analysistools.h"
#include "analysis/windowreader.h"
#include "core/runningworkers.h"
#include "core/translation.h"
#include "plot/graphicconfig.h"
#include "plot/openrecording.h"
#include "plot/plotview.h"
#include "recording/import/derivedchannels.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"
#include "mathtool/mathtool.h"
#include "plot/framework/plotcurve.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

// What the derived-channel job is handed, on the analysis side (temporary hand-over).
using DerivedPart = AnalysisTools::DerivedPart;

MathToolLauncher::MathToolLauncher(const AppContext &context, PlotView *plotView, OpenRecording *recording,
                                   AnalysisTools *analysisTools, QAction *openAction, const QString &dataFolder,
                                   QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_plotView(plotView)
    , m_recording(recording)
    , m_analysisTools(analysisTools)
{
    plotView->enableWithRecording(this, {}, {openAction});
    m_mathTool = new MathTool(context.settings, dataFolder);
    connect(m_mathTool, &MathTool::requestCurvesInfo, this, &MathToolLauncher::updateMathToolInfo);
    connect(m_mathTool, &MathTool::calcResultDone, this, &MathToolLauncher::mathToolCalculationIsDone);
    // The tool's channel lists follow the curves of the plot view. A hidden
    // tool gets them when it is shown: listing the curves' files would hold
    // up every open of a recording.
    connect(plotView, &PlotView::curvesChanged, this, [this] {
        if (m_mathTool && m_mathTool->isVisible())
            updateMathToolInfo();
        else if (m_mathTool)
            m_mathTool->clearChannelList();
    });
    // With a recording shown, results go into it while they are computed:
    // the names are asked for first.
    m_mathTool->setNameRequest(
        [this](int kind, const QString &, QStringList *names) {
            // Never into a recording that replaced the one shown.
            if (m_plotView->readCurves() && askResultNames(kind, names))
                return true;
            raiseMathTool();
            return false;
        });
    connect(m_mathTool, &MathTool::derivedChannelsWritten, this, &MathToolLauncher::derivedChannelsWritten);
}

MathToolLauncher::~MathToolLauncher()
{
    // Left when the window ended without a close event (language restart).
    delete m_mathTool;
    m_mathTool = nullptr;
}

void MathToolLauncher::closeMathTool()
{
    if (!m_mathTool)
        return;
    m_mathTool->storeWindowSettings();
    delete m_mathTool;
    m_mathTool = nullptr;
}

void MathToolLauncher::on_actionEvrinMathTool_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#_Toc")))
        return;
    // The input blocks offer the channels loaded now.
    updateMathToolInfo();
    m_mathTool->show();
    m_mathTool->raise();
    m_mathTool->activateWindow();
}

void MathToolLauncher::updateMathToolInfo()
{
    if (!m_mathTool)
        return;
    m_mathTool->clearChannelList();
    if (m_recording->isOpen()) {
        m_mathTool->setRecordingTarget(m_recording->folder().path(), m_recording->namedChannelFiles());
    } else {
        m_mathTool->setRecordingTarget(QString(), false);
    }
    // Without a dictionary no channel's files can be listed. Said when a
    // command needs them, not as a box per curve on every open.
    // Nor of a recording changed since it was shown (the user is told).
    const PartFileDictionary *dictionary = m_recording->dictionary();
    const CurveTable *curves = m_plotView->readCurves();
    if (!dictionary || !dictionary->entries || !curves)
        return;
    for (int i = 0; i < curves->count(); ++i) {
        const evplot::QwtPlotCurve *curve = curves->curve(i);
        // Curves held only in memory have no files to read.
        if (!curve || curves->isTemporary(i))
            continue;
        // Every level-0 part, whatever range the curve holds.
        const std::optional<QStringList> read = m_recording->channelFiles(*curves, i);
        if (!read)
            return;
        const QStringList &files = *read;
        if (files.isEmpty())
            continue;
        // The calculation reads every recorded sample, whatever range the
        // curve holds.
        m_mathTool->addChannelInfo(curve, analysis::kEveryStart, analysis::kEveryEnd, files,
                                   curves->unit(i),
                                   m_plotView->xAxisInSeconds());
    }
}

void MathToolLauncher::mathToolCalculationIsDone(int kind)
{
    QApplication::restoreOverrideCursor();
    if (!m_mathTool)
        return;
    // Before the names are asked: the results go into the recording shown.
    if (m_analysisTools->refuseUnchangeableRecording()) {
        raiseMathTool();
        return;
    }
    // The names proposed without the unit: the recording adds it to the title.
    const QStringList names = MathTool::defaultResultNames(kind);
    if (calc::hasThreeParts(kind)) {
        static const char *const units[3] = {"Ah", "W", "Wh"};
        const auto chosen = [this](int k) { return m_mathTool && m_mathTool->isResultChosen(k); };
        if (!m_analysisTools->askNewChannelName(names.toVector(), 0, chosen))
            return;
        const QVector<double> times[3] = {m_mathTool->positiveResultTimes(), m_mathTool->negativeResultTimes(),
                                          m_mathTool->totalResultTimes()};
        const QVector<double> values[3] = {m_mathTool->positiveResultValues(), m_mathTool->negativeResultValues(),
                                           m_mathTool->totalResultValues()};
        const double mins[3] = {m_mathTool->positiveResultMin(), m_mathTool->negativeResultMin(),
                                m_mathTool->totalResultMin()};
        const double maxs[3] = {m_mathTool->positiveResultMax(), m_mathTool->negativeResultMax(),
                                m_mathTool->totalResultMax()};
        QVector<DerivedPart> parts;
        for (int k = 0; k < 3; ++k)
            if (!times[k].isEmpty())
                parts.append({times[k], values[k], mins[k], maxs[k], m_analysisTools->chosenNames().at(k)});
        m_analysisTools->writeDerivedChannels(parts, QLatin1String(units[kind - calc::ChargeResult]));
        return;
    }
    if (calc::hasOnePart(kind)) {
        const QString unit = m_mathTool->resultUnit();
        if (!m_analysisTools->showNewChannelNameDialog(names.first()))
            return;
        QVector<DerivedPart> parts;
        if (!m_mathTool->totalResultTimes().isEmpty())
            parts.append({m_mathTool->totalResultTimes(), m_mathTool->totalResultValues(), m_mathTool->totalResultMin(),
                          m_mathTool->totalResultMax(), m_analysisTools->chosenNames().first()});
        m_analysisTools->writeDerivedChannels(parts, unit);
        return;
    }
    QMessageBox::critical(m_context.window, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                          tk("Tk:Evrin-Viewer:CALC_CRITICAL_ERROR"), QMessageBox::Ok);
}

void MathToolLauncher::raiseMathTool()
{
    // The refusal's message belonged to the main window, which came to the
    // front with it: the tool the user works in goes back in front.
    if (m_mathTool && m_mathTool->isVisible()) {
        m_mathTool->raise();
        m_mathTool->activateWindow();
    }
}

bool MathToolLauncher::askResultNames(int kind, QStringList *names)
{
    // Another job may be writing into the same folder.
    if (m_context.workers->isBusy()) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_JOB_RUNNING"),
                                 QMessageBox::Ok);
        return false;
    }
    // Said before the names are asked and anything is computed.
    if (m_analysisTools->refuseUnchangeableRecording())
        return false;
    if (calc::hasThreeParts(kind) && names->size() == 3) {
        const auto chosen = [this](int k) { return m_mathTool && m_mathTool->isResultChosen(k); };
        if (!m_analysisTools->askNewChannelName(names->toVector(), 0, chosen))
            return false;
        *names = m_analysisTools->chosenNames();
        return true;
    }
    if (names->size() == 1) {
        if (!m_analysisTools->showNewChannelNameDialog(names->first()))
            return false;
        (*names)[0] = m_analysisTools->chosenNames().first();
        return true;
    }
    return false;
}

void MathToolLauncher::derivedChannelsWritten(int)
{
    QApplication::restoreOverrideCursor();
    if (!m_mathTool)
        return;
    m_analysisTools->addWrittenChannels(m_mathTool->writtenChannels(), m_mathTool->skippedInputLines(),
                                        m_mathTool->droppedValues());
}
