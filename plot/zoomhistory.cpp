/*
 * Keeps the zoom steps in a vector, newest last, and converts them to and from the stored view's
 * form: the ranges as two parallel lists, and each slot's levels as one list that skips the steps
 * holding kNoLevel. setRanges has to run before setLevelsOf, because it fixes the number of steps
 * and setLevelsOf only fills steps that already exist.
 */
#include "plot/zoomhistory.h"

#include <algorithm>

void ZoomHistory::pop()
{
    if (!m_steps.empty())
        m_steps.pop_back();
}

void ZoomHistory::removeSlot(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    for (Step &step : m_steps) {
        // Moves the later slots' levels down by one: if kSlots were 4, levels {a,b,c,d} with slot
        // 1 removed become {a,c,d,kNoLevel}.
        std::copy(step.levels.begin() + slot + 1, step.levels.end(), step.levels.begin() + slot);
        step.levels.back() = kNoLevel;
    }
}

QVector<double> ZoomHistory::starts() const
{
    QVector<double> values;
    values.reserve(size());
    for (const Step &step : m_steps)
        values.append(step.xStart);
    return values;
}

QVector<double> ZoomHistory::ends() const
{
    QVector<double> values;
    values.reserve(size());
    for (const Step &step : m_steps)
        values.append(step.xEnd);
    return values;
}

std::vector<int> ZoomHistory::levelsOf(int slot) const
{
    std::vector<int> levels;
    if (slot < 0 || slot >= kSlots)
        return levels;
    for (const Step &step : m_steps)
        if (step.levels[size_t(slot)] != kNoLevel)
            levels.push_back(step.levels[size_t(slot)]);
    return levels;
}

void ZoomHistory::setRanges(const QVector<double> &starts, const QVector<double> &ends)
{
    // A range needs both ends.
    m_steps.resize(size_t(std::min(starts.size(), ends.size())));
    for (size_t i = 0; i < m_steps.size(); ++i) {
        m_steps[i].xStart = starts[int(i)];
        m_steps[i].xEnd = ends[int(i)];
    }
}

void ZoomHistory::setLevelsOf(int slot, const std::vector<int> &levels)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // Levels fill the newest steps: with 5 steps and 3 levels, steps 0 and 1 get kNoLevel and
    // steps 2..4 get levels 0..2, while surplus oldest levels are dropped.
    const size_t kept = std::min(levels.size(), m_steps.size());
    const size_t firstKept = m_steps.size() - kept;
    for (size_t i = 0; i < m_steps.size(); ++i)
        m_steps[i].levels[size_t(slot)] = i < firstKept ? kNoLevel : levels[levels.size() - kept + (i - firstKept)];
}
