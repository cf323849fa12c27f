#pragma once

#include "recording/format/dbcsignal.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>

// The signals of one DBC file as the trace import's table shows them: CAN id,
// name, length, factor and unit, read from the records as the view asks. A
// file of a million signals is shown at once and costs no memory of its own;
// an item per cell took seconds and most of a gigabyte.
class DbcSignalTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // headers: the five column titles.
    explicit DbcSignalTableModel(const QStringList &headers, QObject *parent = nullptr);

    // The signals shown; `source` tells which list they came from (compared
    // only, never followed).
    void setSignals(const DbcSignalList &list, const void *source);
    void clear() { setSignals(DbcSignalList(), nullptr); }
    const DbcSignalList &signalList() const { return m_signals; }
    const void *source() const { return m_source; }

    // The name the chosen list gives a row's signal: its name, or
    // "Message.Signal" where another message of the file has a signal of that name.
    QString label(int row) const;
    // The longest text of a column: the view fits its widths to the rows it
    // shows, which of a million are the first few.
    QString longestText(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const QStringList m_headers;
    DbcSignalList m_signals;
    const void *m_source = nullptr;
    // Names that two messages share: found when a label is first asked for,
    // so that showing a file does not wait for it.
    mutable QSet<QString> m_clashing;
    mutable bool m_clashingKnown = false;
};
