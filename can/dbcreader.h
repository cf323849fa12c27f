#pragma once

#include "recording/format/dbcsignal.h"

#include <QByteArray>
#include <QString>

// The part of a DBC file the program uses: the signals of every message block
// and the value types of "SIG_VALTYPE_" lines. Everything else is skipped.
namespace can {

// Signals of a whole DBC text (Latin-1), in file order.
DbcSignalList parseDbcText(const QByteArray &text);

// Reads a DBC file into `list` (replacing its content). False when the file
// cannot be read; `list` is then unchanged.
bool readDbcFile(const QString &path, DbcSignalList &list);

} // namespace can
