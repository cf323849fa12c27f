#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Creates the core application object once, with the numeric locale of the program.
void initApplication();

// A folder of this process that each input may fill; emptied on every call.
QString freshWorkFolder();

// Writes the input into path (creating folders); false when that fails.
bool writeInput(const QString &path, const uint8_t *data, size_t size);

} // namespace fuzzsupport
