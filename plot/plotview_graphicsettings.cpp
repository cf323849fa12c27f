// The graphic settings dialog: names, colours, y ranges and the title of the
// shown curves, applied to the plot and the graphic configuration.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "plot/channelpredefinitions.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "plot/graphicsettingsdialog.h"
#include "plot/storedtext.h"

#include <QAction>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <qwt_scale_div.h>

// Fills one row per curve from its title, pen colour and y axis bounds, using 0 when the axis has
// no scale division. It reloads the predefinitions, replaces any earlier dialog, connects its
// requests to this view and runs it modally.
void PlotView::on_actionGraphicConfig_triggered()
{
    if (d->openHelpFile(QStringLiteral("#GraphicSettings")))
        return;
    // The dialog's fields start with the first curve: nothing to set without one.
    if (!d->m_plot || d->m_curves.count() <= 0)
        return;

    QVector<GraphicSettingsDialog::Curve> curves;
    for (int i = 0; i < d->m_curves.count(); ++i) {
        const evplot::QwtPlotCurve *c = d->m_curves.curve(i);
        const QwtScaleDiv *div = d->m_plot->axisScaleDiv(i);
        curves.append({c->title().text(), c->pen().color(), div ? div->lowerBound() : 0.0,
                       div ? div->upperBound() : 0.0});
    }
    QStringList groups;
    if (d->m_predefinitions) {
        // Reloading first means group names stored by another window appear in the list.
        d->reloadPredefinitions();
        for (int g = 0; g < d->m_predefinitions->groupCount(); ++g)
            groups.append(d->m_predefinitions->groupName(g));
    }

    // Deleting a null pointer does nothing, so the first opening needs no check.
    delete d->m_graphicConfigDialog;
    d->m_graphicConfigDialog = new GraphicSettingsDialog(d->window(), d->m_plot->title().text(), curves, groups);
    GraphicSettingsDialog *dialog = d->m_graphicConfigDialog;
    connect(dialog, &GraphicSettingsDialog::applyRequested, this, &PlotView::on_NewConfigurationApplyClicked);
    connect(dialog, &GraphicSettingsDialog::applyAndSaveRequested, this,
            &PlotView::on_NewConfigurationApplyAndSaveClicked);
    connect(dialog, &GraphicSettingsDialog::closeRequested, this, &PlotView::on_closeGraphicSettings_clicked);
    connect(dialog, &GraphicSettingsDialog::predefinitionClicked, this, &PlotView::on_predefinitionListClicked);
    connect(dialog, &GraphicSettingsDialog::deletePredefinitionRequested, this, [this](const QString &name) { d->deletePredefinition(name); });
    dialog->exec();
}

void PlotViewPrivate::applyCurveSettings(const QVector<CurveSettingsRow> &rows, bool withNames)
{
    // Extra rows or extra curves are skipped: the loop stops at the shorter count.
    for (int i = 0; i < m_curves.count() && i < rows.size(); ++i) {
        const CurveSettingsRow &row = rows.at(i);
        const QColor color(row.color);
        const double yMin = fieldNumber(row.minText);
        const double yMax = fieldNumber(row.maxText);
        // Only the first ten positions have a palette entry.
        if (i < 10)
            m_channelColors[i] = row.color;
        // Names are passed only when withNames is set; otherwise the curve titles stay as they
        // are.
        applyCurveStyle(m_plot, i, m_curves.curve(i), color, yMin, yMax, withNames ? &row.name : nullptr,
                        m_curves.unit(i));
        // A calculated curve lives only in memory: nothing of it is stored.
        if (m_open.storedView() && !m_curves.isTemporary(i)) {
            const int channel = m_curves.channel(i);
            m_open.storedView()->setChannelColor(channel, row.color);
            if (withNames)
                m_open.storedView()->setChannelName(channel, row.name);
            m_open.storedView()->setChannelYRange(channel, yMin, yMax);
        }
    }
    // Dot symbols take the pen colour, so they are made again to follow the new colours.
    q->on_actionShowDots_toggled(m_form.showDots->isChecked());
    m_plot->replot();
}

void PlotView::on_NewConfigurationApplyClicked()
{
    GraphicSettingsDialog *dialog = d->m_graphicConfigDialog;
    if (!dialog || !d->m_plot)
        return;
    // The fields are stored and marked clean, so closing the dialog afterwards does not ask again.
    dialog->storeFields();
    dialog->markClean();
    const QString title = dialog->graphicTitle();
    if (d->m_open.storedView())
        d->m_open.storedView()->setGraphicName(title);
    d->m_graphicName = title;
    d->m_plot->setTitle(title);
    // Flags for temporary curves are passed so that the rows can tell calculated curves apart.
    d->applyCurveSettings(dialog->rows(d->m_curves.temporaryFlags()), true);
}

void PlotView::on_NewConfigurationApplyAndSaveClicked()
{
    GraphicSettingsDialog *dialog = d->m_graphicConfigDialog;
    if (!dialog || !d->m_plot || !d->m_predefinitions)
        return;
    QString name;
    // Asks again until the name passes the check; Cancel leaves without applying or saving
    // anything.
    for (;;) {
        bool ok = false;
        name = QInputDialog::getText(d->window(), tk("Tk:Evrin-Viewer:PREDEFINITION_NAME_TITLE"),
                                     tk("Tk:Evrin-Viewer:PREDEFINITION_NAME_LBL"), QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;
        // A name another window stored meanwhile is taken too.
        d->reloadPredefinitions();
        const PredefinitionNameCheck check = checkPredefinitionName(*d->m_predefinitions, name);
        if (check == PredefinitionNameCheck::Ok)
            break;
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"),
                                 tk(check == PredefinitionNameCheck::Exists ? "Tk:Evrin-Viewer:PREDEFINITION_NAME_EXISTS"
                                                                            : "Tk:Evrin-Viewer:PREDEFINITION_NAME_EMPTY"),
                                 QMessageBox::Ok);
    }
    name = cleanStoredName(name);

    // The plot and the stored view are updated before the set is added and saved.
    on_NewConfigurationApplyClicked();
    addPredefinition(*d->m_predefinitions, name,
                     dialog->rows(d->m_curves.temporaryFlags()));
    // A failed save is reported inside savePredefinitions.
    d->savePredefinitions();
}

namespace {

QStringList groupNames(const ChannelPredefinitions &store)
{
    QStringList names;
    for (int g = 0; g < store.groupCount(); ++g)
        names.append(store.groupName(g));
    return names;
}

} // namespace

void PlotViewPrivate::showPredefinitions()
{
    // An existing menu is refilled; otherwise the button is given a newly built one.
    if (m_predefinitionMenu)
        fillPredefinitionMenu();
    else if (m_predefinitionButton)
        m_predefinitionButton->setMenu(buildPredefinitionMenu());
    if (m_graphicConfigDialog && m_predefinitions)
        m_graphicConfigDialog->setPredefinitionNames(groupNames(*m_predefinitions));
}

void PlotViewPrivate::reloadPredefinitions()
{
    // Unreadable now: the next save says why.
    const QStringList before = groupNames(*m_predefinitions);
    // A failed reload, or unchanged group names, leaves the menus and the dialog list as they are.
    if (m_predefinitions->reload() && groupNames(*m_predefinitions) != before)
        showPredefinitions();
}

void PlotViewPrivate::savePredefinitions()
{
    // A failed save would lose the user's sets at exit: say so now.
    if (!m_predefinitions->save()) {
        // The file is as it was, or there is none where there was none.
        const char *what = QFileInfo::exists(m_predefinitions->path()) ? "Tk:Evrin-Viewer:PREDEFINITION_SAVE_FAILED"
                                                                        : "Tk:Evrin-Viewer:PREDEFINITION_SAVE_NOT_MADE";
        QMessageBox::warning(window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk(what) + QLatin1Char(' ') + m_predefinitions->errorString(), QMessageBox::Ok);
    }
    // After a save the store holds the other windows' sets too.
    showPredefinitions();
}

void PlotView::on_closeGraphicSettings_clicked()
{
    GraphicSettingsDialog *dialog = d->m_graphicConfigDialog;
    if (!dialog)
        return;
    // Without unapplied edits the dialog closes without asking.
    if (dialog->m_graphicConfigChanged) {
        QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG"),
                        tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG_NOT_SAVED"), QMessageBox::Yes | QMessageBox::No);
        // No is the default, so pressing Enter keeps the edits.
        box.setDefaultButton(QMessageBox::No);
        // "Discard?" - No keeps the edits by applying them.
        if (box.exec() == QMessageBox::No)
            on_NewConfigurationApplyClicked();
    }
    dialog->close();
}

void PlotView::on_predefinitionListClicked(QListWidgetItem *item)
{
    if (!d->m_graphicConfigDialog || !item || !d->m_predefinitions)
        return;
    // An unknown group name gives indexOfGroup's result for a missing name, as used by
    // deletePredefinition below.
    d->m_graphicConfigDialog->showPreview(
        predefinitionDisplays(*d->m_predefinitions, d->m_predefinitions->indexOfGroup(item->text())));
}

void PlotViewPrivate::deletePredefinition(const QString &name)
{
    if (!m_predefinitions)
        return;
    const int g = m_predefinitions->indexOfGroup(name);
    // A name that is not in the store is ignored, and nothing is saved.
    if (g < 0)
        return;
    m_predefinitions->removeGroup(g);
    // Saving at once keeps the file in step with the menus, which savePredefinitions refreshes.
    savePredefinitions();
}
