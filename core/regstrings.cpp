/*
 * Defines one global CRegString for each setting or module parameter, each from two texts, and
 * lists their addresses in allRegStrings so the whole set can be walked in one loop. The objects
 * have static storage in this file, so the pointers in the list stay valid for the whole run. The
 * list is built on its first call and shared after that. An entry needs both a definition here and
 * a place in the list, or a walk of the list misses it.
 */
#include "core/regstrings.h"

// In this order: general settings, folders, clock and commands, then the names of
// the module parameters in the description file.
CRegString regLanguage(QStringLiteral("Language"), QStringLiteral("EN"));
// The second text is a number held as text, "8", not an integer; like every entry here it stays a
// string.
CRegString regOnLineComPort(QStringLiteral("OnLine ComPort"), QStringLiteral("8"));
CRegString regVolumeName(QStringLiteral("VolumeName"), QStringLiteral("EVREC"));
CRegString regFileSystem(QStringLiteral("FileSystem"), QStringLiteral("FAT"));
// The nine folder entries, from "Import Dir." to "Reg Dir.", all carry an empty second text, so no
// folder is set here.
CRegString regImportDir(QStringLiteral("Import Dir."), QStringLiteral(""));
CRegString regDIAExportDir(QStringLiteral("DIAExport Dir."), QStringLiteral(""));
CRegString regCSVExportDir(QStringLiteral("CSVExport Dir."), QStringLiteral(""));
CRegString regASCExportDir(QStringLiteral("ASCExport Dir."), QStringLiteral(""));
CRegString regConfigDir(QStringLiteral("Config Dir."), QStringLiteral(""));
CRegString regEvrinConfigDir(QStringLiteral("Evrin-Config Dir."), QStringLiteral(""));
CRegString regLogDir(QStringLiteral("Log Dir."), QStringLiteral(""));
CRegString regCNFDir(QStringLiteral("CNF Dir."), QStringLiteral(""));
CRegString regRegDir(QStringLiteral("Reg Dir."), QStringLiteral(""));
// The seven clock entries that follow, from "Sec" to "Day of week", pair a key with a short second
// text. Two of them differ from their key: "Hour" gives "Hours" and "Day of week" gives "Day".
CRegString regTimeConfigGroupName(QStringLiteral("Time-Config.Group Name"), QStringLiteral("REAL_TIME_CLOCK"));
CRegString regSec(QStringLiteral("Sec"), QStringLiteral("Sec"));
CRegString regMin(QStringLiteral("Min"), QStringLiteral("Min"));
CRegString regHour(QStringLiteral("Hour"), QStringLiteral("Hours"));
CRegString regDate(QStringLiteral("Date"), QStringLiteral("Date"));
CRegString regMonth(QStringLiteral("Month"), QStringLiteral("Month"));
CRegString regYear(QStringLiteral("Year"), QStringLiteral("Year"));
CRegString regDayOfWeek(QStringLiteral("Day of week"), QStringLiteral("Day"));
CRegString regSetTimeSCommand(QStringLiteral("Set Time's Command"), QStringLiteral("CMD_SET_TIME"));
CRegString regGetTimeSCommand(QStringLiteral("Get Time's Command"), QStringLiteral("CMD_GET_TIME"));
CRegString regResetChargeBallanceCommand(QStringLiteral("Reset charge ballance command"), QStringLiteral("CMD_RESET_BALANCE"));
// The doubled backslashes are C++ escapes, so the text holds single ones and ends with one.
CRegString regDescriptionPath(QStringLiteral("Description Path"), QStringLiteral("C:\\ToMaX\\Description\\"));
// The module parameters begin here. Key and second text differ in spaces and underscores ("CAN
// BaseId" against "CAN_BaseId"), and both stay exactly as written, case included.
CRegString regSDConfigGroupName(QStringLiteral("SD-Config Group Name"), QStringLiteral("GLOBAL_PAR"));
CRegString regCANBaseId(QStringLiteral("CAN BaseId"), QStringLiteral("CAN_BaseId"));
CRegString regCANBaudrate(QStringLiteral("CAN Baudrate"), QStringLiteral("CAN_Baudrate"));
CRegString regCANXtd(QStringLiteral("CAN Xtd"), QStringLiteral("CAN_Xtd"));
CRegString regCANTerm(QStringLiteral("CAN Term"), QStringLiteral("CAN_Term"));
CRegString regCANResumeTO(QStringLiteral("CAN Resume TO"), QStringLiteral("CAN_RESUME_TO"));
CRegString regCANMode(QStringLiteral("CAN Mode"), QStringLiteral("CAN_Mode"));
CRegString regCANStartDelay(QStringLiteral("CAN StartDelay"), QStringLiteral("CAN_StartDelay"));
CRegString regMeasureMode(QStringLiteral("Measure Mode"), QStringLiteral("Measure_Mode"));
CRegString regMeasureSpeed(QStringLiteral("Measure Speed"), QStringLiteral("Measure_Speed"));
CRegString regExtAve(QStringLiteral("Ext Ave"), QStringLiteral("Ext_Ave"));
// HI and LOW entries come in pairs whose second texts end in _high and _low; each pair stands side
// by side, high first, here and in the list below.
CRegString regChargeCANIDHI(QStringLiteral("Charge CAN ID HI"), QStringLiteral("Chan_Charge_CAN_ID_high"));
CRegString regChargeCANIDLOW(QStringLiteral("Charge CAN ID LOW"), QStringLiteral("Chan_Charge_CAN_ID_low"));
CRegString regDischargeCANIDHI(QStringLiteral("Discharge CAN ID HI"), QStringLiteral("Chan_DisCharge_CAN_ID_high"));
CRegString regDischargeCANIDLOW(QStringLiteral("Discharge CAN ID LOW"), QStringLiteral("Chan_DisCharge_CAN_ID_low"));
CRegString regBalanceCANIDHI(QStringLiteral("Balance CAN ID HI"), QStringLiteral("Chan_Balance_CAN_ID_high"));
CRegString regBalanceCANIDLOW(QStringLiteral("Balance CAN ID LOW"), QStringLiteral("Chan_Balance_CAN_ID_low"));
// The channel keys differ in spacing before "'s": "Channel-I 's Path" has a space and "Channel-I's
// Delta Mode" has none. Channel A has the space only in Delta, Delta Mode and N-Part, while B has
// it in Path, Delta, Delta Mode and N-Part. Each key is kept exactly so, because tidying one
// changes the name that entry carries.
CRegString regChannelISPath(QStringLiteral("Channel-I 's Path"), QStringLiteral("Chan_I_Path"));
CRegString regChannelISDelta(QStringLiteral("Channel-I 's Delta"), QStringLiteral("Chan_I_Delta"));
CRegString regChannelISDeltaMode(QStringLiteral("Channel-I's Delta Mode"), QStringLiteral("Chan_I_Delta_Mode"));
CRegString regChannelISAutorange(QStringLiteral("Channel-I's Autorange"), QStringLiteral("Chan_I_Autorange"));
CRegString regChannelISCANIDHI(QStringLiteral("Channel-I's CAN ID HI"), QStringLiteral("Chan_I_CAN_ID_high"));
CRegString regChannelISCANIDLOW(QStringLiteral("Channel-I's CAN ID LOW"), QStringLiteral("Chan_I_CAN_ID_low"));
CRegString regChannelASPath(QStringLiteral("Channel-A's Path"), QStringLiteral("Chan_A_Path"));
CRegString regChannelASDelta(QStringLiteral("Channel-A 's Delta"), QStringLiteral("Chan_A_Delta"));
CRegString regChannelASDeltaMode(QStringLiteral("Channel-A 's Delta Mode"), QStringLiteral("Chan_A_Delta_Mode"));
CRegString regChannelASNPart(QStringLiteral("Channel-A 's N-Part"), QStringLiteral("Chan_A_N_part"));
CRegString regChannelASCANIDHI(QStringLiteral("Channel-A's CAN ID HI"), QStringLiteral("Chan_A_CAN_ID_high"));
CRegString regChannelASCANIDLOW(QStringLiteral("Channel-A's CAN ID LOW"), QStringLiteral("Chan_A_CAN_ID_low"));
CRegString regChannelBSPath(QStringLiteral("Channel-B 's Path"), QStringLiteral("Chan_B_Path"));
CRegString regChannelBSDelta(QStringLiteral("Channel-B 's Delta"), QStringLiteral("Chan_B_Delta"));
CRegString regChannelBSDeltaMode(QStringLiteral("Channel-B 's Delta Mode"), QStringLiteral("Chan_B_Delta_Mode"));
CRegString regChannelBSNPart(QStringLiteral("Channel-B 's N-Part"), QStringLiteral("Chan_B_N_part"));
CRegString regChannelBSCANIDHI(QStringLiteral("Channel-B's CAN ID HI"), QStringLiteral("Chan_B_CAN_ID_high"));
CRegString regChannelBSCANIDLOW(QStringLiteral("Channel-B's CAN ID LOW"), QStringLiteral("Chan_B_CAN_ID_low"));
CRegString regCBResetDelay(QStringLiteral("CB Reset delay"), QStringLiteral("CB_Reset_Delay"));
CRegString regProbeSerNuCANIDHI(QStringLiteral("Probe SerNu CAN ID HI"), QStringLiteral("FD_SERNU_CAN_ID_high"));
CRegString regProbeSerNuCANIDLOW(QStringLiteral("Probe SerNu CAN ID LOW"), QStringLiteral("FD_SERNU_CAN_ID_low"));
CRegString regProbeKalibCANIDHI(QStringLiteral("Probe Kalib CAN ID HI"), QStringLiteral("FD_KALIB_CAN_ID_high"));
CRegString regProbeKalibCANIDLOW(QStringLiteral("Probe Kalib CAN ID LOW"), QStringLiteral("FD_KALIB_CAN_ID_low"));
// The six C-State entries take second texts beginning CS_, while "Current State Enable" takes
// CURR_STATE_ENABLE.
CRegString regCurrentStateEnable(QStringLiteral("Current State Enable"), QStringLiteral("CURR_STATE_ENABLE"));
CRegString regCStateUpperLevel(QStringLiteral("C-State upper level"), QStringLiteral("CS_UPPER_LEVEL"));
CRegString regCStateLowerLevel(QStringLiteral("C-State lower level"), QStringLiteral("CS_LOWER_LEVEL"));
CRegString regCStateTOUpperLevel(QStringLiteral("C-State TO upper level"), QStringLiteral("CS_TO_UPPER_LEVEL"));
CRegString regCStateTOLowerLevel(QStringLiteral("C-State TO lower level"), QStringLiteral("CS_TO_LOWER_LEVEL"));
CRegString regCStateMinWakeup(QStringLiteral("C-State min wakeup"), QStringLiteral("CS_MINWAKEUP"));
CRegString regCStateMaxWakeup(QStringLiteral("C-State max wakeup"), QStringLiteral("CS_MAXWAKEUP"));
// From here to the end, all eight entries use one text for both key and second text, underscore
// included.
CRegString regFastEnable(QStringLiteral("Fast_Enable"), QStringLiteral("Fast_Enable"));
CRegString regFastSpeed(QStringLiteral("Fast_Speed"), QStringLiteral("Fast_Speed"));
CRegString regFastStartLevel(QStringLiteral("Fast_StartLevel"), QStringLiteral("Fast_StartLevel"));
CRegString regFastStopLevel(QStringLiteral("Fast_StopLevel"), QStringLiteral("Fast_StopLevel"));
CRegString regFastDuration(QStringLiteral("Fast_Duration"), QStringLiteral("Fast_Duration"));
CRegString regFastStartDir(QStringLiteral("Fast_StartDir"), QStringLiteral("Fast_StartDir"));
CRegString regFastStopDir(QStringLiteral("Fast_StopDir"), QStringLiteral("Fast_StopDir"));
CRegString regAltTempEnable(QStringLiteral("AltTemp_Enable"), QStringLiteral("AltTemp_Enable"));

// Returns the same vector on every call. It is built once, on the first call, and C++ initialises
// a function-local static only once even when calls race.
const std::vector<CRegString *> &allRegStrings()
{
    // All 80 entries, in the order of their definitions above, four to a row. The pointers are to
    // non-const objects, so a caller walking the list can change the entries, though not the list.
    // Taking the addresses needs no construction. Reading through them during another file's
    // static initialisation, though, may find an entry not yet built.
    static const std::vector<CRegString *> all = {
        &regLanguage, &regOnLineComPort, &regVolumeName, &regFileSystem,
        &regImportDir, &regDIAExportDir, &regCSVExportDir, &regASCExportDir,
        &regConfigDir, &regEvrinConfigDir, &regLogDir, &regCNFDir,
        &regRegDir, &regTimeConfigGroupName, &regSec, &regMin,
        &regHour, &regDate, &regMonth, &regYear,
        &regDayOfWeek, &regSetTimeSCommand, &regGetTimeSCommand, &regResetChargeBallanceCommand,
        &regDescriptionPath, &regSDConfigGroupName, &regCANBaseId, &regCANBaudrate,
        &regCANXtd, &regCANTerm, &regCANResumeTO, &regCANMode,
        &regCANStartDelay, &regMeasureMode, &regMeasureSpeed, &regExtAve,
        &regChargeCANIDHI, &regChargeCANIDLOW, &regDischargeCANIDHI, &regDischargeCANIDLOW,
        &regBalanceCANIDHI, &regBalanceCANIDLOW, &regChannelISPath, &regChannelISDelta,
        &regChannelISDeltaMode, &regChannelISAutorange, &regChannelISCANIDHI, &regChannelISCANIDLOW,
        &regChannelASPath, &regChannelASDelta, &regChannelASDeltaMode, &regChannelASNPart,
        &regChannelASCANIDHI, &regChannelASCANIDLOW, &regChannelBSPath, &regChannelBSDelta,
        &regChannelBSDeltaMode, &regChannelBSNPart, &regChannelBSCANIDHI, &regChannelBSCANIDLOW,
        &regCBResetDelay, &regProbeSerNuCANIDHI, &regProbeSerNuCANIDLOW, &regProbeKalibCANIDHI,
        &regProbeKalibCANIDLOW, &regCurrentStateEnable, &regCStateUpperLevel, &regCStateLowerLevel,
        &regCStateTOUpperLevel, &regCStateTOLowerLevel, &regCStateMinWakeup, &regCStateMaxWakeup,
        &regFastEnable, &regFastSpeed, &regFastStartLevel, &regFastStopLevel,
        &regFastDuration, &regFastStartDir, &regFastStopDir, &regAltTempEnable,
    };
    // The reference and the pointers in it stay valid for the whole run, so a caller may keep
    // them.
    return all;
}
