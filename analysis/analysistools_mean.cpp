// The mean and delta dialog: two clicks on the offline plot fix an interval;
// the mean of every channel over it, and for current channels the charge,
// discharge and balance from all recorded samples (MeanHandler).
#include "analysis/analysistools.h"
#include "core/displayformat.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "plot/openrecording.h"
#include "plot/plotview.h"
#include "analysis/dialogplacement.h"
#include "analysis/elidednames.h"
#include "analysis/increments.h"
#include "analysis/markerallmean.h"
#include "analysis/meanhandler.h"
#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"

#include <QApplication>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QtNumeric>
#include <qwt_text.h>

namespace {

const QString kAmpere = QStringLiteral("A");
const QString kAmpereHours = QStringLiteral("Ah");

QLabel *dashLabel(QVector<QLabel *> &list)
{
    auto *label = new QLabel(QStringLiteral("-"));
    list.append(label);
    return label;
}

void setText(const QVector<QLabel *> &labels, int i, const QString &text)
{
    if (i >= 0 && i < labels.size() && labels.at(i))
        labels.at(i)->setText(text);
}

// The dialog as large as its table asks, within the screen's room; a table
// larger than that scrolls. `keepInside`: a shown dialog that grew past
// the screen's edge is moved back in. Only grows the dialog:
// a size the user gave it stays.
void fitToScreen(QDialog *dialog, QWidget *table, bool keepInside)
{
    const QRect room = screenRoom(dialog);
    if (room.isEmpty())
        return;
    // The window frame is not known before the first show: room for one.
    const QSize frame = dialog->isVisible() ? dialog->frameGeometry().size() - dialog->size() : QSize(16, 40);
    const QSize most = room.size() - frame;
    const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dialog);
    QSize wanted = table->sizeHint();
    if (wanted.width() > most.width())
        wanted.rheight() += bar;
    if (wanted.height() > most.height())
        wanted.rwidth() += bar;
    dialog->resize(wanted.expandedTo(dialog->isVisible() ? dialog->size() : QSize()).boundedTo(most));
    if (!keepInside)
        return;
    QRect shown(dialog->pos(), dialog->size() + frame);
    shown.moveRight(qMin(shown.right(), room.right()));
    shown.moveBottom(qMin(shown.bottom(), room.bottom()));
    shown.moveLeft(qMax(shown.left(), room.left()));
    shown.moveTop(qMax(shown.top(), room.top()));
    dialog->move(shown.topLeft());
}

} // namespace

void AnalysisTools::on_actionMean_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#MeanDelta")))
        return;
    openMeanDialog();
}

void AnalysisTools::openMeanDialog()
{
    const CurveTable *shown = m_plotView->readCurves();
    if (!m_plotView->offlinePlot() || !shown)
        return;
    m_meanReopen = false;
    if (m_meanDialogOpen && m_meanDialog)
        m_meanDialog->close(); // its close event removes the old markers
    meanDialogClosing();       // also those of a dialog that went with its dock
    if (m_meanDialog) {
        m_meanDialog->deleteLater();
        m_meanDialog = nullptr;
    }
    m_meanDialog = new QDialog(m_plotView->plotDock());
    m_meanTable = nullptr;
    m_meanRowChannels.clear();
    m_plotView->offlinePlot()->canvas()->setAttribute(Qt::WA_MouseTracking);

    const int curves = shown->count();
    for (int i = 0; i < curves; ++i) {
        if (shown->unit(i) == kAmpereHours)
            continue;
        auto *marker = new MarkerAllMean(shown->curve(i), i == 0);
        m_meanMarkers.append(marker);
        marker->setSecondsMode(m_plotView->xAxisInSeconds());
        marker->setCurveName(m_plotView->offlinePlot()->axisTitle(i).text(),
                             shown->curve(i)->title().text(), i);
        marker->setCanvas(m_plotView->offlinePlot()->canvas());
        marker->setEnabled(true);
        connect(marker, &MarkerAllMean::updateFirstTime, this, &AnalysisTools::updateFirstTimeMarkerMean);
        connect(marker, &MarkerAllMean::updateSecondTime, this, &AnalysisTools::updateSecondTimeMarkerMean);
    }
    m_plotView->offlinePlot()->replot();

    m_meanStartLabels.clear();
    m_meanEndLabels.clear();
    m_meanDeltaLabels.clear();
    m_meanResultLabels.clear();
    const QString nameTitle = tk("Tk:Evrin-Viewer:MIX_TABLE_COLUMN_2");
    const char *columnKeys[] = {"Tk:Evrin-Viewer:MEAN_START_TIME", "Tk:Evrin-Viewer:MEAN_END_TIME",
                                "Tk:Evrin-Viewer:MEAN_DELTA_T", "Tk:Evrin-Viewer:MEAN_RESULT"};
    QVector<QLabel *> *lists[] = {&m_meanStartLabels, &m_meanEndLabels, &m_meanDeltaLabels, &m_meanResultLabels};

    // Mean section: the name column lists the mean rows, so that it lines up.
    auto *meanBox = new QGroupBox(tk("Tk:Evrin-Viewer:MENU_OPT_MEAN"));
    auto *meanRow = new QHBoxLayout(meanBox);
    auto *namesBox = new QGroupBox(nameTitle);
    auto *namesGrid = new QGridLayout(namesBox);
    meanRow->addWidget(namesBox);
    QVBoxLayout *meanColumns[4];
    for (int c = 0; c < 4; ++c) {
        auto *box = new QGroupBox(tk(columnKeys[c]));
        meanColumns[c] = new QVBoxLayout(box);
        meanRow->addWidget(box);
    }
    for (int i = 0; i < curves; ++i) {
        if (shown->unit(i) == kAmpereHours)
            continue;
        const int row = m_meanRowChannels.size();
        m_meanRowChannels.append(i);
        auto *swatch = new QLabel(QStringLiteral("   "));
        QPalette palette = swatch->palette();
        palette.setBrush(QPalette::All, QPalette::Window,
                         QBrush(QColor(m_plotView->channelColor(i % 10)), Qt::SolidPattern));
        swatch->setPalette(palette);
        swatch->setAutoFillBackground(true);
        namesGrid->addWidget(swatch, row + 1, 0);
        namesGrid->addWidget(new ElidedLabel(shown->curve(i)->title().text()), row + 1, 1);
        for (int c = 0; c < 4; ++c)
            meanColumns[c]->addWidget(dashLabel(*lists[c]));
    }

    // Delta section: charge, discharge and balance of the current channels.
    auto *deltaBox = new QGroupBox(tk("Tk:Evrin-Viewer:MENU_DELTA"));
    auto *deltaRow = new QHBoxLayout(deltaBox);
    auto *deltaNamesBox = new QGroupBox(nameTitle);
    auto *deltaNames = new QVBoxLayout(deltaNamesBox);
    deltaRow->addWidget(deltaNamesBox);
    for (const char *key : {"Tk:Evrin-Viewer:MEAN_ROW_CHARGE", "Tk:Evrin-Viewer:MEAN_ROW_DISCHARGE",
                            "Tk:Evrin-Viewer:MEAN_ROW_BALANCE"})
        deltaNames->addWidget(new QLabel(tk(key)));
    for (int c = 0; c < 4; ++c) {
        auto *box = new QGroupBox(tk(columnKeys[c]));
        auto *column = new QVBoxLayout(box);
        for (int r = 0; r < 3; ++r)
            column->addWidget(dashLabel(*lists[c]));
        deltaRow->addWidget(box);
    }

    // The room of the values to come: the dialog is placed by the size it
    // has when it holds them, not grown over the canvas by the first click.
    int currents = 0;
    for (int r = 0; r < m_meanRowChannels.size(); ++r) {
        const int channel = m_meanRowChannels.at(r);
        const CurveExtent extent = curveExtent(*shown, channel);
        const QString unit = shown->unit(channel);
        currents += unit == kAmpere ? 1 : 0;
        reserveTextWidth(m_meanStartLabels.value(r), extent.times);
        reserveTextWidth(m_meanEndLabels.value(r), extent.times);
        reserveTextWidth(m_meanDeltaLabels.value(r), {extent.span});
        reserveTextWidth(m_meanResultLabels.value(r), {analysis::meanValueText(extent.widest, unit)});
    }
    // A charge is written with six digits: "-0.000123456" is as wide as they come.
    QStringList charges;
    for (int c = 0; c < std::max(currents, 1); ++c)
        charges << display::number(-0.000123456, 'g', 6);
    const CurveExtent first = curveExtent(*shown, m_meanRowChannels.value(0, -1));
    for (int r = m_meanRowChannels.size(); r < m_meanStartLabels.size(); ++r) {
        reserveTextWidth(m_meanStartLabels.value(r), first.times);
        reserveTextWidth(m_meanEndLabels.value(r), first.times);
        reserveTextWidth(m_meanDeltaLabels.value(r), {first.span});
        reserveTextWidth(m_meanResultLabels.value(r), {analysis::joinAmpereHours(charges)});
    }

    // Both name columns alike, so that the sections' columns line up: 120
    // pixels, or what a long name's label asks for (its start and end).
    const int namesWidth = std::max(120, namesBox->sizeHint().width());
    namesBox->setFixedWidth(namesWidth);
    deltaNamesBox->setFixedWidth(namesWidth);

    auto *outer = new QGroupBox(QString());
    auto *sections = new QVBoxLayout(outer);
    sections->addWidget(meanBox);
    sections->addWidget(deltaBox);
    // Eight current channels make long delta rows: past the screen's room
    // the table scrolls instead of leaving the screen with its results.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(outer);
    auto *dialogLayout = new QVBoxLayout(m_meanDialog);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialogLayout->addWidget(scroll);

    m_meanSecondTimeCount = 0;
    m_meanDialogOpen = true;
    m_meanTable = outer;
    fitMeanDialogToScreen();
    m_meanDialog->installEventFilter(this);
    // Longer texts in the table (times, results) make the dialog grow.
    outer->installEventFilter(this);
    // Escape and the dialog's own buttons end it without a close event.
    connect(m_meanDialog, &QDialog::finished, this, &AnalysisTools::meanDialogClosing);
    m_meanDialog->setWindowFlags(m_meanDialog->windowFlags() | Qt::Tool);
    m_meanDialog->setWindowTitle(tk("Tk:Evrin-Viewer:MENU_OPT_MEAN") + QStringLiteral(" / ")
                                 + tk("Tk:Evrin-Viewer:MENU_DELTA"));
    if (m_meanWinPos.x() == 0)
        placeBesideCanvas(m_meanDialog, m_plotView->offlinePlot()->canvas());
    else
        restoreDialogPlace(m_meanDialog, m_meanWinPos);
    m_meanDialog->show();
}

void AnalysisTools::fitMeanDialogToScreen()
{
    // A dialog not shown yet at no saved place is placed beside the canvas after this.
    if (m_meanDialog && m_meanTable)
        fitToScreen(m_meanDialog, m_meanTable, m_meanDialog->isVisible());
}

void AnalysisTools::meanDialogClosing()
{
    // Escape ends the dialog by finished(), a close also by its event: once.
    if (!m_meanDialogOpen && m_meanMarkers.isEmpty())
        return;
    if (m_meanDialog)
        m_meanWinPos = dialogPlace(m_meanDialog);
    for (MarkerAllMean *marker : qAsConst(m_meanMarkers)) {
        marker->clearMarkers();
        delete marker;
    }
    m_meanMarkers.clear();
    m_meanDialogOpen = false;
    // The labels go with the dialog; a late result finds none.
    m_meanStartLabels.clear();
    m_meanEndLabels.clear();
    m_meanDeltaLabels.clear();
    m_meanResultLabels.clear();
}

void AnalysisTools::updateFirstTimeMarkerMean(int channel, const QString &startText)
{
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return;
    for (int r = 0; r < m_meanRowChannels.size(); ++r) {
        if (m_meanRowChannels.at(r) != channel)
            continue;
        setText(m_meanStartLabels, r, startText);
        setText(m_meanDeltaLabels, r, QStringLiteral("-"));
        setText(m_meanEndLabels, r, QStringLiteral("-"));
    }
    if (curves->unit(channel) == kAmpere) {
        for (int r = m_meanStartLabels.size() - 3; r < m_meanStartLabels.size(); ++r) {
            setText(m_meanStartLabels, r, startText);
            setText(m_meanDeltaLabels, r, QStringLiteral("-"));
            setText(m_meanEndLabels, r, QStringLiteral("-"));
        }
    }
    for (QLabel *label : qAsConst(m_meanResultLabels))
        label->setText(QStringLiteral("-"));
    m_meanSecondTimeCount = 0;
}

void AnalysisTools::updateSecondTimeMarkerMean(int channel, const QString &startText, const QString &endText,
                                               const QString &durationText)
{
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return;
    ++m_meanSecondTimeCount;
    for (int r = 0; r < m_meanRowChannels.size(); ++r) {
        if (m_meanRowChannels.at(r) != channel)
            continue;
        setText(m_meanStartLabels, r, startText);
        setText(m_meanDeltaLabels, r, durationText);
        setText(m_meanEndLabels, r, endText);
    }
    if (curves->unit(channel) == kAmpere) {
        for (int r = m_meanStartLabels.size() - 3; r < m_meanStartLabels.size(); ++r) {
            setText(m_meanStartLabels, r, startText);
            setText(m_meanDeltaLabels, r, durationText);
            setText(m_meanEndLabels, r, endText);
        }
    }
    // Markers on curves without samples never report: they are not waited for.
    int reporting = 0;
    for (const MarkerAllMean *marker : qAsConst(m_meanMarkers))
        reporting += marker->canReport() ? 1 : 0;
    if (m_meanSecondTimeCount == reporting)
        calculateMean();
}

void AnalysisTools::calculateMean()
{
    // Neither the curves nor the files of a recording changed since it was
    // shown: the user is told and it is shown as it is now.
    const CurveTable *shown = m_plotView->readCurves();
    if (!shown)
        return;
    ++m_meanCalculations;
    m_meanCurrentChannels.clear();
    const QString firstStart = m_meanStartLabels.isEmpty() ? QStringLiteral("-") : m_meanStartLabels.first()->text();
    const QString firstEnd = m_meanEndLabels.isEmpty() ? QStringLiteral("-") : m_meanEndLabels.first()->text();
    if (firstStart == QLatin1String("-") && firstEnd == QLatin1String("-")) {
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:MEAN_WARNING_1"),
                             QMessageBox::Ok);
        return;
    }
    if (firstEnd == QLatin1String("-")) {
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:MEAN_WARNING_2"),
                             QMessageBox::Ok);
        return;
    }
    const int curves = shown->count();
    for (int h = 0; h < curves; ++h) {
        const QString unit = shown->unit(h);
        if (unit == kAmpereHours)
            continue;
        const int row = m_meanRowChannels.indexOf(h);
        if (row < 0 || row >= m_meanMarkers.size())
            continue;
        if (unit == kAmpere) {
            m_meanCurrentChannels.append(h);
            continue;
        }
        // The mean of the samples the curve holds, from the first at or after
        // the start through the first at or after the end.
        const MarkerAllMean *marker = m_meanMarkers.at(row);
        const evplot::QwtPlotCurve *curve = shown->curve(h);
        double sum = 0.0;
        long long count = 0;
        const int n = int(curve->dataSize());
        for (int i = 0; i < n; ++i) {
            const QPointF s = curve->sample(i);
            if (s.x() >= marker->firstX()) {
                sum += s.y();
                ++count;
            }
            if (s.x() >= marker->secondX())
                break;
        }
        setText(m_meanResultLabels, row,
                count > 0 && marker->canReport() ? analysis::meanValueText(sum / double(count), unit)
                                                 : QStringLiteral("-"));
    }
    if (m_meanCurrentChannels.isEmpty())
        return;
    if (m_meanHandler && m_meanHandler->isRunning())
        return; // the running calculation's finish comes first
    if (m_context.workers->isBusy()) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_JOB_RUNNING"),
                                 QMessageBox::Ok);
        return;
    }
    // Every channel's files before anything starts: a recording changed since
    // it was shown is not read (the user is told, and it is shown as it is).
    QVector<QStringList> files;
    for (int h : qAsConst(m_meanCurrentChannels)) {
        const MarkerAllMean *marker = m_meanMarkers.at(m_meanRowChannels.indexOf(h));
        const std::optional<QStringList> read = m_recording->channelFilesInRange(
            *shown, h, marker->firstX(), marker->secondX(), m_plotView->xAxisInSeconds());
        if (!read)
            return;
        files.append(*read);
    }
    delete m_meanHandler;
    m_meanHandler = nullptr;
    m_progressRun.emplace(m_context.progress);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_meanHandler = new MeanHandler(m_plotView->xAxisInSeconds());
    m_meanHandler->setFinishPause(m_meanFinishPause);
    for (int i = 0; i < m_meanCurrentChannels.size(); ++i) {
        const MarkerAllMean *marker = m_meanMarkers.at(m_meanRowChannels.indexOf(m_meanCurrentChannels.at(i)));
        m_meanHandler->addJob(files.at(i), marker->firstX(), marker->secondX());
    }
    connect(m_meanHandler, &MeanHandler::startMeanFunc, this, &AnalysisTools::startCalcMean);
    connect(m_meanHandler, &MeanHandler::updateMeanFunc, m_context.progress, &SharedProgress::updateProgressBar);
    connect(m_meanHandler, &MeanHandler::finishedMeanFunc, this, &AnalysisTools::finishedCalcMeanProcess);
    MeanHandler *handler = m_meanHandler;
    m_context.workers->add(handler, [handler] { handler->requestAbort(); });
    handler->start(QThread::InheritPriority);
}

void AnalysisTools::startCalcMean()
{
    if (!m_context.progress->bar)
        return;
    m_context.progress->showCalcProgressDialog(tk("Tk:Evrin-Viewer:CALC_BUTTON"), tk("Tk:Evrin-Viewer:CALC_FUNCTIONS"));
}

void AnalysisTools::finishedCalcMeanProcess()
{
    if (!m_meanHandler)
        return;
    QApplication::restoreOverrideCursor();
    m_progressRun.reset();
    const int jobs = m_meanHandler->jobCount();
    const int done = m_meanHandler->jobsDone();
    // Jobs after a failed one read "-", so that the parts keep their places.
    auto parts = [jobs, done](const QString &text) {
        QStringList list = MeanHandler::jobParts(text);
        if (done > 0)
            while (list.size() < jobs)
                list.append(QStringLiteral("-"));
        return list;
    };
    const int n = m_meanResultLabels.size();
    if (n >= 3) {
        setText(m_meanResultLabels, n - 3, analysis::joinAmpereHours(parts(m_meanHandler->chargeText())));
        setText(m_meanResultLabels, n - 2, analysis::joinAmpereHours(parts(m_meanHandler->dischargeText())));
        setText(m_meanResultLabels, n - 1, analysis::joinAmpereHours(parts(m_meanHandler->balanceText())));
    }
    // Written as the other channels' means are, not as the charge texts.
    const QVector<double> currents = m_meanHandler->meanCurrents();
    for (int i = 0; i < m_meanCurrentChannels.size(); ++i)
        setText(m_meanResultLabels, m_meanRowChannels.indexOf(m_meanCurrentChannels.at(i)),
                analysis::meanValueText(currents.value(i, qQNaN()), kAmpere));
    const QString failed = m_meanHandler->failedPath().isEmpty() ? QString() : m_meanHandler->failureText();
    m_meanHandler->quit();
    m_meanHandler->wait();
    delete m_meanHandler;
    m_meanHandler = nullptr;
    if (!failed.isEmpty())
        QMessageBox::critical(m_context.window, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:MEAN_PART_ERROR") + QStringLiteral("\n") + failed, QMessageBox::Ok);
}
