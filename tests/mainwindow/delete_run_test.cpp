/*
 * Runs channel deletions from the main window on a recording written into a temporary folder, then
 * checks the progress dialog, the message boxes and the folder's files, index and dictionary
 * afterwards. DeletionDialogWatcher sits in the application's event filter from before the job
 * starts, so it catches the dialog's Show and every later bar step. The byte helpers join file
 * names and contents in name order, so snapshots taken before and after a run compare byte for
 * byte. Each case waits until the window's deletion handler reads null before it looks at the
 * results.
 */
#include "delete_fixture.h"

#include "core/jobdialog.h"
#include "platform/filereplace.h"

#include <QApplication>
#include <QProgressBar>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>

namespace {

// What the deletion dialog shows: its look when it opens and every step of
// its bar with the label text at that moment.
class DeletionDialogWatcher : public QObject
{
public:
    // Filtering at application level catches the dialog's Show whichever object creates it, so the
    // watcher must exist before the deletion starts.
    explicit DeletionDialogWatcher(MainWindow &w)
        : m_window(w)
    {
        qApp->installEventFilter(this);
    }
    // Removing the filter here keeps the application from calling into a destroyed watcher.
    ~DeletionDialogWatcher() override { qApp->removeEventFilter(this); }

    // One bar value together with the label text read at the moment that value was set.
    struct Step
    {
        int value;
        QString label;
        // Two steps are equal only when both the value and the label match.
        bool operator==(const Step &o) const { return value == o.value && label == o.label; }
    };
    // Filled in the order valueChanged fires, which is the order the expected list in the first
    // test spells out.
    std::vector<Step> steps;
    QString title;
    Qt::WindowFlags flags;
    bool escapeClosed = false;
    bool busyCursor = false;
    // Counts Show events of the progress dialog; the full run expects exactly 1.
    int shown = 0;

    // The dialog is looked up again on every event, so only a Show of the window's current
    // progress dialog is recorded. On that Show it stores the title, the flags and whether the
    // override cursor is the wait cursor, then connects to the bar so each later value change
    // becomes a Step. Each Show adds one more connection.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QDialog *dialog = MainWindowProbe::progressDialog(m_window);
        if (event->type() == QEvent::Show && dialog && watched == dialog) {
            ++shown;
            title = dialog->windowTitle();
            flags = dialog->windowFlags();
            busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QProgressBar *bar = MainWindowProbe::progressBar(m_window);
            // The label is fetched at each step rather than once, so the text is the one shown
            // when the value changed; when there is no label, "<no label>" is stored.
            connect(bar, &QProgressBar::valueChanged, this, [this, dialog](int value) {
                QLabel *label = MainWindowProbe::progressLabel(m_window);
                steps.push_back({value, label ? label->text() : QStringLiteral("<no label>")});
                // Escape is sent only on the first step, while the job is surely still running,
                // and escapeClosed records whether that hid the dialog.
                if (steps.size() == 1) {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(dialog, &escape);
                    escapeClosed = !dialog->isVisible();
                }
            });
        }
        // Returning false passes every event on to its target unchanged.
        return false;
    }

private:
    MainWindow &m_window;
};

// Only plain files, sorted by name, so two listings of the same folder come out in the same order.
QStringList filesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Names and contents of the files whose names start with the prefix.
QByteArray filesBytes(const QString &folder, const QString &prefix)
{
    // Appends "name:contents" for each file whose name starts with the prefix. The sorted order
    // from filesOf makes equal folders give equal bytes, and an empty result means no such file
    // exists.
    QByteArray all;
    for (const QString &name : filesOf(folder)) {
        if (name.startsWith(prefix))
            all += name.toLatin1() + ':' + testutil::readFile(folder + "/" + name);
    }
    return all;
}

// The trailing dot keeps channels apart: for channel 1 the prefix is "CHANNEL_1.", which
// "CHANNEL_10.0_0" does not start with.
QByteArray channelFileBytes(const QString &folder, int channel)
{
    return filesBytes(folder, QStringLiteral("CHANNEL_%1.").arg(channel));
}

// Counts lines equal to the text after trimming, so trailing spaces or a carriage return do not
// hide a match; the bool adds 0 or 1.
int countLines(const QByteArray &bytes, const QByteArray &text)
{
    int n = 0;
    for (const QByteArray &line : bytes.split('\n'))
        n += line.trimmed() == text;
    return n;
}

// Unlike countLines, the line is not trimmed, so leading spaces keep it from matching.
int countLinesStartingWith(const QByteArray &bytes, const QByteArray &text)
{
    int n = 0;
    for (const QByteArray &line : bytes.split('\n'))
        n += line.startsWith(text);
    return n;
}

class DeletionRunTest : public MainWindowTest
{
protected:
    // Every test of this fixture gets a fresh recording of eleven channels, with the value 70000
    // for channel 1 and 300 + n (310 to 319) for channels 10 to 19.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(recordingDir.isValid());
        // Channel 1 has two level-0 parts; channels 10 to 19 one each.
        std::vector<WrittenRecording::Channel> channels = {{1, 70000}};
        // Channels 10 to 19 stay in the recording while channel 1 is deleted, which lets the tests
        // check that no neighbour is touched.
        for (int n = 10; n <= 19; ++n)
            channels.push_back({n, 300 + n});
        // Writes the recording into the temporary folder; recordPath() later gives its index file.
        recording = std::make_unique<WrittenRecording>(recordingDir.path(), channels);
    }

    // Builds the arguments for one channel: curve title "<name> [V]", unit "V", the channel's name
    // and its number. Returns whether the job started, which is false for a refusal.
    static bool deleteChannel(MainWindow &w, int channel)
    {
        // nameOf gives "Ch1" for channel 1, the name used in the index lines such as
        // "CH1=CHANNEL_1".
        const QString name = QString::fromStdString(WrittenRecording::nameOf(channel));
        return w.plotView()->curveDeletion()->startDeleteFiles({name + " [V]"}, {QStringLiteral("V")}, {name}, {channel});
    }

    // Declared before recording, so the recording object is destroyed first and the folder is
    // removed last.
    QTemporaryDir recordingDir;
    std::unique_ptr<WrittenRecording> recording;
};

TEST_F(DeletionRunTest, ChannelOneGoesWithProgressAndTheRecordingIsOpenedAgain)
{
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    w->plotView()->openRecordInPlot(recording->recordPath());
    // The fixture writes plain part names, without the unit in the stem.
    ASSERT_FALSE(DeletionProbe::recordData(*w)->namedChannelFiles());
    // The lookup returns the file stem and the channel number as text.
    EXPECT_EQ(w->plotView()->curveDeletion()->findChannelSection("Ch1 [V]", "V", "Ch1", 1), (QStringList{"CHANNEL_1", "1"}));

    // Snapshots of the channels that must survive, compared byte for byte after the run.
    QMap<int, QByteArray> kept;
    for (int n = 10; n <= 19; ++n)
        kept[n] = channelFileBytes(recordingDir.path(), n);
    const QByteArray dictBefore = testutil::readFile(recordingDir.path() + "/Dict.lib");

    // The explorer has moved on meanwhile: the deleted recording is reopened all the same.
    DeletionProbe::setExplorerPath(*w, app.path());
    // Created before deleteChannel so its filter is in place when the dialog is shown.
    DeletionDialogWatcher watcher(*w);
    // Collects every message box; a clean run must leave it empty.
    MessageBoxCloser closer;
    ASSERT_TRUE(deleteChannel(*w, 1));
    // The job runs on a worker, so the window reports busy right after the start call returns.
    EXPECT_TRUE(w->runningWorkers().isBusy());
    // The handler is cleared when the job has fully ended, which makes it the signal that the run
    // is over.
    ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr; }));

    EXPECT_EQ(watcher.shown, 1);
    EXPECT_EQ(watcher.title, QStringLiteral("Deleting files"));
    // Frameless with a title hint but no close button, so the dialog cannot be closed by its frame
    // while the job runs.
    EXPECT_TRUE(watcher.flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(watcher.flags & Qt::WindowTitleHint);
    EXPECT_FALSE(watcher.flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(watcher.escapeClosed) << "Escape closed the dialog of a running job";
    // The wait cursor was already set when the dialog appeared.
    EXPECT_TRUE(watcher.busyCursor);
    const QString dlg = QStringLiteral("Deleting files");
    const QString index = QStringLiteral("Updating the recording index...");
    const QString dict = QStringLiteral("Updating the file dictionary...");
    // Index first, then the dictionary, then the part files.
    const std::vector<DeletionDialogWatcher::Step> expected = {
        {100, dlg}, {50, index}, {100, dlg}, {75, dict}, {100, dict}, {25, dlg}, {100, dlg}};
    // Asserting the size first keeps steps[i] in bounds in the loop below.
    ASSERT_EQ(watcher.steps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(watcher.steps[i].value, expected[i].value) << i;
        EXPECT_EQ(watcher.steps[i].label, expected[i].label) << i;
    }

    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();
    // The override cursor is removed once the job ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The dialog may remain as an object, but it must not be visible.
    EXPECT_FALSE(MainWindowProbe::progressDialog(*w) && MainWindowProbe::progressDialog(*w)->isVisible());
    // The window drops its bar when the job ends.
    EXPECT_TRUE(MainWindowProbe::progressBar(*w).isNull());
    EXPECT_FALSE(w->runningWorkers().isBusy());

    // The folder: channel 1 gone everywhere, channels 10 to 19 byte for byte.
    EXPECT_TRUE(channelFileBytes(recordingDir.path(), 1).isEmpty());
    for (int n = 10; n <= 19; ++n)
        EXPECT_EQ(channelFileBytes(recordingDir.path(), n), kept[n]) << n;
    // Both files are read after the run to check that only channel 1 has left them.
    const QByteArray record = testutil::readFile(recording->recordPath());
    const QByteArray dictAfter = testutil::readFile(recordingDir.path() + "/Dict.lib");
    EXPECT_EQ(countLines(record, "[CHANNEL_1]"), 0);
    EXPECT_EQ(countLines(record, "CH1=CHANNEL_1"), 0);
    // Dictionary entries of a channel start with its stem and a dot, so this finds every entry of
    // channel 1.
    EXPECT_EQ(countLinesStartingWith(dictAfter, "CHANNEL_1."), 0);
    for (int n = 10; n <= 19; ++n) {
        const QByteArray s = QByteArray::number(n);
        EXPECT_EQ(countLines(record, "[CHANNEL_" + s + "]"), 1) << n;
        EXPECT_EQ(countLines(record, "CH" + s + "=CHANNEL_" + s), 1) << n;
        // The number of dictionary entries of each kept channel stays the same as before the run.
        EXPECT_EQ(countLinesStartingWith(dictAfter, "CHANNEL_" + s + "."),
                  countLinesStartingWith(dictBefore, "CHANNEL_" + s + "."))
            << n;
    }

    // Opened again from the deleted recording's folder.
    EXPECT_EQ(DeletionProbe::recordFilePath(*w), recording->recordPath());
    // The window's description is read from the rewritten index, so channel 1 is absent and
    // channel 10 is still listed once.
    EXPECT_EQ(DeletionProbe::descriptionLines(*w).filter(QStringLiteral("[CHANNEL_1]")).size(), 0);
    EXPECT_EQ(DeletionProbe::descriptionLines(*w).filter(QStringLiteral("[CHANNEL_10]")).size(), 1);
    // Ten sections remain, one for each of channels 10 to 19.
    EXPECT_EQ(DeletionProbe::recordData(*w)->sectionNames().size(), 10u);
}

TEST_F(DeletionRunTest, ASecondJobIsRefusedWhileTheFirstRuns)
{
    auto w = start();
    w->plotView()->openRecordInPlot(recording->recordPath());
    // Channel 11 must come through the refused second job unchanged.
    const QByteArray channel11 = channelFileBytes(recordingDir.path(), 11);

    MessageBoxCloser closer;
    ASSERT_TRUE(deleteChannel(*w, 10));
    // Kept only to prove that a handler existed for the first job.
    DeleteFilesHandler *first = DeletionProbe::handler(*w);
    // The worker pauses 2 s before it reports, so it is still running here.
    EXPECT_FALSE(deleteChannel(*w, 11));
    EXPECT_EQ(closer.seen.value(0),
              QStringLiteral("Information | Another job is still running. Please wait until it has finished."));
    // The first job still runs to its end after the refusal.
    ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr; }));
    EXPECT_NE(first, nullptr);

    EXPECT_TRUE(channelFileBytes(recordingDir.path(), 10).isEmpty());
    EXPECT_EQ(channelFileBytes(recordingDir.path(), 11), channel11);
    // Channel 11's section is still in the index, since the refused job wrote nothing.
    EXPECT_EQ(countLines(testutil::readFile(recording->recordPath()), "[CHANNEL_11]"), 1);

    // Once it has ended the next one runs.
    EXPECT_TRUE(deleteChannel(*w, 11));
    // Removing the pause keeps the wait for this second job short.
    DeletionProbe::handler(*w)->setFinishPause(0);
    ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr; }));
    EXPECT_TRUE(channelFileBytes(recordingDir.path(), 11).isEmpty());
    // The only box is still the refusal seen earlier.
    EXPECT_EQ(closer.seen.size(), 1) << closer.seen.join('\n').toStdString();
}

TEST_F(DeletionRunTest, NothingStartsWithoutAnOpenRecordingOrAKnownChannel)
{
    auto w = start();
    // If either start went ahead, the folder listing would differ from this snapshot.
    const QStringList before = filesOf(recordingDir.path());
    MessageBoxCloser closer;
    // Refused before the recording is opened.
    EXPECT_FALSE(deleteChannel(*w, 1)) << "no recording is open";
    w->plotView()->openRecordInPlot(recording->recordPath());
    // Refused for a channel number the recording does not have.
    EXPECT_FALSE(deleteChannel(*w, 2)) << "channel 2 is not in the recording";
    // A refused start leaves no handler behind and shows no box.
    EXPECT_EQ(DeletionProbe::handler(*w), nullptr);
    EXPECT_EQ(filesOf(recordingDir.path()), before);
    EXPECT_TRUE(closer.seen.isEmpty());
}

TEST_F(DeletionRunTest, ClosingTheWindowEndsTheWorkerWithoutDialogOrReopening)
{
    auto w = start();
    w->plotView()->openRecordInPlot(recording->recordPath());
    MessageBoxCloser closer;
    ASSERT_TRUE(deleteChannel(*w, 12));
    // A QPointer turns null when the handler is destroyed, which the last check uses.
    QPointer<DeleteFilesHandler> handler = DeletionProbe::handler(*w);
    // The worker's pause before its report, made two minutes long, is cut
    // short: a close that sat it out would take the whole two minutes.
    handler->setFinishPause(120000);

    QElapsedTimer closing;
    closing.start();
    w->close();
    // Well below the two-minute pause, so closing cut the pause short instead of sitting it out.
    EXPECT_LT(closing.elapsed(), 60000);
    // The handler outlives close(); it goes only with the window.
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->isFinished());
    // The cut-short worker still ended without an error.
    EXPECT_EQ(handler->error(), 0);
    // Lets queued events run before the dialog and the cursor are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(MainWindowProbe::progressDialog(*w) && MainWindowProbe::progressDialog(*w)->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(closer.seen.isEmpty());
    // The part files were removed before the close ended the worker.
    EXPECT_TRUE(channelFileBytes(recordingDir.path(), 12).isEmpty());
    // Destroying the window must destroy its finished handler as well.
    w.reset();
    EXPECT_TRUE(handler.isNull()) << "the finished worker went with the window";
}

namespace {

// Holds every sync until the test lets go: the deletion worker waits at the
// sync of its new index.
class HeldSyncs : public platform::FileWriteCalls
{
public:
    // Installs this object for the platform's file write calls, so every fsync comes here until
    // the destructor puts nullptr back.
    HeldSyncs() { platform::setFileWriteCalls(this); }
    ~HeldSyncs() override { platform::setFileWriteCalls(nullptr); }
    // Spins in 1 ms sleeps until the test sets go, then performs the real fsync; the worker thread
    // is held right here.
    int fsync(int fd) override
    {
        while (!go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ::fsync(fd);
    }
    // Atomic because the test thread sets it while the worker thread reads it in the loop.
    std::atomic<bool> go{false};
};

} // namespace

// Holds the worker at the sync of its new index while a part file of the
// channel is made unremovable.
TEST_F(DeletionRunTest, APartFileThatCannotBeRemovedIsReportedAndTheShortenedRecordingReopened)
{
    // Opening the recording first gives the deletion a channel to find.
    auto w = start();
    w->plotView()->openRecordInPlot(recording->recordPath());

    MessageBoxCloser closer;
    // Installed before the start, so the worker's first sync already waits.
    HeldSyncs held;
    ASSERT_TRUE(deleteChannel(*w, 1));
    // Without the pause the handler clears as soon as the worker reports.
    DeletionProbe::handler(*w)->setFinishPause(0);
    // Listed by the worker as a file, now a directory that is not empty.
    const QString stuck = recordingDir.path() + "/CHANNEL_1.0_1";
    // The file is swapped for a non-empty directory of the same name, which a plain file removal
    // cannot remove.
    ASSERT_TRUE(QFile::remove(stuck));
    ASSERT_TRUE(QDir().mkpath(stuck + "/inside"));
    // Releases the held sync, and the worker goes on to remove the part files.
    held.go = true;
    ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr; }));

    // Exactly one error box, naming the one file that was left.
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(closer.seen.at(0),
              QStringLiteral("Error | Some files of the deleted channels could not be removed. The recording no "
                             "longer uses them; you can delete them by hand:\n\nCHANNEL_1.0_1"));
    // The index is already safe; the other part went.
    EXPECT_FALSE(QFileInfo::exists(recordingDir.path() + "/CHANNEL_1.0_0"));
    // The index written before the removals already lacks channel 1.
    EXPECT_EQ(countLines(testutil::readFile(recording->recordPath()), "[CHANNEL_1]"), 0);
    // The index changed, so the window reopened it and no longer shows the channel.
    EXPECT_EQ(DeletionProbe::descriptionLines(*w).filter(QStringLiteral("[CHANNEL_1]")).size(), 0);
    EXPECT_EQ(DeletionProbe::descriptionLines(*w).filter(QStringLiteral("[CHANNEL_10]")).size(), 1);
    // The cursor is restored after an error as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, UnitNamedPartFilesGoByTheirNamedStem)
{
    QTemporaryDir dir;
    // The third value true makes the part files named with the unit, as in "CHANNEL_13_V.", which
    // the snapshot below relies on.
    WrittenRecording named(dir.path(), {{3, 400, true}, {13, 400, true}});
    const QByteArray channel13 = filesBytes(dir.path(), "CHANNEL_13_V.");
    ASSERT_FALSE(channel13.isEmpty());
    auto w = start();
    w->plotView()->openRecordInPlot(named.recordPath());
    // The recording is now known to use unit-named part files.
    ASSERT_TRUE(DeletionProbe::recordData(*w)->namedChannelFiles());
    // The stem includes the unit suffix, "CHANNEL_3_V".
    EXPECT_EQ(w->plotView()->curveDeletion()->findChannelSection("Ch3 [V]", "V", "Ch3", 3), (QStringList{"CHANNEL_3_V", "3"}));

    MessageBoxCloser closer;
    ASSERT_TRUE(w->plotView()->curveDeletion()->startDeleteFiles({"Ch3 [V]"}, {"V"}, {"Ch3"}, {3}));
    // Without the pause the wait below would take longer.
    DeletionProbe::handler(*w)->setFinishPause(0);
    ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr; }));
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();
    // "CHANNEL_3_" matches every unit-named file of channel 3 but not channel 13's, whose names
    // start "CHANNEL_13_".
    EXPECT_TRUE(filesBytes(dir.path(), "CHANNEL_3_").isEmpty());
    EXPECT_EQ(filesBytes(dir.path(), "CHANNEL_13_V."), channel13);
    const QByteArray record = testutil::readFile(named.recordPath());
    EXPECT_EQ(countLines(record, "[CHANNEL_3]"), 0);
    EXPECT_EQ(countLines(record, "[CHANNEL_13]"), 1);
    // No dictionary entry of channel 3 remains.
    EXPECT_EQ(countLinesStartingWith(testutil::readFile(dir.path() + "/Dict.lib"), "CHANNEL_3_"), 0);
    // Channel 13's entry with the part suffix is still there once.
    EXPECT_EQ(countLinesStartingWith(testutil::readFile(dir.path() + "/Dict.lib"), "CHANNEL_13_V.0_0"), 1);
}

// A recording holding both name forms (a channel added by another program):
// a channel goes by its own files' form, whatever the first channel's is.
TEST_F(MainWindowTest, EachChannelGoesByItsOwnFilesFormInARecordingOfBoth)
{
    // threeNamed chooses which of channels 3 and 13 is unit-named; the other uses plain names.
    for (const bool threeNamed : {false, true}) {
        for (const int gone : {3, 13}) {
            const int kept = gone == 3 ? 13 : 3;
            // Example: with threeNamed true, deleting 3 gives true, and deleting 13 gives (false
            // == true), that is false.
            const bool goneNamed = (gone == 3) == threeNamed;
            SCOPED_TRACE(std::to_string(gone) + (goneNamed ? " unit-named" : " plain"));
            QTemporaryDir dir;
            WrittenRecording mixed(dir.path(), {{3, 400, threeNamed}, {13, 400, !threeNamed}});
            // The kept channel has the other form: if the deleted channel is unit-named, the kept
            // one is plain ("CHANNEL_13."); otherwise it is "CHANNEL_13_V.".
            const QString keptPrefix = QStringLiteral("CHANNEL_%1%2").arg(kept).arg(goneNamed ? "." : "_V.");
            const QByteArray keptFiles = filesBytes(dir.path(), keptPrefix);
            ASSERT_FALSE(keptFiles.isEmpty());
            auto w = start();
            w->plotView()->openRecordInPlot(mixed.recordPath());
            const QString name = QStringLiteral("Ch%1").arg(gone);
            // The stem the lookup must return, such as "CHANNEL_3_V" for a unit-named channel 3.
            const QString stem = QStringLiteral("CHANNEL_%1").arg(gone) + (goneNamed ? "_V" : "");
            EXPECT_EQ(w->plotView()->curveDeletion()->findChannelSection(name + " [V]", "V", name, gone),
                      (QStringList{stem, QString::number(gone)}));

            MessageBoxCloser closer;
            ASSERT_TRUE(w->plotView()->curveDeletion()->startDeleteFiles({name + " [V]"}, {"V"}, {name}, {gone}));
            // Without the pause the wait below would take longer.
            DeletionProbe::handler(*w)->setFinishPause(0);
            ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr; }));
            EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();
            // Both forms of the deleted channel's names are checked to be gone, whichever it used.
            EXPECT_TRUE(filesBytes(dir.path(), QStringLiteral("CHANNEL_%1.").arg(gone)).isEmpty());
            EXPECT_TRUE(filesBytes(dir.path(), QStringLiteral("CHANNEL_%1_").arg(gone)).isEmpty());
            EXPECT_EQ(filesBytes(dir.path(), keptPrefix), keptFiles);
            const QByteArray record = testutil::readFile(mixed.recordPath());
            EXPECT_EQ(countLines(record, QStringLiteral("[CHANNEL_%1]").arg(gone).toLatin1()), 0);
            EXPECT_EQ(countLines(record, QStringLiteral("[CHANNEL_%1]").arg(kept).toLatin1()), 1);
            // Each round gets its own window and folder; the window is closed before the folder
            // goes at the end of the scope.
            w->close();
        }
    }
}

TEST_F(DeletionRunTest, ProgressLabelFollowsThePhase)
{
    auto w = start();
    // A bar and a label are set into the window directly, so updateProgress can run without a
    // deletion job.
    MainWindowProbe::progressBar(*w) = new QProgressBar;
    MainWindowProbe::progressLabel(*w) = new QLabel(QStringLiteral("before"));
    // The unique_ptrs own the planted widgets and delete them at the end.
    std::unique_ptr<QLabel> label(MainWindowProbe::progressLabel(*w).data());
    std::unique_ptr<QProgressBar> bar(MainWindowProbe::progressBar(*w).data());
    struct Case { int value, maximum, phase; const char *label; };
    // Phase 2 sets the index text, phase 0 the dialog title and phase 3 the dictionary text.
    // Phases 1 and 7 leave the text as the case before set it, so the order of the cases matters.
    // The bar takes the value and the maximum from every case.
    const Case cases[] = {
        {50, 100, 2, "Updating the recording index..."},
        {100, 100, 0, "Deleting files"},
        {75, 100, 3, "Updating the file dictionary..."},
        {10, 40, 1, "Updating the file dictionary..."}, // other phases keep the text
        {10, 40, 7, "Updating the file dictionary..."},
    };
    // The cases run in order, because the last two depend on the label text the third left.
    for (const Case &c : cases) {
        w->plotView()->curveDeletion()->updateProgress(c.value, c.maximum, c.phase);
        EXPECT_EQ(label->text(), QLatin1String(c.label)) << c.phase;
        EXPECT_EQ(bar->maximum(), c.maximum);
        EXPECT_EQ(bar->value(), c.value);
    }
    // Late progress after the bar went does nothing.
    bar.reset();
    label.reset();
    w->plotView()->curveDeletion()->updateProgress(1, 2, 3);
}

TEST(JobDialog, EscapeDoesNotCloseItButItsJobDoes)
{
    // A dialog without a parent or a job, used directly.
    JobDialog dialog(nullptr);
    dialog.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape leaves the dialog shown.
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // A plain close() still hides it, which is how its job ends it.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
