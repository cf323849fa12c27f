/*
 * Imports a CSV table into the channel slots of a RecordingOutput. run clears the slots, opens the
 * file as a stream, reads the header and names each slot after its column. It then feeds the rows
 * to the output in one of two ways: line by line on this thread, or through CsvBlockReader when
 * the output has more than one thread. The block reader parses blocks on worker threads and hands
 * them back in file order. Both paths shift the times the same way, so the first negative time
 * becomes 0, and add the import moment to get time 2. Afterwards the output is closed and one
 * finish code is chosen.
 */
#include "recording/import/csvimport.h"

#include "recording/import/csvblocks.h"
#include "recording/import/rawlogimport.h"
#include "store/filestore.h"

#include <QDateTime>

#include <bitset>

namespace recording {

namespace {

// QString::toLatin1 turns characters outside Latin-1 into '?'.
std::string latin1(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), std::size_t(b.size()));
}


} // namespace

CsvImportResult CsvImport::run(const QString &path, const QStringList &words, const std::string &language)
{
    CsvImportResult result;
    const std::int64_t fileSize = fileBytes(path);
    // Stored before reading, so the counter shows the whole file size from the start.
    storeFileMB(std::uint64_t(ReadProgress::megabytesOf(fileSize)));

    // The table's times count from the moment of the import, in whole seconds.
    result.baseTime = m_importTime >= 0 ? m_importTime : double(QDateTime::currentDateTime().toSecsSinceEpoch());
    // Every slot is cleared, so no name or unit from an earlier table remains in a slot this table
    // does not use.
    for (int i = 0; i < kChannelSlots; ++i) {
        m_out.names[size_t(i)].clear();
        m_out.units[size_t(i)].clear();
        m_out.generatedNames[size_t(i)] = false;
    }

    CsvTableReader reader;
    // A pipe too: read line by line.
    if (!reader.open(store::openStream(path, store::Reach::UsersStream))) {
        result.openFailed = true;
        result.code = CsvCorrupted;
        return result;
    }
    if (!reader.readHeader(latin1(words.value(WordCurrent)), latin1(words.value(WordVoltage)))) {
        // An empty file is no table; nothing is written.
        result.openFailed = true;
        result.code = CsvCorrupted;
        return result;
    }
    const std::vector<CsvChannel> &channels = reader.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        m_out.names[i] = channels[i].name; // the program's word and the column number
        m_out.generatedNames[i] = true;
        m_out.units[i] = channels[i].unit;
        replaceControlBytes(m_out.names[i]);
    }

    ReadProgress progress(onProgress, fileSize);
    // More than one output thread picks the block path, but blockRows still falls back to lineRows
    // when the file cannot be opened as a plain file, such as a pipe.
    Rows rows = m_out.threadCount() > 1 ? blockRows(reader, path, result, progress)
                                               : lineRows(reader, result, progress);
    // Blank lines at the end were read too.
    progress.update(reader.bytesRead());
    reader.close();
    progress.finish();
    result.rows = rows.rows;
    result.sizeMB = progress.megabytes();

    // A failed close counts as a writer failure even when every row was read.
    if (!closeOutput(language))
        rows.writerFailed = true;
    result.skippedSamples += m_out.skippedSamples();

    // Writer failure wins over a bad row, and a bad row wins over extra columns. For example, a
    // table with too many columns and a bad row gives CsvCorrupted.
    if (rows.writerFailed)
        result.code = CsvWriteFailed;
    else if (rows.badRow)
        result.code = CsvCorrupted;
    else if (reader.moreColumns())
        result.code = CsvMoreColumns;
    else
        result.code = CsvOk;
    return result;
}

CsvImport::Rows CsvImport::lineRows(CsvTableReader &reader, CsvImportResult &result, ReadProgress &progress)
{
    Rows out;
    double offset = 0;
    CsvRow row;
    for (;;) {
        if (aborted()) {
            result.aborted = true;
            break;
        }
        const CsvTableReader::Result r = reader.next(row);
        if (r == CsvTableReader::Result::End)
            break;
        progress.update(reader.bytesRead());
        if (r != CsvTableReader::Result::Row) {
            out.badRow = true;
            result.readError = r == CsvTableReader::Result::ReadError;
            // A line that could not be read is not yet counted in linesRead, hence the +1: with 10
            // lines read and the 11th unreadable, badRow is 11.
            result.badRow = reader.linesRead() + (result.readError ? 1 : 0);
            break;
        }

        // The shift is fixed by the first negative time and then kept. For example, times -2.5,
        // -1, 3 become 0, 1.5, 5.5.
        if (offset == 0 && row.time < 0)
            offset = -row.time;
        const double t = row.time + offset;
        // Inf and nan fields are counted as skipped and never written.
        result.skippedSamples += int(std::bitset<8>(row.nonFinite).count());
        // bits & (bits - 1) clears the lowest set bit. For example, present 0b0101 adds channel 0
        // and then channel 2.
        for (std::uint8_t bits = row.present; bits; bits &= std::uint8_t(bits - 1)) {
            int i = 0;
            while (!(bits & (1u << i)))
                ++i;
            // A nonzero return is a writer failure; it leaves this loop and then the row loop.
            if (m_out.addSample(i, t, result.baseTime + t, row.values[i], -1) != 0) {
                out.writerFailed = true;
                break;
            }
            ++result.samplesWritten;
        }
        if (out.writerFailed)
            break;
    }
    out.rows = reader.rowsRead();
    return out;
}

// The same rows parsed on several threads, block by block, and handed to the
// writers in file order.
CsvImport::Rows CsvImport::blockRows(CsvTableReader &reader, const QString &path, CsvImportResult &result,
                                     ReadProgress &progress)
{
    Rows out;
    // Starts at the lines the header used, so the block line counts added to it give 1-based file
    // line numbers.
    std::int64_t lines = reader.linesRead();
    CsvBlockReader blocks(reader.layout(), result.baseTime, m_out.threadCount());
    if (m_blockSize)
        blocks.setBlockSize(m_blockSize);
    // Blocks need a file of known size; anything else is read line by line.
    if (!blocks.open(path, reader.bytesRead()))
        return lineRows(reader, result, progress);
    for (;;) {
        if (aborted()) {
            result.aborted = true;
            break;
        }
        CsvBlockReader::Block *b = blocks.next();
        if (!b)
            break;
        // Rows and lines are counted before any check, so a block that ends at a bad row still
        // counts that row's line.
        out.rows += b->rows;
        lines += b->lines;
        // The block holds the lines that begin before its end.
        progress.update(b->end);
        result.skippedSamples += b->nonFinite;
        // The batch holds only the rows before a bad line, so those samples are written before the
        // stop.
        if (m_out.addBatch(b->batch) != 0) {
            out.writerFailed = true;
            break;
        }
        result.samplesWritten += b->samples;
        if (b->badRow || b->readError) {
            out.badRow = true;
            result.readError = !b->badRow;
            // A bad row is counted in the block's lines, so lines is its number. A block with a
            // read error holds no lines, so the unreadable line is the next one.
            result.badRow = b->badRow ? lines : lines + 1;
            break;
        }
        // Returned to the reader's free list for reuse. A block that stops the loop is not
        // released here.
        blocks.release(b);
    }
    return out;
}

} // namespace recording
