// What the open recording remembers of the part files its loads read, to
// tell channels added elsewhere from files rewritten there.
#include "plot/openrecording.h"

#include "recording/format/recordingformat.h"
#include "recording/loading/partfileindex.h"
#include "store/filestore.h"

void OpenRecording::notePartsRead(int channel)
{
    if (!isOpen())
        return;
    // The files as the loads' opens found them, from the parse cache: no
    // part file is looked at here, so that the first open does not stat
    // every part of every channel. A file keeps the identity it was first
    // read with.
    QHash<QString, store::FileIdentity> &print = m_partPrints[channel];
    for (const QString &prefix : m_data->partPathPrefixes(channel)) {
        for (const PartFileCache::FileRead &f : PartFileCache::filesRead(prefix)) {
            if (!print.contains(f.path))
                print.insert(f.path, f.identity);
        }
    }
    if (!print.isEmpty())
        return;
    // Nothing of it held (the load read nothing, or its parses were not
    // kept): the level-0 parts as they stand now.
    const int section = m_data->sectionOfChannel(channel);
    if (section < 0 || !m_dictionary.entries)
        return;
    const QStringList files = allChannelPartFiles(*m_dictionary.entries, m_folder.path(), channel,
                                                  m_data->units().at(size_t(section)), m_data->namedFilesOf(channel));
    for (const QString &file : files)
        print.insert(file, store::identityOf(file));
}

bool OpenRecording::partsAsRead() const
{
    for (auto channel = m_partPrints.cbegin(); channel != m_partPrints.cend(); ++channel) {
        for (auto file = channel->cbegin(); file != channel->cend(); ++file) {
            if (store::identityOf(file.key()) != file.value())
                return false;
        }
    }
    return true;
}
