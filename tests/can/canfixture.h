#pragma once

// A DBC like the program's data logger describes its frames: signals in the
// first bytes, byte 3 the page of multiplexed signals, a time counter in
// bytes 4 to 7 whose unit is the factor of the "timestamp" signal.

#include "can/cancommunication.h"
#include "can/dbcreader.h"

#include <QDateTime>

namespace cantest {

inline const char *loggerDbc()
{
    return "VERSION \"\"\n"
           "\n"
           "BU_: Logger\n"
           "\n"
           "BO_ 419 LoggerFrame: 8 Logger\n"
           " SG_ Current : 0|16@1- (0.5,0) [0|0] \"A\" Vector_XXX\n"
           " SG_ Temperature : 16|8@1- (1,0) [0|0] \"\xB0" "C\" Vector_XXX\n"
           " SG_ Timestamp : 32|32@1+ (0.001,0) [0|0] \"s\" Vector_XXX\n"
           "\n"
           "BO_ 420 FloatFrame: 8 Logger\n"
           " SG_ Pressure : 0|32@1- (1,0) [0|0] \"bar\" Vector_XXX\n"
           "\n"
           "BO_ 421 Pages: 8 Logger\n"
           " SG_ Page M : 24|8@1+ (1,0) [0|255] \"\" Vector_XXX\n"
           " SG_ Cell m2 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Vector_XXX\n"
           "\n"
           "BO_ 2565603072 Extended: 8 Logger\n"
           " SG_ Speed : 0|16@1+ (0.01,-10) [0|0] \"km/h\" Vector_XXX\n"
           "\n"
           "SIG_VALTYPE_ 420 Pressure : 1;\n";
}

inline QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30));
}

inline CanFrame frame(std::uint32_t id, std::initializer_list<int> bytes, int dlc = 8)
{
    CanFrame f;
    f.id = id;
    f.dlc = std::uint32_t(dlc);
    int i = 0;
    for (int b : bytes)
        f.data[i++] = std::uint8_t(b);
    return f;
}

// A frame of the logger frame 0x1A3 with a current, a temperature and the counter.
inline CanFrame loggerFrame(int currentRaw, int temperature, std::uint32_t counter)
{
    return frame(0x1A3, {currentRaw & 0xFF, (currentRaw >> 8) & 0xFF, temperature & 0xFF, 0, int(counter & 0xFF),
                         int((counter >> 8) & 0xFF), int((counter >> 16) & 0xFF), int(counter >> 24)});
}

} // namespace cantest
