/*
 * Edits module parameters in two ways: from a 256-byte parameter file, or by reading a serial
 * module's clock. Both go through a ToMaX_Client held in m_client. The visible window is m_window,
 * a separate top-level dialog built here; this object only owns it and relays its rejected signal.
 * For a file, openWithFile runs configFileProblem, then openParameterFile and
 * loadDescriptionForFile, then parametersToWidgets and enableWidgetsForVariant, all driven by the
 * mapping() table and the variant taken from the signature. Saving runs numberFieldRefusal, then
 * widgetsToParameters, then flushes the file, and only fields recorded in m_readFields are checked
 * or written.
 */
#include "module/configdialog.h"

#include "core/inisettings.h"
#include "core/regstrings.h"
#include "core/numberfield.h"
#include "core/translation.h"
#include "module/cmcomlink.h"
#include "module/moduleconnection.h"
#include "module/parameterconversion.h"
#include "module/tomax_client.h"
#include "platform/beeper.h"
#include "platform/paths.h"
#include "platform/serialport.h"
#include "store/filestore.h"
#include "store/userfiles.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>
#include <unistd.h>

namespace {

// Shown on the clock page whenever no module time is known: after resetAll, a failed connect, or a
// date or time the module returned that QDate or QTime rejects.
const char *const NO_MODULE_TIME = "0000-00-00 --:--:--";
// Marks a combo entry that shows a value no constant names.
constexpr int RAW_VALUE_ROLE = Qt::UserRole + 1;

// Bit of variant v. A row applies to a variant when its mask holds that bit: V(8) is 256, and
// V6_11 & V(8) is nonzero, so variant 8 is covered. Variant numbers come from variantOfSignature.
constexpr unsigned V(int v) { return 1u << v; }
// Holds each variant variantOfSignature can return: 1, 2, 4, and 6 to 11.
constexpr unsigned ALL = V(1) | V(2) | V(4) | V(6) | V(7) | V(8) | V(9) | V(10) | V(11);
constexpr unsigned V6_11 = V(6) | V(7) | V(8) | V(9) | V(10) | V(11);
// Differs from V6_11 only by V(11). A row with V6_11 as filled and V6_10 as enabled is read and
// written for variant 11, but its widget stays disabled there.
constexpr unsigned V6_10 = V(6) | V(7) | V(8) | V(9) | V(10);
constexpr unsigned V8_11 = V(8) | V(9) | V(10) | V(11);
constexpr unsigned V6_9 = V(6) | V(7) | V(8) | V(9);
constexpr unsigned V10_11 = V(10) | V(11);

// Combo rows go through the parameter's named constants. Ranged rows use showValue and storeValue
// with clamp true and the description's bounds. Plain rows use clamp false, and for decimal types
// the int range.
enum class Kind { Combo, Ranged, Plain };

// One field of the pages and the module parameter it shows and writes back.
struct MappingRow
{
    const char *field; // page and label, for messages and tests
    // Its getValue() is the parameter's name within the group, read anew each time a row is used.
    CRegString *setting;
    Kind kind;
    // Variants for which the parameter is read into the widget, checked and written back.
    unsigned filled;
    // Variants for which enableWidgetsForVariant leaves the widget enabled when a module or file
    // is loaded.
    unsigned enabled;
    // Returns this row's widget in a given dialog, so one static table serves every ConfigDialog.
    QWidget *(*widget)(const ConfigDialog &);
};

// A capture-less lambda, which converts to the row's function pointer; expr names a member path of
// the dialog such as m_mainPage->m_extAveEdit.
#define FIELD(expr) [](const ConfigDialog &d) -> QWidget * { return d.expr; }

// Built once, on the first call. Row order is the order in which fields are read, checked and
// written, so numberFieldRefusal reports the first bad field in this order.
const std::vector<MappingRow> &mapping()
{
    static const std::vector<MappingRow> rows = {
        {"main CAN_BASEID", &regCANBaseId, Kind::Plain, V(11), V(11), FIELD(m_mainPage->m_canBaseIdEdit)},
        {"main CAN_Baudrate", &regCANBaudrate, Kind::Combo, V6_11, V6_11, FIELD(m_mainPage->m_canBaudrateCombo)},
        {"main Extended", &regCANXtd, Kind::Combo, V6_11, V6_11, FIELD(m_mainPage->m_extendedCombo)},
        {"main CAN_TERM", &regCANTerm, Kind::Combo, V6_11, V6_11, FIELD(m_mainPage->m_canTermCombo)},
        {"main CAN_MODE", &regCANMode, Kind::Combo, V8_11, V8_11, FIELD(m_mainPage->m_canModeCombo)},
        {"main ST_DELAY", &regCANStartDelay, Kind::Ranged, V8_11, V8_11, FIELD(m_mainPage->m_stDelayEdit)},
        {"main RES_TO", &regCANResumeTO, Kind::Ranged, V(6), V(6), FIELD(m_mainPage->m_resToEdit)},
        {"main Measure_Mode", &regMeasureMode, Kind::Combo, ALL, ALL, FIELD(m_mainPage->m_measureModeCombo)},
        {"main Measure_Speed", &regMeasureSpeed, Kind::Combo, ALL, ALL, FIELD(m_mainPage->m_measureSpeedCombo)},
        {"main EXT_AVE", &regExtAve, Kind::Ranged, ALL, ALL, FIELD(m_mainPage->m_extAveEdit)},
        {"I Path", &regChannelISPath, Kind::Combo, ALL, ALL, FIELD(m_channelI->m_pathCombo)},
        {"I Delta", &regChannelISDelta, Kind::Ranged, ALL, ALL, FIELD(m_channelI->m_deltaEdit)},
        {"I Delta Mode", &regChannelISDeltaMode, Kind::Combo, ALL, ALL, FIELD(m_channelI->m_deltaModeCombo)},
        {"I Autorange", &regChannelISAutorange, Kind::Combo, ALL, ALL, FIELD(m_channelI->m_autorangeCombo)},
        {"I CAN ID Hi", &regChannelISCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_channelI->m_canIdHiEdit)},
        {"I CAN ID Lo", &regChannelISCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_channelI->m_canIdLoEdit)},
        {"A Path", &regChannelASPath, Kind::Combo, ALL, ALL, FIELD(m_channelA->m_pathCombo)},
        {"A Delta", &regChannelASDelta, Kind::Ranged, ALL, ALL, FIELD(m_channelA->m_deltaEdit)},
        {"A Delta Mode", &regChannelASDeltaMode, Kind::Combo, ALL, ALL, FIELD(m_channelA->m_deltaModeCombo)},
        {"A N Part", &regChannelASNPart, Kind::Ranged, ALL, ALL, FIELD(m_channelA->m_nPartEdit)},
        {"A CAN ID Hi", &regChannelASCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_channelA->m_canIdHiEdit)},
        {"A CAN ID Lo", &regChannelASCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_channelA->m_canIdLoEdit)},
        {"B Path", &regChannelBSPath, Kind::Combo, ALL, ALL, FIELD(m_channelB->m_pathCombo)},
        {"B Delta", &regChannelBSDelta, Kind::Ranged, ALL, ALL, FIELD(m_channelB->m_deltaEdit)},
        {"B Delta Mode", &regChannelBSDeltaMode, Kind::Combo, ALL, ALL, FIELD(m_channelB->m_deltaModeCombo)},
        {"B N Part", &regChannelBSNPart, Kind::Ranged, ALL, ALL, FIELD(m_channelB->m_nPartEdit)},
        {"B CAN ID Hi", &regChannelBSCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_channelB->m_canIdHiEdit)},
        {"B CAN ID Lo", &regChannelBSCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_channelB->m_canIdLoEdit)},
        {"main CHARGE_ID first", &regChargeCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_chargeIdFirst)},
        {"main CHARGE_ID second", &regChargeCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_chargeIdSecond)},
        {"main DISCHARGE_ID first", &regDischargeCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_dischargeIdFirst)},
        {"main DISCHARGE_ID second", &regDischargeCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_dischargeIdSecond)},
        {"main BALANCE_ID first", &regBalanceCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_balanceIdFirst)},
        {"main BALANCE_ID second", &regBalanceCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_balanceIdSecond)},
        {"main CB_RESET", &regCBResetDelay, Kind::Ranged, ALL, ALL, FIELD(m_mainPage->m_cbResetEdit)},
        {"main FD_ROM first", &regProbeSerNuCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_fdRomFirst)},
        {"main FD_ROM second", &regProbeSerNuCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_fdRomSecond)},
        {"main FD_CALIB first", &regProbeKalibCANIDHI, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_fdCalibFirst)},
        {"main FD_CALIB second", &regProbeKalibCANIDLOW, Kind::Ranged, V6_11, V6_10, FIELD(m_mainPage->m_fdCalibSecond)},
        {"main CURR_STATE", &regCurrentStateEnable, Kind::Combo, V6_9, V6_9, FIELD(m_mainPage->m_currStateCombo)},
        {"main CS_HIGH_LOW first", &regCStateLowerLevel, Kind::Ranged, V6_9, V6_9, FIELD(m_mainPage->m_csHighLowFirst)},
        {"main CS_HIGH_LOW second", &regCStateUpperLevel, Kind::Ranged, V6_9, V6_9, FIELD(m_mainPage->m_csHighLowSecond)},
        {"main CS_TO first", &regCStateTOLowerLevel, Kind::Ranged, V6_9, V6_9, FIELD(m_mainPage->m_csToFirst)},
        {"main CS_TO second", &regCStateTOUpperLevel, Kind::Ranged, V6_9, V6_9, FIELD(m_mainPage->m_csToSecond)},
        {"main CS_MIN_MAX first", &regCStateMinWakeup, Kind::Ranged, V6_9, V6_9, FIELD(m_mainPage->m_csMinMaxFirst)},
        {"main CS_MIN_MAX second", &regCStateMaxWakeup, Kind::Ranged, V6_9, V6_9, FIELD(m_mainPage->m_csMinMaxSecond)},
        {"main FAST_ENABLE", &regFastEnable, Kind::Combo, V10_11, V10_11, FIELD(m_mainPage->m_fastEnableCombo)},
        {"main FAST_SPEED", &regFastSpeed, Kind::Combo, V10_11, V10_11, FIELD(m_mainPage->m_fastSpeedCombo)},
        {"main FAST_START_LEVEL", &regFastStartLevel, Kind::Ranged, V10_11, V10_11, FIELD(m_mainPage->m_fastStartLevelEdit)},
        {"main FAST_STOP_LEVEL", &regFastStopLevel, Kind::Ranged, V10_11, V10_11, FIELD(m_mainPage->m_fastStopLevelEdit)},
        {"main FAST_DURATION", &regFastDuration, Kind::Ranged, V10_11, V10_11, FIELD(m_mainPage->m_fastDurationEdit)},
        {"main FAST_START_DIR", &regFastStartDir, Kind::Combo, V10_11, V10_11, FIELD(m_mainPage->m_fastStartDirCombo)},
        {"main FAST_STOP_DIR", &regFastStopDir, Kind::Combo, V10_11, V10_11, FIELD(m_mainPage->m_fastStopDirCombo)},
        {"main ALT_TEMP", &regAltTempEnable, Kind::Ranged, V10_11, V10_11, FIELD(m_mainPage->m_altTempEdit)},
    };
    return rows;
}

#undef FIELD

QByteArray narrow(const QString &text)
{
    // The client's lookup and command calls take C strings; names and commands go through the
    // local 8-bit encoding.
    return text.toLocal8Bit();
}

void refuse()
{
    // A beep for a value that could not be stored; the caller still returns false, so the
    // parameter's name ends up in m_notWritten.
    platform::beeper().beep(600, 100);
}

// Serial ports are numbered from 1, as the system's list counts them.
constexpr int kHighestPort = 255;

using paramconv::isHexType;

// A hexadecimal parameter's field, the same in every language, read whole:
// refused unless it is a hexadecimal number within the parameter's range (the
// module's description gives it; a plain row has the type's), which the
// refusal shows in hexadecimal.
numberfield::Reading readHexNumber(const QLineEdit *field, const std::string &type, const std::string &minimum,
                                   const std::string &maximum)
{
    // Starts empty; each early return sets a status and a translated refusal, and leaves value
    // unset.
    numberfield::Reading r;
    const QString name = numberfield::nameOf(field);
    const QString typed = field->text().trimmed();
    const QString quoted = QLatin1Char('"') + typed + QLatin1Char('"');
    // The bounds come as text in the parameter's type and are turned into numbers by
    // readValueText, so they can be compared with the typed value.
    const long long low = paramconv::readValueText(type, minimum);
    const long long high = paramconv::readValueText(type, maximum);
    // Made once, because both the NotHex and the OutOfRange refusals show the maximum.
    const QString highText = QString::fromStdString(paramconv::hexText(type, high));
    long long v = 0;
    // readHexField reads the whole field text and gives one verdict; only Ok goes on to the range
    // check.
    switch (paramconv::readHexField(field->text().toStdString(), &v)) {
    case paramconv::HexField::Empty:
        r.status = numberfield::Reading::Empty;
        r.refusal = translateText("Tk:Evrin-Viewer:FIELD_EMPTY").arg(name);
        return r;
    case paramconv::HexField::NotHex:
        r.status = numberfield::Reading::NotANumber;
        r.refusal = translateText("Tk:Evrin-Viewer:FIELD_NOT_HEX").arg(name, quoted, highText);
        return r;
    case paramconv::HexField::TooLong:
        r.status = numberfield::Reading::NotANumber;
        r.refusal = translateText("Tk:Evrin-Viewer:FIELD_TOO_LONG")
                        .arg(name, quoted, QString::number(paramconv::MAX_FIELD_TEXT));
        return r;
    case paramconv::HexField::Ok:
        break;
    }
    // Set before the range check, so an out-of-range Reading still carries the number that was
    // typed.
    r.value = double(v);
    // With bounds 0 and 0x7FF, a typed 0x800 reads as 2048, which is above 2047 and is refused;
    // the refusal shows the value and both bounds through hexText.
    if (v < low || v > high) {
        r.status = numberfield::Reading::OutOfRange;
        r.refusal = translateText("Tk:Evrin-Viewer:FIELD_OUT_OF_RANGE")
                        .arg(name, QString::fromStdString(paramconv::hexText(type, v)),
                             QString::fromStdString(paramconv::hexText(type, low)), highText);
        return r;
    }
    r.status = numberfield::Reading::Ok;
    return r;
}

// A parameter's field: a decimal one in the window's convention ("-1.000"
// in German), a hexadecimal one by readHexNumber.
numberfield::Reading readModuleNumber(const QLineEdit *field, const std::string &type, const std::string &minimum,
                                      const std::string &maximum, bool ranged)
{
    // A hexadecimal type is checked against the description's bounds even when ranged is false.
    if (isHexType(type))
        return readHexNumber(field, type, minimum, maximum);
    numberfield::Field f;
    f.name = numberfield::nameOf(field);
    f.whole = true;
    // For a Plain row the bounds are int's own limits, so only a whole number that fits in int
    // passes.
    f.min = ranged ? double(paramconv::readValueText(type, minimum)) : double(std::numeric_limits<int>::min());
    f.max = ranged ? double(paramconv::readValueText(type, maximum)) : double(std::numeric_limits<int>::max());
    return numberfield::read(field->text(), f);
}

// The button's tip names the folders searched, in order.
QString descriptionFolderTip()
{
    // A translated header, then each folder on its own line, in the order descriptionFolders()
    // searches them.
    return translateText("Tk:Evrin-Viewer:DESCRIPTION_FOLDER_TIP") + QLatin1Char('\n')
        + descriptionFolders().join(QLatin1Char('\n'));
}

} // namespace

ConfigDialog::ConfigDialog(const QString &baseFolderArgument, IniSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_baseFolderArgument(baseFolderArgument)
    , m_settings(settings)
{
    // A base folder names its own description folder, over the user's choice.
    restoreChosenDescriptionFolder(m_settings);
    // Runs after the chosen folder is restored, so the folders derived from the argument overwrite
    // it.
    setFoldersFromBaseArgument(m_baseFolderArgument);
    // The serial link fails on its own thread; the box is shown here.
    connect(&comLinkMessages(), &ComLinkMessages::failed, this, &ConfigDialog::showLinkFailure, Qt::QueuedConnection);
    connect(&comLinkMessages(), &ComLinkMessages::lost, this, &ConfigDialog::linkLost, Qt::QueuedConnection);
    // platform::serialPortDevice finds a port's device through this lookup. The lambda keeps the
    // settings pointer, so settings must outlive every later lookup.
    platform::setSerialPortSettingLookup([settings](int port) { return serialDeviceSetting(settings, port); });

    // The window the user sees has no parent and is deleted by the destructor; showDialog shows
    // this window, not this object.
    m_window = new QDialog(nullptr, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_window->setObjectName(QStringLiteral("moduleConfigurationWindow"));

    m_pageList = new QListWidget;
    m_pageList->setObjectName(QStringLiteral("configurationPageList"));
    m_pageList->setViewMode(QListView::IconMode);
    m_pageList->setIconSize(QSize(96, 84));
    m_pageList->setMovement(QListView::Static);
    m_pageList->setMaximumWidth(170);
    // Icon mode lets the list shrink to nothing beside the wide pages.
    m_pageList->setMinimumWidth(170);
    m_pageList->setSpacing(12);

    // The time page gets the same handler as a queued loss report, so a loss it meets itself ends
    // in reportLinkLost.
    m_mainPage = new MainConfigurationPage;
    m_timePage = new TimeConfigurationPage;
    m_timePage->setLinkLostHandler([this] { reportLinkLost(); });
    m_channelI = new ChannelI;
    m_channelA = new ChannelA;
    m_channelB = new ChannelB;
    m_comments = new Comments;
    m_informationPage = new InformationPage;
    m_channelsPage = new ChannelsConfigurationPage;
    // The channel tabs and the comments are handed over before buildTabs, which needs them.
    m_channelsPage->setChannelI(m_channelI);
    m_channelsPage->setChannelA(m_channelA);
    m_channelsPage->setChannelB(m_channelB);
    m_channelsPage->setComments(m_comments);
    m_channelsPage->buildTabs();

    // The stack order must match the item order of createIcons: changePage and showField use a
    // list row as the stack index.
    m_pageStack = new QStackedWidget;
    m_pageStack->addWidget(m_mainPage);
    m_pageStack->addWidget(m_channelsPage);
    m_pageStack->addWidget(m_timePage);
    m_pageStack->addWidget(m_informationPage);

    m_openButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_OPEN"));
    m_saveButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_SAVE"));
    m_connectButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_CONNECT"));
    m_closeButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_CLOSE"));
    m_clearButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_CLEAR"));
    m_disconnectButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_DISCONNECT"));
    m_descriptionFolderButton = new QPushButton(translateText("Tk:Evrin-Viewer:BUTTON_DESCRIPTION_FOLDER"));
    m_descriptionFolderButton->setObjectName(QStringLiteral("descriptionFolderButton"));
    m_descriptionFolderButton->setToolTip(descriptionFolderTip());
    // Save waits for a writable file, Connect for the clock page (changePage), and Disconnect for
    // a loaded module.
    m_saveButton->setEnabled(false);
    m_connectButton->setEnabled(false);
    m_disconnectButton->setEnabled(false);
    // Enter in a field must not press a button of the row.
    for (QPushButton *b : {m_openButton, m_saveButton, m_connectButton, m_closeButton, m_clearButton, m_disconnectButton,
                           m_descriptionFolderButton})
        b->setAutoDefault(false);
    connect(m_descriptionFolderButton, &QPushButton::clicked, this, &ConfigDialog::chooseDescriptionFolder);
    connect(m_openButton, &QPushButton::clicked, this, &ConfigDialog::openFile);
    connect(m_connectButton, &QPushButton::clicked, this, &ConfigDialog::connectModule);
    connect(m_saveButton, &QPushButton::clicked, this, &ConfigDialog::saveFile);
    connect(m_clearButton, &QPushButton::clicked, this, &ConfigDialog::resetAll);
    connect(m_closeButton, &QPushButton::clicked, this, &ConfigDialog::closeConfigDialog);
    connect(m_disconnectButton, &QPushButton::clicked, this, &ConfigDialog::OnButtonDisconnect);

    // Builds the list items and connects currentItemChanged, so setting row 0 right after already
    // runs changePage for the main page.
    createIcons();
    m_pageList->setCurrentRow(0);

    auto *top = new QHBoxLayout;
    top->addWidget(m_pageList, 0);
    top->addWidget(m_pageStack, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_descriptionFolderButton);
    buttons->addStretch(1);
    for (QPushButton *b : {m_openButton, m_saveButton, m_clearButton, m_connectButton, m_disconnectButton, m_closeButton})
        buttons->addWidget(b);
    auto *column = new QVBoxLayout(m_window);
    column->addLayout(top);
    column->addStretch(1);
    column->addSpacing(12);
    column->addLayout(buttons);

    // Closing the window rejects it, which runs closeConfigDialog; that calls m_window->close()
    // again, and m_closing stops the second run.
    connect(m_window, &QDialog::rejected, this, &ConfigDialog::closeConfigDialog);
    // Whoever waits for the end of the configuration listens to this object.
    connect(m_window, &QDialog::rejected, this, &QDialog::rejected);
    m_window->setWindowTitle(translateText("Tk:Evrin-Viewer:CONFIG"));
    m_window->setWindowIcon(QIcon(QStringLiteral(":/img/img/evrin_ico.png")));

    // No module or file yet. Variant 10 stays until a signature replaces it; it selects rows in
    // numberFieldRefusal, widgetsToParameters and enableWidgetsForVariant.
    m_moduleLoaded = 0;
    m_client = nullptr;
    m_moduleVariant = 10;
}

ConfigDialog::~ConfigDialog()
{
    // The client is closed and freed before the window; with no connect or open it is null and is
    // skipped.
    if (m_client) {
        m_client->Close();
        delete m_client;
    }
    delete m_window;
}

void ConfigDialog::createIcons()
{
    // Pictures of the icon theme; a page without one shows its name alone.
    struct Entry { QListWidgetItem **item; const char *icon; const char *key; };
    // Same order as the pages in m_pageStack, since a row is used as a stack index.
    const Entry entries[] = {
        {&m_mainItem, "configure", "Tk:Evrin-Viewer:BUTTON_MAIN_CONFIG"},
        {&m_channelsItem, "view-list-details", "Tk:Evrin-Viewer:BUTTON_CHANNEL_CONFIG"},
        {&m_timeItem, "preferences-system-time", "Tk:Evrin-Viewer:BUTTON_TIME_CONFIG"},
        {&m_infoItem, "dialog-information", "Tk:Evrin-Viewer:INFO_TITLE"},
    };
    for (const Entry &e : entries) {
        auto *item = new QListWidgetItem(m_pageList);
        item->setIcon(QIcon::fromTheme(QLatin1String(e.icon)));
        item->setText(translateText(e.key));
        item->setTextAlignment(Qt::AlignHCenter);
        // Items can be selected but are neither editable nor draggable.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        *e.item = item;
    }
    // As wide as the longest page name: Portuguese names are longer than 150 pixels.
    int width = 150;
    // Each name's width plus 16 pixels, at least 150. A name 180 pixels wide gives items 196 wide
    // and a list fixed at 216.
    for (int i = 0; i < m_pageList->count(); ++i)
        width = qMax(width, m_pageList->fontMetrics().horizontalAdvance(m_pageList->item(i)->text()) + 16);
    for (int i = 0; i < m_pageList->count(); ++i)
        m_pageList->item(i)->setSizeHint(QSize(width, 100));
    m_pageList->setMinimumWidth(width + 20);
    m_pageList->setMaximumWidth(width + 20);
    // Connected last, after every item exists, so the page switch sees only complete rows.
    connect(m_pageList, &QListWidget::currentItemChanged, this, &ConfigDialog::changePage);
}

void ConfigDialog::setMessageHook(ConfigMessageHook hook)
{
    // The hook is stored before it is moved into the time page, so both keep a copy and show their
    // messages the same way.
    m_messageHook = hook;
    m_timePage->setMessageHook(std::move(hook));
}

void ConfigDialog::message(QMessageBox::Icon icon, const char *titleKey, const QString &text)
{
    // Centred on the window the user sees, not on the hidden object.
    showConfigMessage(m_messageHook, m_window, icon, translateText(titleKey), text);
}

// Queued from whatever thread the link failed on; runs on the dialog's thread.
void ConfigDialog::showLinkFailure(const QString &call)
{
    // A failure during an exchange is told by the exchange's own message.
    if (moduleWorkRunning())
        return;
    message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE", call.trimmed());
}

// Acts only for the link of the current client (compared by address), with a module loaded over
// serial. A loss signalled for a client that was already deleted, or while a file is open, is
// dropped.
void ConfigDialog::linkLost(quintptr link, const QString &, const QString &)
{
    // A running exchange sees the loss itself and reports it when it ends.
    if (moduleWorkRunning() || !m_client || quintptr(&m_client->Link) != link || !m_moduleLoaded
        || m_client->Transport != ToMaX_Client::TRANSPORT_SERIAL)
        return;
    reportLinkLost();
}

void ConfigDialog::reportLinkLost()
{
    // Taken before OnButtonDisconnect, which deletes the client.
    const QString where = portDescription();
    OnButtonDisconnect();
    message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
            translateText("Tk:Evrin-Viewer:MODULE_LINK_LOST").arg(where));
}

QString ConfigDialog::portDescription() const
{
    // Port 3 on /dev/ttyUSB0 gives "3 (/dev/ttyUSB0)"; with no device it gives "3".
    if (m_portDevice.isEmpty())
        return QString::number(m_port);
    return QStringLiteral("%1 (%2)").arg(m_port).arg(m_portDevice);
}

QString ConfigDialog::describeConnectFailure(int result, int lastError) const
{
    // Result codes from ConnectAndLoadDescription: 4 is told as a description-file problem, 5 as a
    // port problem, 10 as a failed signature, and anything else as no module on the port.
    switch (result) {
    case 4: {
        const QStringList folders = descriptionFolders();
        const unsigned signature = GetModuleSignature(m_client);
        const QString file = findDescriptionFile(folders, signature);
        // No file for this signature in any searched folder: the message names the expected file,
        // the folders, the user's folder and the button that changes them.
        if (file.isEmpty())
            return translateText("Tk:Evrin-Viewer:DESC_FILE_NOT_IN_FOLDER")
                .arg(descriptionFileName(signature), folders.join(QLatin1String(", ")), userDescriptionFolder(),
                     translateText("Tk:Evrin-Viewer:BUTTON_DESCRIPTION_FOLDER"));
        return translateText("Tk:Evrin-Viewer:DESC_FILE_BAD")
            .arg(platform::nativePath(file))
            .arg(translateText("Tk:Evrin-Viewer:DESC_REASON_UNREADABLE"));
    }
    case 5:
        // The port has no device in the settings: the message names the settings file, or
        // "EvrinViewer.ini" when there are no settings.
        if (m_portDevice.isEmpty())
            return translateText("Tk:Evrin-Viewer:PORT_NO_DEVICE")
                .arg(m_port)
                .arg(m_settings ? m_settings->iniPath() : QStringLiteral("EvrinViewer.ini"));
        // The port could not be opened at all, as opposed to a port where no module answered.
        if (lastError == ToMaX_Client::ERR_CONNECT_OPEN)
            return serialOpenFailureText(m_client ? m_client->Link.openFailure() : platform::SerialOpenFailure(),
                                         m_portDevice, m_port);
        return translateText("Tk:Evrin-Viewer:NO_MODULE_ON_PORT").arg(portDescription());
    case 10:
        return translateText("Tk:Evrin-Viewer:MODULE_SIGNATURE_FAILED").arg(portDescription());
    default:
        return translateText("Tk:Evrin-Viewer:NO_MODULE_ON_PORT").arg(portDescription());
    }
}

QString ConfigDialog::serialOpenFailureText(const platform::SerialOpenFailure &failure, const QString &device,
                                           int port)
{
    // "?" stands in when the platform gave no reason.
    const QString reason = failure.reason.isEmpty() ? QStringLiteral("?") : failure.reason;
    QString text = translateText("Tk:Evrin-Viewer:PORT_OPEN_FAILED").arg(device).arg(port).arg(reason);
    // The group hint is added only when the open failure named a group; groupAfterLogin picks the
    // text that asks to log in again.
    if (!failure.group.isEmpty())
        text += QStringLiteral("\n\n")
            + translateText(failure.groupAfterLogin ? "Tk:Evrin-Viewer:SERIAL_GROUP_LOGIN_AGAIN"
                                                    : "Tk:Evrin-Viewer:SERIAL_GROUP_HINT")
                  .arg(failure.group, failure.user);
    return text;
}

QString ConfigDialog::serialDeviceSetting(const IniSettings *settings, int portNumber)
{
    // "ComPortDevice<n>=/dev/ttyUSB0" in the settings file names the device of port n.
    if (!settings)
        return QString();
    return settings->value(QStringLiteral("ComPortDevice%1").arg(portNumber));
}

void ConfigDialog::setFoldersFromBaseArgument(const QString &baseFolderArgument)
{
    if (baseFolderArgument.isEmpty())
        return;
    // The last separator of either kind ends the folder. "C:\Evrin\bin\tool.exe" gives
    // "C:\Evrin\bin\" and a description path "C:\Evrin\bin\Config\Description\". "/opt/evrin/tool"
    // gives "/opt/evrin/" and "Config/Description/".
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

void ConfigDialog::showDialog()
{
    // Each showing starts on the main page.
    m_pageList->setCurrentRow(0);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ConfigDialog::changePage(QListWidgetItem *current, QListWidgetItem *previous)
{
    // A null current item falls back to the previous one.
    QListWidgetItem *item = current ? current : previous;
    if (!item)
        return;
    // Connect is enabled only on the clock page, which is found by comparing item texts.
    m_connectButton->setEnabled(item->text() == m_timeItem->text());
    m_pageStack->setCurrentIndex(m_pageList->row(item));
}

int ConfigDialog::connectClient(ToMaX_Client *client, int port, const QStringList &folders)
{
    // The single path for both a serial connect and a file's description load; connectModule runs
    // it inside runModuleWork.
    return ConnectAndLoadDescription(client, port, folders);
}

void ConfigDialog::chooseDescriptionFolder()
{
    const QStringList folders = descriptionFolders();
    const QString folder = QFileDialog::getExistingDirectory(
        m_window, translateText("Tk:Evrin-Viewer:BUTTON_DESCRIPTION_FOLDER"), folders.first());
    // A cancelled folder dialog returns an empty string and changes nothing.
    if (!folder.isEmpty())
        setDescriptionFolder(folder);
}

void ConfigDialog::setDescriptionFolder(const QString &folder)
{
    setChosenDescriptionFolder(m_settings, folder);
    // The tip is rebuilt, so it lists the folders that now apply.
    m_descriptionFolderButton->setToolTip(descriptionFolderTip());
}

void ConfigDialog::connectModule()
{
    const QString portText = m_timePage->m_comPortEdit->text();
    if (portText.isEmpty()) {
        message(QMessageBox::Information, "Tk:Evrin-Viewer:INFO_TITLE", translateText("Tk:Evrin-Viewer:SET_COM"));
        return;
    }
    // A port number the field cannot hold is said, never taken as port 0.
    numberfield::Field portField;
    portField.name = numberfield::nameOfLabel(translateText("Tk:Evrin-Viewer:COM_PORT"));
    portField.min = 1;
    portField.max = kHighestPort;
    portField.whole = true;
    const numberfield::Reading port = numberfield::read(portText, portField);
    // An empty, fractional or out-of-range port number is refused here, with its field named.
    if (!port.ok()) {
        message(QMessageBox::Warning, "Tk:Evrin-Viewer:WARNING_TITLE", port.refusal);
        return;
    }
    if (!m_client) {
        // If the allocation fails, the click does nothing.
        m_client = new (std::nothrow) ToMaX_Client;
        if (!m_client)
            return;
    }
    // The dialog tells the link's failures in its own messages, one each.
    m_client->Link.setReportFailures(false);
    // An open file goes when a module takes its place: its fields can no
    // longer be saved.
    if (m_moduleLoaded && m_client->Transport == ToMaX_Client::TRANSPORT_IMAGE_FILE) {
        m_moduleLoaded = 0;
        m_client->Close();
        enableWidgetsForVariant(false);
        m_saveButton->setEnabled(false);
    }
    m_client->Transport = ToMaX_Client::TRANSPORT_SERIAL;
    m_port = int(port.value);
    m_portDevice = platform::serialPortDevice(m_port);
    const QStringList folders = descriptionFolders();
    // Stays 5, told as a port problem, when the work does not set it.
    int r = 5;
    int lastError = 0;
    ToMaX_Client *client = m_client;
    runModuleWork([&] {
        // Runs outside the dialog's own handling; it works only on copies taken before the call.
        r = connectClient(client, m_port, folders);
        lastError = client->LastError;
    });
    // The device the link really used replaces the one looked up, for the messages below.
    if (!m_client->Link.device().isEmpty())
        m_portDevice = m_client->Link.device();
    // The port is remembered even when the connect fails.
    regOnLineComPort.setValue(QString::number(m_port));
    QString problem;
    // Only a successful connect checks the description for the clock parameters and the time
    // command.
    if (r == 0)
        problem = descriptionProblem(false);
    if (r != 0 || !problem.isEmpty()) {
        m_moduleLoaded = 0;
        m_client->Close();
        // The order of checks decides the message: a bad description first, then a lost device,
        // then the result code.
        if (!problem.isEmpty()) {
            message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                    translateText("Tk:Evrin-Viewer:DESC_FILE_BAD")
                        .arg(platform::nativePath(findDescriptionFile(folders, GetModuleSignature(m_client))))
                        .arg(problem));
        } else if (m_client->Link.isLost()) {
            message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                    translateText("Tk:Evrin-Viewer:MODULE_LINK_LOST").arg(portDescription()));
        } else {
            // Results 4 and 10 are errors; a port with no module is told as information.
            message(r == 4 || r == 10 ? QMessageBox::Critical : QMessageBox::Information,
                    r == 4 || r == 10 ? "Tk:Evrin-Viewer:ERROR_TITLE" : "Tk:Evrin-Viewer:INFO_TITLE",
                    describeConnectFailure(r, lastError));
        }
        resetClockDisplay();
        return;
    }
    m_moduleLoaded = 1;
    // On failure readModuleClock has already disconnected and told the user, so the clock buttons
    // are left off.
    if (!readModuleClock())
        return;
    m_timePage->m_client = m_client;
    m_timePage->m_setFromCalendarButton->setEnabled(true);
    m_timePage->m_setFromCurrentTimeButton->setEnabled(true);
    m_connectButton->setEnabled(false);
    m_disconnectButton->setEnabled(true);
}

int ConfigDialog::parameterByte(const char *text)
{
    // The text is read as a TM_LONG and only its low byte is kept.
    const long long v = paramconv::readValueText("TM_LONG", text ? std::string(text) : std::string());
    const unsigned b = static_cast<unsigned>(static_cast<unsigned long long>(v) & 0xFFu);
    // Each hex digit of the byte becomes a decimal digit: 37 is 0x25, which gives 2*10+5 = 25.
    return int(b / 16) * 10 + int(b % 16);
}

bool ConfigDialog::readModuleClock()
{
    if (!m_client)
        return false;
    // Every name is narrowed here, before the work, so the work only reads prepared byte arrays.
    const QByteArray command = narrow(regGetTimeSCommand.getValue());
    const QByteArray group = narrow(regTimeConfigGroupName.getValue());
    QByteArray names[6];
    CRegString *settings[] = {&regYear, &regMonth, &regDate, &regHour, &regMin, &regSec};
    for (int i = 0; i < 6; ++i)
        names[i] = narrow(settings[i]->getValue());
    ToMaX_Client *client = m_client;
    bool commandOk = false;
    bool readOk = false;
    int v[6] = {};
    runModuleWork([&] {
        // The command must succeed (0) before any clock value is read.
        commandOk = client->SendCommand(command.constData()) == 0;
        if (!commandOk)
            return;
        for (int i = 0; i < 6; ++i) {
            const char *text = client->GetParValueStr(group.constData(), names[i].constData());
            // No text: the module did not answer this read; the rest would
            // not be its time either.
            if (!text || !*text)
                return;
            v[i] = parameterByte(text);
        }
        readOk = true;
    });
    if (!readOk) {
        // Read before OnButtonDisconnect deletes the client.
        const bool lost = m_client->Link.isLost();
        const QString where = portDescription();
        // Nothing the module did not say is shown as its time.
        OnButtonDisconnect();
        if (lost)
            message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                    translateText("Tk:Evrin-Viewer:MODULE_LINK_LOST").arg(where));
        else if (!commandOk)
            message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                    translateText("Tk:Evrin-Viewer:MODULE_COMMAND_FAILED").arg(where).arg(QString::fromLocal8Bit(command)));
        else
            message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                    translateText("Tk:Evrin-Viewer:MODULE_CLOCK_READ_FAILED").arg(where));
        return false;
    }
    // The first byte counts years from 2000.
    const int year = v[0] + 2000;
    const QDate date(year, v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    // Month or date 0, or bytes that are no valid BCD date: no time to show.
    if (v[1] == 0 || v[2] == 0 || !date.isValid() || !time.isValid()) {
        // The module answered but with no valid date, so the connect still succeeds.
        m_timePage->showModuleTime(QString::fromLatin1(NO_MODULE_TIME));
        return true;
    }
    m_timePage->showModuleTime(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, v[1], v[2], v[3], v[4], v[5]));
    return true;
}

void ConfigDialog::resetClockDisplay()
{
    m_timePage->showModuleTime(QString::fromLatin1(NO_MODULE_TIME));
    m_timePage->m_setFromCalendarButton->setEnabled(false);
    m_timePage->m_setFromCurrentTimeButton->setEnabled(false);
    // Connect comes back only when the clock page is the current one.
    m_connectButton->setEnabled(m_pageList->currentItem() == m_timeItem);
    m_disconnectButton->setEnabled(false);
}

void ConfigDialog::OnButtonDisconnect()
{
    // Without a loaded module the client is kept and only the clock display is reset.
    if (m_moduleLoaded) {
        m_moduleLoaded = 0;
        m_client->Close();
        enableWidgetsForVariant(false);
        // The clock page must not keep the client that goes now.
        m_timePage->m_client = nullptr;
        // After this, m_client is null, so a later loss signal for this link is dropped in
        // linkLost.
        delete m_client;
        m_client = nullptr;
    }
    resetClockDisplay();
}

void ConfigDialog::openFile()
{
    const QString path = QFileDialog::getOpenFileName(this, translateText("Tk:Evrin-Viewer:OPEN_DOC"), QString(),
                                                      translateText("Tk:Evrin-Viewer:CONFIG_FILE"));
    // A cancelled dialog returns an empty path and keeps the open state.
    if (path.isEmpty())
        return;
    openWithFile(path);
}

void ConfigDialog::openWithFile(const QString &path)
{
    if (!m_client) {
        m_client = new (std::nothrow) ToMaX_Client;
        if (!m_client)
            return;
    }
    // A serial module goes when a file takes its place, and nothing of an
    // earlier file stays on the pages.
    m_timePage->m_client = nullptr;
    // resetAll closes a connected module and clears the pages before the new file is checked.
    resetAll();
    m_filePath.clear();
    m_window->setWindowFilePath(QString());
    // The header is checked first; the client never opens a file that fails it.
    m_fileProblem = configFileProblem(path);
    if (m_fileProblem.isEmpty())
        openParameterFile(path);
    // Set by openParameterFile. It stays 0 when the file failed the header check, which keeps
    // resetAll's 0.
    if (!m_moduleLoaded) {
        refuseFile(path, m_fileProblem);
        return;
    }
    // Widgets are filled before they are enabled; enabling uses the variant that
    // parametersToWidgets sets.
    parametersToWidgets();
    enableWidgetsForVariant(true);
    m_filePath = path;
    m_window->setWindowFilePath(path);
    // A write-protected file is shown all the same; saving it could only fail.
    const bool writable = QFileInfo(path).isWritable() && store::opensForWriting(path);
    m_saveButton->setEnabled(writable);
    m_saveButton->setToolTip(writable ? QString() : translateText("Tk:Evrin-Viewer:CNF_READ_ONLY_SAVE_TIP"));
    if (!writable)
        message(QMessageBox::Information, "Tk:Evrin-Viewer:INFO_TITLE",
                translateText("Tk:Evrin-Viewer:CNF_READ_ONLY").arg(platform::nativePath(path)));
}

void ConfigDialog::refuseFile(const QString &path, const QString &reason)
{
    m_moduleLoaded = 0;
    if (m_client)
        m_client->Close();
    resetAll();
    message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
            translateText("Tk:Evrin-Viewer:CNF_FILE_BAD").arg(platform::nativePath(path)).arg(reason));
}

QString ConfigDialog::configFileProblem(const QString &path)
{
    const std::unique_ptr<QFile> f = store::openFile(path, store::Reach::UsersFile);
    if (!f)
        return translateText("Tk:Evrin-Viewer:CNF_REASON_UNREADABLE");
    const qint64 size = f->size();
    // Only a file of exactly 256 bytes is taken.
    if (size != 256)
        return translateText("Tk:Evrin-Viewer:CNF_REASON_SIZE").arg(size);
    const QByteArray head = f->read(8);
    if (head.size() != 8)
        return translateText("Tk:Evrin-Viewer:CNF_REASON_UNREADABLE");
    // The first four bytes must match this header.
    if (head.left(4) != QByteArray("\x43\0\0\0", 4))
        return translateText("Tk:Evrin-Viewer:CNF_REASON_HEADER");
    // Bytes 4 to 7 form the signature, least significant byte first: 01 0A 01 00 gives 0x00010A01.
    const unsigned signature = uchar(head[4]) | unsigned(uchar(head[5])) << 8 | unsigned(uchar(head[6])) << 16
        | unsigned(uchar(head[7])) << 24;
    // The same set as in loadDescriptionForFile and the named cases of variantOfSignature; all
    // three need to change together.
    switch (signature) {
    case 0x00010A01: case 0x00010A02: case 0x00010A04: case 0x00010A06: case 0x00010A07:
    case 0x00010A08: case 0x00010A09: case 0x00010A0A: case 0x00010A0B:
        return QString();
    default:
        return translateText("Tk:Evrin-Viewer:CNF_REASON_SIGNATURE").arg(signature, 8, 16, QLatin1Char('0'));
    }
}

void ConfigDialog::openParameterFile(const QString &path)
{
    // The buffer is cleared so that no byte of an earlier path stays after the terminator.
    std::memset(m_client->ImageFilePath, 0, sizeof m_client->ImageFilePath);
    const QByteArray bytes = QFile::encodeName(path);
    qstrncpy(m_client->ImageFilePath, bytes.constData(), sizeof m_client->ImageFilePath);
    m_client->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
    // A path too long for the client is not opened at all (a cut one could
    // name another file).
    if (bytes.size() >= int(sizeof m_client->ImageFilePath)) {
        m_fileProblem = translateText("Tk:Evrin-Viewer:CNF_REASON_UNREADABLE");
        m_moduleLoaded = 0;
    } else {
        m_moduleLoaded = loadDescriptionForFile() ? 1 : 0;
    }
    // Disables the fields when loading failed.
    enableWidgetsForVariant(m_moduleLoaded != 0);
}

bool ConfigDialog::loadDescriptionForFile()
{
    // Any earlier session is closed before the description is loaded again for this file.
    m_client->Close();
    const int r = connectClient(m_client, 1, descriptionFolders());
    if (r != 0) {
        // A missing or bad description file is told in detail; any other result is told as an
        // unreadable file.
        m_fileProblem = r == 4 ? describeConnectFailure(4, 0) : translateText("Tk:Evrin-Viewer:CNF_REASON_UNREADABLE");
        return false;
    }
    // The variant is set before the signature check, and a rejected signature leaves it set.
    m_moduleVariant = variantOfSignature(GetModuleSignature(m_client));
    switch (GetModuleSignature(m_client)) {
    case 0x00010A01: case 0x00010A02: case 0x00010A04: case 0x00010A06: case 0x00010A07:
    case 0x00010A08: case 0x00010A09: case 0x00010A0A: case 0x00010A0B:
        break;
    default:
        m_fileProblem = translateText("Tk:Evrin-Viewer:CNF_REASON_SIGNATURE")
                            .arg(GetModuleSignature(m_client), 8, 16, QLatin1Char('0'));
        m_client->Close();
        return false;
    }
    // The file form checks every parameter the variant fills and whether it lies inside the file.
    const QString problem = descriptionProblem(true);
    if (!problem.isEmpty()) {
        m_fileProblem = translateText("Tk:Evrin-Viewer:DESC_FILE_BAD")
                            .arg(platform::nativePath(findDescriptionFile(descriptionFolders(), GetModuleSignature(m_client))))
                            .arg(problem);
        m_client->Close();
        return false;
    }
    return true;
}

QString ConfigDialog::descriptionProblem(bool forFile) const
{
    if (!m_client)
        return QString();
    // Checked first: a cut description cannot be trusted to hold every parameter.
    if (m_client->DescriptionCut)
        return translateText("Tk:Evrin-Viewer:DESC_REASON_TOO_LARGE");
    if (m_client->ParameterCount <= 0)
        return translateText("Tk:Evrin-Viewer:DESC_REASON_EMPTY");
    QStringList missing;
    QStringList outside;
    auto check = [&](const QString &group, const QString &name) {
        const int index = m_client->GetParIndex(narrow(group).constData(), narrow(name).constData());
        if (index < 0) {
            missing << group + QLatin1Char('.') + name;
            return;
        }
        const TM_PARAMETER_TYPE &p = m_client->Parameters[index];
        // Char types take 1 byte, int types 2, and every other type 4.
        const int size = p.type == TM_TYPE_CHAR || p.type == TM_TYPE_UCHAR ? 1
            : p.type == TM_TYPE_INT || p.type == TM_TYPE_UINT           ? 2
                                                                        : 4;
        // The file holds 248 bytes of the module's memory.
        if (forFile && p.address + size > 248)
            outside << name;
    };
    if (forFile) {
        const QString group = regSDConfigGroupName.getValue();
        const int variant = variantOfSignature(GetModuleSignature(m_client));
        // Only rows filled for this file's variant are checked.
        for (const MappingRow &row : mapping()) {
            if (row.filled & V(variant))
                check(group, row.setting->getValue());
        }
    } else {
        const QString group = regTimeConfigGroupName.getValue();
        for (CRegString *name : {&regYear, &regMonth, &regDate, &regHour, &regMin, &regSec})
            check(group, name->getValue());
        // A connect also needs the time command in the description.
        if (m_client->GetCmdIndex(narrow(regGetTimeSCommand.getValue()).constData()) < 0)
            missing << regGetTimeSCommand.getValue();
    }
    // Missing parameters are reported before those that lie outside the file; only one list is
    // told.
    if (!missing.isEmpty())
        return translateText("Tk:Evrin-Viewer:DESC_REASON_MISSING").arg(missing.join(QStringLiteral(", ")));
    if (!outside.isEmpty())
        return translateText("Tk:Evrin-Viewer:DESC_REASON_OUTSIDE").arg(outside.join(QStringLiteral(", ")));
    return QString();
}

void ConfigDialog::saveFile()
{
    // Nothing to save without a loaded file or module.
    if (!m_moduleLoaded || !m_client)
        return;
    const QString file = platform::nativePath(m_filePath);
    // A number that cannot be read, or lies outside the parameter's range,
    // is refused with its field named before anything is written.
    const QString refusal = numberFieldRefusal();
    if (!refusal.isEmpty()) {
        message(QMessageBox::Warning, "Tk:Evrin-Viewer:WARNING_TITLE", refusal);
        return;
    }
    // false only when the comment could not be written; parameters that failed are kept in
    // m_notWritten.
    if (!widgetsToParameters()) {
        message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                translateText("Tk:Evrin-Viewer:SAVE_FILE_FAILED") + QLatin1Char(' ') + file);
        return;
    }
    // The file's bytes must be on the disk before success is reported.
    if (m_client->Transport == ToMaX_Client::TRANSPORT_IMAGE_FILE) {
        std::FILE *f = m_client->ImageFile;
        // Flushing the client's stream and syncing its descriptor must both succeed before the
        // save counts.
        if (!f || std::fflush(f) != 0 || std::ferror(f) || !store::syncWritten(fileno(f), m_filePath)) {
            message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                    translateText("Tk:Evrin-Viewer:SAVE_FILE_FAILED") + QLatin1Char(' ') + file);
            return;
        }
    }
    // Everything else was saved; the message names the parameters that were not written.
    if (!m_notWritten.isEmpty()) {
        message(QMessageBox::Critical, "Tk:Evrin-Viewer:ERROR_TITLE",
                translateText("Tk:Evrin-Viewer:SAVE_FILE_PARTLY").arg(file).arg(m_notWritten.join(QStringLiteral(", "))));
        return;
    }
    message(QMessageBox::Information, "Tk:Evrin-Viewer:INFO_TITLE", translateText("Tk:Evrin-Viewer:SAVE_FILE_SUCCESS"));
}

QString ConfigDialog::textFromBytes(const char *bytes, int length)
{
    QString text;
    for (int i = 0; i < length; ++i) {
        // NUL bytes are skipped, and every other byte becomes the Latin-1 character of that value:
        // "AB\0C" gives "ABC".
        if (bytes[i] != 0)
            text += QChar(static_cast<uchar>(bytes[i]));
    }
    return text;
}

bool ConfigDialog::writeCommentToFile(const QString &text, ToMaX_Client *client, int offset, int length)
{
    // No client, no image path or an empty field: nothing is written.
    if (!client || client->ImageFilePath[0] == '\0' || length <= 0)
        return false;
    bool writable = false;
    std::FILE *f = store::openForUpdate(QFile::decodeName(client->ImageFilePath), &writable);
    if (!f)
        return false;
    // The field ends at the end of the file: a longer comment is cut.
    QByteArray field(length, '\0');
    // Characters outside Latin-1 become '?' in toLatin1.
    const QByteArray bytes = text.toLatin1().left(length);
    std::memcpy(field.data(), bytes.constData(), size_t(bytes.size()));
    // A file opened read-only still gets closed, but the write counts as failed.
    bool ok = writable && store::writeAt(f, offset, field.constData(), size_t(length));
    // A failing close fails the write as well, since buffered bytes may not have reached the file.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

void ConfigDialog::readCommentFromFile(ToMaX_Client *client, int offset, int length)
{
    if (!client)
        return;
    std::FILE *f = store::openStream(QFile::decodeName(client->ImageFilePath), store::Reach::UsersFile);
    if (!f)
        return;
    // If the seek fails, got stays 0 and the comment field is emptied; a short read shows the
    // bytes that were read.
    QByteArray field(length, '\0');
    size_t got = 0;
    if (std::fseek(f, offset, SEEK_SET) == 0)
        got = std::fread(field.data(), 1, size_t(length), f);
    std::fclose(f);
    m_comments->m_textEdit->setPlainText(textFromBytes(field.constData(), int(got)));
}

int ConfigDialog::variantOfSignature(unsigned signature)
{
    // Any other signature counts as variant 11; 0x00010A0A gives 10.
    switch (signature) {
    case 0x00010A01: return 1;
    case 0x00010A02: return 2;
    case 0x00010A04: return 4;
    case 0x00010A06: return 6;
    case 0x00010A07: return 7;
    case 0x00010A08: return 8;
    case 0x00010A09: return 9;
    case 0x00010A0A: return 10;
    default: return 11;
    }
}

void ConfigDialog::parametersToWidgets()
{
    // Cleared first, so only fields this file actually filled are checked and written.
    m_readFields.clear();
    // The comment uses the last 86 bytes of the 256-byte file, from offset 170.
    readCommentFromFile(m_client, 170, 86);
    const unsigned signature = GetModuleSignature(m_client);
    m_moduleVariant = variantOfSignature(signature);
    m_mainPage->m_signatureEdit->setText(QString::asprintf("%08X", signature));
    const QString group = regSDConfigGroupName.getValue();
    for (const MappingRow &row : mapping()) {
        if (!(row.filled & V(m_moduleVariant)))
            continue;
        QWidget *w = row.widget(*this);
        const QString name = row.setting->getValue();
        bool read = false;
        switch (row.kind) {
        case Kind::Combo: read = showComboParameter(m_client, group, name, static_cast<QComboBox *>(w)); break;
        case Kind::Ranged: read = showRangedParameter(m_client, group, name, static_cast<QLineEdit *>(w)); break;
        case Kind::Plain: read = showParameter(m_client, group, name, static_cast<QLineEdit *>(w)); break;
        }
        // A field that could not be read stays out of m_readFields, so saving never writes it.
        if (read)
            m_readFields.insert(w);
    }
}

QString ConfigDialog::numberFieldRefusal()
{
    const QString group = regSDConfigGroupName.getValue();
    for (const MappingRow &row : mapping()) {
        // Combos need no number check; rows not filled for this variant are skipped.
        if (row.kind == Kind::Combo || !(row.filled & V(m_moduleVariant)))
            continue;
        auto *edit = static_cast<QLineEdit *>(row.widget(*this));
        if (!m_readFields.contains(edit))
            continue;
        const int index = m_client->GetParIndex(narrow(group).constData(), narrow(row.setting->getValue()).constData());
        const std::string type = m_client->GetParTypeStr(index);
        const numberfield::Reading r = readModuleNumber(edit, type, m_client->GetParMinStr(index),
                                                        m_client->GetParMaxStr(index), row.kind == Kind::Ranged);
        // Stops at the first refusal, shows that field and returns its text, so one field is named
        // at a time.
        if (!r.ok()) {
            showField(edit);
            return r.refusal;
        }
    }
    return QString();
}

void ConfigDialog::showField(QLineEdit *edit)
{
    // The page and the tab that hold it come to the front first: a hidden
    // field cannot take the focus.
    for (QWidget *w = edit; w && w != m_window; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        // Choosing the row makes changePage bring the stack page to the front.
        if (parent == m_pageStack)
            m_pageList->setCurrentRow(m_pageStack->indexOf(w));
        else if (auto *tabs = parent ? qobject_cast<QTabWidget *>(parent->parentWidget()) : nullptr)
            if (tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
    }
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

bool ConfigDialog::widgetsToParameters()
{
    m_notWritten.clear();
    // The comment is written first; if that fails, no parameter is written and the save is told as
    // failed.
    if (!writeCommentToFile(m_comments->m_textEdit->toPlainText(), m_client, 170, 86))
        return false;
    const QString group = regSDConfigGroupName.getValue();
    for (const MappingRow &row : mapping()) {
        if (!(row.filled & V(m_moduleVariant)))
            continue;
        QWidget *w = row.widget(*this);
        // A value that was never read is never written: it would be invented.
        if (!m_readFields.contains(w))
            continue;
        const QString name = row.setting->getValue();
        bool written = false;
        switch (row.kind) {
        case Kind::Combo: written = storeComboParameter(m_client, group, name, static_cast<QComboBox *>(w)); break;
        case Kind::Ranged: written = storeRangedParameter(m_client, group, name, static_cast<QLineEdit *>(w)); break;
        case Kind::Plain: written = storeParameter(m_client, group, name, static_cast<QLineEdit *>(w)); break;
        }
        // A failed store is listed but does not stop the loop; the other parameters are still
        // written.
        if (!written)
            m_notWritten << name;
    }
    return true;
}

void ConfigDialog::enableWidgetsForVariant(bool enable)
{
    // The signature is shown but always read-only.
    m_mainPage->m_signatureEdit->setEnabled(false);
    // A row's widget is enabled only when enable is true and the row's enabled mask holds the
    // current variant.
    for (const MappingRow &row : mapping())
        row.widget(*this)->setEnabled(enable && (row.enabled & V(m_moduleVariant)));
    // These three are disabled after the table, so they stay disabled for every variant.
    m_channelI->m_nPartEdit->setEnabled(false);
    m_channelA->m_autorangeCombo->setEnabled(false);
    m_channelB->m_autorangeCombo->setEnabled(false);
}

bool ConfigDialog::showComboParameter(ToMaX_Client *client, const QString &group, const QString &name, QComboBox *field)
{
    if (!client)
        return false;
    const int index = client->GetParIndex(narrow(group).constData(), narrow(name).constData());
    const int n = client->GetParConstCnt(index);
    // The field is rebuilt from scratch, with one item per constant, in the description's order,
    // so an item's index is its constant's index.
    field->clear();
    field->setEnabled(true);
    for (int i = 0; i < n; ++i) {
        const QString constant = QString::fromLatin1(client->GetParConstNameStr(index, i));
        field->insertItem(i, constant);
        field->setItemData(i, constant, Qt::ToolTipRole);
    }
    // With no parameter the field is left without a current value and counts as unread.
    if (index < 0)
        return false;
    const QByteArray value = client->GetParValueStr(index);
    if (value.isEmpty())
        return false;
    for (int i = 0; i < n; ++i) {
        // A constant matches only when its value text equals the parameter's value text exactly.
        if (value == client->GetParConstValueStr(index, i)) {
            field->setCurrentIndex(i);
            return true;
        }
    }
    // A value that no constant names is shown as it is; it is written back
    // only when the user picks a constant instead.
    const QString raw = QString::fromLatin1(value);
    // Appended after the constants, so it never takes a constant's index; RAW_VALUE_ROLE marks it
    // for storeComboParameter.
    field->addItem(raw);
    field->setItemData(field->count() - 1, true, RAW_VALUE_ROLE);
    field->setItemData(field->count() - 1, raw, Qt::ToolTipRole);
    field->setCurrentIndex(field->count() - 1);
    return true;
}

namespace {

bool showValue(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field, bool clamp)
{
    if (!client)
        return false;
    const int index = client->GetParIndex(narrow(group).constData(), narrow(name).constData());
    const std::string type = client->GetParTypeStr(index);
    const std::string value = client->GetParValueStr(index);
    const std::string minimum = client->GetParMinStr(index);
    const std::string maximum = client->GetParMaxStr(index);
    // An unknown parameter or an empty value leaves the field empty and unread.
    if (index < 0 || value.empty()) {
        // Nothing was read: nothing is shown as if it had been.
        field->clear();
        return false;
    }
    // clamp tells showText whether to hold the value within the description's bounds.
    const std::string shown = paramconv::showText(type, value, minimum, maximum, clamp);
    // Hexadecimal text is shown as showText gives it; a decimal value is read back into a number
    // and shown in the window's convention.
    field->setText(isHexType(type) ? QString::fromStdString(shown)
                                   : numberfield::whole(paramconv::readValueText(type, shown)));
    return true;
}

bool storeValue(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field, bool clamp)
{
    if (!client)
        return false;
    const int index = client->GetParIndex(narrow(group).constData(), narrow(name).constData());
    // Checked before the save began (numberFieldRefusal): the field reads
    // as a value within the range, which is written as it is.
    const numberfield::Reading r = readModuleNumber(field, client->GetParTypeStr(index), client->GetParMinStr(index),
                                                    client->GetParMaxStr(index), clamp);
    // The value is always written as a decimal string, for hexadecimal fields too; a refusal from
    // SetParValue (nonzero) counts as not written.
    if (!r.ok() || client->SetParValue(index, std::to_string((long long)r.value).c_str()) != 0) {
        refuse();
        return false;
    }
    return true;
}

} // namespace

bool ConfigDialog::showRangedParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field)
{
    return showValue(client, group, name, field, true);
}

bool ConfigDialog::showParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field)
{
    return showValue(client, group, name, field, false);
}

bool ConfigDialog::storeComboParameter(ToMaX_Client *client, const QString &group, const QString &name, QComboBox *field)
{
    if (!client)
        return false;
    const int i = field->currentIndex();
    // The raw item is left alone: true without writing, so the parameter keeps the value that was
    // read.
    if (i >= 0 && field->itemData(i, RAW_VALUE_ROLE).toBool())
        return true;
    const int index = client->GetParIndex(narrow(group).constData(), narrow(name).constData());
    // The combo index is the constant index, because showComboParameter inserted the constants in
    // order.
    if (i < 0 || client->SetParValue(index, client->GetParConstValueStr(index, i)) != 0) {
        refuse();
        return false;
    }
    return true;
}

bool ConfigDialog::storeRangedParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field)
{
    return storeValue(client, group, name, field, true);
}

bool ConfigDialog::storeParameter(ToMaX_Client *client, const QString &group, const QString &name, QLineEdit *field)
{
    return storeValue(client, group, name, field, false);
}

void ConfigDialog::resetAll()
{
    MainConfigurationPage *m = m_mainPage;
    // Each edit gets its default text and is disabled; a later load fills and enables only what it
    // reads.
    auto edit = [](QLineEdit *e, const char *text) { e->setText(QString::fromLatin1(text)); e->setEnabled(false); };
    auto combo = [](QComboBox *c) { c->clear(); c->setEnabled(false); };
    edit(m->m_canBaseIdEdit, "0x0700");
    edit(m->m_signatureEdit, "");
    combo(m->m_measureModeCombo);
    combo(m->m_measureSpeedCombo);
    edit(m->m_extAveEdit, "");
    combo(m->m_canBaudrateCombo);
    combo(m->m_extendedCombo);
    combo(m->m_canTermCombo);
    edit(m->m_resToEdit, "0");
    edit(m->m_stDelayEdit, "0");
    edit(m->m_cbResetEdit, "0");
    edit(m->m_altTempEdit, "0");
    combo(m->m_canModeCombo);
    combo(m->m_currStateCombo);
    combo(m->m_fastEnableCombo);
    combo(m->m_fastSpeedCombo);
    edit(m->m_fastDurationEdit, "600");
    edit(m->m_fastStartLevelEdit, "-1000");
    combo(m->m_fastStartDirCombo);
    edit(m->m_fastStopLevelEdit, "5000");
    combo(m->m_fastStopDirCombo);
    edit(m->m_chargeIdFirst, "0x0000"); edit(m->m_chargeIdSecond, "0x0721");
    edit(m->m_dischargeIdFirst, "0x0000"); edit(m->m_dischargeIdSecond, "0x0722");
    edit(m->m_balanceIdFirst, "0x0000"); edit(m->m_balanceIdSecond, "0x0723");
    edit(m->m_fdRomFirst, "0x0000"); edit(m->m_fdRomSecond, "0x0724");
    edit(m->m_fdCalibFirst, "0x0000"); edit(m->m_fdCalibSecond, "0x0725");
    edit(m->m_csHighLowFirst, "0x00010000"); edit(m->m_csHighLowSecond, "0x00000100");
    edit(m->m_csToFirst, "100"); edit(m->m_csToSecond, "300");
    edit(m->m_csMinMaxFirst, "1"); edit(m->m_csMinMaxSecond, "10");
    // Each channel gets its own default for the low CAN ID field; the other fields are the same
    // for all three.
    const std::pair<ChannelTab *, const char *> channels[] = {
        {m_channelI, "0x072D"}, {m_channelA, "0x0772"}, {m_channelB, "0x0772"}};
    for (const auto &c : channels) {
        combo(c.first->m_pathCombo);
        combo(c.first->m_deltaModeCombo);
        combo(c.first->m_autorangeCombo);
        edit(c.first->m_deltaEdit, "");
        edit(c.first->m_canIdHiEdit, "0x0000");
        edit(c.first->m_nPartEdit, "");
        edit(c.first->m_canIdLoEdit, c.second);
    }
    m_saveButton->setEnabled(false);
    m_timePage->showModuleTime(QString::fromLatin1(NO_MODULE_TIME));
    m_timePage->m_setFromCalendarButton->setEnabled(false);
    m_timePage->m_setFromCurrentTimeButton->setEnabled(false);
    m_comments->m_textEdit->clear();
    // Called from openWithFile too, so a loaded file or module is closed before the next one
    // opens.
    if (m_moduleLoaded) {
        m_moduleLoaded = 0;
        m_client->Close();
    }
    // Nothing is connected any more: the clock page keeps no client, and
    // Connect comes back on the clock page.
    m_timePage->m_client = nullptr;
    m_disconnectButton->setEnabled(false);
    // Connect is offered again only on the clock page.
    m_connectButton->setEnabled(m_pageList->currentItem() == m_timeItem);
}

void ConfigDialog::closeConfigDialog()
{
    // The window's close rejects it, which comes back here: once is enough.
    if (m_closing)
        return;
    // Set around resetAll and close, so the rejected signal that close raises returns early
    // instead of repeating the reset.
    m_closing = true;
    resetAll();
    m_window->close();
    m_closing = false;
}
