/*
 * Turns numbers, dates, clock times and sizes into text in a given locale. datePattern widens the
 * locale's short date format, and date and fileTime build on it. clockTime pads the clock fields
 * and can add a fraction of a second. localDateTime first splits seconds with splitMicroseconds,
 * then joins the local date and clock, or returns a dashed placeholder when the split refuses the
 * time.
 */
#include "core/displayformat.h"

#include <QDateTime>

#include <cmath>

namespace display {

namespace {

// Beyond this the calendar break-up is meaningless (and overflows).
constexpr double kTimeLimit = 1e11;

} // namespace

QString number(double value, char format, int precision, const QLocale &locale)
{
    return locale.toString(value, format, precision);
}

QString datePattern(const QLocale &locale)
{
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    QString pattern;
    bool quoted = false;
    // Walks the format in runs of equal characters. For example, "d.M.yy" becomes "dd.MM.yyyy": a
    // single d or M is doubled and the two-letter year becomes yyyy.
    for (int i = 0; i < shortFormat.size();) {
        const QChar c = shortFormat.at(i);
        // Each quote flips the quoted state, so a doubled quote leaves it as it was. Letters
        // inside quotes are literal text and are copied unwidened.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            pattern += c;
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < shortFormat.size() && shortFormat.at(i + run) == c)
            ++run;
        i += run;
        if (quoted) {
            pattern += QString(run, c);
        } else if ((c == QLatin1Char('d') || c == QLatin1Char('M')) && run == 1) {
            pattern += QString(2, c);
        } else if (c == QLatin1Char('y') && run != 4) {
            pattern += QStringLiteral("yyyy");
        } else {
            pattern += QString(run, c);
        }
    }
    return pattern;
}

QString date(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, datePattern(locale));
}

QString clockTime(qint64 hours, int minutes, int seconds, qint64 fraction, int digits, const QLocale &locale)
{
    const QChar zero(QLatin1Char('0'));
    // The width of two is a minimum, so a duration of 125 hours gives "125:00:00" and is not cut.
    QString text = QStringLiteral("%1:%2:%3").arg(hours, 2, 10, zero).arg(minutes, 2, 10, zero).arg(seconds, 2, 10, zero);
    if (digits > 0)
        text += locale.decimalPoint() + QStringLiteral("%1").arg(fraction, digits, 10, zero);
    return text;
}

bool splitMicroseconds(double seconds, qint64 *whole, int *microseconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > kTimeLimit)
        return false;
    // Whole seconds and the fraction from the same rounded microseconds, so
    // that the fraction never rounds up to a whole second of its own.
    const qint64 us = std::llround(seconds * 1e6);
    // Integer division truncates toward zero, so a negative remainder is moved up by one second.
    // For example, -1.5 s gives us -1500000, so w -1 and f -500000, which becomes w -2 and f
    // 500000.
    qint64 w = us / 1000000, f = us % 1000000;
    if (f < 0) {
        f += 1000000;
        --w;
    }
    *whole = w;
    *microseconds = int(f);
    return true;
}

QString localDateTime(double t, const QString &between, const QLocale &locale)
{
    qint64 whole = 0;
    int us = 0;
    if (!splitMicroseconds(t, &whole, &us)) {
        QString shape = datePattern(locale);
        // Each letter becomes a dash, so the placeholder keeps the width of a real date:
        // "dd.MM.yyyy" becomes "--.--.----".
        for (QChar &c : shape)
            if (c.isLetter())
                c = QLatin1Char('-');
        return shape + between + QStringLiteral("--:--:--") + locale.decimalPoint() + QStringLiteral("------");
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(whole, Qt::LocalTime);
    const QTime clock = local.time();
    return date(local.date(), locale) + between + clockTime(clock.hour(), clock.minute(), clock.second(), us, 6, locale);
}

QString dataSize(qint64 bytes, const QLocale &locale)
{
    return locale.formattedDataSize(bytes);
}

QString fileTime(const QDateTime &time, const QLocale &locale)
{
    if (!time.isValid())
        return QString(); // a folder we may not read has none
    const QDateTime local = time.toLocalTime();
    const QTime clock = local.time();
    // Default arguments give no fraction here, so a file time shows whole seconds only.
    return date(local.date(), locale) + QLatin1Char(' ') + clockTime(clock.hour(), clock.minute(), clock.second());
}

} // namespace display
