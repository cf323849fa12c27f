#pragma once

#include <QHash>
#include <QString>
#include <string>
#include <utility>
#include <vector>

class IniSettings;

// The texts of the loaded language file: (key, text) pairs of Latin-1 bytes in the
// order of the file's lines, duplicates included. The index gives the same answer
// as scanning the pairs for the last match.
class TranslationTable
{
public:
    void append(const std::string &key, const std::string &text);
    void clear();
    const std::vector<std::pair<std::string, std::string>> &entries() const { return m_entries; }
    // Text of the last entry with this key, or nullptr.
    const std::string *find(const std::string &key) const;

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
    QHash<QByteArray, size_t> m_lastIndex;
};

// Filled once at start-up from the language file, read-only afterwards.
extern TranslationTable TranslationDictionary;

// Loads a language file ("Section:NAME=text" lines, ";" comments) into dict.
// 0 when the file was read, 1 when it cannot be opened (nothing added).
int loadLanguageFile(const QString &fileName, TranslationTable &dict = TranslationDictionary);

// Tk:Section:NAME -> the section's text, else the text of "All:NAME", else the
// key itself. Text that does not start with "Tk:" comes back unchanged.
std::string translateText(const std::string &text, const TranslationTable &dict = TranslationDictionary);
// The same for user-interface strings; the file's bytes are Latin-1 characters.
QString translateText(const QString &text, const TranslationTable &dict = TranslationDictionary);
QString translateText(const char *text, const TranslationTable &dict = TranslationDictionary);

// The text of a Tk:Section:NAME key in the loaded language: the one short
// form every window and dialog uses.
QString tk(const char *key);
QString tk(const QString &key);

// The language file named by the "Language" setting: <base folder>/Lang/LANG_<code>.txt,
// or <config folder>/Language/LANG_<code>.txt when the program got a base folder argument.
QString languageFileName(const IniSettings &ini, bool baseFolderArgumentGiven);

// Qt's own texts (the Yes/No and OK/Cancel buttons, file dialogs) in the program's
// language: German, Brazilian Portuguese, anything else Qt's English.
// Replaces what an earlier call installed; false when Qt has no translation for it.
bool installQtTranslations(const QString &languageCode);
