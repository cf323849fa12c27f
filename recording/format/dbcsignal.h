#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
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
    // Layout beyond the classic fields; the defaults are those of the signals
    // the program writes itself (Intel order, signed, no offset).
    QString offset;          // as written, empty for 0
    // The flags side by side: a file may hold a million signals.
    bool isFloat = false;    // a 32-bit IEEE value
    bool motorola = false;   // byte order digit 0 ("big endian")
    bool isSigned = true;    // sign character "-"
    bool isDouble = false;   // a 64-bit IEEE value
    // The message's name as the "BO_" line gives it (empty when it has none).
    QString messageName;
    // For a multiplexed signal: its switch, the message's multiplexer ("M")
    // signal unless a "SG_MUL_VAL_" line names another (which may itself be
    // multiplexed, "m8M"); null when the message declares none, and data
    // byte 3 selects the page.
    std::shared_ptr<const DbcSignal> multiplexer;
    // The values of the switch at which the signal is present, as its
    // "SG_MUL_VAL_" line lists them (first, last); empty: its multiplex value.
    QVector<QPair<quint64, quint64>> multiplexRanges;
};

// Signal names repeat across messages (a COUNTER in every message): a signal
// is its message and its name. The qualified spelling "Message.Signal" (the
// identifier where the message has no name) names it where a name alone would
// clash.
inline QString qualifiedSignalName(const DbcSignal &s)
{
    return (s.messageName.isEmpty() ? s.messageId : s.messageName) + QLatin1Char('.') + s.name;
}

inline bool sameSignal(const DbcSignal &a, const DbcSignal &b)
{
    return a.messageId == b.messageId && a.name == b.name;
}

// Records are shared between the signal lists of the dialogs and a running job,
// so a job keeps them alive until it has finished.
using DbcSignalPtr = std::shared_ptr<const DbcSignal>;
using DbcSignalList = QVector<DbcSignalPtr>;

// The name to show for each signal of `list`: the name alone where no other
// message of the list has a signal of that name, else the qualified name.
inline QStringList signalLabels(const DbcSignalList &list)
{
    QHash<QString, QString> firstMessage; // name -> message id of its first signal
    QSet<QString> clashing;
    for (const DbcSignalPtr &s : list) {
        if (!s)
            continue;
        const auto it = firstMessage.constFind(s->name);
        if (it == firstMessage.constEnd())
            firstMessage.insert(s->name, s->messageId);
        else if (*it != s->messageId)
            clashing.insert(s->name);
    }
    QStringList labels;
    labels.reserve(list.size());
    for (const DbcSignalPtr &s : list)
        labels.append(!s ? QString() : clashing.contains(s->name) ? qualifiedSignalName(*s) : s->name);
    return labels;
}
