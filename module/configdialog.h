#pragma once

#include <QDialog>
#include <QString>

// The logger configuration dialog. One object lives from start-up to the main
// window's destructor; it stays hidden until the module configuration opens.
class ConfigDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConfigDialog(const QString &baseFolderArgument, QWidget *parent = nullptr);
    ~ConfigDialog() override;

    QString baseFolderArgument() const { return m_baseFolderArgument; }

    // With a base folder argument the module's folders lie beside it: the
    // argument up to and including its last separator, then each folder's
    // relative name. An empty argument changes nothing.
    static void setFoldersFromBaseArgument(const QString &baseFolderArgument);

    // The device the settings name for a port number; empty when none.
    static QString serialDeviceSetting(int portNumber);
    // Shows the dialog at its first page.
    void showDialog();
    // Opens a module parameter file without a connected module. For now the
    // dialog only keeps the file; its pages come with the module's features.
    void openWithFile(const QString &path);
    QString openedFile() const { return m_openedFile; }

private:
    void showLinkFailure(const QString &call);

    QString m_baseFolderArgument;
    QString m_openedFile;
};
