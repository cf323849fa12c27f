#include "analysis/chargeengines.h"

#include "core/displayformat.h"
#include "recording/format/recordingformat.h"

#include <algorithm>

namespace analysis {

namespace {

QString numberText(bool present, double value)
{
    return present ? display::number(value, 'g', 6) : QStringLiteral("-");
}

// Voltage samples pulled from a window reader.
struct ReaderVoltageSource
{
    WindowReader &reader;
    bool next(double &time, double &value)
    {
        WindowSample s;
        if (!reader.next(s))
            return false;
        time = s.x;
        value = s.value;
        return true;
    }
};

// The derived channels take the parts chosen, with the samples' absolute
// times in both x modes.
struct WriterParts
{
    recording::DerivedChannelsWriter &writer;
    const int *channelOfPart;
    void add(double, double absolute, const PartValues &made)
    {
        put(made.part, absolute, made.value);
        put(RunningParts::Total, absolute, made.total);
    }
    void put(int part, double absolute, double value)
    {
        const int channel = channelOfPart[part];
        if (channel >= 0)
            writer.add(channel, absolute, value);
    }
};

} // namespace

// Over an interval that was computed, a current that never flowed one way
// charged or discharged nothing: "0", unlike "-" for an interval without a
// step, which could not be computed.
QString IntervalChargeResult::chargeText() const
{
    return sums.hasBalance() && !sums.hasCharge() ? QStringLiteral("0") : numberText(sums.hasCharge(), sums.charge());
}

QString IntervalChargeResult::dischargeText() const
{
    return sums.hasBalance() && !sums.hasDischarge() ? QStringLiteral("0")
                                                    : numberText(sums.hasDischarge(), sums.discharge());
}

QString IntervalChargeResult::balanceText() const
{
    return numberText(sums.hasBalance(), sums.balance());
}

QString IntervalChargeResult::currentText() const
{
    double mean = 0.0;
    return sums.meanCurrent(&mean) ? display::number(mean, 'g', 6) : QStringLiteral("-");
}

IntervalChargeResult computeIntervalCharge(const QStringList &files, double start, double end, bool xInSeconds,
                                           const ProgressFunction &progress, const std::atomic<bool> *abort)
{
    IntervalChargeResult result;
    WindowReader reader(files, start, end, xInSeconds, false);
    reader.setProgress(progress);
    reader.setAbortFlag(abort);
    FunctionDriver<IntervalCharge> driver;
    PartValues made;
    WindowSample s;
    while (reader.next(s))
        driver.add(s.x, s.seconds, s.value, made);
    result.sums = driver.transform();
    result.status = reader.status();
    result.failedPath = reader.failedPath();
    result.failure = reader.failureText();
    return result;
}

namespace {

// Reads the inputs and feeds every sample to the driver, what it makes to
// `out` (a ResultSeries, or WriterParts on its way into the recording). `stop` is
// asked now and then whether to end early (a write that failed). Both
// inputs' parts are parsed ahead on threads of their own (parsing is most of
// the reading); the samples are taken here, the current's on a thread of
// its own when `currentAhead` (the series held here are slow to grow).
template <typename Out, typename Stop>
void streamFunctions(FunctionMode mode, const FunctionInput &current, const FunctionInput &voltage, bool xInSeconds,
                     Out &out, FunctionsResult &result, const ProgressFunction &progress,
                     const std::atomic<bool> *abort, Stop stop, bool currentAhead)
{
    // Of two inputs, each is parsed on a thread of its own: both together
    // keep ahead of what is done with their samples, and more threads would
    // only cost CPU in handing the parts around.
    const auto parseThreads = [mode](const QStringList &files) {
        const int threads = PartPrefetcher::threadsFor(files);
        return mode == FunctionMode::Charge ? threads : std::min(threads, 1);
    };
    WindowReader currentReader(current.files, current.start, current.end, xInSeconds, current.invert);
    currentReader.setProgress(progress);
    currentReader.setAbortFlag(abort);
    currentReader.setParseThreads(parseThreads(current.files));
    const double currentScale = double(current.scale);
    const double voltageScale = double(voltage.scale);

    const auto finish = [&result](const auto &reader) {
        if (reader.status() == ReadStatus::Aborted)
            result.code = FunctionsResult::Code::Aborted;
        else if (reader.status() != ReadStatus::Done) {
            result.code = FunctionsResult::Code::OpenFailed;
            result.failedPath = reader.failedPath();
            result.failure = reader.failureText();
        }
    };
    constexpr long long kStopCheck = 0xFFFF;

    FunctionDriver<FunctionTransform> driver{FunctionTransform(mode)};
    // The current's samples into the driver, `voltage` giving the voltage
    // for a time; false when stopped early.
    auto feed = [&](auto &currentInput, auto &voltage) {
        WindowSample s;
        PartValues made;
        while (currentInput.next(s)) {
            if (driver.add(s.x, s.seconds, s.value * currentScale, voltage, made))
                out.add(s.x, s.absolute, made);
            if ((++result.currentSamples & kStopCheck) == 0 && stop())
                return false;
        }
        finish(currentInput);
        return true;
    };
    auto feedCurrent = [&](auto &voltage) {
        if (currentAhead) {
            ThreadedWindowReader currentInput(currentReader);
            return feed(currentInput, voltage);
        }
        return feed(currentReader, voltage);
    };
    if (mode == FunctionMode::Charge) {
        NoVoltage none;
        feedCurrent(none);
        return;
    }
    WindowReader voltageReader(voltage.files, voltage.start, voltage.end, xInSeconds, voltage.invert);
    voltageReader.setAbortFlag(abort);
    voltageReader.setParseThreads(parseThreads(voltage.files));
    voltageReader.setXOnly(true); // the voltage is looked up by x alone
    ReaderVoltageSource source{voltageReader};
    VoltageAligner<ReaderVoltageSource> aligner(source);
    if (!aligner.hasSamples()) {
        finish(voltageReader);
        if (result.code == FunctionsResult::Code::Done)
            result.code = FunctionsResult::Code::NoVoltage;
        return;
    }
    ScaledVoltage<VoltageAligner<ReaderVoltageSource>> voltageAt{aligner, voltageScale};
    if (!feedCurrent(voltageAt))
        return;
    // A voltage part that fails while the current still needs it fails the job.
    if (result.code == FunctionsResult::Code::Done && voltageReader.status() != ReadStatus::Reading
        && voltageReader.status() != ReadStatus::Done)
        finish(voltageReader);
}

} // namespace

FunctionsResult computeFunctionsFromFiles(FunctionMode mode, const FunctionInput &current,
                                          const FunctionInput &voltage, bool xInSeconds,
                                          const ProgressFunction &progress, const std::atomic<bool> *abort)
{
    FunctionsResult result;
    // In seconds mode the x times are relative: keep the absolute ones too.
    result.series.keepAbsolute = xInSeconds;
    const std::int64_t estimate = std::int64_t(current.files.size()) * recording::kLinesPerPart;
    result.series.reserve(int(std::min<std::int64_t>(estimate, 1 << 26)));
    streamFunctions(mode, current, voltage, xInSeconds, result.series, result, progress, abort,
                    [] { return false; }, true);
    if (result.code != FunctionsResult::Code::Done)
        result.series.clear();
    return result;
}

const char *functionUnit(FunctionMode mode)
{
    switch (mode) {
    case FunctionMode::Charge:
        return "Ah";
    case FunctionMode::Power:
        return "W";
    case FunctionMode::Energy:
        return "Wh";
    }
    return "";
}

FunctionsResult writeFunctionsIntoRecording(FunctionMode mode, const FunctionInput &current,
                                            const FunctionInput &voltage, bool xInSeconds,
                                            const DerivedTarget &target, const ProgressFunction &progress,
                                            const std::atomic<bool> *abort)
{
    FunctionsResult result;
    recording::DerivedChannelsWriter writer;
    writer.setIndexCommit(target.commit);
    int channelOfPart[3];
    const auto labels = target.labels(QString::fromLatin1(functionUnit(mode)), channelOfPart);
    if (!writer.begin(RecordingFolder::ofFolder(target.folder), labels, target.named)) {
        result.code = FunctionsResult::Code::WriteFailed;
        result.written.error = writer.error();
        result.written.busy = writer.busy();
        result.written.unplainFiles = writer.unplainFiles();
        return result;
    }
    WriterParts parts{writer, channelOfPart};
    streamFunctions(mode, current, voltage, xInSeconds, parts, result, progress, abort,
                    [&writer, abort] { return writer.failed() || (abort && abort->load()); }, false);
    if (result.code == FunctionsResult::Code::Done && abort && abort->load())
        result.code = FunctionsResult::Code::Aborted;
    if (result.code == FunctionsResult::Code::Done && writer.failed())
        result.code = FunctionsResult::Code::WriteFailed;
    if (result.code != FunctionsResult::Code::Done) {
        writer.rollback();
        return result;
    }
    result.written = writer.commit();
    if (!result.written.ok)
        result.code = FunctionsResult::Code::WriteFailed;
    else if (result.written.channels.empty())
        result.code = FunctionsResult::Code::NothingToWrite;
    return result;
}

} // namespace analysis
