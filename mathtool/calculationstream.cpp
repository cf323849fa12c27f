#include "mathtool/calculationstream.h"

#include "mathtool/blockoperations.h"
#include "mathtool/performcalculation.h"
#include "analysis/functiondriver.h"
#include "analysis/partprefetch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace calcstream {

namespace {

using namespace calc;

using Sample = StreamSample;

// Where an operand comes from.
struct Ref
{
    enum Type { None, FromInput, FromNode, FromConstant };
    Type type = None;
    int index = -1; // input or node index
};

int nodeIndexOfBlock(const QVector<CalculationNode> &order, int block)
{
    for (int i = order.size() - 1; i >= 0; --i) {
        if (order[i].block == block)
            return i;
    }
    return -1;
}

Ref refOf(const DiagramSnapshot &d, const QVector<CalculationNode> &order, const QVector<Input> &inputs, int block)
{
    Ref r;
    if (block < 0 || block >= d.blocks.size())
        return r;
    const DiagramSnapshot::Block &b = d.blocks[block];
    if (b.kind == calc::Input) {
        for (int i = inputs.size() - 1; i >= 0; --i) {
            if (inputs[i].key == b.description)
                return {Ref::FromInput, i};
        }
        return r;
    }
    if (b.kind == Constant)
        return {Ref::FromConstant, -1};
    const int index = nodeIndexOfBlock(order, block);
    if (index >= 0)
        return {Ref::FromNode, index};
    return r;
}

int feederOf(const CalculationNode &node, int k)
{
    return k < node.feeders.size() ? node.feeders[k] : -1;
}

// How one node gets its operands, worked out once for the plan and the run.
struct NodeShape
{
    int kind = -1;
    Ref a, b;        // operands (b: power and energy)
    double c = 0.0;  // the constant of a sum, product or quotient
    bool valid = false;
};

NodeShape shapeOf(const DiagramSnapshot &d, const QVector<CalculationNode> &order, const QVector<Input> &inputs,
                  int i)
{
    NodeShape s;
    const CalculationNode &node = order[i];
    if (node.block < 0 || node.block >= d.blocks.size())
        return s;
    s.kind = d.blocks[node.block].kind;
    auto operand = [&](const Ref &r) {
        return r.type == Ref::FromInput || (r.type == Ref::FromNode && r.index < i);
    };
    switch (s.kind) {
    case AmpHour:
    case Mean:
    case RollingAverage:
        s.a = refOf(d, order, inputs, feederOf(node, 0));
        s.valid = operand(s.a);
        break;
    case Power:
    case Energy:
        s.a = refOf(d, order, inputs, feederOf(node, 0));
        s.b = refOf(d, order, inputs, feederOf(node, 1));
        s.valid = operand(s.a) && operand(s.b);
        break;
    case Sum:
    case Product:
    case Quotient: {
        const Ref r0 = refOf(d, order, inputs, feederOf(node, 0));
        const Ref r1 = refOf(d, order, inputs, feederOf(node, 1));
        // The operand is feeder 0 unless that is the constant; the constant is
        // feeder 1's when both are constants (then there is no operand).
        bool constant = false;
        for (int k = 0; k < 2; ++k) {
            const int f = feederOf(node, k);
            if (f >= 0 && f < d.blocks.size() && d.blocks[f].kind == Constant) {
                s.c = static_cast<double>(d.blocks[f].offset);
                constant = true;
            }
        }
        s.a = r0.type == Ref::FromConstant ? r1 : r0;
        s.valid = constant && operand(s.a);
        break;
    }
    default:
        break; // the effective value and blocks without an operation do not stream
    }
    return s;
}

QString unitOf(const QVector<Input> &inputs, const QVector<QString> &nodeUnits, const Ref &r)
{
    if (r.type == Ref::FromInput)
        return inputs[r.index].unit;
    if (r.type == Ref::FromNode)
        return nodeUnits[r.index];
    return QString();
}

} // namespace

int resultNodeIndex(const DiagramSnapshot &d, const QVector<CalculationNode> &order)
{
    for (int b = 0; b < d.blocks.size(); ++b) {
        if (d.blocks[b].kind != Output)
            continue;
        for (int a : d.blocks[b].arrows) {
            if (a < 0 || a >= d.arrows.size())
                continue;
            const DiagramSnapshot::Link &link = d.arrows[a];
            if (link.end == b && link.start != b) {
                const int index = nodeIndexOfBlock(order, link.start);
                if (index >= 0)
                    return index;
            }
        }
    }
    return order.size() - 1;
}

Plan plan(const DiagramSnapshot &d, const QVector<CalculationNode> &order, const QVector<Input> &inputs)
{
    Plan p;
    if (order.isEmpty())
        return p;
    p.resultNode = resultNodeIndex(d, order);
    bool streamable = true;
    QVector<QString> units(order.size());
    for (int i = 0; i < order.size(); ++i) {
        const NodeShape s = shapeOf(d, order, inputs, i);
        streamable = streamable && s.valid;
        units[i] = order[i].unit;
        if (s.kind == AmpHour || s.kind == Power || s.kind == Energy) {
            p.kind = resultOf(s.kind);
        } else if (s.kind >= Mean && s.kind <= Quotient) {
            if (s.valid)
                units[i] = unitOf(inputs, units, s.a);
            if (p.kind == NoResult)
                p.kind = resultOf(s.kind);
        }
    }
    if (p.resultNode >= 0)
        p.unit = units[p.resultNode];
    // Every node must feed the result: one that does not would still be
    // evaluated, and could fail, in the thread.
    if (streamable && p.resultNode >= 0) {
        QVector<bool> feeds(order.size(), false);
        feeds[p.resultNode] = true;
        for (int i = p.resultNode; i >= 0; --i) {
            if (!feeds[i])
                continue;
            const NodeShape s = shapeOf(d, order, inputs, i);
            for (const Ref &r : {s.a, s.b}) {
                if (r.type == Ref::FromNode)
                    feeds[r.index] = true;
            }
        }
        for (bool f : feeds)
            streamable = streamable && f;
    }
    p.streamable = streamable && p.resultNode >= 0;
    return p;
}

namespace {

// ---------------------------------------------------------------- inputs

// One input, read on a thread of its own a few blocks ahead (`ahead`), or
// here, so that no sample crosses between cores (the first input of a run:
// the others are read meanwhile; every input when its parts are parsed
// ahead, which is most of the reading).
class InputReader
{
public:
    InputReader(const Input &in, bool timeInFirstColumn, const ChannelLoadHooks &hooks, bool ahead)
        : m_stream(in.partFiles, in.start, in.end, timeInFirstColumn, hooks), m_ahead(ahead)
    {
        if (m_ahead)
            m_thread = std::thread([this] { produce(); });
    }
    ~InputReader()
    {
        if (!m_ahead)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool next(Sample &s)
    {
        if (m_pos == m_block.size() && !(m_ahead ? fetch() : take()))
            return false;
        s = m_block[m_pos++];
        return true;
    }
    // After the end: how the reading ended.
    ChannelLoad::Status status() const { return m_drained ? m_stream.result().status : ChannelLoad::Stopped; }
    // After the end: the lines that were no sample ("nan", too few fields), passed by.
    long long skippedLines() const { return m_drained ? m_stream.result().skippedLines : 0; }

private:
    static constexpr std::size_t kBlockSamples = 8192;
    // Taken here at a time: few enough to stay in the first-level cache.
    static constexpr std::size_t kTakenSamples = 256;
    // Blocks read ahead (6 MiB): a thread that loses its core for a while on
    // a busy machine does not stall the others.
    static constexpr std::size_t kBlocksAhead = 32;

    void produce()
    {
        for (;;) {
            std::vector<Sample> block;
            {
                // Blocks read out come back: fresh memory costs a page fault per page.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_spare.empty()) {
                    block = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            block.resize(kBlockSamples);
            block.resize(m_stream.read(block.data(), kBlockSamples));
            const bool end = block.size() < kBlockSamples;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_queue.size() < kBlocksAhead; });
            if (m_stop)
                return;
            if (!block.empty())
                m_queue.push_back(std::move(block));
            if (end)
                m_done = true;
            m_changed.notify_all();
            if (end)
                return;
        }
    }
    // Read here: a few samples at a time from the stream.
    bool take()
    {
        m_block.resize(kTakenSamples);
        m_block.resize(m_stream.read(m_block.data(), kTakenSamples));
        m_pos = 0;
        if (!m_block.empty())
            return true;
        m_drained = true;
        return false;
    }
    bool fetch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
        if (m_queue.empty()) {
            m_drained = true;
            return false;
        }
        if (m_block.capacity() > 0)
            m_spare.push_back(std::move(m_block));
        m_block = std::move(m_queue.front());
        m_queue.pop_front();
        m_pos = 0;
        m_changed.notify_all();
        return true;
    }

    ChannelStream m_stream;
    bool m_ahead;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<Sample>> m_queue;
    std::vector<std::vector<Sample>> m_spare;
    // The caller's position moves with every sample: a line of its own.
    alignas(64) std::vector<Sample> m_block;
    std::size_t m_pos = 0;
    bool m_done = false;
    bool m_stop = false;
    bool m_drained = false;
};

// ---------------------------------------------------------------- sources

// Samples of a node's three parts (0 positive, 1 negative, 2 total), in the
// order the node makes them.
class Source
{
public:
    virtual ~Source() = default;
    virtual bool next(int &part, Sample &s) = 0;
    // Up to n (at least 2) of the next samples and their parts; 0 at the end.
    virtual int take(int *parts, Sample *samples, int n)
    {
        int k = 0;
        while (k < n && next(parts[k], samples[k]))
            ++k;
        return k;
    }
};

// What every source of a run shares: the nodes whose operand had no samples.
struct RunState
{
    std::vector<char> missing;
};

class InputSource : public Source
{
public:
    explicit InputSource(InputReader &reader) : m_reader(reader) {}
    bool next(int &part, Sample &s) override
    {
        part = 2;
        return m_reader.next(s);
    }
    InputReader &reader() const { return m_reader; }

private:
    InputReader &m_reader;
};

// The total part of a source, the operand of charge, power, energy and the
// combinations.
class Operand
{
public:
    explicit Operand(std::unique_ptr<Source> source) : m_source(std::move(source))
    {
        // An input is read without a call through the source for every sample.
        if (const auto *input = dynamic_cast<const InputSource *>(m_source.get()))
            m_input = &input->reader();
    }
    bool next(Sample &s)
    {
        if (m_input) {
            const bool got = m_input->next(s);
            m_any = m_any || got;
            return got;
        }
        int part = 0;
        while (m_source->next(part, s)) {
            if (part == 2) {
                m_any = true;
                return true;
            }
        }
        return false;
    }
    void drain()
    {
        Sample s;
        while (next(s)) {
        }
    }
    bool any() const { return m_any; }

private:
    std::unique_ptr<Source> m_source;
    InputReader *m_input = nullptr;
    bool m_any = false;
};

// The outputs of operand samples written straight into the caller's arrays.
struct Batch
{
    int *parts;
    Sample *samples;
    int count;
    void push(int part, const Sample &s)
    {
        parts[count] = part;
        samples[count] = s;
        ++count;
    }
};

// Up to two outputs per operand sample wait here.
class Pending
{
public:
    void push(int part, const Sample &s)
    {
        m_part[m_count] = part;
        m_sample[m_count] = s;
        ++m_count;
    }
    bool pop(int &part, Sample &s)
    {
        if (m_next == m_count) {
            m_next = m_count = 0;
            return false;
        }
        part = m_part[m_next];
        s = m_sample[m_next];
        ++m_next;
        return true;
    }

private:
    int m_part[2] = {0, 0};
    Sample m_sample[2];
    int m_count = 0;
    int m_next = 0;
};

// A block that makes up to two outputs from each sample of its operand:
// Block::step(out) pushes the next such sample's outputs, or sets m_ended and
// gives false at the end.
template <typename Block>
class PairedSource : public Source
{
public:
    bool next(int &part, Sample &s) override
    {
        if (m_pending.pop(part, s))
            return true;
        return !m_ended && static_cast<Block *>(this)->step(m_pending) && m_pending.pop(part, s);
    }
    int take(int *parts, Sample *samples, int n) override
    {
        Batch out{parts, samples, 0};
        while (out.count < n && m_pending.pop(parts[out.count], samples[out.count]))
            ++out.count;
        while (!m_ended && out.count + 2 <= n && static_cast<Block *>(this)->step(out)) {
        }
        return out.count;
    }

protected:
    bool m_ended = false;

private:
    Pending m_pending;
};

// What an operand sample made, pushed as samples at its time: the new value
// of its signed part and the total.
template <typename Out>
void pushMade(Out &out, const Sample &at, const analysis::PartValues &made)
{
    Sample s = at;
    s.v = made.value;
    out.push(made.part, s);
    s.v = made.total;
    out.push(analysis::RunningParts::Total, s);
}

class ChargeSource : public PairedSource<ChargeSource>
{
public:
    ChargeSource(std::unique_ptr<Source> a, double scale, RunState &state, int node)
        : m_a(std::move(a)), m_scale(scale), m_state(state), m_node(node)
    {
    }

private:
    friend class PairedSource<ChargeSource>;
    // The outputs of the next operand sample that makes any; false at the end.
    template <typename Out>
    bool step(Out &out)
    {
        Sample a;
        analysis::PartValues made;
        while (m_a.next(a)) {
            if (m_driver.add(a.t, a.t, a.v * m_scale, made)) {
                pushMade(out, a, made);
                return true;
            }
        }
        if (!m_a.any())
            m_state.missing[std::size_t(m_node)] = 1;
        m_ended = true;
        return false;
    }

    Operand m_a;
    double m_scale;
    RunState &m_state;
    int m_node;
    analysis::FunctionDriver<analysis::FunctionTransform> m_driver{
        analysis::FunctionTransform(analysis::FunctionMode::Charge)};
};

// B walked along the times of A (see analysis::VoltageAligner).
class Aligned
{
public:
    explicit Aligned(std::unique_ptr<Source> b) : m_b(std::move(b)) {}
    // Pulls B's first sample; false when B has none.
    bool start()
    {
        m_aligner.emplace(m_samples);
        return m_aligner->hasSamples();
    }
    double at(double t) { return m_aligner->at(t); }
    void drain() { m_b.drain(); }
    bool any() const { return m_b.any(); }

private:
    struct Samples
    {
        Operand &b;
        bool next(double &time, double &value)
        {
            Sample s;
            if (!b.next(s))
                return false;
            time = s.t;
            value = s.v;
            return true;
        }
    };
    Operand m_b;
    Samples m_samples{m_b};
    std::optional<analysis::VoltageAligner<Samples>> m_aligner;
};

class PowerSource : public PairedSource<PowerSource>
{
public:
    PowerSource(bool energy, std::unique_ptr<Source> a, std::unique_ptr<Source> b, double scaleA, double scaleB,
                RunState &state, int node)
        : m_a(std::move(a)), m_b(std::move(b)), m_scaleA(scaleA), m_scaleB(scaleB), m_state(state), m_node(node),
          m_driver{analysis::FunctionTransform(energy ? analysis::FunctionMode::Energy : analysis::FunctionMode::Power)}
    {
    }

private:
    friend class PairedSource<PowerSource>;
    // The outputs of the next sample of A that makes any; false at the end.
    template <typename Out>
    bool step(Out &out)
    {
        if (!m_started) {
            m_started = true;
            m_haveB = m_b.start();
        }
        Sample a;
        analysis::PartValues made;
        analysis::ScaledVoltage<Aligned> voltage{m_b, m_scaleB};
        // Without B nothing is made, but the operand is read all the same.
        while (m_haveB && m_a.next(a)) {
            if (m_driver.add(a.t, a.t, a.v * m_scaleA, voltage, made)) {
                pushMade(out, a, made);
                return true;
            }
        }
        m_a.drain();
        m_b.drain();
        if (!m_a.any() || !m_b.any())
            m_state.missing[std::size_t(m_node)] = 1;
        m_ended = true;
        return false;
    }

    Operand m_a;
    Aligned m_b;
    double m_scaleA, m_scaleB;
    RunState &m_state;
    int m_node;
    analysis::FunctionDriver<analysis::FunctionTransform> m_driver;
    bool m_started = false;
    bool m_haveB = false;
};

// Block means: each whole block of n samples, stamped with the sample after it.
class MeanOf
{
public:
    explicit MeanOf(int n) : m_block(std::max(n, 1)) {}
    bool add(const Sample &in, Sample &out)
    {
        bool made = false;
        if (m_index > 0 && m_index % m_block == 0) {
            out = in;
            out.v = m_sum / static_cast<double>(m_block);
            m_sum = 0.0;
            made = true;
        }
        m_sum += in.v;
        ++m_index;
        return made;
    }

private:
    long long m_block;
    long long m_index = 0;
    double m_sum = 0.0;
};

// The rolling mean: cumulative means of the first n samples, then the mean of
// the n samples before each later one, from a ring of the last n values.
class RollingOf
{
public:
    explicit RollingOf(int n) : m_window(std::max(n, 1)), m_fresh(m_window <= blockops::kFreshRollingWindow) {}
    bool add(const Sample &in, Sample &out)
    {
        out = in;
        if (m_ring.empty())
            m_ring.resize(std::size_t(m_window));
        const std::size_t slot = std::size_t(m_index % m_window);
        if (m_index < m_window) {
            m_prefix += in.v;
            out.v = m_prefix / (m_index + 1);
            if (!m_fresh)
                m_sum.add(in.v);
        } else if (m_fresh) {
            // The oldest value is at the slot this sample takes.
            double s = 0.0;
            for (int l = 0; l < m_window; ++l)
                s += m_ring[(slot + std::size_t(l)) % std::size_t(m_window)];
            out.v = s / m_window;
        } else {
            out.v = m_sum.value() / m_window;
            m_sum.add(in.v);
            m_sum.remove(m_ring[slot]);
        }
        m_ring[slot] = in.v;
        ++m_index;
        return true;
    }

private:
    int m_window;
    bool m_fresh;
    std::vector<double> m_ring;
    long long m_index = 0;
    double m_prefix = 0.0;
    blockops::SlidingSum m_sum;
};

// Mean or rolling mean of each part of its feeder on its own, or of an
// input's samples into the total.
template <typename Transform>
class PerPartSource : public Source
{
public:
    PerPartSource(std::unique_ptr<Source> upstream, int n, bool fromInput, RunState &state, int node)
        : m_upstream(std::move(upstream)), m_parts{Transform(n), Transform(n), Transform(n)}, m_fromInput(fromInput),
          m_state(state), m_node(node)
    {
    }
    bool next(int &part, Sample &s) override
    {
        Sample in;
        while (m_upstream->next(part, in)) {
            m_any = true;
            if (m_parts[part].add(in, s))
                return true;
        }
        if (m_fromInput && !m_any)
            m_state.missing[std::size_t(m_node)] = 1;
        return false;
    }

private:
    std::unique_ptr<Source> m_upstream;
    Transform m_parts[3];
    bool m_fromInput;
    RunState &m_state;
    int m_node;
    bool m_any = false;
};

class CombineSource : public Source
{
public:
    CombineSource(std::unique_ptr<Source> a, double c, int state, RunState &run, int node)
        : m_a(std::move(a)), m_c(c), m_state(state), m_run(run), m_node(node)
    {
    }
    bool next(int &part, Sample &s) override
    {
        part = 2;
        if (m_a.next(s)) {
            const double v = s.v;
            s.v = m_state == SumResult ? v + m_c : m_state == ProductResult ? v * m_c : v / m_c;
            return true;
        }
        if (!m_a.any())
            m_run.missing[std::size_t(m_node)] = 1;
        return false;
    }

private:
    Operand m_a;
    double m_c;
    int m_state;
    RunState &m_run;
    int m_node;
};

// ---------------------------------------------------------------- the run

// Progress over every input read: each reader reports its own lines.
struct SharedProgress
{
    std::mutex mutex;
    std::vector<std::pair<long long, long long>> readers; // maximum, current
    std::function<void(long long, long long)> report;
};

struct Builder
{
    const DiagramSnapshot &d;
    const QVector<CalculationNode> &order;
    const QVector<Input> &inputs;
    bool timeInFirstColumn;
    const std::atomic<bool> *stop;
    std::shared_ptr<SharedProgress> progress;
    RunState &state;
    QVector<QString> units;
    std::vector<std::unique_ptr<InputReader>> readers;
    std::vector<int> readerInputs; // the input each reader reads

    ChannelLoadHooks hooksFor(std::size_t slot, const Input &in, bool stampUnused) const
    {
        ChannelLoadHooks h;
        h.stop = stop;
        h.parseThreads = analysis::PartPrefetcher::threadsFor(in.partFiles);
        // Of two inputs or more, each is parsed on a thread of its own: together
        // they keep ahead of the computing, and more threads only cost CPU in
        // handing the parts around.
        if (progress->readers.size() >= 2)
            h.parseThreads = std::min(h.parseThreads, 1);
        h.stampUnused = stampUnused;
        if (progress->report) {
            const std::shared_ptr<SharedProgress> shared = progress;
            h.progress = [shared, slot](int maximum, int current) {
                long long m = 0, c = 0;
                {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->readers[slot] = {maximum, current};
                    for (const auto &r : shared->readers) {
                        m += r.first;
                        c += r.second;
                    }
                }
                shared->report(m, c);
            };
        }
        return h;
    }

    // stampUnused: only the times and values of the source are taken.
    std::unique_ptr<Source> source(const Ref &r, bool stampUnused = false)
    {
        if (r.type == Ref::FromInput) {
            const ChannelLoadHooks hooks = hooksFor(readers.size(), inputs[r.index], stampUnused);
            readers.emplace_back(new InputReader(inputs[r.index], timeInFirstColumn, hooks,
                                                 !readers.empty() && hooks.parseThreads == 0));
            readerInputs.push_back(r.index);
            return std::unique_ptr<Source>(new InputSource(*readers.back()));
        }
        return node(r.index);
    }

    std::unique_ptr<Source> node(int i)
    {
        const NodeShape s = shapeOf(d, order, inputs, i);
        switch (s.kind) {
        case AmpHour:
            return std::unique_ptr<Source>(
                new ChargeSource(source(s.a), unitScale(unitOf(inputs, units, s.a)), state, i));
        case Power:
        case Energy: {
            // The current gives the time base whichever arrow brings it.
            Ref a = s.a, b = s.b;
            if (!isCurrentUnit(unitOf(inputs, units, a)) && isCurrentUnit(unitOf(inputs, units, b)))
                std::swap(a, b);
            const double scaleA = unitScale(unitOf(inputs, units, a));
            const double scaleB = unitScale(unitOf(inputs, units, b));
            return std::unique_ptr<Source>(
                new PowerSource(s.kind == Energy, source(a), source(b, true), scaleA, scaleB, state, i));
        }
        case Mean:
            return std::unique_ptr<Source>(new PerPartSource<MeanOf>(
                source(s.a), d.blocks[order[i].block].bufferSize, s.a.type == Ref::FromInput, state, i));
        case RollingAverage:
            return std::unique_ptr<Source>(new PerPartSource<RollingOf>(
                source(s.a), d.blocks[order[i].block].bufferSize, s.a.type == Ref::FromInput, state, i));
        default:
            return std::unique_ptr<Source>(new CombineSource(source(s.a), s.c, resultOf(s.kind), state, i));
        }
    }

    // The inputs read for a node (a node feeding two blocks is computed twice).
    int readersFor(const Ref &r) const
    {
        if (r.type == Ref::FromInput)
            return 1;
        if (r.type != Ref::FromNode)
            return 0;
        const NodeShape s = shapeOf(d, order, inputs, r.index);
        return readersFor(s.a) + (s.kind == Power || s.kind == Energy ? readersFor(s.b) : 0);
    }
};

} // namespace

void Sink::add(const int *parts, const StreamSample *samples, int n)
{
    for (int k = 0; k < n; ++k)
        add(parts[k], samples[k].t, samples[k].stamp, samples[k].v);
}

Outcome run(const DiagramSnapshot &d, const QVector<CalculationNode> &order, const QVector<Input> &inputs,
            bool timeInFirstColumn, const Plan &plan, Sink &sink, const Hooks &hooks)
{
    Outcome outcome;
    if (!plan.streamable || plan.resultNode < 0 || plan.resultNode >= order.size()) {
        outcome.status = Outcome::InputFailed;
        return outcome;
    }
    RunState state;
    state.missing.assign(std::size_t(order.size()), 0);

    // Units as the thread gives them: a block's operand's, feeders first.
    QVector<QString> units(order.size());
    for (int i = 0; i < order.size(); ++i) {
        const NodeShape s = shapeOf(d, order, inputs, i);
        units[i] = order[i].unit;
        if (s.kind >= Mean && s.kind <= Quotient)
            units[i] = unitOf(inputs, units, s.a);
    }

    auto progress = std::make_shared<SharedProgress>();
    progress->report = hooks.progress;
    Builder builder{d, order, inputs, timeInFirstColumn, hooks.stop, progress, state, units, {}, {}};
    progress->readers.assign(std::size_t(builder.readersFor({Ref::FromNode, plan.resultNode})), {0, 0});
    std::unique_ptr<Source> root = builder.node(plan.resultNode);
    // A few hundred at a time: not two calls through pointers and a copy
    // through the pending outputs for every sample.
    constexpr int kBatch = 256;
    int parts[kBatch];
    Sample samples[kBatch];
    for (int n; (n = root->take(parts, samples, kBatch)) > 0;)
        sink.add(parts, samples, n);
    root.reset();

    std::vector<int> counted; // an input read twice has its lines counted once
    for (std::size_t k = 0; k < builder.readers.size(); ++k) {
        const InputReader &reader = *builder.readers[k];
        if (reader.status() != ChannelLoad::Loaded) {
            outcome.status = Outcome::InputFailed;
            return outcome;
        }
        const int input = builder.readerInputs[k];
        if (std::find(counted.begin(), counted.end(), input) == counted.end()) {
            counted.push_back(input);
            outcome.skippedLines += reader.skippedLines();
        }
    }
    for (int i = 0; i < order.size(); ++i) {
        if (state.missing[std::size_t(i)]) {
            outcome.status = Outcome::Missing;
            outcome.node = i;
            return outcome;
        }
    }
    return outcome;
}

} // namespace calcstream
