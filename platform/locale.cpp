#include "platform/locale.h"

#include <clocale>

namespace platform {

void setupNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform
