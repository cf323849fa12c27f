#pragma once

#include "recording/format/rawlog.h"
#include "recording/format/recordingformat.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// How a raw log's sample records become channel samples: the rule (scales,
// time base, tick rate) that other records set, and the state of the ticks
// that each sample hands to the next. The import in order and the threads
// that read ahead of it use the very same steps, so that both give the same
// bits.
namespace recording {

constexpr std::uint32_t kSmallStepBack = 1073741824u;
constexpr int kMaxBackSteps = 10;
constexpr double kMaxJumpSeconds = 100.0;

inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct RawLogSampleRule
{
    std::array<double, kChannelSlots> scales{};
    double baseTime = 0.0;
    double timeOffset = 0.0; // of the latest base from the first
    double tickDivisor = kTicksPerSecond;
    bool tickDivisorMode = false;

    bool sameAs(const RawLogSampleRule &o) const
    {
        if (!sameBits(baseTime, o.baseTime) || !sameBits(timeOffset, o.timeOffset)
            || tickDivisorMode != o.tickDivisorMode || (tickDivisorMode && !sameBits(tickDivisor, o.tickDivisor)))
            return false;
        return std::memcmp(scales.data(), o.scales.data(), sizeof(double) * scales.size()) == 0;
    }

    // An 'S' record's scale (the rest of the record is the import's).
    void applyScale(const RawLogRecord &r)
    {
        if (r.channel < 0 || r.channel >= kChannelSlots)
            return;
        scales[std::size_t(r.channel)] = r.divisor == 0 ? 0.0 : double(r.numerator) / double(r.divisor);
    }
    // A 't' record; false when its rate is refused (0 or below would give infinite times).
    bool applyTickRate(const RawLogRecord &r)
    {
        if (std::int64_t(r.factorA) * r.factorB <= 0)
            return false;
        tickDivisorMode = true;
        tickDivisor = double(std::int64_t(r.factorA) * r.factorB);
        return true;
    }
};

struct RawLogTicks
{
    std::uint32_t lastTick = 0;
    std::uint32_t wraps = 0;
    int backSteps = 0;
    double lastRelativeTime = 0.0;

    bool sameAs(const RawLogTicks &o) const
    {
        return lastTick == o.lastTick && wraps == o.wraps && backSteps == o.backSteps
               && sameBits(lastRelativeTime, o.lastRelativeTime);
    }
};

enum class RawTickStep { Kept, SteppedBack, Jumped };

// One sample's tick: a small step back drops it (up to ten in a row), a large
// one is a wrap of the counter, a jump of more than 100 s drops it. `seconds`
// is set unless it stepped back; the state changes only as described.
inline RawTickStep stepRawTick(RawLogTicks &t, const RawLogSampleRule &rule, std::uint32_t tick, double &seconds)
{
    std::uint32_t wraps = t.wraps;
    bool wrapped = false;
    if (tick < t.lastTick) {
        if (t.lastTick - tick <= kSmallStepBack) {
            if (t.backSteps < kMaxBackSteps) {
                ++t.backSteps;
                return RawTickStep::SteppedBack;
            }
        } else {
            ++wraps;
            wrapped = true;
        }
    } else {
        t.backSteps = 0;
    }
    const double ticks = double(wraps) * 4294967296.0 + double(tick);
    // Dividing by the power of two is the same as multiplying by its inverse.
    seconds = rule.tickDivisorMode ? ticks / rule.tickDivisor : ticks * (1.0 / double(kTicksPerSecond));
    if (seconds - t.lastRelativeTime > kMaxJumpSeconds && t.lastRelativeTime > 0)
        return RawTickStep::Jumped;
    // A wrap counts only for a sample that is kept; a corrupted tick that is
    // then dropped must not shift every later sample.
    if (wrapped) {
        t.wraps = wraps;
        t.backSteps = 0;
    }
    t.lastRelativeTime = seconds;
    t.lastTick = tick;
    return RawTickStep::Kept;
}

inline int rawRangeCode(std::uint8_t status)
{
    const int code = status & 0x0F;
    return code > 12 ? 0 : code;
}

// Earlier than the latest time by a whole second or more: the overlap question.
inline bool rawTimeOverlaps(double absolute, double latest)
{
    return absolute < latest && latest != 0.0 && std::trunc(latest) > std::trunc(absolute);
}

} // namespace recording
