#pragma once

#include <QVector>

#include "recording/loading/recorddata.h"

#include <array>
#include <vector>

// The views that zooms in left behind, newest last: per step the x range
// shown before it and the level each curve slot showed then, the level going
// back returns to. Slots follow the curves, 0..kSlots-1; a slot that had no
// level to keep at a step (its curve showed nothing, or came later) holds
// kNoLevel there, and going back keeps that curve's level.
class ZoomHistory
{
public:
    // One slot per curve the recording loads for.
    static constexpr int kSlots = RecordData::kSlotCount;
    static constexpr int kNoLevel = -1;

    struct Step
    {
        Step() { levels.fill(kNoLevel); }
        Step(double start, double end) : xStart(start), xEnd(end) { levels.fill(kNoLevel); }
        // kNoLevel for a slot past the last.
        int level(int slot) const { return slot >= 0 && slot < kSlots ? levels[size_t(slot)] : kNoLevel; }
        void setLevel(int slot, int level)
        {
            if (slot >= 0 && slot < kSlots)
                levels[size_t(slot)] = level;
        }

        double xStart = 0.0;
        double xEnd = 0.0;
        std::array<int, kSlots> levels;
    };

    bool isEmpty() const { return m_steps.empty(); }
    int size() const { return int(m_steps.size()); }
    void push(const Step &step) { m_steps.push_back(step); }
    // The newest step; the history must not be empty.
    const Step &top() const { return m_steps.back(); }
    void pop();
    void clear() { m_steps.clear(); }
    // The curve in `slot` went: the later slots move down, the last is free.
    void removeSlot(int slot);

    // As the stored view keeps it: the ranges oldest first, and per slot its
    // levels oldest first without the steps that hold none.
    QVector<double> starts() const;
    QVector<double> ends() const;
    std::vector<int> levelsOf(int slot) const;
    // From the stored view. Ranges first: the steps they keep keep their
    // levels. A slot's levels belong to the newest steps.
    void setRanges(const QVector<double> &starts, const QVector<double> &ends);
    void setLevelsOf(int slot, const std::vector<int> &levels);

private:
    std::vector<Step> m_steps;
};
