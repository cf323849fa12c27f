#pragma once

#include "mathtool/calculation.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

struct StreamSample;

// The math tool's diagram evaluated as a stream: every input is read on a
// thread of its own, every block passes its samples on as they come, and the
// result reaches its sink a few hundred samples at a time, so that nothing
// but a few blocks of samples and the rolling-mean windows is held, whatever
// the length. The operations give the very same numbers as the block operations
// on whole series (blockoperations.h), which stay for what does not stream.
namespace calcstream {

struct Input
{
    QStringList partFiles;
    double start = 0, end = 0;
    QString unit, key;
};

// What the result will be, known before anything is read: the names of the
// new channels can be asked for first.
struct Plan
{
    // The diagram can run as a stream: every block is a charge, power, energy,
    // mean, rolling mean, sum, product or quotient; every operand is there;
    // every block feeds the result and comes after the blocks feeding it.
    bool streamable = false;
    int kind = -1;       // a calc::ResultKind, as the thread reports it
    QString unit;        // the unit of the node feeding the output
    int resultNode = -1; // its index in the evaluation order
};

// order: the evaluation order; inputs: one per input block (the last one with
// a key wins, as in the thread).
Plan plan(const DiagramSnapshot &diagram, const QVector<CalculationNode> &order, const QVector<Input> &inputs);

// The node the result is taken from: the one feeding the output block, else
// the last node.
int resultNodeIndex(const DiagramSnapshot &diagram, const QVector<CalculationNode> &order);

struct Outcome
{
    enum Status {
        Done,
        Missing,    // a node's operand has no samples: `node` is the first such in the order
        InputFailed // an input could not be read to its end, or reading was stopped
    };
    Status status = Done;
    int node = -1;
    long long skippedLines = 0; // input lines that were no sample, over every input read
};

struct Hooks
{
    // Lines read and the estimate (part files x 65536) over every input read;
    // called from the reading threads.
    std::function<void(long long maximum, long long current)> progress;
    // Asked by the readers; set it to end early (the outcome is InputFailed).
    const std::atomic<bool> *stop = nullptr;
};

// Receives the result: part 0 positive, 1 negative, 2 total; time as the
// operation computed with, stamp in seconds since 1970.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual void add(int part, double time, double stamp, double value) = 0;
    // n samples in order, samples[k] of part parts[k]; by default one by one.
    virtual void add(const int *parts, const StreamSample *samples, int n);
};

// Runs a streamable plan. timeInFirstColumn: times are column 1 (seconds
// since the start), else column 2.
Outcome run(const DiagramSnapshot &diagram, const QVector<CalculationNode> &order, const QVector<Input> &inputs,
            bool timeInFirstColumn, const Plan &plan, Sink &sink, const Hooks &hooks = {});

} // namespace calcstream
