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

// Creates a fresh menu parented to the window and records it in m_predefinitionMenu, which
// fillPredefinitionMenu and applyPredefinition both work on. It fills the menu once now. Each time
// the menu is about to open, predefinitions are reloaded, but only if a set is present.
QMenu *PlotViewPrivate::buildPredefinitionMenu()
{
    auto *menu = new QMenu(window());
    m_predefinitionMenu = menu;
    fillPredefinitionMenu();
    // Sets another window stored meanwhile are offered too.
    QObject::connect(menu, &QMenu::aboutToShow, q, [this] {
        if (m_predefinitions)
            reloadPredefinitions();
    });
    return menu;
}

void PlotViewPrivate::fillPredefinitionMenu()
{
    QMenu *menu = m_predefinitionMenu;
    // The old default's text is remembered so that the same entry can be selected again after the
    // rebuild. Old actions are unhooked and only deleted later from the event loop.
    const QString chosen = menu->defaultAction() ? menu->defaultAction()->text() : QString();
    for (QAction *a : menu->actions()) {
        menu->removeAction(a);
        a->deleteLater();
    }
    // With no predefinitions loaded, the menu holds just the empty entry.
    QStringList entries{tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY")};
    if (m_predefinitions)
        entries = predefinitionMenuEntries(*m_predefinitions, tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY"),
                                           tk("Tk:Evrin-Viewer:PREDEFINED_NOT_SELECTED"));
    QAction *keep = nullptr;
    for (const QString &entry : entries) {
        auto *a = new QAction(entry, window());
        a->setData(entry);
        QObject::connect(a, &QAction::triggered, q, &PlotView::predefinedAction);
        menu->addAction(a);
        // The first entry is the fallback default, and an entry matching the remembered text
        // replaces it. For example, if the previous default was "B" and the entries are [empty, A,
        // B], keep ends on B. If nothing matches, it stays on the empty entry.
        if (!keep || entry == chosen)
            keep = a;
    }
    menu->setDefaultAction(keep);
}

// Takes ownership of the set. A new menu is built and attached only when the tool button exists.
void PlotView::setPredefinitions(std::unique_ptr<ChannelPredefinitions> predefinitions)
{
    d->m_predefinitions = std::move(predefinitions);
    if (d->m_predefinitionButton)
        d->m_predefinitionButton->setMenu(d->buildPredefinitionMenu());
}

void PlotView::predefinedAction()
{
    // Returns quietly when the slot is called directly or from a sender that is not an action.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    d->applyPredefinition(action);
}

void PlotViewPrivate::applyPredefinition(QAction *action)
{
    // The clicked entry becomes the default even if nothing is applied afterwards.
    if (m_predefinitionMenu && m_predefinitionMenu->actions().contains(action))
        m_predefinitionMenu->setDefaultAction(action);
    if (!m_predefinitions)
        return;
    const PredefinitionChoice choice =
        choosePredefinition(*m_predefinitions, action->text(), m_curves.count(),
                            tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY"), tk("Tk:Evrin-Viewer:PREDEFINED_NOT_SELECTED"));
    if (choice.kind == PredefinitionChoice::Ignore || !m_plot)
        return;
    // The group's channel count does not fit the shown curves. After the warning, the default goes
    // back to the first entry, or to none if the menu is empty.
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
        // Seventeen significant digits let the text parse back to exactly the same double, so the
        // applied range matches the stored one.
        row.minText = QString::number(d.min, 'g', 17);
        row.maxText = QString::number(d.max, 'g', 17);
        rows.append(row);
    }
    applyCurveSettings(rows, false);
}
