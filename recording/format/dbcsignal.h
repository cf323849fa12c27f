#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// One signal of a DBC description. Every text stays as written in the file;
// whoever decodes converts start bit, length and factor.
// A file may hold a million signals, and most of a signal is alike in many:
// the layout (texts and flags) and the switch are kept once and shared
// between the records that have them, so a record is five words. Reading
// them is as cheap as a field; setting one copies the shared part first.
class DbcSignal
{
public:
    DbcSignal();

    QString messageId;   // upper-case hexadecimal, no prefix, no leading zeros
    QString name;
    QString messageName; // as the "BO_" line gives it (empty when it has none)

    const QString &multiplexValue() const { return m_layout->multiplexValue; } // "-" for a plain signal
    const QString &unit() const { return m_layout->unit; }                     // Latin-1 bytes as QString
    const QString &factor() const { return m_layout->factor; }                 // e.g. "0.1" or "1E-005"
    const QString &startBit() const { return m_layout->startBit; }
    const QString &length() const { return m_layout->length; }
    const QString &offset() const { return m_layout->offset; } // empty for 0
    // The defaults are those of the signals the program writes itself
    // (Intel order, signed, no offset).
    bool isFloat() const { return m_layout->isFloat; }   // a 32-bit IEEE value
    bool motorola() const { return m_layout->motorola; } // byte order digit 0 ("big endian")
    bool isSigned() const { return m_layout->isSigned; } // sign character "-"
    bool isDouble() const { return m_layout->isDouble; } // a 64-bit IEEE value
    // For a multiplexed signal: its switch, the message's multiplexer ("M")
    // signal unless a "SG_MUL_VAL_" line names another (which may itself be
    // multiplexed, "m8M"); null when the message declares none, and data
    // byte 3 selects the page. A record the reader made keeps its switch
    // alive as long as it lives itself; the pointer alone does not (it owns
    // nothing, as an owning one would keep its own chunk alive for ever).
    const std::shared_ptr<const DbcSignal> &multiplexer() const;
    // The values of the switch at which the signal is present, as its
    // "SG_MUL_VAL_" line lists them (first, last); empty: its multiplex value.
    const QVector<QPair<quint64, quint64>> &multiplexRanges() const;

    void setMultiplexValue(const QString &v) { m_layout->multiplexValue = v; }
    void setUnit(const QString &v) { m_layout->unit = v; }
    void setFactor(const QString &v) { m_layout->factor = v; }
    void setStartBit(const QString &v) { m_layout->startBit = v; }
    void setLength(const QString &v) { m_layout->length = v; }
    void setOffset(const QString &v) { m_layout->offset = v; }
    void setFloat(bool on) { m_layout->isFloat = on; }
    void setMotorola(bool on) { m_layout->motorola = on; }
    void setSigned(bool on) { m_layout->isSigned = on; }
    void setDouble(bool on) { m_layout->isDouble = on; }
    void setMultiplexer(std::shared_ptr<const DbcSignal> multiplexer,
                        QVector<QPair<quint64, quint64>> ranges = {});

    // What records of the same layout share.
    struct Layout : QSharedData
    {
        QString multiplexValue;
        QString unit;
        QString factor;
        QString startBit;
        QString length;
        QString offset;
        bool isFloat = false;
        bool motorola = false;
        bool isSigned = true;
        bool isDouble = false;
    };
    struct Switch : QSharedData
    {
        std::shared_ptr<const DbcSignal> multiplexer;
        QVector<QPair<quint64, quint64>> ranges;
    };
    // For a reader that keeps one of each.
    const QSharedDataPointer<Layout> &layout() const { return m_layout; }
    void setLayout(QSharedDataPointer<Layout> layout) { m_layout = std::move(layout); }
    void setSwitch(QSharedDataPointer<Switch> s) { m_switch = std::move(s); }

private:
    QSharedDataPointer<Layout> m_layout; // never null
    QSharedDataPointer<Switch> m_switch; // null: no switch, no ranges
};

// The reader's peak memory counts on it.
static_assert(sizeof(DbcSignal) <= 5 * sizeof(void *), "a DBC record is five words");

inline DbcSignal::DbcSignal()
{
    // Every record starts from the one default layout; a setter copies it.
    static const QSharedDataPointer<Layout> defaults(new Layout);
    m_layout = defaults;
}

inline const std::shared_ptr<const DbcSignal> &DbcSignal::multiplexer() const
{
    static const std::shared_ptr<const DbcSignal> none;
    return m_switch ? m_switch->multiplexer : none;
}

inline const QVector<QPair<quint64, quint64>> &DbcSignal::multiplexRanges() const
{
    static const QVector<QPair<quint64, quint64>> none;
    return m_switch ? m_switch->ranges : none;
}

inline void DbcSignal::setMultiplexer(std::shared_ptr<const DbcSignal> multiplexer,
                                      QVector<QPair<quint64, quint64>> ranges)
{
    if (!multiplexer && ranges.isEmpty()) {
        m_switch = nullptr;
        return;
    }
    if (!m_switch)
        m_switch = new Switch;
    m_switch->multiplexer = std::move(multiplexer);
    m_switch->ranges = std::move(ranges);
}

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
