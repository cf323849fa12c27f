#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The logger's numbered measurement files ("rec0.vmf", "rec1.vmf", ...): header
// records, a marker, data sections of identifier + 4-byte value groups. The
// files of a series are decoded as one continuous byte stream.
namespace recording {

struct VmfChannelRecord
{
    std::uint8_t identifier = 0;
    bool isReference = false;
    std::int32_t numerator = 0;
    std::int32_t divisor = 0;
    std::int32_t rate = 0;
    bool isFloat = false;
    std::int64_t lineCount = 0;
    std::string section; // "CHANNEL_<slot>" once the first sample is written
    std::string unit;    // up to 5 bytes
    std::string name;    // up to 20 bytes

    // Running time in seconds since the date record, kept as a start plus a
    // number of equal steps so that thousands of 1/rate steps do not drift.
    double time() const { return stepRate > 0 ? timeOrigin + double(steps) / stepRate : timeOrigin; }
    void advance(double rate);

    double timeOrigin = 0;
    std::int64_t steps = 0;
    double stepRate = 0;
};

// What the decoder skipped on the way; the job reports it.
struct VmfDecodeReport
{
    std::int64_t droppedSamples = 0;  // divisor or rate 0, non-finite value, slot beyond 32
    int extraChannels = 0;            // channels defined beyond the 32 slots
    int invalidDates = 0;             // 'T' records that are no valid date and time
    bool usedDefaultRate = false;     // samples timed without reference channel or 't' record
};

class VmfSampleSink
{
public:
    virtual ~VmfSampleSink() = default;
    // time1 = start second + running time, time2 = base time + its whole
    // seconds; both come from the running time rounded to whole nanoseconds, so
    // the split layout of time2 and time1's fraction never disagree.
    virtual void sample(int slot, VmfChannelRecord &record, double time1, double time2, double value) = 0;
};

class MeasFileSeriesDecoder
{
public:
    static constexpr int kMaxSlots = 32;
    static constexpr int kZeroRunLimit = 4096;

    explicit MeasFileSeriesDecoder(VmfSampleSink &sink) : m_sink(sink) {}

    // Handles bytes in order; returns how many were handled (fewer than size
    // only once a run of 4096 zero bytes has stopped the series).
    std::size_t feed(const std::uint8_t *data, std::size_t size);
    bool stopped() const { return m_stopped; }

    std::vector<VmfChannelRecord> &channels() { return m_channels; }
    const std::vector<VmfChannelRecord> &channels() const { return m_channels; }
    const VmfDecodeReport &report() const { return m_report; }
    double baseTime() const { return m_baseTime; }
    int startSecond() const { return m_startSecond; }
    bool inDataSection() const { return m_state == State::DataId || m_state == State::DataValue || m_state == State::DataEnd; }

private:
    enum class State { Letter, Fields, EndByte, Marker, DataId, DataValue, DataEnd };

    void handle(std::uint8_t b);
    void letter(std::uint8_t b);
    void startMarker();
    void markerByte(std::uint8_t b);
    void fieldsDone();
    bool identifierTaken();
    void storeSample();
    int findRecord(std::uint8_t identifier) const;

    VmfSampleSink &m_sink;
    std::vector<VmfChannelRecord> m_channels;
    VmfDecodeReport m_report;
    State m_state = State::Letter;
    bool m_headerSeen = false;
    bool m_stopped = false;
    int m_zeroRun = 0;

    // header record being read
    std::uint8_t m_type = 0;
    std::uint8_t m_fields[48] = {};
    int m_fieldCount = 0;
    int m_fieldsNeeded = 0;
    int m_target = -1; // record a later 's' or 'N' applies to
    int m_markerMatched = 0;

    // data section
    int m_dataRecord = -1;
    std::uint8_t m_value[4] = {};
    int m_valueCount = 0;
    int m_endCount = 0;

    int m_timeReference = -1;
    double m_defaultRate = 0;
    double m_baseTime = 0;
    int m_startSecond = 0;
};

// The files of a series: the chosen path without the digit before its
// extension, then 0, 1, 2 ... and the chosen extension. A chosen name without
// such a digit is a series of that one file (index 0 only).
class MeasFileSeriesNames
{
public:
    explicit MeasFileSeriesNames(const QString &chosenPath);
    QString fileName(int index) const;
    bool singleFile() const { return m_single; }

private:
    QString m_base;
    QString m_extension;
    QString m_chosen;
    bool m_single = false;
};

} // namespace recording
