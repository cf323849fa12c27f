#include "core/language.h"

#include "core/inisettings.h"

namespace {

struct LanguageName
{
    Language language;
    const char *code;
};

const LanguageName kLanguages[] = {
    {Language::English, "ENG"},
    {Language::German, "GER"},
    {Language::Portuguese, "PTB"},
};

} // namespace

QString languageCode(Language language)
{
    for (const LanguageName &l : kLanguages) {
        if (l.language == language)
            return QLatin1String(l.code);
    }
    return QString();
}

std::optional<Language> languageOfCode(const QString &code)
{
    for (const LanguageName &l : kLanguages) {
        if (code == QLatin1String(l.code))
            return l.language;
    }
    return std::nullopt;
}

QString ProgramLanguage::code() const
{
    return m_settings ? m_settings->value(QStringLiteral("Language")) : QString();
}

QString ProgramLanguage::manualFileName() const
{
    return is(Language::German) ? QStringLiteral("Evrin-Viewer_Benutzerhandbuch_DE.htm")
                                : QStringLiteral("Evrin-Viewer_User_Manual_ENG.htm");
}
