// The module side's state, its settings and the hand-over from the import.
#include "module/moduletools.h"

#include "core/inisettings.h"
#include "module/configdialog.h"
#include "recording/ui/importflow.h"

// The dialog is created without a Qt parent; the destructor deletes it.
ModuleTools::ModuleTools(const AppContext &context, ImportFlow *importFlow, const QString &baseFolderArgument,
                         QAction *moduleConfigurationAction, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_importFlow(importFlow)
    , m_moduleConfigurationAction(moduleConfigurationAction)
    , m_configDialog(new ConfigDialog(baseFolderArgument, context.settings))
{
    // An import that ended well with card preparation asked for starts formatting the card its log
    // came from.
    connect(m_importFlow, &ImportFlow::prepareCardAfterImport, this, &ModuleTools::prepareCardAfterImport);
}

ModuleTools::~ModuleTools()
{
    delete m_configDialog;
}

void ModuleTools::readSettings()
{
    // A missing or non-numeric value gives 0, which matches no device model id, so no box starts
    // checked in the device dialog.
    m_evrinRecSelected = m_context.settings->value(QStringLiteral("EvrinRecSelected")).toInt(nullptr, 10);
}

void ModuleTools::writeSettings() const
{
    m_context.settings->setNumberValue(QStringLiteral("EvrinRecSelected"), m_evrinRecSelected);
}

void ModuleTools::prepareCardAfterImport()
{
    // Set before formatting, so cardPrepared skips the explorer refresh; endCard clears it again
    // on any ending other than Ready.
    m_prepareAfterImport = true;
    startAutomaticFormatting();
}
