/*
 * Extern declarations of the program's named settings: each CRegString object is defined once in a
 * source file, and every file that includes this header reaches that same object. allRegStrings
 * hands back pointers to all of them in the order they were created, so code that must treat every
 * setting alike can walk that list instead of naming each one.
 */
#pragma once

#include "core/cregstring.h"

#include <vector>

// The named settings, one per key; every start begins with these defaults.
extern CRegString regLanguage;
extern CRegString regOnLineComPort;
extern CRegString regVolumeName;
extern CRegString regFileSystem;
extern CRegString regImportDir;
extern CRegString regDIAExportDir;
extern CRegString regCSVExportDir;
extern CRegString regASCExportDir;
extern CRegString regConfigDir;
extern CRegString regEvrinConfigDir;
extern CRegString regLogDir;
extern CRegString regCNFDir;
extern CRegString regRegDir;
extern CRegString regTimeConfigGroupName;
extern CRegString regSec;
extern CRegString regMin;
extern CRegString regHour;
extern CRegString regDate;
extern CRegString regMonth;
extern CRegString regYear;
extern CRegString regDayOfWeek;
extern CRegString regSetTimeSCommand;
extern CRegString regGetTimeSCommand;
extern CRegString regResetChargeBallanceCommand;
extern CRegString regDescriptionPath;
extern CRegString regSDConfigGroupName;
extern CRegString regCANBaseId;
extern CRegString regCANBaudrate;
extern CRegString regCANXtd;
extern CRegString regCANTerm;
extern CRegString regCANResumeTO;
extern CRegString regCANMode;
extern CRegString regCANStartDelay;
extern CRegString regMeasureMode;
extern CRegString regMeasureSpeed;
extern CRegString regExtAve;
// Charge, discharge and balance each have a HI and a LOW CAN id setting; the three channel groups
// and the probe settings below keep the same HI/LOW pairing.
extern CRegString regChargeCANIDHI;
extern CRegString regChargeCANIDLOW;
extern CRegString regDischargeCANIDHI;
extern CRegString regDischargeCANIDLOW;
extern CRegString regBalanceCANIDHI;
extern CRegString regBalanceCANIDLOW;
// The IS, AS and BS channel groups each declare a path, a delta, a delta mode and a CAN id pair;
// IS has an autorange setting where AS and BS have NPart.
extern CRegString regChannelISPath;
extern CRegString regChannelISDelta;
extern CRegString regChannelISDeltaMode;
extern CRegString regChannelISAutorange;
extern CRegString regChannelISCANIDHI;
extern CRegString regChannelISCANIDLOW;
extern CRegString regChannelASPath;
extern CRegString regChannelASDelta;
extern CRegString regChannelASDeltaMode;
extern CRegString regChannelASNPart;
extern CRegString regChannelASCANIDHI;
extern CRegString regChannelASCANIDLOW;
extern CRegString regChannelBSPath;
extern CRegString regChannelBSDelta;
extern CRegString regChannelBSDeltaMode;
extern CRegString regChannelBSNPart;
extern CRegString regChannelBSCANIDHI;
extern CRegString regChannelBSCANIDLOW;
extern CRegString regCBResetDelay;
extern CRegString regProbeSerNuCANIDHI;
extern CRegString regProbeSerNuCANIDLOW;
extern CRegString regProbeKalibCANIDHI;
extern CRegString regProbeKalibCANIDLOW;
// regCurrentStateEnable leads the CState settings: upper and lower levels, a TO for each level,
// and a minimum and maximum wakeup.
extern CRegString regCurrentStateEnable;
extern CRegString regCStateUpperLevel;
extern CRegString regCStateLowerLevel;
extern CRegString regCStateTOUpperLevel;
extern CRegString regCStateTOLowerLevel;
extern CRegString regCStateMinWakeup;
extern CRegString regCStateMaxWakeup;
extern CRegString regFastEnable;
extern CRegString regFastSpeed;
extern CRegString regFastStartLevel;
extern CRegString regFastStopLevel;
extern CRegString regFastDuration;
extern CRegString regFastStartDir;
extern CRegString regFastStopDir;
extern CRegString regAltTempEnable;

// All of them, in the order of their creation.
const std::vector<CRegString *> &allRegStrings();
