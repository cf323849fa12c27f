#pragma once

#include "mathtool/calculation.h"
#include "mathtool/calculationstream.h"
#include "recording/import/derivedchannels.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

struct ChannelLoad;

// Evaluates one checked diagram on its own thread: loads the input channels
// from their part files, then runs the block operations node by node in the
// evaluation order. It reads only the plain copies handed over before
// start(); connect all four signals (queued) before start().
//
// Finish codes: 0 success; 1 a node lacks an operand or a constant (or the
// block has no operation); -1 a part file is missing, unreadable or damaged,
// or the run was stopped (or, writing into the recording, the recording
// could not take the channels); 2 (writing into the recording) the result
// has no value to write. errorKey()/errorMessage() say which.
//
// Message keys (all in the section Evrin-Viewer), for the window to show:
//   MATH_TOOL_DIAGRAM_ERROR_26     error 1
//   MATH_TOOL_PART_FILE_MISSING    error -1: a part file cannot be opened or read
//   MATH_TOOL_PART_FILE_DAMAGED    error -1: a line too long to be a sample
//   MATH_TOOL_CALCULATION_STOPPED  error -1: requestStop()
//   EXPORT_ERROR_FUNC_MSG          error -1: the channels could not be written
//                                  (the recording is as it was)
//   DERIVED_EMPTY_RESULT           error 2: nothing to write
// errorMessage() is the detail (the file and line number, or the block's
// description), not translated.
class PerformCalculation : public QThread
{
    Q_OBJECT

public:
    struct Results
    {
        QVector<double> totalTimes, totalValues;
        QVector<double> positiveTimes, positiveValues;
        QVector<double> negativeTimes, negativeValues;
        QString unit;
        int kind = -1;
    };

    explicit PerformCalculation(bool timeInFirstColumn, QObject *parent = nullptr);
    ~PerformCalculation() override; // stops and waits for a running thread

    void addInputChannel(const QStringList &partFiles, double start, double end, const QString &unit,
                         const QString &key);
    // Block settings (buffer size, offset, amplifier, constants) and arrows.
    void setDiagram(const DiagramSnapshot &diagram);
    // The evaluation order; copies, so the thread never sees the scene.
    void setNodeList(const QVector<CalculationNode> &nodes);
    // Asks a running calculation to end soon (finish code -1). Thread-safe.
    void requestStop();
    // (added) Runs the calculation in the calling thread, as run() does on the
    // thread; the signals are emitted directly. For tests and fuzzing.
    void calculate();

    // (added) What the result will be (its kind and unit, so that the names
    // of its channels can be asked for before the start), and whether the
    // diagram runs as a stream. Call after the inputs, diagram and nodes.
    calcstream::Plan plan() const;
    // (added) Writes the result into the recording instead of holding it:
    // the parts named in the target become new channels (unit Ah, W or Wh for
    // charge, power and energy, the result's unit otherwise). A diagram that
    // streams is computed and written chunk by chunk, holding next to
    // nothing; any other is computed whole and then written. Nothing is left
    // in the folder on failure, stop or an empty result. Call before start().
    void setDestination(const recording::DerivedTarget &target);
    // (added) After a run with a destination: the channels written.
    const recording::DerivedChannelsResult &written() const { return m_written; }
    bool isWritingIntoRecording() const { return m_streamed; }
    // The unit of the channels of a result of this kind.
    static QString unitOfKind(int kind, const QString &resultUnit);

    // Valid after blockCalculationFinished: the node feeding the output block.
    QVector<double> resultTimes() const;
    QVector<double> resultValues() const;
    QVector<double> positiveTimes() const;
    QVector<double> positiveValues() const;
    QVector<double> negativeTimes() const;
    QVector<double> negativeValues() const;
    QString resultUnit() const;
    int resultKind() const { return m_resultKind; }
    int error() const { return m_error; }
    // (added) Samples of the result left out because their value is not finite.
    int droppedSamples() const { return m_droppedSamples; }
    // Lines of the inputs' part files that were no sample ("nan", too few
    // fields), passed by; an input read twice counts once.
    long long skippedInputLines() const { return m_skippedInputLines; }
    QString errorKey() const { return m_errorKey; }
    QString errorMessage() const { return m_errorMessage; }
    // Moves the result out (the accessors then return empty lists). Its times
    // are seconds since 1970 in both x modes (the accessors give the times
    // computed with, relative ones in seconds mode).
    Results takeResults();

    // For tests: the nodes after the run, the states the run went through and
    // the part files it opened, in order.
    const QVector<CalculationNode> &nodes() const { return m_nodes; }
    QVector<int> stateTrace() const { return m_stateTrace; }
    QStringList openedFiles() const { return m_openedFiles; }

signals:
    void startBlockCalculation();
    void updateBlockCalculationProgress(int maximum, int current);
    void updateBlockCalculationProgressLbl(int flag);
    void blockCalculationFinished(int error);

protected:
    void run() override;

private:
    struct Input
    {
        QStringList partFiles;
        double start = 0, end = 0;
        QString unit, key;
        QVector<double> times, values;
        QVector<double> stamps; // seconds since 1970, in seconds mode only
    };
    struct Operand
    {
        const QVector<double> *times = nullptr;
        const QVector<double> *values = nullptr;
        const QVector<double> *stamps = nullptr;
        QString unit;
        bool isEmpty() const { return !times || times->isEmpty(); }
    };

    bool loadInputs();
    bool evaluateWhole();
    void failLoad(const ChannelLoad &load);
    QVector<calcstream::Input> streamInputs() const;
    void streamIntoRecording(const calcstream::Plan &plan);
    void writeHeldResult();
    bool beginWriting(recording::DerivedChannelsWriter &writer, int kind, const QString &unit,
                      int (&channelOfPart)[3]);
    void finishWriting(recording::DerivedChannelsWriter &writer);
    int resultNodeIndex() const;
    Operand operandOf(int feederBlock) const;
    int nodeIndexOfBlock(int block) const;
    int evaluateNode(int index); // next state, or 11 with the error set
    void fail(int error, const QString &key, const QString &message);

    bool m_timeInFirstColumn;
    std::atomic<bool> m_stopRequested{false};
    QVector<Input> m_inputs;
    DiagramSnapshot m_diagram;
    QVector<CalculationNode> m_nodes;
    int m_error = 0;
    int m_resultKind = calc::NoResult;
    QString m_errorKey, m_errorMessage;
    QVector<int> m_stateTrace;
    QStringList m_openedFiles;
    int m_resultIndex = -1;
    int m_droppedSamples = 0;
    long long m_skippedInputLines = 0;
    bool m_streamed = false;
    recording::DerivedTarget m_target;
    recording::DerivedChannelsResult m_written;
};

// (added) Loads one channel from its part files: from the first line whose
// time is at or after `start` to the first line at or after `end`, reading
// the files in blocks and never opening a part after that line. Lines are
// "time1 TAB time2 TAB value ..."; the time is field 1 or field 2. Lines that
// are no sample are passed by (skippedLines); times may go back.
struct ChannelLoad
{
    enum Status { Loaded, Missing, Damaged, Stopped };
    Status status = Loaded;
    QString path;   // the part file that failed
    int line = 0;   // its line (from 1) for Damaged
    // Short English detail for Damaged; for Missing, "<file>: <reason>" when
    // the part is there but is no plain file or cannot be opened.
    QString reason;
    long long skippedLines = 0; // lines that are no sample, passed by
};
struct ChannelLoadHooks
{
    std::function<void(int maximum, int current)> progress;
    std::function<void(const QString &path)> opened;
    const std::atomic<bool> *stop = nullptr;
    // Parts parsed ahead on this many threads (0: as they are read); the
    // samples, counts and failures are the same.
    int parseThreads = 0;
    // The caller takes no stamp: parsed ahead with the time in field 1, field
    // 2 is only checked, not converted (the stamps are then 0).
    bool stampUnused = false;
};
// One sample of a channel: the time column, field 2 (seconds since 1970) and
// the value.
struct StreamSample
{
    double t = 0.0;
    double stamp = 0.0;
    double v = 0.0;
};

// The same reading, one sample at a time: nothing is held but one read
// buffer. next() gives the samples loadChannel would append; once it returns
// false, result() tells why (Loaded at the end of the window).
class ChannelStream
{
public:
    ChannelStream(const QStringList &partFiles, double start, double end, bool timeInFirstColumn,
                  const ChannelLoadHooks &hooks = {});
    ~ChannelStream();
    ChannelStream(const ChannelStream &) = delete;
    ChannelStream &operator=(const ChannelStream &) = delete;

    // time: the time column; stamp: field 2 (seconds since 1970).
    bool next(double &time, double &value, double &stamp);
    // The next samples next() would give, up to n of them; fewer only at the
    // end. Lines parsed ahead are taken without a call for each.
    std::size_t read(StreamSample *out, std::size_t n);
    const ChannelLoad &result() const;
    // About as many samples as the files can hold.
    int expectedSamples() const;

private:
    bool nextParsed(double &time, double &value, double &stamp);

    struct State;
    std::unique_ptr<State> m_state;
};

// stamps, when given, receives field 2 (seconds since 1970) of every sample kept.
ChannelLoad loadChannel(const QStringList &partFiles, double start, double end, bool timeInFirstColumn,
                        QVector<double> &times, QVector<double> &values, const ChannelLoadHooks &hooks = {},
                        QVector<double> *stamps = nullptr);
