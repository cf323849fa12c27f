// The locale numbers on screen are written in: the program's language,
// whatever the environment says.
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(DisplayLocale, TheProgramsLanguageDecidesTheSystemsCountryStays)
{
    struct Case
    {
        QLocale::Language language;
        QLocale::Country country;
        QLocale system;
        const char *expected;
    };
    const Case cases[] = {
        // An English system under the German program: German numbers.
        {QLocale::German, QLocale::Germany, QLocale(QLocale::English, QLocale::UnitedStates), "de_DE"},
        // A German-speaking system keeps its own country's habits.
        {QLocale::German, QLocale::Germany, QLocale(QLocale::German, QLocale::Switzerland), "de_CH"},
        {QLocale::Portuguese, QLocale::Brazil, QLocale::c(), "pt_BR"},
        {QLocale::Portuguese, QLocale::Brazil, QLocale(QLocale::Portuguese, QLocale::Portugal), "pt_PT"},
        {QLocale::English, QLocale::UnitedStates, QLocale(QLocale::German, QLocale::Germany), "en_US"},
        {QLocale::English, QLocale::UnitedStates, QLocale(QLocale::English, QLocale::UnitedKingdom), "en_GB"},
        // The C locale is English enough: it stays.
        {QLocale::English, QLocale::UnitedStates, QLocale::c(), "C"},
    };
    for (const Case &c : cases) {
        const QLocale shown = platform::displayLocale(c.language, c.country, c.system);
        EXPECT_EQ(shown.name(), QLatin1String(c.expected)) << c.system.name().toStdString();
    }

    // Made the default: what QLocale() gives every label; files keep the
    // C library's "C" numbers.
    const QLocale before;
    platform::setupDisplayLocale(QLocale::German, QLocale::Germany);
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(QLocale().toString(5000.0, 'g', 6), QStringLiteral("5.000"));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0.5");
    QLocale::setDefault(before);
}
