#pragma once

#include <QString>
#include <QVector>
#include <memory>

// One signal of a DBC description. Every field stays text as written in the
// file; whoever decodes converts start bit, length and factor.
struct DbcSignal
{
    QString messageId;      // upper-case hexadecimal, no prefix, no leading zeros
    QString multiplexValue; // "-" for a plain signal
    QString unit;           // Latin-1 bytes as QString
    QString factor;         // e.g. "0.1" or "1E-005"
    QString name;
    QString startBit;
    QString length;
    bool isFloat = false;   // a 32-bit IEEE value
    // Layout beyond the classic fields; the defaults are those of the signals
    // the program writes itself (Intel order, signed, no offset).
    QString offset;          // as written, empty for 0
    bool motorola = false;   // byte order digit 0 ("big endian")
    bool isSigned = true;    // sign character "-"
    bool isDouble = false;   // a 64-bit IEEE value
};

// Records are shared between the signal lists of the dialogs and a running job,
// so a job keeps them alive until it has finished.
using DbcSignalPtr = std::shared_ptr<const DbcSignal>;
using DbcSignalList = QVector<DbcSignalPtr>;
