// The predefinition tool button's menu and applying a chosen predefinition.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "plot/channelpredefinitions.h"
#include "plot/framework/plot.h"
#include "plot/predefinitionapply.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QMessageBox>

QMenu *PlotViewPrivate::buildPredefinitionMenu(const char *slot)
{
    auto *menu = new QMenu(window());
    m_predefinitionMenu = menu;
    QStringList entries{tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY")};
    if (m_predefinitions)
        entries = predefinitionMenuEntries(*m_predefinitions, tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY"),
                                           tk("Tk:Evrin-Viewer:PREDEFINED_NOT_SELECTED"));
    for (const QString &entry : entries) {
        auto *a = new QAction(entry, window());
        a->setData(entry);
        QObject::connect(a, SIGNAL(triggered()), q, slot);
        menu->addAction(a);
    }
    menu->setDefaultAction(menu->actions().value(0));
    return menu;
}

void PlotView::setPredefinitions(std::unique_ptr<ChannelPredefinitions> predefinitions)
{
    d->m_predefinitions = std::move(predefinitions);
    if (d->m_predefinitionButton)
        d->m_predefinitionButton->setMenu(d->buildPredefinitionMenu(SLOT(predefinedAction())));
}

void PlotView::predefinedAction()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    d->applyPredefinition(action);
}

void PlotViewPrivate::applyPredefinition(QAction *action)
{
    if (m_predefinitionMenu && m_predefinitionMenu->actions().contains(action))
        m_predefinitionMenu->setDefaultAction(action);
    if (!m_predefinitions)
        return;
    const PredefinitionChoice choice =
        choosePredefinition(*m_predefinitions, action->text(), m_curves.count(),
                            tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY"), tk("Tk:Evrin-Viewer:PREDEFINED_NOT_SELECTED"));
    if (choice.kind == PredefinitionChoice::Ignore || !m_plot)
        return;
    if (choice.kind == PredefinitionChoice::CountMismatch) {
        QMessageBox::warning(window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:PREDEFINITION_ERROR"),
                             QMessageBox::Ok);
        if (m_predefinitionMenu)
            m_predefinitionMenu->setDefaultAction(m_predefinitionMenu->actions().value(0));
        return;
    }
    // Channel j of the group is curve j; its name is for the preview only.
    QVector<CurveSettingsRow> rows;
    for (const CurveDisplay &d : predefinitionDisplays(*m_predefinitions, choice.group)) {
        CurveSettingsRow row;
        row.color = d.color;
        row.minText = QString::number(d.min, 'g', 17);
        row.maxText = QString::number(d.max, 'g', 17);
        rows.append(row);
    }
    applyCurveSettings(rows, false);
}
