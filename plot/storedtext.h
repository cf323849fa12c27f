#pragma once

#include <QString>

// A name typed by the user that goes into a line-based file ("Predefinitions.ini",
// "Config.ini"): line breaks and tabs become one blank, other control
// characters are dropped and the ends trimmed, so the name stays on its line
// and cannot start a section or key of its own.
QString cleanStoredName(const QString &name);

