// The stored view ("Config.ini") has one writer: written when the recording is
// left only when the view changed, never into a folder another job holds,
// and read only as a plain file of the recording.
#include "plotview_fixture.h"

#include "common/lockholder.h"
#include "platform/folderentries.h"
#include "plot/graphicconfig.h"

#include <memory>

namespace {

using P = PlotViewProbe;

class StoredViewTest : public PlotViewTest
{
protected:
    // Opens the recording in a window of its own; `during` acts on it as the
    // user or another program would; the window is closed. The boxes seen.
    QStringList openAndClose(const QString &record, const std::function<void(MainWindow &)> &during = {})
    {
        MessageBoxCloser closer;
        {
            auto w = startWithView();
            w->plotView()->openRecordInPlot(record);
            settle();
            EXPECT_EQ(P::curveCount(*w), 2);
            if (during)
                during(*w);
            w->close();
        }
        settle();
        return closer.seen;
    }
};

} // namespace

TEST_F(StoredViewTest, WrittenOnlyWhenChangedAndNeverIntoAHeldFolder)
{
    struct Case
    {
        const char *name;
        bool stored, changed, held;
    };
    const Case cases[] = {
        {"new", false, false, false},        {"new-changed", false, true, false},
        {"new-held", false, false, true},    {"new-changed-held", false, true, true},
        {"stored", true, false, false},      {"stored-changed", true, true, false},
        {"stored-held", true, false, true},  {"stored-changed-held", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString record = makeRecording(QLatin1String(c.name), {{0, 300}, {1, 300}});
        const QString folder = QFileInfo(record).absolutePath();
        const QString config = folder + QStringLiteral("/Config.ini");
        if (c.stored) {
            ASSERT_TRUE(openAndClose(record, changeTheView).isEmpty());
            ASSERT_TRUE(QFileInfo::exists(config));
        }
        const QByteArray before = testutil::readFile(config);
        const platform::FileIdentity identity = platform::fileIdentity(config);
        std::unique_ptr<testutil::LockHoldingProcess> holder;
        const QStringList seen = openAndClose(record, [&](MainWindow &w) {
            if (c.changed)
                changeTheView(w);
            // Taken after the open, which would wait for the holder.
            if (c.held) {
                holder = std::make_unique<testutil::LockHoldingProcess>(folder);
                ASSERT_TRUE(holder->locked());
            }
        });
        holder.reset();
        const bool written = c.changed && !c.held;
        EXPECT_EQ(QFileInfo::exists(config), c.stored || written);
        if (written) {
            EXPECT_NE(testutil::readFile(config), before);
        } else if (c.stored) {
            EXPECT_EQ(testutil::readFile(config), before);
            EXPECT_EQ(platform::fileIdentity(config), identity) << "rewritten with the same bytes";
        }
        // A change that cannot be stored is said, with the file and why.
        if (c.changed && c.held) {
            ASSERT_EQ(seen.size(), 1) << seen.join('\n').toStdString();
            EXPECT_TRUE(seen.at(0).contains(config)) << seen.at(0).toStdString();
            EXPECT_TRUE(seen.at(0).contains(tk("Tk:Evrin-Viewer:RECORDING_BUSY"))) << seen.at(0).toStdString();
        } else {
            EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();
        }
    }
}

// A "Config.ini" that is no plain file (a link to another recording's stored
// view, a folder) is not read: the recording opens with a new view, and
// what stands at the name keeps its bytes when the view cannot be stored.
TEST_F(StoredViewTest, OnlyAPlainFileIsReadAsTheStoredView)
{
    const QString elsewhere = makeRecording(QStringLiteral("elsewhere"), {{0, 300}, {1, 300}});
    const QString other = QFileInfo(elsewhere).absolutePath() + QStringLiteral("/Config.ini");
    ASSERT_TRUE(openAndClose(elsewhere, [](MainWindow &w) {
                    w.openRecording()->setStoredGraphicName(QStringLiteral("Elsewhere"));
                }).isEmpty());
    const QByteArray otherBytes = testutil::readFile(other);
    ASSERT_TRUE(otherBytes.contains("GraphicName=Elsewhere\r\n"));

    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "folder");
        const QString record = makeRecording(link ? QStringLiteral("linked") : QStringLiteral("folder"),
                                             {{0, 300}, {1, 300}});
        const QString folder = QFileInfo(record).absolutePath();
        const QString config = folder + QStringLiteral("/Config.ini");
        ASSERT_TRUE(link ? QFile::link(other, config) : QDir().mkpath(config));
        QString title;
        const QStringList seen = openAndClose(record, [&](MainWindow &w) {
            title = P::plot(w)->title().text();
            changeTheView(w);
        });
        EXPECT_EQ(title, QFileInfo(folder).fileName());
        ASSERT_EQ(seen.size(), 1) << seen.join('\n').toStdString();
        EXPECT_TRUE(seen.at(0).startsWith(tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"))) << seen.at(0).toStdString();
        EXPECT_EQ(QFileInfo(config).isSymLink(), link);
        EXPECT_EQ(QFileInfo(config).isDir(), !link);
        EXPECT_EQ(testutil::readFile(other), otherBytes);
    }
}

// The stored view is Latin-1 text: a folder's name it cannot hold is not
// stored as the title (an empty title stands for the folder's name), and a
// title an earlier build stored as the "?" form is shown as the name again
// (and left in the file as it was).
TEST_F(StoredViewTest, TheTitleIsTheFolderNameEvenWhereTheStoredViewCannotHoldIt)
{
    struct Case
    {
        const char *folder;
        const char *storedBefore; // nullptr: no stored view yet
        const char *storedAfter;  // the GraphicName line written
    };
    const Case cases[] = {
        {"Prüfstand", nullptr, "GraphicName=Pr\xFC" "fstand"},
        {"Запись – 1", nullptr, "GraphicName=\r\n"},
        {"Lauf – warm", "Lauf ? warm", "GraphicName=Lauf ? warm\r\n"}, // kept as it was, shown right
        {"Łódź", "Eigener Titel", "GraphicName=Eigener Titel"},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.folder);
        SCOPED_TRACE(c.folder);
        const QString record = makeRecording(name, {{0, 300}, {1, 300}});
        const QString config = QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini");
        if (c.storedBefore) {
            ASSERT_TRUE(openAndClose(record, changeTheView).isEmpty());
            QByteArray bytes = testutil::readFile(config);
            const int at = bytes.indexOf("GraphicName=");
            ASSERT_GE(at, 0);
            bytes.replace(at, bytes.indexOf('\r', at) - at, QByteArray("GraphicName=") + c.storedBefore);
            ASSERT_TRUE(testutil::writeFile(config, bytes));
        }
        const QString expectedTitle = c.storedBefore && QByteArray(c.storedBefore) == "Eigener Titel"
                                          ? QStringLiteral("Eigener Titel")
                                          : name;
        QString shown;
        openAndClose(record, [&](MainWindow &w) {
            shown = P::plot(w)->title().text();
            changeTheView(w);
        });
        EXPECT_EQ(shown, expectedTitle);
        EXPECT_TRUE(testutil::readFile(config).contains(QByteArray(c.storedAfter))) << testutil::readFile(config).constData();
        // And once more from what was written.
        openAndClose(record, [&](MainWindow &w) { shown = P::plot(w)->title().text(); });
        EXPECT_EQ(shown, expectedTitle);
    }
}
