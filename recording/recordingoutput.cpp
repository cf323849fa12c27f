#include "recording/recordingoutput.h"

#include "platform/latin1file.h"

namespace recording {

RecordingOutput::RecordingOutput() = default;

RecordingOutput::~RecordingOutput()
{
    for (auto &w : m_writers) {
        if (w)
            w->close();
    }
    m_dictLib.close();
}

bool RecordingOutput::setDestination(const std::string &folder)
{
    m_folder = folder;
    return m_dictLib.open(joinFolder(folder, kDictFileName), true);
}

ChannelWriter *RecordingOutput::createWriter(int slot)
{
    m_writers[size_t(slot)].reset(new ChannelWriter(slot, m_folder, units[size_t(slot)], &m_dictLib, false));
    return m_writers[size_t(slot)].get();
}

bool RecordingOutput::closeChannelWriters(const Progress &progress)
{
    bool ok = true;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (progress)
            progress(slot * 100 / kChannelSlots, 100);
        auto &w = m_writers[size_t(slot)];
        if (w) {
            if (!w->close())
                ok = false;
            m_levelLines[size_t(slot)] = w->levelLines();
            w.reset();
        }
    }
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (lineCounts[size_t(slot)] == 0 && !sections[size_t(slot)].empty())
            m_dictLib.write(emptyChannelDictLine(sections[size_t(slot)]));
    }
    if (!m_dictLib.isOpen() || !m_dictLib.close())
        ok = false;
    return ok;
}

int RecordingOutput::writeRecordDat(const std::string &language, const Progress &progress)
{
    OutputFile index(64 * 1024);
    if (!index.open(joinFolder(m_folder, kRecordFileName), true))
        return 1;

    std::string text;
    text += std::string("[Language]") + kLineEnd;
    text += "Lang=" + language + kLineEnd + kLineEnd;
    text += std::string("[Channel]") + kLineEnd;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (progress)
            progress(slot * 100 / kChannelSlots, 100);
        if (!sections[size_t(slot)].empty())
            text += "CH" + std::to_string(slot) + "=" + sections[size_t(slot)] + kLineEnd;
    }
    text += kLineEnd;

    bool ok = true;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (progress)
            progress(slot * 100 / kChannelSlots, 100);
        const std::string &section = sections[size_t(slot)];
        if (section.empty())
            continue;
        if (lineCounts[size_t(slot)] == 0) {
            OutputFile empty(16);
            if (!empty.open(joinFolder(m_folder, section + ".0_0"), false) || !empty.close())
                ok = false;
        }
        appendChannelSections(text, section, names[size_t(slot)], units[size_t(slot)], m_levelLines[size_t(slot)]);
    }
    index.write(text);
    if (!index.close() || !ok)
        return 1;
    return 0;
}

} // namespace recording
