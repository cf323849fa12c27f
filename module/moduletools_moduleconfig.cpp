/*
 * Opens the module configuration dialog, from the menu action or with a configuration file. While
 * the dialog is shown the action stays disabled, and the dialog's rejected signal enables it again
 * through configDialogClosed.
 */
#include "module/moduletools.h"
#include "module/configdialog.h"

#include <QAction>

void ModuleTools::on_actionModuleConfiguration_triggered()
{
    // When the help file is shown instead, the dialog does not open.
    if (m_context.openHelpFile(QStringLiteral("#ModuleConfig")))
        return;
    // The dialog can be open only once: the action comes back when it closes.
    connect(m_configDialog, &QDialog::rejected, this, &ModuleTools::configDialogClosed, Qt::UniqueConnection);
    m_configDialog->showDialog();
    m_moduleConfigurationAction->setEnabled(false);
}

void ModuleTools::configDialogClosed()
{
    m_moduleConfigurationAction->setEnabled(true);
}

void ModuleTools::openConfigurationFile(const QString &path)
{
    m_moduleConfigurationAction->setEnabled(false);
    // UniqueConnection keeps repeated openings from connecting configDialogClosed more than once.
    connect(m_configDialog, &QDialog::rejected, this, &ModuleTools::configDialogClosed, Qt::UniqueConnection);
    m_configDialog->showDialog();
    // The file is handed over only after the dialog is shown.
    m_configDialog->openWithFile(path);
}
