#include "analysis/chargeengines.h"

namespace analysis {

namespace {

QString numberText(bool present, double value)
{
    return present ? QString::number(value, 'g', 6) : QStringLiteral("-");
}

// Voltage samples pulled from a window reader, scaled.
struct ReaderVoltageSource
{
    ThreadedWindowReader &reader;
    double scale;
    bool next(double &time, double &value)
    {
        WindowSample s;
        if (!reader.next(s))
            return false;
        time = s.x;
        value = s.value * scale;
        return true;
    }
};

} // namespace

QString IntervalChargeResult::chargeText() const
{
    return numberText(sums.hasCharge(), sums.charge());
}

QString IntervalChargeResult::dischargeText() const
{
    return numberText(sums.hasDischarge(), sums.discharge());
}

QString IntervalChargeResult::balanceText() const
{
    return numberText(sums.hasBalance(), sums.balance());
}

QString IntervalChargeResult::currentText() const
{
    double mean = 0.0;
    return sums.meanCurrent(&mean) ? QString::number(mean, 'g', 6) : QStringLiteral("-");
}

IntervalChargeResult computeIntervalCharge(const QStringList &files, double start, double end, bool xInSeconds,
                                           const ProgressFunction &progress, const std::atomic<bool> *abort)
{
    IntervalChargeResult result;
    WindowReader reader(files, start, end, xInSeconds, false);
    reader.setProgress(progress);
    reader.setAbortFlag(abort);
    WindowSample s;
    while (reader.next(s))
        result.sums.add(s.x, s.seconds, s.value);
    result.status = reader.status();
    result.failedPath = reader.failedPath();
    return result;
}

FunctionsResult computeFunctionsFromFiles(FunctionMode mode, const FunctionInput &current,
                                          const FunctionInput &voltage, bool xInSeconds,
                                          const ProgressFunction &progress, const std::atomic<bool> *abort)
{
    FunctionsResult result;
    // In seconds mode the x times are relative: keep the absolute ones too.
    result.series.keepAbsolute = xInSeconds;
    WindowReader currentReader(current.files, current.start, current.end, xInSeconds, current.invert);
    currentReader.setProgress(progress);
    currentReader.setAbortFlag(abort);
    const double currentScale = double(current.scale);
    const double voltageScale = double(voltage.scale);
    const int estimate = int(std::min<std::int64_t>(currentReader.estimatedLines(), 1 << 26));
    result.series.reserve(estimate);

    const auto finish = [&result](const auto &reader) {
        if (reader.status() == ReadStatus::Aborted)
            result.code = FunctionsResult::Code::Aborted;
        else if (reader.status() != ReadStatus::Done) {
            result.code = FunctionsResult::Code::OpenFailed;
            result.failedPath = reader.failedPath();
        }
    };

    SeriesBuilder builder(mode, result.series);
    WindowSample s;
    if (mode == FunctionMode::Charge) {
        ThreadedWindowReader currentInput(currentReader);
        while (currentInput.next(s)) {
            builder.add(s.x, s.absolute, s.seconds, s.value * currentScale);
            ++result.currentSamples;
        }
        finish(currentInput);
    } else {
        WindowReader voltageReader(voltage.files, voltage.start, voltage.end, xInSeconds, voltage.invert);
        voltageReader.setAbortFlag(abort);
        // Each input is read on a core of its own; the series are built here.
        ThreadedWindowReader voltageInput(voltageReader);
        ThreadedWindowReader currentInput(currentReader);
        ReaderVoltageSource source{voltageInput, voltageScale};
        VoltageAligner<ReaderVoltageSource> aligner(source);
        if (!aligner.hasSamples()) {
            finish(voltageInput);
            if (result.code == FunctionsResult::Code::Done)
                result.code = FunctionsResult::Code::NoVoltage;
            result.series.clear();
            return result;
        }
        while (currentInput.next(s)) {
            builder.add(s.x, s.absolute, s.seconds, s.value * currentScale, aligner.at(s.x));
            ++result.currentSamples;
        }
        finish(currentInput);
        // A voltage part that fails while the current still needs it fails the job.
        if (result.code == FunctionsResult::Code::Done && voltageInput.status() != ReadStatus::Reading
            && voltageInput.status() != ReadStatus::Done)
            finish(voltageInput);
    }
    if (result.code != FunctionsResult::Code::Done)
        result.series.clear();
    return result;
}

} // namespace analysis
