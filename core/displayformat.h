#pragma once

// Numbers, dates, times and sizes as the window shows them: with the marks of
// the display locale of the program's language (displayLocaleOf), which the
// start-up makes Qt's default locale and the axes' tick labels use, so that a
// read-out never writes "7623.071000" beside a tick labelled "8.000". Files
// never go through here: their numbers stay locale-free.

#include <QLocale>
#include <QString>

class QDate;
class QDateTime;

namespace display {

// The value as the locale writes it (QLocale::toString): "7.623,07" in
// German, "7,623.07" in English (United States).
QString number(double value, char format, int precision, const QLocale &locale = QLocale());

// The locale's short date with every field at full width ("dd.MM.yyyy",
// "MM/dd/yyyy", "dd/MM/yyyy"): dates line up in a column and a two-digit
// year is never taken for a day.
QString datePattern(const QLocale &locale = QLocale());
QString date(const QDate &date, const QLocale &locale = QLocale());

// "hh:mm:ss" of a clock or a duration (hours not reduced to days), and with
// digits > 0 the fraction of the second, in units of 10^-digits, behind the
// locale's decimal mark: "09:05:00,000031".
QString clockTime(qint64 hours, int minutes, int seconds, qint64 fraction = 0, int digits = 0,
                  const QLocale &locale = QLocale());

// A time in seconds rounded to the microsecond and split into whole seconds
// (rounded down) and microseconds (0 to 999999); false for a time that is no
// finite number or lies beyond any calendar (more than 1e11 s).
bool splitMicroseconds(double seconds, qint64 *whole, int *microseconds);

// Date and clock of t (seconds since 1970, local time at t) with the
// microseconds, joined by `between`: "04.07.2013 .:. 09:05:00,000031".
// Dashes in the same shape for a t splitMicroseconds refuses.
QString localDateTime(double t, const QString &between, const QLocale &locale = QLocale());

// A size in bytes as the locale writes sizes ("1,58 MiB", "150 Bytes").
QString dataSize(qint64 bytes, const QLocale &locale = QLocale());
// Date and "hh:mm:ss" of a file's time, in local time; empty for none.
QString fileTime(const QDateTime &time, const QLocale &locale = QLocale());

} // namespace display
