// The plot's context menus: legend (dots, tracking, delete, add and reload
// channels, functions, polarity), y axis (symmetric, fit) and x axis (the
// x-axis dialog); reloading all channels.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/inisettings.h"
#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>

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
        {&PlotViewPrivate::m_actionPlotMouseTracking, "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK", "crosshairs", true, "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_STATUS_TIP"},
        {&PlotViewPrivate::m_actionPlotMouseTrackingAll, "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_ALL", "measure", true, "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_ALL_STATUS_TIP"},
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
        QMenu menu;
        for (QAction *a : {d->m_actionPlotShowDots, d->m_actionPlotMouseTracking, d->m_actionPlotMouseTrackingAll})
            menu.addAction(a);
        menu.addSeparator();
        menu.addAction(d->m_actionPlotDeleteCurve);
        menu.addSeparator();
        menu.addAction(d->m_actionPlotAddChannel);
        menu.addAction(d->m_actionPlotReloadAllChannels);
        menu.addSeparator();
        menu.addAction(d->m_actionPlotOpenCalc);
        menu.addSeparator();
        d->m_polarity->addMenu(menu);
        QAction *chosen = menu.exec(global);
        // Entries are told apart by their action, not their text.
        if (chosen == d->m_actionPlotShowDots) {
            d->m_form.showDots->setChecked(d->m_actionPlotShowDots->isChecked());
        } else if (chosen == d->m_actionPlotMouseTracking) {
            if (d->m_checkedYAxes.isEmpty()) {
                QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO"),
                                         QMessageBox::Ok);
                d->m_actionPlotMouseTracking->setChecked(false);
                d->m_form.mouseTracking->setChecked(false);
            } else {
                d->m_form.mouseTracking->setChecked(d->m_actionPlotMouseTracking->isChecked());
            }
        } else if (chosen == d->m_actionPlotMouseTrackingAll) {
            d->m_form.mouseTrackingAll->setChecked(d->m_actionPlotMouseTrackingAll->isChecked());
        } else if (chosen == d->m_actionPlotDeleteCurve) {
            // The deletion itself says when nothing is checked.
            d->m_deletion->deleteCheckedCurves();
        } else if (chosen == d->m_actionPlotOpenCalc) {
            emit openCalculateRequested();
        } else if (chosen == d->m_actionPlotAddChannel) {
            showAddChannelDialog();
        } else if (chosen == d->m_actionPlotReloadAllChannels) {
            d->reloadAllChannels();
        } else if (!chosen) {
            d->m_polarity->applyMenuBoxes();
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
            showXAxisDialog();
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
