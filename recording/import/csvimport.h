#pragma once

#include "recording/format/csvtable.h"
#include "recording/import/tableimportjob.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

namespace recording {

// Codes of the CSV job's finish signal.
enum CsvImportCode {
    CsvOk = 0,
    CsvMoreColumns = 1,  // only the first eight value columns were imported
    CsvCorrupted = -1,   // unopenable or empty file, or a row that fits no column count
    CsvWriteFailed = -2  // a part file, "Dict.lib" or "Record.dat" could not be written
};

struct CsvImportResult
{
    int code = CsvOk;
    int sizeMB = 0;            // MB read, for the finish signal
    bool openFailed = false;
    bool aborted = false;
    std::int64_t rows = 0;
    std::int64_t badRow = -1;  // 1-based line number of the row that stopped the import
    bool readError = false;    // that line could not be read (else it fits no column count)
    std::int64_t samplesWritten = 0;
    std::int64_t skippedSamples = 0; // inf and nan
    double baseTime = 0;
};

// The CSV job: channels 0-7 of `output`, time 1 = the row's time (shifted so
// that a negative first time becomes 0), time 2 = the moment of the import + time 1.
class CsvImport : public TableImportJob
{
public:
    explicit CsvImport(RecordingOutput &output) : TableImportJob(output) {}

    // words: the column words of CLogObj::setColumnNames; language: the code
    // written into "Record.dat".
    CsvImportResult run(const QString &path, const QStringList &words, const std::string &language);

    // The moment of the import in seconds since the epoch; the clock's when not set.
    void setImportTime(double seconds) { m_importTime = seconds; }
    // Bytes per block of rows parsed on one thread, when the output has more
    // than one; for tests (0: the default).
    void setBlockSize(std::size_t bytes) { m_blockSize = bytes; }

private:
    struct Rows
    {
        std::int64_t rows = 0;
        bool badRow = false;
        bool writerFailed = false;
    };
    Rows lineRows(CsvTableReader &reader, CsvImportResult &result, ReadProgress &progress);
    Rows blockRows(CsvTableReader &reader, const QString &path, CsvImportResult &result,
                   ReadProgress &progress);

    double m_importTime = -1;
    std::size_t m_blockSize = 0;
};

} // namespace recording
