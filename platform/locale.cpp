#include "platform/locale.h"

#include <clocale>

namespace platform {

void setupNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

QLocale displayLocale(QLocale::Language language, QLocale::Country country, const QLocale &system)
{
    const bool speaks = system.language() == language
                        || (language == QLocale::English && system.language() == QLocale::C);
    return speaks ? system : QLocale(language, country);
}

void setupDisplayLocale(QLocale::Language language, QLocale::Country country)
{
    QLocale::setDefault(displayLocale(language, country, QLocale::system()));
}

} // namespace platform
