// Long names in tooltips: lines a tooltip can show, broken where a reader
// expects, and nothing of the name lost but the blanks it was broken at.
#include "plot/framework/plotitem.h"

#include <gtest/gtest.h>

// Each expected string encodes the breaking rules. Take "ab_defghijklmnop" with limit 10: its only
// underscore is at index 2, inside the first five characters, so it is passed over and the line is
// cut hard after ten characters, at "ab_defghij".
TEST(ToolTipLines, BreaksLongTextsIntoLinesOfAtMostTheLimit)
{
    struct Case
    {
        const char *what;
        QString text;
        int limit;
        QString expected;
    };
    const QString a10 = QStringLiteral("aaaaaaaaaa");
    const Case cases[] = {
        {"short text stays", QStringLiteral("Voltage"), 10, QStringLiteral("Voltage")},
        {"exactly the limit stays", a10, 10, a10},
        {"a blank is the break and goes", QStringLiteral("abcdef ghijkl"), 10, QStringLiteral("abcdef\nghijkl")},
        {"an underscore stays at the line's end", QStringLiteral("abcdefg_hijk"), 10,
         QStringLiteral("abcdefg_\nhijk")},
        {"the last break of the line is taken", QStringLiteral("ab cd ef gh ij"), 10,
         QStringLiteral("ab cd ef\ngh ij")},
        {"a break in the first half is not taken", QStringLiteral("ab_defghijklmnop"), 10,
         QStringLiteral("ab_defghij\nklmnop")},
        {"without a break the line is cut", a10 + a10 + QStringLiteral("aaa"), 10, a10 + "\n" + a10 + "\naaa"},
        {"line ends of the text stay", QStringLiteral("abc\ndef"), 10, QStringLiteral("abc\ndef")},
        {"empty stays empty", QString(), 10, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(evplot::toolTipLines(c.text, c.limit), c.expected) << c.what;
}

TEST(ToolTipLines, AThreeHundredCharacterNameKeepsEveryCharacter)
{
    // The name starts with underscores and is then padded with a phrase full of blanks until it
    // reaches at least 300 characters. It is then cut to exactly 300, so the test sees breaks of
    // both kinds near the front and only blanks afterwards.
    QString name = QStringLiteral("Channel0_Start_");
    while (name.size() < 300)
        name += QStringLiteral("middle part of a long name ");
    name.truncate(300);
    // No limit is passed, so the default limit applies; the checks below expect lines of at most
    // 80 characters, with breaks never before character 40.
    const QString tip = evplot::toolTipLines(name);
    const QStringList lines = tip.split(QLatin1Char('\n'));
    // 300 characters in lines of at most 80 need at least four lines, because three lines give
    // only 240.
    EXPECT_GE(lines.size(), 4);
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80) << lines[i].toStdString();
        // The last line holds whatever is left, so it may be shorter than half the limit.
        if (i + 1 < lines.size())
            EXPECT_GE(lines[i].size(), 40) << "a break only in a line's second half: " << lines[i].toStdString();
    }
    // The name has blanks all along: every break is one of them.
    EXPECT_EQ(QString(tip).replace(QLatin1Char('\n'), QLatin1Char(' ')), name);
}
