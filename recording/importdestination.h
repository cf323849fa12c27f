#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "recording/clogobj.h"

namespace recording {

// A file of an earlier recording, by the text after its last dot: it holds
// "_" (part files "CHANNEL_0.0_0") or "reg", "dat", "lib", "ini" in any case
// ("Record.dat", "Dict.lib", "Config.ini", the old "RECORD.REG").
bool isRecordingFileName(const QString &fileName);

// Names of the recording files directly in folder (plain, visible files only).
QStringList recordingFilesIn(const QString &folder);

// Removes the recording files of folder; answers the names that could not be
// removed (empty when all went). remove defaults to QFile::remove.
QStringList removeRecordingFiles(const QString &folder,
                                 const std::function<bool(const QString &)> &remove = nullptr);

// The job for a log file: the measurement-file series for a file whose suffix
// is ".vmf" in any case, else the raw log.
CLogObj::Job logJobFor(const QString &path);

} // namespace recording
