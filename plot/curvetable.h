#pragma once

// The curves of the offline plot, one record each: index = curve = its y axis,
// every curve on x axis 20. The records hold the plot's curve objects; the
// table never deletes them itself (the view detaches them from its plot
// first).

#include <QList>
#include <QString>
#include <QVector>

namespace evplot {
class QwtPlotCurve;
class QwtPlotItem;
}

struct CurveRecord
{
    evplot::QwtPlotCurve *curve = nullptr;
    int channel = -1;     // channel number in the recording, -1 for a calculated curve
    QString name;         // the channel's name
    QString title;        // the channel's title (its "Unit=" value, or "name [unit]")
    QString unit;
    bool temporary = false; // calculated in memory, not loaded from files
    bool inverted = false;
};

class CurveTable
{
public:
    int count() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    bool hasPosition(int k) const { return k >= 0 && k < m_records.size(); }
    const CurveRecord &at(int k) const { return m_records.at(k); }

    // Fields of curve k; out of range: null, -1, empty, false.
    evplot::QwtPlotCurve *curve(int k) const { return hasPosition(k) ? m_records.at(k).curve : nullptr; }
    int channel(int k) const { return hasPosition(k) ? m_records.at(k).channel : -1; }
    QString name(int k) const { return hasPosition(k) ? m_records.at(k).name : QString(); }
    QString title(int k) const { return hasPosition(k) ? m_records.at(k).title : QString(); }
    QString unit(int k) const { return hasPosition(k) ? m_records.at(k).unit : QString(); }
    bool isTemporary(int k) const { return hasPosition(k) && m_records.at(k).temporary; }
    bool isInverted(int k) const { return hasPosition(k) && m_records.at(k).inverted; }
    // The text the plot shows for curve k (its legend entry); empty when none.
    QString shownTitle(int k) const;

    // Position of a plot item, of the first curve with a channel name; -1 when none.
    int indexOf(const evplot::QwtPlotItem *item) const;
    int indexOfName(const QString &name) const;
    QList<evplot::QwtPlotCurve *> curves() const;
    // The temporary flags in curve order (1 = calculated), as the settings dialog takes them.
    QVector<int> temporaryFlags() const;

    // Appends a record; returns its position.
    int append(const CurveRecord &record);
    // Puts a record at position k (0..count()); the later curves move up.
    void insert(int k, const CurveRecord &record);
    // Takes the records at the given positions (highest first) out and hands
    // their curves back in that order.
    QList<evplot::QwtPlotCurve *> take(const QVector<int> &descending);
    // Takes every record out and hands their curves back. The inversion flags
    // are kept aside (see carriedInversion).
    QList<evplot::QwtPlotCurve *> takeAll();

    void setInverted(int k, bool inverted);

    // When a recording reopens after derived channels were added to it, its
    // curves keep the polarity they had: the flag of position k of the
    // records last taken out, else the given one.
    bool carriedInversion(int k, bool otherwise) const { return m_carriedInversions.value(k, otherwise); }
    void forgetCarriedInversions() { m_carriedInversions.clear(); }

private:
    friend struct PlotViewProbe; // tests

    QList<CurveRecord> m_records;
    QList<bool> m_carriedInversions;
};
