// The end of the derived-channel job as the window runs it.
#include "delete_fixture.h"
#include "import_fixture.h"

#include "core/translation.h"
#include "platform/recordinglock.h"

#include <QTest>

namespace {

recording::FunctionChannelRecord power(int samples)
{
    recording::FunctionChannelRecord r;
    for (int k = 0; k < samples; ++k) {
        r.times.push_back(WrittenRecording::kBase + k * 0.5);
        r.values.push_back(k);
    }
    r.unit = QStringLiteral("W");
    r.name = QStringLiteral("Power");
    return r;
}

} // namespace

// The progress dialog has no close box and ignores Escape: only the job's
// finish closes it, in both outcomes.
TEST_F(ImportTest, DerivedChannelJobFinishClosesTheDialogAndShowsTheNewChannel)
{
    QTemporaryDir dir;
    WrittenRecording recording(dir.path(), {{0, 50}});
    auto w = startWindow();
    w->plotView()->openRecordInPlot(recording.recordPath());
    ASSERT_EQ(DeletionProbe::descriptionLines(*w).filter(QStringLiteral("[CHANNEL_1]")).size(), 0);

    // The job waits 2 x 100 ms before its finish: time to see the dialog and
    // to press Escape on it.
    MainWindowImportProbe::setFinishPause(*w, 100);
    bool dialogSeen = false;
    bool openAfterEscape = false;
    QTimer watch;
    QElapsedTimer shown;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ImportProgressDialog *dialog = MainWindowImportProbe::progressDialog(*w);
        if (!dialog || !dialog->isVisible())
            return;
        if (dialogSeen) {
            // Left open by the window: end the test instead of hanging in it.
            if (shown.elapsed() > 5000)
                dialog->finish();
            return;
        }
        dialogSeen = true;
        shown.start();
        QTest::keyClick(dialog, Qt::Key_Escape);
        openAfterEscape = dialog->isVisible();
    });
    watch.start(5);
    MainWindowImportProbe::startDerivedJob(*w, dir.path(), {power(20)});
    ASSERT_TRUE(waitForImportEnd(*w, 10000)) << "the dialog never closed";
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
    EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);
    EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG"));
    // Opened again: the window knows the new channel.
    EXPECT_EQ(DeletionProbe::descriptionLines(*w).filter(QStringLiteral("[CHANNEL_1]")).size(), 1);

    // A job that fails says so and leaves the recording as it was.
    ui.shown.clear();
    const QByteArray index = testutil::readFile(recording.recordPath());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("CHANNEL_2.0_0")));
    MainWindowImportProbe::startDerivedJob(*w, dir.path(), {power(20)});
    ASSERT_TRUE(waitForImportEnd(*w, 10000)) << "the dialog never closed";
    EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
    EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG"));
    EXPECT_EQ(testutil::readFile(recording.recordPath()), index);

    // While another job (another window's, another program's) holds the
    // recording, the job is refused and says why.
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("CHANNEL_2.0_0")));
    ui.shown.clear();
    platform::RecordingLock other;
    ASSERT_EQ(other.tryLock(dir.path().toStdString()), platform::RecordingLock::Locked);
    MainWindowImportProbe::startDerivedJob(*w, dir.path(), {power(20)});
    ASSERT_TRUE(waitForImportEnd(*w, 10000)) << "the dialog never closed";
    EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
    EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:RECORDING_BUSY"));
    EXPECT_EQ(testutil::readFile(recording.recordPath()), index);
}
