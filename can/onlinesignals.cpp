/*
 * Decides which DBC signals are offered for a bus identifier, and looks up a record by its shown
 * label. One check compares a multiplex value against a hexadecimal data byte; the other tests the
 * seen top-multiplexer pages against the signal decoder's outermost condition.
 */
#include "can/onlinesignals.h"

#include "recording/format/candecoder.h"

namespace can {

int multiplexNumber(const QString &multiplexValue)
{
    if (multiplexValue == QLatin1String("A"))
        return 10;
    if (multiplexValue == QLatin1String("B"))
        return 11;
    bool ok = false;
    const int n = multiplexValue.toInt(&ok, 10);
    // Any other text, or a negative number, yields -1, which never matches in the text overload:
    // "12" gives 12, while a non-numeric value gives -1.
    return ok && n >= 0 ? n : -1;
}

bool signalOfferedFor(const DbcSignal &signal, const QString &idText, const QString &extraText)
{
    if (signal.messageId != idText)
        return false;
    if (signal.multiplexValue() == QLatin1String("-"))
        return true;
    const int wanted = multiplexNumber(signal.multiplexValue());
    bool ok = false;
    // The byte text is hexadecimal, so "C" reads as 12 and matches a DBC value of "12".
    const int seen = extraText.toInt(&ok, 16);
    return wanted >= 0 && ok && seen == wanted;
}

bool signalOfferedFor(const DbcSignal &signal, const QString &idText, const QVector<qint64> &pages)
{
    if (signal.messageId != idText)
        return false;
    if (signal.multiplexValue() == QLatin1String("-"))
        return true;
    // The pages are values of the message's top switch: the signal is
    // offered once its chain's top link has been seen to hold.
    const candecode::SignalDecoder decoder(signal);
    if (!decoder.usable() || decoder.conditions().empty())
        return false;
    // The last condition is taken as the top switch; negative pages are skipped before the
    // unsigned conversion.
    const candecode::SignalDecoder::Condition &top = decoder.conditions().back();
    for (qint64 page : pages)
        if (page >= 0 && top.admits(std::uint64_t(page)))
            return true;
    return false;
}

DbcSignalPtr signalOfLabel(const DbcSignalList &list, const QString &label)
{
    const int at = signalLabels(list).indexOf(label);
    return at < 0 ? DbcSignalPtr() : list.at(at);
}

} // namespace can
