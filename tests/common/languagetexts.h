#pragma once

#include "core/language.h"
#include "core/translation.h"

#include <QLocale>
#include <gtest/gtest.h>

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

// The texts of one language and the window's number locale of that language,
// as the program sets them at its start; C and no texts again after the block.
class LanguageScope
{
public:
    explicit LanguageScope(const char *code)
    {
        TranslationDictionary.clear();
        m_loaded = loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(code))) == 0;
        EXPECT_TRUE(m_loaded) << code;
        QLocale::setDefault(displayLocaleOf(QLatin1String(code)));
    }
    ~LanguageScope()
    {
        TranslationDictionary.clear();
        QLocale::setDefault(QLocale::c());
    }
    bool loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

} // namespace testutil
