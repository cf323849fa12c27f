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
