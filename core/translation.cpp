/*
 * Holds the loaded language texts and turns Tk: keys into them. loadLanguageFile appends each
 * key=text line to a TranslationTable, whose hash maps a key to its last entry, and translateText
 * looks a key up first under its section, then under All. The QString and tk forms wrap the
 * std::string one through Latin-1; installQtTranslations swaps Qt's own translator.
 */
#include "core/translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/inisettings.h"
#include "core/language.h"
#include "core/textlines.h"
#include "platform/paths.h"
#include "store/filestore.h"

#include <memory>

TranslationTable TranslationDictionary;

void TranslationTable::append(const std::string &key, const std::string &text)
{
    // The index is taken before emplace_back, so it is the new entry's position; insert overwrites
    // an earlier one, which makes a duplicate key resolve to its last line.
    m_lastIndex.insert(QByteArray(key.data(), int(key.size())), m_entries.size());
    m_entries.emplace_back(key, text);
}

void TranslationTable::clear()
{
    m_entries.clear();
    m_lastIndex.clear();
}

const std::string *TranslationTable::find(const std::string &key) const
{
    // fromRawData looks the key up without copying it; the returned pointer lasts only until an
    // append makes the vector grow.
    const auto it = m_lastIndex.constFind(QByteArray::fromRawData(key.data(), int(key.size())));
    return it == m_lastIndex.constEnd() ? nullptr : &m_entries[*it].second;
}

int loadLanguageFile(const QString &fileName, TranslationTable &dict)
{
    QByteArray bytes;
    if (!store::readWhole(fileName, &bytes, store::Reach::UsersFile))
        return 1;
    // Lines are taken whole, however long; a line without "=" carries no text.
    for (const QByteArray &line : splitTextLines(bytes)) {
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        // The key ends at the first "=", so "All:OK=a=b" stores key "All:OK" and text "a=b";
        // neither side is trimmed.
        dict.append(line.left(eq).toStdString(), line.mid(eq + 1).toStdString());
    }
    return 0;
}

std::string translateText(const std::string &text, const TranslationTable &dict)
{
    const size_t first = text.find(':');
    if (first == std::string::npos || text.compare(0, first, "Tk") != 0)
        return text;
    const size_t last = text.rfind(':');
    const std::string name = text.substr(last + 1);
    // Tk:Main:OK looks up Main:OK, then All:OK; with one colon, Tk:OK makes section equal name, so
    // OK:OK is tried; with more, Tk:A:B:C has section A:B. An empty text counts as missing.
    const std::string section = first == last ? name : text.substr(first + 1, last - first - 1);
    const std::string *sectionText = dict.find(section + ':' + name);
    if (sectionText && !sectionText->empty())
        return *sectionText;
    const std::string *allText = dict.find("All:" + name);
    if (allText && !allText->empty())
        return *allText;
    return text;
}

QString translateText(const QString &text, const TranslationTable &dict)
{
    if (!text.startsWith(QLatin1String("Tk:")))
        return text;
    const QByteArray key = text.toLatin1();
    const std::string keyText(key.constData(), size_t(key.size()));
    const std::string result = translateText(keyText, dict);
    // An unchanged result returns the caller's own string, so characters that toLatin1 could not
    // hold are not lost.
    if (result == keyText)
        return text;
    return QString::fromLatin1(result.data(), int(result.size()));
}

QString translateText(const char *text, const TranslationTable &dict)
{
    return translateText(QString::fromLatin1(text), dict);
}

QString tk(const char *key)
{
    return translateText(QLatin1String(key));
}

QString tk(const QString &key)
{
    return translateText(key);
}

QString languageFileName(const IniSettings &ini, bool baseFolderArgumentGiven)
{
    const QString code = ini.value(QStringLiteral("Language"));
    if (baseFolderArgumentGiven)
        return platform::joinPath(ini.configFolder(), QStringLiteral("Language\\LANG_%1.txt").arg(code));
    return platform::joinPath(ini.baseFolder(), QStringLiteral("\\Lang\\LANG_%1.txt").arg(code));
}

bool installQtTranslations(const QString &languageCode)
{
    // The one translator installed so far is removed and deleted first, so a failed load leaves
    // Qt's built-in texts, not the old language.
    static QTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString locale = qtTranslationName(languageCode);
    if (locale.isEmpty())
        return true; // the texts Qt is built with
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        return false;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}
