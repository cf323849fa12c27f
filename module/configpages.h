#pragma once

#include <QDateTime>
#include <QMessageBox>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLCDNumber;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimeEdit;
class QTimer;
class ToMaX_Client;

// Shows a message box; tests put their own in place so nothing blocks.
using ConfigMessageHook = std::function<void(QMessageBox::Icon, const QString &title, const QString &text)>;
void showConfigMessage(const ConfigMessageHook &hook, QWidget *parent, QMessageBox::Icon icon, const QString &title,
                       const QString &text);

// Runs the work (a module exchange, which may take seconds) on a thread of
// its own and returns when it is done. Meanwhile the windows are drawn and
// timers run; user input waits until the end, so nothing can pull the client
// away under the work.
void runModuleWork(const std::function<void()> &work);
// True while runModuleWork runs.
bool moduleWorkRunning();

// First page: the module signature and its global parameters. The dialog
// fills, enables and reads the fields.
class MainConfigurationPage : public QWidget
{
public:
    MainConfigurationPage();
    ~MainConfigurationPage() override;

    QLineEdit *m_signatureEdit;
    QComboBox *m_measureModeCombo;
    QComboBox *m_measureSpeedCombo;
    QLineEdit *m_extAveEdit;
    QComboBox *m_canBaudrateCombo;
    QComboBox *m_extendedCombo;
    QComboBox *m_canTermCombo;

    QLineEdit *m_canBaseIdEdit;
    QLineEdit *m_resToEdit;
    QLineEdit *m_stDelayEdit;
    QLineEdit *m_cbResetEdit;
    QLineEdit *m_altTempEdit;
    QComboBox *m_canModeCombo;
    // Grid rows: first and second field.
    QLineEdit *m_chargeIdFirst, *m_chargeIdSecond;
    QLineEdit *m_dischargeIdFirst, *m_dischargeIdSecond;
    QLineEdit *m_balanceIdFirst, *m_balanceIdSecond;
    QLineEdit *m_fdRomFirst, *m_fdRomSecond;
    QLineEdit *m_fdCalibFirst, *m_fdCalibSecond;

    QComboBox *m_currStateCombo;
    QLineEdit *m_csHighLowFirst, *m_csHighLowSecond;
    QLineEdit *m_csToFirst, *m_csToSecond;
    QLineEdit *m_csMinMaxFirst, *m_csMinMaxSecond;
    QComboBox *m_fastEnableCombo;
    QComboBox *m_fastSpeedCombo;
    QLineEdit *m_fastDurationEdit;
    QLineEdit *m_fastStartLevelEdit;
    QComboBox *m_fastStartDirCombo;
    QLineEdit *m_fastStopLevelEdit;
    QComboBox *m_fastStopDirCombo;

private:
    QGroupBox *m_firstBox;
};

// One measuring channel's tab; I, A and B differ in the title and the
// initial "CAN ID Lo" text.
class ChannelTab : public QWidget
{
public:
    ChannelTab(const QString &title, const QString &canIdLow);
    // Titles and labels from the language file.
    void translate(const char *titleKey);

    QGroupBox *m_box;
    QLabel *m_pathLabel, *m_deltaModeLabel, *m_autorangeLabel, *m_deltaLabel, *m_canIdHiLabel, *m_nPartLabel,
        *m_canIdLoLabel;
    QComboBox *m_pathCombo;
    QComboBox *m_deltaModeCombo;
    QComboBox *m_autorangeCombo;
    QLineEdit *m_deltaEdit;
    QLineEdit *m_canIdHiEdit;
    QLineEdit *m_nPartEdit;
    QLineEdit *m_canIdLoEdit;
};

class ChannelI : public ChannelTab
{
public:
    ChannelI();
};
class ChannelA : public ChannelTab
{
public:
    ChannelA();
};
class ChannelB : public ChannelTab
{
public:
    ChannelB();
};

class Comments : public QWidget
{
public:
    Comments();
    QLabel *m_label;
    QTextEdit *m_textEdit;
};

// Second page: the three channel tabs and the comment.
class ChannelsConfigurationPage : public QWidget
{
public:
    explicit ChannelsConfigurationPage(QWidget *parent = nullptr);
    ~ChannelsConfigurationPage() override;
    void setChannelI(ChannelI *tab) { m_channelI = tab; }
    void setChannelA(ChannelA *tab) { m_channelA = tab; }
    void setChannelB(ChannelB *tab) { m_channelB = tab; }
    void setComments(Comments *tab) { m_comments = tab; }
    void buildTabs();
    QTabWidget *tabs() const { return m_tabs; }

private:
    ChannelI *m_channelI = nullptr;
    ChannelA *m_channelA = nullptr;
    ChannelB *m_channelB = nullptr;
    Comments *m_comments = nullptr;
    QTabWidget *m_tabs = nullptr;
};

// Third page: the COM port, the PC clock and setting the module's clock.
class TimeConfigurationPage : public QWidget
{
    Q_OBJECT
public:
    TimeConfigurationPage();
    ~TimeConfigurationPage() override;

    // Writes the seven BCD clock fields, then the set-time command. True only
    // when every write and the command were confirmed.
    bool setModuleTime(const QDateTime &dt);

    // "now" of the PC; tests put a fixed time in place.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setMessageHook(ConfigMessageHook hook) { m_messageHook = std::move(hook); }
    // Called instead of a message of its own when the module's port went away
    // during a setting.
    void setLinkLostHandler(std::function<void()> handler) { m_linkLost = std::move(handler); }
    // The module-time display and the text it shows.
    void showModuleTime(const QString &text);
    QString moduleTimeText() const { return m_moduleTimeText; }

    QLineEdit *m_comPortEdit;
    QDateEdit *m_dateEdit;
    QTimeEdit *m_timeEdit;
    QPushButton *m_setFromCalendarButton;
    QLCDNumber *m_moduleTimeLcd;
    QPushButton *m_setFromCurrentTimeButton;
    QLCDNumber *m_currentTimeLcd;
    QPushButton *m_resetButton;
    // Not owned: the dialog's client while a module is connected, else null.
    ToMaX_Client *m_client = nullptr;

public slots:
    void setFromCalendar();
    void setFromCurrentTime();

private slots:
    void showTime();
    void reset();

private:
    QTimer *m_timer;
    QString m_moduleTimeText;
    std::function<QDateTime()> m_now;
    ConfigMessageHook m_messageHook;
    std::function<void()> m_linkLost;
};

// The BCD byte of v as the decimal text of a signed 8-bit number.
QString toBcdText(int v);

// Fourth page: fixed help texts.
class InformationPage : public QWidget
{
public:
    InformationPage();
};
