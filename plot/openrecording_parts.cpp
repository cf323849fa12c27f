// What the open recording's part files are: where each channel's are, which
// of them are missing, and where the recording begins and ends.
#include "plot/openrecording.h"

#include "recording/format/recordingformat.h"
#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"

#include <algorithm>

OpenRecording::PartFilesFound OpenRecording::findPartFiles()
{
    if (m_partFilesFound)
        return *m_partFilesFound;
    PartFilesFound found;
    switch (m_partFileIndex->build(m_folder.path())) {
    case PartFileIndex::BuildResult::DictionaryRefused:
        // The index came from the part files: the view works, the user is told.
        found.problem = PartFilesFound::DictionaryRefused;
        found.reason = m_partFileIndex->error();
        break;
    case PartFileIndex::BuildResult::PartUnreadable:
        found.problem = PartFilesFound::PartUnreadable;
        found.reason = m_partFileIndex->error();
        found.failedPath = m_partFileIndex->failedPath();
        break;
    default:
        break;
    }
    // Only an open recording's: none is found again until the next opening.
    if (isOpen())
        m_partFilesFound = found;
    return found;
}

QStringList OpenRecording::missingPartFiles(const QVector<int> &channels) const
{
    QStringList missing;
    const QString folder = m_folder.path();
    for (int channel : channels)
        for (const std::string &name : m_partFileIndex->missingParts(folder, m_data->partStem(channel)))
            missing << recording::joinFolder(folder, name);
    return missing;
}

namespace {

// The first sample of a level's first part and the last of its last part.
bool levelEdges(const PartFileIndex &index, const QString &folder, const std::string &stem, int level,
                TimeColumn column, double *first, double *last)
{
    const std::vector<PartFileEntry> *parts = index.parts(stem, level, column);
    if (!parts || parts->empty())
        return false;
    if (!lod::lastSampleTime(recording::joinFolder(folder, parts->back().name), column, last))
        return false;
    *first = parts->front().time(column);
    return true;
}

} // namespace

bool OpenRecording::edges(const QVector<int> &channels, TimeColumn column, double *first, double *last) const
{
    const QString folder = m_folder.path();
    bool read = false;
    for (int channel : channels) {
        const std::string stem = m_data->partStem(channel);
        if (stem.empty())
            continue;
        double a = 0.0, b = 0.0;
        // Level 0 holds every sample; a coarser level begins after and ends
        // before it, so it stands in only where level 0 cannot be read.
        if (!lod::level0Edges(*m_partFileIndex, folder, stem, column, &a, &b)
            && !levelEdges(*m_partFileIndex, folder, stem, std::max(0, m_data->overviewLevel(channel)), column, &a,
                           &b))
            continue;
        *first = read ? std::min(*first, a) : a;
        *last = read ? std::max(*last, b) : b;
        read = true;
    }
    return read;
}
