#include "recording/loading/recordingfolder.h"

#include "platform/latin1file.h"
#include "recording/format/recordingformat.h"

RecordingFolder RecordingFolder::ofIndexFile(const QString &indexFile)
{
    RecordingFolder folder;
    folder.m_indexFile = indexFile;
    folder.m_indexFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    folder.m_latin1IndexFile = platform::toLatin1Name(folder.m_indexFile);
    return folder;
}

RecordingFolder RecordingFolder::ofFolder(const QString &folder)
{
    return ofIndexFile(folder + QLatin1Char('/') + QLatin1String(recording::kRecordFileName));
}

RecordingFolder RecordingFolder::ofLatin1IndexFile(const std::string &indexFile)
{
    return ofIndexFile(platform::fromLatin1Name(indexFile));
}

QString RecordingFolder::path() const
{
    const int slash = m_indexFile.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : m_indexFile.left(slash);
}

QString RecordingFolder::name() const
{
    const QString folder = path();
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

QString RecordingFolder::indexSuffix() const
{
    const int dot = m_indexFile.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : m_indexFile.mid(dot + 1);
}

std::string RecordingFolder::latin1Path() const
{
    const size_t slash = m_latin1IndexFile.rfind('/');
    return slash == std::string::npos ? std::string() : m_latin1IndexFile.substr(0, slash);
}

std::string RecordingFolder::latin1Prefix() const
{
    const size_t slash = m_latin1IndexFile.rfind('/');
    return slash == std::string::npos ? std::string() : m_latin1IndexFile.substr(0, slash + 1);
}
