// The plot's context menus: legend (dots, tracking, delete, add and reload
// channels, functions, polarity), y axis (symmetric, fit) and x axis (the
// x-axis dialog); polarity inversion in memory or in the files; reloading.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/inisettings.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "plot/addchannel.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "plot/plottracking.h"
#include "plot/xaxissettings.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QWidgetAction>

#include <qwt_legend.h>
#include <qwt_scale_widget.h>
#include <qwt_series_data.h>

#include <algorithm>

namespace {

struct ContextAction
{
    QAction *PlotViewPrivate::*member;
    const char *text; // a translation key, or a fixed text that passes the lookup unchanged
    const char *icon; // a name of the icon theme
    bool checkable;
    const char *tip;
};

} // namespace

void PlotViewPrivate::createContextActions()
{
    // Pictures of the icon theme; an entry without one shows its text alone.
    static const ContextAction kContextActions[] = {
        {&PlotViewPrivate::m_actionPlotShowDots, "Tk:Evrin-Viewer:MENU_VIS_EN_DOTS", "labplot-xy-curve", true, "Tk:Evrin-Viewer:MENU_VIS_EN_DOTS_STATUS_TIP"},
        {&PlotViewPrivate::m_actionPlotDeleteCurve, "Tk:Evrin-Viewer:MENU_VIS_DELETE", "edit-delete", false, "Tk:Evrin-Viewer:MENU_VIS_DELETE_STATUS_TIP"},
        {&PlotViewPrivate::m_actionPlotOpenCalc, "Tk:Evrin-Viewer:MENU_OPT_OPEN_CALC", "code-function", false, "Tk:Evrin-Viewer:MENU_OPT_OPEN_CALC_STATUS_TIP"},
        {&PlotViewPrivate::m_actionPlotAddChannel, "Tk:Evrin-Viewer:MENU_OPT_ADD_CHANNEL", "list-add", false, "Tk:Evrin-Viewer:MENU_OPT_ADD_CHANNEL_TIP"},
        {&PlotViewPrivate::m_actionPlotReloadAllChannels, "Tk:Evrin-Viewer:MENU_OPT_RELOAD_ALL_CHANNEL", "view-refresh", false, "Tk:Evrin-Viewer:MENU_OPT_RELOAD_ALL_CHANNEL_TIP"},
        {&PlotViewPrivate::m_actionPlotCentralizeY, "Tk:Evrin-Viewer:MENU_OPT_CENTRALIZE_Y", "align-vertical-center", false, "Tk:Evrin-Viewer:MENU_OPT_CENTRALIZE_Y_TIP"},
        {&PlotViewPrivate::m_actionPlotMinMax, "Min / Max", "zoom-fit-height", false, "Tk:Evrin-Viewer:MIN_MAX_Y_TIP"},
        {&PlotViewPrivate::m_actionPlotXAxisConfig, "Tk:Evrin-Viewer:MENU_X_AXIS_CONF", "labplot-axis-horizontal", false, "Tk:Evrin-Viewer:MENU_X_AXIS_CONF"},
    };
    for (const ContextAction &c : kContextActions) {
        auto *a = new QAction(tk(c.text), window());
        a->setIcon(QIcon::fromTheme(QLatin1String(c.icon)));
        a->setCheckable(c.checkable);
        a->setStatusTip(tk(c.tip));
        if (c.checkable)
            a->setChecked(false);
        this->*c.member = a;
    }
}

void PlotView::ShowContextMenu(const QPoint &pos)
{
    if (!d->m_plot)
        return;
    const int width = d->m_plot->width();
    const int legendWidth = d->m_plot->legend() ? d->m_plot->legend()->width() : 0;
    const QPoint global = d->m_plot->mapToGlobal(pos);

    // A recording that gave no curve has no legend to click: its menu (add
    // channel, reload all channels) is then reached anywhere on the plot.
    const bool noCurve = d->m_curves.count() == 0 && !d->m_open.folder().isEmpty();
    if ((pos.x() > width - legendWidth && pos.x() < width) || noCurve) {
        d->m_polarityChannels.clear();
        QMenu menu;
        for (QAction *a : {d->m_actionPlotShowDots, d->m_form.tracking->menuOne(), d->m_form.tracking->menuAll()})
            menu.addAction(a);
        menu.addSeparator();
        menu.addAction(d->m_actionPlotDeleteCurve);
        menu.addSeparator();
        menu.addAction(d->m_actionPlotAddChannel);
        menu.addAction(d->m_actionPlotReloadAllChannels);
        menu.addSeparator();
        menu.addAction(d->m_actionPlotOpenCalc);
        menu.addSeparator();
        QMenu *polarity = menu.addMenu(QIcon::fromTheme(QStringLiteral("object-flip-vertical")),
                                       tk("Tk:Evrin-Viewer:MENU_POLARITY"));
        d->m_polarityBoxes.clear();
        for (int i = 0; i < d->m_curves.count(); ++i) {
            auto *box = new QCheckBox(d->m_curves.curve(i)->title().text(), polarity);
            box->setChecked(d->m_curves.isInverted(i));
            auto *action = new QWidgetAction(polarity);
            action->setDefaultWidget(box);
            polarity->addAction(action);
            d->m_polarityBoxes.append(box);
        }
        QAction *chosen = menu.exec(global);
        // Entries are told apart by their action, not their text.
        if (chosen == d->m_actionPlotShowDots) {
            d->m_form.showDots->setChecked(d->m_actionPlotShowDots->isChecked());
        } else if (d->m_form.tracking->menuChosen(chosen, !d->m_checkedYAxes.isEmpty(), d->window())) {
            // A tracking entry: the tracking followed it.
        } else if (chosen == d->m_actionPlotDeleteCurve) {
            // The deletion itself says when nothing is checked.
            on_actionDeleteCurves_triggered();
        } else if (chosen == d->m_actionPlotOpenCalc) {
            emit openCalculateRequested();
        } else if (chosen == d->m_actionPlotAddChannel) {
            d->m_addChannel->showDialog();
        } else if (chosen == d->m_actionPlotReloadAllChannels) {
            d->reloadAllChannels();
        } else if (!chosen) {
            QVector<bool> boxes;
            for (const QCheckBox *box : qAsConst(d->m_polarityBoxes))
                boxes.append(box->isChecked());
            d->applyPolarityBoxes(boxes);
        }
        return;
    }

    // Only axes on screen count: a hidden axis keeps its old geometry, which
    // may lie under a shown one. One menu, for the axis under the pointer.
    auto shownAxis = [this](int i) {
        return d->m_plot->axisEnabled(i) && d->m_plot->axisWidget(i) && d->m_plot->axisWidget(i)->isVisible();
    };
    int rightmost = 0;
    for (int i = 0; i < d->m_curves.count(); ++i)
        if (shownAxis(i))
            rightmost = std::max(rightmost, d->m_plot->axisWidget(i)->geometry().right());
    if (pos.x() > 0 && pos.x() <= rightmost) {
        for (int i = 0; i < d->m_curves.count(); ++i) {
            if (!shownAxis(i))
                continue;
            const QRect axis = d->m_plot->axisWidget(i)->geometry();
            if (pos.x() < axis.left() || pos.x() > axis.right())
                continue;
            const QString title = d->m_curves.curve(i)->title().text();
            const QString text = tk("Tk:Evrin-Viewer:MENU_OPT_CENTRALIZE_Y");
            const bool german = d->m_context.language().is(Language::German);
            d->m_actionPlotCentralizeY->setText(german ? text + QLatin1Char(' ') + title
                                                    : title + QLatin1Char(' ') + text);
            QMenu menu;
            menu.addAction(d->m_actionPlotCentralizeY);
            menu.addAction(d->m_actionPlotMinMax);
            QAction *chosen = menu.exec(global);
            if (chosen == d->m_actionPlotCentralizeY)
                makeYAxisSymmetric(i);
            else if (chosen == d->m_actionPlotMinMax)
                rescaleYAxisToVisibleData(i);
            break;
        }
        return;
    }

    const QRect xAxis = d->m_plot->axisWidget(evplot::kTimeAxis)->geometry();
    if (pos.x() >= xAxis.left() && pos.x() <= width - legendWidth && pos.y() >= xAxis.top()
        && pos.y() <= xAxis.top() + xAxis.height()) {
        QMenu menu;
        menu.addAction(d->m_actionPlotXAxisConfig);
        if (menu.exec(global) == d->m_actionPlotXAxisConfig)
            d->m_xAxisSettings->showDialog();
    }
}

void PlotViewPrivate::applyPolarityBoxes(const QVector<bool> &boxes)
{
    int answer = -1;
    m_polarityChannels.clear();
    for (int i = 0; i < boxes.size() && i < m_curves.count(); ++i) {
        if (boxes.at(i) == m_curves.isInverted(i))
            continue;
        if (answer < 0) {
            QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:MENU_POLARITY"),
                            tk("Tk:Evrin-Viewer:INVERT_CHANNEL_FILES_QUESTION"), QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            answer = box.exec();
        }
        const bool temporary = m_curves.isTemporary(i);
        if (answer == QMessageBox::Yes) {
            // The files carry the change from now on; the flag of a file
            // curve stays, or the reopen would negate it a second time.
            if (temporary)
                m_curves.setInverted(i, boxes.at(i));
            else
                m_polarityChannels.append(m_curves.channel(i));
        } else {
            m_curves.setInverted(i, boxes.at(i));
            changePolarity(i, answer);
        }
    }
    if (answer == QMessageBox::Yes && !m_polarityChannels.isEmpty())
        changePolarity(0, QMessageBox::Yes);
}

void PlotViewPrivate::changePolarity(int curve, int answer)
{
    if (answer == QMessageBox::Yes) {
        if (!recordingStillShown())
            return;
        m_open.invertChannels(m_polarityChannels);
        return;
    }
    if (curve < 0 || curve >= m_curves.count() || !m_plot)
        return;
    evplot::QwtPlotCurve *c = m_curves.curve(curve);
    const int n = int(c->dataSize());
    // Without samples there is no range to show: the axis stays.
    if (n == 0)
        return;
    QVector<double> xs(n);
    QVector<double> ys(n);
    for (int k = 0; k < n; ++k) {
        const QPointF p = c->sample(k);
        xs[k] = p.x();
        ys[k] = -p.y();
    }
    c->setSamples(xs, ys);
    const auto [lo, hi] = std::minmax_element(ys.constBegin(), ys.constEnd());
    m_plot->setAxisScale(curve, *lo, *hi);
    m_plot->replot();
}

void PlotView::finishChangingPolaritySlot(int error, const QString &settled, const QString &failure,
                                          const QStringList &stems, qint64 refusedLines)
{
    d->m_progressRun.reset();
    // An earlier run that was stopped part way is settled first: say which way it went.
    const QString before = settled.isEmpty() ? QString() : settled + QLatin1String("\n\n");
    if (error == ChangePolarityInFilesHandler::Ok) {
        // Lines that no reader takes as a sample stay as they were: say how many.
        const QString refused = refusedLines > 0
                                  ? QLatin1Char(' ') + tk("Tk:Evrin-Viewer:POLARITY_LINES_LEFT").arg(refusedLines)
                                  : QString();
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"),
                                 before + tk("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR_OK") + refused, QMessageBox::Ok);
    } else if (error == ChangePolarityInFilesHandler::Failed) {
        // Nothing was changed unless the reason says otherwise.
        QString text = before + tk("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR");
        if (!failure.isEmpty())
            text += QLatin1Char('\n') + failure;
        QMessageBox::critical(d->window(), tk("Tk:INFO_TITLE"), text, QMessageBox::Ok);
    } else if (error == ChangePolarityInFilesHandler::Busy) {
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:RECORDING_BUSY"), QMessageBox::Ok);
    }
    QApplication::restoreOverrideCursor();
    if (error == ChangePolarityInFilesHandler::Ok && d->m_offlinePlotOpen && d->m_plotDock && d->m_plotDock->isVisible()) {
        // The files now hold the negated values: their axes turn with them,
        // or the reopened curves would be drawn outside the stored ranges.
        for (int k = 0; d->m_plot && d->recordData() && d->m_open.storedView() && k < d->m_curves.count()
                        && k < d->m_curves.count();
             ++k) {
            const int channel = d->m_curves.channel(k);
            if (!isFileCurve(k)
                || !stems.contains(QString::fromStdString(d->recordData()->partStem(channel))))
                continue;
            const QwtScaleDiv *div = d->m_plot->axisScaleDiv(k);
            const double lower = -div->upperBound(), upper = -div->lowerBound();
            d->m_plot->setAxisScale(k, lower, upper);
            d->m_open.storedView()->setChannelYRange(channel, lower, upper);
        }
        if (!d->m_open.folder().isEmpty())
            openRecordInPlot(d->m_open.folder().indexFile());
    }
}

void PlotViewPrivate::reloadAllChannels()
{
    const bool dots = m_showDots;
    // The recording shown, not whatever the explorer last pointed at.
    const RecordingFolder shown = m_open.folder();
    if (shown.isEmpty())
        return;
    if (m_open.storedView())
        m_open.storedView()->remove();
    dropGraphicConfig(false);
    q->openRecordInPlot(shown.indexFile());
    if (dots) {
        m_showDots = true;
        if (m_form.showDots->isChecked())
            q->on_actionShowDots_toggled(true);
        else
            m_form.showDots->setChecked(true);
    }
}
