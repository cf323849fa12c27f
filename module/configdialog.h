#pragma once

#include "module/configpages.h"
#include "platform/serialport.h"

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

class CRegString;
class IniSettings;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class ToMaX_Client;

// The logger configuration. The object itself stays hidden: it owns a
// separate window with the four pages and the button row, and is the
// receiver of all of the window's slots and the parent of its boxes. One
// object lives from start-up to the main window's destructor.
class ConfigDialog : public QDialog
{
    Q_OBJECT
public:
    // settings: the program's (the chosen description folder, the devices of
    // the serial ports); may be null.
    ConfigDialog(const QString &baseFolderArgument, IniSettings *settings, QWidget *parent = nullptr);
    ~ConfigDialog() override;

    QString baseFolderArgument() const { return m_baseFolderArgument; }

    // With a base folder argument the module's folders lie beside it: the
    // argument up to and including its last separator, then each folder's
    // relative name. An empty argument changes nothing.
    static void setFoldersFromBaseArgument(const QString &baseFolderArgument);

    // The device the settings name for a port number; empty when none.
    static QString serialDeviceSetting(const IniSettings *settings, int portNumber);
    // The message for a serial device that did not open: the system's reason
    // and, when the user lacks the group for serial devices, what to do.
    static QString serialOpenFailureText(const platform::SerialOpenFailure &failure, const QString &device, int port);

    // Selects the first page and shows the window.
    void showDialog();
    // Opens a module configuration file in place of a module.
    void openWithFile(const QString &path);
    QString openedFile() const { return m_filePath; }
    QDialog *dialogWindow() const { return m_window; }

    // Message boxes go here instead when set (tests).
    void setMessageHook(ConfigMessageHook hook);

    static int connectClient(ToMaX_Client *client, int port, const QStringList &descriptionFolders);
    // Makes folder the first place searched for description files, kept in
    // the settings; an empty folder goes back to the default places.
    void setDescriptionFolder(const QString &folder);
    // A clock field's BCD value text to its number.
    static int parameterByte(const char *text);
    // Every non-zero byte, in order, one character each.
    static QString textFromBytes(const char *bytes, int length);
    // The variant of a module signature (1, 2, 4, 6 to 10, else 11).
    static int variantOfSignature(unsigned signature);

    bool writeCommentToFile(const QString &text, ToMaX_Client *client, int offset, int length);
    void readCommentFromFile(ToMaX_Client *client, int offset, int length);
    // Reads and shows the module clock; false (and nothing shown as the
    // module's time) when the module did not answer.
    bool readModuleClock();
    void openParameterFile(const QString &path);
    bool loadDescriptionForFile();
    // Why the file cannot be taken as a module configuration (empty when it can).
    static QString configFileProblem(const QString &path);
    // Why the loaded description does not fit: for a file, the fields of the
    // pages; for a module, the clock. Empty when it fits.
    QString descriptionProblem(bool forFile) const;
    void resetClockDisplay();
    void parametersToWidgets();
    bool widgetsToParameters();
    // The refusal of the first number field (decimal or hexadecimal) that
    // cannot be taken, which gets the focus; empty when all can.
    QString numberFieldRefusal();
    void enableWidgetsForVariant(bool enable);

    bool showComboParameter(ToMaX_Client *client, const QString &group, const QString &name, QComboBox *field);
    bool showRangedParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field);
    bool showParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field);
    bool storeComboParameter(ToMaX_Client *client, const QString &group, const QString &name, QComboBox *field);
    bool storeRangedParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field);
    bool storeParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field);

public slots:
    void changePage(QListWidgetItem *current, QListWidgetItem *previous);
    void closeConfigDialog();
    void OnButtonDisconnect();
    void openFile();
    // Asks for the folder of the description files (setDescriptionFolder).
    void chooseDescriptionFolder();
    void saveFile();
    void resetAll();
    void connectModule();

public:
    QDialog *m_window = nullptr;
    InformationPage *m_informationPage = nullptr;
    MainConfigurationPage *m_mainPage = nullptr;
    ChannelsConfigurationPage *m_channelsPage = nullptr;
    TimeConfigurationPage *m_timePage = nullptr;
    ChannelI *m_channelI = nullptr;
    ChannelA *m_channelA = nullptr;
    ChannelB *m_channelB = nullptr;
    Comments *m_comments = nullptr;
    QListWidget *m_pageList = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    int m_moduleVariant = 10;
    QListWidgetItem *m_mainItem = nullptr;
    QListWidgetItem *m_channelsItem = nullptr;
    QListWidgetItem *m_timeItem = nullptr;
    QListWidgetItem *m_infoItem = nullptr;
    ToMaX_Client *m_client = nullptr;
    int m_moduleLoaded = 0;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_connectButton = nullptr;
    QPushButton *m_disconnectButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_descriptionFolderButton = nullptr;
    QString m_filePath;

private:
    // Brings the field's page and tab to the front and gives it the focus.
    void showField(QLineEdit *edit);
    void showLinkFailure(const QString &call);
    void linkLost(quintptr link, const QString &device, const QString &call);
    // The port gone: one message, the link closed, the dialog disconnected.
    void reportLinkLost();
    // "3 (/dev/ttyUSB0)": the port as the user named it, and its device.
    QString portDescription() const;
    void refuseFile(const QString &path, const QString &reason);
    QString describeConnectFailure(int result, int lastError) const;
    // Loaded from the file, the fields that were read; only these are written back.
    QSet<QWidget *> m_readFields;
    QString m_fileProblem;
    // Parameters the last save could not write.
    QStringList m_notWritten;
    int m_port = 0;
    QString m_portDevice;
    void createIcons();
    void message(QMessageBox::Icon icon, const char *titleKey, const QString &text);

    QString m_baseFolderArgument;
    IniSettings *m_settings = nullptr;
    ConfigMessageHook m_messageHook;
    bool m_closing = false;
};
