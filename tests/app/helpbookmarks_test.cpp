/*
 * Checks that every help bookmark the sources pass to openHelpFile or openHelpFileInsteadOfToggle
 * is an anchor in both manuals, and that each manual's in-page links reach its own anchors. One
 * pattern, guardCall, is first tested on sample lines and then used to scan the source folders.
 * anchorsOf collects the id and name attribute values of a manual and gives an empty set when the
 * file cannot be opened, which the tests reject before comparing.
 */
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "common/testutil.h"

namespace {

const QStringList kSourceFolders = {"app", "core", "recording", "plot", "analysis", "export", "mathtool", "module", "can"};
const char *const kManuals[] = {"Evrin-Viewer_User_Manual_ENG.htm", "Evrin-Viewer_Benutzerhandbuch_DE.htm"};

// The bookmark of every help guard: openHelpFile(QStringLiteral("#Name")) or
// openHelpFileInsteadOfToggle(action, on, QStringLiteral("#Name")).
const QRegularExpression &guardCall()
{
    static const QRegularExpression re(
        QStringLiteral("openHelpFile(?:InsteadOfToggle)?\\([^;]*?\"#([^\"]+)\""));
    return re;
}

QSet<QString> anchorsOf(const QString &manual)
{
    QFile file(manual);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The whitespace before id or name keeps attributes such as data-id= out, because there the
    // name follows a dash.
    static const QRegularExpression anchor(QStringLiteral("\\s(?:id|name)=\"([^\"]+)\""));
    QSet<QString> anchors;
    auto matches = anchor.globalMatch(QString::fromLatin1(file.readAll()));
    while (matches.hasNext())
        anchors.insert(matches.next().captured(1));
    return anchors;
}

} // namespace

TEST(HelpBookmarks, PatternFindsTheBookmarkOfEachGuard)
{
    struct Case { const char *source; const char *bookmark; };
    const Case cases[] = {
        {"if (openHelpFile(QStringLiteral(\"#ImportLogFile\")))", "ImportLogFile"},
        {"openHelpFileInsteadOfToggle(ui->actionShowDots, on, QStringLiteral(\"#AddDots\"))", "AddDots"},
        {"bool openHelpFile(const QString &bookmark);", ""},
        {"openHelpFile(bookmark); x = \"#NotOne\";", ""},
    };
    for (const Case &c : cases) {
        const auto m = guardCall().match(QString::fromLatin1(c.source));
        // A line without a match yields an empty string, which the samples expect for the
        // declaration and for the string in a separate statement.
        EXPECT_EQ(m.hasMatch() ? m.captured(1) : QString(), QString::fromLatin1(c.bookmark)) << c.source;
    }
}

TEST(HelpBookmarks, EveryBookmarkOfTheCodeIsAnAnchorOfBothManuals)
{
    QStringList where;
    // Each entry of where starts with the bookmark and a space; the loop below compares only that
    // first word and prints the whole entry on failure.
    const QSet<QString> bookmarks = testutil::capturesInSources(guardCall(), kSourceFolders, &where);
    // The explorer, import and export guards at least are in place.
    for (const char *b : {"OpenExplorer", "RefreshExplorer", "ImportLogFile", "ExportPNG", "GraphicSettings"})
        EXPECT_TRUE(bookmarks.contains(QLatin1String(b))) << b;
    for (const char *manual : kManuals) {
        const QSet<QString> anchors = anchorsOf(QStringLiteral(EVRIN_DIST_DIR "/help/") + QLatin1String(manual));
        // An empty set means the manual is missing or has no anchors, and every later check would
        // then fail with no clear cause.
        ASSERT_FALSE(anchors.isEmpty()) << manual;
        for (const QString &entry : where) {
            const QString bookmark = entry.section(QLatin1Char(' '), 0, 0);
            EXPECT_TRUE(anchors.contains(bookmark)) << manual << " lacks #" << entry.toStdString();
        }
    }
}

TEST(HelpBookmarks, TheManualsLinkOnlyToTheirOwnAnchors)
{
    for (const char *manual : kManuals) {
        const QString path = QStringLiteral(EVRIN_DIST_DIR "/help/") + QLatin1String(manual);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << manual;
        const QString text = QString::fromLatin1(file.readAll());
        const QSet<QString> anchors = anchorsOf(path);
        static const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
        auto matches = link.globalMatch(text);
        int links = 0;
        while (matches.hasNext()) {
            const QString target = matches.next().captured(1);
            EXPECT_TRUE(anchors.contains(target)) << manual << ": #" << target.toStdString();
            ++links;
        }
        // Without at least one link the loop above would pass without checking anything.
        EXPECT_GT(links, 0) << manual;
        // Both manuals carry the same sections.
        EXPECT_EQ(anchors, anchorsOf(QStringLiteral(EVRIN_DIST_DIR "/help/") + QLatin1String(kManuals[0])));
    }
}
