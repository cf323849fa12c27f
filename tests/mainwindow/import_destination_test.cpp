// Choices and checks before an import starts.
#include "common/rawlogfile.h"
#include "import_fixture.h"

#include "core/translation.h"
#include "platform/filereplace.h"

#include <QAction>

#include <cerrno>

namespace {

// Lists only plain, non-hidden files, sorted by name with uppercase names before lowercase ones,
// as the expected lists show; subfolders such as a swap folder never appear, so comparisons see
// files alone.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Each name gets a one-byte file holding "x". A failing ASSERT_TRUE here returns only from this
// helper, so the calling test runs on.
void touch(const QString &folder, const QStringList &names)
{
    for (const QString &n : names)
        ASSERT_TRUE(testutil::writeFile(folder + QLatin1Char('/') + n, "x"));
}

// An idle thread that counts as a running job.
struct BusyThread : QThread
{
    // exec() keeps the thread in its event loop until quit() is called, so it counts as running
    // for as long as the test needs.
    void run() override { exec(); }
};

} // namespace

// A removable drive's root is refused as a destination, whether or not the path ends in "/", while
// a folder below that root is taken.
TEST_F(ImportTest, RemovableRootIsRefusedAndItsSubfolderAccepted)
{
    QTemporaryDir logDir, card;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    const QString sub = card.path() + QStringLiteral("/imports");
    ASSERT_TRUE(QDir().mkpath(sub));
    // Makes the temporary folder count as a removable root for the window's drive checks.
    drives.removableRoots = {card.path()};
    auto w = startWindow();
    // The stepped-back log raises the overlap question; confirming it lets the import run to its
    // end.
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });

    // The root twice (once with a trailing "/"), then the folder below it.
    ui.files = QStringList{log};
    // The folder dialog answers are taken in order, one for each time the dialog is shown.
    ui.folders = QStringList{card.path(), card.path() + QLatin1Char('/'), sub};
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));

    // Each refused root gives a message and brings the folder dialog back: file, then folder and
    // refusal twice, then the accepted subfolder and its result message.
    EXPECT_EQ(ui.whats(), QStringList({"file", "folder", "message", "folder", "message", "folder", "message"}));
    const auto msgs = ui.of(QStringLiteral("message"));
    // Only the first two messages are refusals; the third is the import's result.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(msgs[i].start, QStringLiteral("critical"));
        EXPECT_EQ(msgs[i].title, tk("Tk:Evrin-Viewer:IMPORT_FALSE_DRIVER"));
        EXPECT_EQ(msgs[i].text, tk("Tk:Evrin-Viewer:IMPORT_FALSE_DRIVER_MSG"));
    }
    // Every destination dialog names the log and starts at the last choice.
    const auto folders = ui.of(QStringLiteral("folder"));
    // The title puts the quoted log path between two translated halves.
    EXPECT_EQ(folders[0].title, tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER_1") + " \"" + log + "\" "
                                    + tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER_2"));
    EXPECT_EQ(folders[0].text, tk("Tk:Evrin-Viewer:BUTTON_SAVE"));
    // The second dialog opens at the root that was just refused.
    EXPECT_EQ(folders[1].start, card.path());
    EXPECT_EQ(folders[2].title, folders[0].title);
    // The recording lands in the subfolder, and nothing is written to the root.
    EXPECT_TRUE(QFile::exists(sub + QStringLiteral("/Record.dat")));
    EXPECT_FALSE(QFile::exists(card.filePath(QStringLiteral("Record.dat"))));
    EXPECT_EQ(MainWindowImportProbe::importLogFileDestPath(*w), sub);
}

// Files that belong to an earlier recording are removed only after the user answers Yes; the
// user's own files always stay.
TEST_F(ImportTest, EarlierRecordingIsRemovedOnlyAfterYes)
{
    QTemporaryDir logDir, dest;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    // Names the import treats as parts of a recording; they are the ones the question lists.
    const QStringList earlier = {"CHANNEL_3.0_0", "CHANNEL_4_V.1_2", "CONFIG.INI", "Dict.lib", "RECORD.REG",
                                 "Record.dat", "rund.log"};
    // A user's own files, whatever their suffix.
    const QStringList kept = {"a_b", "data.dat", "my.lib", "notes.ini", "notes.txt", "other.log", "table.csv",
                              "x.data", "CHANNEL_3.txt"};
    touch(dest.path(), earlier + kept);
    // The CAN-trace import's raw-log copy, as that import starts it.
    recording::RawLogWriter copy;
    copy.time(2019, 6, 2, 13, 38, 47);
    copy.breakRecord(1);
    ASSERT_TRUE(testutil::saveRawLog(copy, dest.filePath(QStringLiteral("rund.log"))));
    auto w = startWindow();
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });

    // No, then the same folder again: asked again; No a second time, then a
    // cancelled dialog: nothing touched.
    ui.files = QStringList{log};
    // An empty string stands for a cancelled folder dialog.
    ui.folders = QStringList{dest.path(), dest.path(), QString()};
    // Two No answers; the third dialog is cancelled, so no third question comes.
    ui.answers = {false, false};
    MainWindowProbe::ui(*w)->actionImport->trigger();
    // Each No brings the folder dialog back, even for the same folder.
    EXPECT_EQ(ui.whats(), QStringList({"file", "folder", "question", "folder", "question", "folder"}));
    // The question names what would go.
    EXPECT_EQ(ui.of(QStringLiteral("question"))[0].text,
              tk("Tk:Evrin-Viewer:IMPORT_ASC_FOLDER_NOT_EMPTY") + QStringLiteral("\n\n")
                  + QStringList({"CHANNEL_3.0_0", "CHANNEL_4_V.1_2", "CONFIG.INI", "Dict.lib", "RECORD.REG",
                                 "Record.dat", "rund.log"})
                        .join(QLatin1Char('\n')));
    EXPECT_EQ(ui.of(QStringLiteral("folder"))[1].start, dest.path()) << "starts in the refused folder";
    // Nothing was removed: all earlier and kept files are still there.
    EXPECT_EQ(filesIn(dest.path()).size(), earlier.size() + kept.size());
    // No worker was made, because no import started.
    EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);

    // Clearing the record of shown dialogs makes the next checks count only this run.
    ui.shown.clear();
    chooseInput(log, dest.path());
    ui.answers = {true};
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    // After Yes, the earlier recording's names are gone and the new recording's three files sit
    // beside the kept ones; sorting matches the order filesIn returns.
    QStringList expected = kept + QStringList{"CHANNEL_0.0_0", "Dict.lib", "Record.dat"};
    expected.sort();
    EXPECT_EQ(filesIn(dest.path()), expected);
    // Dict.lib was rewritten by the import, not left as the earlier one-byte file.
    EXPECT_FALSE(testutil::readFile(dest.filePath(QStringLiteral("Dict.lib"))).contains("x"));

    // A folder with only a note and a table: no question, nothing removed.
    QTemporaryDir plain;
    // Only the user's files are here, none with a recording name, so no question should come.
    touch(plain.path(), kept);
    ui.shown.clear();
    chooseInput(log, plain.path());
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_TRUE(ui.of(QStringLiteral("question")).isEmpty());
    for (const QString &k : kept)
        EXPECT_TRUE(QFile::exists(plain.path() + QLatin1Char('/') + k)) << k.toStdString();
}

// The CSV import asks the same question before it replaces a recording in its destination.
TEST_F(ImportTest, CsvImportAsksBeforeRemovingAnEarlierRecording)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("table.csv"));
    ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\n0;1.5\n1;2.5\n"));
    // Record.dat and Dict.lib form the earlier recording; settings.ini and notes.txt belong to the
    // user.
    touch(dir.path(), {"Record.dat", "Dict.lib", "settings.ini", "notes.txt"});
    auto w = startWindow();

    // The dialog starts in the table's folder; No, then cancel: nothing removed.
    ui.files = QStringList{csv};
    ui.folders = QStringList{dir.path(), QString()};
    ui.answers = {false};
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    // One question answered No, then a cancelled dialog: no import runs.
    EXPECT_EQ(ui.whats(), QStringList({"file", "folder", "question", "folder"}));
    EXPECT_EQ(ui.of(QStringLiteral("file"))[0].text, tk("Tk:Evrin-Viewer:CSV_FILE_FILTER"));
    EXPECT_EQ(ui.of(QStringLiteral("folder"))[0].start, dir.path());
    EXPECT_EQ(ui.of(QStringLiteral("folder"))[0].title, tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER"));
    // The table itself and every other file are untouched.
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Dict.lib", "Record.dat", "notes.txt", "settings.ini", "table.csv"}));
    EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);

    // Yes: the table is imported and replaces the old recording.
    ui.shown.clear();
    chooseInput(csv, dir.path());
    ui.answers = {true};
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    // An .ini file that is not one of a recording's names is kept.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("settings.ini")))) << "a user's file";
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
    // Record.dat now holds the imported table's channel section instead of "x".
    EXPECT_TRUE(testutil::readFile(dir.filePath(QStringLiteral("Record.dat"))).contains("[CHANNEL_0]"));
    const auto msgs = ui.of(QStringLiteral("message"));
    ASSERT_EQ(msgs.size(), 1);
    // The result message joins its three translated parts with single spaces.
    EXPECT_EQ(msgs[0].text, tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + QLatin1Char(' ')
                                + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_SIZE") + QLatin1Char(' ')
                                + tk("Tk:Evrin-Viewer:IMPORT_EARLIER_REPLACED"));
    // The accepted folder is stored as the CSV destination.
    EXPECT_EQ(MainWindowImportProbe::importCSVDestPath(*w), dir.path());
}

// A table that cannot be read is reported before any worker starts. The Yes answer is ready, yet
// nothing in the destination is removed.
TEST_F(ImportTest, UnreadableCsvTouchesNothing)
{
    QTemporaryDir dir, dest;
    touch(dest.path(), {"Record.dat"});
    auto w = startWindow();
    chooseInput(dir.filePath(QStringLiteral("gone.csv")), dest.path());
    ui.answers = {true};
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);
    EXPECT_EQ(ui.of(QStringLiteral("message")).value(0).text, tk("Tk:Evrin-Viewer:CRITICAL_CSV_FILE_CORRUPTED"));
    EXPECT_EQ(filesIn(dest.path()), QStringList{"Record.dat"});
}

// A row that fits no column count is named by its line, as an editor numbers
// it (the header is line 1, empty lines count): in the error, and in the
// warning that the earlier recording was kept.
TEST_F(ImportTest, CsvRowThatFitsNoColumnCountIsNamedByItsLine)
{
    QTemporaryDir dir, fresh, earlier;
    const QString csv = dir.filePath(QStringLiteral("table.csv"));
    ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\r\n0;1\r\n\r\n1;2\r\n2;3;4;5\r\n3;4\r\n"));
    touch(earlier.path(), {"Record.dat", "Dict.lib"});
    auto w = startWindow();
    // The check below holds only if the translated text places the number between spaces.
    const QString line = tk("Tk:Evrin-Viewer:IMPORT_CSV_BAD_ROW_LINE").arg(5);
    ASSERT_TRUE(line.contains(QLatin1String(" 5 "))) << line.toStdString();

    chooseInput(csv, fresh.path());
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    ASSERT_EQ(ui.of(QStringLiteral("message")).size(), 1) << messages().toStdString();
    EXPECT_EQ(ui.of(QStringLiteral("message"))[0].text.toStdString(),
              (tk("Tk:Evrin-Viewer:CRITICAL_CSV_FILE_CORRUPTED") + QLatin1Char(' ') + line).toStdString());

    ui.shown.clear();
    // With an earlier recording and Yes, the message says the import stopped and the earlier
    // recording was kept.
    chooseInput(csv, earlier.path());
    ui.answers = {true};
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    ASSERT_EQ(ui.of(QStringLiteral("message")).size(), 1) << messages().toStdString();
    EXPECT_EQ(ui.of(QStringLiteral("message"))[0].text.toStdString(),
              (tk("Tk:Evrin-Viewer:IMPORT_STOPPED_CORRUPTED") + QLatin1Char(' ') + line + QLatin1Char(' ')
               + tk("Tk:Evrin-Viewer:IMPORT_EARLIER_KEPT"))
                  .toStdString());
    // The earlier recording's files are still there, none added.
    EXPECT_EQ(filesIn(earlier.path()), (QStringList{"Dict.lib", "Record.dat"}));
}

// While any job is registered as running, each import action only shows the job-running message.
TEST_F(ImportTest, NoImportStartsWhileAJobRuns)
{
    auto w = startWindow();
    BusyThread busy;
    busy.start();
    // The callback quits the thread if the window asks the job to stop.
    w->runningWorkers().add(&busy, [&busy] { busy.quit(); });
    for (QAction *a : {MainWindowProbe::ui(*w)->actionImport, MainWindowProbe::ui(*w)->actionImportAndPrepare,
                       MainWindowProbe::ui(*w)->actionImportCSVFile}) {
        ui.shown.clear();
        // Set as if an import-and-prepare were already running; the refused action must not clear
        // the flag.
        MainWindowImportProbe::prepareAfterImport(*w) = true; // the running import-and-prepare's
        a->trigger();
        // Only one message is shown, with no file dialog before it.
        EXPECT_EQ(ui.whats(), QStringList{"message"}) << a->objectName().toStdString();
        EXPECT_EQ(ui.of(QStringLiteral("message")).value(0).text, tk("Tk:Evrin-Viewer:IMPORT_JOB_RUNNING"));
        EXPECT_TRUE(MainWindowImportProbe::prepareAfterImport(*w)) << "left to the running job";
    }
    // The thread must be stopped and joined before it is destroyed, because destroying a running
    // QThread ends the program.
    busy.quit();
    busy.wait();
}

TEST_F(ImportTest, LogFileDialogOffersTheFilterOfTheLastImportFirst)
{
    auto w = startWindow();
    const QString raw = tk("Tk:Evrin-Viewer:LOG_FILE_FILTER_1");
    const QString series = tk("Tk:Evrin-Viewer:LOG_FILE_FILTER_2");
    struct Case { int filter; QString expected; };
    // The stored filter index picks which filter comes first. Index 0 gives the raw filter, then
    // the series one; index 1 swaps them. ";;" is Qt's filter separator.
    for (const Case &c : {Case{0, raw + ";;" + series}, Case{1, series + ";;" + raw}}) {
        ui.shown.clear();
        MainWindowImportProbe::logFileFilter(*w) = c.filter;
        // Cancelling the file dialog ends the action once the filter string has been recorded.
        ui.files = QStringList{QString()};
        MainWindowProbe::ui(*w)->actionImport->trigger();
        EXPECT_EQ(ui.of(QStringLiteral("file")).value(0).text, c.expected);
        EXPECT_EQ(ui.of(QStringLiteral("file")).value(0).title, tk("Tk:Evrin-Viewer:LOG_FILE_OPEN"));
    }
}

// What an import over a folder's files tells the user: that it took the
// place of an interrupted import's files (there was no recording to
// replace), the system's words when a rename of the earlier recording fails,
// and, over a replacement that cannot be settled, that nothing was imported
// and why, never that the folder's files are leftovers to import again over.
TEST_F(ImportTest, AnImportOverTheFoldersFilesSaysWhatBecameOfThem)
{
    // Renames of entries in one folder fail with an I/O error.
    struct RenamesFailIn : platform::FileWriteCalls
    {
        // Byte prefix of the paths whose renames fail; empty means no rename fails.
        QByteArray folder;
        int rename(const char *from, const char *to) override
        {
            // Matching on the prefix of the source path: "/Record.dat" fails only renames of that
            // file, while "/" fails renames of any entry in the folder.
            if (!folder.isEmpty() && QByteArray(from).startsWith(folder)) {
                // EIO gives the error text the expected messages build from qt_error_string(EIO).
                errno = EIO;
                return -1;
            }
            // Any other rename goes to the normal call.
            return FileWriteCalls::rename(from, to);
        }
    };
    // What the destination holds before the import.
    enum Held { InterruptedImport, WholeRecording, UnsettledSwap };
    struct Case
    {
        const char *name;
        Held held;
        QString failingRename; // within the folder; empty: none fails
    };
    const Case cases[] = {
        {"an interrupted import's files", InterruptedImport, QString()},
        {"a recording whose index cannot be moved out", WholeRecording, QStringLiteral("/Record.dat")},
        {"a replacement that cannot go forward", UnsettledSwap, QStringLiteral("/")},
    };
    // A hidden folder name shaped like a half-finished replacement's swap folder.
    const QString swapName = QStringLiteral(".evrin-swap-Ab12Cd");
    auto w = startWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir, dest;
        const QString csv = dir.filePath(QStringLiteral("table.csv"));
        ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\n0;1.5\n1;2.5\n"));
        switch (c.held) {
        case InterruptedImport:
            // A dictionary and a part file but no Record.dat: what an interrupted import leaves.
            touch(dest.path(), {"Dict.lib", "CHANNEL_0.0_0"});
            break;
        case WholeRecording:
            touch(dest.path(), {"Record.dat", "Dict.lib"});
            break;
        case UnsettledSwap:
            // The earlier index is out, the new one not yet in.
            ASSERT_TRUE(QDir().mkpath(dest.filePath(swapName + QStringLiteral("/.earlier"))));
            // The swap folder holds the new Record.dat and Dict.lib, and .earlier the old
            // Record.dat. The destination itself keeps only Dict.lib.
            touch(dest.filePath(swapName), {"Record.dat", "Dict.lib"});
            touch(dest.filePath(swapName + QStringLiteral("/.earlier")), {"Record.dat"});
            touch(dest.path(), {"Dict.lib"});
            break;
        }
        // Taken before the import so each case can check that the files were not changed.
        const QStringList before = filesIn(dest.path());

        RenamesFailIn renames;
        if (!c.failingRename.isEmpty())
            renames.folder = QFile::encodeName(dest.path() + c.failingRename);
        platform::setFileWriteCalls(&renames);
        ui.shown.clear();
        chooseInput(csv, dest.path());
        ui.answers = {true};
        MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
        const bool ended = waitForImportEnd(*w);
        // The hook is removed before the assertion, so a failed wait cannot leave it in place for
        // later cases.
        platform::setFileWriteCalls(nullptr);
        ASSERT_TRUE(ended);
        const auto msgs = ui.of(QStringLiteral("message"));
        ASSERT_EQ(msgs.size(), 1) << messages().toStdString();

        switch (c.held) {
        case InterruptedImport:
            // No recording was there to replace, so the message says an interrupted import's files
            // were replaced.
            EXPECT_EQ(msgs[0].text, tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + QLatin1Char(' ')
                                        + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_SIZE") + QLatin1Char(' ')
                                        + tk("Tk:Evrin-Viewer:IMPORT_INTERRUPTED_REPLACED"));
            EXPECT_TRUE(testutil::readFile(dest.filePath(QStringLiteral("Record.dat"))).contains("[CHANNEL_0]"));
            break;
        case WholeRecording:
            EXPECT_EQ(msgs[0].start, QStringLiteral("critical"));
            // The message names the Record.dat whose rename failed, with the system's words for
            // EIO.
            EXPECT_EQ(msgs[0].text, tk("Tk:Evrin-Viewer:IMPORT_EARLIER_NOT_REMOVED") + QLatin1Char('\n')
                                        + tk("Tk:Evrin-Viewer:IMPORT_SWAP_REASON") + QLatin1Char(' ')
                                        + dest.filePath(QStringLiteral("Record.dat")) + QStringLiteral(": ")
                                        + qt_error_string(EIO));
            EXPECT_EQ(filesIn(dest.path()), before);
            break;
        case UnsettledSwap: {
            const QString swap = dest.filePath(swapName);
            EXPECT_EQ(msgs[0].start, QStringLiteral("critical"));
            // The replacement cannot finish because Dict.lib cannot be renamed; the message gives
            // that error and the swap folder's path.
            EXPECT_EQ(msgs[0].text,
                      tk("Tk:Evrin-Viewer:IMPORT_REFUSED_UNSETTLED") + QStringLiteral("\n\n")
                          + tk("Tk:Evrin-Viewer:RECORDING_SETTLED_STUCK")
                                .arg(dest.filePath(QStringLiteral("Dict.lib")) + QStringLiteral(": ")
                                         + qt_error_string(EIO),
                                     swap));
            // Neither the destination nor the swap folders were changed.
            EXPECT_EQ(filesIn(dest.path()), before);
            EXPECT_EQ(filesIn(swap), QStringList({"Dict.lib", "Record.dat"}));
            EXPECT_EQ(filesIn(swap + QStringLiteral("/.earlier")), QStringList({"Record.dat"}));
            break;
        }
        }
    }
}

// A destination the import turned down (it cannot be written, the earlier
// recording was kept, Latin-1 cannot name it) is offered again but never
// stored; the one an import took is. A path Latin-1 cannot hold is stored
// whole and read back by the next window.
TEST_F(ImportTest, OnlyADestinationTheImportTookIsStored)
{
    QTemporaryDir logDir, dir, earlier, taken;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    const QString csv = logDir.filePath(QStringLiteral("table.csv"));
    ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\n0;1.5\n1;2.5\n"));
    // A plain file named "file" makes any path below it impossible to create.
    ASSERT_TRUE(testutil::writeFile(dir.filePath(QStringLiteral("file")), "x"));
    const QString blocked = dir.filePath(QStringLiteral("file/recording"));
    touch(earlier.path(), {"Record.dat", "Dict.lib"});
    // A folder name Latin-1 cannot hold.
    const QString polish = dir.path() + QString::fromUtf8("/\xC5\x81\xC3\xB3" "d\xC5\xBA/\xC5\xBA" "le");
    ASSERT_TRUE(QDir().mkpath(polish));
    const QString polishLog = polish + QStringLiteral("/EVREC.LOG");
    ASSERT_TRUE(QFile::copy(log, polishLog));
    // Stored values before the run; refused destinations must leave them as they are.
    const QString logDestBefore = iniValue(QStringLiteral("ImportLogFileDestPath"));
    const QString csvDestBefore = iniValue(QStringLiteral("ImportCSVDestPath"));
    {
        // The ini is checked only after this window has been destroyed.
        auto w = startWindow();
        // Not writable, then No to replacing the earlier recording, then cancelled.
        ui.files = QStringList{log};
        // A blocked path is refused with a message, the earlier recording gets No, and then the
        // dialog is cancelled.
        ui.folders = QStringList{blocked, earlier.path(), QString()};
        ui.answers = {false};
        MainWindowProbe::ui(*w)->actionImport->trigger();
        EXPECT_EQ(ui.whats(), QStringList({"file", "folder", "message", "folder", "question", "folder"}));
        // The refused path is offered again as the dialog's start, even though it is not stored.
        EXPECT_EQ(ui.of(QStringLiteral("folder"))[1].start, blocked) << "offered again";
        // A log in a folder Latin-1 cannot name, its destination cancelled;
        // a table refused for its destination.
        ui.shown.clear();
        // Destination cancelled: only the log's path is recorded.
        chooseInput(polishLog, QString());
        MainWindowProbe::ui(*w)->actionImport->trigger();
        ui.files = QStringList{csv};
        // The blocked folder refuses the table; then the dialog is cancelled.
        ui.folders = QStringList{blocked, QString()};
        MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
        // Of the two runs, only the table's refusal shows a message.
        EXPECT_EQ(ui.of(QStringLiteral("message")).size(), 1) << messages().toStdString();
        EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);
    }
    EXPECT_EQ(iniValue(QStringLiteral("ImportLogFileDestPath")), logDestBefore);
    EXPECT_EQ(iniValue(QStringLiteral("ImportCSVDestPath")), csvDestBefore);
    // The log chosen is where the next file dialog starts: stored whole.
    EXPECT_TRUE(testutil::readFile(iniPath()).contains("\r\nImportLogFilePath=" + polishLog.toUtf8() + "\r\n"));
    {
        auto w = startWindow();
        OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });
        // A new window reads the path back as it was.
        EXPECT_EQ(MainWindowImportProbe::importLogFilePath(*w), polishLog);
        ui.shown.clear();
        chooseInput(log, taken.path());
        MainWindowProbe::ui(*w)->actionImport->trigger();
        ASSERT_TRUE(waitForImportEnd(*w));
        ui.files = QStringList{csv};
        ui.folders = QStringList{taken.path() + QStringLiteral("/table")};
        // The subfolder must exist before the CSV import is triggered.
        ASSERT_TRUE(QDir().mkpath(taken.path() + QStringLiteral("/table")));
        MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
        ASSERT_TRUE(waitForImportEnd(*w));
    }
    // Only destinations an import took end up stored, one for logs and one for tables.
    EXPECT_EQ(iniValue(QStringLiteral("ImportLogFileDestPath")), taken.path());
    EXPECT_EQ(iniValue(QStringLiteral("ImportCSVDestPath")), taken.path() + QStringLiteral("/table"));
}
