#pragma once

#include <QLocale>
#include <QString>

#include <optional>

class IniSettings;

// The languages the program ships. Their codes ("ENG", "GER", "PTB") are
// those of the "Language" setting, the language files and the "Lang=" line
// of a recording, and are written exactly so.
enum class Language { English, German, Portuguese };

// The code of a language: "ENG", "GER" or "PTB".
QString languageCode(Language language);
// The language of a code; none for any other text (no case folding, no
// trimming: "ger" and "GER " are no language the program ships).
std::optional<Language> languageOfCode(const QString &code);
inline bool isLanguageCode(const QString &code, Language language)
{
    return languageOfCode(code) == language;
}
// The name of Qt's own translation for the language of a code ("de",
// "pt_BR"); empty for English and for a code the program does not ship.
QString qtTranslationName(const QString &code);
// How numbers are written on screen in the language of a code; English
// (United States) for a code the program does not ship.
QLocale displayLocaleOf(const QString &code);

// The program's current language: the "Language" setting as it stands when
// asked (a switch in the menu counts for the setting at once, for the texts
// after the restart).
class ProgramLanguage
{
public:
    explicit ProgramLanguage(const IniSettings *settings) : m_settings(settings) {}

    // The code as the setting stores it; empty without settings. Written
    // into recordings as it stands, also a code of a language not shipped.
    QString code() const;
    // The shipped language the code names, if any.
    std::optional<Language> language() const { return languageOfCode(code()); }
    bool is(Language language) const { return this->language() == language; }

    // The file name of the manual in the program's "help" folder: the
    // language's own where there is one, the English one otherwise.
    QString manualFileName() const;

private:
    const IniSettings *m_settings;
};
