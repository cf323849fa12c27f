#pragma once

#include "recording/loading/levelloading.h"
#include "recording/loading/recorddata.h"

#include <QHash>

#include <vector>

namespace lod {

// What a view draws of an open recording: the level each channel is shown
// at and the range codes of each curve slot's samples. The view owns it; the
// index's loaders take the channel's level in the request and hand back what
// they read, and the view takes it in here.
class ShownLevels
{
public:
    ShownLevels();

    // Each channel at its overview level; the slots keep their codes.
    void reset(const RecordData &index);
    int level(int channel) const { return m_levelByChannel.value(channel, 0); }
    void setLevel(int channel, int level) { m_levelByChannel.insert(channel, level); }

    // What a load left: a loaded window or whole level is the slot's samples
    // and the channel's level from now on; anything else changes nothing,
    // but a go-back to a kept level forgets the slot's codes first.
    void took(const WindowRequest &request, const CurveLoad &load);
    void took(int channel, int slot, const CurveLoad &load);

    // Range codes of the slot's last load; empty for an invalid slot.
    const std::vector<int> &rangeCodes(int slot) const;
    // A curve left: its slot's codes go and the later slots move down.
    void removeSlot(int slot);
    // No curve shown any more.
    void clearSlots();

private:
    static bool validSlot(int slot) { return slot >= 0 && slot < RecordData::kSlotCount; }

    QHash<int, int> m_levelByChannel;
    std::vector<std::vector<int>> m_rangeCodes;
};

} // namespace lod
