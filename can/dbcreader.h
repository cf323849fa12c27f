#pragma once

#include "recording/format/dbcsignal.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The part of a DBC file the program uses: the signals of every message block
// and the value types of "SIG_VALTYPE_" lines. Everything else is skipped.
namespace can {

// Signals of a whole DBC text (Latin-1), in file order.
DbcSignalList parseDbcText(const QByteArray &text);

// Bytes of a file read so far and its size; false stops the reading.
using DbcReadProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads a DBC file into `list` (replacing its content). False when the file
// cannot be read or `progress` stopped the reading; `list` is then unchanged.
// A file of a million signals takes seconds: `progress` hears of every
// mebibyte read, and of the end once the signals are complete.
bool readDbcFile(const QString &path, DbcSignalList &list, const DbcReadProgress &progress = DbcReadProgress());

} // namespace can
