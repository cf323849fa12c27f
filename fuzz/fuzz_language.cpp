// Language files are edited by translators with any editor.
#include "core/translation.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzsupport::freshWorkFolder() + "/LANG_ENG.txt";
    if (!fuzzsupport::writeInput(path, data, size))
        return 0;
    TranslationTable table;
    loadLanguageFile(path, table);
    // Each loaded key is looked up bare and behind "Evrin-Viewer:", so both forms of lookup run
    // over every entry.
    for (const auto &entry : table.entries()) {
        (void)translateText("Tk:" + entry.first, table);
        (void)translateText("Tk:Evrin-Viewer:" + entry.first, table);
    }
    (void)translateText(std::string("Tk:All:INFO_TITLE"), table);
    fuzzsupport::checkNothingOutside();
    return 0;
}
