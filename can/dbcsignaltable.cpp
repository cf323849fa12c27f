/*
 * Presents a shared list of DBC signal records as a five-column read-only table, reading each cell
 * straight from its record when the view asks. setSignals swaps the list inside a model reset and
 * drops the cached set of clashing names. label builds that set on its first call, and longestText
 * scans one column so the view can fit its widths. Null records are skipped wherever a record is
 * read.
 */
#include "can/dbcsignaltable.h"

#include <QHash>

#include <vector>

DbcSignalTableModel::DbcSignalTableModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent)
    , m_headers(headers)
{
}

void DbcSignalTableModel::setSignals(const DbcSignalList &list, const void *source)
{
    // The reset surrounds the swap so attached views drop every cached row; the clash cache is
    // cleared with it because it describes the old list.
    beginResetModel();
    m_signals = list;
    m_source = source;
    m_clashing.clear();
    m_clashingKnown = false;
    endResetModel();
}

QString DbcSignalTableModel::label(int row) const
{
    if (row < 0 || row >= m_signals.size() || !m_signals[row])
        return QString();
    if (!m_clashingKnown) {
        // As signalLabels() finds them: a name clashes where a signal of it
        // has another message than its first. The rows are looked up by name
        // in a table of row numbers, without a node for each of a million.
        std::size_t size = 16;
        // The size is a power of two at least twice the row count, so the mask below works as a
        // modulo and the table stays at most half full, leaving a free slot for every probe; e.g.
        // 10 signals give 32 slots, 3 give 16.
        while (size < 2 * std::size_t(m_signals.size()))
            size *= 2;
        std::vector<int> firstRow(size, -1);
        for (int i = 0; i < m_signals.size(); ++i) {
            const DbcSignal *s = m_signals[i].get();
            if (!s)
                continue;
            // Linear probing: a free slot records this row as the name's first, while a slot
            // holding the same name compares message ids, so a name is marked once any later
            // signal of it belongs to another message than its first.
            for (std::size_t h = qHash(s->name) & (size - 1);; h = (h + 1) & (size - 1)) {
                if (firstRow[h] < 0) {
                    firstRow[h] = i;
                    break;
                }
                const DbcSignal &first = *m_signals[firstRow[h]];
                if (first.name == s->name) {
                    if (first.messageId != s->messageId)
                        m_clashing.insert(s->name);
                    break;
                }
            }
        }
        m_clashingKnown = true;
    }
    const DbcSignal &s = *m_signals[row];
    return m_clashing.contains(s.name) ? qualifiedSignalName(s) : s.name;
}

namespace {

// A cell's text, without a copy.
const QString &cellText(const DbcSignal &s, int column)
{
    static const QString none;
    switch (column) {
    case 0:
        return s.messageId;
    case 1:
        return s.name;
    case 2:
        return s.length();
    case 3:
        return s.factor();
    case 4:
        return s.unit();
    default:
        return none;
    }
}

} // namespace

QString DbcSignalTableModel::longestText(int column) const
{
    const QString *longest = nullptr;
    for (const DbcSignalPtr &s : m_signals) {
        // The strict comparison keeps the first of equally long texts; the pointer refers into the
        // record, so no string is copied until the return.
        if (s && (!longest || cellText(*s, column).size() > longest->size()))
            longest = &cellText(*s, column);
    }
    return longest ? *longest : QString();
}

int DbcSignalTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_signals.size();
}

int DbcSignalTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant DbcSignalTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_signals.size() || !m_signals[index.row()])
        return QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    return cellText(*m_signals[index.row()], index.column());
}

QVariant DbcSignalTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DbcSignalTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
