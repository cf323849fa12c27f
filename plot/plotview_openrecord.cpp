// Opening a recording in the offline plot: the one road by which a recording
// reaches the view (explorer, imports, deletion, reloads).
#include "core/inisettings.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "recording/ui/importflow.h"

#include "core/progressscope.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/automaticxaxisupdate.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/timescale.h"
#include "plot/updatescreenzoomwheel.h"
#include "recording/loading/recorddata.h"
#include "recording/output/recordinghold.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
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
CurveRecord fileCurveRecord(int channel, const QString &name, const QString &title, const QString &unit, bool inverted,
                            int level)
{
    CurveRecord record;
    record.channel = channel;
    record.name = name;
    record.title = title;
    record.unit = unit;
    record.inverted = inverted;
    record.loadedLevel = level;
    return record;
}

QString latin1(const std::string &s)
{
    return QString::fromLatin1(s.data(), int(s.size()));
}

// Until the loaders tell the part-file name form, it is taken from the
// folder: plain when the first channel's first part has the plain name.
bool hasUnitNamedParts(const RecordData &record)
{
    const std::vector<std::string> &sections = record.sectionNames();
    if (sections.empty())
        return record.namedChannelFiles();
    const std::string plain = record.folder() + sections.front() + ".0_0";
    return !QFileInfo(platform::fromLatin1Name(plain)).isFile();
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

// The translation key that says why a stored configuration cannot give a
// view of this recording; null when it can (or there is none).
const char *damageTextKey(const GraphicConfig &config, const RecordData &record)
{
    if (config.isNew())
        return nullptr;
    switch (config.damage()) {
    case GraphicConfig::Damage::Empty:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_EMPTY";
    case GraphicConfig::Damage::NotAConfiguration:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_FORMAT";
    case GraphicConfig::Damage::NoChannel:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_NO_CHANNEL";
    case GraphicConfig::Damage::Incomplete:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_INCOMPLETE";
    case GraphicConfig::Damage::None:
        break;
    }
    for (int j = 0; j < config.recordCount(); ++j)
        if (record.sectionOfChannel(config.channelIndex(j)) >= 0)
            return nullptr;
    return "Tk:Evrin-Viewer:CONFIG_DAMAGED_UNKNOWN";
}

// Moves a configuration that cannot be used out of the way under a name of
// its own beside it; the name it got, empty when it could not be moved.
QString setConfigurationAside(const QString &path)
{
    QString target = path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged") + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

} // namespace

void PlotView::showNotFoundBox(bool savedConfiguration)
{
    const QString files = latin1(d->m_recordData->missingFilesText());
    const QString text = tk("Tk:Evrin-Viewer:MENU_FILE").remove(QLatin1Char('&')) + (savedConfiguration ? QStringLiteral(" ") : QStringLiteral("\n")) +
                         files + QLatin1Char(' ') + tk("Tk:Evrin-Viewer:NOT_FOUND");
    auto *box = new QMessageBox(QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), text, QMessageBox::NoButton,
                                nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("notFoundBox"));
    d->m_notFoundBox = box;
    box->show();
}

void PlotView::reportMissingPartFiles()
{
    if (d->m_missingPartsBox)
        d->m_missingPartsBox->close(); // a box of the recording opened before
    QStringList missing;
    const std::string folder = d->m_recordData->folder();
    for (int k = 0; k < d->m_curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        for (const std::string &name :
             d->m_partFileIndex.missingParts(folder, d->m_recordData->partStem(d->m_curves.channel(k))))
            missing << platform::fromLatin1Name(folder + name);
    }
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
    d->m_missingPartsBox = box;
    box->show();
}

void PlotView::setCurveSamplesFromLoad(int curve)
{
    const std::vector<double> &xs = d->m_recordData->xValues();
    const std::vector<double> &ys = d->m_recordData->yValues();
    d->m_curves.curve(curve)->setSamples(xs.data(), ys.data(), int(std::min(xs.size(), ys.size())));
    emit curveSamplesLoaded(curve);
}

evplot::QwtPlotCurve *PlotView::addCurveFromLoad(CurveRecord record, const QString &title, const QString &color)
{
    evplot::QwtPlotCurve *curve =
        appendCurve(std::move(record), title, QColor(color), [this](int axis) { setCurveSamplesFromLoad(axis); });
    const int axis = d->m_curves.count() - 1;
    d->m_axisMagnifiers.append(new evplot::QwtPlotMagnifier(d->m_plot, d->m_plot->axisWidget(axis)));
    d->m_axisPanners.append(new evplot::QwtPlotPanner(d->m_plot->canvas(), d->m_plot->axisWidget(axis)));
    return curve;
}

void PlotView::setUpAxisTools()
{
    d->m_magnifier = new evplot::QwtPlotMagnifier(d->m_plot, d->m_plot->axisWidget(20));
    // No single button is 5: dragging never zooms, only the wheel does.
    d->m_magnifier->setMouseButton(Qt::MouseButton(5), Qt::NoModifier);
    d->m_panner = new evplot::QwtPlotPanner(d->m_plot->canvas(), d->m_plot->axisWidget(20));
    // Each tool works on its own axis only: the time axis' pair on axis 20,
    // curve p's pair on y axis p.
    for (int axis = 0; axis < evplot::QwtPlot::axisCnt; ++axis) {
        d->m_magnifier->setAxisEnabled(axis, axis == 20);
        d->m_panner->setAxisEnabled(axis, axis == 20);
    }
    d->m_plot->axisWidget(20)->installEventFilter(this);
    for (int p = 0; p < d->m_axisMagnifiers.size(); ++p) {
        d->m_axisMagnifiers[p]->setMouseButton(Qt::MouseButton(5), Qt::NoModifier);
        for (int axis = 0; axis < evplot::QwtPlot::axisCnt; ++axis) {
            d->m_axisMagnifiers[p]->setAxisEnabled(axis, axis == p);
            d->m_axisPanners[p]->setAxisEnabled(axis, axis == p);
        }
    }
}

void PlotView::dropAxisTools()
{
    qDeleteAll(d->m_axisMagnifiers);
    qDeleteAll(d->m_axisPanners);
    d->m_axisMagnifiers.clear();
    d->m_axisPanners.clear();
    delete d->m_magnifier;
    delete d->m_panner;
    delete d->m_zoomer;
    d->m_magnifier = nullptr;
    d->m_panner = nullptr;
    d->m_zoomer = nullptr;
}

void PlotView::makeZoomer()
{
    delete d->m_zoomer;
    d->m_zoomer = new evplot::QwtPlotZoomer(20, 9, d->m_plot->canvas(), false);
    d->m_plot->setCanvasBackground(QBrush(Qt::white));
    d->m_zoomer->setRubberBandPen(QPen(Qt::black));
    d->m_zoomer->setTrackerPen(QPen(Qt::black));
    d->m_zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
    d->m_zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);
    connect(d->m_zoomer, &QwtPicker::selected, this, qOverload<const QPolygon &>(&PlotView::autoRescale));
    connect(d->m_zoomer, &evplot::QwtPlotZoomer::zoomed, this, &PlotView::goBack);
}

void PlotView::restartDeferralTimers()
{
    // The old timers go first, so that nothing of theirs reaches the new view.
    if (d->m_screenZoomTimer) {
        d->m_screenZoomTimer->stopTimer();
        delete d->m_screenZoomTimer;
    }
    d->m_screenZoomTimer = new UpdateScreenZoomWheel(this);
    connect(d->m_screenZoomTimer, &UpdateScreenZoomWheel::updateScreenZoom, this, &PlotView::zoomXwithWheel);
    connect(d->m_screenZoomTimer, &UpdateScreenZoomWheel::updateScrollUpdate, this, &PlotView::scrollMouseRelease);
    connect(d->m_screenZoomTimer, &UpdateScreenZoomWheel::updateY, this, &PlotView::yWasModified);
    if (d->m_xAxisTimer) {
        d->m_xAxisTimer->stopTimer();
        delete d->m_xAxisTimer;
    }
    d->m_xAxisTimer = new AutomaticXAxisUpdate(this);
    connect(d->m_xAxisTimer, &AutomaticXAxisUpdate::updateXAxis, this, &PlotView::updateXAxisCalled);
}

void PlotView::enableViewActions()
{
    if (d->m_allYAxesEnabled && d->m_scaleToggleButton)
        d->m_scaleToggleButton->setEnabled(true);
    emit viewActionsEnabled(true);
    d->m_predefinitionButton->setEnabled(true);
}

void PlotView::chooseChannelsDialog(const QStringList &names)
{
    auto *dialog = new QDialog(window(), Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint);
    dialog->setObjectName(QStringLiteral("chooseChannelsDialog"));
    // Kept until the opener has read its boxes; it deletes the dialog then.
    d->m_chooseChannelsDialog = dialog;
    auto *label = new QLabel(tk("Tk:Evrin-Viewer:CHOOSE_CHANNELS_MSG"));
    auto *confirm = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CONFIRM"));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    auto *cancel = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CANCEL"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    d->m_chooseChannelBoxes.clear();
    auto *inner = new QWidget;
    auto *boxes = new QVBoxLayout(inner);
    for (const QString &name : names) {
        auto *box = new QCheckBox(name);
        d->m_chooseChannelBoxes.append(box);
        boxes->addWidget(box);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(inner);
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(label);
    column->addWidget(scroll);
    column->addWidget(confirm);
    column->addWidget(cancel);
    connect(confirm, &QPushButton::clicked, this, &PlotView::okBtnChooseChannelsClicked);
    connect(cancel, &QPushButton::clicked, this, &PlotView::cancelBtnChooseChannelsClicked);
    dialog->setFixedSize(250, 350);
    dialog->exec();
}

void PlotView::okBtnChooseChannelsClicked()
{
    const auto checked = std::count_if(d->m_chooseChannelBoxes.begin(), d->m_chooseChannelBoxes.end(),
                                       [](QCheckBox *b) { return b->isChecked(); });
    if (checked > RecordData::kSlotCount) {
        QMessageBox::warning(d->m_chooseChannelsDialog, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:CHOOSE_CHANNELS_MSG_ERROR"), QMessageBox::Ok);
        return;
    }
    d->m_chooseChannelsResult = 1;
    if (d->m_chooseChannelsDialog)
        d->m_chooseChannelsDialog->accept();
}

void PlotView::cancelBtnChooseChannelsClicked()
{
    d->m_chooseChannelBoxes.clear();
    d->m_chooseChannelsResult = 2;
    if (d->m_chooseChannelsDialog)
        d->m_chooseChannelsDialog->reject();
}

bool PlotView::reportInterruptedRecording(const QString &folder)
{
    if (!recording::holdsInterruptedRecording(folder))
        return false;
    QMessageBox::warning(window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                         tk("Tk:Evrin-Viewer:RECORDING_INTERRUPTED") + QStringLiteral("\n") + folder, QMessageBox::Ok);
    return true;
}

// What one opening of a recording carries from step to step.
struct PlotView::OpenState
{
    QString pathText;           // the index' path with forward slashes
    QString folderText;
    std::string path;           // Latin-1
    std::string folderOfPath;   // Latin-1
    int channelCount = 0;       // readable channel sections of the index
    // The names before the record's words are translated: a stored curve
    // name that is one of them follows the translation.
    QHash<int, QString> namesBeforeTranslation;
    const char *damage = nullptr; // why the stored view could not be used
    bool newConfig = false;       // no usable stored view: a new one is made
    QList<int> chosen;            // section positions of the curves of a new view
    bool deleteZoomerAfterIndexFailure = false;
};

void PlotView::openRecordInPlot(const QString &recordFilePath)
{
    OpenState open;
    open.pathText = recordFilePath;
    open.pathText.replace(QLatin1Char('\\'), QLatin1Char('/'));
    open.folderText = open.pathText.left(open.pathText.lastIndexOf(QLatin1Char('/')));
    d->m_recordName = open.folderText.mid(open.folderText.lastIndexOf(QLatin1Char('/')) + 1);
    open.path = platform::toLatin1Name(open.pathText);
    open.folderOfPath = platform::toLatin1Name(open.folderText);

    if (!readRecordIndex(open))
        return;
    // Without the view (a caller that only needs the recording's index) the
    // recording becomes the open one and nothing is drawn.
    if (!d->m_plot || !d->m_offlinePlotOpen) {
        d->m_recordFilePath = open.path;
        return;
    }
    if (open.channelCount <= 0) {
        showEmptyView("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_1");
        return;
    }
    d->m_recordChannelCount = open.channelCount;
    const int dot = open.pathText.lastIndexOf(QLatin1Char('.'));
    d->m_openedFileSuffix = dot >= 0 ? open.pathText.mid(dot + 1) : QString();
    d->m_openedFileSuffixLower = d->m_openedFileSuffix.toLower();

    // ---- Forget the previous view.
    d->m_recordFilePath = open.path;
    forgetPreviousView();

    // ---- Choice of channels.
    d->m_chooseChannelBoxes.clear();
    d->m_chooseChannelsResult = 0;
    std::unique_ptr<GraphicConfig> config = checkStoredView(open);
    open.newConfig = config->isNew();
    if (!chooseChannels(open, *config))
        return;
    d->m_graphicConfig = config.release();
    if (open.newConfig)
        initialiseNewConfig(open);

    // ---- Progress.
    ProgressScope progress(d->m_context.progress);
    dialogProgressBarGraph();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (open.newConfig)
        addCurvesOfNewView(open);
    else
        addCurvesOfStoredView(open);
    finishOpen(open, progress);
}

void PlotView::showEmptyView(const char *errorKey)
{
    if (d->m_plotDock && d->m_offlinePlotOpen)
        d->m_plotDock->close();
    d->m_recordName = tk("Tk:Evrin-Viewer:MENU_FILE_OFFLINE");
    // The empty view is not titled with the recording that failed.
    d->m_graphicName = d->m_recordName;
    if (errorKey)
        QMessageBox::critical(window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk(errorKey), QMessageBox::Ok);
    // An empty view only: opening the explorer's selection here would
    // reopen this very recording and fail again, endlessly.
    if (d->m_plot && !d->m_offlinePlotOpen) {
        buildOfflineView();
        // Closing the old view switched off the explorer's commands.
        emit emptyViewRebuilt();
    }
}

bool PlotView::readRecordIndex(OpenState &open)
{
    if (d->m_recordData->readRecordFile(open.path)) {
        showEmptyView(recording::holdsInterruptedRecording(open.folderText) ? "Tk:Evrin-Viewer:RECORDING_INTERRUPTED"
                                                                  : "Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_4");
        return false;
    }
    const QString recordLanguage = d->m_recordData->recordLanguage();
    const QString programLanguage = d->m_context.language().code();
    // The names before the record's words are translated: a stored curve
    // name that is one of them follows the translation below.
    if (!recordLanguage.isEmpty() && recordLanguage != programLanguage) {
        const int listed = d->m_recordData->parseChannels();
        const int sections = std::min(listed, int(d->m_recordData->sectionNames().size()));
        for (int s = 0; s < sections; ++s)
            open.namesBeforeTranslation.insert(d->m_recordData->channelNumber(s), d->m_recordData->channelName(s));
        d->m_recordData->changeRecordLanguage(programLanguage, recordLanguage);
    }
    d->m_recordData->setFolderFromPath(open.path);
    // Only the channel sections that can be read count: random bytes list
    // lines, but no channel.
    const int listed = d->m_recordData->parseChannels();
    open.channelCount = std::min(listed, int(d->m_recordData->sectionNames().size()));
    d->m_recordData->setNamedChannelFiles(hasUnitNamedParts(*d->m_recordData));
    d->m_recordDescriptionLines = d->m_recordData->recordLines();
    d->m_graphicName = open.folderText;
    return true;
}

void PlotView::forgetPreviousView()
{
    if (d->m_plotHasCurves) {
        d->m_zoomHistory->first.clear();
        d->m_zoomHistory->second.clear();
        d->m_recordData->clearSampleVectors();
        d->m_xAxisInSeconds = false;
    }
    disconnect(d->m_plot, &QWidget::customContextMenuRequested, nullptr, nullptr);
    dropAxisTools();
    if (d->m_plotHasCurves) {
        if (d->m_graphicConfig)
            d->m_graphicConfig->setWithDots(d->m_showDots);
        clearAllCurves();
        d->m_plot->setAxisAutoScale(20, true);
        d->m_xRangeEnd = -1e9;
        d->m_xRangeStart = 9999999999.0;
    }
    // Curves of an earlier recording may remain after a failed open.
    if (!d->m_curves.isEmpty())
        clearAllCurves();
    d->m_emptyChannelNames.clear();
    d->m_fileChannelNames.clear();
    if (!d->m_importFlow->derivedChannelAdded())
        d->m_curves.forgetCarriedInversions();
    dropGraphicConfig(true);
}

std::unique_ptr<GraphicConfig> PlotView::checkStoredView(OpenState &open)
{
    // The configuration of the recording's own folder, never that of the
    // folder last clicked in the explorer.
    auto config = std::make_unique<GraphicConfig>(open.folderText);
    // A stored configuration that cannot give a view is said so, kept aside
    // and replaced by a new one: never an empty plot without a word.
    open.damage = damageTextKey(*config, *d->m_recordData);
    if (open.damage) {
        const QString kept = setConfigurationAside(config->configFilePath());
        QMessageBox::warning(window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:CONFIG_DAMAGED_MSG") + QLatin1Char('\n') + config->configFilePath()
                                 + QLatin1Char('\n') + tk(open.damage) + QStringLiteral("\n\n")
                                 + (kept.isEmpty() ? tk("Tk:Evrin-Viewer:CONFIG_DAMAGED_NOT_KEPT")
                                                   : tk("Tk:Evrin-Viewer:CONFIG_DAMAGED_KEPT") + QLatin1Char('\n') + kept),
                             QMessageBox::Ok);
        config->startNew();
    }
    if (!config->isNew()) {
        for (int j = 0; j < config->recordCount(); ++j) {
            const int channel = config->channelIndex(j);
            const int section = d->m_recordData->sectionOfChannel(channel);
            if (section >= 0 && open.namesBeforeTranslation.contains(channel)
                && config->channelName(j) == open.namesBeforeTranslation.value(channel))
                config->setChannelName(channel, d->m_recordData->channelName(section));
        }
    }
    return config;
}

QList<int> PlotView::runChooseChannelsDialog(const QStringList &names)
{
    chooseChannelsDialog(names);
    if (d->m_chooseChannelsResult != 1)
        d->m_chooseChannelBoxes.clear();
    QList<int> checked;
    for (int i = 0; i < d->m_chooseChannelBoxes.size(); ++i)
        if (d->m_chooseChannelBoxes.at(i)->isChecked())
            checked << i;
    d->m_chooseChannelBoxes.clear();
    delete d->m_chooseChannelsDialog;
    d->m_chooseChannelsDialog = nullptr;
    return checked;
}

bool PlotView::chooseChannels(OpenState &open, GraphicConfig &config)
{
    if (open.newConfig && open.channelCount > RecordData::kSlotCount && (open.damage || !d->m_recordData->hasIniFile())) {
        open.chosen = runChooseChannelsDialog(d->m_recordData->channelNameList());
        if (open.chosen.isEmpty()) {
            d->m_recordFilePath.clear();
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
            const int section = d->m_recordData->sectionOfChannel(config.channelIndex(j));
            if (section < 0)
                continue;
            shown << j;
            names << (config.channelName(j).isEmpty() ? d->m_recordData->channelName(section) : config.channelName(j));
        }
        if (shown.size() > RecordData::kSlotCount) {
            const QList<int> checked = runChooseChannelsDialog(names);
            if (!checked.isEmpty()) {
                for (int i = 0; i < shown.size(); ++i)
                    if (!checked.contains(i))
                        config.setRecordDeleted(shown.at(i), true);
            }
        }
    }
    return true;
}

void PlotView::initialiseNewConfig(OpenState &open)
{
    for (int k = 0; k < 10; ++k)
        d->m_channelColors[k] = d->m_context.settings ? d->m_context.settings->pathValue(QStringLiteral("ChannelColor_%1").arg(k))
                                               : QString();
    QList<int> numbers, levels;
    QStringList names;
    QList<int> sections;
    if (open.chosen.isEmpty()) {
        // At most one curve per sample slot.
        for (int s = 0; s < open.channelCount && s < RecordData::kSlotCount; ++s)
            sections << s;
    } else {
        sections = open.chosen;
    }
    for (int s : sections) {
        numbers << d->m_recordData->channelNumber(s);
        levels << d->m_recordData->levelNum(unsigned(s));
        names << d->m_recordData->channelName(s);
    }
    QStringList colors;
    for (const QString &c : d->m_channelColors)
        colors << c;
    d->m_graphicConfig->initialise(sections.size(), numbers, levels, names, d->m_recordName, colors);
    open.chosen = sections;
}

void PlotView::addCurvesOfNewView(OpenState &open)
{
    d->m_plot->setTitle(d->m_recordName);
    const int total = open.chosen.size();
    for (int k = 0; k < total; ++k) {
        const int s = open.chosen.at(k);
        if (d->m_context.progress->bar)
            d->m_context.progress->bar->setValue(k * 100 / qMax(1, total));
        const int channel = d->m_recordData->channelNumber(s);
        const QString unit = latin1(d->m_recordData->units().at(size_t(s)));
        const QString unitText = latin1(d->m_recordData->unitTexts().at(size_t(s)));
        const QString name = d->m_recordData->channelName(s);
        const bool invert = d->m_curves.carriedInversion(d->m_curves.count(), invertedUnit(unit));
        if (d->m_recordData->loadChannelLevel(channel, d->m_curves.count(), invert) == lod::LoadResult::Failed) {
            showNotFoundBox(false);
            continue;
        }
        d->m_plotHasCurves = true;
        const CurveRecord record = fileCurveRecord(channel, name, unitText, unit, invert,
                                                   d->m_recordData->levelNum(unsigned(s)));
        d->m_plot->enableAxis(d->m_curves.count(), true);
        d->m_plot->setAxisTitle(20, tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
        d->m_fileChannelNames.append(name);
        d->m_plot->setAxisTitle(d->m_curves.count(), axisTitleFor(unit, unitText));
        d->m_plot->setAxisScaleDraw(20, new TimeScale(0));

        const std::vector<double> &xs = d->m_recordData->xValues();
        const std::vector<double> &ys = d->m_recordData->yValues();
        if (!xs.empty()) {
            d->m_xRangeEnd = std::max(d->m_xRangeEnd, xs.back());
            d->m_xRangeStart = std::min(d->m_xRangeStart, xs.front());
        }
        if (d->m_xRangeStart <= d->m_xRangeEnd)
            d->m_plot->setAxisScale(20, d->m_xRangeStart, d->m_xRangeEnd);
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
        d->m_plot->setAxisScale(d->m_curves.count(), yMin, yMax);
        d->m_graphicConfig->setChannelYRange(channel, yMin, yMax);
        if (xs.empty())
            d->m_emptyChannelNames.append(name);
        addCurveFromLoad(record, name, d->m_channelColors[d->m_curves.count() % 10]);
    }
    if (d->m_xRangeStart <= d->m_xRangeEnd)
        d->m_graphicConfig->setXRange(d->m_xRangeStart, d->m_xRangeEnd);
}

void PlotView::addCurvesOfStoredView(OpenState &open)
{
    d->m_recordData->buildLevelHash();
    QApplication::restoreOverrideCursor();
    if (loadPartFileIndex(open.folderOfPath))
        open.deleteZoomerAfterIndexFailure = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    d->m_xAxisInSeconds = d->m_graphicConfig->scaleIsSec();
    if (d->m_graphicConfig->graphicName().isEmpty())
        d->m_graphicConfig->setGraphicName(d->m_recordName);
    d->m_plot->setTitle(d->m_graphicConfig->graphicName());
    if (d->m_graphicConfig->allChannelsDeleted())
        d->m_graphicConfig->clearDeletedFlags();
    const double xMin = d->m_graphicConfig->xMin(), xMax = d->m_graphicConfig->xMax();
    const int records = d->m_graphicConfig->recordCount();
    for (int j = 0; j < records; ++j) {
        if (d->m_graphicConfig->channelDeleted(j))
            continue;
        // One curve per sample slot; further records stay in the file.
        if (d->m_curves.count() >= RecordData::kSlotCount)
            break;
        const int channel = d->m_graphicConfig->channelIndex(j);
        const int section = d->m_recordData->sectionOfChannel(channel);
        if (d->m_context.progress->bar)
            d->m_context.progress->bar->setValue(j * 100 / qMax(1, records));
        if (section < 0) {
            // A record of a channel the recording no longer has.
            continue;
        }
        QString color = d->m_graphicConfig->channelColor(j);
        if (color.isEmpty()) {
            color = d->m_context.settings ? d->m_context.settings->pathValue(QStringLiteral("ChannelColor_%1").arg(j)) : QString();
            d->m_graphicConfig->setChannelColor(channel, color);
        }
        d->m_channelColors[d->m_curves.count() % 10] = color;
        const QString unit = latin1(d->m_recordData->units().at(size_t(section)));
        const QString unitText = latin1(d->m_recordData->unitTexts().at(size_t(section)));
        const QString name = d->m_recordData->channelName(section);
        const bool invert = d->m_curves.carriedInversion(d->m_curves.count(), invertedUnit(unit));
        d->m_recordData->setLevelOfChannel(channel, d->m_graphicConfig->channelLevel(j));
        const lod::LoadResult result = d->m_recordData->loadForOpen(d->m_curves.count(), channel, xMin, xMax, d->m_partFileIndex,
                                                                 d->m_xAxisInSeconds, invert);
        if (result == lod::LoadResult::Failed) {
            showNotFoundBox(true);
            continue;
        }
        d->m_plotHasCurves = true;
        d->m_zoomHistory->first = d->m_graphicConfig->startValues().toVector();
        d->m_zoomHistory->second = d->m_graphicConfig->endValues().toVector();
        const QList<int> levelOut = d->m_graphicConfig->channelLevelOut(j);
        d->m_recordData->setLevelHistory(d->m_curves.count(), std::vector<int>(levelOut.begin(), levelOut.end()));
        const CurveRecord record =
            fileCurveRecord(channel, name, unitText, unit, invert, d->m_recordData->loadedLevel());
        d->m_plot->enableAxis(d->m_curves.count(), true);
        d->m_plot->setAxisTitle(20, d->m_xAxisInSeconds ? tk("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE")
                                                  : tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
        d->m_fileChannelNames.append(name);
        const QString configName = d->m_graphicConfig->channelName(j);
        d->m_plot->setAxisTitle(d->m_curves.count(), invertedUnit(unit)
                                               ? axisTitleFor(unit, unitText)
                                               : configName + QStringLiteral(" [") + unit + QLatin1Char(']'));
        if (d->m_xAxisInSeconds)
            d->m_plot->setAxisScaleDraw(20, new TimeScaleSeconds);
        else
            d->m_plot->setAxisScaleDraw(20, new TimeScale(0));
        if (xMin < xMax)
            d->m_plot->setAxisScale(20, xMin, xMax);
        double yMin = d->m_graphicConfig->channelYMin(j), yMax = d->m_graphicConfig->channelYMax(j);
        if (!(yMin < yMax)) {
            yMin -= 5.0;
            yMax += 5.0;
        }
        d->m_plot->setAxisScale(d->m_curves.count(), yMin, yMax);
        if (d->m_recordData->xValues().empty())
            d->m_emptyChannelNames.append(name);
        addCurveFromLoad(record, configName.isEmpty() ? name : configName, color);
    }
    if (d->m_graphicConfig->withDots()) {
        d->m_form.showDots->setChecked(true);
        d->m_showDots = true;
    }
}

void PlotView::finishOpen(OpenState &open, ProgressScope &progress)
{
    // ---- Tools, zoomer, connections.
    setUpAxisTools();
    // The zoomer takes its base from the axes' divisions, made by a replot.
    d->m_plot->replot();
    makeZoomer();
    connect(d->m_plot, &evplot::QwtPlot::legendChecked, this, &PlotView::chooseYAxis, Qt::UniqueConnection);
    d->m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->m_plot, &QWidget::customContextMenuRequested, this, &PlotView::ShowContextMenu);

    QApplication::restoreOverrideCursor();
    progress.close();

    enableViewActions();
    bool widened = false;
    if (open.newConfig) {
        d->m_recordData->buildLevelHash();
        if (loadPartFileIndex(open.folderOfPath))
            open.deleteZoomerAfterIndexFailure = true;
        // The whole recording is shown: from level 0's first sample to its
        // last, which the index now finds.
        const double start = d->m_xRangeStart, end = d->m_xRangeEnd;
        if (d->m_plotHasCurves && widenXRangeToRecording(false) && d->m_xRangeStart <= d->m_xRangeEnd
            && (d->m_xRangeStart != start || d->m_xRangeEnd != end)) {
            d->m_plot->setAxisScale(20, d->m_xRangeStart, d->m_xRangeEnd);
            widened = true;
        }
    }
    // As the index is incomplete, the rubber band is off until the next open.
    if (open.deleteZoomerAfterIndexFailure) {
        delete d->m_zoomer;
        d->m_zoomer = nullptr;
    }
    d->m_plot->replot();
    // The zoomer's way back ends at the whole recording.
    if (widened && d->m_zoomer)
        d->m_zoomer->setZoomBase(false);
    updateTimeRangeTitle();
    reportMissingPartFiles();
    emit curvesChanged();
    restartDeferralTimers();
    d->m_xDivision = 0.0;
    prefetchNextFinerLevel();
}
