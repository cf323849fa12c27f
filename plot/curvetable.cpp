/*
 * Keeps the curve records in plot order, and beside them a list of inversion flags that outlives
 * takeAll. A reopened recording can then restore each position's polarity from that list. append,
 * insert, take and setInverted keep the flags in step with the positions the list covers. They
 * never lengthen the list; only takeAll does that.
 */
#include "plot/curvetable.h"

#include "plot/framework/plotcurve.h"

QString CurveTable::shownTitle(int k) const
{
    const evplot::QwtPlotCurve *c = curve(k);
    return c ? c->title().text() : QString();
}

int CurveTable::indexOf(const evplot::QwtPlotItem *item) const
{
    if (!item)
        return -1;
    for (int k = 0; k < m_records.size(); ++k) {
        // Curves are matched by pointer, after being cast to their base item. The first record
        // that holds the item wins.
        if (static_cast<const evplot::QwtPlotItem *>(m_records.at(k).curve) == item)
            return k;
    }
    return -1;
}

int CurveTable::indexOfName(const QString &name) const
{
    for (int k = 0; k < m_records.size(); ++k) {
        if (m_records.at(k).name == name)
            return k;
    }
    return -1;
}

QList<evplot::QwtPlotCurve *> CurveTable::curves() const
{
    QList<evplot::QwtPlotCurve *> list;
    for (const CurveRecord &r : m_records)
        list.append(r.curve);
    return list;
}

QVector<int> CurveTable::temporaryFlags() const
{
    QVector<int> flags;
    for (const CurveRecord &r : m_records)
        flags.append(r.temporary ? 1 : 0);
    return flags;
}

int CurveTable::append(const CurveRecord &record)
{
    m_records.append(record);
    // A position filled anew no longer carries the flag of the curve before.
    if (m_records.size() - 1 < m_carriedInversions.size())
        m_carriedInversions[m_records.size() - 1] = record.inverted;
    return m_records.size() - 1;
}

void CurveTable::insert(int k, const CurveRecord &record)
{
    k = qBound(0, k, m_records.size());
    m_records.insert(k, record);
    // An insert inside the carried list shifts the later flags along with the records. An insert
    // past its end adds no flag.
    if (k < m_carriedInversions.size())
        m_carriedInversions.insert(k, record.inverted);
}

QList<evplot::QwtPlotCurve *> CurveTable::take(const QVector<int> &descending)
{
    QList<evplot::QwtPlotCurve *> taken;
    for (int k : descending) {
        if (!hasPosition(k))
            continue;
        // Positions must come highest first, so that each removal leaves the lower positions still
        // to be taken in place. Positions out of range are skipped.
        taken.append(m_records.takeAt(k).curve);
        if (k < m_carriedInversions.size())
            m_carriedInversions.removeAt(k);
    }
    return taken;
}

QList<evplot::QwtPlotCurve *> CurveTable::takeAll()
{
    QList<evplot::QwtPlotCurve *> taken;
    if (m_records.isEmpty())
        return taken;
    // Positions past the records keep the flags carried from before.
    for (int k = 0; k < m_records.size(); ++k) {
        taken.append(m_records.at(k).curve);
        if (k < m_carriedInversions.size())
            m_carriedInversions[k] = m_records.at(k).inverted;
        else
            m_carriedInversions.append(m_records.at(k).inverted);
    }
    m_records.clear();
    return taken;
}

void CurveTable::setInverted(int k, bool inverted)
{
    if (!hasPosition(k))
        return;
    m_records[k].inverted = inverted;
    if (k < m_carriedInversions.size())
        m_carriedInversions[k] = inverted;
}
