// The level-of-detail loaders of the open recording: which level and which
// name form. The view keeps the levels and range codes it shows; the file
// reading itself is in levelloading.cpp.
#include "recording/loading/recorddata.h"

#include "recording/format/foldernames.h"
#include "recording/format/recordingformat.h"
#include "store/filestore.h"

using lod::LoadResult;

namespace {

// The loaders' xInSeconds flag picks the time column: true reads time 1 (seconds), false time 2
// (date and time), which is the column loadChannelLevel always uses.
TimeColumn columnOf(bool xInSeconds)
{
    return xInSeconds ? TimeColumn::Time1 : TimeColumn::Time2;
}

// Something stands at the path, whatever it is: a part that is no plain
// file is there to be refused by the loaders, not taken for missing.
bool fileExists(const QString &path)
{
    return store::isPresent(path);
}

// Part number at the end of a part-file path.
int partNumberOf(const QString &path)
{
    // Everything after the last '_' goes to cInt. A path with no '_', such as an empty failedPath,
    // gives part 0, so the missing-files text then names part 0.
    const int us = path.lastIndexOf(QLatin1Char('_'));
    return us < 0 ? 0 : recfolder::cInt(path.mid(us + 1).toStdString());
}

} // namespace

int RecordData::sectionOfChannel(int channel) const
{
    // Every accessor below checks for this -1 before it indexes the section tables with the
    // result.
    auto it = m_sectionByChannel.find(channel);
    return it == m_sectionByChannel.end() ? -1 : it->second;
}

bool RecordData::namedFilesOf(int channel) const
{
    const int s = sectionOfChannel(channel);
    // Falls back on the recording-wide form in three cases: the channel is unknown, its section
    // lies beyond m_namedBySection, or no load has recorded a form yet (-1). Otherwise 1 means the
    // unit-named form and 0 the plain one.
    if (s < 0 || size_t(s) >= m_namedBySection.size() || m_namedBySection[size_t(s)] < 0)
        return m_namedChannelFiles;
    return m_namedBySection[size_t(s)] > 0;
}

std::string RecordData::partStem(int channel) const
{
    const int s = sectionOfChannel(channel);
    if (s < 0)
        return std::string();
    // The unit is appended only when the named form applies and isSafeNameText accepts the unit.
    // Otherwise the plain section name is the stem, even for a recording whose files are named.
    if (namedFilesOf(channel) && recfolder::isSafeNameText(m_units[size_t(s)]))
        return m_sectionNames[size_t(s)] + '_' + m_units[size_t(s)];
    return m_sectionNames[size_t(s)];
}

QStringList RecordData::partPathPrefixes(int channel) const
{
    QStringList prefixes;
    const int s = sectionOfChannel(channel);
    if (s < 0)
        return prefixes;
    const std::string &plain = m_sectionNames[size_t(s)];
    // The plain prefix always comes first. The named one is added only when the unit can stand in
    // a file name, so the list holds one or two entries.
    prefixes << recording::joinFolder(m_folder, plain + '.');
    if (recfolder::isSafeNameText(m_units[size_t(s)]))
        prefixes << recording::joinFolder(m_folder, plain + '_' + m_units[size_t(s)] + '.');
    return prefixes;
}

int RecordData::overviewLevel(int channel) const
{
    const int s = sectionOfChannel(channel);
    return s < 0 ? -1 : levelNum(unsigned(s));
}

// The stem a zoom loader uses: the caller's, else the plain one when the index
// knows it, else the unit-named one.
static std::string stemFor(const RecordData &d, int channel, const PartFileIndex &index, const std::string &stem)
{
    // A non-empty stem from the request wins. The section index is used unchecked, so callers must
    // have made sure the channel has a section; loadWindow and levelToRead do this first. The
    // plain stem is taken when the index lists any level of it, or when the unit cannot form a
    // name.
    if (!stem.empty())
        return stem;
    const int s = d.sectionOfChannel(channel);
    const std::string plain = d.sectionNames()[size_t(s)];
    if (!index.levelsOf(plain).empty() || !recfolder::isSafeNameText(d.units()[size_t(s)]))
        return plain;
    return plain + '_' + d.units()[size_t(s)];
}

void RecordData::finishLoad(const lod::LoadOutcome &outcome, lod::CurveLoad &load)
{
    // m_partFileError keeps only the error of a Failed outcome. NothingLoaded and AtLimit clear
    // it, so partFileError() always speaks of the last load.
    load.skippedLines = outcome.skippedLines;
    load.result = outcome.result;
    m_partFileError = outcome.result == LoadResult::Failed ? outcome.error : QString();
    // A half-read curve is never handed out.
    if (outcome.result != LoadResult::Loaded)
        load.samples.clear();
}

void RecordData::setCurrentMembers(int section)
{
    const size_t s = size_t(section);
    m_currentChannelUnit = m_units[s];
    m_currentUnitText = m_unitTexts[s];
    m_currentChannelName = m_channelNames[s];
    const std::string &name = m_sectionNames[s];
    // The suffix is the text after the section name's last '_'. With no '_', rfind gives npos,
    // npos + 1 wraps to 0, and the whole name becomes the suffix.
    m_currentNameSuffix = QString::fromLatin1(name.substr(name.rfind('_') + 1).c_str());
}

lod::CurveLoad RecordData::loadWholeOverview(int channel, int slot, TimeColumn column, bool tryBothForms, bool invert)
{
    lod::CurveLoad load;
    // Cleared first, so an early return for a bad slot or unknown channel reports no error left
    // over from an earlier load.
    m_partFileError.clear();
    const int section = sectionOfChannel(channel);
    if (!validSlot(slot) || section < 0)
        return load;
    const size_t s = size_t(section);
    // All partCount parts of the section's overview level are read, so load.level is that level
    // whichever name form is found.
    const int level = recfolder::cInt(m_levelNums[s]);
    load.level = level;
    const int partCount = recfolder::cInt(m_indexNums[s]);
    const std::string plain = m_sectionNames[s];
    const bool unitUsable = recfolder::isSafeNameText(m_units[s]);
    const std::string named = unitUsable ? plain + '_' + m_units[s] : std::string();
    auto path = [this, level](const std::string &stem, int part) {
        return recording::joinFolder(m_folder, lod::partFileName(stem, level, part));
    };

    // Without probing, the form already recorded for the channel is used; the named form still
    // needs a usable unit.
    bool useNamed = namedFilesOf(channel) && unitUsable;
    // Only part 0 of each form is probed, and the plain form wins when it is present. When neither
    // form is there, the text lists both candidate paths joined by " ||\n"; the second path is
    // empty when the unit is unusable.
    if (tryBothForms) {
        if (fileExists(path(plain, 0)))
            useNamed = false;
        else if (unitUsable && fileExists(path(named, 0)))
            useNamed = true;
        else {
            m_missingFilesText = path(plain, 0) + QStringLiteral(" ||\n") + (unitUsable ? path(named, 0) : QString());
            return load;
        }
    }
    const lod::LoadOutcome outcome = lod::loadWholeLevel(m_folder, useNamed ? named : plain, level, partCount, column,
                                                         invert, load.samples);
    finishLoad(outcome, load);
    if (!load.loaded()) {
        // Only the probing callers rewrite the missing-files text, now naming the part that failed
        // under both stems. For example, a failedPath ending in "_4" lists part 4 in the plain and
        // the named form.
        if (tryBothForms) {
            const int part = partNumberOf(outcome.failedPath);
            m_missingFilesText = path(plain, part) + QStringLiteral(" ||\n") + (unitUsable ? path(named, part) : QString());
        }
        return load;
    }
    // The form is recorded, both recording-wide and for the section, only after a successful
    // probing load, so loadForScaleChange never changes it.
    if (tryBothForms) {
        m_namedChannelFiles = useNamed;
        m_namedBySection[s] = useNamed ? 1 : 0;
    }
    return load;
}

lod::CurveLoad RecordData::loadChannelLevel(int channel, int slot, bool invert)
{
    // The current channel members change only on success, so a failed load leaves the previous
    // channel's name and unit in place.
    lod::CurveLoad load = loadWholeOverview(channel, slot, TimeColumn::Time2, true, invert);
    if (load.loaded())
        setCurrentMembers(sectionOfChannel(channel));
    return load;
}

lod::CurveLoad RecordData::loadForScaleChange(int channel, int slot, bool invert)
{
    return loadWholeOverview(channel, slot, TimeColumn::Time1, false, invert);
}

lod::CurveLoad RecordData::reloadForGoBack(int channel, bool xInSeconds, int slot, bool invert)
{
    // Probes both forms again, like loadChannelLevel, but leaves the current channel members as
    // they are.
    return loadWholeOverview(channel, slot, columnOf(xInSeconds), true, invert);
}

lod::CurveLoad RecordData::loadWindow(const Request &request)
{
    lod::CurveLoad load;
    // Starting at the request's level means every early return and every non-loaded outcome hands
    // back the level the view already shows.
    load.level = request.level;
    m_partFileError.clear();
    // These checks are shared by all steps; the step handlers rely on the section existing and the
    // index pointer being set.
    if (!validSlot(request.slot) || sectionOfChannel(request.channel) < 0 || !request.partFileIndex)
        return load;
    switch (request.step) {
    case lod::WindowStep::Open:
        loadForOpen(request, load);
        break;
    case lod::WindowStep::Rescale:
        loadForRescale(request, load);
        break;
    case lod::WindowStep::GoBack:
        loadForGoBack(request, load);
        break;
    case lod::WindowStep::MorePoints:
        loadMorePoints(request, load);
        break;
    case lod::WindowStep::Finer:
    case lod::WindowStep::Coarser:
        loadLevelStep(request, load);
        break;
    }
    return load;
}

void RecordData::loadForOpen(const Request &request, lod::CurveLoad &load)
{
    const int s = sectionOfChannel(request.channel);
    const PartFileIndex &index = *request.partFileIndex;
    const int level = load.level;
    const TimeColumn column = columnOf(request.xInSeconds);
    const std::string plain = m_sectionNames[size_t(s)];
    std::string stem = plain;
    bool named = false;
    // The index is asked for parts of the plain stem at this level and column. Only when it has
    // none, and the unit can form a name, is the named stem tried. Without either, the load
    // returns untouched.
    if (!index.parts(plain, level, column)) {
        if (!recfolder::isSafeNameText(m_units[size_t(s)]))
            return;
        stem = plain + '_' + m_units[size_t(s)];
        named = true;
        if (!index.parts(stem, level, column))
            return;
    }
    // The stored range has six decimals; the loader allows for that at the
    // start. (The end needs no such room: without a sample exactly there the
    // parts are read on.)
    const lod::LoadOutcome outcome =
        lod::loadWindow(index, m_folder, stem, level, request.xStart, request.xEnd, column,
                        lod::WindowEnd::ExactlyAtEnd, request.invert, load.samples,
                        lod::WindowStart::LastAtOrBeforeStart);
    finishLoad(outcome, load);
    if (!load.loaded()) {
        // Only a known failing path replaces the missing-files text; an empty one leaves the
        // earlier text in place.
        if (!outcome.failedPath.isEmpty())
            m_missingFilesText = outcome.failedPath;
        return;
    }
    // As in a probing whole-level load, a successful open records the form it found and makes this
    // channel the current one.
    m_namedChannelFiles = named;
    m_namedBySection[size_t(s)] = named ? 1 : 0;
    setCurrentMembers(s);
}

void RecordData::loadWindowAt(int level, const Request &request, const std::string &stem, lod::CurveLoad &load,
                              lod::WindowStart start)
{
    // Every zoom step reads on to the first sample at or after xEnd, so the curve reaches the
    // right edge. The start rule is the caller's, by default the first sample at or after xStart.
    lod::LoadOutcome outcome =
        lod::loadWindow(*request.partFileIndex, m_folder, stem, level, request.xStart, request.xEnd,
                        columnOf(request.xInSeconds), lod::WindowEnd::FirstAtOrAfterEnd, request.invert, load.samples,
                        start);
    // A window past the data's end holds no sample (at most the one before
    // it): the curve keeps what it shows and its level, so that zooming back
    // out finds it.
    if (outcome.result == LoadResult::Loaded && (load.samples.x.empty() || load.samples.x.back() < request.xStart))
        outcome.result = LoadResult::NothingLoaded;
    finishLoad(outcome, load);
    // The level moves only with a loaded result; otherwise load.level stays what the caller set.
    if (load.loaded())
        load.level = level;
}

void RecordData::loadForRescale(const Request &request, lod::CurveLoad &load)
{
    const int level = load.level;
    // rescaleLevel derives the new level from the shown level and the visible sample count.
    // Without goFiner, the window is read again at the shown level.
    const int newLevel = request.goFiner ? lod::rescaleLevel(level, request.visibleCount) : level;
    loadWindowAt(newLevel, request, stemFor(*this, request.channel, *request.partFileIndex, request.stem), load,
                 lod::WindowStart::LastAtOrBeforeStart);
}

void RecordData::loadForGoBack(const Request &request, lod::CurveLoad &load)
{
    // A negative goBackLevel means there is no kept level to return to, so nothing is read.
    if (request.goBackLevel < 0) {
        load.result = LoadResult::NothingLoaded;
        return;
    }
    loadWindowAt(request.goBackLevel, request, stemFor(*this, request.channel, *request.partFileIndex, request.stem),
                 load);
}

int RecordData::morePointsLevel(const Request &request, const std::string &stem, int level) const
{
    const PartFileIndex &index = *request.partFileIndex;
    const TimeColumn column = columnOf(request.xInSeconds);
    // A stem with no levels in the index keeps the shown level.
    const std::vector<int> levels = index.levelsOf(stem);
    if (levels.empty())
        return level;
    // From the shown level upward, the first level at which the window needs
    // one or two part files; the coarsest level present is the last resort.
    const int top = request.mayGoCoarser ? std::max(levels.back(), overviewLevel(request.channel)) : level;
    // Without mayGoCoarser, top equals level and the loop never runs. With it, the search may rise
    // to the larger of the last listed level and the overview level, and it ends at top when no
    // level fits. For example, from level 1 with top 4: if level 1 needs five parts and level 2
    // needs two, level 2 is returned.
    for (; level < top; ++level) {
        const size_t n = index.selectWindow(stem, level, request.xStart, request.xEnd, column).size();
        if (n >= 1 && n <= 2)
            break;
    }
    return level;
}

void RecordData::loadMorePoints(const Request &request, lod::CurveLoad &load)
{
    const std::string stem = stemFor(*this, request.channel, *request.partFileIndex, request.stem);
    // With no level of the stem in the index, nothing is read and the load keeps its default
    // result and the shown level.
    if (request.partFileIndex->levelsOf(stem).empty())
        return;
    loadWindowAt(morePointsLevel(request, stem, load.level), request, stem, load);
}

void RecordData::loadLevelStep(const Request &request, lod::CurveLoad &load)
{
    const int level = load.level;
    // levelAfterStep gets the overview level as the coarse bound. A result that does not move in
    // the step's direction (not lower for Finer, not higher for Coarser) is reported as AtLimit,
    // carrying that level.
    const int next = lod::levelAfterStep(level, request.step, overviewLevel(request.channel));
    if (request.step == lod::WindowStep::Finer ? next >= level : next <= level) {
        load.result = LoadResult::AtLimit;
        load.level = next;
        return;
    }
    // A step reads with the default start rule, the first sample at or after xStart.
    loadWindowAt(next, request, stemFor(*this, request.channel, *request.partFileIndex, request.stem), load);
    // A step that finds nothing in the window did not move.
    if (load.result == LoadResult::NothingLoaded)
        load.result = LoadResult::Failed;
}

int RecordData::levelToRead(const Request &request) const
{
    const int level = request.level;
    // Mirrors loadWindow's checks: with a bad slot, an unknown channel or no index, the answer is
    // the shown level.
    if (!validSlot(request.slot) || sectionOfChannel(request.channel) < 0 || !request.partFileIndex)
        return level;
    // The stem is chosen the same way the loaders choose it, so the answer matches the parts they
    // will read.
    const std::string stem = stemFor(*this, request.channel, *request.partFileIndex, request.stem);
    switch (request.step) {
    case lod::WindowStep::Open:
        return level;
    case lod::WindowStep::Rescale:
        return request.goFiner ? lod::rescaleLevel(level, request.visibleCount) : level;
    case lod::WindowStep::GoBack:
        // A negative goBackLevel is returned as it is; loadWindow then reads nothing.
        return request.goBackLevel;
    case lod::WindowStep::Finer:
    case lod::WindowStep::Coarser: {
        const int next = lod::levelAfterStep(level, request.step, overviewLevel(request.channel));
        // A step counts only when it moves and the index selects some part of the next level for
        // the window. Otherwise control falls through to the MorePoints answer.
        const bool moves = request.step == lod::WindowStep::Finer ? next < level : next > level;
        if (moves && !request.partFileIndex
                          ->selectWindow(stem, next, request.xStart, request.xEnd, columnOf(request.xInSeconds))
                          .empty())
            return next;
        break;
    }
    case lod::WindowStep::MorePoints:
        break;
    }
    // Reached for MorePoints and for a step that does not move: the same search loadMorePoints
    // runs from the shown level.
    return morePointsLevel(request, stem, level);
}
