/*
 * Runs block calculations on a Series and writes their results into the positive, negative or
 * total part of a CalculationNode. Charge, power and energy feed each sample, with an aligned and
 * scaled voltage where needed, to analysis::FunctionDriver, and append each point it makes to its
 * signed part and to the total. Mean, rolling mean and effective value fill the part a mode names,
 * and combineInputs fills the total. Every operation reports through the Reporter: a label flag
 * first, then progress through QuarterProgress or direct calls. dropNonFinite then strips
 * non-finite values from all three parts.
 */
#include "mathtool/blockoperations.h"

#include "analysis/functiondriver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace blockops {

namespace {

// Reports (maximum, 0) first, then (maximum, k * q) every q = maximum / 4
// steps (every step when q is 0), and (maximum, maximum) at the end.
class QuarterProgress
{
public:
    // A negative maximum is clamped to 0, and (maximum, 0) is reported at once. Example: maximum
    // 10 gives quarter 2, so ten steps report 2, 4, 6, 8 and 10, and finish reports 10 again.
    QuarterProgress(const Reporter &report, int maximum) : m_report(report), m_maximum(std::max(maximum, 0))
    {
        m_quarter = m_maximum / 4;
        emitProgress(0);
    }
    void step()
    {
        // With a quarter of 0 the test always passes, so every step reports k * 0 = 0.
        if (++m_count >= m_quarter) {
            ++m_k;
            m_count = 0;
            // The product is taken in long long so that k * quarter cannot overflow int before the
            // cast.
            emitProgress(static_cast<int>(static_cast<long long>(m_k) * m_quarter));
        }
    }
    void finish() { emitProgress(m_maximum); }

private:
    void emitProgress(int current)
    {
        if (m_report.progress)
            m_report.progress(m_maximum, current);
    }
    const Reporter &m_report;
    int m_maximum;
    int m_quarter = 0;
    int m_count = 0;
    int m_k = 0;
};

void label(const Reporter &report, int flag)
{
    if (report.label)
        report.label(flag);
}

// The part a mode names; nullptr for any other mode.
struct Part
{
    QVector<double> *times;
    QVector<double> *values;
    QVector<double> *stamps;
};
// Modes 0, 1 and 2 select the positive, negative and total lists. Callers must check times for
// nullptr before writing.
Part partOf(CalculationNode &node, int mode)
{
    switch (mode) {
    case 0:
        return {&node.positiveTimes, &node.positiveValues, &node.positiveStamps};
    case 1:
        return {&node.negativeTimes, &node.negativeValues, &node.negativeStamps};
    case 2:
        return {&node.totalTimes, &node.totalValues, &node.totalStamps};
    default:
        return {nullptr, nullptr, nullptr};
    }
}

// Sample i of an operand goes out with its time and, when kept, its stamp.
inline void appendSample(const Part &p, const Series &a, int i, double value)
{
    // The stamp is read only when the operand has stamps, so p.stamps must be a real list whenever
    // a.stamps is set.
    p.times->append(a.times[i]);
    p.values->append(value);
    if (a.stamps)
        p.stamps->append((*a.stamps)[i]);
}

// What sample i made: its signed part's value and the total.
inline void appendMade(CalculationNode &node, const Series &a, int i, const analysis::PartValues &made)
{
    // Each point lands twice: in the part made.part selects with made.value, and in the total with
    // made.total.
    appendSample(partOf(node, made.part), a, i, made.value);
    appendSample(partOf(node, analysis::RunningParts::Total), a, i, made.total);
}

// Only the total is reserved, because how samples split between the signed parts depends on their
// signs.
void reserveParts(CalculationNode &node, const Series &a, int n)
{
    node.totalTimes.reserve(n);
    node.totalValues.reserve(n);
    if (a.stamps)
        node.totalStamps.reserve(n);
}

// b walked along the times of a (see analysis::VoltageAligner), scaled.
struct AlignedB
{
    // Members are built in declaration order: source, then the aligner over it, then the scaled
    // voltage over the aligner. Reordering them would hand each one an unbuilt member.
    analysis::ArrayVoltageSource source;
    analysis::VoltageAligner<analysis::ArrayVoltageSource> aligner;
    analysis::ScaledVoltage<analysis::VoltageAligner<analysis::ArrayVoltageSource>> voltage;
    AlignedB(const Series &b, double scale)
        : source{b.times.constData(), b.values.constData(), std::size_t(b.size())}, aligner(source),
          voltage{aligner, scale}
    {
    }
};

// Charge, power or energy of a, fed to the driver sample by sample with the
// voltage; the progress steps over the samples that can make a point.
template <typename Voltage>
void calculateFunction(analysis::FunctionMode mode, const Series &a, double scale, Voltage &voltage,
                       CalculationNode &node, QuarterProgress &progress)
{
    const int n = a.size();
    // Charge and energy skip the step at sample 0, so an n-sample operand steps n-1 times. This
    // matches the n-1 reserved by their callers.
    const int firstStep = mode == analysis::FunctionMode::Power ? 0 : 1;
    analysis::FunctionDriver<analysis::FunctionTransform> driver{analysis::FunctionTransform(mode)};
    analysis::PartValues made;
    for (int i = 0; i < n; ++i) {
        // The driver returns true only when it wrote a point into `made`.
        if (driver.add(a.times[i], a.times[i], a.values[i] * scale, voltage, made))
            appendMade(node, a, i, made);
        if (i >= firstStep)
            progress.step();
    }
}

} // namespace

void calculateAmpHours(const Series &a, double scale, CalculationNode &node, const Reporter &report)
{
    const int n = a.size();
    label(report, ChargeFlag);
    QuarterProgress progress(report, n);
    // The max keeps the reserve at zero for an empty operand.
    reserveParts(node, a, std::max(n - 1, 0));
    analysis::NoVoltage none;
    calculateFunction(analysis::FunctionMode::Charge, a, scale, none, node, progress);
    progress.finish();
}

void calculatePower(const Series &a, const Series &b, double scaleA, double scaleB, CalculationNode &node,
                    const Reporter &report)
{
    const int n = a.size();
    const int m = b.size();
    label(report, PowerFlag);
    QuarterProgress progress(report, n);
    // Without b no points are made. The label and the progress start and finish are still
    // reported.
    if (m > 0) {
        reserveParts(node, a, n);
        AlignedB aligned(b, scaleB);
        calculateFunction(analysis::FunctionMode::Power, a, scaleA, aligned.voltage, node, progress);
    }
    progress.finish();
}

void calculateEnergy(const Series &a, const Series &b, double scaleA, double scaleB, CalculationNode &node,
                     const Reporter &report)
{
    const int n = a.size();
    const int m = b.size();
    label(report, EnergyFlag);
    QuarterProgress progress(report, n);
    if (m > 0) {
        reserveParts(node, a, std::max(n - 1, 0));
        AlignedB aligned(b, scaleB);
        calculateFunction(analysis::FunctionMode::Energy, a, scaleA, aligned.voltage, node, progress);
    }
    progress.finish();
}

void calculateMean(const Series &a, int n, int mode, CalculationNode &node, const Reporter &report)
{
    label(report, MeanFlag);
    const Part part = partOf(node, mode);
    if (!part.times)
        return;
    // The sizes are held as long long so that k * block cannot overflow int.
    const long long size = a.size();
    const long long block = std::max(n, 1);
    QVector<double> times, values, stamps;
    const Part out{&times, &values, &stamps};
    // Each full block is averaged, and the mean is placed at the time of the sample after the
    // block. Example: size 10 and block 3 give three means, of samples 0–2, 3–5 and 6–8, at
    // samples 3, 6 and 9. A trailing block with no following sample is dropped. An n of 0 or less
    // counts as 1.
    const long long count = size > 0 ? (size - 1) / block : 0;
    times.reserve(static_cast<int>(count));
    values.reserve(static_cast<int>(count));
    for (long long k = 1; k * block < size; ++k) {
        double sum = 0.0;
        for (long long l = (k - 1) * block; l < k * block; ++l)
            sum += a.values[static_cast<int>(l)];
        appendSample(out, a, static_cast<int>(k * block), sum / static_cast<double>(block));
    }
    *part.times = std::move(times);
    *part.values = std::move(values);
    *part.stamps = std::move(stamps);
}

QVector<double> rollingMeanValues(const QVector<double> &v, int n, int flag, const Reporter &report)
{
    const int size = v.size();
    const int window = std::max(n, 1);
    QVector<double> out;
    out.reserve(size);
    // Head: cumulative means of the first samples.
    const int head = std::min(size, window);
    double prefix = 0.0;
    for (int k = 0; k < head; ++k) {
        prefix += v[k];
        out.append(prefix / (k + 1));
    }
    // The head is not counted in progress, which starts at 0 only once the head is done.
    if (report.progress)
        report.progress(size, 0);
    label(report, flag);
    // Tail: the mean of the `window` samples before each later sample.
    const int tail = size - window;
    if (tail > 0) {
        // The quarter comes from the whole size, while only the tail steps. With a size under 4,
        // every tail sample reports 0.
        const int quarter = size / 4;
        int count = 0, k4 = 0;
        // Short windows are summed anew, left to right, as cheaply as they
        // slide, and so give the very same bits (ties between neighbouring
        // means stay ties); longer ones slide a compensated sum.
        const bool fresh = window <= kFreshRollingWindow;
        SlidingSum sum;
        if (!fresh) {
            for (int l = 0; l < window; ++l)
                sum.add(v[l]);
        }
        for (int k = 0; k < tail; ++k) {
            if (fresh) {
                double s = 0.0;
                for (int l = k; l < k + window; ++l)
                    s += v[l];
                out.append(s / window);
            } else {
                // The window moves by one: the newest sample is added and the oldest removed, so
                // at k it holds v[k..k+window-1].
                if (k > 0) {
                    sum.add(v[k + window - 1]);
                    sum.remove(v[k - 1]);
                }
                out.append(sum.value() / window);
            }
            if (++count >= quarter) {
                count = 0;
                ++k4;
                if (report.progress)
                    report.progress(size, static_cast<int>(static_cast<long long>(k4) * quarter));
            }
        }
    }
    if (report.progress)
        report.progress(size, size);
    return out;
}

void calculateRollingMean(const Series &a, int n, int mode, CalculationNode &node, const Reporter &report)
{
    // The mean is computed, and its progress reported, even when the mode names no part.
    QVector<double> values = rollingMeanValues(a.values, n, RollingMeanFlag, report);
    const Part part = partOf(node, mode);
    if (!part.times)
        return;
    *part.times = a.times; // shared, not copied
    *part.values = std::move(values);
    *part.stamps = a.stamps ? *a.stamps : QVector<double>();
}

void calculateEffectiveValue(const Series &a, int n, float offset, float amplifier, int mode, CalculationNode &node,
                             const Reporter &report)
{
    // The smoothed, scaled curve is used only to place the period markers. The RMS below uses the
    // raw values.
    QVector<double> scaled = rollingMeanValues(a.values, n, EffectiveFlag, report);
    const int size = scaled.size();
    {
        QuarterProgress progress(report, size);
        for (int k = 0; k < size; ++k) {
            scaled[k] = amplifier * scaled[k] + offset;
            progress.step();
        }
    }
    // Period markers: the first sample with the highest value between two
    // downward zero crossings.
    QVector<double> markers;
    QVector<int> markerIndexes;
    {
        QuarterProgress progress(report, size);
        bool segmentEmpty = true;
        double segmentMax = 0.0, segmentMaxTime = 0.0;
        int segmentMaxIndex = 0;
        // The scan starts at 1 because it compares each sample with the one before, so sample 0
        // never becomes a maximum.
        for (int k = 1; k < size; ++k) {
            const double v = scaled[k];
            if (segmentEmpty || v > segmentMax) {
                segmentMax = v;
                segmentMaxTime = a.times[k];
                segmentMaxIndex = k;
                segmentEmpty = false;
            }
            // The crossing sample itself has already been weighed for the maximum. Example: 1, 3,
            // 2, -1 marks the time of index 1 at the crossing at index 3.
            if (v < 0 && scaled[k - 1] >= 0) {
                markers.append(segmentMaxTime);
                markerIndexes.append(segmentMaxIndex);
                segmentEmpty = true;
            }
            progress.step();
        }
        progress.finish();
    }
    // RMS of the raw operand per period.
    QVector<double> times, values, stamps;
    const Part out{&times, &values, &stamps};
    // n markers bound n-1 periods; fewer than two markers give no result.
    const int periods = std::max(markers.size() - 1, 0);
    {
        QuarterProgress progress(report, periods);
        const int count = a.size();
        int s = 0;
        for (int k = 0; k < periods; ++k) {
            double sum = 0.0;
            int used = 0;
            // The scan stops at the sample whose time equals the next marker exactly. Only samples
            // at or after the current marker are summed.
            while (s < count && a.times[s] != markers[k + 1]) {
                if (a.times[s] >= markers[k]) {
                    sum += a.values[s] * a.values[s];
                    ++used;
                }
                ++s;
            }
            if (s >= count)
                break; // the operand ends inside this period: no more results
            // The result sits at the period's starting marker sample.
            if (used > 0)
                appendSample(out, a, markerIndexes[k], std::sqrt(sum / used));
            // The next period's scan restarts one sample back, so the sample at the matched marker
            // is read again there.
            s = std::max(s - 1, 0);
            progress.step();
        }
        progress.finish();
    }
    const Part part = partOf(node, mode);
    if (!part.times)
        return;
    *part.times = std::move(times);
    *part.values = std::move(values);
    *part.stamps = std::move(stamps);
}

void combineInputs(const Series &a, double c, int state, CalculationNode &node, const Reporter &report)
{
    const int n = a.size();
    label(report, state);
    QuarterProgress progress(report, n);
    reserveParts(node, a, n);
    // Only the total is filled, whatever the state.
    const Part total = partOf(node, 2);
    for (int i = 0; i < n; ++i) {
        const double v = a.values[i];
        // State 8 adds c and state 9 multiplies by it; any other state divides. A c of 0 then
        // yields inf or NaN, which dropNonFinite can remove.
        appendSample(total, a, i, state == 8 ? v + c : state == 9 ? v * c : v / c);
        progress.step();
    }
    progress.finish();
}

int dropNonFinite(CalculationNode &node)
{
    int dropped = 0;
    auto compact = [&dropped](QVector<double> &times, QVector<double> &values, QVector<double> &stamps) {
        // When times and values differ in length, both are cut to the shorter. The cut tail is not
        // counted in `dropped`.
        const int n = std::min(times.size(), values.size());
        // Non-empty stamps are compacted alongside, and are assumed to be at least n long.
        const bool stamped = !stamps.isEmpty();
        const double *v = values.constData();
        int r = 0;
        while (r < n && std::isfinite(v[r]))
            ++r;
        if (r == n && times.size() == values.size())
            return; // nothing to drop: leave shared lists shared
        // The compaction is in place and keeps order. Example: 1, inf, 2 becomes 1, 2, with one
        // sample dropped.
        int w = r;
        for (; r < n; ++r) {
            if (!std::isfinite(values.at(r)))
                continue;
            times[w] = times.at(r);
            values[w] = values.at(r);
            if (stamped)
                stamps[w] = stamps.at(r);
            ++w;
        }
        dropped += n - w;
        times.resize(w);
        values.resize(w);
        if (stamped)
            stamps.resize(w);
    };
    compact(node.positiveTimes, node.positiveValues, node.positiveStamps);
    compact(node.negativeTimes, node.negativeValues, node.negativeStamps);
    compact(node.totalTimes, node.totalValues, node.totalStamps);
    return dropped;
}

} // namespace blockops
