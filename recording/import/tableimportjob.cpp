#include "recording/import/tableimportjob.h"

#include <QFileInfo>

#include <algorithm>

namespace recording {

std::int64_t TableImportJob::fileBytes(const QString &path)
{
    const qint64 size = QFileInfo(path).size();
    return size > 0 ? std::int64_t(size) : 0;
}

bool TableImportJob::closeOutput(const std::string &language)
{
    bool ok = m_out.closeChannelWriters(onCloseProgress);
    // The writers count up to their last one: the end of closing is 100.
    if (onCloseProgress)
        onCloseProgress(100, 100);
    if (m_out.writeRecordDat(language, onIndexProgress) != 0)
        ok = false;
    return ok;
}

ReadProgress::ReadProgress(const TableImportJob::ProgressReport &report, std::int64_t totalBytes)
    : m_report(report)
    , m_total(totalBytes > 0 ? totalBytes : 0)
{
    m_timer.start();
}

void ReadProgress::report()
{
    // Rate and time per MB are those of the last whole second, which follow
    // the writers when they fall behind; within the first second, those since the start.
    const qint64 now = m_timer.elapsed();
    const qint64 window = now - m_rateStart;
    if (window >= 1000 || !m_rateKnown) {
        const std::int64_t bytes = m_bytes - m_rateBytes;
        if (window > 0)
            m_rate = int(double(bytes) * 1000.0 / double(window) / double(kBytesPerMB));
        if (bytes > 0)
            m_perMB = int(std::min(double(window) * double(kBytesPerMB) / double(bytes), 1e9));
        if (window >= 1000) {
            m_rateKnown = true;
            m_rateBytes = m_bytes;
            m_rateStart = now;
        }
    }
    m_reported = m_bytes / kBytesPerMB;
    m_reportedOnce = true;
    m_nextReport = (m_reported + 1) * kBytesPerMB;
    if (m_report)
        m_report(int(m_reported), int(m_total / kBytesPerMB), m_perMB, m_rate);
}

} // namespace recording
