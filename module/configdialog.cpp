#include "module/configdialog.h"

#include "app/inisettings.h"
#include "app/regstrings.h"
#include "app/translation.h"
#include "module/cmcomlink.h"
#include "platform/serialport.h"

#include <QMessageBox>

ConfigDialog::ConfigDialog(const QString &baseFolderArgument, QWidget *parent)
    : QDialog(parent)
    , m_baseFolderArgument(baseFolderArgument)
{
    setFoldersFromBaseArgument(m_baseFolderArgument);
    // The serial link fails on its own thread; the box is shown here.
    connect(&comLinkMessages(), &ComLinkMessages::failed, this, &ConfigDialog::showLinkFailure, Qt::QueuedConnection);
    platform::setSerialPortSettingLookup(&ConfigDialog::serialDeviceSetting);
}

void ConfigDialog::showLinkFailure(const QString &call)
{
    QMessageBox::critical(this, translateText("Tk:Evrin-Viewer:ERROR_TITLE"), call.trimmed());
}

QString ConfigDialog::serialDeviceSetting(int portNumber)
{
    // "ComPortDevice<n>=/dev/ttyUSB0" in the settings file names the device of port n.
    if (!g_iniSettings)
        return QString();
    return g_iniSettings->value(QStringLiteral("ComPortDevice%1").arg(portNumber));
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::showDialog()
{
    show();
    raise();
}

void ConfigDialog::openWithFile(const QString &path)
{
    m_openedFile = path;
    setWindowFilePath(path);
}

void ConfigDialog::setFoldersFromBaseArgument(const QString &baseFolderArgument)
{
    if (baseFolderArgument.isEmpty())
        return;
    const int back = baseFolderArgument.lastIndexOf(QLatin1Char('\\'));
    const int slash = baseFolderArgument.lastIndexOf(QLatin1Char('/'));
    const int cut = qMax(back, slash);
    const QString folder = baseFolderArgument.left(cut + 1);
    // Keep the separator the argument uses, so a Windows path keeps its text.
    const bool windowsStyle = back > slash;

    struct Folder { CRegString *setting; const char *relative; };
    const Folder folders[] = {
        {&regDescriptionPath, "Config\\Description\\"},
        {&regImportDir, "Config\\WorkDir\\ImportDir\\"},
        {&regDIAExportDir, "Config\\WorkDir\\ExportDir\\DIADem"},
        {&regCSVExportDir, "Config\\WorkDir\\ExportDir\\CSV"},
        {&regASCExportDir, "Config\\WorkDir\\ExportDir\\ASC"},
        {&regConfigDir, "Config\\Parameter"},
        {&regEvrinConfigDir, "Config\\WorkDir\\CfgDir"},
        {&regLogDir, "Config\\LogFile"},
        {&regCNFDir, "Config\\LogFile"},
        {&regRegDir, "Config\\WorkDir\\ImportDir"},
    };
    for (const Folder &f : folders) {
        QString relative = QLatin1String(f.relative);
        if (!windowsStyle)
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        f.setting->setValue(folder + relative);
    }
}
