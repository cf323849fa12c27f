/*
 * Holds a recording's index file as raw lines and derives channel tables from them. readRecordFile
 * loads the lines and records the file's identity. indexUnchanged, acceptIndexChange, readAddition
 * and takeAddition compare later states of the file with that identity, so that a change made only
 * of new channel entries and new sections can be taken in without a full reload. parseChannels and
 * parseChannelSections turn the lines into index-aligned per-section tables that the accessors
 * read, so they must run after the lines are loaded or replaced. changeRecordLanguage translates
 * program-generated names in memory and writes the file back under the recording lock.
 */
#include "recording/loading/recorddata.h"

#include "platform/recordinglock.h"
#include "recording/loading/recordingfolder.h"

#include "core/language.h"
#include "recording/format/foldernames.h"
#include "recording/format/recordingformat.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <unordered_map>

using recfolder::cInt;
using recfolder::stripControls;

namespace {

// Channel-name words in German, English and Portuguese (Latin-1 bytes). The
// order matters: longer phrases come before the words they contain.
const char *const kWordTable[][3] = {
    {"Spannung", "Voltage", "Voltagem"},
    {"Strom", "Current", "Corrente"},
    {"Temperatur", "Temperature", "Temperatura"},
    {"Laden", "Charge", "Carregar"},
    {"Entladen", "Discharge", "Descarregar"},
    {"Bilanz", "Balance", "Balan\xE7o"},
    {"Gleitender Mittelwert", "Rolling Average", "M\xE9" "dia M\xF3vel"},
    {"Effektivwert", "Effective Result", "Resultado Efetivo"},
    {"Mittelwert", "Mean", "M\xE9" "dia"},
    {"Energie", "Energy", "Energia"},
    {"Leistung", "Power", "Pot\xEA" "ncia"},
};
// Indexes the three columns of kWordTable; changeRecordLanguage picks one column as source and one
// as target.
enum WordColumn { German = 0, English = 1, Portuguese = 2 };

// The search resumes after the inserted text, so a replacement that contains the searched word is
// not replaced again; e.g. replacing "Mean" with "Mean Value" stops after one round.
void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// A text shorter than the prefix compares unequal, so no length check is needed.
bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Lets the rewritten "Lang=" line in m_lines end the way the original line did.
std::string lineEndOf(const std::string &line)
{
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return "\r\n";
    if (!line.empty() && line.back() == '\n')
        return "\n";
    return std::string();
}

// Raw values of one section as found; the have flags make the first occurrence of each key win
// over any repeats.
struct Section
{
    std::string name;
    std::string levelNum;
    std::string indexNum;
    std::string lines;
    std::string channelName;
    std::string unitText;
    bool haveIndexNum = false;
    bool haveLines = false;
    bool haveName = false;
    bool haveUnit = false;
};

// "Unit=" values are "<name> [<unit>]"; the unit is the last bracket pair so a
// name that holds brackets itself does not shift it.
std::string unitFromText(const std::string &unitText)
{
    // E.g. "Voltage [V]" gives "V" and "a [b] [mV]" gives "mV"; with no "[" or no "]" after it,
    // the whole text is returned.
    const size_t open = unitText.rfind('[');
    if (open == std::string::npos)
        return unitText;
    const size_t close = unitText.find(']', open + 1);
    if (close == std::string::npos)
        return unitText;
    return unitText.substr(open + 1, close - open - 1);
}

int numberAfterFirstUnderscore(const std::string &sectionName)
{
    // E.g. "Ch_3" gives cInt("3"), and a name without an underscore gives 0. parseChannelSections
    // takes m_channelNumbers from the last underscore instead, which agrees only for names with
    // one underscore.
    const size_t us = sectionName.find('_');
    return us == std::string::npos ? 0 : cInt(sectionName.substr(us + 1));
}

} // namespace

RecordData::RecordData() = default;

RecordData::~RecordData() = default;

// Returns true when the file could not be read, with m_recordFileError set and m_lines empty;
// returns false once the lines are split. The read repeats while the identity before and after it
// differ, at most four reads; after the fourth the bytes are taken as they are.
bool RecordData::readRecordFile(const QString &path)
{
    m_recordFilePath = path;
    m_folder = RecordingFolder::ofIndexFile(path).prefix();
    m_lines.clear();
    m_recordFileError.clear();
    // Reset first, so no state of an earlier file survives a failed read.
    m_indexIdentity = store::FileIdentity();
    const QString &file = path;
    QByteArray bytes;
    // The identity of the file read: one replaced while it was read is read again.
    for (int attempt = 0;; ++attempt) {
        const store::FileIdentity before = store::identityOf(file);
        if (!store::readWhole(file, &bytes, store::Reach::OwnFile, &m_recordFileError))
            return true;
        m_indexIdentity = store::identityOf(file);
        if (m_indexIdentity == before || attempt == 3)
            break;
    }
    m_lines = recfolder::splitLines(bytes, true);
    return false;
}

bool RecordData::indexUnchanged() const
{
    // True when nothing was read yet; otherwise compares the current identity with the one from
    // the last read or the last accepted change.
    return m_recordFilePath.isEmpty() || store::identityOf(m_recordFilePath) == m_indexIdentity;
}

void RecordData::acceptIndexChange()
{
    // Called after this object rewrote the file itself, so its own write is not later taken for a
    // foreign change.
    if (!m_recordFilePath.isEmpty())
        m_indexIdentity = store::identityOf(m_recordFilePath);
}

// Yields the new lines only when the file changed by additions alone: new entries inside the
// channel list and new sections after the old end. Any other change, an unchanged file, a failed
// read, a file replaced while being read, or no growth gives nullopt. Nothing is stored here;
// takeAddition adopts the result.
std::optional<RecordData::Addition> RecordData::readAddition() const
{
    if (m_recordFilePath.isEmpty())
        return std::nullopt;
    Addition addition;
    addition.identity = store::identityOf(m_recordFilePath);
    QByteArray bytes;
    QString error;
    if (addition.identity == m_indexIdentity
        || !store::readWhole(m_recordFilePath, &bytes, store::Reach::OwnFile, &error)
        || store::identityOf(m_recordFilePath) != addition.identity)
        return std::nullopt;
    addition.lines = recfolder::splitLines(bytes, true);
    const std::vector<std::string> &now = addition.lines;
    if (now.size() <= m_lines.size() || m_lines.empty())
        return std::nullopt;
    // The channel list: from its header to the first empty line.
    size_t listStart = m_lines.size(), listEnd = m_lines.size();
    std::vector<std::string> oldLines;
    // listStart is the index of the "[Channel]" header and listEnd the first empty line after it;
    // both stay at m_lines.size() when not found, which forbids every insertion.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        oldLines.push_back(stripControls(m_lines[i]));
        if (listStart == m_lines.size() && oldLines.back() == "[Channel]")
            listStart = i;
        else if (listStart != m_lines.size() && listEnd == m_lines.size() && oldLines.back().empty())
            listEnd = i;
    }
    const auto known = [&oldLines](const std::string &line) {
        return std::find(oldLines.begin(), oldLines.end(), line) != oldLines.end();
    };
    size_t j = 0;
    for (size_t i = 0; i < oldLines.size(); ++i, ++j) {
        for (; j < now.size(); ++j) {
            const std::string line = stripControls(now[j]);
            if (line == oldLines[i])
                break;
            // Inserted: only a new entry inside the channel list.
            if (i <= listStart || i > listEnd || listEnd == m_lines.size() || line.empty() || line[0] == '['
                || known(line))
                return std::nullopt;
        }
        if (j == now.size())
            return std::nullopt;
    }
    // What follows starts sections of its own, none of them there before.
    bool first = true;
    for (; j < now.size(); ++j, first = false) {
        const std::string line = stripControls(now[j]);
        if (first && !oldLines.back().empty() && !line.empty() && line[0] != '[')
            return std::nullopt;
        if (!line.empty() && line[0] == '[' && known(line))
            return std::nullopt;
    }
    return addition;
}

void RecordData::takeAddition(Addition addition)
{
    // The section tables are not parsed again here.
    m_lines = std::move(addition.lines);
    m_indexIdentity = addition.identity;
}

QString RecordData::recordLanguage() const
{
    // Only the second line is read, and it must be "Lang=<code>"; the value ends at a further "="
    // if there is one, e.g. "Lang=en=x" gives "en".
    if (m_lines.size() < 2)
        return QString();
    const std::string &line = m_lines[1];
    const size_t eq = line.find('=');
    if (eq == std::string::npos || stripControls(line.substr(0, eq)) != "Lang")
        return QString();
    const size_t next = line.find('=', eq + 1);
    const std::string value = line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
    return QString::fromLatin1(stripControls(value).c_str());
}

bool RecordData::changeRecordLanguage(const QString &programLanguage, const QString &recordLanguage)
{
    WordColumn source;
    WordColumn target;
    // Any other program code counts as German; any other record code as the
    // language left of the three.
    const std::optional<Language> program = languageOfCode(programLanguage);
    // Example: with an English program and a record in English, the source column is Portuguese,
    // so only Portuguese words would be replaced.
    if (program == Language::English) {
        target = English;
        source = isLanguageCode(recordLanguage, Language::German) ? German : Portuguese;
    } else if (program == Language::Portuguese) {
        target = Portuguese;
        source = isLanguageCode(recordLanguage, Language::German) ? German : English;
    } else {
        target = German;
        source = isLanguageCode(recordLanguage, Language::English) ? English : Portuguese;
    }

    // Only the names the program made itself and marked so are translated;
    // a name the user or a device gave is never rewritten.
    std::vector<size_t> nameLines;
    // Walks the file section by section: a header line, then its lines up to an empty line or the
    // next header. Setting start to end - 1 makes the loop's increment continue at that stopping
    // line.
    for (size_t start = 0; start < m_lines.size(); ++start) {
        const std::string header = stripControls(m_lines[start]);
        if (header.empty() || header[0] != '[')
            continue;
        size_t end = start + 1;
        bool generated = false;
        while (end < m_lines.size()) {
            const std::string line = stripControls(m_lines[end]);
            if (line.empty() || line[0] == '[')
                break;
            generated = generated || line == recording::kGeneratedNameLine;
            ++end;
        }
        for (size_t i = start + 1; generated && i < end; ++i) {
            if (startsWith(m_lines[i], "Name=") || startsWith(m_lines[i], "Unit="))
                nameLines.push_back(i);
        }
        start = end - 1;
    }
    if (nameLines.empty())
        return true; // nothing of the program's to translate: the file stays as it is

    for (size_t i : nameLines) {
        std::string &line = m_lines[i];
        for (const auto &row : kWordTable) {
            if (line.find(row[source]) != std::string::npos)
                replaceAll(line, row[source], row[target]);
        }
    }
    // The record now speaks the program's language, so the next opening
    // leaves it alone instead of translating the translated words again.
    if (m_lines.size() >= 2 && startsWith(m_lines[1], "Lang="))
        m_lines[1] = "Lang=" + programLanguage.toStdString() + lineEndOf(m_lines[1]);

    // The whole file is rebuilt from m_lines, with each line passed through stripControls and
    // ended with "\r\n".
    QByteArray bytes;
    for (const std::string &line : m_lines) {
        const std::string text = stripControls(line);
        bytes.append(text.data(), int(text.size()));
        bytes.append("\r\n");
    }
    // Written only while no job changes the recording (it would write its
    // own index meanwhile); the names are translated in memory either way.
    platform::RecordingLock lock;
    // The lock is taken on the folder, or on the index file when no folder is known. A busy lock
    // or a file changed since it was read returns false with m_lines already translated; a
    // successful write records the new identity.
    if (lock.tryLock(m_folder.isEmpty() ? m_recordFilePath : m_folder) == platform::RecordingLock::Busy
        || !indexUnchanged())
        return false;
    const bool written = store::replaceWhole(m_recordFilePath, bytes);
    if (written)
        acceptIndexChange();
    return written;
}

int RecordData::parseChannels()
{
    size_t start = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (stripControls(m_lines[i]) == "[Channel]") {
            start = i;
            break;
        }
    }
    size_t end = start;
    while (end < m_lines.size() && !stripControls(m_lines[end]).empty())
        ++end;
    // Counts the lines between "[Channel]" and the first empty line after it, header excluded: a
    // header at 5 and an empty line at 9 give 3. The section tables are rebuilt either way.
    const int count = std::max(0, int(end - start) - 1);
    parseChannelSections();
    return count;
}

void RecordData::parseChannelSections()
{
    // Every table is rebuilt from m_lines on each call; the tables stay index-aligned, one
    // position per kept section.
    m_sectionNames.clear();
    m_levelNums.clear();
    m_indexNums.clear();
    m_lineCounts.clear();
    m_units.clear();
    m_unitTexts.clear();
    m_channelNames.clear();
    m_channelNumbers.clear();
    m_sectionByChannel.clear();

    // One record per section: a "[...]" header directly followed by its
    // "LevelNum=" line; keys count only as "Key=" at the start of a line, so
    // a channel name holding a key word cannot shift the tables.
    std::vector<Section> sections;
    Section *current = nullptr;
    std::string header;
    bool previousWasHeader = false;
    for (const std::string &raw : m_lines) {
        const std::string line = stripControls(raw);
        // A header only remembers its text; a section is opened later by its LevelNum line.
        if (!line.empty() && line[0] == '[') {
            current = nullptr;
            header = line;
            previousWasHeader = true;
            continue;
        }
        const bool afterHeader = previousWasHeader;
        previousWasHeader = false;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // A LevelNum line that does not directly follow a header, or that sits under a header
        // isSectionName rejects, closes the current section and opens none, so the keys after it
        // are ignored.
        if (key == "LevelNum") {
            current = nullptr;
            if (!afterHeader)
                continue;
            const size_t close = header.find(']');
            // Text between "[" and the first "]", e.g. "[Ch_2]" gives "Ch_2".
            const std::string name = header.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            if (!recfolder::isSectionName(name))
                continue;
            sections.emplace_back();
            current = &sections.back();
            current->name = name;
            current->levelNum = value;
            // The channel number after the last underscore is collected once each, in first-seen
            // order and before the Lines filter below, so a channel whose sections are all dropped
            // still appears here.
            const int number = cInt(name.substr(name.rfind('_') + 1));
            if (std::find(m_channelNumbers.begin(), m_channelNumbers.end(), number) == m_channelNumbers.end())
                m_channelNumbers.push_back(number);
        } else if (!current) {
            continue;
        } else if (key == "IndexNum" && !current->haveIndexNum) {
            current->indexNum = value;
            current->haveIndexNum = true;
        } else if (key == "Lines" && !current->haveLines) {
            current->lines = value;
            current->haveLines = true;
        } else if (key == "Name" && !current->haveName) {
            current->channelName = value;
            current->haveName = true;
        } else if (key == "Unit" && !current->haveUnit) {
            current->unitText = value;
            current->haveUnit = true;
        }
    }

    // Too fine to show whole: a coarser level of the channel stands in.
    sections.erase(std::remove_if(sections.begin(), sections.end(),
                                  [](const Section &s) { return cInt(s.lines) > kMaxShownLines; }),
                   sections.end());

    // Per name the finest remaining level (most lines); the earlier one on a tie.
    std::vector<Section> kept;
    std::unordered_map<std::string, size_t> byName;
    // Kept order is first appearance per name; the stable_sort then orders by channel number and
    // keeps that order among equal numbers.
    for (Section &s : sections) {
        auto it = byName.find(s.name);
        if (it == byName.end()) {
            byName.emplace(s.name, kept.size());
            kept.push_back(std::move(s));
        } else if (cInt(s.lines) > cInt(kept[it->second].lines)) {
            kept[it->second] = std::move(s);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Section &a, const Section &b) {
        return numberAfterFirstUnderscore(a.name) < numberAfterFirstUnderscore(b.name);
    });

    m_namedBySection.assign(kept.size(), -1);
    for (const Section &s : kept) {
        m_sectionNames.push_back(s.name);
        m_levelNums.push_back(s.levelNum);
        m_indexNums.push_back(s.indexNum);
        m_lineCounts.push_back(s.lines);
        m_channelNames.push_back(s.channelName);
        m_unitTexts.push_back(s.unitText);
        m_units.push_back(unitFromText(s.unitText));
        // If two kept names give the same number, the later section index wins.
        m_sectionByChannel[numberAfterFirstUnderscore(s.name)] = int(m_sectionNames.size() - 1);
    }
}

QHash<int, int> RecordData::overviewLevels() const
{
    QHash<int, int> levels;
    // Channels 0 to 7 default to level 0; section levels overwrite them, and channels numbered
    // above 7 are added.
    for (int channel = 0; channel < 8; ++channel)
        levels.insert(channel, 0);
    for (size_t i = 0; i < m_sectionNames.size(); ++i)
        levels.insert(numberAfterFirstUnderscore(m_sectionNames[i]), cInt(m_levelNums[i]));
    return levels;
}

QStringList RecordData::recordLines() const
{
    QStringList list;
    for (const std::string &line : m_lines)
        list << QString::fromLatin1(line.data(), int(line.size()));
    return list;
}

QStringList RecordData::channelNameList() const
{
    QStringList list;
    for (const std::string &name : m_channelNames)
        list << QString::fromLatin1(name.data(), int(name.size()));
    return list;
}

QString RecordData::channelName(int index) const
{
    // at() throws std::out_of_range for an index outside the names, including negative ones after
    // the size_t cast.
    const std::string &name = m_channelNames.at(size_t(index));
    return QString::fromLatin1(name.data(), int(name.size()));
}

int RecordData::levelNum(unsigned section) const
{
    // A section out of range gives level 0 instead of throwing.
    return section < m_levelNums.size() ? cInt(m_levelNums[section]) : 0;
}

std::vector<int> RecordData::levelNums() const
{
    std::vector<int> levels;
    levels.reserve(m_levelNums.size());
    for (const std::string &level : m_levelNums)
        levels.push_back(cInt(level));
    return levels;
}

bool RecordData::hasIniFile() const
{
    if (m_folder.isEmpty())
        return false;
    // The names alone sort the candidates out; only those are looked at.
    const QString prefix = m_folder.endsWith(QLatin1Char('/')) ? m_folder : m_folder + QLatin1Char('/');
    for (const QString &name : store::entryNames(m_folder)) {
        // The suffix after the last dot only has to contain "ini" in any case, e.g. "setup.INI" or
        // "x.inix", and the entry must be a file or a link to one.
        if (QFileInfo(name).suffix().contains(QLatin1String("ini"), Qt::CaseInsensitive)
            && store::isFileOrLinkToFile(prefix + name))
            return true;
    }
    return false;
}
