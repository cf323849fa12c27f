/*
 * Derives the folder, its name, the index suffix and the prefix from one stored index-file path
 * written with forward slashes. ofFolder appends the index file name and goes through ofIndexFile.
 * Each accessor splits m_indexFile afresh at its last '/' or '.'.
 */
#include "recording/loading/recordingfolder.h"

#include "recording/format/recordingformat.h"

RecordingFolder RecordingFolder::ofIndexFile(const QString &indexFile)
{
    RecordingFolder folder;
    folder.m_indexFile = indexFile;
    folder.m_indexFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder;
}

RecordingFolder RecordingFolder::ofFolder(const QString &folder)
{
    return ofIndexFile(folder + QLatin1Char('/') + QLatin1String(recording::kRecordFileName));
}

QString RecordingFolder::path() const
{
    const int slash = m_indexFile.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : m_indexFile.left(slash);
}

QString RecordingFolder::name() const
{
    const QString folder = path();
    // With no '/' in the folder, lastIndexOf gives -1, mid(0) returns the whole folder, and an
    // empty folder gives an empty name.
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

QString RecordingFolder::indexSuffix() const
{
    const int dot = m_indexFile.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : m_indexFile.mid(dot + 1);
}

QString RecordingFolder::prefix() const
{
    const int slash = m_indexFile.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : m_indexFile.left(slash + 1);
}
