// Opening a recording whose part file or index is a pipe, a link to a file
// outside the folder or a folder: the view does not block, shows the other
// channels, and its message names the file and says why it was not read.
#include "plotview_fixture.h"

#include "common/plantedentry.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using P = PlotViewProbe;

class PlotViewPlainParts : public PlotViewTest, public testing::WithParamInterface<planted::Case>
{
protected:
    QTemporaryDir m_outside;
};

} // namespace

TEST_P(PlotViewPlainParts, NewAndStoredViewNameThePartThatIsNoFile)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}, {2, 300}});
    const QString part = QFileInfo(record).absolutePath() + QStringLiteral("/CHANNEL_1.0_0");
    // A stored view of all three first, for the second open.
    {
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        ASSERT_EQ(P::curveCount(*w), 3);
        changeTheView(*w);
    }
    const QString config = QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini");
    ASSERT_TRUE(QFile::exists(config));
    ASSERT_TRUE(QFile::rename(config, config + QStringLiteral(".kept")));
    ASSERT_TRUE(planted::plant(part, GetParam().kind, m_outside));
    // A pipe left unread by a blocked open would hang the test: guarded. The
    // guard lets go after a minute, far beyond any loaded machine; a refusal
    // takes no time at all.
    std::atomic<bool> opened{false};
    std::thread guard([&] {
        for (int k = 0; k < 600 && !opened; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!opened && GetParam().kind == planted::Kind::Pipe)
            planted::releasePipe(part);
    });
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored view" : "new view");
        if (stored) {
            // Whatever the new view stored goes: the view of all three comes back.
            QFile::remove(config);
            ASSERT_TRUE(QFile::rename(config + QStringLiteral(".kept"), config));
        }
        auto w = startWithView();
        QElapsedTimer took;
        took.start();
        w->plotView()->openRecordInPlot(record);
        EXPECT_LT(took.elapsed(), 60000);
        EXPECT_EQ(P::channels(*w), (QList<int>{0, 2}));
        QMessageBox *box = P::notFoundBox(*w);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(planted::namesFile(box->text(), part, GetParam()));
        box->close();
    }
    opened = true;
    guard.join();
}

TEST_P(PlotViewPlainParts, IndexThatIsNoFileIsNamedWithTheReason)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    ASSERT_TRUE(planted::plant(record, GetParam().kind, m_outside));
    auto w = startWithView();
    MessageBoxCloser closer;
    w->plotView()->openRecordInPlot(record);
    settle();
    ASSERT_EQ(closer.seen.size(), 1);
    // The index could not be read, or (with a folder of part files and no
    // index file to be seen) the import was interrupted: either way, why.
    EXPECT_TRUE(closer.seen[0].contains(translateText("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_4"))
                || closer.seen[0].contains(translateText("Tk:Evrin-Viewer:RECORDING_INTERRUPTED")))
        << closer.seen[0].toStdString();
    EXPECT_TRUE(planted::namesFile(closer.seen[0], record, GetParam()));
    EXPECT_EQ(P::curveCount(*w), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, PlotViewPlainParts, testing::ValuesIn(planted::kCases), planted::caseName);
