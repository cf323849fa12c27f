// Opening a recording in the offline plot: the one road by which a recording
// reaches the view (explorer, imports, deletion, reloads).
#include "core/inisettings.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"
#include "recording/ui/interruptednotes.h"

#include "core/progressscope.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "recording/format/recordingformat.h"
#include "plot/automaticxaxisupdate.h"
#include "plot/choosechannelsdialog.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/plottracking.h"
#include "plot/timescale.h"
#include "plot/updatescreenzoomwheel.h"
#include "recording/loading/recorddata.h"
#include "recording/output/recordinghold.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <qwt_scale_widget.h>

namespace {

// The record of a curve loaded from a channel's files.
CurveRecord fileCurveRecord(int channel, const QString &name, const QString &title, const QString &unit, bool inverted)
{
    CurveRecord record;
    record.channel = channel;
    record.name = name;
    record.title = title;
    record.unit = unit;
    record.inverted = inverted;
    return record;
}

QString latin1(const std::string &s)
{
    return QString::fromLatin1(s.data(), int(s.size()));
}

bool invertedUnit(const QString &unit)
{
    return unit == QLatin1String("RV") || unit == QLatin1String("RA");
}

QString axisTitleFor(const QString &unit, const QString &unitText)
{
    QString title = unitText;
    if (unit == QLatin1String("RV"))
        title.replace(QLatin1String("[RV]"), QLatin1String("[V]"));
    else if (unit == QLatin1String("RA"))
        title.replace(QLatin1String("[RA]"), QLatin1String("[A]"));
    return title;
}

} // namespace

void PlotViewPrivate::showNotFoundBox(bool savedConfiguration)
{
    // A part that is there but could not be read is named with its reason,
    // not said to be missing.
    const QString refused = m_open.index().partFileError();
    const QString files = m_open.index().missingFilesText();
    const QString text = refused.isEmpty()
                             ? tk("Tk:Evrin-Viewer:MENU_FILE").remove(QLatin1Char('&'))
                                   + (savedConfiguration ? QStringLiteral(" ") : QStringLiteral("\n")) + files
                                   + QLatin1Char(' ') + tk("Tk:Evrin-Viewer:NOT_FOUND")
                             : tk("Tk:Evrin-Viewer:MENU_FILE").remove(QLatin1Char('&')) + QLatin1Char('\n') + refused;
    if (!refused.isEmpty())
        m_reportedPartError = refused;
    auto *box = new QMessageBox(QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), text, QMessageBox::NoButton,
                                nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("notFoundBox"));
    m_notFoundBox = box;
    box->show();
}

QVector<int> PlotViewPrivate::fileCurveChannels() const
{
    QVector<int> channels;
    for (int k = 0; k < m_curves.count(); ++k)
        if (q->isFileCurve(k))
            channels << m_curves.channel(k);
    return channels;
}

bool PlotViewPrivate::findPartFiles()
{
    // Without a dictionary every part file is opened, which takes a while.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const OpenRecording::PartFilesFound found = m_open.findPartFiles();
    QApplication::restoreOverrideCursor();
    if (found.problem == OpenRecording::PartFilesFound::DictionaryRefused) {
        // The index came from the part files: the view works, the user is told.
        auto *box = new QMessageBox(QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"), found.reason,
                                    QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->setObjectName(QStringLiteral("dictionaryRefusedBox"));
        box->show();
        return false;
    }
    if (found.problem != OpenRecording::PartFilesFound::PartUnreadable)
        return false;
    QMessageBox::critical(window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                          tk("Tk:Evrin-Viewer:MENU_FILE") + QLatin1Char(' ') + found.failedPath + QLatin1Char(' ')
                              + tk("Tk:Evrin-Viewer:SOFT_CRITICAL_ERROR")
                              + (found.reason.isEmpty() ? QString() : QLatin1Char('\n') + found.reason),
                          QMessageBox::Ok);
    return true;
}

void PlotViewPrivate::reportUnreadablePart()
{
    const QString refused = m_open.index().partFileError();
    if (refused.isEmpty() || refused == m_reportedPartError)
        return;
    m_reportedPartError = refused;
    if (m_unreadablePartBox)
        m_unreadablePartBox->close();
    auto *box = new QMessageBox(QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"), refused, QMessageBox::Ok,
                                window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setObjectName(QStringLiteral("unreadablePartBox"));
    m_unreadablePartBox = box;
    box->show();
}

void PlotViewPrivate::reportMissingPartFiles()
{
    if (m_missingPartsBox)
        m_missingPartsBox->close(); // a box of the recording opened before
    // Nothing of a recording that changed since it was read (see unchanged()).
    QStringList missing = m_open.partFileIndex() ? m_open.missingPartFiles(fileCurveChannels()) : QStringList();
    if (missing.isEmpty())
        return;
    constexpr int kListed = 12;
    const int more = missing.size() - kListed;
    if (more > 0)
        missing = missing.mid(0, kListed) << QStringLiteral("... (+%1)").arg(more);
    auto *box = new QMessageBox(QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                tk("Tk:Evrin-Viewer:PART_FILES_MISSING_MSG") + QStringLiteral("\n\n")
                                    + missing.join(QLatin1Char('\n')),
                                QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setObjectName(QStringLiteral("missingPartsBox"));
    m_missingPartsBox = box;
    box->show();
}

void PlotViewPrivate::setCurveSamples(int curve, const lod::CurveLoad &load)
{
    const std::vector<double> &xs = load.samples.x;
    const std::vector<double> &ys = load.samples.y;
    m_curves.curve(curve)->setSamples(xs.data(), ys.data(), int(std::min(xs.size(), ys.size())));
    emit q->curveSamplesLoaded(curve);
}

lod::WindowRequest PlotViewPrivate::windowRequest(int k, lod::WindowStep step, double xStart, double xEnd) const
{
    lod::WindowRequest request;
    request.step = step;
    request.xStart = xStart;
    request.xEnd = xEnd;
    request.channel = m_curves.channel(k);
    request.slot = k;
    request.level = m_shown.level(request.channel);
    request.partFileIndex = m_open.partFileIndex();
    request.stem = m_open.index().partStem(request.channel);
    request.xInSeconds = m_xAxisInSeconds;
    request.invert = m_curves.isInverted(k);
    return request;
}

lod::CurveLoad PlotViewPrivate::loadShown(lod::WindowRequest request)
{
    // The level as it is now: an earlier curve of the channel may have moved it.
    request.level = m_shown.level(request.channel);
    const lod::CurveLoad load = m_open.loadWindow(request);
    m_shown.took(request, load);
    return load;
}

bool PlotViewPrivate::refusedAsChanged(const lod::CurveLoad &load)
{
    return load.result == lod::LoadResult::NothingLoaded && !m_open.unchanged();
}

lod::CurveLoad PlotViewPrivate::loadWholeShown(int channel, int slot, bool invert, TimeColumn column, bool goBack)
{
    const bool seconds = column == TimeColumn::Time1;
    const lod::CurveLoad load = goBack   ? m_open.reloadForGoBack(channel, seconds, slot, invert)
                                : seconds ? m_open.loadForScaleChange(channel, slot, invert)
                                          : m_open.loadChannelLevel(channel, slot, invert);
    m_shown.took(channel, slot, load);
    return load;
}

bool PlotViewPrivate::reloadCurve(int k, const lod::WindowRequest &request)
{
    const lod::CurveLoad load = loadShown(request);
    if (!load.loaded()) {
        reportUnreadablePart();
        return false;
    }
    setCurveSamples(k, load);
    return true;
}

evplot::QwtPlotCurve *PlotViewPrivate::addCurveFromLoad(CurveRecord record, const lod::CurveLoad &load,
                                                        const QString &title, const QString &color)
{
    evplot::QwtPlotCurve *curve =
        appendCurve(std::move(record), title, QColor(color), [&](int axis) { setCurveSamples(axis, load); });
    const int axis = m_curves.count() - 1;
    m_axes->addAxisTools(axis);
    return curve;
}

void PlotViewPrivate::restartDeferralTimers()
{
    // The old timers go first, so that nothing of theirs reaches the new view.
    if (m_screenZoomTimer) {
        m_screenZoomTimer->stopTimer();
        delete m_screenZoomTimer;
    }
    m_screenZoomTimer = new UpdateScreenZoomWheel(q);
    QObject::connect(m_screenZoomTimer, &UpdateScreenZoomWheel::updateScreenZoom, q, &PlotView::zoomXwithWheel);
    QObject::connect(m_screenZoomTimer, &UpdateScreenZoomWheel::updateScrollUpdate, q, &PlotView::scrollMouseRelease);
    QObject::connect(m_screenZoomTimer, &UpdateScreenZoomWheel::updateY, m_axes.get(), &PlotAxes::yWasModified);
    if (m_xAxisTimer) {
        m_xAxisTimer->stopTimer();
        delete m_xAxisTimer;
    }
    m_xAxisTimer = new AutomaticXAxisUpdate(q);
    QObject::connect(m_xAxisTimer, &AutomaticXAxisUpdate::updateXAxis, q, &PlotView::updateXAxisCalled);
}

void PlotViewPrivate::enableViewActions()
{
    m_axes->enableScaleToggle();
    emit q->recordingStateChanged(PlotView::RecordingState::Shown);
}

// What one opening of a recording carries from step to step.
struct PlotViewPrivate::OpenState
{
    RecordingFolder recording;
    int channelCount = 0;       // readable channel sections of the index
    const char *damage = nullptr; // why the stored view could not be used
    bool newConfig = false;       // no usable stored view: a new one is made
    QList<int> chosen;            // section positions of the curves of a new view
    bool deleteZoomerAfterIndexFailure = false;
};

namespace {

// One opening, from the document's open to the curves shown; the notice of
// what the open settled or found is left for after it.
// True when the view shows the recording's curves.
bool openOnce(PlotView *q, PlotViewPrivate *d, const QString &recordFilePath, QString *notice)
{
    PlotViewPrivate::OpenState open;
    open.recording = RecordingFolder::ofIndexFile(recordFilePath);
    OpenRecording::Opening opening;
    {
        // Shown while another program settles the folder and the open waits.
        std::optional<ProgressScope> waiting;
        const QMetaObject::Connection progress = QObject::connect(
            &d->m_open, &OpenRecording::waitingForRepair, q, [q, d, &waiting](int waited, int limit) {
                if (!waiting) {
                    waiting.emplace(d->m_context.progress);
                    q->dialogProgressBarGraph();
                }
                d->m_context.progress->updateProgressBar(limit, waited);
                // The window is drawn while it waits (a box closed just before
                // would stay on screen), but takes no input.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
        opening = d->m_open.open(open.recording, d->m_context.language().code());
        QObject::disconnect(progress);
    }
    QString said;
    if (!opening.notice.isEmpty())
        said = opening.notice + QStringLiteral("\n\n") + QDir::toNativeSeparators(open.recording.path());
    if (!opening.opened()) {
        // The recording shown stays as it was: said before why none opened.
        if (!said.isEmpty())
            QMessageBox::warning(d->window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"), said, QMessageBox::Ok);
        d->showEmptyView(opening.errorKey, opening.detail);
        return false;
    }
    *notice = said;
    open.channelCount = d->m_open.channelCount();
    d->m_graphicName = open.recording.path();
    // Without the view (a caller that only needs the recording's index) the
    // recording is open and nothing is drawn.
    if (!d->m_plot || !d->m_offlinePlotOpen)
        return false;
    if (open.channelCount <= 0) {
        // Part files beside an index that lists no channel: an import stopped
        // before its index was written, named with its folder.
        if (opening.interruptedImport)
            d->showEmptyView("Tk:Evrin-Viewer:RECORDING_INTERRUPTED_INDEX",
                             QDir::toNativeSeparators(open.recording.path()));
        else
            d->showEmptyView("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_1");
        return false;
    }

    // ---- Forget the previous view.
    d->forgetPreviousView();

    // ---- Choice of channels.
    d->readStoredView(open);
    if (!d->chooseChannels(open))
        return false;
    if (open.newConfig)
        d->initialiseNewConfig(open);

    // ---- Progress.
    ProgressScope progress(d->m_context.progress);
    q->dialogProgressBarGraph();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (open.newConfig)
        d->addCurvesOfNewView(open);
    else
        d->addCurvesOfStoredView(open);
    d->finishOpen(open, progress);
    return true;
}

} // namespace

void PlotView::openRecordInPlot(const QString &recordFilePath)
{
    // The window is closing: a job's late "reopen" finds nothing to show in.
    if (!d->canLoad())
        return;
    // One opening at a time: one asked for while another waits for a repair
    // or asks the user (a job's end, a replacement noticed) follows it.
    if (d->m_switching) {
        d->m_pendingOpen = recordFilePath;
        return;
    }
    QString notice;
    d->m_switching = true;
    const bool shown = openOnce(this, d.get(), recordFilePath, &notice);
    d->m_switching = false;
    // Once the view shows them: the tools that follow the curves read them.
    if (shown)
        emit curvesChanged();
    if (shown)
        d->trackAgainAfterReopen();
    d->m_trackAllAgain = false;
    d->m_trackOneChannelAgain = -1;
    // Said once the view shows what was opened: a reload the box lets run
    // loads the curves shown from the recording they belong to.
    if (!notice.isEmpty())
        QMessageBox::warning(d->window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"), notice, QMessageBox::Ok);
    const QString pending = std::exchange(d->m_pendingOpen, QString());
    if (!pending.isEmpty())
        openRecordInPlot(pending);
}

void PlotViewPrivate::trackAgainAfterReopen()
{
    // Only the window's own job's reopening: another recording opened
    // meanwhile starts without tracking.
    if (!m_ownJobReopen)
        return;
    if (m_trackAllAgain && m_form.tracking->allAction())
        m_form.tracking->allAction()->setChecked(true);
    if (m_trackOneChannelAgain < 0 || !m_form.tracking->oneAction())
        return;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (m_curves.at(k).temporary || m_curves.at(k).channel != m_trackOneChannelAgain)
            continue;
        // The curve chosen in the legend, as the user had chosen it to start the tracking.
        m_axes->setCheckedYAxes({k});
        if (m_legend) {
            const QVariant info = QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(m_curves.curve(k)));
            if (auto *label = qobject_cast<QwtLegendLabel *>(m_legend->legendWidget(info)))
                label->setChecked(true);
        }
        m_form.tracking->oneAction()->setChecked(true);
        return;
    }
}

void PlotViewPrivate::reopenAfterOwnJob(const QString &indexFile)
{
    // The view as shown (a zoom not stored yet) is the one shown again.
    if (m_plotHasCurves && m_open.storedView())
        updateTimeRangeTitle();
    m_ownJobReopen = true;
    q->openRecordInPlot(indexFile);
    m_ownJobReopen = false;
}

void PlotViewPrivate::showEmptyView(const char *errorKey, const QString &detail)
{
    if (m_plotDock && m_offlinePlotOpen)
        m_plotDock->close();
    // Nothing is open while the empty view is shown; it is not titled with
    // the recording that failed.
    m_open.close();
    m_graphicName = m_open.name();
    if (errorKey)
        QMessageBox::critical(window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              detail.isEmpty() ? tk(errorKey) : tk(errorKey) + QLatin1Char('\n') + detail,
                              QMessageBox::Ok);
    // An empty view only: opening the explorer's selection here would
    // reopen this very recording and fail again, endlessly.
    if (m_plot && !m_offlinePlotOpen) {
        buildOfflineView();
        // Closing the old view switched off the explorer's commands.
        emit q->emptyViewRebuilt();
    }
}

void PlotViewPrivate::forgetPreviousView()
{
    if (m_plotHasCurves) {
        m_zoomHistory.clear();
        m_shown.clearSlots();
        m_xAxisInSeconds = false;
    }
    QObject::disconnect(m_plot, &QWidget::customContextMenuRequested, nullptr, nullptr);
    m_axes->dropAxisTools();
    if (m_plotHasCurves) {
        m_open.setStoredDots(m_showDots);
        clearAllCurves();
        m_plot->setAxisAutoScale(evplot::kTimeAxis, true);
        m_xRangeEnd = -1e9;
        m_xRangeStart = 9999999999.0;
    }
    // Curves of an earlier recording may remain after a failed open.
    if (!m_curves.isEmpty())
        clearAllCurves();
    m_reportedPartError.clear();
    m_emptyChannelNames.clear();
    m_fileChannelNames.clear();
    if (!m_keepsShownPolarity)
        m_curves.forgetCarriedInversions();
    dropGraphicConfig(true);
}

void PlotViewPrivate::readStoredView(OpenState &open)
{
    // A stored view that cannot give a view is said so: never an empty plot
    // without a word.
    const OpenRecording::StoredViewRead read = m_open.readStoredView();
    open.damage = read.damageKey;
    open.newConfig = !m_open.storedView() || m_open.storedView()->isNew();
    if (!open.damage)
        return;
    QMessageBox::warning(window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                         tk("Tk:Evrin-Viewer:CONFIG_DAMAGED_MSG") + QLatin1Char('\n') + read.file + QLatin1Char('\n')
                             + tk(open.damage) + QStringLiteral("\n\n")
                             + (read.keptAside.isEmpty()
                                    ? tk("Tk:Evrin-Viewer:CONFIG_DAMAGED_NOT_KEPT")
                                    : tk("Tk:Evrin-Viewer:CONFIG_DAMAGED_KEPT") + QLatin1Char('\n') + read.keptAside),
                         QMessageBox::Ok);
}

bool PlotViewPrivate::chooseChannels(OpenState &open)
{
    const GraphicConfig &config = *m_open.storedView();
    if (open.newConfig && open.channelCount > RecordData::kSlotCount && (open.damage || !m_open.index().hasIniFile())) {
        open.chosen = ChooseChannelsDialog::choose(window(), m_open.index().channelNameList(), RecordData::kSlotCount);
        if (open.chosen.isEmpty()) {
            // Nothing is shown: the view made new is not kept.
            m_open.dropStoredView();
            showEmptyView(nullptr);
            return false;
        }
    }
    if (!open.newConfig) {
        // More stored curves than the plot shows at once: the user picks;
        // the others are marked hidden, so the next open does not ask again
        // and reloading all channels brings them back. Cancelled: the first
        // ones are shown and the file keeps every curve.
        QList<int> shown;
        QStringList names;
        for (int j = 0; j < config.recordCount(); ++j) {
            if (config.channelDeleted(j))
                continue;
            const int section = m_open.index().sectionOfChannel(config.channelIndex(j));
            if (section < 0)
                continue;
            shown << j;
            names << (config.channelName(j).isEmpty() ? m_open.index().channelName(section) : config.channelName(j));
        }
        if (shown.size() > RecordData::kSlotCount) {
            const QList<int> checked = ChooseChannelsDialog::choose(window(), names, RecordData::kSlotCount);
            if (!checked.isEmpty()) {
                QList<int> hidden;
                for (int i = 0; i < shown.size(); ++i)
                    if (!checked.contains(i))
                        hidden << shown.at(i);
                m_open.hideStoredRecords(hidden);
            }
        }
    }
    return true;
}

void PlotViewPrivate::initialiseNewConfig(OpenState &open)
{
    for (int k = 0; k < 10; ++k)
        m_channelColors[k] = m_context.settings ? m_context.settings->pathValue(QStringLiteral("ChannelColor_%1").arg(k))
                                               : QString();
    QList<int> sections;
    if (open.chosen.isEmpty()) {
        // At most one curve per sample slot.
        for (int s = 0; s < open.channelCount && s < RecordData::kSlotCount; ++s)
            sections << s;
    } else {
        sections = open.chosen;
    }
    QStringList colors;
    for (const QString &c : m_channelColors)
        colors << c;
    m_open.initialiseStoredView(sections, colors);
    open.chosen = sections;
}

void PlotViewPrivate::addCurvesOfNewView(OpenState &open)
{
    // Every curve shows its channel's overview level: the level the
    // view keeps for it from here on.
    m_shown.reset(m_open.index());
    m_plot->setTitle(m_open.name());
    const int total = open.chosen.size();
    for (int k = 0; k < total; ++k) {
        const int s = open.chosen.at(k);
        if (m_context.progress->bar)
            m_context.progress->bar->setValue(k * 100 / qMax(1, total));
        const int channel = m_open.index().channelNumber(s);
        const QString unit = latin1(m_open.index().units().at(size_t(s)));
        const QString unitText = latin1(m_open.index().unitTexts().at(size_t(s)));
        const QString name = m_open.index().channelName(s);
        const bool invert = m_curves.carriedInversion(m_curves.count(), invertedUnit(unit));
        const lod::CurveLoad load = loadWholeShown(channel, m_curves.count(), invert, TimeColumn::Time2, false);
        if (refusedAsChanged(load))
            break;
        if (load.result == lod::LoadResult::Failed) {
            showNotFoundBox(false);
            continue;
        }
        m_plotHasCurves = true;
        const CurveRecord record = fileCurveRecord(channel, name, unitText, unit, invert);
        m_plot->enableAxis(m_curves.count(), true);
        m_plot->setAxisTitle(evplot::kTimeAxis, tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
        m_fileChannelNames.append(name);
        setCurveAxisTitle(m_plot, m_curves.count(), axisTitleFor(unit, unitText));
        m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScale(0));

        const std::vector<double> &xs = load.samples.x;
        const std::vector<double> &ys = load.samples.y;
        if (!xs.empty()) {
            m_xRangeEnd = std::max(m_xRangeEnd, xs.back());
            m_xRangeStart = std::min(m_xRangeStart, xs.front());
        }
        if (m_xRangeStart <= m_xRangeEnd)
            m_plot->setAxisScale(evplot::kTimeAxis, m_xRangeStart, m_xRangeEnd);
        double yMin = -5.0, yMax = 5.0;
        if (!ys.empty()) {
            const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
            yMin = *lo;
            yMax = *hi;
            if (yMin == yMax) {
                yMin -= 5.0;
                yMax += 5.0;
            }
        }
        m_plot->setAxisScale(m_curves.count(), yMin, yMax);
        m_open.setStoredYRange(channel, yMin, yMax);
        if (xs.empty())
            m_emptyChannelNames.append(name);
        addCurveFromLoad(record, load, name, m_channelColors[m_curves.count() % 10]);
    }
    if (m_xRangeStart <= m_xRangeEnd)
        m_open.setStoredXRange(m_xRangeStart, m_xRangeEnd);
}

void PlotViewPrivate::addCurvesOfStoredView(OpenState &open)
{
    m_shown.reset(m_open.index());
    QApplication::restoreOverrideCursor();
    if (findPartFiles())
        open.deleteZoomerAfterIndexFailure = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const GraphicConfig &stored = *m_open.storedView();
    m_xAxisInSeconds = stored.scaleIsSec();
    if (stored.graphicName().isEmpty())
        m_open.setStoredGraphicName(m_open.name());
    m_plot->setTitle(m_open.shownTitle());
    m_open.showStoredRecordsIfAllHidden();
    const double xMin = stored.xMin(), xMax = stored.xMax();
    const int records = stored.recordCount();
    for (int j = 0; j < records; ++j) {
        if (stored.channelDeleted(j))
            continue;
        // One curve per sample slot; further records stay in the file.
        if (m_curves.count() >= RecordData::kSlotCount)
            break;
        const int channel = stored.channelIndex(j);
        const int section = m_open.index().sectionOfChannel(channel);
        if (m_context.progress->bar)
            m_context.progress->bar->setValue(j * 100 / qMax(1, records));
        if (section < 0) {
            // A record of a channel the recording no longer has.
            continue;
        }
        QString color = stored.channelColor(j);
        if (color.isEmpty()) {
            color = m_context.settings ? m_context.settings->pathValue(QStringLiteral("ChannelColor_%1").arg(j)) : QString();
            m_open.setStoredChannelColor(channel, color);
        }
        m_channelColors[m_curves.count() % 10] = color;
        const QString unit = latin1(m_open.index().units().at(size_t(section)));
        const QString unitText = latin1(m_open.index().unitTexts().at(size_t(section)));
        const QString name = m_open.index().channelName(section);
        const bool invert = m_curves.carriedInversion(m_curves.count(), invertedUnit(unit));
        m_shown.setLevel(channel, stored.channelLevel(j));
        lod::WindowRequest request;
        request.step = lod::WindowStep::Open;
        request.xStart = xMin;
        request.xEnd = xMax;
        request.channel = channel;
        request.slot = m_curves.count();
        request.partFileIndex = m_open.partFileIndex();
        request.xInSeconds = m_xAxisInSeconds;
        request.invert = invert;
        const lod::CurveLoad load = loadShown(request);
        if (refusedAsChanged(load))
            break;
        if (load.result == lod::LoadResult::Failed) {
            showNotFoundBox(true);
            continue;
        }
        m_plotHasCurves = true;
        m_zoomHistory.setRanges(stored.startValues().toVector(), stored.endValues().toVector());
        const QList<int> levelOut = stored.channelLevelOut(j);
        m_zoomHistory.setLevelsOf(m_curves.count(), std::vector<int>(levelOut.begin(), levelOut.end()));
        const CurveRecord record = fileCurveRecord(channel, name, unitText, unit, invert);
        m_plot->enableAxis(m_curves.count(), true);
        m_plot->setAxisTitle(evplot::kTimeAxis, m_xAxisInSeconds ? tk("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE")
                                                  : tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
        m_fileChannelNames.append(name);
        const QString configName = stored.channelName(j);
        setCurveAxisTitle(m_plot, m_curves.count(), invertedUnit(unit)
                                                       ? axisTitleFor(unit, unitText)
                                                       : configName + QStringLiteral(" [") + unit + QLatin1Char(']'));
        if (m_xAxisInSeconds)
            m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScaleSeconds);
        else
            m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScale(0));
        if (xMin < xMax)
            m_plot->setAxisScale(evplot::kTimeAxis, xMin, xMax);
        double yMin = stored.channelYMin(j), yMax = stored.channelYMax(j);
        const std::vector<double> &ys = load.samples.y;
        const bool noRange = yMin == yMax;
        if (noRange && !ys.empty()) {
            // No range stored (a channel added that was never shown): that of its samples.
            const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
            yMin = *lo;
            yMax = *hi;
        }
        if (!(yMin < yMax)) {
            yMin -= 5.0;
            yMax += 5.0;
        }
        if (noRange)
            m_open.setStoredYRange(channel, yMin, yMax);
        m_plot->setAxisScale(m_curves.count(), yMin, yMax);
        if (load.samples.x.empty())
            m_emptyChannelNames.append(name);
        addCurveFromLoad(record, load, configName.isEmpty() ? name : configName, color);
    }
    if (stored.withDots()) {
        m_form.showDots->setChecked(true);
        m_showDots = true;
    }
}

void PlotViewPrivate::finishOpen(OpenState &open, ProgressScope &progress)
{
    // ---- Tools, zoomer, connections.
    m_axes->setUpAxisTools();
    // The zoomer takes its base from the axes' divisions, made by a replot.
    m_plot->replot();
    m_axes->makeZoomer();
    QObject::connect(m_plot, &evplot::QwtPlot::legendChecked, m_axes.get(), &PlotAxes::chooseYAxis, Qt::UniqueConnection);
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_plot, &QWidget::customContextMenuRequested, m_contextMenu.get(), &PlotContextMenu::ShowContextMenu);

    QApplication::restoreOverrideCursor();
    progress.close();

    enableViewActions();
    bool widened = false;
    if (open.newConfig) {
        if (findPartFiles())
            open.deleteZoomerAfterIndexFailure = true;
        // The whole recording is shown: from level 0's first sample to its
        // last, which the index now finds.
        const double start = m_xRangeStart, end = m_xRangeEnd;
        if (m_plotHasCurves && widenXRangeToRecording(false) && m_xRangeStart <= m_xRangeEnd
            && (m_xRangeStart != start || m_xRangeEnd != end)) {
            m_plot->setAxisScale(evplot::kTimeAxis, m_xRangeStart, m_xRangeEnd);
            widened = true;
        }
    }
    // As the index is incomplete, the rubber band is off until the next open.
    if (open.deleteZoomerAfterIndexFailure) {
        m_axes->dropZoomer();
    }
    m_plot->replot();
    // The zoomer's way back ends at the whole recording.
    if (widened && m_axes->zoomer())
        m_axes->zoomer()->setZoomBase(false);
    updateTimeRangeTitle();
    m_open.markStoredViewShown();
    reportMissingPartFiles();
    restartDeferralTimers();
    m_xDivision = 0.0;
    prefetchNextFinerLevel();
}
