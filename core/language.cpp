#include "core/language.h"

#include "core/inisettings.h"

namespace {

// What the program needs to know of each language it ships, in one place.
struct LanguageName
{
    Language language;
    const char *code;
    // Qt's own texts: the qtbase_<name> translation; none for the English Qt is built with.
    const char *qtTranslation;
    // How numbers and dates are written on screen.
    QLocale::Language localeLanguage;
    QLocale::Country localeCountry;
    const char *manual; // in the program's "help" folder
};

const LanguageName kLanguages[] = {
    {Language::English, "ENG", nullptr, QLocale::English, QLocale::UnitedStates, "Evrin-Viewer_User_Manual_ENG.htm"},
    {Language::German, "GER", "de", QLocale::German, QLocale::Germany, "Evrin-Viewer_Benutzerhandbuch_DE.htm"},
    {Language::Portuguese, "PTB", "pt_BR", QLocale::Portuguese, QLocale::Brazil, "Evrin-Viewer_User_Manual_ENG.htm"},
};

// The entry of a code; English's for a code the program does not ship.
const LanguageName &entryOfCode(const QString &code)
{
    for (const LanguageName &l : kLanguages) {
        if (code == QLatin1String(l.code))
            return l;
    }
    return kLanguages[0];
}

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
    return QLatin1String(entryOfCode(code()).manual);
}

QString qtTranslationName(const QString &code)
{
    const char *name = entryOfCode(code).qtTranslation;
    return name ? QLatin1String(name) : QString();
}

QLocale displayLocaleOf(const QString &code)
{
    const LanguageName &l = entryOfCode(code);
    return QLocale(l.localeLanguage, l.localeCountry);
}
