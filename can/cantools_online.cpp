// The online dock: live CAN acquisition into curves, value table and trace.
#include "can/cantools.h"

#include "analysis/markeronline.h"
#include "plot/plotview.h"
#include "recording/ui/importflow.h"
#include "core/displayformat.h"
#include "core/eventfilters.h"
#include "core/numberfield.h"
#include "core/translation.h"
#include "can/asclogger.h"
#include "can/cancommunication.h"
#include "can/canui.h"
#include "can/onlinesignals.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/timescale.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <qwt_legend.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <algorithm>

namespace {

using evplot::kTimeAxis;
// Caps the curves in startAcquisitionClicked. A curve's position in m_onlineCurves is also its y
// axis id, its colour index and its row in the trace table.
constexpr int kMaxOnlineCurves = 8;
// The size of a trace file part in MB while "default size" is ticked.
constexpr int kDefaultTraceFileSize = 15;
// The same upper bound is used by readTraceFileSize and ownTraceFileSize, so a typed size and a
// stored size are checked against one range.
constexpr int kMaxTraceFileSize = 1000;

// Says whether a stored size may be shown again when the default box is cleared. For example, a
// stored 0 or 2000 is rejected and 15 is shown instead.
bool ownTraceFileSize(int mb)
{
    return mb >= 1 && mb <= kMaxTraceFileSize;
}

// The trace file size typed, in MB.
numberfield::Reading readTraceFileSize(const QString &text)
{
    // Only whole numbers from 1 to 1000 are accepted. The field is named after the size group's
    // label for the refusal text.
    numberfield::Field field;
    field.name = numberfield::nameOfLabel(tk("Tk:Evrin-Viewer:ONLINE_LOG_SIZE_GB"));
    field.min = 1;
    field.max = kMaxTraceFileSize;
    field.whole = true;
    return numberfield::read(text, field);
}

} // namespace

void CanTools::on_actionOpenOnlineAnalyses_triggered()
{
    // When openHelpFile returns true, the action is taken as a help request and the dock is
    // neither shown nor built.
    if (m_context.openHelpFile(QStringLiteral("#OnlineMode")))
        return;
    // An open dock is only shown again. catchOnlineDockWasClosed nulls m_onlineDock, so a closed
    // dock is built from scratch on the next call.
    if (m_onlineModeOpen && m_onlineDock) {
        m_onlineDock->show();
        m_form.onlineToolBar->show();
        return;
    }
    // This does nothing while no plot exists, as after a close. m_onlineModeOpen is set true again
    // at the end of this method.
    resetOnlinePlotXAxis();
    m_form.clearPlotAreaOnline->setEnabled(false);
    m_form.openOnlineConfiguration->setChecked(true);

    // Main configuration tab.
    auto *mainTab = new QWidget;
    auto *mainBox = new QVBoxLayout(mainTab);
    m_onlineDbcButton = new QPushButton(tk("Tk:Evrin-Viewer:IMPORT_ASC_LOAD_DBC_ADD"));
    connect(m_onlineDbcButton, &QPushButton::clicked, this, &CanTools::loadOnLineDBCFileClicked);
    m_onlineDbcName = new QLineEdit;
    m_onlineDbcName->setReadOnly(true);
    m_onlineDbcName->setEnabled(false);
    m_onlineBaudGroup = new QGroupBox(tk("Tk:Evrin-Viewer:ONLINE_DEVICE_BAUDRATE_SELECTION"));
    // Two rows: four rates side by side do not fit the tab's width.
    auto *baudBox = new QGridLayout(m_onlineBaudGroup);
    // The buttons go to row i / 2, column i % 2: 0 at (0,0), 1 at (0,1), 2 at (1,0), 3 at (1,1).
    // deviceBitrate reads them by this same index.
    const char *rates[4] = {"125K", "250K", "500K", "1M"};
    for (int i = 0; i < 4; ++i) {
        m_onlineRates[i] = new QRadioButton(QLatin1String(rates[i]));
        baudBox->addWidget(m_onlineRates[i], i / 2, i % 2);
    }
    // Index 2 ("500K") is the rate preselected.
    m_onlineRates[2]->setChecked(true);
    m_onlineDeviceList = new QComboBox;
    m_onlineDeviceList->setObjectName(QStringLiteral("onlineDeviceList"));
    // An item's index is the interface type passed to typeSupported, listDevices, deviceBitrate
    // and onlineDeviceErrorKey. Index 0 is a prompt, not a type.
    m_onlineDeviceList->addItems({tk("Tk:Evrin-Viewer:ONLINE_DEVICE_SELECTION"), QStringLiteral("Vector"),
                                  QStringLiteral("PEAK"), QStringLiteral("Kvaser"),
                                  tk("Tk:Evrin-Viewer:ONLINE_SIMULATED_BUS"), tk("Tk:Evrin-Viewer:ONLINE_VCAN")});
    // The list says which families this system reaches; the others stay visible, greyed.
    if (auto *model = qobject_cast<QStandardItemModel *>(m_onlineDeviceList->model())) {
        // The loop starts at 1, so the prompt is never greyed. With no m_canCommunication, every
        // type after it is greyed.
        for (int type = 1; type < m_onlineDeviceList->count(); ++type) {
            if (m_canCommunication && m_canCommunication->typeSupported(type))
                continue;
            QStandardItem *item = model->item(type);
            item->setText(item->text() + QLatin1Char(' ') + tk("Tk:Evrin-Viewer:ONLINE_DEVICE_NOT_SUPPORTED"));
            // Clearing ItemIsEnabled keeps the entry listed but makes it impossible to select.
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    }
    // The list stays disabled until a DBC file is loaded; loadOnLineDBCFileClicked enables it.
    m_onlineDeviceList->setEnabled(false);
    connect(m_onlineDeviceList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CanTools::canDeviceListChanged);
    m_onlineChannelList = new QComboBox;
    m_onlineChannelList->setEnabled(false);
    m_onlineCanButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_START_CAN"));
    // The button's check state stands for an open device. startCANDeviceClicked, stopCanDevice and
    // catchOnlineDockWasClosed read it and set it.
    m_onlineCanButton->setCheckable(true);
    m_onlineCanButton->setEnabled(false);
    connect(m_onlineCanButton, &QPushButton::clicked, this, &CanTools::startCANDeviceClicked);
    auto *probeGroup = new QGroupBox(tk("Tk:Evrin-Viewer:ONLINE_PROBE_LIST"));
    auto *probeBox = new QVBoxLayout(probeGroup);
    m_onlineProbeList = new QListWidget;
    probeBox->addWidget(m_onlineProbeList);
    m_onlineAcqButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_START_ACQUISITION"));
    m_onlineAcqButton->setCheckable(true);
    // The acquisition button is enabled only once a device has opened, in startCANDeviceClicked.
    m_onlineAcqButton->setEnabled(false);
    connect(m_onlineAcqButton, &QPushButton::clicked, this, &CanTools::startAcquisitionClicked);
    for (QWidget *w : std::initializer_list<QWidget *>{m_onlineDbcButton, m_onlineDbcName, m_onlineBaudGroup,
                                                       m_onlineDeviceList, m_onlineChannelList, m_onlineCanButton,
                                                       probeGroup, m_onlineAcqButton})
        mainBox->addWidget(w);

    m_onlineTabs = new QTabWidget;
    m_onlineTabs->setObjectName(QStringLiteral("onlineTabs"));
    // The tab order matters: index 1 is the logging tab, and startAcquisitionClicked switches to
    // it when it refuses a start.
    m_onlineTabs->setTabPosition(QTabWidget::West);
    m_onlineTabs->addTab(mainTab, tk("Tk:Evrin-Viewer:ONLINE_TAB_MAIN_CONFIG"));
    auto *logTab = new QWidget;
    buildOnlineLoggingGroup(logTab);
    m_onlineTabs->addTab(logTab, tk("Tk:Evrin-Viewer:ONLINE_TAB_LOG_CONFIG"));
    auto *traceTab = new QWidget;
    buildOnlineTraceTab(traceTab);
    m_onlineTabs->addTab(traceTab, tk("Tk:Evrin-Viewer:ONLINE_TAB_TRACE"));
    // As wide as its widest page beside the tab bar (the language's texts
    // decide), never cut at the right.
    m_onlineTabs->setFixedWidth(qMax(270, m_onlineTabs->minimumSizeHint().width()));

    m_onlinePlot = new evplot::QwtPlot;
    m_onlinePlot->setObjectName(QStringLiteral("onlinePlot"));
    m_onlineDock = new QDockWidget(tk("Tk:Evrin-Viewer:ONLINE_MODE"), m_context.window);
    m_onlineDock->setObjectName(QStringLiteral("onlineDock"));
    m_onlineDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    m_onlineDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                              | QDockWidget::DockWidgetFloatable);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->addWidget(m_onlineTabs);
    auto *right = new QVBoxLayout;
    right->addWidget(m_onlinePlot, 1);
    auto *labelRow = new QHBoxLayout;
    const char *labelKeys[3] = {"Tk:Evrin-Viewer:ONLINE_CHANNELS_LABEL", "Tk:Evrin-Viewer:ONLINE_DATE_TIME_LABEL",
                                "Tk:Evrin-Viewer:ONLINE_MEASUREMENTS_LABEL"};
    // The three groups get an empty vertical layout each. installOnlinePlotContextMenu fills them
    // with one name, time and value label per curve.
    for (int i = 0; i < 3; ++i) {
        m_onlineLabelGroups[i] = new QGroupBox(tk(labelKeys[i]));
        new QVBoxLayout(m_onlineLabelGroups[i]);
        labelRow->addWidget(m_onlineLabelGroups[i]);
    }
    right->addLayout(labelRow);
    row->addLayout(right, 1);
    m_onlineDock->setWidget(content);
    watchOnlineDock(m_onlineDock);
    m_form.dockLayout->addWidget(m_onlineDock);

    m_onlinePlot->setTitle(tk("Tk:Evrin-Viewer:ONLINE_MODE"));
    // The legend sits to the right of the canvas.
    m_onlinePlot->insertLegend(new QwtLegend, evplot::QwtPlot::RightLegend, -1.0);
    m_onlinePlot->setAxisTitle(kTimeAxis, QStringLiteral("x"));
    // Axis 0 is the first y axis. Each curve later takes the y axis whose id equals its index.
    m_onlinePlot->setAxisTitle(0, QStringLiteral("y"));
    m_onlinePlot->enableAxis(kTimeAxis, true);
    auto *grid = new evplot::QwtPlotGrid;
    grid->setPen(QPen(QBrush(Qt::gray), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    grid->attach(m_onlinePlot);
    styleCanvas(m_onlinePlot);
    m_form.onlineToolBar->show();
    // Marks the dock as built. on_actionOpenOnlineConfiguration_toggled only shows the tabs while
    // this is set.
    m_onlineModeOpen = true;
}

void CanTools::buildOnlineLoggingGroup(QWidget *tab)
{
    auto *box = new QVBoxLayout(tab);
    m_onlineLoggingGroup = new QGroupBox(tk("Tk:Evrin-Viewer:ONLINE_ENABLE_LOGGING"));
    // The group's checked state is what startAcquisitionClicked takes as logging on or off. It
    // starts off, and the group is disabled while an acquisition runs.
    m_onlineLoggingGroup->setCheckable(true);
    m_onlineLoggingGroup->setChecked(false);
    auto *inner = new QVBoxLayout(m_onlineLoggingGroup);
    auto *fileGroup = new QGroupBox(tk("Tk:Evrin-Viewer:ONLINE_LOG_FILE_GB"));
    auto *fileBox = new QVBoxLayout(fileGroup);
    auto *browse = new QPushButton(tk("Tk:Evrin-Viewer:ONLINE_BROWSE_OUTPUT"));
    connect(browse, &QPushButton::clicked, this, &CanTools::chooseOutputFolderClicked);
    m_onlineFolderEdit = new QLineEdit(m_onLineExportPath);
    // Only chooseOutputFolderClicked fills this field. Its text is what the acquisition start
    // checks and passes on.
    m_onlineFolderEdit->setReadOnly(true);
    // The file name typed is stored back into m_onLineExportFileName only when a logging
    // acquisition starts.
    m_onlineFileEdit = new QLineEdit(m_onLineExportFileName);
    fileBox->addWidget(browse);
    fileBox->addWidget(m_onlineFolderEdit);
    fileBox->addWidget(new QLabel(tk("Tk:Evrin-Viewer:ONLINE_FILE_NAME_OUTPUT")));
    fileBox->addWidget(m_onlineFileEdit);
    auto *sizeGroup = new QGroupBox(tk("Tk:Evrin-Viewer:ONLINE_LOG_SIZE_GB"));
    auto *sizeBox = new QVBoxLayout(sizeGroup);
    m_onlineDefaultSize = new QCheckBox(tk("Tk:Evrin-Viewer:ONLINE_FILE_SIZE_CHECKBOX").arg(kDefaultTraceFileSize));
    m_onlineDefaultSize->setChecked(true);
    // Ticked, the field shows the size in use; the user's own size (the
    // setting) comes back when the box is cleared.
    // No validator: it drops keys ("1e3" became 13); the size is read whole
    // when the logging starts.
    m_onlineSizeEdit = new QLineEdit(numberfield::whole(kDefaultTraceFileSize));
    m_onlineSizeEdit->setEnabled(false);
    // logOutputSizeDefaultChecked swaps the field's text and enables the field only while the box
    // is cleared.
    connect(m_onlineDefaultSize, &QCheckBox::stateChanged, this, &CanTools::logOutputSizeDefaultChecked);
    sizeBox->addWidget(new QLabel(tk("Tk:Evrin-Viewer:ONLINE_FILE_SIZE_LABEL")));
    sizeBox->addWidget(m_onlineDefaultSize);
    sizeBox->addWidget(m_onlineSizeEdit);
    inner->addWidget(fileGroup);
    inner->addWidget(sizeGroup);
    box->addWidget(m_onlineLoggingGroup);
    box->addStretch(1);
}

void CanTools::buildOnlineTraceTab(QWidget *tab)
{
    auto *box = new QVBoxLayout(tab);
    // Each row is added in startAcquisitionClicked together with its curve, so row i belongs to
    // curve i. updateScreenMeasurements writes the latest value into column 1.
    m_onlineTable = new QTableWidget(0, 2);
    m_onlineTable->setHorizontalHeaderLabels(
        {tk("Tk:Evrin-Viewer:ONLINE_TRACE_HEADER_1"), tk("Tk:Evrin-Viewer:ONLINE_TRACE_HEADER_2")});
    m_onlineTable->verticalHeader()->hide();
    m_onlineTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    box->addWidget(m_onlineTable);
}

void CanTools::resetOnlinePlotXAxis()
{
    // This returns early while no plot exists, so m_onlineModeOpen is left untouched then.
    if (!m_onlinePlot)
        return;
    m_onlinePlot->replot();
    // The time axis goes back to automatic scaling. setUpOnlineCurves and updateScreenMeasurements
    // set it explicitly again.
    m_onlinePlot->setAxisAutoScale(kTimeAxis, true);
    m_plotView->setXRange(-1e9, 9999999999.0);
    m_onlineModeOpen = false;
}

namespace {

// The message for an interface type that cannot be listed or opened.
const char *onlineDeviceErrorKey(int type)
{
    // The table is indexed by interface type, and entries 0 and 1 hold the same key.
    static const char *const keys[] = {"Tk:Evrin-Viewer:ONLINE_VECTOR_ERROR", "Tk:Evrin-Viewer:ONLINE_VECTOR_ERROR",
                                       "Tk:Evrin-Viewer:ONLINE_PEAK_ERROR",   "Tk:Evrin-Viewer:ONLINE_KVASER_ERROR",
                                       "Tk:Evrin-Viewer:ONLINE_SIMULATED_BUS_ERROR",
                                       "Tk:Evrin-Viewer:ONLINE_VCAN_ERROR"};
    // Types outside 1..5 fall back to entry 1. For example, 0 or 7 gets the same message as type
    // 1.
    return keys[type >= 1 && type <= 5 ? type : 1];
}

} // namespace

void CanTools::canDeviceListChanged(int index)
{
    m_onlineChannelList->clear();
    // A simulated bus needs a trace file before anything is listed. A cancelled dialog (empty
    // path) disables the controls silently. A trace that is refused is reported with its path.
    if (index == platform::CanVendorSimulated) {
        // The simulated bus replays a trace the user chooses.
        const QString trace = canUi().openFile(m_context.window, tk("Tk:Evrin-Viewer:ONLINE_SIMULATED_BUS_TRACE"), m_importASCPath,
                                               tk("Tk:Evrin-Viewer:ASC_FILE_FILTER"));
        if (trace.isEmpty() || !m_canCommunication->setSimulationTrace(trace)) {
            m_onlineChannelList->setEnabled(false);
            m_onlineCanButton->setEnabled(false);
            if (!trace.isEmpty())
                canUi().message(m_context.window, CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                                tk(onlineDeviceErrorKey(index)) + QLatin1Char(' ') + trace);
            return;
        }
    }
    // The busy cursor must be restored on every return after this point. The failure branch
    // restores it before showing its message.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (index >= 1 && index <= 5) {
        // On success the channel list gets deviceCount names in order, so the list's index is the
        // device index openChannel later receives.
        if (m_canCommunication->listDevices(index, deviceBitrate(index))) {
            m_onlineChannelList->setEnabled(true);
            for (int i = 0; i < m_canCommunication->deviceCount(); ++i)
                m_onlineChannelList->addItem(m_canCommunication->deviceName(i));
            m_onlineCanButton->setEnabled(true);
        } else {
            m_onlineChannelList->setEnabled(false);
            m_onlineCanButton->setEnabled(false);
            QApplication::restoreOverrideCursor();
            canUi().message(m_context.window, CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk(onlineDeviceErrorKey(index)));
            return;
        }
    } else {
        // Index 0 (the prompt) and any index out of range close the driver and leave nothing to
        // open.
        m_onlineChannelList->setEnabled(false);
        m_onlineCanButton->setEnabled(false);
        m_canCommunication->closeDriver();
    }
    QApplication::restoreOverrideCursor();
}

// Looks for the first checked button among the first three. If none of them is checked, index 3
// ("1M") is used. Types 1, 3, 4 and 5 get bits per second; for example, "250K" gives 250000. Type
// 2 gets the btr entry at the same index. Any other type gets 0.
int CanTools::deviceBitrate(int type) const
{
    int checked = 3;
    for (int i = 0; i < 3; ++i) {
        if (m_onlineRates[i] && m_onlineRates[i]->isChecked()) {
            checked = i;
            break;
        }
    }
    static const int rates[4] = {125000, 250000, 500000, 1000000};
    static const int btr[4] = {0x031C, 0x011C, 0x001C, 0x0014};
    if (type == 1 || type == 3 || type == 4 || type == 5)
        return rates[checked];
    if (type == 2)
        return btr[checked];
    return 0;
}

void CanTools::startCANDeviceClicked()
{
    if (m_onlineCanButton->isChecked()) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The device index is the channel list's current index. The rate is derived from the
        // interface type chosen.
        const bool opened = m_canCommunication->openChannel(m_onlineChannelList->currentIndex(),
                                                            deviceBitrate(m_onlineDeviceList->currentIndex()));
        QApplication::restoreOverrideCursor();
        if (!opened) {
            // The device stays closed: the dock shows the state it had.
            m_onlineCanButton->setChecked(false);
            canUi().message(m_context.window, CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                            tk(onlineDeviceErrorKey(m_onlineDeviceList->currentIndex())));
            return;
        }
        // The bus may run at its existing configuration instead of the rate chosen. The warning
        // names the running rate when it is known (greater than 0), else it uses the text for an
        // unknown rate.
        if (m_canCommunication->bitrateKept()) {
            // The bus runs as it was configured, not at the chosen rate: say at which.
            const int rate = m_canCommunication->runningBitrate();
            canUi().message(m_context.window, CanUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                            rate > 0 ? tk("Tk:Evrin-Viewer:ONLINE_BITRATE_KEPT").arg(rate)
                                     : tk("Tk:Evrin-Viewer:ONLINE_BITRATE_KEPT_UNKNOWN"));
        }
        m_onlineCanButton->setText(tk("Tk:Evrin-Viewer:BUTTON_STOP_CAN"));
        // While a device is open, the interface, channel and rate are locked and an acquisition
        // may start.
        m_onlineDeviceList->setEnabled(false);
        m_onlineChannelList->setEnabled(false);
        m_onlineBaudGroup->setEnabled(false);
        m_onlineAcqButton->setEnabled(true);
        return;
    }
    stopCanDevice();
}

// Ends an acquisition first, then takes the channel off the bus.
void CanTools::stopCanDevice()
{
    // This undoes a running acquisition the same way as unchecking its button in
    // startAcquisitionClicked.
    if (m_onlineAcqButton->isChecked()) {
        m_canCommunication->setRecording(false);
        m_onlineAcqButton->setChecked(false);
        m_onlineAcqButton->setText(tk("Tk:Evrin-Viewer:BUTTON_START_ACQUISITION"));
        m_onlineLoggingGroup->setEnabled(true);
        m_form.clearPlotAreaOnline->setEnabled(true);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_canCommunication->closeChannel();
    m_onlineDeviceList->setEnabled(true);
    m_onlineChannelList->setEnabled(true);
    m_onlineBaudGroup->setEnabled(true);
    // The probe list empties with the device. Only probeIDListHasChanged fills it again.
    m_onlineProbeList->clear();
    m_onlineAcqButton->setEnabled(false);
    m_onlineCanButton->setText(tk("Tk:Evrin-Viewer:BUTTON_START_CAN"));
    m_onlineCanButton->setChecked(false);
    QApplication::restoreOverrideCursor();
}

void CanTools::chooseOutputFolderClicked()
{
    const QString folder = canUi().chooseFolder(m_context.window, tk("Tk:Evrin-Viewer:OPEN_DEST_EXPORT_ONLINE_FOLDER"),
                                                m_onLineExportPath,
                                                tk("Tk:Evrin-Viewer:ONLINE_OUTPUT_FOLDER_SELECTION"));
    // An empty result (a cancelled dialog) keeps the previous folder.
    if (folder.isEmpty())
        return;
    m_onLineExportPath = folder;
    m_onlineFolderEdit->setText(folder);
}

// Ticking stores the typed size if it reads as a whole 1..1000, then shows 15. Clearing shows the
// stored size if ownTraceFileSize accepts it, else 15. For example, typing 40 and ticking stores
// 40 and shows 15; clearing shows 40 again. Typing "abc" and ticking keeps the previous stored
// value.
void CanTools::logOutputSizeDefaultChecked(int state)
{
    const bool byDefault = state == Qt::Checked;
    if (byDefault) {
        // The size typed is kept for when the box is cleared again.
        const numberfield::Reading typed = readTraceFileSize(m_onlineSizeEdit->text());
        if (typed.ok())
            m_onLineFileSize = int(typed.value);
        m_onlineSizeEdit->setText(numberfield::whole(kDefaultTraceFileSize));
    } else {
        m_onlineSizeEdit->setText(
            numberfield::whole(ownTraceFileSize(m_onLineFileSize) ? m_onLineFileSize : kDefaultTraceFileSize));
    }
    m_onlineSizeEdit->setEnabled(!byDefault);
}

void CanTools::on_actionOpenOnlineConfiguration_toggled(bool on)
{
    if (!m_onlineTabs)
        return;
    // The tabs are shown only while the dock is built, but are always hidden when the action is
    // turned off.
    if (on && m_onlineModeOpen)
        m_onlineTabs->show();
    else if (!on)
        m_onlineTabs->hide();
}

void CanTools::loadOnLineDBCFileClicked()
{
    const QString path = canUi().openFile(m_context.window, tk("Tk:Evrin-Viewer:DBC_FILE_OPEN"), m_onLineDBCPath,
                                          tk("Tk:Evrin-Viewer:DBC_FILE_FILTER"));
    // A cancelled dialog changes nothing, not even the remembered path.
    if (path.isEmpty())
        return;
    m_onLineDBCPath = path;
    // Shows the part after the last '/': "/data/car.dbc" shows "car.dbc". With no '/', lastIndexOf
    // gives -1, the +1 gives 0, and the whole path is shown.
    m_onlineDbcName->setText(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The curves, rows and ticks were the signals of the file before: they
    // go with it, and the list offers the new file's signals.
    removeOnlineCurves();
    m_onlineProbeList->clear();
    m_onLineDBCSignals.clear();
    readOnlineDbcFile(path);
    // The time factor comes from the first signal whose lower-cased name contains "timestamp". It
    // stays empty if no signal matches, and is handed over with the signal list.
    QString timeFactor;
    for (const DbcSignalPtr &s : m_onLineDBCSignals) {
        if (s->name.toLower().contains(QLatin1String("timestamp"))) {
            timeFactor = s->factor();
            break;
        }
    }
    m_canCommunication->setSignalList(m_onLineDBCSignals, timeFactor);
    // Rebuilds the probe list against the new signals and the IDs the communication has already
    // seen.
    probeIDListHasChanged();
    QApplication::restoreOverrideCursor();
    // The interface is chosen while no device runs.
    m_onlineDeviceList->setEnabled(!m_onlineCanButton->isChecked());
}

void CanTools::probeIDListHasChanged()
{
    if (!m_onlineProbeList || !m_canCommunication)
        return;
    // A signal is its message and its name: a name two messages share is
    // shown with its message.
    const QStringList labels = signalLabels(m_onLineDBCSignals);
    QStringList present;
    QSet<QString> presentSet;
    const int ids = m_canCommunication->idCount();
    // For each ID seen, every signal offered for that ID and its pages is collected once, in the
    // order of first match. presentSet stops a label shared by several IDs from being added twice.
    for (int e = 0; e < ids; ++e) {
        const QString id = m_canCommunication->idText(e);
        const QVector<qint64> pages = m_canCommunication->idPages(e);
        for (int k = 0; k < m_onLineDBCSignals.size(); ++k)
            if (can::signalOfferedFor(*m_onLineDBCSignals[k], id, pages) && !presentSet.contains(labels[k])) {
                presentSet.insert(labels[k]);
                present.append(labels[k]);
            }
    }
    // Items already listed keep their check state. A new item starts ticked only if a curve of
    // that name already exists.
    for (const QString &name : present) {
        if (!m_onlineProbeList->findItems(name, Qt::MatchExactly).isEmpty())
            continue;
        auto *item = new QListWidgetItem(name, m_onlineProbeList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool hasCurve = false;
        for (const evplot::QwtPlotCurve *c : m_onlineCurves)
            hasCurve = hasCurve || c->title().text() == name;
        item->setCheckState(hasCurve ? Qt::Checked : Qt::Unchecked);
    }
    // Walks backwards so takeItem does not shift the indices still to visit. Items whose signal is
    // no longer present are deleted.
    for (int i = m_onlineProbeList->count() - 1; i >= 0; --i)
        if (!presentSet.contains(m_onlineProbeList->item(i)->text()))
            delete m_onlineProbeList->takeItem(i);
}

void CanTools::startAcquisitionClicked()
{
    // Unchecked means stop. The recording ends, and the logging settings and the clear action
    // become available again.
    if (!m_onlineAcqButton->isChecked()) {
        m_onlineLoggingGroup->setEnabled(true);
        m_form.clearPlotAreaOnline->setEnabled(true);
        m_canCommunication->setRecording(false);
        m_onlineAcqButton->setText(tk("Tk:Evrin-Viewer:BUTTON_START_ACQUISITION"));
        return;
    }
    // detail: the folder or file the message is about.
    const auto refuse = [this](const char *key, bool toLogTab, const QString &detail = QString()) {
        canUi().message(m_context.window, CanUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                        detail.isEmpty() ? tk(key) : tk(key) + QLatin1Char('\n') + QDir::toNativeSeparators(detail));
        if (toLogTab)
            m_onlineTabs->setCurrentIndex(1);
        m_onlineAcqButton->setChecked(false);
    };
    const bool logging = m_onlineLoggingGroup->isChecked();
    const QString folder = m_onlineFolderEdit->text();
    const QString fileName = m_onlineFileEdit->text();
    if (logging) {
        if (folder.isEmpty())
            return refuse("Tk:Evrin-Viewer:ONLINE_OUTPUT_PATH_EMPTY", true);
        if (fileName.isEmpty())
            return refuse("Tk:Evrin-Viewer:ONLINE_OUTPUT_FILE_NAME_EMPTY", true);
        // An empty size is refused with its own message before the text is parsed.
        if (!m_onlineDefaultSize->isChecked() && m_onlineSizeEdit->text().isEmpty())
            return refuse("Tk:Evrin-Viewer:ONLINE_OUTPUT_FILE_SIZE_EMPTY", true);
        if (!m_onlineDefaultSize->isChecked()) {
            const numberfield::Reading size = readTraceFileSize(m_onlineSizeEdit->text());
            if (!size.ok()) {
                // The reading's own refusal text is shown. This path does the same as refuse,
                // without the detail.
                canUi().message(m_context.window, CanUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"), size.refusal);
                m_onlineTabs->setCurrentIndex(1);
                m_onlineAcqButton->setChecked(false);
                return;
            }
        }
        // The folder must exist as a directory; a missing one is refused with its path.
        if (!QFileInfo(folder).isDir())
            return refuse("Tk:Evrin-Viewer:ONLINE_OUTPUT_PATH_INVALID", true, folder);
        // Numbering goes on after the traces already there; a file of the
        // next name can only be one that is no trace of ours.
        const int next = AscLogger::nextMeasurementNumber(folder, fileName, m_canCommunication->traceMeasurementNumber());
        // The first part file is fileName_M<next>_F0.asc. For example, "run" with next 3 gives
        // "run_M3_F0.asc". If such a file already exists, the start is refused.
        const QString first = fileName + QStringLiteral("_M%1_F0.asc").arg(next);
        if (QFileInfo::exists(QDir(folder).filePath(first)))
            return refuse("Tk:Evrin-Viewer:ONLINE_OUTPUT_FILE_EXIST", true, QDir(folder).filePath(first));
    }

    // The signals first: a start refused for want of one starts no measurement.
    // The curves shown stay; ticked signals without one get one while there
    // is room, and a tick that finds none is said and taken back.
    bool ticked = false;
    QStringList chosen;
    QList<QListWidgetItem *> left;
    // Ticked items with a curve already are skipped. Others are chosen while curves plus chosen
    // stay under 8, and the rest are left. For example, 6 curves and 3 new ticks give 2 chosen and
    // 1 left.
    for (int i = 0; i < m_onlineProbeList->count(); ++i) {
        QListWidgetItem *item = m_onlineProbeList->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        ticked = true;
        if (onlineCurveIndex(item->text()) >= 0)
            continue;
        if (m_onlineCurves.size() + chosen.size() < kMaxOnlineCurves)
            chosen.append(item->text());
        else
            left.append(item);
    }
    // With nothing ticked, nothing starts, and the trace settings are left untouched because they
    // are only set below.
    if (!ticked)
        return refuse("Tk:Evrin-Viewer:ONLINE_NO_CHANNEL_SELECTION", false);
    if (!left.isEmpty()) {
        // Ticks that found no room are taken back before the warning, so the list matches the
        // curves shown.
        for (QListWidgetItem *item : qAsConst(left))
            item->setCheckState(Qt::Unchecked);
        canUi().message(m_context.window, CanUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                        tk("Tk:Evrin-Viewer:ONLINE_MAX_GRAPHIC_REACHED"));
    }

    if (logging) {
        m_onLineExportFileName = fileName;
        const bool byDefault = m_onlineDefaultSize->isChecked();
        if (!byDefault)
            m_onLineFileSize = int(readTraceFileSize(m_onlineSizeEdit->text()).value);
        // The size is passed as text: 15 when the default is ticked, else the user's size.
        const QString size = QString::number(byDefault ? kDefaultTraceFileSize : m_onLineFileSize);
        m_canCommunication->setTraceFile(folder, fileName, size, true);
    } else {
        // With logging off, the trace file settings are cleared and flagged off.
        m_canCommunication->setTraceFile(QString(), QString(), QString(), false);
    }
    for (const QString &name : chosen) {
        if (m_onlineCurves.size() >= kMaxOnlineCurves)
            break;
        // One row per curve: a restart adds rows only for new curves.
        const int before = m_onlineCurves.size();
        setUpOnlineCurves(name);
        if (m_onlineCurves.size() > before) {
            const int row = m_onlineTable->rowCount();
            m_onlineTable->insertRow(row);
            m_onlineTable->setItem(row, 0, new QTableWidgetItem(name));
            m_onlineTable->setItem(row, 1, new QTableWidgetItem(QString()));
        }
    }
    // The logging settings stay locked until this acquisition stops.
    m_onlineLoggingGroup->setEnabled(false);
    // The axis tools and labels come first, then the markers for the current curves, and only then
    // does recording begin.
    installOnlinePlotContextMenu();
    createOnlineMarkers();
    m_canCommunication->setRecording(true);
    m_onlineAcqButton->setText(tk("Tk:Evrin-Viewer:BUTTON_STOP_ACQUISITION"));
}

// A linear search by curve title, which is the probe list label. It returns -1 if no curve has
// that title.
int CanTools::onlineCurveIndex(const QString &signalName) const
{
    for (int i = 0; i < m_onlineCurves.size(); ++i)
        if (m_onlineCurves[i]->title().text() == signalName)
            return i;
    return -1;
}

void CanTools::setUpOnlineCurves(const QString &signalName)
{
    // A label with a curve already gets no second curve or probe.
    if (onlineCurveIndex(signalName) >= 0)
        return;
    // The curve is named as the probe list names it; the probe is that one signal.
    const DbcSignalPtr signal = can::signalOfLabel(m_onLineDBCSignals, signalName);
    if (signal)
        m_canCommunication->addProbe(signal->name, signal->messageId);
    else
        m_canCommunication->addProbe(signalName);
    // n is the new curve's index, and so also its y axis id, its colour index and its slot in the
    // label and tool lists.
    const int n = m_onlineCurves.size();
    m_onlinePlot->enableAxis(n, true);
    m_onlinePlot->setAxisTitle(kTimeAxis, tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
    m_onlinePlot->setAxisScaleDraw(kTimeAxis, new TimeScale);
    // The integer division truncates to whole seconds. The time axis then shows the last 10
    // seconds.
    const double now = double(QDateTime::currentMSecsSinceEpoch() / 1000);
    m_onlinePlot->setAxisScale(kTimeAxis, now - 10.0, now, 0);
    // The axis title is "name [unit]". Without a matching signal it is "name []".
    m_onlinePlot->setAxisTitle(n, signalName + QStringLiteral(" [") + (signal ? signal->unit() : QString())
                                      + QLatin1Char(']'));
    // Every new y axis starts at -5..5. showOnlineIntervalDialog can change this.
    m_onlinePlot->setAxisScale(n, -5, 5, 0);

    auto *curve = new evplot::QwtPlotCurve(signalName);
    curve->setStyle(evplot::QwtPlotCurve::Lines);
    curve->setLegendAttribute(evplot::QwtPlotCurve::LegendShowLine, true);
    curve->setAxes(kTimeAxis, n);
    const QColor colour(m_plotView->channelColor(n));
    curve->setPen(QPen(colour));
    QPalette palette = m_onlinePlot->axisWidget(n)->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    m_onlinePlot->axisWidget(n)->setPalette(palette);
    curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(colour), QPen(colour), QSize(5, 5)));
    curve->attach(m_onlinePlot);
    m_onlineCurves.append(curve);

    // The three labels are placed in their groups later, by installOnlinePlotContextMenu. The tool
    // slots stay null until rebuildOnlineAxisTools fills them.
    m_onlineNameLabels.append(new QLabel(signalName));
    m_onlineTimeLabels.append(new QLabel(QStringLiteral("-----")));
    m_onlineValueLabels.append(new QLabel(QStringLiteral("-----")));
    m_onlineMagnifiers.append(nullptr);
    m_onlinePanners.append(nullptr);
}

void CanTools::rebuildOnlineAxisTools()
{
    // All per-axis tools are rebuilt from scratch, one magnifier and one panner per curve axis.
    qDeleteAll(m_onlineMagnifiers);
    qDeleteAll(m_onlinePanners);
    const int n = m_onlineCurves.size();
    m_onlineMagnifiers.fill(nullptr, n);
    m_onlinePanners.fill(nullptr, n);
    // The time-axis pair is made once per plot and reused. catchOnlineDockWasClosed nulls it along
    // with the dock.
    if (!m_onlineTimeMagnifier) {
        m_onlineTimeMagnifier = new evplot::QwtPlotMagnifier(m_onlinePlot, m_onlinePlot->axisWidget(kTimeAxis));
        m_onlineTimePanner = new evplot::QwtPlotPanner(m_onlinePlot->canvas(), m_onlinePlot->axisWidget(kTimeAxis));
    }
    // Each tool acts only on its own axis id; ids 0..39 other than that one are turned off.
    for (int id = 0; id < 40; ++id) {
        m_onlineTimeMagnifier->setAxisEnabled(id, id == kTimeAxis);
        m_onlineTimePanner->setAxisEnabled(id, id == kTimeAxis);
    }
    for (int j = 0; j < n; ++j) {
        auto *magnifier = new evplot::QwtPlotMagnifier(m_onlinePlot, m_onlinePlot->axisWidget(j));
        auto *panner = new evplot::QwtPlotPanner(m_onlinePlot->canvas(), m_onlinePlot->axisWidget(j));
        for (int id = 0; id < 40; ++id) {
            magnifier->setAxisEnabled(id, id == j);
            panner->setAxisEnabled(id, id == j);
        }
        m_onlineMagnifiers[j] = magnifier;
        m_onlinePanners[j] = panner;
    }
}

void CanTools::installOnlinePlotContextMenu()
{
    rebuildOnlineAxisTools();
    // The labels are placed again on each start, in curve order.
    for (int i = 0; i < m_onlineCurves.size(); ++i) {
        m_onlineLabelGroups[0]->layout()->addWidget(m_onlineNameLabels[i]);
        m_onlineLabelGroups[1]->layout()->addWidget(m_onlineTimeLabels[i]);
        m_onlineLabelGroups[2]->layout()->addWidget(m_onlineValueLabels[i]);
    }
    // The policy check connects the menu only once, so restarts do not add a second connection and
    // a second menu.
    if (m_onlinePlot->contextMenuPolicy() != Qt::CustomContextMenu) {
        m_onlinePlot->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_onlinePlot, &QWidget::customContextMenuRequested, this, &CanTools::ShowContextMenuOnline);
    }
}

void CanTools::createOnlineMarkers()
{
    m_onlinePlot->canvas()->setMouseTracking(true);
    // Markers are recreated on each start, one per curve. Marker i reports under index i, which
    // receiveUpdateFromMarkerOnline uses to pick its labels.
    qDeleteAll(m_onlineMarkers);
    m_onlineMarkers.clear();
    for (int i = 0; i < m_onlineCurves.size(); ++i) {
        auto *marker = new MarkerOnline(m_onlineCurves[i], i == 0);
        marker->setCurveName(m_onlinePlot->axisTitle(i).text(), m_onlineCurves[i]->title().text(), i);
        connect(marker, &MarkerOnline::sendTimeAndValueOnline, this, &CanTools::receiveUpdateFromMarkerOnline);
        marker->setCanvas(m_onlinePlot->canvas());
        marker->setEnabled(true);
        m_onlineMarkers.append(marker);
    }
    m_onlinePlot->replot();
}

void CanTools::receiveUpdateFromMarkerOnline(int index, const QString &time, const QString &value)
{
    // An index with no labels is ignored, as can happen after a channel was removed.
    if (index < 0 || index >= m_onlineTimeLabels.size())
        return;
    m_onlineTimeLabels[index]->setText(time);
    m_onlineValueLabels[index]->setText(value);
}

void CanTools::updateScreenMeasurements(int count)
{
    if (!m_onlinePlot || !m_canCommunication)
        return;
    // The current time axis width is kept while the window slides.
    const QwtScaleDiv *div = m_onlinePlot->axisScaleDiv(kTimeAxis);
    const double width = div->upperBound() - div->lowerBound();
    bool changed = false;
    double newest = 0;
    // Only the first count probes that also have a curve are read. Probes with no samples are
    // skipped and do not move the axis.
    for (int i = 0; i < count && i < m_onlineCurves.size(); ++i) {
        const QVector<double> times = m_canCommunication->probeTimes(i);
        if (times.isEmpty())
            continue;
        const QVector<double> values = m_canCommunication->probeValues(i);
        m_onlineCurves[i]->setSamples(times, values);
        // The first curve with samples sets newest, and later curves can only raise it.
        newest = changed ? std::max(newest, times.last()) : times.last();
        if (i < m_onlineTable->rowCount()) {
            const QString unit = i < m_onlineMarkers.size() ? m_onlineMarkers[i]->unit() : QString();
            // Column 1 gets the latest value with 6 significant digits and the marker's unit, if
            // there is one.
            m_onlineTable->item(i, 1)->setText(QStringLiteral("%1%2").arg(display::number(values.last(), 'g', 6), unit));
        }
        changed = true;
    }
    // The newest sample of any curve at the right edge, the width kept; one
    // replot per tick, not one per curve.
    if (changed) {
        // For example, width 10 and newest 1005 give a time axis of 995..1005.
        m_onlinePlot->setAxisScale(kTimeAxis, newest - width, newest, 0);
        m_onlinePlot->replot();
    }
}

void CanTools::on_actionClearPlotAreaOnLine_triggered()
{
    if (!m_onlinePlot)
        return;
    // Each probe is cleared first, and its curve is then reloaded from what the probe now holds.
    for (int i = 0; i < m_onlineCurves.size(); ++i) {
        m_canCommunication->clearProbe(i);
        m_onlineCurves[i]->setSamples(m_canCommunication->probeTimes(i), m_canCommunication->probeValues(i));
    }
    m_onlinePlot->replot();
}

void CanTools::ShowContextMenuOnline(const QPoint &pos)
{
    // Reset so a dialog closed without Apply leaves the scale as it is.
    m_onlineIntervalAccepted = false;
    int channel = -1;
    for (int k = 0; k < m_onlineCurves.size(); ++k) {
        const int x = m_onlinePlot->axisWidget(k)->x();
        // The click must fall within 50 px right of a y axis widget's x. For example, an axis at x
        // = 60 takes clicks from 61 to 109. The first axis that matches wins, and with no match no
        // menu opens.
        if (pos.x() > 0 && x < pos.x() && pos.x() < x + 50) {
            channel = k;
            break;
        }
    }
    if (channel < 0)
        return;
    m_form.onlineDeleteChannel->setText(tk("Tk:Evrin-Viewer:ONLINE_DELETE_CHANNEL") + QLatin1Char(' ')
                                         + m_onlineCurves[channel]->title().text());
    // A channel cannot be deleted while an acquisition runs.
    m_form.onlineDeleteChannel->setEnabled(!m_onlineAcqButton->isChecked());
    QMenu menu;
    menu.addAction(m_form.onlineDeleteChannel);
    menu.addAction(m_form.onlineSetChannelInterval);
    // Mapped through the plot itself, which already lies right of the tab panel.
    QAction *chosen = menu.exec(m_onlinePlot->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == m_form.onlineDeleteChannel)
        removeOnlineChannel(channel);
    else
        showOnlineIntervalDialog(channel);
}

void CanTools::showOnlineIntervalDialog(int channel)
{
    if (channel < 0 || channel >= m_onlineCurves.size())
        return;
    m_onlineIntervalAccepted = false;
    // The dialog lives on the stack. m_onlineIntervalDialog points to it only while exec runs and
    // is reset right after.
    QDialog dialog(m_context.window);
    m_onlineIntervalDialog = &dialog;
    dialog.setWindowTitle(tk("Tk:Evrin-Viewer:ONLINE_SET_CHAN_INTERVAL"));
    auto *grid = new QGridLayout(&dialog);
    const QwtScaleDiv *div = m_onlinePlot->axisScaleDiv(channel);
    // Both fields are prefilled with the axis's current bounds, to 6 significant digits.
    auto *minEdit = new QLineEdit(numberfield::significant(div->lowerBound(), 6));
    auto *maxEdit = new QLineEdit(numberfield::significant(div->upperBound(), 6));
    minEdit->setObjectName(QStringLiteral("intervalMin"));
    maxEdit->setObjectName(QStringLiteral("intervalMax"));
    auto *apply = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_APPLY"));
    auto *cancel = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CANCEL"));
    apply->setObjectName(QStringLiteral("intervalApply"));
    double lo = 0.0, hi = 0.0;
    // A bound that cannot be read is refused and the dialog stays.
    connect(apply, &QPushButton::clicked, &dialog, [this, &dialog, minEdit, maxEdit, &lo, &hi] {
        numberfield::Field field;
        field.min = -numberfield::kAxisBoundLimit;
        field.max = numberfield::kAxisBoundLimit;
        field.name = QStringLiteral("Min");
        if (!numberfield::take(minEdit, field, &lo, &dialog))
            return;
        field.name = QStringLiteral("Max");
        if (!numberfield::take(maxEdit, field, &hi, &dialog))
            return;
        m_onlineIntervalAccepted = true;
        dialog.close();
    });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::close);
    grid->addWidget(new QLabel(QStringLiteral("Min:")), 0, 0);
    grid->addWidget(minEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max:")), 1, 0);
    grid->addWidget(maxEdit, 1, 1);
    grid->addWidget(apply, 2, 0);
    grid->addWidget(cancel, 2, 1);
    dialog.exec();
    m_onlineIntervalDialog = nullptr;
    // The scale changes only after Apply read both bounds.
    if (m_onlineIntervalAccepted) {
        m_onlinePlot->setAxisScale(channel, lo, hi, 0);
        m_onlinePlot->replot();
    }
}

void CanTools::removeOnlineChannel(int index)
{
    // Every list indexed by curve drops the same index, so they stay in step: table row, marker,
    // labels, curve and probe.
    if (index < 0 || index >= m_onlineCurves.size())
        return;
    const QString name = m_onlineCurves[index]->title().text();
    if (index < m_onlineTable->rowCount())
        m_onlineTable->removeRow(index);
    if (index < m_onlineMarkers.size())
        delete m_onlineMarkers.takeAt(index);
    delete m_onlineNameLabels.takeAt(index);
    delete m_onlineTimeLabels.takeAt(index);
    delete m_onlineValueLabels.takeAt(index);
    evplot::QwtPlotCurve *curve = m_onlineCurves.takeAt(index);
    curve->detach();
    delete curve;
    // The list item for the removed signal is unticked, so a new start does not bring it back.
    for (QListWidgetItem *item : m_onlineProbeList->findItems(name, Qt::MatchExactly))
        item->setCheckState(Qt::Unchecked);
    m_canCommunication->removeProbe(index);

    // Scales set since the last replot are divided before they move.
    m_onlinePlot->updateAxes();
    // The axes above the removed one move down by one, taking their title, scale, colour and
    // marker name. For example, removing curve 0 of 3 moves axis 1 to 0 and 2 to 1, and then
    // disables axis 2.
    for (int k = index; k < m_onlineCurves.size(); ++k) {
        const int old = k + 1;
        m_onlinePlot->setAxisTitle(k, m_onlinePlot->axisTitle(old).text());
        const QwtScaleDiv *div = m_onlinePlot->axisScaleDiv(old);
        m_onlinePlot->setAxisScale(k, div->lowerBound(), div->upperBound(), 0);
        evplot::QwtPlotCurve *c = m_onlineCurves[k];
        c->setAxes(kTimeAxis, k);
        const QColor colour(m_plotView->channelColor(k));
        c->setPen(QPen(colour));
        c->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(colour), QPen(colour), QSize(5, 5)));
        QPalette palette = m_onlinePlot->axisWidget(k)->palette();
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::WindowText, colour);
        m_onlinePlot->axisWidget(k)->setPalette(palette);
        if (k < m_onlineMarkers.size())
            m_onlineMarkers[k]->setCurveName(m_onlinePlot->axisTitle(k).text(), c->title().text(), k);
    }
    m_onlinePlot->enableAxis(m_onlineCurves.size(), false);
    // rebuildOnlineAxisTools then deletes the old tools and refills these lists to one tool per
    // remaining curve.
    m_onlineMagnifiers.resize(m_onlineCurves.size() + 1);
    m_onlinePanners.resize(m_onlineCurves.size() + 1);
    rebuildOnlineAxisTools();
    m_onlinePlot->replot();
}

void CanTools::removeOnlineCurves()
{
    // The count is taken before the channels are dropped, so the axes that were in use can be
    // reset.
    const int shown = m_onlineCurves.size();
    dropOnlineChannels();
    if (m_onlineTable)
        m_onlineTable->setRowCount(0);
    if (!m_onlinePlot)
        return;
    // The y axes as a fresh view has them: the first one plain, no other.
    for (int k = 0; k < std::max(shown, 1); ++k) {
        m_onlinePlot->setAxisTitle(k, k == 0 ? QStringLiteral("y") : QString());
        m_onlinePlot->enableAxis(k, k == 0);
        m_onlinePlot->axisWidget(k)->setPalette(QPalette());
    }
    m_onlinePlot->replot();
}

// The probes, markers, curves, labels and per-axis tools go together. The time-axis tools and the
// table rows are left for the callers.
void CanTools::dropOnlineChannels()
{
    if (m_canCommunication)
        m_canCommunication->clearProbes();
    qDeleteAll(m_onlineMarkers);
    m_onlineMarkers.clear();
    // Curves are detached from the plot before they are deleted.
    for (evplot::QwtPlotCurve *c : m_onlineCurves)
        c->detach();
    qDeleteAll(m_onlineCurves);
    m_onlineCurves.clear();
    qDeleteAll(m_onlineNameLabels);
    qDeleteAll(m_onlineTimeLabels);
    qDeleteAll(m_onlineValueLabels);
    m_onlineNameLabels.clear();
    m_onlineTimeLabels.clear();
    m_onlineValueLabels.clear();
    qDeleteAll(m_onlineMagnifiers);
    qDeleteAll(m_onlinePanners);
    m_onlineMagnifiers.clear();
    m_onlinePanners.clear();
}

void CanTools::catchOnlineDockWasClosed()
{
    // The acquisition is stopped before the device, matching stopCanDevice's own order.
    if (m_onlineAcqButton && m_onlineAcqButton->isChecked()) {
        m_canCommunication->setRecording(false);
        m_onlineAcqButton->setChecked(false);
        m_onlineAcqButton->setText(tk("Tk:Evrin-Viewer:BUTTON_START_ACQUISITION"));
    }
    if (m_onlineCanButton && m_onlineCanButton->isChecked())
        stopCanDevice();
    dropOnlineChannels();
    m_form.onlineToolBar->hide();
    m_onlineModeOpen = false;
    // The filter is inside its eventFilter now: it goes later. The dock is
    // built anew when the view is opened again.
    if (m_onlineDockEventFilter) {
        m_onlineDockEventFilter->deleteLater();
        m_onlineDockEventFilter = nullptr;
    }
    if (m_onlineDock) {
        m_onlineDock->deleteLater();
        m_onlineDock = nullptr;
        // These pointers belong to widgets owned by the dock, so they are cleared with it. The
        // next open builds them again.
        m_onlinePlot = nullptr;
        m_onlineTimeMagnifier = nullptr;
        m_onlineTimePanner = nullptr;
        m_onlineTabs = nullptr;
    }
}

// Stops recording and closes the channel without touching any widget, then releases the channel
// objects.
void CanTools::stopOnlineViewAtExit()
{
    if (m_canCommunication) {
        m_canCommunication->setRecording(false);
        m_canCommunication->closeChannel();
    }
    dropOnlineChannels();
    m_onlineModeOpen = false;
}
