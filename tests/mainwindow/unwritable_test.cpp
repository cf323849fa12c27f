// A recording the user may not write (a colleague's share, a read-only
// medium): its stored view is written only when it changed, and a view the
// user did not change is not reported at every close.
#include "plotview_fixture.h"

#include "common/refusingfolder.h"
#include "common/settingscopies.h"
#include "platform/folderentries.h"

#include <cerrno>
#include <functional>
#include <memory>

namespace {

class UnwritableRecordingTest : public PlotViewTest
{
protected:
    // Opens the recording in a window of its own, lets `change` act on it as
    // the user would, and closes the window; the boxes seen meanwhile.
    QStringList openAndClose(const QString &record, const std::function<void(MainWindow &)> &change = {})
    {
        MessageBoxCloser closer;
        {
            auto w = startWithView();
            w->plotView()->openRecordInPlot(record);
            settle();
            EXPECT_EQ(PlotViewProbe::curveCount(*w), 2);
            if (change)
                change(*w);
            w->close();
        }
        settle();
        return closer.seen;
    }
};

void toggleDots(MainWindow &w)
{
    QAction *dots = MainWindowProbe::ui(w)->actionShowDots;
    dots->setChecked(!dots->isChecked());
}

} // namespace

TEST_F(UnwritableRecordingTest, TheStoredViewIsWrittenOnlyWhenItChanged)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString folder = QFileInfo(record).path();
    const QString config = folder + QStringLiteral("/Config.ini");
    struct Unwritable
    {
        const char *what;
        std::function<std::shared_ptr<void>()> make;
        const char *reason;
    };
    const Unwritable kinds[] = {
        {"no permission", [&] { return std::make_shared<testutil::ReadOnlyFolder>(folder); }, "Permission denied"},
        {"read-only medium", [&] { return std::make_shared<testutil::RefusingFolder>(folder, EROFS); },
         "Read-only file system"},
    };

    // A view never stored, unchanged: nothing is said where it cannot go.
    for (const Unwritable &u : kinds) {
        SCOPED_TRACE(u.what);
        const std::shared_ptr<void> readOnly = u.make();
        EXPECT_TRUE(openAndClose(record).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(config));
    }
    // Where it can, a new view is stored once the user changed it: one
    // that shows what the recording gives anyway is not.
    EXPECT_TRUE(openAndClose(record).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(config));
    EXPECT_TRUE(openAndClose(record, toggleDots).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(config));
    const QByteArray stored = testutil::readFile(config);
    EXPECT_TRUE(stored.contains("WithDots=1\r\n"));
    const platform::FileIdentity identity = platform::fileIdentity(config);

    for (const Unwritable &u : kinds) {
        SCOPED_TRACE(u.what);
        const std::shared_ptr<void> readOnly = u.make();
        // Unchanged: nothing written, nothing said.
        EXPECT_TRUE(openAndClose(record).isEmpty());
        EXPECT_EQ(platform::fileIdentity(config), identity);
        // Changed by the user: said, with the file, its folder and the system's reason.
        const QStringList seen = openAndClose(record, toggleDots);
        ASSERT_EQ(seen.size(), 1) << seen.join('\n').toStdString();
        EXPECT_TRUE(seen.at(0).startsWith(tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR") + QStringLiteral(" | ")
                                          + tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR_MSG") + QStringLiteral("\n")
                                          + config + QStringLiteral(": its folder ") + folder
                                          + QStringLiteral(" cannot be written (") + QLatin1String(u.reason)
                                          + QLatin1Char(')')))
            << seen.at(0).toStdString();
        EXPECT_EQ(testutil::readFile(config), stored);
    }

    // Writable again: unchanged is still left alone, a change is saved.
    EXPECT_TRUE(openAndClose(record).isEmpty());
    EXPECT_EQ(platform::fileIdentity(config), identity);
    EXPECT_TRUE(openAndClose(record, toggleDots).isEmpty());
    EXPECT_EQ(testutil::readFile(config), QByteArray(stored).replace("WithDots=1", "WithDots=0"));
}

// "Reload all channels" shows the recording anew without its stored view:
// on a read-only medium the view cannot go, and the user is told why
// instead of nothing happening.
TEST_F(UnwritableRecordingTest, ReloadingAllChannelsSaysWhenTheStoredViewCannotGo)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString folder = QFileInfo(record).path();
    const QString config = folder + QStringLiteral("/Config.ini");
    EXPECT_TRUE(openAndClose(record, toggleDots).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(config));
    const QByteArray stored = testutil::readFile(config);

    const auto reload = [](MainWindow &w) { PlotViewProbe::reloadAllChannels(w); };
    {
        const testutil::RefusingFolder readOnly(folder, EROFS);
        const QStringList seen = openAndClose(record, reload);
        ASSERT_EQ(seen.size(), 1) << seen.join('\n').toStdString();
        EXPECT_TRUE(seen.at(0).startsWith(tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR") + QStringLiteral(" | ")
                                          + tk("Tk:Evrin-Viewer:STORE_CONFIG_REMOVE_ERROR_MSG") + QStringLiteral("\n")
                                          + config))
            << seen.at(0).toStdString();
        EXPECT_TRUE(seen.at(0).contains(QStringLiteral("Read-only file system"))) << seen.at(0).toStdString();
        EXPECT_EQ(testutil::readFile(config), stored);
    }
    // Writable: the stored view goes and the recording is shown anew.
    bool gone = false;
    EXPECT_TRUE(openAndClose(record, [&](MainWindow &w) {
                    reload(w);
                    gone = !QFileInfo::exists(config);
                }).isEmpty());
    EXPECT_TRUE(gone);
}
