/*
 * Checks, case by case, whether can::signalOfferedFor offers a signal of message 1A5 for a given
 * message id and extra value.
 */
#include "can/onlinesignals.h"

#include <gtest/gtest.h>

TEST(OnlineSignals, MultiplexValuesAreComparedAsNumbers)
{
    struct Case
    {
        const char *multiplex;
        const char *id;
        const char *extra;
        bool offered;
    };
    // Offered "12"/"C" and "18"/"12" against refused "12"/"12" show the match goes by number, not
    // text; the empty rows are refused.
    const Case cases[] = {
        {"-", "1A5", "7", true},   {"-", "1A6", "7", false}, {"2", "1A5", "2", true},  {"2", "1A5", "3", false},
        {"A", "1A5", "A", true},   {"B", "1A5", "B", true},  {"12", "1A5", "C", true}, {"12", "1A5", "12", false},
        {"18", "1A5", "12", true}, {"", "1A5", "0", false},  {"2", "1A5", "", false},
    };
    for (const Case &c : cases) {
        DbcSignal s;
        s.messageId = QStringLiteral("1A5");
        s.setMultiplexValue(QLatin1String(c.multiplex));
        EXPECT_EQ(can::signalOfferedFor(s, QLatin1String(c.id), QLatin1String(c.extra)), c.offered)
            << c.multiplex << " " << c.id << " " << c.extra;
    }
}
