#pragma once

// Signal records for the CAN-trace tests, fuzz target and seed generator.

#include "recording/format/dbcsignal.h"

#include <memory>

namespace testsignals {

// A plain (not multiplexed) signal, every field as text as a DBC file holds it.
inline DbcSignalPtr plainSignal(const QString &id, const QString &startBit, const QString &length,
                                const QString &factor, const QString &unit, const QString &name, bool isFloat)
{
    auto s = std::make_shared<DbcSignal>();
    s->messageId = id;
    s->setMultiplexValue("-");
    s->setStartBit(startBit);
    s->setLength(length);
    s->setFactor(factor);
    s->setUnit(unit);
    s->name = name;
    s->setFloat(isFloat);
    return s;
}

} // namespace testsignals
