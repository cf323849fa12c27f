#pragma once

#include "recording/format/rawlogwriter.h"

#include <QFile>
#include <QString>

namespace testutil {

// The log written so far, as a file at path (made or emptied first).
inline bool saveRawLog(const recording::RawLogWriter &log, const QString &path)
{
    QFile file(path);
    const std::string &bytes = log.bytes();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && file.flush();
}

} // namespace testutil
