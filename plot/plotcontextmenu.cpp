/*
 * Builds the offline plot's context-menu actions once, as children of the context's window, and on
 * each request opens one of three menus chosen by where the pointer is. A point over the legend
 * strip, or anywhere when a shown recording has no curves, opens the curve menu, whose chosen
 * entry goes to the host, the tracking object or the polarity boxes. A point across the shown y
 * axes opens a menu for the axis under it that calls PlotAxes to centre or fit that axis. A point
 * over the time axis strip offers its dialog through the host. After deleteActions the action
 * members are null.
 */
#include "plot/plotcontextmenu.h"

#include "core/appcontext.h"
#include "core/translation.h"
#include "plot/curvetable.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/plotaxes.h"
#include "plot/plottracking.h"

#include <QAction>
#include <QCheckBox>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QWidgetAction>

#include <qwt_legend.h>
#include <qwt_scale_widget.h>

#include <algorithm>
namespace {

// One row of the action table: the member it fills, its text and tip keys, its theme icon and
// whether it can be checked.
struct ContextAction
{
    // A pointer to member lets one loop fill all eight action fields from the table.
    QAction *PlotContextMenu::*member;
    const char *text; // a translation key, or a fixed text that passes the lookup unchanged
    const char *icon; // a name of the icon theme
    bool checkable;
    const char *tip;
};

} // namespace

PlotContextMenu::PlotContextMenu(std::unique_ptr<PlotContextMenuHost> host, PlotAxes &axes, AppContext &context,
                                 QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_axes(axes)
    , m_context(context)
{
    // The actions exist from construction on, before any plot is built.
    createContextActions();
}

void PlotContextMenu::createContextActions()
{
    // Pictures of the icon theme; an entry without one shows its text alone.
    static const ContextAction kContextActions[] = {
        {&PlotContextMenu::m_actionPlotShowDots, "Tk:Evrin-Viewer:MENU_VIS_EN_DOTS", "labplot-xy-curve", true, "Tk:Evrin-Viewer:MENU_VIS_EN_DOTS_STATUS_TIP"},
        {&PlotContextMenu::m_actionPlotDeleteCurve, "Tk:Evrin-Viewer:MENU_VIS_DELETE", "edit-delete", false, "Tk:Evrin-Viewer:MENU_VIS_DELETE_STATUS_TIP"},
        {&PlotContextMenu::m_actionPlotOpenCalc, "Tk:Evrin-Viewer:MENU_OPT_OPEN_CALC", "code-function", false, "Tk:Evrin-Viewer:MENU_OPT_OPEN_CALC_STATUS_TIP"},
        {&PlotContextMenu::m_actionPlotAddChannel, "Tk:Evrin-Viewer:MENU_OPT_ADD_CHANNEL", "list-add", false, "Tk:Evrin-Viewer:MENU_OPT_ADD_CHANNEL_TIP"},
        {&PlotContextMenu::m_actionPlotReloadAllChannels, "Tk:Evrin-Viewer:MENU_OPT_RELOAD_ALL_CHANNEL", "view-refresh", false, "Tk:Evrin-Viewer:MENU_OPT_RELOAD_ALL_CHANNEL_TIP"},
        {&PlotContextMenu::m_actionPlotCentralizeY, "Tk:Evrin-Viewer:MENU_OPT_CENTRALIZE_Y", "align-vertical-center", false, "Tk:Evrin-Viewer:MENU_OPT_CENTRALIZE_Y_TIP"},
        {&PlotContextMenu::m_actionPlotMinMax, "Min / Max", "zoom-fit-height", false, "Tk:Evrin-Viewer:MIN_MAX_Y_TIP"},
        {&PlotContextMenu::m_actionPlotXAxisConfig, "Tk:Evrin-Viewer:MENU_X_AXIS_CONF", "labplot-axis-horizontal", false, "Tk:Evrin-Viewer:MENU_X_AXIS_CONF"},
    };
    for (const ContextAction &c : kContextActions) {
        // Text and status tip both pass through tk, so a fixed text such as the min/max entry
        // shows as written.
        auto *a = new QAction(tk(c.text), m_context.window);
        a->setIcon(QIcon::fromTheme(QLatin1String(c.icon)));
        a->setCheckable(c.checkable);
        a->setStatusTip(tk(c.tip));
        if (c.checkable)
            a->setChecked(false);
        // The new action is stored in the member that the row names.
        this->*c.member = a;
    }
}

void PlotContextMenu::deleteActions()
{
    for (QAction **a : {&m_actionPlotShowDots, &m_actionPlotDeleteCurve, &m_actionPlotOpenCalc, &m_actionPlotAddChannel,
                        &m_actionPlotReloadAllChannels, &m_actionPlotCentralizeY, &m_actionPlotMinMax,
                        &m_actionPlotXAxisConfig}) {
        // Each pointer is nulled after deletion, so calling this twice does no harm.
        delete *a;
        *a = nullptr;
    }
}

void PlotContextMenu::ShowContextMenu(const QPoint &pos)
{
    evplot::QwtPlot *plot = m_host->plot();
    if (!plot)
        return;
    const CurveTable &curves = m_host->curves();
    const int width = plot->width();
    // Without a legend the width is 0, and the legend test below can then only pass through the
    // no-curve case.
    const int legendWidth = plot->legend() ? plot->legend()->width() : 0;
    const QPoint global = plot->mapToGlobal(pos);

    // A recording that gave no curve has no legend to click: its menu (add
    // channel, reload all channels) is then reached anywhere on the plot.
    const bool noCurve = curves.count() == 0 && m_host->recordingShown();
    // The legend strip is the rightmost legendWidth pixels: with width 800 and a legend of 150, x
    // runs from 651 to 799.
    if ((pos.x() > width - legendWidth && pos.x() < width) || noCurve) {
        PlotTracking *tracking = m_host->tracking();
        QMenu menu;
        for (QAction *a : {m_actionPlotShowDots, tracking->menuOne(), tracking->menuAll()})
            menu.addAction(a);
        menu.addSeparator();
        menu.addAction(m_actionPlotDeleteCurve);
        menu.addSeparator();
        menu.addAction(m_actionPlotAddChannel);
        menu.addAction(m_actionPlotReloadAllChannels);
        menu.addSeparator();
        menu.addAction(m_actionPlotOpenCalc);
        menu.addSeparator();
        QMenu *polarity = menu.addMenu(QIcon::fromTheme(QStringLiteral("object-flip-vertical")),
                                       tk("Tk:Evrin-Viewer:MENU_POLARITY"));
        // The boxes are made anew for each menu, one per curve position and children of the
        // submenu, and are read right after exec while the menu still lives.
        m_polarityBoxes.clear();
        for (int i = 0; i < curves.count(); ++i) {
            auto *box = new QCheckBox(curves.curve(i)->title().text(), polarity);
            box->setChecked(curves.isInverted(i));
            auto *action = new QWidgetAction(polarity);
            action->setDefaultWidget(box);
            polarity->addAction(action);
            m_polarityBoxes.append(box);
        }
        // exec blocks until the menu closes and returns the chosen action or null.
        QAction *chosen = menu.exec(global);
        // Entries are told apart by their action, not their text.
        if (chosen == m_actionPlotShowDots) {
            m_host->showDots()->setChecked(m_actionPlotShowDots->isChecked());
        } else if (tracking->menuChosen(chosen, !m_axes.checkedYAxes().isEmpty(), m_context.window)) {
            // A tracking entry: the tracking followed it.
        } else if (chosen == m_actionPlotDeleteCurve) {
            // The deletion itself says when nothing is checked.
            m_host->deleteCurves();
        } else if (chosen == m_actionPlotOpenCalc) {
            m_host->openCalculate();
        } else if (chosen == m_actionPlotAddChannel) {
            m_host->addChannel();
        } else if (chosen == m_actionPlotReloadAllChannels) {
            m_host->reloadAllChannels();
        } else if (!chosen) {
            QVector<bool> boxes;
            for (const QCheckBox *box : qAsConst(m_polarityBoxes))
                boxes.append(box->isChecked());
            m_host->applyPolarity(boxes);
        }
        return;
    }

    // Only axes on screen count: a hidden axis keeps its old geometry, which
    // may lie under a shown one. One menu, for the axis under the pointer.
    auto shownAxis = [plot](int i) {
        return plot->axisEnabled(i) && plot->axisWidget(i) && plot->axisWidget(i)->isVisible();
    };
    // The axis zone runs from x 1 to the right edge of the rightmost shown curve axis.
    int rightmost = 0;
    for (int i = 0; i < curves.count(); ++i)
        if (shownAxis(i))
            rightmost = std::max(rightmost, plot->axisWidget(i)->geometry().right());
    if (pos.x() > 0 && pos.x() <= rightmost) {
        for (int i = 0; i < curves.count(); ++i) {
            if (!shownAxis(i))
                continue;
            const QRect axis = plot->axisWidget(i)->geometry();
            // The first shown axis whose horizontal span holds the pointer gets the menu, and the
            // loop stops after it; a point between axes opens none.
            if (pos.x() < axis.left() || pos.x() > axis.right())
                continue;
            const QString title = curves.curve(i)->title().text();
            const QString text = tk("Tk:Evrin-Viewer:MENU_OPT_CENTRALIZE_Y");
            // The word order depends on the language: German puts the action text before the
            // curve's title, others after it.
            const bool german = m_context.language().is(Language::German);
            m_actionPlotCentralizeY->setText(german ? text + QLatin1Char(' ') + title
                                                    : title + QLatin1Char(' ') + text);
            QMenu menu;
            menu.addAction(m_actionPlotCentralizeY);
            menu.addAction(m_actionPlotMinMax);
            QAction *chosen = menu.exec(global);
            // Centring makes the axis symmetric around zero; min/max fits it to the samples in the
            // visible time window.
            if (chosen == m_actionPlotCentralizeY)
                m_axes.makeYAxisSymmetric(i);
            else if (chosen == m_actionPlotMinMax)
                m_axes.rescaleYAxisToVisibleData(i);
            break;
        }
        return;
    }

    const QRect xAxis = plot->axisWidget(evplot::kTimeAxis)->geometry();
    // The time axis zone spans from the axis' left edge to the legend and vertically over the axis
    // widget's height.
    if (pos.x() >= xAxis.left() && pos.x() <= width - legendWidth && pos.y() >= xAxis.top()
        && pos.y() <= xAxis.top() + xAxis.height()) {
        QMenu menu;
        menu.addAction(m_actionPlotXAxisConfig);
        if (menu.exec(global) == m_actionPlotXAxisConfig)
            m_host->configureXAxis();
    }
}
