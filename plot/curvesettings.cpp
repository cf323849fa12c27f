// The graphic settings dialog and the named sets of curve display settings.
#include "plot/curvesettings.h"

#include "core/translation.h"
#include "plot/channelpredefinitions.h"
#include "plot/curvestyle.h"
#include "plot/curvetable.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "plot/graphicsettingsdialog.h"
#include "plot/storedtext.h"

#include <QAction>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

#include <qwt_scale_div.h>

namespace {

// The group names in store order. They fill the dialog's list, and reload compares them to tell
// whether the sets changed.
QStringList groupNames(const ChannelPredefinitions &store)
{
    QStringList names;
    for (int g = 0; g < store.groupCount(); ++g)
        names.append(store.groupName(g));
    return names;
}

} // namespace

// The tool button belongs to the host window. Clicking its main part opens the dialog, and its
// arrow shows the menu of sets.
CurveSettings::CurveSettings(std::unique_ptr<CurveSettingsHost> host, QToolBar *toolBar, QAction *before,
                             const QIcon &icon, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{
    m_button = new QToolButton(m_host->window());
    m_button->setPopupMode(QToolButton::MenuButtonPopup);
    m_button->setMenu(buildMenu());
    m_button->setIcon(icon);
    connect(m_button, &QToolButton::clicked, this, &CurveSettings::openDialog);
    // Without a tool bar the button still exists as a child of the window but is placed nowhere.
    if (toolBar)
        toolBar->insertWidget(before, m_button);
    // The button starts disabled.
    m_button->setEnabled(false);
}

CurveSettings::~CurveSettings() = default;

// A new store means new set names, so the button gets a menu built from it.
void CurveSettings::setStore(std::unique_ptr<ChannelPredefinitions> store)
{
    m_store = std::move(store);
    if (m_button)
        m_button->setMenu(buildMenu());
}

const ChannelPredefinitions *CurveSettings::store() const
{
    return m_store.get();
}

QToolButton *CurveSettings::button() const
{
    return m_button;
}

GraphicSettingsDialog *CurveSettings::dialog() const
{
    return m_dialog;
}

QMenu *CurveSettings::buildMenu()
{
    auto *menu = new QMenu(m_host->window());
    // m_menu always points to the newest menu, and fillMenu works on that one.
    m_menu = menu;
    fillMenu();
    // Sets another window stored meanwhile are offered too.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_store)
            reload();
    });
    return menu;
}

void CurveSettings::fillMenu()
{
    QMenu *menu = m_menu;
    // The text of the current default entry is remembered so that the same set can stay chosen
    // after the rebuild.
    const QString chosen = menu->defaultAction() ? menu->defaultAction()->text() : QString();
    for (QAction *a : menu->actions()) {
        menu->removeAction(a);
        // deleteLater rather than delete, so an action whose signal is still being delivered stays
        // valid until control returns to the event loop.
        a->deleteLater();
    }
    // Without a store the menu offers only the empty entry.
    QStringList entries{tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY")};
    if (m_store)
        entries = predefinitionMenuEntries(*m_store, tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY"),
                                           tk("Tk:Evrin-Viewer:PREDEFINED_NOT_SELECTED"));
    QAction *keep = nullptr;
    for (const QString &entry : entries) {
        auto *a = new QAction(entry, m_host->window());
        a->setData(entry);
        connect(a, &QAction::triggered, this, [this, a] { applySet(a); });
        menu->addAction(a);
        // The first entry is the fallback. An entry whose text equals the previous default
        // replaces it, so a set that still exists stays chosen, and a removed one gives way to the
        // first entry.
        if (!keep || entry == chosen)
            keep = a;
    }
    menu->setDefaultAction(keep);
}

// Marks the action as the chosen entry, then asks choosePredefinition what its text means for the
// current number of curves. Ignore and a missing plot change nothing. A group of the wrong size
// warns the user and resets the choice to the first entry. Otherwise the group's colours and
// ranges are applied.
void CurveSettings::applySet(QAction *action)
{
    if (m_menu && m_menu->actions().contains(action))
        m_menu->setDefaultAction(action);
    if (!m_store)
        return;
    const PredefinitionChoice choice =
        choosePredefinition(*m_store, action->text(), m_host->curves().count(), tk("Tk:Evrin-Viewer:PREDEFINED_EMPTY"),
                            tk("Tk:Evrin-Viewer:PREDEFINED_NOT_SELECTED"));
    if (choice.kind == PredefinitionChoice::Ignore || !m_host->plot())
        return;
    if (choice.kind == PredefinitionChoice::CountMismatch) {
        QMessageBox::warning(m_host->window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:PREDEFINITION_ERROR"), QMessageBox::Ok);
        if (m_menu)
            m_menu->setDefaultAction(m_menu->actions().value(0));
        return;
    }
    // Channel j of the group is curve j; its name is for the preview only.
    QVector<CurveSettingsRow> rows;
    for (const CurveDisplay &d : predefinitionDisplays(*m_store, choice.group)) {
        CurveSettingsRow row;
        row.color = d.color;
        row.yMin = d.min;
        row.yMax = d.max;
        rows.append(row);
    }
    // withNames false: the curve and axis titles stay as they are, and only colours and ranges
    // change and are stored.
    apply(rows, false);
}

void CurveSettings::openDialog()
{
    // When the host reports that it opened the help file, the dialog does not open.
    if (m_host->openHelpFile(QStringLiteral("#GraphicSettings")))
        return;
    // The dialog's fields start with the first curve: nothing to set without one.
    evplot::QwtPlot *plot = m_host->plot();
    const CurveTable &table = m_host->curves();
    if (!plot || table.count() <= 0)
        return;

    QVector<GraphicSettingsDialog::Curve> curves;
    for (int i = 0; i < table.count(); ++i) {
        const evplot::QwtPlotCurve *c = table.curve(i);
        // Curve i sits on y axis i, so the dialog starts with that axis' current bounds. It gets 0
        // to 0 when the plot has no scale division for the axis.
        const QwtScaleDiv *div = plot->axisScaleDiv(i);
        curves.append({c->title().text(), c->pen().color(), div ? div->lowerBound() : 0.0,
                       div ? div->upperBound() : 0.0});
    }
    QStringList groups;
    if (m_store) {
        // Reloading before the list is built lets sets stored by other windows appear.
        reload();
        groups = groupNames(*m_store);
    }

    // m_dialog is a QPointer, so a dialog already destroyed leaves it null and the delete does
    // nothing.
    delete m_dialog;
    m_dialog = new GraphicSettingsDialog(m_host->window(), plot->title().text(), curves, groups);
    GraphicSettingsDialog *dialog = m_dialog;
    connect(dialog, &GraphicSettingsDialog::applyRequested, this, &CurveSettings::applyDialog);
    connect(dialog, &GraphicSettingsDialog::applyAndSaveRequested, this, &CurveSettings::applyDialogAndSave);
    connect(dialog, &GraphicSettingsDialog::closeRequested, this, &CurveSettings::closeDialog);
    connect(dialog, &GraphicSettingsDialog::predefinitionClicked, this, &CurveSettings::previewSet);
    connect(dialog, &GraphicSettingsDialog::deletePredefinitionRequested, this, &CurveSettings::deleteSet);
    // The dialog is modal. The slots connected above run while exec has not yet returned.
    dialog->exec();
}

// Pairs rows with curves by position. Extra rows are ignored and curves without a row stay as they
// are. curvesRestyled is called once, after all curves are done.
void CurveSettings::apply(const QVector<CurveSettingsRow> &rows, bool withNames)
{
    evplot::QwtPlot *plot = m_host->plot();
    const CurveTable &curves = m_host->curves();
    for (int i = 0; i < curves.count() && i < rows.size(); ++i) {
        const CurveSettingsRow &row = rows.at(i);
        const QColor color(row.color);
        const double yMin = row.yMin;
        const double yMax = row.yMax;
        // Only positions 0 to 9 hand their colour to setChannelColor; later curves still get the
        // pen and axis colour.
        if (i < 10)
            m_host->setChannelColor(i, row.color);
        applyCurveStyle(plot, i, curves.curve(i), color, yMin, yMax, withNames ? &row.name : nullptr,
                        curves.unit(i));
        // A calculated curve lives only in memory: nothing of it is stored.
        if (!curves.isTemporary(i))
            m_host->storeChannelStyle(curves.channel(i), row.color, withNames ? &row.name : nullptr, yMin, yMax);
    }
    m_host->curvesRestyled();
}

void CurveSettings::applyDialog()
{
    GraphicSettingsDialog *dialog = m_dialog;
    if (!dialog || !m_host->plot())
        return;
    applyDialogRows();
}

// Expects m_dialog to be set; every caller checks it first. The fields are stored before the rows
// are read from them. When reading fails, markClean is skipped, so the dialog still counts as
// changed.
bool CurveSettings::applyDialogRows()
{
    GraphicSettingsDialog *dialog = m_dialog;
    dialog->storeFields();
    QVector<CurveSettingsRow> rows;
    // A bound that cannot be read changes nothing, neither the plot nor the stored view.
    if (!dialog->readRows(m_host->curves().temporaryFlags(), &rows))
        return false;
    dialog->markClean();
    // The graphic's name is set before the curves are restyled.
    m_host->setGraphicName(dialog->graphicTitle());
    apply(rows, true);
    return true;
}

// The rows are read before the name prompt, so bad bounds never get as far as asking for a name.
// The rows are then applied through applyDialogRows, which reads them again, before the set is
// added and saved.
void CurveSettings::applyDialogAndSave()
{
    GraphicSettingsDialog *dialog = m_dialog;
    if (!dialog || !m_host->plot() || !m_store)
        return;
    // The bounds are checked before the name is asked for.
    QVector<CurveSettingsRow> rows;
    dialog->storeFields();
    if (!dialog->readRows(m_host->curves().temporaryFlags(), &rows))
        return;
    QString name;
    // The prompt repeats after an existing or empty name. Cancel leaves the plot and the store
    // untouched.
    for (;;) {
        bool ok = false;
        name = QInputDialog::getText(m_host->window(), tk("Tk:Evrin-Viewer:PREDEFINITION_NAME_TITLE"),
                                     tk("Tk:Evrin-Viewer:PREDEFINITION_NAME_LBL"), QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;
        // A name another window stored meanwhile is taken too.
        reload();
        const PredefinitionNameCheck check = checkPredefinitionName(*m_store, name);
        if (check == PredefinitionNameCheck::Ok)
            break;
        QMessageBox::information(m_host->window(), tk("Tk:INFO_TITLE"),
                                 tk(check == PredefinitionNameCheck::Exists ? "Tk:Evrin-Viewer:PREDEFINITION_NAME_EXISTS"
                                                                            : "Tk:Evrin-Viewer:PREDEFINITION_NAME_EMPTY"),
                                 QMessageBox::Ok);
    }
    name = cleanStoredName(name);

    if (!applyDialogRows())
        return;
    // The set stored is built from the rows read before the name prompt.
    addPredefinition(*m_store, name, rows);
    save();
}

void CurveSettings::closeDialog()
{
    GraphicSettingsDialog *dialog = m_dialog;
    if (!dialog)
        return;
    // The question asks whether to discard the edits. Yes closes without applying; No applies
    // first and closes only when that succeeds.
    if (dialog->m_graphicConfigChanged) {
        QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG"),
                        tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG_NOT_SAVED"), QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // "Discard?" - No keeps the edits by applying them.
        // Bounds that cannot be read keep the dialog open on the field.
        if (box.exec() == QMessageBox::No && !applyDialogRows())
            return;
    }
    dialog->close();
}

void CurveSettings::previewSet(QListWidgetItem *item)
{
    if (!m_dialog || !item || !m_store)
        return;
    // The set shown is the group whose name equals the clicked item's text.
    m_dialog->showPreview(predefinitionDisplays(*m_store, m_store->indexOfGroup(item->text())));
}

void CurveSettings::deleteSet(const QString &name)
{
    if (!m_store)
        return;
    const int g = m_store->indexOfGroup(name);
    // An unknown name changes nothing. Otherwise the group is removed and saved, and the save
    // rebuilds the menu and the dialog's list.
    if (g < 0)
        return;
    m_store->removeGroup(g);
    save();
}

void CurveSettings::showSets()
{
    // An existing menu is refilled in place. Only when there is none does the button get a newly
    // built menu.
    if (m_menu)
        fillMenu();
    else if (m_button)
        m_button->setMenu(buildMenu());
    if (m_dialog && m_store)
        m_dialog->setPredefinitionNames(groupNames(*m_store));
}

void CurveSettings::reload()
{
    // Unreadable now: the next save says why.
    const QStringList before = groupNames(*m_store);
    // Expects m_store to be set; every caller checks it. The menu and list are rebuilt only when
    // the reload succeeds and the group names differ. A failed reload keeps what is shown.
    if (m_store->reload() && groupNames(*m_store) != before)
        showSets();
}

bool CurveSettings::saveKeptChanges(QString *error)
{
    // True when there is no store, nothing is unsaved, or the save works. Otherwise false, with
    // the store's error string.
    if (!m_store || !m_store->hasUnsavedChanges() || m_store->save())
        return true;
    if (error)
        *error = m_store->errorString();
    return false;
}

void CurveSettings::save()
{
    // A failed save would lose the user's sets at exit: say so now.
    if (!m_store->save()) {
        // The file is as it was, or there is none where there was none.
        const char *what = QFileInfo::exists(m_store->path()) ? "Tk:Evrin-Viewer:PREDEFINITION_SAVE_FAILED"
                                                               : "Tk:Evrin-Viewer:PREDEFINITION_SAVE_NOT_MADE";
        QMessageBox::warning(m_host->window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk(what) + QLatin1Char(' ') + m_store->errorString(), QMessageBox::Ok);
    }
    // After a save the store holds the other windows' sets too.
    showSets();
}
