#pragma once

#include "core/translation.h"

#include <QString>

namespace testutil {

// The program's texts in one language for a block, then none again: a test
// that reads a message sees the words a user sees.
class LanguageTexts
{
public:
    explicit LanguageTexts(const char *code = "ENG")
    {
        TranslationDictionary.clear();
        m_loaded = loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(code))) == 0;
    }
    ~LanguageTexts() { TranslationDictionary.clear(); }
    bool loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

} // namespace testutil
