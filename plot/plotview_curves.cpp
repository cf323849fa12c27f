// Removing curves from the offline plot and bringing removed channels back.
#include "plot/plotview.h"

#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/channeldialogs.h"
#include "plot/curveremoval.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/graphicconfig.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QDockWidget>
#include <QMessageBox>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

QString PlotView::shownRecordPath() const
{
    return m_recordFilePath.empty() ? QString() : platform::fromLatin1Name(m_recordFilePath);
}

void PlotView::on_actionDeleteCurves_triggered()
{
    m_deletingCurves = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_deletingCurves};

    // The action is off without curves; there is nothing to remove then.
    if (!m_plot || m_curveCount == 0)
        return;
    if (m_checkedYAxes.isEmpty()) {
        QMessageBox::information(window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO"), QMessageBox::Ok);
        return;
    }

    m_curveAxisMap.clear();
    QVector<CurveRow> rows;
    QList<double> yMin;
    QList<double> yMax;
    for (int k = 0; k < m_curveCount && k < m_curveList.size(); ++k) {
        const QwtScaleDiv *div = m_plot->axisScaleDiv(k);
        yMin.append(div ? div->lowerBound() : 0.0);
        yMax.append(div ? div->upperBound() : 0.0);
        setCurveSymbol(m_curveList.at(k), QwtSymbol::NoSymbol);
        CurveRow row;
        row.temporary = m_curveIsTemporary.value(k) == 1;
        row.title = m_channelTitles.value(k);
        row.shownTitle = m_curveList.at(k)->title().text();
        row.unit = m_channelUnits.value(k);
        row.name = m_channelNames.value(k);
        row.channel = m_channelIndexes.value(k, -1);
        rows.append(row);
    }
    const CurveRemovalPlan plan = planCurveRemoval(rows, QVector<int>(m_checkedYAxes.begin(), m_checkedYAxes.end()),
                                                   m_fileChannelNames);
    m_fileChannelNames = plan.fileChannelNames;

    // Every removed curve gives up its model slot, so the later curves' level
    // histories and range codes move down with them.
    for (int k : plan.order)
        m_recordData->removeSampleVectorsFrom(k);
    removePositions(m_curveIsTemporary, plan.order);
    removePositions(m_curveInverted, plan.order);
    removePositions(m_channelNames, plan.order);
    removePositions(m_channelUnits, plan.order);
    removePositions(m_channelTitles, plan.order);
    removePositions(m_channelIndexes, plan.order);
    removePositions(m_curveLoadedLevels, plan.order);
    removePositions(yMin, plan.order);
    removePositions(yMax, plan.order);

    for (int k : plan.order) {
        evplot::QwtPlotCurve *curve = m_curveList.takeAt(k);
        curve->detach();
        delete curve;
        --m_curveCount;
        m_plot->enableAxis(k, false);
    }
    m_plot->replot();
    m_checkedYAxes.clear();

    relayoutCurves(yMin, yMax);

    if (m_mouseTrackingOn) {
        m_mouseTrackingOn = false;
        m_form.mouseTracking->setChecked(false);
        if (m_actionPlotMouseTracking)
            m_actionPlotMouseTracking->setChecked(false);
        emit oneCurveTrackingStopped();
    }
    emit curvesRemoved();
    rebuildAxisTools();
    on_actionShowDots_toggled(m_form.showDots->isChecked());
    m_plot->updateAxes();
    m_plot->replot();

    if (!plan.fileChannels.isEmpty()) {
        QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:EVRIN_VIEWER"),
                        tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO_1"), QMessageBox::Yes | QMessageBox::No, window());
        box.setDefaultButton(QMessageBox::No);
        const bool deleteFiles = box.exec() == QMessageBox::Yes;
        // Files only go when their deletion really started; otherwise the
        // channel stays in the recording and can be added back.
        const bool started = deleteFiles
            && startDeleteFiles(plan.fileTitles, plan.fileUnits, plan.fileNames, plan.fileChannels);
        if (m_graphicConfig) {
            for (int channel : plan.fileChannels)
                m_graphicConfig->deleteChannel(channel, started);
        }
    }

    emit curveDeletionDone();
    m_deletingCurves = false;
    emit curvesChanged();
}

void PlotView::removeFlaggedChannels()
{
    if (!m_plot)
        return;
    m_zoomHistory->first.clear();
    m_zoomHistory->second.clear();
    // The checked curves that stay are checked again after the new layout,
    // which makes their legend items anew.
    QList<evplot::QwtPlotCurve *> checkedCurves;
    for (int axis : qAsConst(m_checkedYAxes))
        if (axis >= 0 && axis < m_curveList.size() && m_curveIsTemporary.value(axis) != 1)
            checkedCurves << m_curveList.at(axis);
    for (int k = m_curveCount - 1; k >= 0; --k) {
        if (m_curveIsTemporary.value(k) != 1 || k >= m_curveList.size())
            continue;
        // The slot goes too, or the later file curves would read the
        // histories and range codes of their neighbours.
        m_recordData->removeSampleVectorsFrom(k);
        const QVector<int> at{k};
        removePositions(m_curveInverted, at);
        removePositions(m_curveIsTemporary, at);
        removePositions(m_channelNames, at);
        removePositions(m_channelUnits, at);
        removePositions(m_channelTitles, at);
        removePositions(m_channelIndexes, at);
        removePositions(m_curveLoadedLevels, at);
        evplot::QwtPlotCurve *curve = m_curveList.takeAt(k);
        curve->detach();
        delete curve;
        --m_curveCount;
        m_plot->enableAxis(k, false);
    }
    // Each axis fitted to its curve's samples; a flat curve gets 5 either side.
    QList<double> yMin;
    QList<double> yMax;
    for (int j = 0; j < m_curveCount && j < m_curveList.size(); ++j) {
        const QRectF r = m_curveList.at(j)->boundingRect();
        const bool flat = r.top() == r.bottom();
        yMin.append(flat ? r.top() - 5.0 : r.top());
        yMax.append(flat ? r.bottom() + 5.0 : r.bottom());
    }
    relayoutCurves(yMin, yMax);
    m_checkedYAxes.clear();
    for (evplot::QwtPlotCurve *curve : qAsConst(checkedCurves)) {
        const int axis = m_curveAxisMap.value(curve, -1);
        if (axis < 0)
            continue;
        m_checkedYAxes.append(axis);
        if (m_legend) {
            const QVariant info = QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(curve));
            if (auto *label = qobject_cast<QwtLegendLabel *>(m_legend->legendWidget(info)))
                label->setChecked(true);
        }
    }
    for (int j = 0; j < m_curveCount && j < m_curveList.size(); ++j)
        m_plot->setAxisTitle(j, lookupChannelAttribute(m_curveList.at(j)->title().text()));
    if (m_mouseTrackingOn) {
        m_mouseTrackingOn = false;
        m_form.mouseTracking->setChecked(false);
        if (m_actionPlotMouseTracking)
            m_actionPlotMouseTracking->setChecked(false);
        emit oneCurveTrackingStopped();
    }
    // The axis tools are made anew, so the moved curves' axes keep theirs.
    rebuildAxisTools();
    m_fileChannelNames.clear();
    m_plot->updateAxes();
}

QString PlotView::lookupChannelAttribute(const QString &name) const
{
    const int shown = m_channelNames.indexOf(name);
    if (shown >= 0)
        return m_channelTitles.value(shown);
    const auto bare = [](QString s) {
        s.remove(QLatin1Char('\n'));
        s.remove(QLatin1Char('\t'));
        s.remove(QLatin1Char('\r'));
        return s;
    };
    const QString wanted = QStringLiteral("Name=") + name;
    for (int i = 0; i + 1 < m_recordDescriptionLines.size(); ++i) {
        if (bare(m_recordDescriptionLines.at(i)) != wanted)
            continue;
        const QString next = m_recordDescriptionLines.at(i + 1);
        const int eq = next.indexOf(QLatin1Char('='));
        return eq < 0 ? QString() : bare(next.mid(eq + 1));
    }
    return QString();
}

void PlotView::relayoutCurves(const QList<double> &yMin, const QList<double> &yMax)
{
    m_curveAxisMap.clear();
    for (int j = 0; j < 8; ++j) {
        if (j < m_curveCount && j < m_curveList.size()) {
            evplot::QwtPlotCurve *curve = m_curveList.at(j);
            const QColor color(m_channelColors[j]);
            curve->detach();
            curve->attach(m_plot);
            curve->setPen(QPen(color, 0));
            m_plot->enableAxis(j, true);
            m_plot->setAxisTitle(j, curve->title().text() + QStringLiteral(" [") + m_channelUnits.value(j)
                                        + QLatin1Char(']'));
            m_plot->setAxisScale(j, yMin.value(j), yMax.value(j));
            setAxisColor(m_plot, j, color);
            curve->setAxes(20, j);
            m_curveAxisMap.insert(curve, j);
        } else {
            m_plot->enableAxis(j, false);
        }
    }
}

void PlotView::rebuildAxisTools()
{
    qDeleteAll(m_axisMagnifiers);
    qDeleteAll(m_axisPanners);
    m_axisMagnifiers.clear();
    m_axisPanners.clear();
    delete m_magnifier;
    delete m_panner;
    m_magnifier = nullptr;
    m_panner = nullptr;
    for (int k = 0; k < m_curveCount; ++k) {
        m_axisMagnifiers.append(new evplot::QwtPlotMagnifier(m_plot, m_plot->axisWidget(k)));
        m_axisPanners.append(new evplot::QwtPlotPanner(m_plot->canvas(), m_plot->axisWidget(k)));
    }
    setUpAxisTools();
}

void PlotView::showAddChannelDialog()
{
    QStringList names;
    if (m_graphicConfig)
        names = deletedChannelNames(*m_graphicConfig, m_graphicConfig->recordCount());
    if (names.isEmpty()) {
        QMessageBox::information(window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:ADD_NEW_CHANNEL_INFO"),
                                 QMessageBox::Ok);
        return;
    }
    if (m_addChannelDialog)
        m_addChannelDialog->deleteLater();
    m_addChannelDialog = new AddChannelDialog(m_plotDock ? static_cast<QWidget *>(m_plotDock) : window(), names);
    connect(m_addChannelDialog, &AddChannelDialog::applyRequested, this, &PlotView::applyAddChannel);
    m_addChannelDialog->show();
}

void PlotView::applyAddChannel()
{
    if (!m_addChannelDialog)
        return;
    const QStringList names = m_addChannelDialog->selectedNames();
    if (m_graphicConfig) {
        for (const QString &name : names)
            m_graphicConfig->restoreChannel(name);
    }
    m_addChannelDialog->close();
    // The recording shown, not whatever the explorer last pointed at.
    const QString path = shownRecordPath();
    if (!path.isEmpty())
        openRecordInPlot(path);
}
