// "Record.dat" is the index of a recording folder; it may be cut short by a
// full card or edited by hand.
#include "core/language.h"
#include "fuzz/fuzzsupport.h"
#include "recording/loading/recorddata.h"

namespace {

void readAll(RecordData &data, const QString &path)
{
    data.readRecordFile(path);
    (void)data.recordLanguage();
    const int channels = data.parseChannels();
    if (channels < 0)
        fuzzsupport::fail("section count");
    const QHash<int, int> levels = data.overviewLevels();
    // The tables are parallel: entry i of each belongs to section i.
    const size_t n = data.sectionNames().size();
    if (data.indexNums().size() != n || data.lineCounts().size() != n || data.units().size() != n
        || data.unitTexts().size() != n || size_t(data.channelNameList().size()) != n)
        fuzzsupport::fail("section tables differ in length");
    for (int i = 0; i < int(n); ++i) {
        (void)data.channelName(i);
        (void)data.levelNum(unsigned(i));
        (void)levels.value(data.channelNumbers().empty() ? 0 : data.channelNumbers()[0]);
    }
    (void)data.levelNums();
    (void)data.recordLines();
    (void)data.hasIniFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = fuzzsupport::freshWorkFolder();
    const QString path = folder + "/Record.dat";
    if (!fuzzsupport::writeInput(path, data, size))
        return 0;
    RecordData record;
    readAll(record, path);
    // Opening in another language rewrites the file; it must read again.
    const QString language = record.recordLanguage();
    const Language other = isLanguageCode(language, Language::German) ? Language::English : Language::German;
    record.changeRecordLanguage(languageCode(other), language);
    RecordData again;
    readAll(again, path);
    fuzzsupport::checkNothingOutside();
    return 0;
}
