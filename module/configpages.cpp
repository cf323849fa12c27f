/*
 * Builds the widgets of the logger configuration pages and holds two helpers they share: message
 * boxes that can be routed to a hook, and module work run on a worker thread while the GUI waits.
 * The page constructors create their fields disabled and filled with default texts.
 * ChannelsConfigurationPage starts empty and lays out, in buildTabs, the tabs it finds in its
 * members. TimeConfigurationPage refreshes the current time every second. It writes a chosen time
 * to a connected module as BCD parameter values, one per field, then sends the set-time command
 * and reports the outcome in a single message.
 */
#include "module/configpages.h"

#include "core/regstrings.h"
#include "core/numberfield.h"
#include "core/translation.h"
#include "module/tomax_client.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

// With a hook set, the hook alone gets the icon, title and text and no box appears. Otherwise a
// modal box with one Ok button runs to its end, so the call returns only after the user closes it.
void showConfigMessage(const ConfigMessageHook &hook, QWidget *parent, QMessageBox::Icon icon, const QString &title,
                       const QString &text)
{
    if (hook) {
        hook(icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

namespace {
// Counts runModuleWork calls under way. A call made from inside another call's event loop raises
// it again, so moduleWorkRunning stays true until every call has returned.
std::atomic<int> g_moduleWork{0};
}

// Runs work on a new thread while the caller waits in a local event loop with the wait cursor
// shown. The loop still delivers timers and paint events but no user input. Work is called on the
// other thread, so it must not touch widgets. Anything it captures by reference stays valid,
// because the thread is joined before this returns.
void runModuleWork(const std::function<void()> &work)
{
    ++g_moduleWork;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    // The connection is queued, so the quit reaches the loop as an event even if the thread ends
    // before exec starts; the loop cannot miss it.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application quits: the work still ends first.
    thread->wait();
    delete thread;
    QApplication::restoreOverrideCursor();
    --g_moduleWork;
}

bool moduleWorkRunning()
{
    return g_moduleWork.load() > 0;
}

namespace {

// Shown on the module clock while no module time is known; reset puts it back.
const char *const NO_MODULE_TIME = "0000-00-00 --:--:--";

// Every field made here starts disabled, with the given width and a fixed height of 23.
QLineEdit *makeEdit(const QString &text, int width)
{
    auto *e = new QLineEdit(text);
    e->setFixedSize(width, 23);
    e->setEnabled(false);
    return e;
}

QComboBox *makeCombo()
{
    auto *c = new QComboBox;
    c->setEnabled(false);
    return c;
}

// The label is the field's buddy: a refused number names its field by it.
void addLabelled(QVBoxLayout *column, const char *key, QWidget *field)
{
    auto *label = new QLabel(translateText(key));
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
}

// Two fields share one label, which is not a buddy of either. Each therefore gets an accessible
// name built from the label's name with " (1)" or " (2)" appended, so a refusal can tell the two
// halves apart.
void addGridRow(QGridLayout *grid, int row, const char *key, QLineEdit **first, QLineEdit **second,
                const char *firstText, const char *secondText)
{
    *first = makeEdit(QString::fromLatin1(firstText), 75);
    *second = makeEdit(QString::fromLatin1(secondText), 75);
    const QString name = numberfield::nameOfLabel(translateText(key));
    (*first)->setAccessibleName(name + QStringLiteral(" (1)"));
    (*second)->setAccessibleName(name + QStringLiteral(" (2)"));
    grid->addWidget(new QLabel(translateText(key)), row, 0);
    grid->addWidget(*first, row, 1);
    grid->addWidget(*second, row, 2);
}

} // namespace

// Three group boxes side by side: general measuring and CAN settings, the CAN IDs and delays, and
// the current-state and fast-measuring settings. Number fields are pre-filled with default texts,
// and combo boxes start empty.
MainConfigurationPage::MainConfigurationPage()
{
    m_firstBox = new QGroupBox(translateText("Tk:Evrin-Viewer:BUTTON_MAIN_CONFIG"));
    auto *c1 = new QVBoxLayout(m_firstBox);
    addLabelled(c1, "Tk:EvrinToolBox:MODSEL_SIGNATURE", m_signatureEdit = makeEdit(QString(), 250));
    addLabelled(c1, "Tk:Tokens:Measure_Mode", m_measureModeCombo = makeCombo());
    addLabelled(c1, "Tk:Tokens:Measure_Speed", m_measureSpeedCombo = makeCombo());
    addLabelled(c1, "Tk:Tokens:EXT_AVE", m_extAveEdit = makeEdit(QString(), 250));
    addLabelled(c1, "Tk:Tokens:CAN_Baudrate", m_canBaudrateCombo = makeCombo());
    addLabelled(c1, "Tk:Tokens:Extended", m_extendedCombo = makeCombo());
    addLabelled(c1, "Tk:Tokens:CAN_TERM", m_canTermCombo = makeCombo());

    auto *box2 = new QGroupBox;
    auto *b2 = new QVBoxLayout(box2);
    auto *c2 = new QVBoxLayout;
    addLabelled(c2, "Tk:Tokens:CAN_BASEID", m_canBaseIdEdit = makeEdit(QStringLiteral("0x0700"), 150));
    addLabelled(c2, "Tk:Evrin-Viewer:RES_TO", m_resToEdit = makeEdit(QStringLiteral("0"), 150));
    addLabelled(c2, "Tk:Evrin-Viewer:ST_DELAY", m_stDelayEdit = makeEdit(QStringLiteral("0"), 150));
    addLabelled(c2, "Tk:Evrin-Viewer:CB_RESET", m_cbResetEdit = makeEdit(QStringLiteral("0"), 150));
    addLabelled(c2, "Tk:Evrin-Viewer:ALT_TEMP", m_altTempEdit = makeEdit(QStringLiteral("0"), 150));
    addLabelled(c2, "Tk:Evrin-Viewer:CAN_MODE", m_canModeCombo = makeCombo());
    auto *g2 = new QGridLayout;
    addGridRow(g2, 0, "Tk:Evrin-Viewer:CHARGE_ID", &m_chargeIdFirst, &m_chargeIdSecond, "0x0000", "0x0721");
    addGridRow(g2, 1, "Tk:Evrin-Viewer:DISCHARGE_ID", &m_dischargeIdFirst, &m_dischargeIdSecond, "0x0000", "0x0722");
    addGridRow(g2, 2, "Tk:Evrin-Viewer:BALANCE_ID", &m_balanceIdFirst, &m_balanceIdSecond, "0x0000", "0x0723");
    addGridRow(g2, 3, "Tk:Evrin-Viewer:FD_ROM", &m_fdRomFirst, &m_fdRomSecond, "0x0000", "0x0724");
    addGridRow(g2, 4, "Tk:Evrin-Viewer:FD_CALIB", &m_fdCalibFirst, &m_fdCalibSecond, "0x0000", "0x0725");
    b2->addLayout(c2);
    b2->addLayout(g2);

    auto *box3 = new QGroupBox;
    auto *b3 = new QVBoxLayout(box3);
    auto *c3a = new QVBoxLayout;
    addLabelled(c3a, "Tk:Evrin-Viewer:CURR_STATE", m_currStateCombo = makeCombo());
    auto *g3 = new QGridLayout;
    addGridRow(g3, 0, "Tk:Evrin-Viewer:CS_HIGH_LOW", &m_csHighLowFirst, &m_csHighLowSecond, "0x000100", "0x0000010");
    addGridRow(g3, 1, "Tk:Evrin-Viewer:CS_TO", &m_csToFirst, &m_csToSecond, "100", "300");
    addGridRow(g3, 2, "Tk:Evrin-Viewer:CS_MIN_MAX", &m_csMinMaxFirst, &m_csMinMaxSecond, "1", "10");
    auto *c3b = new QVBoxLayout;
    addLabelled(c3b, "Tk:Evrin-Viewer:FAST_ENABLE", m_fastEnableCombo = makeCombo());
    addLabelled(c3b, "Tk:Evrin-Viewer:FAST_SPEED", m_fastSpeedCombo = makeCombo());
    addLabelled(c3b, "Tk:Evrin-Viewer:FAST_DURATION", m_fastDurationEdit = makeEdit(QStringLiteral("600"), 150));
    addLabelled(c3b, "Tk:Evrin-Viewer:FAST_START_LEVEL", m_fastStartLevelEdit = makeEdit(QStringLiteral("-1000"), 75));
    addLabelled(c3b, "Tk:Evrin-Viewer:FAST_START_DIR", m_fastStartDirCombo = makeCombo());
    addLabelled(c3b, "Tk:Evrin-Viewer:FAST_STOP_LEVEL", m_fastStopLevelEdit = makeEdit(QStringLiteral("5000"), 75));
    addLabelled(c3b, "Tk:Evrin-Viewer:FAST_STOP_DIR", m_fastStopDirCombo = makeCombo());
    b3->addLayout(c3a);
    b3->addLayout(g3);
    b3->addLayout(c3b);

    // The layout is installed on the page itself; the trailing stretch keeps the three boxes
    // packed to the left.
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_firstBox);
    row->addWidget(box2);
    row->addWidget(box3);
    row->addStretch(1);
}

MainConfigurationPage::~MainConfigurationPage() = default;

// Titles and labels are fixed English texts until translate replaces them. The default text of the
// low CAN ID field comes from each channel's constructor. Only the four line edits get buddies;
// the three combo boxes keep plain labels.
ChannelTab::ChannelTab(const QString &title, const QString &canIdLow)
{
    auto *column = new QVBoxLayout(this);
    m_box = new QGroupBox(title);
    m_box->setMaximumWidth(320);
    auto *c1 = new QVBoxLayout(m_box);
    c1->addWidget(m_pathLabel = new QLabel(QStringLiteral("Path:")));
    c1->addWidget(m_pathCombo = makeCombo());
    c1->addWidget(m_deltaModeLabel = new QLabel(QStringLiteral("Delta Mode:")));
    c1->addWidget(m_deltaModeCombo = makeCombo());
    c1->addWidget(m_autorangeLabel = new QLabel(QStringLiteral("Autorange:")));
    c1->addWidget(m_autorangeCombo = makeCombo());

    auto *box2 = new QGroupBox;
    box2->setMaximumWidth(320);
    auto *r2 = new QHBoxLayout(box2);
    r2->addWidget(m_deltaLabel = new QLabel(QStringLiteral("Delta:")));
    r2->addWidget(m_deltaEdit = makeEdit(QString(), 75));
    m_deltaLabel->setBuddy(m_deltaEdit);
    r2->addWidget(m_canIdHiLabel = new QLabel(QStringLiteral("CAN ID Hi:")));
    r2->addWidget(m_canIdHiEdit = makeEdit(QStringLiteral("0x0000"), 75));
    m_canIdHiLabel->setBuddy(m_canIdHiEdit);

    auto *box3 = new QGroupBox;
    box3->setMaximumWidth(320);
    auto *r3 = new QHBoxLayout(box3);
    r3->addWidget(m_nPartLabel = new QLabel(QStringLiteral("N Part:")));
    r3->addWidget(m_nPartEdit = makeEdit(QString(), 75));
    m_nPartLabel->setBuddy(m_nPartEdit);
    r3->addWidget(m_canIdLoLabel = new QLabel(QStringLiteral("CAN ID Lo:")));
    r3->addWidget(m_canIdLoEdit = makeEdit(canIdLow, 75));
    m_canIdLoLabel->setBuddy(m_canIdLoEdit);

    column->addWidget(m_box);
    column->addWidget(box2);
    column->addWidget(box3);
    column->addStretch(1);
}

// Replaces the constructor's English texts with translations; titleKey changes only the box title,
// and the labels use the same keys for every channel.
void ChannelTab::translate(const char *titleKey)
{
    m_box->setTitle(translateText(titleKey));
    m_pathLabel->setText(translateText("Tk:Evrin-Viewer:PATH"));
    m_deltaModeLabel->setText(translateText("Tk:Evrin-Viewer:DELTA_MODE"));
    m_autorangeLabel->setText(translateText("Tk:Evrin-Viewer:AUTORANGE"));
    m_deltaLabel->setText(translateText("Tk:Evrin-Viewer:MENU_DELTA"));
    m_canIdHiLabel->setText(translateText("Tk:Evrin-Viewer:CAN_ID_HI"));
    m_nPartLabel->setText(translateText("Tk:Evrin-Viewer:N_PART"));
    m_canIdLoLabel->setText(translateText("Tk:Evrin-Viewer:CAN_ID_LO"));
}

// The three channel tabs differ only in box title and default low CAN ID text.
ChannelI::ChannelI() : ChannelTab(QStringLiteral("Channel I Configuration"), QStringLiteral("0x072D")) {}
ChannelA::ChannelA() : ChannelTab(QStringLiteral("Channel A Configuration"), QStringLiteral("0x0772")) {}
ChannelB::ChannelB() : ChannelTab(QStringLiteral("Channel B Configuration"), QStringLiteral("0x0720")) {}

Comments::Comments()
{
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_label = new QLabel(QStringLiteral("Max. 80 character")));
    column->addWidget(m_textEdit = new QTextEdit);
    column->addStretch(1);
}

ChannelsConfigurationPage::ChannelsConfigurationPage(QWidget *parent) : QWidget(parent) {}

ChannelsConfigurationPage::~ChannelsConfigurationPage()
{
    // The tab widget took the tabs as children; delete them before it goes so
    // that each is deleted once.
    delete m_channelI;
    delete m_channelA;
    delete m_channelB;
    delete m_comments;
}

// First retitles each tab that is set, then adds it to a new tab widget. A null member is left
// out, so there can be fewer than four tabs. This is meant for one call after the members are set,
// because this widget can hold only one layout.
void ChannelsConfigurationPage::buildTabs()
{
    if (m_channelI)
        m_channelI->translate("Tk:Evrin-Viewer:CHANNEL_I_CONF");
    if (m_channelA)
        m_channelA->translate("Tk:Evrin-Viewer:CHANNEL_A_CONF");
    if (m_channelB)
        m_channelB->translate("Tk:Evrin-Viewer:CHANNEL_B_CONF");
    if (m_comments)
        m_comments->m_label->setText(translateText("Tk:Evrin-Viewer:CHARACTER"));
    // m_tabs stays null until this point.
    m_tabs = new QTabWidget;
    if (m_channelI)
        m_tabs->addTab(m_channelI, translateText("Tk:Evrin-Viewer:CHANNEL_I"));
    if (m_channelA)
        m_tabs->addTab(m_channelA, translateText("Tk:Evrin-Viewer:CHANNEL_A"));
    if (m_channelB)
        m_tabs->addTab(m_channelB, translateText("Tk:Evrin-Viewer:CHANNEL_B"));
    if (m_comments)
        m_tabs->addTab(m_comments, translateText("Tk:Evrin-Viewer:COMMENT"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_tabs);
}

// Packs the tens digit into the high nibble and the units into the low nibble, then gives the
// byte's signed reading as text. For example, 59 gives t=5 and b=0x59=89, shown as "89". For 99,
// b=0x99=153, shown as "-103".
QString toBcdText(int v)
{
    const int t = v / 10;
    const int b = ((t * 16) + (v - 10 * t)) & 0xFF;
    return QString::number(static_cast<int>(static_cast<int8_t>(static_cast<uint8_t>(b))));
}

// All current-time reads go through m_now, so the display and setFromCurrentTime share one clock.
TimeConfigurationPage::TimeConfigurationPage()
    : m_now([] { return QDateTime::currentDateTime(); })
{
    auto *comBox = new QGroupBox(translateText("Tk:Evrin-Viewer:COM_PORT"));
    auto *calendarBox = new QGroupBox(translateText("Tk:Evrin-Viewer:CALENDAR"));
    auto *moduleBox = new QGroupBox(translateText("Tk:Evrin-Viewer:MOD_TIME"));
    auto *currentBox = new QGroupBox(translateText("Tk:Evrin-Viewer:CURR_TIME"));
    for (QGroupBox *b : {comBox, calendarBox, moduleBox, currentBox})
        b->setMaximumWidth(320);

    // Pre-filled with the stored value of regOnLineComPort.
    m_comPortEdit = new QLineEdit(regOnLineComPort.getValue());
    m_comPortEdit->setFixedSize(150, 23);
    auto *comRow = new QHBoxLayout(comBox);
    comRow->addWidget(new QLabel(translateText("Tk:Evrin-Viewer:COM_PORT")));
    comRow->addWidget(m_comPortEdit);

    m_dateEdit = new QDateEdit(QDate::currentDate());
    m_dateEdit->setCalendarPopup(true);
    auto *calendar = new QCalendarWidget;
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateEditEnabled(true);
    calendar->setGridVisible(true);
    calendar->setMaximumWidth(300);
    m_dateEdit->setCalendarWidget(calendar);
    m_timeEdit = new QTimeEdit(QTime::currentTime());
    auto *calendarColumn = new QVBoxLayout(calendarBox);
    calendarColumn->addWidget(m_dateEdit);
    calendarColumn->addWidget(m_timeEdit);

    // Both set buttons start disabled; setModuleTime checks the connection again anyway.
    m_setFromCalendarButton = new QPushButton(translateText("Tk:Evrin-Viewer:SET_FROM_CALENDAR"));
    m_setFromCalendarButton->setEnabled(false);
    connect(m_setFromCalendarButton, &QPushButton::clicked, this, &TimeConfigurationPage::setFromCalendar);
    // Nineteen digits hold exactly "yyyy-MM-dd hh:mm:ss".
    m_moduleTimeLcd = new QLCDNumber(19);
    m_moduleTimeLcd->setFixedSize(300, 50);
    m_moduleTimeLcd->setSegmentStyle(QLCDNumber::Flat);
    QPalette red = m_moduleTimeLcd->palette();
    // Red is set only for the Active color group, so other states keep the palette's own colour.
    red.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
    m_moduleTimeLcd->setPalette(red);
    showModuleTime(QString::fromLatin1(NO_MODULE_TIME));
    m_setFromCurrentTimeButton = new QPushButton(translateText("Tk:Evrin-Viewer:SET_FROM_CURR_TIME"));
    m_setFromCurrentTimeButton->setEnabled(false);
    connect(m_setFromCurrentTimeButton, &QPushButton::clicked, this, &TimeConfigurationPage::setFromCurrentTime);
    auto *moduleColumn = new QVBoxLayout(moduleBox);
    moduleColumn->addWidget(m_setFromCalendarButton);
    moduleColumn->addWidget(m_moduleTimeLcd);
    moduleColumn->addWidget(m_setFromCurrentTimeButton);

    m_currentTimeLcd = new QLCDNumber(19);
    m_currentTimeLcd->setFixedSize(300, 50);
    m_currentTimeLcd->setSegmentStyle(QLCDNumber::Flat);
    QPalette black = m_currentTimeLcd->palette();
    black.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    m_currentTimeLcd->setPalette(black);
    auto *currentColumn = new QVBoxLayout(currentBox);
    currentColumn->addWidget(m_currentTimeLcd);

    m_resetButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_RESET"));
    m_resetButton->setMaximumWidth(320);
    connect(m_resetButton, &QPushButton::clicked, this, &TimeConfigurationPage::reset);

    auto *page = new QVBoxLayout(this);
    page->addWidget(comBox);
    page->addWidget(calendarBox);
    page->addWidget(moduleBox);
    page->addWidget(currentBox);
    page->addWidget(m_resetButton);
    page->addStretch(1);

    // Ticks each second; the direct call fills the display at once instead of after the first
    // tick.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &TimeConfigurationPage::showTime);
    m_timer->start(1000);
    showTime();
}

TimeConfigurationPage::~TimeConfigurationPage() = default;

void TimeConfigurationPage::showTime()
{
    m_currentTimeLcd->display(m_now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void TimeConfigurationPage::showModuleTime(const QString &text)
{
    // The text is kept in m_moduleTimeText as well as shown, so the module time on display can be
    // read back.
    m_moduleTimeText = text;
    m_moduleTimeLcd->display(text);
}

void TimeConfigurationPage::reset()
{
    showModuleTime(QString::fromLatin1(NO_MODULE_TIME));
}

// The date and time fields are joined into one text and parsed back. The display changes only when
// setModuleTime reports success, so it never shows a time the module refused.
void TimeConfigurationPage::setFromCalendar()
{
    const QString text = m_dateEdit->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                         + m_timeEdit->time().toString(QStringLiteral("hh:mm:ss"));
    if (setModuleTime(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"))))
        showModuleTime(text);
}

void TimeConfigurationPage::setFromCurrentTime()
{
    // Formatting and reparsing drops the milliseconds, so the module is sent the same whole second
    // that is then shown.
    const QString text = m_now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (setModuleTime(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"))))
        showModuleTime(text);
}

// The steps run in a fixed order: connection check, year check, then on the worker each field
// written in turn and finally the command. Writing stops at the first refused field, and the
// command is not sent after a refusal. Afterwards a lost link wins over a refused field, which
// wins over the command result. True only when the command returned 0.
bool TimeConfigurationPage::setModuleTime(const QDateTime &dt)
{
    const QString errorTitle = translateText("Tk:Evrin-Viewer:ERROR_TITLE");
    // Without a connected module nothing is sent; the set buttons are only
    // enabled while one is.
    if (!m_client || !m_client->Connected) {
        showConfigMessage(m_messageHook, this, QMessageBox::Critical, errorTitle,
                          translateText("Tk:Evrin-Viewer:SET_TIME_CONNECT_ERROR"));
        return false;
    }
    int year = dt.date().year();
    // The module keeps two BCD digits of the year.
    if (!dt.isValid() || year < 2000 || year > 2099) {
        showConfigMessage(m_messageHook, this, QMessageBox::Warning, translateText("Tk:Evrin-Viewer:WARNING_TITLE"),
                          translateText("Tk:Evrin-Viewer:SET_TIME_YEAR_RANGE"));
        return false;
    }
    year -= 2000;
    // Shifts to Sunday 1 through Saturday 7: Monday gives 1 % 7 + 1 = 2, and Sunday gives 7 % 7 +
    // 1 = 1.
    const int weekday = dt.date().dayOfWeek() % 7 + 1; // Qt: Monday 1 .. Sunday 7
    // The group, field names and command are copied to byte arrays here on the GUI thread, so the
    // worker touches none of the reg objects.
    const QByteArray group = regTimeConfigGroupName.getValue().toLocal8Bit();
    struct Field { QByteArray name; int value; };
    const Field fields[] = {
        {regYear.getValue().toLocal8Bit(), year}, {regMonth.getValue().toLocal8Bit(), dt.date().month()},
        {regDate.getValue().toLocal8Bit(), dt.date().day()}, {regHour.getValue().toLocal8Bit(), dt.time().hour()},
        {regMin.getValue().toLocal8Bit(), dt.time().minute()}, {regSec.getValue().toLocal8Bit(), dt.time().second()},
        {regDayOfWeek.getValue().toLocal8Bit(), weekday},
    };
    const QByteArray command = regSetTimeSCommand.getValue().toLocal8Bit();
    ToMaX_Client *client = m_client;
    QByteArray refusedField;
    int r = 0;
    runModuleWork([&] {
        for (const Field &f : fields) {
            QString text = toBcdText(f.value);
            // An unsigned byte takes the BCD byte as it is; its signed text
            // would be held to the range's top.
            const int index = client->GetParIndex(group.constData(), f.name.constData());
            const QByteArray type = client->GetParTypeStr(index);
            // For example, 99 arrives as the text "-103", and & 0xFF turns it back to "153" for
            // the unsigned types.
            if (type == "TM_UCHAR" || type == "TM_UINT" || type == "TM_ULONG")
                text = QString::number(text.toInt() & 0xFF);
            if (client->SetParValue(group.constData(), f.name.constData(), text.toLatin1().constData()) != 0) {
                refusedField = f.name;
                return;
            }
        }
        r = client->SendCommand(command.constData());
    });
    // A lost link is left to m_linkLost, if set, with no message here, even when a field was
    // refused or the command failed.
    if (client->Link.isLost()) {
        if (m_linkLost)
            m_linkLost();
        return false;
    }
    if (!refusedField.isEmpty()) {
        showConfigMessage(m_messageHook, this, QMessageBox::Critical, errorTitle,
                          translateText("Tk:Evrin-Viewer:SET_TIME_WRITE_ERROR") + QStringLiteral(": ")
                              + QString::fromLocal8Bit(refusedField));
        return false;
    }
    if (r == 0) {
        showConfigMessage(m_messageHook, this, QMessageBox::Information, translateText("Tk:INFO_TITLE"),
                          translateText("Tk:Evrin-Viewer:SET_TIME_FINISHED"));
        return true;
    }
    // Result 5 gets the same text as having no connection; any other non-zero result gets the
    // command error.
    if (r == 5)
        showConfigMessage(m_messageHook, this, QMessageBox::Critical, errorTitle,
                          translateText("Tk:Evrin-Viewer:SET_TIME_CONNECT_ERROR"));
    else
        showConfigMessage(m_messageHook, this, QMessageBox::Critical, errorTitle,
                          translateText("Tk:Evrin-Viewer:SET_TIME_CMD_ERROR"));
    return false;
}

// Two boxes of translated text labels, each inside a frameless scroll area with no horizontal bar.
// widgetResizable lets each box fill the width and scroll only vertically.
InformationPage::InformationPage()
{
    auto makeBox = [](const char *title, std::initializer_list<const char *> keys) {
        auto *box = new QGroupBox(translateText(title));
        auto *column = new QVBoxLayout(box);
        for (const char *k : keys)
            column->addWidget(new QLabel(translateText(k)));
        auto *area = new QScrollArea;
        area->setFrameStyle(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(box);
        area->setWidgetResizable(true);
        return area;
    };
    auto *page = new QVBoxLayout(this);
    page->addWidget(makeBox("Tk:Evrin-Viewer:BUTTON_MAIN_CONFIG",
                            {"Tk:Evrin-Viewer:MEASURE_MODE", "Tk:Evrin-Viewer:MEASURE_SPEED",
                             "Tk:Evrin-Viewer:EXTERNAL_AVERAGE", "Tk:Evrin-Viewer:CAN_MODE_INFO"}));
    page->addWidget(makeBox("Tk:Evrin-Viewer:BUTTON_CHANNEL_CONFIG",
                            {"Tk:Evrin-Viewer:PATH_CHAN_I", "Tk:Evrin-Viewer:PATH_CHAN_A",
                             "Tk:Evrin-Viewer:PATH_CHAN_B", "Tk:Evrin-Viewer:N_PART_CHAN_AB",
                             "Tk:Evrin-Viewer:DELTA_MODE_INFO", "Tk:Evrin-Viewer:DELTA_INFO",
                             "Tk:Evrin-Viewer:AUTORANGE_INFO", "Tk:Evrin-Viewer:MORE_INFO"}));
    page->addStretch(1);
}
