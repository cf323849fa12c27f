// The averaging dialog: block and rolling averages of one channel, computed
// on a worker and written into the recording as a new channel.
#include "analysis/analysistools.h"
#include "core/numberfield.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "plot/openrecording.h"
#include "plot/plotview.h"
#include "analysis/averagehandler.h"
#include "analysis/elidednames.h"
#include "analysis/derivedrefusal.h"
#include "analysis/windowreader.h"
#include "core/translation.h"
#include "recording/format/linereader.h"
#include "plot/framework/plotcurve.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The depths a running mean may have.
constexpr int kAverageDepthMinimum = 2;
// Also the spin box's range below, so the box and the typed-value check agree.
constexpr int kAverageDepthMaximum = 9000000;

// One description of the depth is used by both numberfield::watch and numberfield::take, so both
// enforce the same name, bounds and whole-number rule.
numberfield::Field averageDepthField()
{
    numberfield::Field field;
    field.name = numberfield::nameOfLabel(tk("Tk:Evrin-Viewer:MAX_DEEP_LABEL"));
    field.min = kAverageDepthMinimum;
    field.max = kAverageDepthMaximum;
    field.whole = true;
    return field;
}

} // namespace

// Combo entries map to curve indexes through this list. For example, with curves 0 (file), 1
// (temporary) and 2 (file) it gives [0, 2], so entry 1 means curve 2.
QList<int> AnalysisTools::derivedSourceCurves(const CurveTable &curves) const
{
    QList<int> out;
    for (int i = 0; i < curves.count(); ++i)
        if (m_plotView->isFileCurve(i))
            out.append(i);
    return out;
}

void AnalysisTools::fillDerivedChannelCombo(const CurveTable &curves, QComboBox *combo) const
{
    // Filled in the same order as derivedSourceCurves, so combo index i matches list index i in
    // startAveraging.
    for (int i : derivedSourceCurves(curves)) {
        QPixmap swatch(50, 50);
        swatch.fill(curves.curve(i)->pen().color());
        combo->addItem(QIcon(swatch), curves.curve(i)->title().text());
    }
}

double AnalysisTools::absoluteOffsetOfCurve(const CurveTable &curves, int curve)
{
    if (!m_plotView->xAxisInSeconds())
        return 0.0;
    // In date mode, with no channel files, or when no first sample can be read, the offset is 0.
    const std::optional<QStringList> files = m_recording->channelFiles(curves, curve);
    if (!files || files->isEmpty())
        return 0.0;
    // Only the first sample of the first part file is read. Its absolute time minus its seconds
    // value gives the offset added back to curve times.
    analysis::WindowReader reader(QStringList{files->first()}, analysis::kEveryStart, analysis::kEveryEnd, true, false);
    analysis::WindowSample s;
    return reader.next(s) ? s.absolute - s.seconds : 0.0;
}

void AnalysisTools::on_actionRollingAverage_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#RollingAverage")))
        return;
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return;
    // With 8 or more curves shown, the dialog is refused outright.
    if (curves->count() >= 8) {
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:ROLL_MEAN_WARNING_1"),
                             QMessageBox::Ok);
        return;
    }
    // The old dialog is deleted later; the widget members below are pointed at the new dialog's
    // widgets.
    if (m_rollingAverageDialog)
        m_rollingAverageDialog->deleteLater();
    m_rollingAverageDialog = new QDialog(m_context.window);
    m_averageDepthSpinBox = new QSpinBox(m_rollingAverageDialog);
    m_averageDepthSpinBox->setRange(kAverageDepthMinimum, kAverageDepthMaximum);
    m_averageDepthSpinBox->setGroupSeparatorShown(true);
    numberfield::watch(m_averageDepthSpinBox, averageDepthField(), m_rollingAverageDialog,
                       numberfield::WatchMode::KeepForTake);
    m_averageFromFilesButton = new QRadioButton(tk("Tk:Evrin-Viewer:ROLL_MEAN_RADIOBUTTON_1"), m_rollingAverageDialog);
    m_averageFromCurveButton = new QRadioButton(tk("Tk:Evrin-Viewer:ROLL_MEAN_RADIOBUTTON_2"), m_rollingAverageDialog);
    m_averageFromFilesButton->setChecked(true);
    m_averageChannelCombo = new ElidedComboBox(m_rollingAverageDialog);
    fillDerivedChannelCombo(*curves, m_averageChannelCombo);

    auto *outer = new QVBoxLayout(m_rollingAverageDialog);
    auto *choiceBox = new QGroupBox(m_rollingAverageDialog);
    auto *grid = new QGridLayout(choiceBox);
    grid->addWidget(new QLabel(tk("Tk:Evrin-Viewer:CHOOSE_CH_LABEL") + QLatin1Char(' '), choiceBox), 0, 0);
    grid->addWidget(m_averageChannelCombo, 0, 1);
    grid->addWidget(new QLabel(tk("Tk:Evrin-Viewer:MAX_DEEP_LABEL") + QLatin1Char(' '), choiceBox), 1, 0);
    grid->addWidget(m_averageDepthSpinBox, 1, 1);
    auto *sourceBox = new QGroupBox(m_rollingAverageDialog);
    auto *sources = new QVBoxLayout(sourceBox);
    sources->addWidget(m_averageFromFilesButton);
    sources->addWidget(m_averageFromCurveButton);
    sources->addStretch();
    auto *buttonBox = new QGroupBox(m_rollingAverageDialog);
    auto *buttons = new QHBoxLayout(buttonBox);
    auto *rollingButton = new QPushButton(tk("Tk:Evrin-Viewer:ROLL_MEAN_CALC_BUTTON"), buttonBox);
    auto *meanButton = new QPushButton(tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"), buttonBox);
    buttons->addWidget(rollingButton);
    buttons->addWidget(meanButton);
    outer->addWidget(choiceBox);
    outer->addWidget(sourceBox);
    outer->addWidget(buttonBox);
    outer->addStretch();
    m_rollingAverageDialog->setWindowTitle(tk("Tk:Evrin-Viewer:ROLL_MEAN_TITLE"));
    connect(rollingButton, &QPushButton::clicked, this, &AnalysisTools::calculateRollingAverage);
    connect(meanButton, &QPushButton::clicked, this, &AnalysisTools::calculateMeanValue);
    // exec is modal. Its buttons run startAveraging while it is open, and finishAveraging closes
    // it.
    m_rollingAverageDialog->exec();
}

void AnalysisTools::calculateMeanValue()
{
    startAveraging(false);
}

void AnalysisTools::calculateRollingAverage()
{
    startAveraging(true);
}

void AnalysisTools::startAveraging(bool rolling)
{
    // All three widgets are made together with the dialog; without it there is nothing to read.
    if (!m_averageFromFilesButton || !m_averageFromCurveButton || !m_averageChannelCombo)
        return;
    const bool fromFiles = m_averageFromFilesButton->isChecked();
    // Neither source is chosen, so the user is warned and nothing runs.
    if (!fromFiles && !m_averageFromCurveButton->isChecked()) {
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:MEAN_CALC_INFO_1"),
                             QMessageBox::Ok);
        return;
    }
    // Checks run in this order: busy, recording, channel, files, depth, destination, sample count,
    // name. No name is asked and no worker starts until every refusal has had its turn.
    if (refuseDerivedWhileBusy())
        return;
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves || refuseUnchangeableRecording())
        return;
    const QList<int> sources = derivedSourceCurves(*curves);
    const int entry = m_averageChannelCombo->currentIndex();
    // An empty curve is refused the same way as a bad entry.
    if (entry < 0 || entry >= sources.size() || curves->curve(sources.at(entry))->dataSize() == 0) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_NO_CHANNEL"),
                                 QMessageBox::Ok);
        return;
    }
    const int curveIndex = sources.at(entry);
    evplot::QwtPlotCurve *curve = curves->curve(curveIndex);
    QStringList files;
    double offset = 0.0;
    if (fromFiles) {
        const std::optional<QStringList> read = m_recording->channelFiles(*curves, curveIndex);
        if (!read)
            return; // the recording changed: the user is told
        files = *read;
        if (files.isEmpty()) {
            QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_NO_FILES"),
                                     QMessageBox::Ok);
            return;
        }
    } else {
        // From the curve, files stays empty and only the offset is needed.
        offset = absoluteOffsetOfCurve(*curves, curveIndex);
    }
    // From the files: every recorded sample, whatever range the curve holds.
    const double startTime = analysis::kEveryStart;
    const double endTime = analysis::kEveryEnd;
    // The depth as typed: the box still holds the last value it took.
    double depth = 0.0;
    if (!numberfield::take(m_averageDepthSpinBox, averageDepthField(), &depth, m_context.window))
        return;
    // take has already held depth to a whole number between 2 and 9000000, so the cast keeps it
    // exact.
    const int n = int(depth);
    const bool invert = curveIndex < curves->count() && curves->isInverted(curveIndex);
    // The handler gets 0 for the file source and 1 for the curve source, and gets a curve pointer
    // only in the curve case.
    const int useCurve = fromFiles ? 0 : 1;
    // The means go into the recording while they are computed: the name is
    // asked first, and a cancel computes nothing.
    QString folder;
    bool named = false;
    if (!derivedDestination(&folder, &named)) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_NO_FILES"),
                                 QMessageBox::Ok);
        return;
    }
    const QString unit = curveIndex < curves->count() ? curves->unit(curveIndex) : QString();
    // Deeper than the samples there are: every point would be a running mean
    // of the first samples only. Said before anything is computed.
    if (rolling) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // n is passed to samplesUpTo, so counting can stop at the depth; the curve source just
        // uses its sample count.
        const std::int64_t held = fromFiles
            ? analysis::samplesUpTo(files, startTime, endTime, m_plotView->xAxisInSeconds(), n)
            : std::int64_t(curve->dataSize());
        QApplication::restoreOverrideCursor();
        // For example, depth 1000 on a channel of 600 samples asks this question, and No (the
        // default) stops here. A block mean never asks.
        if (held < n) {
            const auto answer = QMessageBox::question(
                m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                tk("Tk:Evrin-Viewer:ROLL_MEAN_DEEPER_THAN_CHANNEL").arg(numberfield::whole(n), numberfield::whole(held)), QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
        }
    }
    const char *key = rolling ? "Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_1" : "Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_2";
    // The suggested name is the translated label, the depth and the unit, e.g. "label 1000 -
    // unit".
    if (!showNewChannelNameDialog(tk(key) + QLatin1Char(' ') + QString::number(n) + QStringLiteral(" - ") + unit))
        return;
    // Reached only after the name dialog returned true, when m_chosenNames holds the confirmed
    // name.
    const QString name = m_chosenNames.first();

    // The progress scope lives until finishAveraging resets it. The busy cursor set below is
    // restored there too.
    m_progressRun.emplace(m_context.progress);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    AverageHandler *h = rolling ? new RollingAverageHandler(n, fromFiles ? nullptr : curve, useCurve,
                                                            m_plotView->xAxisInSeconds(), invert)
                                : new AverageHandler(n, fromFiles ? nullptr : curve, useCurve,
                                                     m_plotView->xAxisInSeconds(), invert);
    // Only the handler of the same kind is replaced, so a block mean and a rolling mean keep
    // separate members.
    if (rolling) {
        delete m_rollingAverageHandler;
        // The cast holds because h was made as a RollingAverageHandler whenever rolling is true.
        m_rollingAverageHandler = static_cast<RollingAverageHandler *>(h);
    } else {
        delete m_averageHandler;
        m_averageHandler = h;
    }
    h->setFiles(files, startTime, endTime);
    h->setAbsoluteOffset(offset);
    h->setDestination(folder, named, unit, name);
    h->setIndexCommit(m_recording->addingChannels());
    h->setPauses(m_averagePauseBefore, m_averagePauseAfter);
    connect(h, &AverageHandler::startAverage, this, &AnalysisTools::startAverageDialog);
    connect(h, &AverageHandler::updateAverage, m_context.progress, &SharedProgress::updateProgressBar);
    // rolling is captured so the finish picks the member of the kind that ran.
    connect(h, &AverageHandler::finishedAverage, this, [this, rolling](int error) { finishAveraging(rolling, error); });
    // Registered with an abort callback; finishAveraging removes it again before deleting the
    // handler.
    m_context.workers->add(h, [h] { h->requestAbort(); });
    h->start(QThread::InheritPriority);
}

void AnalysisTools::startAverageDialog()
{
    // Without a progress bar, no progress dialog is shown and the worker still runs.
    if (!m_context.progress->bar)
        return;
    m_context.progress->showCalcProgressDialog(tk("Tk:Evrin-Viewer:ROLL_MEAN_PROGRESS_BAR"),
                                               tk("Tk:Evrin-Viewer:ROLL_MEAN_TITLE"));
}

// The cursor, the averaging dialog and the progress scope are released first, whatever the
// outcome.
void AnalysisTools::finishAveraging(bool rolling, int error)
{
    QApplication::restoreOverrideCursor();
    if (m_rollingAverageDialog)
        m_rollingAverageDialog->close();
    m_progressRun.reset();
    AverageHandler *thread = rolling ? m_rollingAverageHandler : m_averageHandler;
    if (!thread)
        return;
    // The channel is written (or the recording left as it was) before the
    // finish signal; the thread only pauses after it.
    const recording::DerivedChannelsResult written = thread->written();
    // A read failure shows the handler's failure text on its own line, when there is any.
    if (error == analysis::AveragingReadFailed) {
        const QString failure = thread->failureText();
        QMessageBox::critical(m_context.window, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:ROLL_MEAN_CRITICAL_ERROR_1")
                                  + (failure.isEmpty() ? QString() : QStringLiteral("\n") + failure),
                              QMessageBox::Ok);
    }
    else if (error == analysis::AveragingNothingToWrite)
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT"),
                                 QMessageBox::Ok);
    else if (error != analysis::AveragingDone && !analysis::showDerivedRefusal(m_context.window, written))
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG"), QMessageBox::Ok);
    // The thread is stopped and waited for before it is deleted. written was copied out earlier,
    // so it outlives the handler.
    thread->quit();
    thread->wait();
    m_context.workers->remove(thread);
    delete thread;
    // Only the member of the kind that just finished is cleared; the other kind's handler stays.
    m_averageHandler = rolling ? m_averageHandler : nullptr;
    m_rollingAverageHandler = rolling ? nullptr : m_rollingAverageHandler;
    // Channels are added only on AveragingDone, after the worker is gone.
    if (error == analysis::AveragingDone)
        addWrittenChannels(written);
}
