#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "core/translation.h"
#include "common/testutil.h"

namespace {

const QStringList kSourceFolders = {"app", "core", "recording", "plot", "analysis", "export",
                                   "mathtool", "module", "can", "platform"};

// Every "Tk:..." key written whole in a string literal: "Tk:Section:NAME" or "Tk:NAME".
// A literal that ends in ":" (a prefix the code completes) is no key.
const QRegularExpression &keyInLiteral()
{
    static const QRegularExpression re(QStringLiteral("\"(Tk(?::[A-Za-z0-9_.\\-]+)+)\""));
    return re;
}

} // namespace

TEST(TranslationKeys, PatternFindsWholeKeysOnly)
{
    const QRegularExpression &re = keyInLiteral();
    struct Case { const char *source; const char *key; };
    const Case cases[] = {
        {"translateText(\"Tk:Evrin-Viewer:ERROR_TITLE\")", "Tk:Evrin-Viewer:ERROR_TITLE"},
        {"QStringLiteral(\"Tk:INFO_TITLE\")", "Tk:INFO_TITLE"},
        {"\"Tk:Tokens:CAN_Baudrate\"", "Tk:Tokens:CAN_Baudrate"},
        {"\"Tk:Evrin-Viewer:\" + name", ""},
        {"\"Tk:Evrin-Viewer:A B\"", ""},
        {"\"Tk\"", ""},
    };
    for (const Case &c : cases) {
        const auto m = re.match(QString::fromLatin1(c.source));
        EXPECT_EQ(m.hasMatch() ? m.captured(1) : QString(), QString::fromLatin1(c.key)) << c.source;
    }
}

TEST(TranslationKeys, EveryKeyInTheSourcesHasATextInEveryLanguage)
{
    QStringList where;
    const QSet<QString> keys = testutil::capturesInSources(keyInLiteral(), kSourceFolders, &where);
    for (const char *code : {"ENG", "GER", "PTB"}) {
        TranslationTable dict;
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(code), dict), 0) << code;
        for (const QString &entry : where) {
            const QString key = entry.section(QLatin1Char(' '), 0, 0);
            if (translateText(key, dict) == key)
                ADD_FAILURE() << "LANG_" << code << ".txt lacks " << entry.toStdString();
        }
    }
    // Nothing to check yet is fine; the test guards the keys as they come.
    SUCCEED() << keys.size() << " keys checked";
}

// A key written twice gives one of its texts silently (the last one read):
// two features that picked the same key for different texts would show one
// feature the other's words.
TEST(TranslationKeys, EveryKeyStandsOnceInEachLanguageFile)
{
    for (const char *code : {"ENG", "GER", "PTB"}) {
        const QByteArray bytes = testutil::readFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(code));
        ASSERT_FALSE(bytes.isEmpty()) << code;
        QSet<QByteArray> seen;
        for (QByteArray line : bytes.split('\n')) {
            line = line.trimmed();
            const int eq = line.indexOf('=');
            if (line.isEmpty() || line.startsWith(';') || eq <= 0)
                continue;
            const QByteArray key = line.left(eq);
            EXPECT_FALSE(seen.contains(key)) << "LANG_" << code << ".txt has " << key.toStdString() << " twice";
            seen.insert(key);
        }
    }
}
