#pragma once

#include "analysis/increments.h"

#include <cmath>
#include <utility>

// Charge, power, energy and the interval charge are transforms fed by one
// driver, one input sample at a time in time order. The driver alone decides
// which samples count, which one opens the first step and which voltage goes
// with a current sample, so every tool computing these gets the same bits.
namespace analysis {

// One current sample as a transform sees it.
struct FunctionStep
{
    double x = 0.0;       // the sample's x time
    double ds = 0.0;      // seconds since the previous sample; 0 for the first
    double current = 0.0; // scaled to amperes
    double voltage = 0.0; // the voltage at x; 0 without a voltage input
    bool first = false;   // the first sample only opens the first step
};

// Charge (Ah), power (W) or energy (Wh): the value for the signed part and the
// total, sums of the increments for charge and energy, the power itself.
class FunctionTransform
{
public:
    explicit FunctionTransform(FunctionMode mode) : m_mode(mode) {}
    bool calculate(const FunctionStep &s, PartValues &made)
    {
        if (m_mode == FunctionMode::Power) {
            const double p = power(s.current, s.voltage);
            made = {RunningParts::partOf(p), p, p};
            return true;
        }
        if (s.first)
            return false;
        const double q = m_mode == FunctionMode::Charge ? chargeIncrement(s.ds, s.current)
                                                        : energyIncrement(s.ds, s.current, s.voltage);
        made.part = m_parts.add(q);
        made.value = m_parts.sum(made.part);
        made.total = m_parts.sum(RunningParts::Total);
        return true;
    }
    const RunningParts &parts() const { return m_parts; }

private:
    FunctionMode m_mode;
    RunningParts m_parts;
};

// Charge, discharge and balance of an interval (Ah) and its mean current (A).
// Every increment counts, the first one included.
class IntervalCharge
{
public:
    bool calculate(const FunctionStep &s, PartValues &made)
    {
        if (s.first)
            m_firstX = s.x;
        else
            m_ampereSeconds += s.ds * s.current;
        m_lastX = s.x;
        ++m_count;
        return m_charge.calculate(s, made);
    }

    long long count() const { return m_count; }
    // False when no increment of that kind exists.
    bool hasCharge() const { return m_charge.parts().has(RunningParts::Positive); }
    bool hasDischarge() const { return m_charge.parts().has(RunningParts::Negative); }
    bool hasBalance() const { return m_count > 1; }
    // Sums read from +0: a discharge of zero increments reads 0, not -0.
    double charge() const { return m_charge.parts().sum(RunningParts::Positive) + 0.0; }
    double discharge() const { return m_charge.parts().sum(RunningParts::Negative) + 0.0; }
    double balance() const { return m_charge.parts().sum(RunningParts::Total) + 0.0; }
    // Ampere seconds over the interval's x duration; false for fewer than two
    // samples or a zero duration.
    bool meanCurrent(double *value) const
    {
        const double duration = m_lastX - m_firstX;
        if (m_count < 2 || duration == 0.0)
            return false;
        *value = m_ampereSeconds / duration;
        return true;
    }

private:
    FunctionTransform m_charge{FunctionMode::Charge};
    long long m_count = 0;
    double m_firstX = 0.0;
    double m_lastX = 0.0;
    double m_ampereSeconds = 0.0;
};

// The voltage lookup of a charge: there is none.
struct NoVoltage
{
    double at(double) { return 0.0; }
};

// A lookup (a VoltageAligner) whose values are scaled as they are taken.
template <typename Lookup>
struct ScaledVoltage
{
    Lookup &lookup;
    double scale;
    double at(double t) { return lookup.at(t) * scale; }
};

template <typename Transform>
class FunctionDriver
{
public:
    explicit FunctionDriver(Transform transform) : m_transform(std::move(transform)) {}
    FunctionDriver() = default;

    // Feeds the next current sample: x time (stamp and voltage lookup),
    // seconds (time differences) and the scaled current. A sample without a
    // time (NaN) has no place in the order and is passed by. The voltage is
    // looked up for every sample that counts, the first one included, so the
    // lookup walks alike whatever the transform needs. False when the sample
    // made nothing; `made` is then as it was.
    template <typename Voltage>
    bool add(double x, double seconds, double current, Voltage &voltage, PartValues &made)
    {
        if (std::isnan(x) || std::isnan(seconds))
            return false;
        FunctionStep s;
        s.x = x;
        s.first = !m_started;
        s.ds = m_started ? seconds - m_previousSeconds : 0.0;
        s.current = current;
        s.voltage = voltage.at(x);
        m_started = true;
        m_previousSeconds = seconds;
        return m_transform.calculate(s, made);
    }
    bool add(double x, double seconds, double current, PartValues &made)
    {
        NoVoltage none;
        return add(x, seconds, current, none, made);
    }

    Transform &transform() { return m_transform; }
    const Transform &transform() const { return m_transform; }

private:
    Transform m_transform;
    bool m_started = false;
    double m_previousSeconds = 0.0;
};

} // namespace analysis
