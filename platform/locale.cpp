/*
 * Keeps numbers in files on the C locale and numbers on screen in the program's language, with a
 * system locale that a test can replace.
 */
#include "platform/locale.h"

#include <clocale>
#include <optional>

namespace platform {

void setupNumericLocale()
{
    // Only LC_NUMERIC changes; every other category keeps the environment's.
    std::setlocale(LC_NUMERIC, "C");
}

QLocale displayLocale(QLocale::Language language, QLocale::Country country, const QLocale &system)
{
    // A German system asked for German is kept, its country's habits too; asked for French it
    // gives QLocale(French, country).
    const bool speaks = system.language() == language
                        || (language == QLocale::English && system.language() == QLocale::C);
    return speaks ? system : QLocale(language, country);
}

namespace {

std::optional<QLocale> &systemLocaleInPlace()
{
    // Made on first use; empty means the environment's locale.
    static std::optional<QLocale> locale;
    return locale;
}

} // namespace

QLocale systemLocale()
{
    return systemLocaleInPlace().value_or(QLocale::system());
}

void setSystemLocale(const QLocale *locale)
{
    if (locale)
        systemLocaleInPlace() = *locale;
    else
        systemLocaleInPlace().reset();
}

void setupDisplayLocale(QLocale::Language language, QLocale::Country country)
{
    QLocale::setDefault(displayLocale(language, country, systemLocale()));
}

} // namespace platform
