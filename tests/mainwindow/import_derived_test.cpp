// The end of the derived-channel job as the window runs it.
#include "delete_fixture.h"
#include "import_fixture.h"

#include "core/translation.h"
#include "platform/recordinglock.h"
#include "plot/graphicconfig.h"
#include "plot/openrecording.h"

#include <QSignalSpy>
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

// Presses Escape on the import's progress dialog as soon as it is shown,
// before anything else of the window runs: however late the window gets to
// it, the job's finish cannot have closed it yet.
class EscapeOnShow : public QObject
{
public:
    bool seen = false;
    bool openAfterEscape = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<ImportProgressDialog *>(watched);
        if (dialog && event->type() == QEvent::Show && !seen) {
            seen = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
            openAfterEscape = dialog->isVisible();
        }
        return false;
    }
};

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

    MainWindowImportProbe::setFinishPause(*w, 100);
    EscapeOnShow escape;
    qApp->installEventFilter(&escape);
    MainWindowImportProbe::startDerivedJob(*w, dir.path(), {power(20)});
    const bool ended = waitForImportEnd(*w);
    qApp->removeEventFilter(&escape);
    ASSERT_TRUE(ended) << "the dialog never closed";
    EXPECT_TRUE(escape.seen);
    EXPECT_TRUE(escape.openAfterEscape);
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
    ASSERT_TRUE(waitForImportEnd(*w)) << "the dialog never closed";
    EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
    EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG"));
    EXPECT_EQ(testutil::readFile(recording.recordPath()), index);

    // While another job (another window's, another program's) holds the
    // recording, the job is refused and says why.
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("CHANNEL_2.0_0")));
    ui.shown.clear();
    platform::RecordingLock other;
    ASSERT_EQ(other.tryLock(dir.path()), platform::RecordingLock::Locked);
    MainWindowImportProbe::startDerivedJob(*w, dir.path(), {power(20)});
    ASSERT_TRUE(waitForImportEnd(*w)) << "the dialog never closed";
    EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
    EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:RECORDING_BUSY"));
    EXPECT_EQ(testutil::readFile(recording.recordPath()), index);
}

// The derived-channel job and the functions end in the same commit of the
// open recording: its records and dictionary follow, the view opens it again once.
TEST_F(ImportTest, AddedChannelsAreCommittedByTheOpenRecordingWhoeverWroteThem)
{
    QTemporaryDir dir;
    WrittenRecording recording(dir.path(), {{0, 50}});
    auto w = startWindow();
    w->show();
    w->resize(1400, 900);
    MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
    QApplication::processEvents();
    w->plotView()->openRecordInPlot(recording.recordPath());
    OpenRecording *open = w->openRecording();
    ASSERT_NE(DeletionProbe::storedView(*w), nullptr);
    const int records = DeletionProbe::storedView(*w)->recordCount();
    const auto dictionaryNames = [&] {
        QStringList names;
        for (const DictionaryEntry &e : *open->dictionary()->entries)
            names << QString::fromStdString(e.name);
        return names;
    };
    ASSERT_FALSE(dictionaryNames().contains(QStringLiteral("CHANNEL_1.0_0")));
    qRegisterMetaType<RecordingFolder>();
    QSignalSpy reopened(open, &OpenRecording::channelsAdded);

    // The job's record gets the number the job gave the channel.
    open->addProvisionalChannel(77, 20, 0.0, 19.0, QStringLiteral("Power"), QStringLiteral("#ff0000"));
    MainWindowImportProbe::startDerivedJob(*w, dir.path(), {power(20)});
    ASSERT_TRUE(waitForImportEnd(*w)) << "the dialog never closed";
    ASSERT_EQ(reopened.count(), 1);
    EXPECT_EQ(reopened.first().first().value<RecordingFolder>().path(), open->folder().path());
    EXPECT_TRUE(open->unchanged()) << "the job's index is this window's own";
    EXPECT_TRUE(dictionaryNames().contains(QStringLiteral("CHANNEL_1.0_0"))) << dictionaryNames().join('|').toStdString();
    EXPECT_EQ(DeletionProbe::descriptionLines(*w).filter(QStringLiteral("[CHANNEL_1]")).size(), 1);
    ASSERT_EQ(DeletionProbe::storedView(*w)->recordCount(), records + 1);
    EXPECT_EQ(DeletionProbe::storedView(*w)->channelIndex(records), 1);

    // A job that fails drops its record and opens nothing again.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("CHANNEL_2.0_0")));
    open->addProvisionalChannel(78, 20, 0.0, 19.0, QStringLiteral("Lost"), QStringLiteral("#00ff00"));
    MainWindowImportProbe::startDerivedJob(*w, dir.path(), {power(20)});
    ASSERT_TRUE(waitForImportEnd(*w)) << "the dialog never closed";
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_EQ(DeletionProbe::storedView(*w)->recordCount(), records + 1);

    // The functions' end takes the same way.
    MessageBoxCloser boxes;
    recording::DerivedChannelsResult written;
    written.ok = true;
    w->analysisTools()->addWrittenChannels(written);
    EXPECT_EQ(reopened.count(), 2);
    EXPECT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(DeletionProbe::storedView(*w)->recordCount(), records + 1);
}
