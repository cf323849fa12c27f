// Mouse tracking on the offline plot: the one-curve marker with its delta
// dialog, the all-curves markers with their read-out table and report points.
#include "analysis/analysistools.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "plot/openrecording.h"
#include "plot/plotaxes.h"
#include "plot/plottracking.h"
#include "plot/plotview.h"
#include "analysis/dialogplacement.h"
#include "analysis/elidednames.h"
#include "analysis/markers.h"
#include "core/displayformat.h"
#include "core/eventfilters.h"
#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <utility>

namespace {

QString unsetText()
{
    // Placeholder each of the six value labels of the one-curve dialog shows until the marker
    // first reports; it also sets the labels' first width before the reserved widths are applied.
    return QStringLiteral("------");
}

// Brings the toolbar action and its menu twin to `on` with their signals blocked, so the toggled
// slots are not entered again; null actions and actions already in that state are left alone.
void setBothChecked(QAction *a, QAction *b, bool on)
{
    for (QAction *action : {a, b}) {
        if (action && action->isChecked() != on) {
            const QSignalBlocker block(action);
            action->setChecked(on);
        }
    }
}

} // namespace

void AnalysisTools::on_actionMouseTracking_toggled(bool on)
{
    // When the help file opens instead, nothing below runs and tracking is not changed.
    if (openHelpFileInsteadOfToggle(m_tracking->oneAction(), on, QStringLiteral("#MouseTrackOne")))
        return;
    // Not on the curves of a recording changed since they were shown.
    const CurveTable *curves = on ? m_plotView->readCurves() : nullptr;
    // The curves are read only when switching on; without them both checkable items fall back to
    // unchecked and no marker is made.
    if (on && !curves) {
        setBothChecked(m_tracking->oneAction(), m_tracking->menuOne(), false);
        return;
    }
    // Switching off while the menu entry is still checked: it is unchecked silently, so its own
    // toggled signal does not run this slot a second time.
    if (m_tracking->menuOne()->isChecked() != on && !on) {
        const QSignalBlocker block(m_tracking->menuOne());
        m_tracking->menuOne()->setChecked(false);
    }
    // An axis left checked from a curve that is gone counts as none.
    const int k = m_plotView->axes().checkedYAxes().isEmpty() ? -1 : m_plotView->axes().checkedYAxes().last();
    // Tracking needs the offline plot, readable curves and a curve index below the count; e.g.
    // with three curves a checked axis 3 is not valid.
    const bool valid = m_plotView->offlinePlot() && curves && k >= 0 && k < curves->count();
    // Asked to switch on without a valid curve: the user is told, both items are unchecked and any
    // earlier marker and dialog are removed.
    if (on && !valid) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO"),
                                 QMessageBox::Ok);
        setBothChecked(m_tracking->oneAction(), m_tracking->menuOne(), false);
        switchOneCurveTrackingOff();
        return;
    }
    if (!on) {
        switchOneCurveTrackingOff();
        return;
    }
    // A marker on an old curve is removed first, so each switch-on ends with exactly one marker.
    switchOneCurveTrackingOff(); // a second "on" makes the marker anew
    // Mouse tracking lets the canvas deliver move events with no button held, which the marker
    // follows.
    m_plotView->offlinePlot()->canvas()->setAttribute(Qt::WA_MouseTracking);
    m_marker = new Marker(curves->curve(k));
    m_marker->setSecondsMode(m_plotView->xAxisInSeconds());
    m_marker->setCurveName(m_plotView->offlinePlot()->axisTitle(k).text(), k);
    m_marker->setCanvas(m_plotView->offlinePlot()->canvas());
    // The marker is set up fully (seconds mode, name, canvas) before it is enabled.
    m_marker->setEnabled(true);
    setBothChecked(m_tracking->oneAction(), m_tracking->menuOne(), true);
    m_tracking->setOneOn(true);
    m_tracking->setOneCurve(k);
    m_plotView->offlinePlot()->replot();
    // switchOneCurveTrackingOff just cleared the open flag, so a new dialog is built on each
    // switch-on.
    if (!m_trackOneDialogOpen)
        openTrackOneDialog(*curves);
}

// Tears the one-curve mode down and can be called when it is already off; every step checks or
// nulls what it removes.
void AnalysisTools::switchOneCurveTrackingOff()
{
    setBothChecked(m_tracking->oneAction(), m_tracking->menuOne(), false);
    m_tracking->setOneOn(false);
    m_trackOneDialogOpen = false;
    if (m_trackOneDialog) {
        // The place is saved before closing, so the next dialog opens where the user left this
        // one.
        m_trackSingleWinPos = dialogPlace(m_trackOneDialog);
        QDialog *dialog = m_trackOneDialog;
        m_trackOneDialog = nullptr;
        // Disconnected before close, so its finished() does not call dialogMTClosing, which would
        // run this teardown again.
        dialog->disconnect(this);
        dialog->close();
        dialog->deleteLater();
    }
    // The member is nulled before the marker is cleared and deleted, so showMarkerLabels, which
    // checks m_marker, finds no marker in between.
    if (Marker *marker = std::exchange(m_marker, nullptr)) {
        marker->clearMarkers();
        delete marker;
    }
}

void AnalysisTools::openTrackOneDialog(const CurveTable &curves)
{
    // A dialog left over is disconnected and deleted later rather than closed, so it cannot reach
    // dialogMTClosing.
    if (m_trackOneDialog) {
        // A new dialog replaces the old one.
        m_trackOneDialog->disconnect(this);
        m_trackOneDialog->deleteLater();
    }
    m_trackOneDialog = new QDialog(m_plotView->plotDock());
    auto *grid = new QGridLayout(m_trackOneDialog);
    // Same choice of curve as the toggled slot; an index out of range leaves the channel title
    // empty.
    const int k = m_plotView->axes().checkedYAxes().isEmpty() ? -1 : m_plotView->axes().checkedYAxes().last();
    const QString title = (k >= 0 && k < curves.count()) ? curves.curve(k)->title().text() : QString();

    // Builds one group box with its labels stacked top-down above a stretch, placed in row 0 at
    // column `col`.
    auto column = [&](const QString &boxTitle, const QList<QLabel *> &labels, int col) {
        auto *box = new QGroupBox(boxTitle);
        auto *layout = new QVBoxLayout(box);
        for (QLabel *l : labels)
            layout->addWidget(l);
        layout->addStretch();
        grid->addWidget(box, 0, col);
    };
    m_trackOneChannelLabel1 = new ElidedLabel(title);
    m_trackOneChannelLabel2 = new ElidedLabel(title);
    m_trackOneDeltaLabel = new QLabel(tk("Tk:Evrin-Viewer:TRACK_DLG_DELTA"));
    // The six value labels: 1 and 2 hold the two times, 3 and 4 the two values, 5 the time delta
    // and 6 the value delta.
    QLabel **values[] = {&m_trackOneLabel1, &m_trackOneLabel2, &m_trackOneLabel3,
                         &m_trackOneLabel4, &m_trackOneLabel5, &m_trackOneLabel6};
    for (QLabel **l : values)
        *l = new QLabel(unsetText());
    // The room of the values to come: the dialog is placed by the size it
    // has when it holds them.
    const CurveExtent extent = curveExtent(curves, k);
    // Without a marker the values are reserved with no unit.
    const QString unit = m_marker ? m_marker->unit() : QString();
    const auto value = [&unit](double v) { return display::number(v, 'g', 6) + unit; };
    const QStringList readings{value(extent.low), value(extent.high), value(extent.widest)};
    for (QLabel *l : {m_trackOneLabel1, m_trackOneLabel2})
        reserveTextWidth(l, extent.times);
    for (QLabel *l : {m_trackOneLabel3, m_trackOneLabel4})
        reserveTextWidth(l, readings);
    reserveTextWidth(m_trackOneLabel5, {extent.span});
    // The delta row reserves room for low minus high, the most negative difference, and for the
    // widest reading.
    reserveTextWidth(m_trackOneLabel6, {value(extent.low - extent.high), value(extent.widest)});
    // Each column's third row is the delta row: the title column shows the delta caption, X the
    // time delta, Y the value delta.
    column(tk("Tk:Evrin-Viewer:TRACK_DLG_CHANNEL"),
           {m_trackOneChannelLabel1, m_trackOneChannelLabel2, m_trackOneDeltaLabel}, 0);
    column(tr("X: "), {m_trackOneLabel1, m_trackOneLabel2, m_trackOneLabel5}, 1);
    column(tr("Y: "), {m_trackOneLabel3, m_trackOneLabel4, m_trackOneLabel6}, 2);

    connect(m_trackOneDialog, &QDialog::finished, this, &AnalysisTools::dialogMTClosing);
    m_trackOneDialogOpen = true;
    m_trackOneDialog->setWindowTitle(tk("Tk:Evrin-Viewer:TRACK_DLG_DELTA"));
    m_trackOneDialog->setWindowFlags(m_trackOneDialog->windowFlags() | Qt::Tool);
    // A saved x of 0 counts as no saved place; the dialog then goes beside the canvas.
    if (m_trackSingleWinPos.x() != 0)
        restoreDialogPlace(m_trackOneDialog, m_trackSingleWinPos);
    else
        placeBesideCanvas(m_trackOneDialog, m_plotView->offlinePlot() ? m_plotView->offlinePlot()->canvas() : nullptr);
    m_trackOneDialog->show();
}

// Runs when the dialog ends; it unchecks both items and then does the full teardown.
void AnalysisTools::dialogMTClosing()
{
    if (m_marker)
        m_marker->clearMarkers();
    m_tracking->oneAction()->setChecked(false);
    m_tracking->menuOne()->setChecked(false);
    switchOneCurveTrackingOff();
}

// Returns quietly until the marker, the dialog and its labels all exist; otherwise copies the
// marker's six texts and shows the dialog again.
void AnalysisTools::showMarkerLabels()
{
    if (!m_marker || !m_trackOneDialog || !m_trackOneLabel1)
        return;
    m_trackOneLabel1->setText(m_marker->firstTimeText());
    m_trackOneLabel2->setText(m_marker->secondTimeText());
    m_trackOneLabel3->setText(m_marker->firstValueText());
    m_trackOneLabel4->setText(m_marker->secondValueText());
    m_trackOneLabel5->setText(m_marker->deltaTimeText());
    m_trackOneLabel6->setText(m_marker->deltaValueText());
    m_trackOneDialog->show();
}

// ---- All curves

void AnalysisTools::on_actionMouseTrackingAll_toggled(bool on)
{
    // Same help-file rule as the one-curve toggle.
    if (openHelpFileInsteadOfToggle(m_tracking->allAction(), on, QStringLiteral("#MouseTrackAll")))
        return;
    const CurveTable *curves = on ? m_plotView->readCurves() : nullptr;
    // Switching on without readable curves unchecks both items and removes any earlier markers and
    // dialog.
    if (on && !curves) {
        setBothChecked(m_tracking->allAction(), m_tracking->menuAll(), false);
        switchAllCurvesTrackingOff();
        return;
    }
    if (!on || !m_plotView->offlinePlot()) {
        switchAllCurvesTrackingOff();
        return;
    }
    // Each switch-on rebuilds everything: the old markers, dialog and report points go first.
    switchAllCurvesTrackingOff();
    m_plotView->offlinePlot()->canvas()->setAttribute(Qt::WA_MouseTracking);
    const int count = curves->count();
    for (int i = 0; i < count; ++i) {
        const std::vector<int> &codes = m_plotView->curveRangeCodes(i);
        // One marker per curve in curve order, so marker index i is curve index i; the range codes
        // are copied from the plot view's vector.
        auto *marker = new MarkerAll(curves->curve(i), i == 0, QVector<int>(codes.begin(), codes.end()));
        marker->setSecondsMode(m_plotView->xAxisInSeconds());
        marker->setCurveName(m_plotView->offlinePlot()->axisTitle(i).text(),
                             curves->curve(i)->title().text(), i);
        // The report signal is connected before the marker is enabled, so no report is lost.
        connect(marker, &MarkerAll::sendTimeAndValue, this, &AnalysisTools::receiveUpdateFromMarker);
        marker->setCanvas(m_plotView->offlinePlot()->canvas());
        marker->setEnabled(true);
        m_markerAllList.append(marker);
    }
    setBothChecked(m_tracking->allAction(), m_tracking->menuAll(), true);
    m_tracking->setAllOn(true);
    m_plotView->offlinePlot()->replot();
    // Opened with no check of the open flag: the teardown above closed any earlier dialog.
    openTrackAllDialog(*curves);
}

// Tears the all-curves mode down; safe to repeat, as each pointer is nulled once its object is
// gone.
void AnalysisTools::switchAllCurvesTrackingOff()
{
    delete m_levelEventFilter;
    m_levelEventFilter = nullptr;
    // Out of the list first: deleting a dot sends the canvas events that
    // reach the read-out refresh.
    const QVector<MarkerAll *> markers = std::exchange(m_markerAllList, {});
    for (MarkerAll *marker : markers) {
        marker->endReportMode();
        delete marker;
    }
    // The columns only point at labels the dialog owns; they are emptied so nothing refers to
    // labels that deleteLater will destroy.
    for (QVector<QLabel *> *column : {&m_trackAllColumn1, &m_trackAllColumn2, &m_trackAllColumn3, &m_trackAllColumn4,
                                      &m_trackAllColumn5, &m_trackAllColumn6})
        column->clear();
    m_reportPointIndexes.clear();
    m_reportPointTimes.clear();
    m_reportPointValues.clear();
    m_reportPointClicks.clear();
    m_reportClickOpen = false;
    if (m_trackAllDialog) {
        m_trackAllWinPos = dialogPlace(m_trackAllDialog);
        QDialog *dialog = m_trackAllDialog;
        m_trackAllDialog = nullptr;
        // Disconnected before close, so finished() does not call dialogMTAClosing back into this
        // teardown.
        dialog->disconnect(this);
        dialog->close();
        dialog->deleteLater();
    }
    // These widgets die with the dialog; nulling them makes receiveUpdateFromMarker and the level
    // tooltip skip them.
    m_levelInfoGroupBox = nullptr;
    m_exportReportButton = m_clearReportPointsButton = nullptr;
    m_trackAllDialogOpen = false;
    m_tracking->setAllOn(false);
    setBothChecked(m_tracking->allAction(), m_tracking->menuAll(), false);
}

// Rebuilds only when the mode is on, by running the switch-on path again on the curves as they are
// now.
void AnalysisTools::rebuildAllCurvesTracking()
{
    if (!m_tracking->allOn())
        return;
    on_actionMouseTrackingAll_toggled(true);
}

void AnalysisTools::openTrackAllDialog(const CurveTable &curves)
{
    // An old dialog is disconnected and deleted later, not closed, so dialogMTAClosing does not
    // run.
    if (m_trackAllDialog) {
        m_trackAllDialog->disconnect(this);
        m_trackAllDialog->deleteLater();
    }
    m_trackAllDialog = new QDialog(m_plotView->plotDock());
    auto *table = new QGridLayout;
    auto *channelBox = new QGroupBox(tk("Tk:Evrin-Viewer:TRACK_DLG_CHANNEL"));
    auto *xBox = new QGroupBox(tr("X: "));
    auto *yBox = new QGroupBox(tr("Y: "));
    auto *tableBox = new QGroupBox(QString());
    auto *buttonBox = new QGroupBox(QString());
    auto *gainBox = new QGroupBox(tk("Tk:Evrin-Viewer:TRACK_DLG_GAIN"));
    m_levelInfoGroupBox = new QGroupBox(tk("Tk:Evrin-Viewer:TRACK_DLG_LEVEL"));

    // A new table starts with no report points.
    m_reportPointIndexes.clear();
    m_reportPointTimes.clear();
    m_reportPointValues.clear();
    m_reportPointClicks.clear();
    m_reportClickOpen = false;

    m_exportReportButton = new QPushButton(tk("Tk:Evrin-Viewer:EXPORT_REPORT"));
    connect(m_exportReportButton, &QPushButton::clicked, this, &AnalysisTools::exportReportRequested);
    // Both buttons stay disabled until receiveUpdateFromMarker records a first report point.
    m_exportReportButton->setEnabled(false);
    m_clearReportPointsButton = new QPushButton(tk("Tk:Evrin-Viewer:CLEAR_REPORT_POINTS"));
    connect(m_clearReportPointsButton, &QPushButton::clicked, this, &AnalysisTools::clearReportPointsClicked);
    m_clearReportPointsButton->setEnabled(false);

    // Mouse tracking makes the box deliver move events with no button held; the filter's
    // mouseOverGroupBox signal then sets the box's tooltip.
    m_levelInfoGroupBox->setAttribute(Qt::WA_MouseTracking);
    // Any earlier filter is deleted before the new one is made, so only one is installed.
    delete m_levelEventFilter;
    m_levelEventFilter = new EventFilter(this);
    m_levelEventFilter->setGroupBox(m_levelInfoGroupBox);
    connect(m_levelEventFilter, &EventFilter::mouseOverGroupBox, this, &AnalysisTools::receivedMouseOverGroupBox);
    m_levelInfoGroupBox->installEventFilter(m_levelEventFilter);

    for (QVector<QLabel *> *column : {&m_trackAllColumn1, &m_trackAllColumn2, &m_trackAllColumn3, &m_trackAllColumn4,
                                      &m_trackAllColumn5, &m_trackAllColumn6})
        column->clear();
    // The six columns are parallel lists: row i of each belongs to marker i.
    for (int i = 0; i < m_markerAllList.size(); ++i) {
        MarkerAll *m = m_markerAllList.at(i);
        m_trackAllColumn1.append(new ElidedLabel(m->nameText()));
        m_trackAllColumn2.append(new QLabel(QStringLiteral("   ")));
        m_trackAllColumn3.append(new QLabel(m->timeText()));
        m_trackAllColumn4.append(new QLabel(m->valueText()));
        // Like the other columns, empty until the row has a reading.
        m_trackAllColumn5.append(
            new QLabel(m->nameText().isEmpty() ? QString() : QString::number(m_plotView->curveLevel(i))));
        m_trackAllColumn6.append(new QLabel(m->rangeText()));
        // The room of the values to come: the dialog is placed by the size
        // it has when it holds them, not grown over the canvas afterwards.
        const CurveExtent extent = curveExtent(curves, i);
        // Widths are reserved from the channel name, the curve's time and value extent and two
        // range texts, so later readings do not widen the dialog.
        reserveTextWidth(m_trackAllColumn1.last(), {m->channelName()});
        reserveTextWidth(m_trackAllColumn3.last(), extent.times);
        reserveTextWidth(m_trackAllColumn4.last(),
                         {formatTrackedValue(extent.low, m->unit()), formatTrackedValue(extent.high, m->unit()),
                          formatTrackedValue(extent.widest, m->unit())});
        reserveTextWidth(m_trackAllColumn6.last(), {::rangeText(8 + 4), ::rangeText(-1)});
    }

    // The channel box holds the colour swatch in column 0 and the elided name in column 1.
    auto *channels = new QGridLayout(channelBox);
    for (int i = 0; i < m_trackAllColumn1.size(); ++i) {
        channels->addWidget(m_trackAllColumn2.at(i), i, 0);
        channels->addWidget(m_trackAllColumn1.at(i), i, 1);
    }
    // Stacks one column's labels in a box above a stretch, so rows of the different boxes line up
    // at the top.
    auto fill = [](QGroupBox *box, const QVector<QLabel *> &labels) {
        auto *layout = new QVBoxLayout(box);
        for (QLabel *l : labels)
            layout->addWidget(l);
        layout->addStretch();
    };
    fill(xBox, m_trackAllColumn3);
    fill(yBox, m_trackAllColumn4);
    fill(gainBox, m_trackAllColumn6);
    fill(m_levelInfoGroupBox, m_trackAllColumn5);
    table->addWidget(channelBox, 0, 0);
    table->addWidget(xBox, 0, 1);
    table->addWidget(yBox, 0, 2);
    table->addWidget(gainBox, 0, 3);
    table->addWidget(m_levelInfoGroupBox, 0, 4);
    tableBox->setLayout(table);
    auto *buttons = new QHBoxLayout(buttonBox);
    buttons->addWidget(m_exportReportButton);
    buttons->addWidget(m_clearReportPointsButton);
    auto *main = new QVBoxLayout(m_trackAllDialog);
    main->addWidget(tableBox);
    main->addWidget(buttonBox);

    // Ending the dialog by any means runs dialogMTAClosing.
    connect(m_trackAllDialog, &QDialog::finished, this, &AnalysisTools::dialogMTAClosing);
    m_trackAllDialogOpen = true;
    m_trackAllDialog->setWindowTitle(tk("Tk:Evrin-Viewer:TRACK_DLG_TITLE"));
    m_trackAllDialog->setWindowFlags(m_trackAllDialog->windowFlags() | Qt::Tool);
    if (m_trackAllWinPos.x() != 0)
        restoreDialogPlace(m_trackAllDialog, m_trackAllWinPos);
    else
        placeBesideCanvas(m_trackAllDialog, m_plotView->offlinePlot() ? m_plotView->offlinePlot()->canvas() : nullptr);
    m_trackAllDialog->show();
}

// Appends one report point; the four lists stay parallel, entry j of each describing the same
// point.
void AnalysisTools::receiveUpdateFromMarker(int index, const QString &time, const QString &value)
{
    if (m_exportReportButton)
        m_exportReportButton->setEnabled(true);
    if (m_clearReportPointsButton)
        m_clearReportPointsButton->setEnabled(true);
    m_reportPointIndexes.append(index);
    m_reportPointTimes.append(time);
    m_reportPointValues.append(value);
    // Each point is tagged with the current click serial, so every point reported before the same
    // mouse release shares one serial.
    m_reportPointClicks.append(m_reportClickSerial);
    // An open click makes the next release on the canvas move the serial on.
    m_reportClickOpen = true;
}

// Clears the report points through the first marker, then disables both buttons and empties the
// lists.
void AnalysisTools::clearReportPointsClicked()
{
    if (!m_markerAllList.isEmpty())
        m_markerAllList.first()->clearReportPoints();
    if (m_exportReportButton)
        m_exportReportButton->setEnabled(false);
    if (m_clearReportPointsButton)
        m_clearReportPointsButton->setEnabled(false);
    m_reportPointIndexes.clear();
    m_reportPointTimes.clear();
    m_reportPointValues.clear();
    m_reportPointClicks.clear();
    m_reportClickOpen = false;
}

void AnalysisTools::dialogMTAClosing()
{
    // The filter and report points are dropped before the full teardown, which unchecks both
    // items.
    delete m_levelEventFilter;
    m_levelEventFilter = nullptr;
    m_reportPointIndexes.clear();
    m_reportPointTimes.clear();
    m_reportPointValues.clear();
    m_reportPointClicks.clear();
    m_tracking->allAction()->setChecked(false);
    m_tracking->menuAll()->setChecked(false);
    switchAllCurvesTrackingOff();
}

// Sets a three-line tooltip on the level box, built from three translated texts.
void AnalysisTools::receivedMouseOverGroupBox()
{
    if (m_levelInfoGroupBox)
        m_levelInfoGroupBox->setToolTip(tk("Tk:Evrin-Viewer:LEVEL_INFORMATION_1") + QLatin1Char('\n') +
                                        tk("Tk:Evrin-Viewer:LEVEL_INFORMATION_2") + QLatin1Char('\n') +
                                        tk("Tk:Evrin-Viewer:LEVEL_INFORMATION_3"));
}

// Needs an open dialog and readable curves; the loop stops at the shorter of the marker list and
// the label columns.
void AnalysisTools::updateMarkerPanel()
{
    const CurveTable *curves = m_trackAllDialog ? m_plotView->readCurves() : nullptr;
    if (!curves)
        return;
    for (int i = 0; i < m_markerAllList.size() && i < m_trackAllColumn1.size(); ++i) {
        const MarkerAll *m = m_markerAllList.at(i);
        // A row is coloured only once it has a name; colours repeat every ten channels, e.g. curve
        // 12 takes colour 2.
        if (!m->nameText().isEmpty()) {
            QLabel *swatch = m_trackAllColumn2.at(i);
            swatch->setAutoFillBackground(true);
            QPalette p = swatch->palette();
            p.setColor(QPalette::Window, QColor(m_plotView->channelColor(i % 10)));
            swatch->setPalette(p);
        }
        m_trackAllColumn1.at(i)->setText(m->nameText());
        m_trackAllColumn3.at(i)->setText(m->timeText());
        m_trackAllColumn4.at(i)->setText(m->valueText());
        m_trackAllColumn6.at(i)->setText(m->rangeText());
        // Level: empty without a reading, "-" for a temporary curve, otherwise the curve's level.
        m_trackAllColumn5.at(i)->setText(m->nameText().isEmpty() ? QString()
                                         : curves->isTemporary(i) ? QStringLiteral("-")
                                                                  : QString::number(m_plotView->curveLevel(i)));
    }
    m_trackAllDialog->show();
}

// Called for the watched objects' events to refresh the open read-outs.
void AnalysisTools::refreshTrackingReadouts(QObject *watched, QEvent *event)
{
    // A dot coming or going (also while the canvas dies) is no reading.
    const QEvent::Type type = event->type();
    // Child events come from marker dots being added or removed, including while the canvas is
    // destroyed; they are no reading, so nothing is refreshed.
    if (type == QEvent::ChildAdded || type == QEvent::ChildRemoved || type == QEvent::ChildPolished)
        return;
    // This filter runs after the markers' own: a release on the canvas ends
    // the click whose report points just arrived.
    if (m_plotView->offlinePlot() && watched == m_plotView->offlinePlot()->canvas()
        && event->type() == QEvent::MouseButtonRelease && m_reportClickOpen) {
        // E.g. three markers report while serial is 5 and all get 5; the release makes it 6 for
        // the next click.
        ++m_reportClickSerial;
        m_reportClickOpen = false;
    }
    // Each panel refreshes only while its item is checked and its dialog is open.
    if (m_tracking->allAction()->isChecked() && m_trackAllDialogOpen)
        updateMarkerPanel();
    if (m_tracking->oneAction()->isChecked() && m_trackOneDialogOpen)
        showMarkerLabels();
}

void AnalysisTools::syncMarkerRangeCodes(int curve)
{
    // Ignored unless all-curves tracking is on and the index names a marker; marker index equals
    // curve index, as they are built one per curve in order.
    if (!m_tracking->allOn() || curve < 0 || curve >= m_markerAllList.size())
        return;
    const std::vector<int> &codes = m_plotView->curveRangeCodes(curve);
    m_markerAllList.at(curve)->setRangeCodes(QVector<int>(codes.begin(), codes.end()));
}
