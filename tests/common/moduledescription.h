#pragma once

#include <QByteArray>

// A module description as the firmware's header carries it, shared by the
// module tests, the fuzz targets and their seeds. Layout it gives:
//   GLOBAL_PAR: Mode[2][3] TM_UINT at 0..11, Gain[0..3] TM_UCHAR 12..15 (range
//   0..200), F TM_FLOAT 16 (-1.5..2.5, help "a", "", "b"), G TM_FLOAT 20,
//   Level TM_UCHAR 24 (named values 16 " High", 0 " Low"), Serial TM_ULONG 25,
//   Offset TM_CHAR 29, Count TM_LONG 30, Trim TM_INT 34 (-1000..1000);
//   REAL_TIME_CLOCK: Year 36, Month, Date, Hours, Min, Sec, Day 42 (TM_UCHAR).
//   X (a size no define names) and Y (an unknown type) are dropped.
// The last line closes the clock group, without a line end.
namespace moduletest {

inline QByteArray descriptionText(const char *target = "MICROCHIP_C18")
{
    QByteArray t;
    t += "// Description of the test module\n";
    t += "// Baudrate = 57600\n";
    t += QByteArray("// Target = ") + target + "\n";
    t += "#define TM_SIGNATURE 0x00010A06 // signature\n";
    t += "#define NCHAN 4 // channels\n";
    t += "#define CMD_SET_TIME 0x0102 // set the clock\n";
    t += "#define CMD_GET_TIME 0x0103 // read the clock\n";
    t += "\n";
    t += "typedef struct {\n";
    t += "  TM_UINT Mode[2][3]; // operating modes\n";
    t += "  TM_UCHAR Gain[NCHAN]; // gain per channel\n";
    t += "  // [0 200]\n";
    t += "  TM_UCHAR X[NOPE]; // unknown size\n";
    t += "  TM_FOO Y; // unknown type\n";
    t += "  TM_FLOAT F; // factor\n";
    t += "  // [-1.5 2.5]\n";
    t += "  //a\n";
    t += "  //\n";
    t += "  //b\n";
    t += "  TM_FLOAT G; // no range\n";
    t += "  TM_UCHAR Level; // level\n";
    t += "  // #0x10: High\n";
    t += "  // #0: Low\n";
    t += "  TM_ULONG Serial; // serial number\n";
    t += "  TM_CHAR Offset; // offset\n";
    t += "  TM_LONG Count; // count\n";
    t += "  tm_int Trim; // trim\n";
    t += "  // [-1000 1000]\n";
    t += "} GLOBAL_PAR;\n";
    t += "typedef struct\n";
    t += "{\n";
    t += "  TM_UCHAR Year; // year - 2000, BCD\n";
    t += "  TM_UCHAR Month;\n";
    t += "  TM_UCHAR Date;\n";
    t += "  TM_UCHAR Hours;\n";
    t += "  TM_UCHAR Min;\n";
    t += "  TM_UCHAR Sec;\n";
    t += "  TM_UCHAR Day; // Sunday 1 .. Saturday 7\n";
    t += "} REAL_TIME_CLOCK;";
    return t;
}

} // namespace moduletest
