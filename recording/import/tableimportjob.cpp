#include "recording/import/tableimportjob.h"

#include "platform/latin1file.h"

#include <QFile>
#include <QFileInfo>

namespace recording {

std::uint64_t TableImportJob::fileSizeMB(const std::string &path)
{
    const qint64 size = QFileInfo(QFile::decodeName(platform::encodeLatin1Path(path).c_str())).size();
    return size > 0 ? std::uint64_t(size) / 1024 / 1000 : 0;
}

bool TableImportJob::closeOutput(const std::string &language)
{
    bool ok = m_out.closeChannelWriters(onCloseProgress);
    if (m_out.writeRecordDat(language, onIndexProgress) != 0)
        ok = false;
    return ok;
}

LineProgress::LineProgress(const TableImportJob::ProgressReport &report, int fileMB)
    : m_report(report)
    , m_fileMB(fileMB)
{
    m_rateTimer.start();
    m_reportTimer.start();
}

void LineProgress::step(std::int64_t lines, bool readClock)
{
    m_estimate = int(double(lines) * 0.02 / 1000);
    // The clock is read every few thousand lines: once a line costs more than the line.
    if (readClock && m_rateTimer.elapsed() >= 1000) {
        m_rate = m_estimate - m_rateBase;
        m_rateBase = m_estimate;
        m_rateTimer.restart();
    }
    if (m_estimate != m_reported) {
        m_reported = m_estimate;
        if (m_report)
            m_report(m_estimate, m_fileMB, int(m_reportTimer.restart()), m_rate);
    }
}

} // namespace recording
