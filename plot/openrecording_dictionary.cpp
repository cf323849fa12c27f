/*
 * Reads the recording's part-file dictionary and maps curves to the part files of their channels.
 * readDictionary keeps the parsed dictionary together with the byte size and SHA-1 hash of its
 * file. dictionaryEntries hands out the entries, or reports why there are none through
 * dictionaryUnusable. channelFiles and channelFilesInRange go through it, but only while
 * unchanged() holds.
 */
#include "plot/openrecording.h"

#include "core/translation.h"
#include "recording/format/recordingformat.h"
#include "plot/curvetable.h"
#include "store/filestore.h"

#include <QCryptographicHash>

void OpenRecording::readDictionary()
{
    m_dictionary = readPartFileDictionary(m_folder.path());
    // A size of -1 and an empty hash stand until the file is read in full; they stay so when the
    // dictionary has no entries, names no file, or cannot be read.
    m_dictionarySize = -1;
    m_dictionaryHash.clear();
    QByteArray bytes;
    if (m_dictionary.entries && !m_dictionary.file.isEmpty()
        && store::readWhole(m_dictionary.file, &bytes, store::Reach::OwnFile)) {
        m_dictionarySize = bytes.size();
        m_dictionaryHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    }
}

QString OpenRecording::dictionaryProblem() const
{
    // With entries there is no problem, so the empty string is returned.
    if (m_dictionary.entries)
        return QString();
    // A file that is there but could not be read is named with the reason.
    if (m_dictionary.file.isEmpty() || m_dictionary.error.isEmpty())
        return tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_2");
    return m_dictionary.error;
}

const DictionaryEntries *OpenRecording::dictionaryEntries()
{
    if (m_dictionary.entries)
        return m_dictionary.entries.get();
    // Every curve and every marker step asks: once is enough.
    if (!m_dictionaryProblemTold) {
        m_dictionaryProblemTold = true;
        // The signal carries dictionaryProblem's text; later calls return null silently while the
        // flag stays set.
        emit dictionaryUnusable(dictionaryProblem());
    }
    return nullptr;
}

const PartFileDictionary *OpenRecording::dictionary()
{
    return unchanged() ? &m_dictionary : nullptr;
}

std::optional<QStringList> OpenRecording::channelFiles(const CurveTable &curves, int curve)
{
    // The nullopt result means the recording changed and differs from an empty list, which means
    // no such curve or no usable dictionary.
    if (!unchanged())
        return std::nullopt;
    // Every level-0 part of the channel, whatever range the curve holds: the
    // computations from the files take every recorded sample.
    if (!curves.curve(curve))
        return QStringList();
    const DictionaryEntries *entries = dictionaryEntries();
    if (!entries)
        return QStringList();
    return allChannelPartFiles(*entries, m_folder.path(), curves.channel(curve),
                               recording::recordingText(curves.unit(curve)), m_data->namedFilesOf(curves.channel(curve)));
}

std::optional<QStringList> OpenRecording::channelFilesInRange(const CurveTable &curves, int curve, double start,
                                                              double end, bool xInSeconds)
{
    if (!unchanged())
        return std::nullopt;
    // A curve without a position gets no files in range.
    if (!curves.hasPosition(curve))
        return QStringList();
    const DictionaryEntries *entries = dictionaryEntries();
    if (!entries)
        return QStringList();
    const int channel = curves.channel(curve);
    return selectChannelPartFiles(*entries, m_folder.path(), channel, recording::recordingText(curves.unit(curve)),
                                  m_data->namedFilesOf(channel), start, end, xInSeconds);
}
