/*
 * Keeps one view's loader state: a level per channel in a hash, and one range-code vector for each
 * of the kSlotCount curve slots. Only loaded results are taken in. reset restores the overview
 * levels without touching the slots.
 */
#include "recording/loading/shownlevels.h"

namespace lod {

ShownLevels::ShownLevels()
    : m_rangeCodes(RecordData::kSlotCount)
{
}

void ShownLevels::reset(const RecordData &index)
{
    m_levelByChannel = index.overviewLevels();
}

void ShownLevels::took(const WindowRequest &request, const CurveLoad &load)
{
    // The slot's codes are cleared before the forwarded call, so they stay empty when that load
    // did not succeed.
    if (request.step == WindowStep::GoBack && request.goBackLevel >= 0 && validSlot(request.slot))
        m_rangeCodes[size_t(request.slot)].clear();
    took(request.channel, request.slot, load);
}

void ShownLevels::took(int channel, int slot, const CurveLoad &load)
{
    if (!load.loaded() || !validSlot(slot))
        return;
    m_rangeCodes[size_t(slot)] = load.samples.rangeCodes;
    m_levelByChannel.insert(channel, load.level);
}

const std::vector<int> &ShownLevels::rangeCodes(int slot) const
{
    static const std::vector<int> none;
    return validSlot(slot) ? m_rangeCodes[size_t(slot)] : none;
}

void ShownLevels::removeSlot(int slot)
{
    if (!validSlot(slot))
        return;
    // Erasing and then appending an empty vector keeps exactly kSlotCount slots.
    m_rangeCodes.erase(m_rangeCodes.begin() + slot);
    m_rangeCodes.emplace_back();
}

void ShownLevels::clearSlots()
{
    for (auto &codes : m_rangeCodes)
        codes.clear();
}

} // namespace lod
