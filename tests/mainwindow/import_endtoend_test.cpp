// Log imports from the command to the finished recording folder.
#include "import_fixture.h"

#include "core/translation.h"
#include "common/lockholder.h"
#include "platform/filereplace.h"
#include "platform/recordinglock.h"
#include "plot/graphicconfig.h"
#include "recording/import/importstop.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QTimer>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArrayList partLines(const QString &folder)
{
    QByteArrayList lines = testutil::readFile(folder + QStringLiteral("/CHANNEL_0.0_0")).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

TEST_F(ImportTest, SteppedBackLogIsImportedAfterTheOverlapQuestion)
{
    QTemporaryDir logDir, dest;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    auto w = startWindow();
    chooseInput(log, dest.path());
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });

    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));

    EXPECT_EQ(answerer.questions, QStringList{QStringLiteral("2013-7-4 9:5:10")});
    EXPECT_TRUE(answerer.progressSeen);
    EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ImportProgressDialog *>(top) && top->isVisible()) << "progress dialog left open";
    EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + QLatin1Char(' ')
                              + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_SIZE"));

    // The folder: one channel whose second sample continues from the
    // confirmed time stamp 2013-07-04 09:05:10.
    RecordData data;
    const QString record = dest.filePath(QStringLiteral("Record.dat"));
    ASSERT_FALSE(data.readRecordFile(record));
    EXPECT_EQ(data.parseChannels(), 1);
    EXPECT_EQ(data.recordLanguage(), QStringLiteral("ENG"));
    const QByteArrayList lines = partLines(dest.path());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("10.00000000000\t1372928710.000000000000\t0.001000\t0"));
    EXPECT_TRUE(lines[1].contains("\t1372928711.000000000000\t0.002000\t0"));
    EXPECT_TRUE(testutil::readFile(dest.filePath(QStringLiteral("Dict.lib"))).startsWith("CHANNEL_0.0_0\t"));

    EXPECT_EQ(MainWindowImportProbe::importLogFilePath(*w), log);
    EXPECT_EQ(MainWindowImportProbe::importLogFileDestPath(*w), dest.path());
    EXPECT_EQ(MainWindowImportProbe::logFileFilter(*w), 0);
    EXPECT_FALSE(w->runningWorkers().isBusy());
}

// Each answer of the question, as the folder and the result message show it.
TEST_F(ImportTest, OverlapAnswersReachTheWorker)
{
    struct Case
    {
        const char *name;
        OverlapDialog::Answer answer;
        int steps;
        int questions;       // dialogs shown
        int lines;           // level-0 lines written
        const char *secondTime2;
        const char *messageKey;
    };
    const Case cases[] = {
        {"confirm with a later date", OverlapDialog::Confirm, 1, 1, 2, "\t1373015111.000000000000\t", "Tk:Evrin-Viewer:IMPORT_INFO_MSG"},
        {"skip drops the overlap", OverlapDialog::Skip, 1, 1, 1, nullptr, "Tk:Evrin-Viewer:IMPORT_INFO_MSG"},
        {"confirm all asks once", OverlapDialog::ConfirmAll, 3, 1, 4, nullptr, "Tk:Evrin-Viewer:IMPORT_INFO_MSG"},
        {"abort", OverlapDialog::Abort, 1, 1, -1, nullptr, "Tk:Evrin-Viewer:IMPORT_INFO_MSG_ABORTED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir logDir, dest;
        const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
        writeSteppedBackLog(log, c.steps);
        auto w = startWindow();
        ui.shown.clear();
        formatter.formatted.clear();
        chooseInput(log, dest.path());
        OverlapAnswerer answerer([&c](OverlapDialog *d) {
            if (c.answer == OverlapDialog::Confirm) {
                // A day later, the same time of day.
                d->newTimeGroup()->setChecked(true);
                d->dateEdit()->setDate(QDate(2013, 7, 5));
            }
            return c.answer;
        });
        MainWindowProbe::ui(*w)->actionImport->trigger();
        ASSERT_TRUE(waitForImportEnd(*w));

        EXPECT_EQ(answerer.questions.size(), c.questions);
        const auto shown = ui.of(QStringLiteral("message"));
        ASSERT_EQ(shown.size(), 1) << messages().toStdString();
        EXPECT_TRUE(shown[0].text.startsWith(tk(c.messageKey))) << shown[0].text.toStdString();
        if (c.lines >= 0)
            EXPECT_EQ(partLines(dest.path()).size(), c.lines);
        if (c.secondTime2)
            EXPECT_TRUE(partLines(dest.path()).value(1).contains(c.secondTime2)) << partLines(dest.path()).value(1).constData();
        if (c.answer == OverlapDialog::ConfirmAll)
            EXPECT_TRUE(MainWindowImportProbe::overlapConfirmAll(*w));
    }
}

// The card is handed over only after an import that read and wrote everything.
TEST_F(ImportTest, CardIsHandedOverOnlyAfterACompleteImport)
{
    enum Log { SteppedBack, Missing, RandomBytes, Empty };
    struct Case
    {
        const char *name;
        Log log;           // Missing: read error, the log cannot be read
        bool blockPart;    // writer failure: a folder where the part file goes
        OverlapDialog::Answer answer;
        bool handedOver;
        const char *messageKey;
        const char *kind;
    };
    const Case cases[] = {
        {"complete", SteppedBack, false, OverlapDialog::Confirm, true, "Tk:Evrin-Viewer:IMPORT_INFO_MSG", "information"},
        {"aborted at the question", SteppedBack, false, OverlapDialog::Abort, false,
         "Tk:Evrin-Viewer:IMPORT_INFO_MSG_ABORTED", "warning"},
        {"read error", Missing, false, OverlapDialog::Confirm, false, "Tk:Evrin-Viewer:IMPORT_INFO_MSG_IO_ERROR", "warning"},
        {"writer failure", SteppedBack, true, OverlapDialog::Confirm, false, "Tk:Evrin-Viewer:IMPORT_INFO_MSG_1", "critical"},
        // Not a log of the logger (another device's card), or nothing in it:
        // no success, and the card is left alone.
        {"no valid record", RandomBytes, false, OverlapDialog::Confirm, false, "Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG", "warning"},
        {"empty log", Empty, false, OverlapDialog::Confirm, false, "Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG", "warning"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir card, dest;
        // The log lies on a removable card mounted at card.path().
        drives.mountPoints = {QStringLiteral("/"), card.path()};
        drives.removableRoots = {card.path()};
        const QString log = card.filePath(QStringLiteral("EVREC.LOG"));
        if (c.log == SteppedBack)
            writeSteppedBackLog(log);
        // Bytes without the records' ESC start.
        QByteArray noise;
        for (int i = 0; i < 70000; ++i) {
            const char b = char((i * 7919 + i / 13) & 0xFF);
            noise.append(b == 0x1B ? char(0x1C) : b);
        }
        if (c.log == RandomBytes)
            ASSERT_TRUE(testutil::writeFile(log, noise));
        if (c.log == Empty)
            ASSERT_TRUE(testutil::writeFile(log, QByteArray()));
        if (c.blockPart)
            ASSERT_TRUE(QDir(dest.path()).mkdir(QStringLiteral("CHANNEL_0.0_0")));
        auto w = startWindow();
        ui.shown.clear();
        formatter.formatted.clear();
        chooseInput(log, dest.path());
        OverlapAnswerer answerer([&c](OverlapDialog *) { return c.answer; });

        MainWindowProbe::ui(*w)->actionImportAndPrepare->trigger();
        EXPECT_TRUE(MainWindowImportProbe::prepareAfterImport(*w)) << "set while the import runs";
        ASSERT_TRUE(waitForImportEnd(*w));

        const auto shown = ui.of(QStringLiteral("message"));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown[0].text.startsWith(tk(c.messageKey))) << messages().toStdString();
        EXPECT_EQ(shown[0].start, QLatin1String(c.kind));
        // The user asked for a prepared card: the message says when it was not.
        EXPECT_EQ(shown[0].text.endsWith(QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:IMPORT_CARD_NOT_PREPARED")),
                  !c.handedOver)
            << shown[0].text.toStdString();
        if (c.handedOver)
            EXPECT_EQ(formatter.formatted, QStringList{card.path()});
        else
            EXPECT_TRUE(formatter.formatted.isEmpty());
        EXPECT_FALSE(MainWindowImportProbe::prepareAfterImport(*w)) << "never left for a later import";
        // The card's format runs on after the import; its end clears the card's flag.
        testutil::waitUntil([&] { return !MainWindowImportProbe::cardPrepareAfterImport(*w); });
        EXPECT_FALSE(MainWindowImportProbe::cardPrepareAfterImport(*w));
    }
}

TEST_F(ImportTest, CardNotOnARemovableDriveIsNotPrepared)
{
    QTemporaryDir logDir, dest;
    drives.mountPoints = {QStringLiteral("/")};
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    auto w = startWindow();
    chooseInput(log, dest.path());
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });
    MainWindowProbe::ui(*w)->actionImportAndPrepare->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));

    const auto shown = ui.of(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 2) << messages().toStdString();
    EXPECT_EQ(shown[1].title, tk("Tk:Evrin-Viewer:SD_CARD_PREPARE"));
    EXPECT_EQ(shown[1].text, tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_2"));
    EXPECT_TRUE(formatter.formatted.isEmpty());
    EXPECT_FALSE(MainWindowImportProbe::prepareAfterImport(*w));
}

TEST_F(ImportTest, ImportAndPrepareWithoutAnImportLeavesTheFlagClear)
{
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    auto w = startWindow();
    for (const QStringList &files : {QStringList{QString()}, QStringList{log}}) {
        ui.files = files;
        ui.folders = QStringList{QString()}; // the destination dialog is cancelled
        MainWindowProbe::ui(*w)->actionImportAndPrepare->trigger();
        EXPECT_FALSE(MainWindowImportProbe::prepareAfterImport(*w));
        EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);
    }
}

TEST_F(ImportTest, ExplorerMovesToTheDestinationWhenOpen)
{
    QTemporaryDir logDir, dest;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    auto w = startWindow();
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });

    // Closed explorer: it stays where it was and the flag waits.
    MainWindowImportProbe::explorerPath(*w) = QStringLiteral("/elsewhere");
    chooseInput(log, dest.path());
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(MainWindowImportProbe::explorerPath(*w), QStringLiteral("/elsewhere"));
    EXPECT_TRUE(MainWindowImportProbe::logImportRunning(*w));

    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    ASSERT_TRUE(MainWindowImportProbe::explorerOpen(*w));
    chooseInput(log, dest.path());
    ui.answers = {true}; // the folder now holds the first recording
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(MainWindowImportProbe::explorerPath(*w), dest.path());
    EXPECT_EQ(MainWindowImportProbe::explorerCurrent(*w), dest.path());
    EXPECT_FALSE(MainWindowImportProbe::logImportRunning(*w));
}

TEST_F(ImportTest, ImportIntoTheShownFolderDropsItsGraphicConfigUnwritten)
{
    struct Probe : GraphicConfig
    {
        using GraphicConfig::GraphicConfig;
        bool write() override { ++*writes; return true; }
        ~Probe() override { ++*deleted; }
        int *writes = nullptr;
        int *deleted = nullptr;
    };
    QTemporaryDir logDir, dest, other;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    auto w = startWindow();
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });
    PlotViewProbe::setOfflineOpen(*w, true);

    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "shown folder" : "other folder");
        int writes = 0, deleted = 0;
        auto *config = new Probe(same ? dest.path() : other.path());
        config->writes = &writes;
        config->deleted = &deleted;
        PlotViewProbe::setConfig(*w, config);
        chooseInput(log, dest.path());
        ui.answers = {true};
        MainWindowProbe::ui(*w)->actionImport->trigger();
        ASSERT_TRUE(waitForImportEnd(*w));
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(deleted, same ? 1 : 0);
        EXPECT_EQ(PlotViewProbe::config(*w), same ? nullptr : config);
        if (!same) {
            PlotViewProbe::setConfig(*w, nullptr);
            delete config;
        }
    }
}

// A table with a header and no row holds no data: a warning, no plot.
TEST_F(ImportTest, CsvTableWithoutRowsIsNoSuccess)
{
    QTemporaryDir dir, dest;
    const QString csv = dir.filePath(QStringLiteral("table.csv"));
    ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\n"));
    auto w = startWindow();
    chooseInput(csv, dest.path());
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(messages(), QStringLiteral("warning | ") + tk("Tk:Evrin-Viewer:WARNING_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG"));
}

TEST_F(ImportTest, AnImportThatGivesNoDataLeavesTheDestinationAsItWas)
{
    QTemporaryDir logDir, dest, csvDest;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    QByteArray noise(64 * 1024, '\0');
    quint32 x = 12345;
    for (char &c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    ASSERT_TRUE(testutil::writeFile(log, noise));
    // A file of the user's that is no recording stays.
    ASSERT_TRUE(testutil::writeFile(dest.filePath(QStringLiteral("notes.txt")), "mine"));
    const QStringList before = QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    auto w = startWindow();
    chooseInput(log, dest.path());
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(messages(), QStringLiteral("warning | ") + tk("Tk:Evrin-Viewer:WARNING_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG"));
    EXPECT_EQ(QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);

    // The same for a table without rows.
    const QString csv = logDir.filePath(QStringLiteral("table.csv"));
    ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\n"));
    chooseInput(csv, csvDest.path());
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_TRUE(QDir(csvDest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(csv));
}

// An import into a folder with a good recording replaces it only with a
// complete new one; the message says what is left there.
TEST_F(ImportTest, AnEarlierRecordingIsReplacedOnlyByACompleteImport)
{
    QTemporaryDir logDir, dest;
    const QString good = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(good);
    const QString noise = logDir.filePath(QStringLiteral("NOISE.LOG"));
    QByteArray bytes(200 * 1024, '\0');
    quint32 x = 777;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    ASSERT_TRUE(testutil::writeFile(noise, bytes));
    const QString csv = logDir.filePath(QStringLiteral("empty.csv"));
    ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\n"));
    ASSERT_TRUE(testutil::writeFile(dest.filePath(QStringLiteral("notes.txt")), "mine"));
    auto w = startWindow();
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });

    chooseInput(good, dest.path());
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    const auto snapshot = [&] {
        QStringList out;
        for (const QString &name : QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            out << name + QLatin1Char('=') + QString::fromLatin1(testutil::readFile(dest.filePath(name)).toHex());
        return out;
    };
    const QStringList recording = snapshot();
    ASSERT_TRUE(recording.join(QString()).contains(QStringLiteral("Record.dat=")));

    const QString kept = QLatin1Char(' ') + tk("Tk:Evrin-Viewer:IMPORT_EARLIER_KEPT");
    // Random bytes, then a table without rows, each after a Yes.
    ui.shown.clear();
    chooseInput(noise, dest.path());
    ui.answers = {true};
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(messages(), QStringLiteral("warning | ") + tk("Tk:Evrin-Viewer:WARNING_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:IMPORT_STOPPED_NO_DATA") + kept);
    EXPECT_EQ(snapshot(), recording);

    ui.shown.clear();
    chooseInput(csv, dest.path());
    ui.answers = {true};
    MainWindowProbe::ui(*w)->actionImportCSVFile->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(messages(), QStringLiteral("warning | ") + tk("Tk:Evrin-Viewer:WARNING_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:IMPORT_STOPPED_NO_DATA") + kept);
    EXPECT_EQ(snapshot(), recording);

    // A complete import replaces it and says so.
    ui.shown.clear();
    chooseInput(good, dest.path());
    ui.answers = {true};
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                              + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + QLatin1Char(' ')
                              + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_SIZE") + QLatin1Char(' ')
                              + tk("Tk:Evrin-Viewer:IMPORT_EARLIER_REPLACED"));
    EXPECT_EQ(snapshot(), recording);
}

// A destination another job holds (another program instance, or another
// window's job): refused before the replace question, which would list that
// job's half-written files and only be refused after a Yes; the message
// names the holder, the folder dialog comes again, and nothing changes.
TEST_F(ImportTest, AnImportIntoARecordingAnotherJobHoldsIsRefusedBeforeTheQuestion)
{
    QTemporaryDir logDir, dest;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    // What the other job has written so far.
    for (const char *name : {"notes.txt", "Dict.lib", "CHANNEL_0.0_0"})
        ASSERT_TRUE(testutil::writeFile(dest.filePath(QLatin1String(name)), "half"));
    const QStringList before = QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString command = QString::fromLocal8Bit(testutil::readFile(QStringLiteral("/proc/self/comm"))).trimmed();
    auto w = startWindow();
    for (const bool otherProcess : {true, false}) {
        SCOPED_TRACE(otherProcess ? "another process" : "another job of this process");
        std::unique_ptr<testutil::LockHoldingProcess> child;
        platform::RecordingLock other;
        long holder = ::getpid();
        if (otherProcess) {
            child = std::make_unique<testutil::LockHoldingProcess>(dest.path());
            ASSERT_TRUE(child->locked());
            holder = child->pid();
        } else {
            ASSERT_EQ(other.tryLock(dest.path()), platform::RecordingLock::Locked);
        }
        ui.shown.clear();
        ui.answers = {true};
        chooseInput(log, dest.path());
        MainWindowProbe::ui(*w)->actionImport->trigger();
        ASSERT_TRUE(waitForImportEnd(*w));
        EXPECT_TRUE(ui.of(QStringLiteral("question")).isEmpty());
        EXPECT_EQ(messages(), QStringLiteral("information | ") + tk("Tk:INFO_TITLE") + QStringLiteral(" | ")
                                  + tk("Tk:Evrin-Viewer:RECORDING_BUSY") + QLatin1Char('\n')
                                  + tk("Tk:Evrin-Viewer:RECORDING_HELD_BY").arg(command, QString::number(holder)));
        EXPECT_EQ(ui.of(QStringLiteral("folder")).size(), 2) << "the folder dialog came again";
        EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);
        EXPECT_EQ(QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
}

// The refusal names the system's reason: a read-only folder is not one below a file.
TEST_F(ImportTest, ADestinationThatCannotBeWrittenIsRefusedWithItsReasonBeforeAnythingRuns)
{
    QTemporaryDir logDir, dir;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    // A "folder" below a plain file can never be made or written.
    ASSERT_TRUE(testutil::writeFile(dir.filePath(QStringLiteral("file")), "x"));
    // A folder that refuses new files: by its mode for a user, and sysfs
    // refuses them even to root.
    QString readOnly = dir.filePath(QStringLiteral("read-only"));
    if (geteuid() == 0)
        readOnly = QStringLiteral("/sys/fs");
    else
        ASSERT_TRUE(QDir().mkdir(readOnly) && QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    // What the system says to a file made there, asked without the program.
    const QByteArray probe = QFile::encodeName(readOnly + QStringLiteral("/.evrin-probe"));
    const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_LT(fd, 0) << "the folder takes files here";
    const QString systemReason = QString::fromLocal8Bit(std::strerror(errno));
    struct Case
    {
        const char *name;
        QString chosen;
        QString reason;
    };
    const Case cases[] = {
        {"below a file", dir.filePath(QStringLiteral("file/recording")),
         dir.filePath(QStringLiteral("file")) + QStringLiteral(" is not a folder")},
        {"read-only folder", readOnly, systemReason},
        {"to be made in a read-only folder", readOnly + QStringLiteral("/recording"), systemReason},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = startWindow();
        ui.shown.clear();
        ui.files = QStringList{log};
        ui.folders = QStringList{c.chosen}; // then the dialog is cancelled
        MainWindowProbe::ui(*w)->actionImport->trigger();
        // Nothing ran: no job was made and no progress was shown.
        EXPECT_EQ(MainWindowImportProbe::worker(*w), nullptr);
        EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
        EXPECT_EQ(messages(), QStringLiteral("critical | ") + tk("Tk:Evrin-Viewer:ERROR_TITLE") + QStringLiteral(" | ")
                                  + tk("Tk:Evrin-Viewer:IMPORT_DEST_NOT_WRITABLE") + QLatin1Char('\n') + c.chosen
                                  + QLatin1Char('\n') + c.reason);
        // The folder dialog came again, for another choice.
        EXPECT_EQ(ui.of(QStringLiteral("folder")).size(), 2);
        EXPECT_FALSE(QFile::exists(c.chosen + QStringLiteral("/Record.dat")));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("file/recording"))));
    QFile::setPermissions(dir.filePath(QStringLiteral("read-only")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A folder of recordings taken as the destination (a path typed to browse it
// and taken by Return) is asked about before the import writes beside them.
TEST_F(ImportTest, ADestinationHoldingOtherRecordingsIsAskedAboutFirst)
{
    struct Case
    {
        const char *name;
        QStringList inside;  // subfolders; "+" marks one holding a recording
        QList<bool> answers; // to the question, if one comes
        QString listed;      // the names in the question; empty: no question
        bool imported;
    };
    const Case cases[] = {
        {"no recording inside", {"notes", "photos"}, {}, QString(), true},
        {"recordings inside, No", {"+run1", "+run2", "notes", "+.evrin-swap-Ab12Cd"}, {false}, QStringLiteral("run1, run2"), false},
        {"recordings inside, Yes", {"+run1"}, {true}, QStringLiteral("run1"), true},
        {"many recordings inside", {"+a", "+b", "+c", "+d"}, {false}, QStringLiteral("a, b, c, ..."), false},
    };
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeSteppedBackLog(log);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        for (QString sub : c.inside) {
            const bool recording = sub.startsWith(QLatin1Char('+'));
            sub.remove(0, recording ? 1 : 0);
            ASSERT_TRUE(QDir(parent.path()).mkdir(sub));
            if (recording)
                ASSERT_TRUE(testutil::writeFile(parent.filePath(sub + QStringLiteral("/Record.dat")), "index"));
        }
        const QStringList before = QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        auto w = startWindow();
        ui.shown.clear();
        chooseInput(log, parent.path()); // then the dialog is cancelled
        ui.answers = c.answers;
        OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });
        MainWindowProbe::ui(*w)->actionImport->trigger();
        ASSERT_TRUE(waitForImportEnd(*w));

        const auto asked = ui.of(QStringLiteral("question"));
        if (c.listed.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty());
        } else {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0].text, tk("Tk:Evrin-Viewer:IMPORT_DEST_HOLDS_RECORDINGS").arg(c.listed)
                                         + QLatin1Char('\n') + parent.path());
            EXPECT_EQ(asked[0].title, tk("Tk:Evrin-Viewer:WARNING_TITLE"));
        }
        EXPECT_EQ(QFile::exists(parent.filePath(QStringLiteral("Record.dat"))), c.imported);
        if (!c.imported) {
            // The folder dialog came again, and the folder is as it was.
            EXPECT_EQ(ui.of(QStringLiteral("folder")).size(), 2);
            EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        }
    }
}

namespace {

// Holds the first file handed to the disk's write-back until released: the
// import stands still in the middle of its log.
class HoldFirstWriteBack : public platform::FileWriteCalls
{
public:
    HoldFirstWriteBack() { platform::setFileWriteCalls(this); }
    ~HoldFirstWriteBack() override
    {
        release();
        platform::setFileWriteCalls(nullptr);
    }
    int startWriteBack(int fd) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_held) {
                m_held = true;
                m_changed.wait(lock, [this] { return m_released; });
            }
        }
        return FileWriteCalls::startWriteBack(fd);
    }
    bool held()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

} // namespace

// A logout (SIGTERM) in the middle of an import keeps what was read, as the
// Abort button does, but nobody is there to be told: the recording says it
// was cut short, and how much it holds, when it is next opened (once), and
// the action log says it. Stopped by the button, the user was told: no mark.
// With the progress window modal the stop comes from inside its loop.
TEST_F(ImportTest, AnImportStoppedByALogoutSaysSoWhenItsRecordingIsNextOpened)
{
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    const int samples = 400000;
    {
        recording::RawLogWriter writer;
        writer.time(2013, 7, 4, 9, 0, 0);
        writer.scale(0, 1, 1000, "V");
        for (int i = 0; i < samples; ++i)
            writer.sample(0, i % 1000, 0, std::uint32_t(i) * 4);
        ASSERT_TRUE(testutil::saveRawLog(writer, log));
    }
    const qint64 logBytes = QFileInfo(log).size();

    struct Case
    {
        bool logout;
        bool modal; // the progress window's own loop runs (no import log)
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.logout ? "a logout" : "the Abort button")
                     + (c.modal ? ", modal progress window" : ", with the import log"));
        const bool logout = c.logout;
        writeIni(withSetting(withSetting(shippedIni(), "LogOn", "1"), "LogFileImportLogOn", c.modal ? "0" : "1"));
        QDir(logFolder()).removeRecursively();
        QTemporaryDir dest;
        {
            auto w = startWindow();
            ui.shown.clear();
            chooseInput(log, dest.path());
            HoldFirstWriteBack hold;
            // Asked for from whichever loop runs once the import stands
            // still within its log; let go once the stop was asked for.
            bool asked = false;
            QTimer stopper;
            QObject::connect(&stopper, &QTimer::timeout, [&] {
                if (asked || !hold.held())
                    return;
                asked = true;
                stopper.stop();
                QTimer::singleShot(50, [&hold] { hold.release(); });
                if (logout)
                    w->endBySignal(SIGTERM);
                else
                    MainWindowImportProbe::flow(*w).abortButtonClicked();
            });
            stopper.start(5);
            MainWindowProbe::ui(*w)->actionImport->trigger();
            ASSERT_TRUE(waitForImportEnd(*w));
            ASSERT_TRUE(asked);
            if (logout) {
                // The ending window asked the application to quit: a main
                // loop takes that, as the program's would, or every dialog
                // after it would end at once.
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                QApplication::exec();
            } else {
                const auto shown = ui.of(QStringLiteral("message"));
                ASSERT_EQ(shown.size(), 1) << messages().toStdString();
                EXPECT_TRUE(shown[0].text.startsWith(tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_ABORTED")));
            }
            EXPECT_EQ(MainWindowImportProbe::progressDialog(*w), nullptr);
        }
        if (logout)
            EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty()) << messages().toStdString();

    // The recording holds a part of the log, and opens.
        RecordData data;
        ASSERT_FALSE(data.readRecordFile(dest.filePath(QStringLiteral("Record.dat"))));
        EXPECT_EQ(data.parseChannels(), 1);
        const recording::ImportStop stop = recording::importStopOf(data.recordLines());
        EXPECT_EQ(stop.stopped, logout);
        if (logout) {
            EXPECT_GT(stop.samples, 0);
            EXPECT_LT(stop.samples, samples);
            EXPECT_GT(stop.readBytes, 0);
            EXPECT_LT(stop.readBytes, logBytes);
            EXPECT_EQ(stop.inputBytes, logBytes);
        }
        QString actionLog;
        for (const QFileInfo &f : QDir(logFolder()).entryInfoList(QDir::Files, QDir::Name))
            actionLog += QString::fromLatin1(testutil::readFile(f.absoluteFilePath()));
        EXPECT_EQ(actionLog.contains(QStringLiteral("ENDING:       [Ending on signal 15")), logout) << actionLog.toStdString();
        EXPECT_EQ(actionLog.contains(QStringLiteral("ENDING:       [the import of ") + QDir::toNativeSeparators(log)),
                  logout)
            << actionLog.toStdString();

        // The next start: the first opening says it, the second does not.
        auto next = startWindow();
        // The words before the numbers, in the language the window took.
        const QString cutKey =
            tk("Tk:Evrin-Viewer:RECORDING_IMPORT_STOPPED_AT_EXIT").section(QStringLiteral("%1"), 0, 0);
        ASSERT_FALSE(cutKey.contains(QStringLiteral("Tk:")));
        for (int opening = 0; opening < 2; ++opening) {
            MessageBoxCloser boxes;
            next->plotView()->openRecordInPlot(dest.filePath(QStringLiteral("Record.dat")));
            QApplication::processEvents();
            const QString seen = boxes.seen.join(QLatin1Char('\n'));
            EXPECT_EQ(seen.contains(cutKey), logout && opening == 0) << opening << ": " << seen.toStdString();
        }
    }
}

// An import that is done but has not reported yet when the program ends
// (its finish comes while the window waits for it): the user may be gone, so
// no box waits for an answer and the recording is not opened in the window
// that closes; the action log keeps what the box would have said.
TEST_F(ImportTest, AnImportThatEndsWhileTheProgramEndsShowsNoBox)
{
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    {
        recording::RawLogWriter writer;
        writer.time(2013, 7, 4, 9, 0, 0);
        writer.scale(0, 1, 1000, "V");
        for (int i = 0; i < 1000; ++i)
            writer.sample(0, i % 1000, 0, std::uint32_t(i) * 4);
        ASSERT_TRUE(testutil::saveRawLog(writer, log));
    }
    writeIni(withSetting(shippedIni(), "LogOn", "1"));
    QDir(logFolder()).removeRecursively();
    QTemporaryDir dest;
    const QString record = dest.filePath(QStringLiteral("Record.dat"));
    {
        auto w = startWindow();
        ui.shown.clear();
        chooseInput(log, dest.path());
        // The job waits before it reports: the logout comes in between.
        MainWindowImportProbe::setFinishPause(*w, 1000);
        bool asked = false;
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (asked || !QFileInfo::exists(record))
                return;
            asked = true;
            stopper.stop();
            w->endBySignal(SIGTERM);
        });
        stopper.start(5);
        MainWindowProbe::ui(*w)->actionImport->trigger();
        ASSERT_TRUE(waitForImportEnd(*w));
        ASSERT_TRUE(asked);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
        EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty()) << messages().toStdString();
        EXPECT_FALSE(w->openRecording()->isOpen());
    }
    // Whole, and not marked as cut short.
    RecordData data;
    ASSERT_FALSE(data.readRecordFile(record));
    EXPECT_EQ(data.parseChannels(), 1);
    EXPECT_FALSE(recording::importStopOf(data.recordLines()).stopped);
    QString actionLog;
    for (const QFileInfo &f : QDir(logFolder()).entryInfoList(QDir::Files, QDir::Name))
        actionLog += QString::fromLatin1(testutil::readFile(f.absoluteFilePath()));
    EXPECT_TRUE(actionLog.contains(QStringLiteral("ENDING:       [") + tk("Tk:INFO_TITLE") + QStringLiteral(": ")
                                   + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG")))
        << actionLog.toStdString();
}
