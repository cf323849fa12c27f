// What the open recording remembers of the part files its loads read, to
// tell channels added elsewhere from files rewritten there.
#include "plot/openrecording.h"

#include "recording/format/recordingformat.h"
#include "store/filestore.h"

QByteArray OpenRecording::partsPrint(int channel) const
{
    const int section = m_data->sectionOfChannel(channel);
    if (section < 0 || !m_dictionary.entries)
        return QByteArray();
    const QStringList files = allChannelPartFiles(*m_dictionary.entries, m_folder.path(), channel,
                                                  m_data->units().at(size_t(section)), m_data->namedFilesOf(channel));
    return store::fingerprint(files);
}

void OpenRecording::notePartsRead(int channel)
{
    if (isOpen() && !m_partPrints.contains(channel))
        m_partPrints.insert(channel, partsPrint(channel));
}

bool OpenRecording::partsAsRead() const
{
    for (auto it = m_partPrints.cbegin(); it != m_partPrints.cend(); ++it) {
        if (partsPrint(it.key()) != it.value())
            return false;
    }
    return true;
}
