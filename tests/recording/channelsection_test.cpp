#include <QStringList>
#include <gtest/gtest.h>

#include "recording/loading/channelsection.h"

namespace {

// An index as the import writes it (CR LF), with three levels of channel 1,
// channel 10 after it and a channel whose name starts like another's.
QStringList recordLines()
{
    QStringList lines;
    for (const char *l : {"[Language]", "Lang=ENG", "", "[Channel]", "CH1=CHANNEL_1", "CH10=CHANNEL_10",
                          "CH4=CHANNEL_4", "", "[CHANNEL_10]", "LevelNum=0", "IndexNum=1", "Lines=5",
                          "Name=Voltage", "Unit=Voltage [V]", "", "[CHANNEL_1]", "LevelNum=0", "IndexNum=1",
                          "Lines=5", "Name=Voltage", "Unit=Voltage [V]", "", "[CHANNEL_1]", "LevelNum=1",
                          "IndexNum=1", "Lines=2", "Name=Voltage", "Unit=Voltage [V]", "", "[CHANNEL_4]",
                          "LevelNum=0", "IndexNum=1", "Lines=5", "Name=Voltage 2", "Unit=Voltage 2 [m_s]", ""})
        lines << QString::fromLatin1(l) + QStringLiteral("\r\n");
    return lines;
}

TEST(ChannelSection, StemAndNumberOfACurve)
{
    struct Case
    {
        const char *title, *unit, *name;
        int channel;
        bool named;
        QStringList expected;
    };
    const Case cases[] = {
        {"Voltage [V]", "V", "Voltage", 1, false, {"CHANNEL_1", "1"}},
        {"Voltage [V]", "V", "Voltage", 1, true, {"CHANNEL_1_V", "1"}},
        {"Voltage [V]", "V", "Voltage", 10, false, {"CHANNEL_10", "10"}},
        {"Voltage 2 [m_s]", "m_s", "Voltage 2", 4, true, {"CHANNEL_4_m_s", "4"}},
        // The name "Voltage" is not "Voltage 2": the walk goes on to the end,
        // and the last header of channel 4 seen still counts.
        {"Voltage [V]", "V", "Voltage", 4, false, {"CHANNEL_4", "4"}},
        {"Voltage [V]", "V", "Voltage", 2, false, {"", ""}},
        {"Voltage [V]", "V", "Voltage", 2, true, {"_V", ""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lookupChannelSection(recordLines(), c.title, c.unit, c.name, c.channel, c.named), c.expected)
            << c.channel << " " << c.named;
    EXPECT_EQ(lookupChannelSection({}, "T", "U", "N", 0, false), (QStringList{"", ""}));
}

} // namespace
