#include "recording/import/asctraceimport.h"

#include "recording/import/ascblocks.h"

#include "platform/paths.h"
#include "recording/format/linereader.h"
#include "recording/format/rawlogwriter.h"
#include "recording/output/recordingswap.h"
#include "store/filestore.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace recording {

namespace {

std::string latin1(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), std::size_t(b.size()));
}


constexpr std::int32_t kMax24 = (1 << 23) - 1;
constexpr std::int32_t kMin24 = -(1 << 23);

} // namespace

QString ascRawLogPath(const QString &folder, const QString &firstTrace)
{
    QString base = firstTrace;
    const int slash = std::max(base.lastIndexOf('\\'), base.lastIndexOf('/'));
    base = base.mid(slash + 1);
    const int dot = base.lastIndexOf('.');
    if (dot >= 0)
        base.truncate(dot);
    return joinFolder(folder, std::string()) + base + QStringLiteral("d.log");
}

void rawLogScale(double factor, std::int32_t &numerator, std::int32_t &divisor)
{
    // factor x 1e8 over 1e8; a factor too large for that gives up decimals
    // instead of wrapping around.
    double div = 100000000.0;
    while (div > 1 && std::fabs(std::round(factor * div)) > 2147483647.0)
        div /= 10;
    double num = std::round(factor * div);
    if (!std::isfinite(num) || std::fabs(num) > 2147483647.0)
        num = 0;
    numerator = std::int32_t(num);
    divisor = std::int32_t(div);
}

namespace {

// The signals of every identifier, found with one look-up per frame; a
// frame's samples come in the order of the signals.
class DecoderTable
{
public:
    DecoderTable() = default;
    explicit DecoderTable(const std::vector<AscSignalDecoder> &decoders)
    {
        for (int k = 0; k < int(decoders.size()); ++k) {
            if (!decoders[size_t(k)].usable())
                continue;
            const std::uint32_t id = decoders[size_t(k)].messageId();
            Entry *e = find(id);
            if (!e->used) {
                e->used = true;
                e->id = id;
            }
            e->slots[e->count++] = std::uint8_t(k);
        }
    }

    struct Entry
    {
        std::uint32_t id = 0;
        bool used = false;
        int count = 0;
        std::uint8_t slots[kChannelSlots] = {};
    };

    // The entry of an identifier; null when no signal has it.
    const Entry *signalsOf(std::uint32_t id) const
    {
        for (std::size_t i = hash(id);; i = (i + 1) & (kSize - 1)) {
            const Entry &e = m_entries[i];
            if (!e.used)
                return nullptr;
            if (e.id == id)
                return &e;
        }
    }

private:
    // Twice the signals at most: an empty entry always ends a probe.
    static constexpr std::size_t kSize = 2 * kChannelSlots;
    static std::size_t hash(std::uint32_t id) { return (id * 2654435761u) >> 26 & (kSize - 1); }

    Entry *find(std::uint32_t id)
    {
        for (std::size_t i = hash(id);; i = (i + 1) & (kSize - 1)) {
            Entry &e = m_entries[i];
            if (!e.used || e.id == id)
                return &e;
        }
    }

    Entry m_entries[kSize];
};

// Samples that go into the raw-log copy: its records hold 24 bits, or 32 in a long record.
void copySample(RawLogWriter &rawLog, int slot, double raw, int rangeCode, std::uint32_t tick)
{
    const double whole = std::trunc(raw);
    if (whole >= kMin24 && whole <= kMax24)
        rawLog.sample(slot, std::int32_t(whole), rangeCode, tick);
    else
        rawLog.longSample(slot, std::int32_t(std::max(-2147483648.0, std::min(2147483647.0, whole))), tick);
}

// The copy's time record holds whole seconds: the fraction goes into the tick.
std::uint32_t rawLogTick(double baseFraction, double time)
{
    return std::uint32_t(std::int64_t((baseFraction + time) * 32768.0));
}

// Blocks in flight beyond one per thread, and at most: enough to keep the
// threads busy, few enough that a trace of short frames with many signals
// stays well inside the memory bound.
constexpr int kSpareBlocks = 4;
constexpr int kMaxBlocks = 12;
// Samples handed to the writers at once, at most (and a frame's more): a
// chunk of the pool, so that a batch is one hand-over.
constexpr std::uint32_t kBatchSamples = 32768;

} // namespace

// One run of the job: the chosen signals' decoders, the trace's base time,
// the raw-log copy and the counts, shared by the reading on one thread and on
// the pool.
class AscTraceImport::Pass
{
public:
    Pass(AscTraceImport &job, AscImportResult &result) : m_job(job), m_out(job.m_out), m_result(result) {}

    void prepareChannels(const DbcSignalList &signalList);
    void findBaseTime(const std::vector<QString> &paths);
    void openRawLog(const QString &firstTrace, bool writeRawLog);
    // sizes: of the files as the progress counts them, in the order of paths.
    void readOnOneThread(const std::vector<QString> &paths, const std::vector<std::int64_t> &sizes,
                         ReadProgress &progress);
    void readOnPool(const std::vector<QString> &paths, const std::vector<std::int64_t> &sizes,
                    ReadProgress &progress);
    // Closes the copy and the output; the result's code.
    void finish(const std::string &language, int sizeMB);

private:
    // Calls sample(slot, raw) for every signal a frame line gives, in slot
    // order, until it returns false; a refused frame time is counted.
    template <class Sample>
    void decodeLine(std::string_view line, AscFrame &frame, std::int64_t &refused, Sample &&sample) const;
    // On a thread of the pool: a block's samples and raw-log records.
    void parseBlock(AscBlock &block, bool pairing) const;
    // On the calling thread, in file order; false when the job is to stop.
    // `before`: the bytes of the files before the block's.
    bool consumeBlock(AscBlock &block, std::int64_t before, ReadProgress &progress);
    // Writes the copy's bytes so far; false on a write error.
    bool drainRawLog(const char *data, std::size_t size)
    {
        if (!m_rawFile->write(data, qint64(size)))
            return false;
        m_result.rawLogBytes += std::int64_t(size);
        return true;
    }
    bool drainRawLog()
    {
        const bool ok = drainRawLog(m_rawLog.bytes().data(), m_rawLog.bytes().size());
        m_rawLog.clear();
        return ok;
    }
    void stopWhenAborted()
    {
        if (!m_stop && m_job.aborted()) {
            m_result.aborted = true;
            m_stop = true;
        }
    }

    AscTraceImport &m_job;
    RecordingOutput &m_out;
    AscImportResult &m_result;
    int m_channelCount = 0;
    std::vector<AscSignalDecoder> m_decoders;
    DecoderTable m_table;
    QDateTime m_base;
    double m_baseFraction = 0; // of a second, kept beside the whole seconds
    LineReader m_reader;
    RawLogWriter m_rawLog;
    std::unique_ptr<store::NewFile> m_rawFile;
    bool m_writerFailed = false;
    bool m_stop = false;
};

void AscTraceImport::Pass::prepareChannels(const DbcSignalList &signalList)
{
    m_channelCount = std::min(signalList.size(), kChannelSlots);
    // Two messages' signals of one name become two channels of distinct names.
    const QStringList labels = signalLabels(signalList.mid(0, m_channelCount));
    for (int i = 0; i < m_channelCount; ++i) {
        const DbcSignal &sig = *signalList[i];
        m_decoders.emplace_back(sig);
        m_out.names[size_t(i)] = latin1(labels[i]);
        m_out.units[size_t(i)] = latin1(sig.unit());
        replaceControlBytes(m_out.names[size_t(i)]);
        replaceControlBytes(m_out.units[size_t(i)]);
    }
    m_table = DecoderTable(m_decoders);
}

void AscTraceImport::Pass::findBaseTime(const std::vector<QString> &paths)
{
    // The base time is the date of the first trace; when that has none, the
    // next trace's, so samples never count from an undefined moment.
    for (const QString &path : paths) {
        std::string_view first;
        if (m_reader.open(store::openStream(path, store::Reach::UsersStream)) && m_reader.next(first))
            m_base = parseAscDateLine(first, &m_baseFraction);
        m_reader.close();
        if (m_base.isValid())
            break;
    }
    if (!m_base.isValid()) {
        m_result.noDate = true;
        m_base = QDateTime(QDate(1970, 11, 11), QTime(11, 11, 11), Qt::LocalTime);
        m_baseFraction = 0;
    }
    m_result.baseTime = double(m_base.toSecsSinceEpoch()) + m_baseFraction;
}

void AscTraceImport::Pass::openRawLog(const QString &firstTrace, bool writeRawLog)
{
    if (!writeRawLog)
        return;
    m_result.rawLogPath = ascRawLogPath(m_out.folder(), firstTrace);
    // The copy's name is the user's to give too: a file there that is not a
    // copy of ours (a logger's own log, a link) is kept, and the copy is not
    // written, as when it cannot be opened.
    const QString published = m_job.m_publishedFolder.isEmpty()
                                      ? m_result.rawLogPath
                                      : ascRawLogPath(m_job.m_publishedFolder, firstTrace);
    const QString &there = published;
    const store::Standing standing = store::standingOf(there);
    if (standing != store::Standing::Missing && (standing.notPlain() || !isRawLogCopy(there))) {
        m_result.rawLogFailed = true;
        m_result.rawLogInTheWay = published;
        return;
    }
    // An earlier copy of ours in the folder written into is replaced; what
    // comes to stand at the name meanwhile is not.
    const bool replacing = standing != store::Standing::Missing && published == m_result.rawLogPath;
    m_rawFile.reset(new store::NewFile(m_result.rawLogPath,
                                       replacing ? store::NewFile::Replacing : store::NewFile::OnlyWhereNothingIs));
    if (!m_rawFile->open()) {
        if (m_rawFile->wasInTheWay())
            m_result.rawLogInTheWay = m_result.rawLogPath;
        m_result.rawLogError = m_rawFile->errorString();
        m_rawFile.reset();
        m_result.rawLogFailed = true;
        return;
    }
    const QDate d = m_base.date();
    const QTime t = m_base.time();
    m_rawLog.time(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    // Escape pairing off before the set-up records, so that no payload
    // byte pair of theirs can be misread.
    m_rawLog.breakRecord(1);
    for (int i = 0; i < m_channelCount; ++i) {
        std::int32_t num, div;
        rawLogScale(m_decoders[size_t(i)].scale(), num, div);
        m_rawLog.scale(i, num, div, m_out.units[size_t(i)]);
        m_rawLog.name(i, m_out.names[size_t(i)]);
    }
}

template <class Sample>
void AscTraceImport::Pass::decodeLine(std::string_view line, AscFrame &frame, std::int64_t &refused,
                                      Sample &&sample) const
{
    if (!parseAscFrameLine(line, frame))
        return;
    if (!ascFrameTimeInRange(frame.time)) {
        ++refused;
        return;
    }
    if (!frame.idValid)
        return;
    const DecoderTable::Entry *e = m_table.signalsOf(frame.id);
    if (!e)
        return;
    // The table holds usable signals of this identifier only.
    for (int i = 0; i < e->count; ++i) {
        const int k = e->slots[i];
        double raw;
        if (m_decoders[size_t(k)].decodeFields(frame, raw) && !sample(k, raw))
            return;
    }
}

void AscTraceImport::Pass::readOnOneThread(const std::vector<QString> &paths,
                                           const std::vector<std::int64_t> &sizes, ReadProgress &progress)
{
    AscFrame frame;
    LineReader &reader = m_reader;
    std::int64_t before = 0;
    for (std::size_t f = 0; f < paths.size(); before += sizes[f++]) {
        if (m_stop)
            break;
        std::string_view line;
        if (!reader.open(store::openStream(paths[f], store::Reach::UsersStream))) {
            ++m_result.unreadableFiles;
            continue;
        }
        reader.next(line); // the date line
        while (!m_stop && reader.next(line)) {
            progress.update(before + reader.bytesRead());
            decodeLine(line, frame, m_result.refusedFrames, [&](int k, double raw) {
                const AscSignalDecoder &dec = m_decoders[size_t(k)];
                const double value = dec.value(raw);
                if (m_out.addSample(k, frame.time, m_result.baseTime + frame.time, value, frame.rangeCode) != 0) {
                    m_writerFailed = m_stop = true;
                    return false;
                }
                // The writer skips what is no finite value (a float's inf or
                // nan, or a factor that overflows): it is counted there only.
                if (!std::isfinite(value))
                    return true;
                ++m_result.samplesWritten;
                if (m_rawFile)
                    copySample(m_rawLog, k, dec.rawLogValue(raw), frame.rangeCode,
                               rawLogTick(m_baseFraction, frame.time));
                return true;
            });
            if (m_rawFile && m_rawLog.bytes().size() >= 64 * 1024 && !drainRawLog())
                m_result.rawLogFailed = true;
            ++m_result.lines;
            stopWhenAborted();
        }
        // A trace of its date line alone was read too.
        progress.update(before + reader.bytesRead());
        if (reader.readError())
            ++m_result.unreadableFiles;
        reader.close();
    }
}

void AscTraceImport::Pass::parseBlock(AscBlock &block, bool pairing) const
{
    AscFrame frame;
    RawLogWriter copy;
    copy.setEscapePairing(pairing);
    copy.swapBytes(block.rawLog);
    copy.clear();
    block.batchCount = 0;
    block.lines = block.refusedFrames = 0;
    AscBatch *batch = nullptr;
    const bool rawLog = m_rawFile != nullptr;
    forEachLine(block.text, [&](std::string_view line) {
        ++block.lines;
        bool first = true;
        std::int64_t copied = 0; // of the frame
        RecordingOutput::SampleBatch *rows = nullptr;
        decodeLine(line, frame, block.refusedFrames, [&](int k, double raw) {
            if (first) {
                first = false;
                if (!batch || batch->rows.size() >= kBatchSamples) {
                    if (block.batchCount == block.batches.size())
                        block.batches.emplace_back(new AscBatch);
                    batch = block.batches[block.batchCount++].get();
                    batch->copiedSamples = 0;
                }
                rows = &batch->rows;
                rows->setTimes(frame.time, m_result.baseTime + frame.time);
            }
            const AscSignalDecoder &dec = m_decoders[size_t(k)];
            const double value = dec.value(raw);
            rows->add(k, value, frame.rangeCode);
            if (std::isfinite(value)) {
                ++copied;
                if (rawLog)
                    copySample(copy, k, dec.rawLogValue(raw), frame.rangeCode, rawLogTick(m_baseFraction, frame.time));
            }
            return true;
        });
        // A frame's samples all went into one batch.
        if (!first) {
            batch->copiedSamples += copied;
            batch->rawLogEnd = std::uint32_t(copy.bytes().size());
        }
    });
    copy.swapBytes(block.rawLog);
    // The times as well, here rather than in a task of the pool.
    for (std::size_t i = 0; i < block.batchCount; ++i)
        block.batches[i]->rows.formatTimes();
}

bool AscTraceImport::Pass::consumeBlock(AscBlock &block, std::int64_t before, ReadProgress &progress)
{
    std::size_t rawLogBytes = 0;
    for (std::size_t i = 0; i < block.batchCount; ++i) {
        AscBatch &batch = *block.batches[i];
        if (m_out.addBatch(batch.rows) != 0) {
            m_writerFailed = m_stop = true;
            break;
        }
        m_result.samplesWritten += batch.copiedSamples;
        rawLogBytes = batch.rawLogEnd;
    }
    if (m_rawFile && rawLogBytes > 0 && !drainRawLog(block.rawLog.data(), rawLogBytes))
        m_result.rawLogFailed = true;
    m_result.refusedFrames += block.refusedFrames;
    m_result.lines += block.lines;
    progress.update(before + block.end);
    stopWhenAborted();
    return !m_stop;
}

void AscTraceImport::Pass::readOnPool(const std::vector<QString> &paths, const std::vector<std::int64_t> &sizes,
                                      ReadProgress &progress)
{
    // Blocks of lines are decoded on the threads; the samples and the
    // raw-log records reach the writers in file order, as on one thread.
    const bool pairing = m_rawLog.escapePairing();
    // The set-up records first.
    if (m_rawFile && !drainRawLog())
        m_result.rawLogFailed = true;
    const int threads = m_out.threadCount();
    // The blocks are parsed on the output's threads: parsing and writing share the cores.
    AscBlockPipeline pipeline([this](std::function<void()> task) { return m_out.runTask(std::move(task)); },
                              m_job.m_blockBytes, std::min(kMaxBlocks, threads + kSpareBlocks),
                              [this, pairing](AscBlock &block) { parseBlock(block, pairing); });
    std::int64_t before = 0;
    const auto consume = [this, &before, &progress](AscBlock &block) { return consumeBlock(block, before, progress); };
    for (std::size_t f = 0; f < paths.size(); before += sizes[f++]) {
        if (m_stop)
            break;
        std::FILE *file = store::openStream(paths[f], store::Reach::UsersStream);
        if (!file) {
            ++m_result.unreadableFiles;
            continue;
        }
        if (!pipeline.run(file, true, consume))
            ++m_result.unreadableFiles;
        else if (!m_stop)
            progress.update(before + pipeline.bytesRead()); // a trace of its date line alone too
        std::fclose(file);
    }
}

void AscTraceImport::Pass::finish(const std::string &language, int sizeMB)
{
    if (m_rawFile) {
        // Put in place synced and whole, or not at all.
        if (!drainRawLog() || !m_rawFile->publish()) {
            m_result.rawLogFailed = true;
            m_result.rawLogError = m_rawFile->errorString();
            if (m_rawFile->wasInTheWay())
                m_result.rawLogInTheWay = m_result.rawLogPath;
        }
        m_rawFile.reset();
    }
    m_result.sizeMB = sizeMB;

    if (!m_job.closeOutput(language))
        m_writerFailed = true;
    m_result.skippedSamples = m_out.skippedSamples();

    if (m_writerFailed)
        m_result.code = AscWriteFailed;
    else if (m_result.unreadableFiles > 0 || m_result.noDate || m_result.rawLogFailed)
        m_result.code = AscIncomplete;
    else
        m_result.code = AscOk;
}

AscImportResult AscTraceImport::run(const DbcSignalList &signalList, const QStringList &files, bool writeRawLog,
                                    const std::string &language)
{
    AscImportResult result;
    if (signalList.isEmpty()) {
        result.code = AscNoSignals;
        result.sizeMB = 100;
        return result;
    }

    std::vector<QString> paths;
    std::vector<std::int64_t> sizes;
    std::int64_t total = 0;
    for (const QString &f : files) {
        paths.push_back(platform::nativePath(f));
        sizes.push_back(fileBytes(paths.back()));
        total += sizes.back();
    }
    storeFileMB(std::uint64_t(ReadProgress::megabytesOf(total)));

    Pass pass(*this, result);
    pass.prepareChannels(signalList);
    pass.findBaseTime(paths);
    pass.openRawLog(files.value(0), writeRawLog);

    ReadProgress progress(onProgress, total);
    if (m_out.threadCount() <= 1)
        pass.readOnOneThread(paths, sizes, progress);
    else
        pass.readOnPool(paths, sizes, progress);
    progress.finish();
    pass.finish(language, progress.megabytes());
    return result;
}

} // namespace recording
