#pragma once

#include "analysis/functiondriver.h"
#include "analysis/windowreader.h"
#include "recording/import/derivedchannels.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

// The file engines behind the workers: the interval charge of the mean dialog
// and the charge, power and energy series, each streaming its inputs through
// WindowReader. The workers only call these and emit their signals.
namespace analysis {

struct IntervalChargeResult
{
    ReadStatus status = ReadStatus::Done;
    QString failedPath;
    QString failure; // what to show of a failure: "<file>: <reason>", else the path
    IntervalCharge sums;
    // The result texts of the job, for the mean dialog: 'g', 6 of each sum
    // in the marks of the program's language, "-" when there is none; the
    // mean current "-" for fewer than two samples or no duration.
    QString chargeText() const;
    QString dischargeText() const;
    QString balanceText() const;
    QString currentText() const;
};

IntervalChargeResult computeIntervalCharge(const QStringList &files, double start, double end, bool xInSeconds,
                                           const ProgressFunction &progress = {},
                                           const std::atomic<bool> *abort = nullptr);

// The factor the functions dialog applies to a channel: the typed factor as
// a float, as it always was, times the unit prefix (1e-3 for mA and mV, 1e-6
// for uA and uV) in double, as the math tool scales, so that both give the
// same results on mA and mV channels.
inline double functionScale(double typed, double unitFactor)
{
    return double(float(typed)) * unitFactor;
}

struct FunctionInput
{
    QStringList files;
    double start = 0.0;
    double end = 0.0;
    bool invert = false;
    double scale = 1.0;
};

struct FunctionsResult
{
    // NothingToWrite: every chosen part came out empty, nothing was written.
    // WriteFailed: the recording could not take the channels; it is as it was.
    enum class Code { Done, OpenFailed, NoVoltage, Aborted, NothingToWrite, WriteFailed };
    Code code = Code::Done;
    QString failedPath;
    QString failure; // what to show of a failure: "<file>: <reason>", else the path
    ResultSeries series;
    long long currentSamples = 0;
    // What writeFunctionsIntoRecording wrote.
    recording::DerivedChannelsResult written;
};

using recording::DerivedPartChannel;
using recording::DerivedTarget;

// "Ah", "W" or "Wh".
const char *functionUnit(FunctionMode mode);

// progress: (maximum, current) of the input being read (current, then voltage
// as it is needed).
FunctionsResult computeFunctionsFromFiles(FunctionMode mode, const FunctionInput &current,
                                          const FunctionInput &voltage, bool xInSeconds,
                                          const ProgressFunction &progress = {},
                                          const std::atomic<bool> *abort = nullptr);

// The same computation, streamed: the chosen parts go into the recording as
// new channels while the inputs are read, so that nothing but a few chunks
// is held, whatever the length. Failure, abort or an empty result leave the
// folder as it was. On success `written` lists the channels written.
FunctionsResult writeFunctionsIntoRecording(FunctionMode mode, const FunctionInput &current,
                                            const FunctionInput &voltage, bool xInSeconds,
                                            const DerivedTarget &target, const ProgressFunction &progress = {},
                                            const std::atomic<bool> *abort = nullptr);

} // namespace analysis
