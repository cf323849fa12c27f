#pragma once

#include <QLocale>

namespace platform {

// Numbers in files never follow the user's locale. Called by main and by every
// test main right after the application object exists (Qt resets LC_NUMERIC
// from the environment when it creates it).
void setupNumericLocale();

// The locale numbers on screen are written in (tick labels, number fields):
// that of the program's language, not of the environment. The system's own
// when it speaks that language (its country's habits kept; the C locale
// counts as English), else the language in `country`.
QLocale displayLocale(QLocale::Language language, QLocale::Country country, const QLocale &system);
// Makes displayLocale(language, country, systemLocale()) the default
// QLocale. Files are not touched by it: their numbers are locale-free.
void setupDisplayLocale(QLocale::Language language, QLocale::Country country);

// The environment's locale (QLocale::system()), or the one a test gave in
// its place; null gives the environment's again.
QLocale systemLocale();
void setSystemLocale(const QLocale *locale);

} // namespace platform
