// The texts of numbers, dates and times on screen, in each display locale.
#include "core/displayformat.h"
#include "core/language.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DisplayFormat, DatesAtFullWidthInTheLocalesOrder)
{
    struct Case
    {
        QLocale locale;
        const char *pattern;
        const char *date;
    };
    // Each locale pads day and month to two digits and the year to four, in its own order; the C
    // locale names the month instead.
    const Case cases[] = {
        {displayLocaleOf(QStringLiteral("ENG")), "MM/dd/yyyy", "07/04/2013"},
        {displayLocaleOf(QStringLiteral("GER")), "dd.MM.yyyy", "04.07.2013"},
        {displayLocaleOf(QStringLiteral("PTB")), "dd/MM/yyyy", "04/07/2013"},
        {QLocale::c(), "dd MMM yyyy", "04 Jul 2013"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "dd/MM/yyyy", "04/07/2013"},
        {QLocale(QLocale::German, QLocale::Switzerland), "dd.MM.yyyy", "04.07.2013"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(display::datePattern(c.locale), QLatin1String(c.pattern)) << c.locale.name().toStdString();
        EXPECT_EQ(display::date(QDate(2013, 7, 4), c.locale), QLatin1String(c.date)) << c.locale.name().toStdString();
    }
    // A day and a month of two digits of their own are not widened further.
    EXPECT_EQ(display::date(QDate(2013, 12, 24), displayLocaleOf(QStringLiteral("ENG"))), QStringLiteral("12/24/2013"));
}

TEST(DisplayFormat, ClockAndLocalTimeToTheMicrosecond)
{
    const QLocale german = displayLocaleOf(QStringLiteral("GER")), english = displayLocaleOf(QStringLiteral("ENG"));
    // The fourth argument is the fraction and the fifth its digit count: 31 with 6 digits gives
    // 000031 after the locale's decimal mark. With 0 digits no fraction is shown, and hours are
    // not wrapped at 24.
    EXPECT_EQ(display::clockTime(9, 5, 0, 31, 6, german), QStringLiteral("09:05:00,000031"));
    EXPECT_EQ(display::clockTime(9, 5, 0, 31, 6, english), QStringLiteral("09:05:00.000031"));
    EXPECT_EQ(display::clockTime(17544, 0, 0, 0, 0, english), QStringLiteral("17544:00:00"));

    // 2013-07-04 09:05:00 UTC (the tests run in UTC).
    const double t = 1372928700.0;
    // The separator goes between date and time as given. 0.9999999 s past t rounds to 1000000
    // microseconds, which becomes the next whole second; -0.25 s splits into second -1 plus 750000
    // microseconds.
    EXPECT_EQ(display::localDateTime(t + 0.000031, QStringLiteral(" .:. "), german),
              QStringLiteral("04.07.2013 .:. 09:05:00,000031"));
    // A fraction that rounds to a whole second carries into it.
    EXPECT_EQ(display::localDateTime(t + 0.9999999, QStringLiteral(" "), english),
              QStringLiteral("07/04/2013 09:05:01.000000"));
    // Before 1970: the second before, its fraction counted up from it.
    EXPECT_EQ(display::localDateTime(-0.25, QStringLiteral(" "), german), QStringLiteral("31.12.1969 23:59:59,750000"));
    // NaN, infinity and a value far beyond any date each give the dashed form in the German
    // layout, and splitMicroseconds returns false for them.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_EQ(display::localDateTime(bad, QStringLiteral(" .:. "), german),
                  QStringLiteral("--.--.---- .:. --:--:--,------"));
        qint64 whole = 7;
        int us = 7;
        EXPECT_FALSE(display::splitMicroseconds(bad, &whole, &us));
    }
}

TEST(DisplayFormat, NumbersAndSizesWithTheLocalesMarks)
{
    struct Case
    {
        const char *code;
        const char *number;
        const char *bigSize;
        const char *smallSize;
    };
    // 1656000 / 1048576 = 1.579..., shown with two decimals as 1.58 MiB; 150 stays in bytes,
    // capitalised in German.
    const Case cases[] = {
        {"ENG", "7,623.071000", "1.58 MiB", "150 bytes"},
        {"GER", "7.623,071000", "1,58 MiB", "150 Bytes"},
        {"PTB", "7.623,071000", "1,58 MiB", "150 bytes"},
    };
    for (const Case &c : cases) {
        const QLocale locale = displayLocaleOf(QLatin1String(c.code));
        EXPECT_EQ(display::number(7623.071, 'f', 6, locale), QLatin1String(c.number)) << c.code;
        EXPECT_EQ(display::dataSize(1656000, locale), QLatin1String(c.bigSize)) << c.code;
        EXPECT_EQ(display::dataSize(150, locale), QLatin1String(c.smallSize)) << c.code;
    }
    // The default locale is what the window set.
    const QLocale before;
    // Without a locale argument these functions follow Qt's default locale, so it is set to German
    // here and restored after; an invalid QDateTime gives an empty fileTime.
    QLocale::setDefault(displayLocaleOf(QStringLiteral("GER")));
    EXPECT_EQ(display::number(0.5, 'g', 6), QStringLiteral("0,5"));
    EXPECT_EQ(display::fileTime(QDateTime(QDate(2013, 7, 4), QTime(9, 5, 7), Qt::UTC)),
              QStringLiteral("04.07.2013 09:05:07"));
    EXPECT_EQ(display::fileTime(QDateTime()), QString());
    QLocale::setDefault(before);
}
