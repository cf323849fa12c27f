#pragma once

#include "recording/format/dbcsignal.h"

#include <QString>

namespace can {

// Whether a signal is offered for an identifier seen on the bus: same message
// id, and a plain signal ("-") or a multiplexed one whose value equals data
// byte 3. The bus shows byte 3 in hexadecimal ("C" for 12); the DBC's value is
// decimal with "A" and "B" for 10 and 11, so both are compared as numbers.
bool signalOfferedFor(const DbcSignal &signal, const QString &idText, const QString &extraText);

// Whether a signal is offered for an identifier whose frames showed `pages`
// (the values of the message's top multiplexer): same message id, and a plain
// signal or a multiplexed one whose chain of switches admits a page seen at
// its top (the switches below it are checked frame by frame while recording).
bool signalOfferedFor(const DbcSignal &signal, const QString &idText, const QVector<qint64> &pages);

// The record of the signal a list shows as `label` (see signalLabels); null
// when none has it.
DbcSignalPtr signalOfLabel(const DbcSignalList &list, const QString &label);

// The multiplex value of a DBC record as a number; -1 when it has none.
int multiplexNumber(const QString &multiplexValue);

} // namespace can
