/*
 * Recognises the files a recording leaves in a folder by the suffix of their names, lists those
 * among the folder's plain, visible files, removes them one by one while collecting the names that
 * failed, and picks the log job for a file by its suffix.
 */
#include "recording/importdestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace recording {

bool isRecordingFileName(const QString &fileName)
{
    // Only the text after the last dot counts: for "CHANNEL_1.0_2" the suffix is "0_2", and a name
    // with no dot is never a recording file.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = fileName.mid(dot + 1);
    if (suffix.contains(QLatin1Char('_')))
        return true;
    // A word counts anywhere in the suffix and in any case, so "REG", "Dat" and "ini" all match.
    for (const char *word : {"reg", "dat", "lib", "ini"}) {
        if (suffix.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList recordingFilesIn(const QString &folder)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    // QDir::Files without QDir::Hidden and QDir::System: plain, visible files.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (isRecordingFileName(info.fileName()))
            out.append(info.fileName());
    }
    return out;
}

QStringList removeRecordingFiles(const QString &folder, const std::function<bool(const QString &)> &remove)
{
    QStringList failed;
    const QDir dir(folder);
    for (const QString &name : recordingFilesIn(folder)) {
        const QString path = dir.filePath(name);
        // An empty remove function falls back to QFile::remove; a failure only adds the name, and
        // the loop goes on with the remaining files.
        if (!(remove ? remove(path) : QFile::remove(path)))
            failed.append(name);
    }
    return failed;
}

CLogObj::Job logJobFor(const QString &path)
{
    return path.endsWith(QLatin1String(".vmf"), Qt::CaseInsensitive) ? CLogObj::MeasurementFilesJob
                                                                      : CLogObj::RawLogJob;
}

} // namespace recording
