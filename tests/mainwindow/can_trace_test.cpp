// The trace export of a shown recording and the trace import set-up: golden
// files, and the exported pair imported back through the dialog.
#include "can_fixture.h"

#include "common/lockholder.h"
#include "import_fixture.h"

#include "can/cantools.h"
#include "platform/filereplace.h"
#include "recording/output/recordingswap.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct AscImportProbe
{
    static QDialog *dialog(MainWindow &w) { return w.canTools()->m_importASCDialog; }
    static QTreeWidget *tree(MainWindow &w) { return w.canTools()->m_importASCDBCTree; }
    static QTreeWidgetItem *channel(MainWindow &w, int i) { return w.canTools()->m_importASCChannelItems[i]; }
    static QTableView *table(MainWindow &w) { return w.canTools()->m_importASCSignalTable; }
    static QProgressDialog *dbcProgress(MainWindow &w) { return w.canTools()->m_importASCDbcProgress; }
    static QListWidget *chosen(MainWindow &w) { return w.canTools()->m_importASCSelectedList; }
    static QListWidget *files(MainWindow &w) { return w.canTools()->m_importASCFileList; }
    static QLineEdit *dest(MainWindow &w) { return w.canTools()->m_importASCDestEdit; }
    static QPushButton *add(MainWindow &w) { return w.canTools()->m_importASCAddButton; }
    static QPushButton *remove(MainWindow &w) { return w.canTools()->m_importASCRemoveButton; }
    static QPushButton *start(MainWindow &w) { return w.canTools()->m_importASCStartButton; }
    static int &channelIndex(MainWindow &w) { return w.canTools()->m_importASCChannel; }
    static QTreeWidgetItem *&toRemove(MainWindow &w) { return w.canTools()->m_importASCDBCItemToRemove; }
    static QString &destPath(MainWindow &w) { return w.canTools()->m_importASCDestPath; }
    static void addDbc(MainWindow &w) { w.canTools()->on_actionAddDBCFile_triggered(); }
    static void removeDbc(MainWindow &w) { w.canTools()->on_actionRmvDBCFile_triggered(); }
    static void addAsc(MainWindow &w) { w.canTools()->on_actionAddASCFile_triggered(); }
};

namespace {

using P = PlotViewProbe;

bool waitForImportEnd(MainWindow &w)
{
    return waitFor([&] { return !MainWindowImportProbe::worker(w) && !w.runningWorkers().isBusy(); }, 120000);
}

class CanTraceTest : public PlotViewTest
{
protected:
    std::unique_ptr<MainWindow> startWithUis()
    {
        auto w = startWithView();
        w->canTools()->setCanUi(&ui);
        w->importFlow()->setImportUi(&importUi);
        MainWindowImportProbe::setFinishPause(*w, 0);
        return w;
    }
    static QByteArray golden(const char *name)
    {
        return testutil::readFile(QStringLiteral(EVRIN_SOURCE_DIR "/tests/mainwindow/golden/") + QLatin1String(name));
    }
    // Selects the rows of the signal table whose name is in names, then adds them.
    static void choose(MainWindow &w, const QStringList &names)
    {
        QTableView *t = AscImportProbe::table(w);
        t->clearSelection();
        for (int r = 0; r < rows(w); ++r)
            if (names.contains(cell(w, r, 1)))
                t->selectRow(r);
        AscImportProbe::add(w)->click();
    }
    static int rows(MainWindow &w) { return AscImportProbe::table(w)->model()->rowCount(); }
    static QString cell(MainWindow &w, int row, int column)
    {
        return AscImportProbe::table(w)->model()->index(row, column).data().toString();
    }
    static QStringList texts(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }

    ScriptedCanUi ui;
    ScriptedImportUi importUi;
};

} // namespace

TEST_F(CanTraceTest, ShownRecordingExportsToGoldenFilesAndImportsBack)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 150}, {11, 300}});
    auto w = startWithUis();
    MessageBoxCloser boxes;
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 3);
    // The third curve calculated in memory: not exported, no identifier.
    PlotViewProbe::setTemporary(*w, 2, true);

    const QString out = recordings.path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(out));
    ui.files.append({out + QStringLiteral("/trace.asc")});
    MainWindowProbe::ui(*w)->actionExportASC->trigger();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_FALSE(MainWindowProbe::progressDialog(*w));
    const QByteArray dbc = testutil::readFile(out + QStringLiteral("/trace.dbc"));
    const QByteArray asc = testutil::readFile(out + QStringLiteral("/trace.asc"));
    EXPECT_EQ(dbc, golden("trace.dbc"));
    EXPECT_EQ(asc, golden("trace.asc"));

    // Back in through the import dialog with the exported DBC.
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    ASSERT_TRUE(AscImportProbe::dialog(*w));
    AscImportProbe::channelIndex(*w) = 0;
    ui.files.append({out + QStringLiteral("/trace.dbc")});
    AscImportProbe::addDbc(*w);
    ASSERT_EQ(AscImportProbe::channel(*w, 0)->childCount(), 1);
    ASSERT_EQ(rows(*w), 2);
    EXPECT_EQ(cell(*w, 0, 0), "701");
    choose(*w, {"Ch0", "Ch1"});
    choose(*w, {"Ch0"}); // twice: one entry
    EXPECT_EQ(texts(AscImportProbe::chosen(*w)), (QStringList{"CAN1 - Ch0", "CAN1 - Ch1"}));
    ui.files.append({out + QStringLiteral("/trace.asc")});
    AscImportProbe::addAsc(*w);
    const QString back = recordings.path() + QStringLiteral("/back");
    ASSERT_TRUE(QDir().mkpath(back));
    ui.folders.append(back);
    w->canTools()->outputASCImportClicked();
    EXPECT_EQ(AscImportProbe::dest(*w)->text(), back);
    w->canTools()->outputASCImportClicked(); // cancelled: kept
    EXPECT_EQ(AscImportProbe::dest(*w)->text(), back);
    EXPECT_NE(AscImportProbe::destPath(*w), back) << "stored before an import took it";
    AscImportProbe::start(*w)->click();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(AscImportProbe::destPath(*w), back);
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
    ASSERT_TRUE(QFile::exists(back + QStringLiteral("/Record.dat")));

    // Every sample of the two channels, back to 1e-5, in the curves of the
    // opened import (the finish opens it in the view).
    ASSERT_EQ(P::curveCount(*w), 2);
    const auto curves = P::curves(*w);
    ASSERT_EQ(curves[0]->dataSize(), 300u);
    ASSERT_EQ(curves[1]->dataSize(), 150u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < int(curves[c]->dataSize()); ++i)
            ASSERT_NEAR(curves[c]->sample(i).y(), c + i % 5, 1e-5) << c << " " << i;

    // With Automatic Log Creation on and a file of the user's at the copy's
    // name: the recording is whole, so the message says the import finished
    // and only that the log was not written; the user's file stays.
    QAction *autoLog = MainWindowProbe::ui(*w)->actionCompress;
    if (!autoLog->isChecked())
        autoLog->trigger();
    ASSERT_TRUE(autoLog->isChecked());
    const QString again = recordings.path() + QStringLiteral("/again");
    ASSERT_TRUE(QDir().mkpath(again));
    const QString users = again + QStringLiteral("/traced.log");
    ASSERT_TRUE(testutil::writeFile(users, "the user's own log"));
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    ASSERT_TRUE(AscImportProbe::dialog(*w));
    AscImportProbe::channelIndex(*w) = 0;
    ui.files.append({out + QStringLiteral("/trace.dbc")});
    AscImportProbe::addDbc(*w);
    choose(*w, {"Ch0", "Ch1"});
    ui.files.append({out + QStringLiteral("/trace.asc")});
    AscImportProbe::addAsc(*w);
    ui.folders.append(again);
    w->canTools()->outputASCImportClicked();
    importUi.shown.clear();
    AscImportProbe::start(*w)->click();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(testutil::readFile(users), QByteArray("the user's own log"));
    EXPECT_TRUE(QFile::exists(again + QStringLiteral("/Record.dat")));
    const auto messages = importUi.of(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].start, "warning");
    EXPECT_TRUE(messages[0].text.startsWith(translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_INFO_MSG"))))
        << messages[0].text.toStdString();
    EXPECT_FALSE(messages[0].text.contains(translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_WARNING_MSG"))));
    EXPECT_TRUE(messages[0].text.endsWith(translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_ASC_RAW_LOG_KEPT"))
                                              .arg(QDir::toNativeSeparators(users))))
        << messages[0].text.toStdString();
}

TEST_F(CanTraceTest, ImportSetUpChecksAndAsksBeforeDeleting)
{
    auto w = startWithUis();
    MessageBoxCloser boxes;
    const QString dbcA = recordings.path() + QStringLiteral("/a.dbc");
    const QString dbcB = recordings.path() + QStringLiteral("/b.dbc");
    ASSERT_TRUE(testutil::writeFile(dbcA, "BO_ 1793 M: 8 X\n SG_ Voltage : 0|32@1- (1E-005,0) [0|0] \"V\" R\n\n"));
    ASSERT_TRUE(testutil::writeFile(dbcB, "BO_ 1794 N: 8 X\n SG_ Voltage : 0|16@1- (0.1,0) [0|0] \"V\" R\n"
                                          " SG_ Current : 16|16@1- (0.1,0) [0|0] \"A\" R\n\n"));
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    QPushButton *start = AscImportProbe::start(*w);
    EXPECT_FALSE(AscImportProbe::add(*w)->isEnabled());

    start->click();
    EXPECT_EQ(ui.messages, QStringList{"critical | Error | Please choose at least one signal."});

    // An unreadable DBC gets no node; the two readable ones keep list i = node i.
    AscImportProbe::channelIndex(*w) = 0;
    ui.files.append({dbcA, recordings.path() + QStringLiteral("/missing.dbc"), dbcB});
    AscImportProbe::addDbc(*w);
    ASSERT_EQ(AscImportProbe::channel(*w, 0)->childCount(), 2);
    EXPECT_EQ(AscImportProbe::channel(*w, 0)->child(1)->text(0), "b.dbc");
    EXPECT_EQ(w->canTools()->importAscDbcSignals(0).size(), 2);
    choose(*w, {"Voltage"});
    AscImportProbe::channelIndex(*w) = 1;
    ui.files.append({dbcB});
    AscImportProbe::addDbc(*w);
    choose(*w, {"Voltage", "Current"});
    EXPECT_EQ(texts(AscImportProbe::chosen(*w)), (QStringList{"CAN1 - Voltage", "CAN2 - Voltage", "CAN2 - Current"}));

    ui.messages.clear();
    start->click();
    EXPECT_EQ(ui.messages, QStringList{"critical | Error | Please add at least one ASC file."});
    ui.files.append({recordings.path() + QStringLiteral("/t.asc")});
    AscImportProbe::addAsc(*w);
    AscImportProbe::dest(*w)->clear();
    ui.messages.clear();
    start->click();
    EXPECT_EQ(ui.messages, QStringList{"critical | Error | Please choose a destination folder."});
    AscImportProbe::dest(*w)->setText(recordings.path() + QStringLiteral("/nowhere"));
    ui.messages.clear();
    start->click();
    EXPECT_EQ(ui.messages, QStringList{"critical | Error | The destination folder does not exist."});
    // A folder that exists but takes no file (not even from root): said at once.
    AscImportProbe::dest(*w)->setText(QStringLiteral("/proc/1"));
    ui.messages.clear();
    start->click();
    // With what the system says to a file made there, asked without the program.
    const int fd = ::open("/proc/1/.evrin-probe", O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_LT(fd, 0);
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("critical | Error | ")
                                       + translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_DEST_NOT_WRITABLE"))
                                       + QLatin1Char('\n') + why})
        << ui.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ui.questions.isEmpty());
    // None of the refused folders is kept for the settings.
    EXPECT_FALSE(AscImportProbe::destPath(*w).startsWith(recordings.path())) << AscImportProbe::destPath(*w).toStdString();

    // Files of an earlier recording are named in the question and only go on
    // Yes; a user's files ("a.log" is no copy the import wrote) are no part of it.
    const QString dest = recordings.path() + QStringLiteral("/dest");
    ASSERT_TRUE(QDir().mkpath(dest));
    for (const char *name : {"a.log", "Record.DAT", "CHANNEL_1.0_0", "notes.txt", "catalog.txt"})
        ASSERT_TRUE(testutil::writeFile(dest + QLatin1Char('/') + QLatin1String(name), "x"));
    AscImportProbe::dest(*w)->setText(dest);
    ui.messages.clear();
    ui.yes = false;
    start->click();
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].endsWith("?\n\nCHANNEL_1.0_0\nRecord.DAT")) << ui.questions[0].toStdString();
    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 5);
    EXPECT_FALSE(MainWindowImportProbe::worker(*w));

    // Held by another process: said before the question, naming it.
    {
        testutil::LockHoldingProcess other(dest);
        ASSERT_TRUE(other.locked());
        const QString command = QString::fromLocal8Bit(testutil::readFile(QStringLiteral("/proc/self/comm"))).trimmed();
        ui.messages.clear();
        ui.questions.clear();
        ui.yes = true;
        start->click();
        EXPECT_TRUE(ui.questions.isEmpty());
        EXPECT_EQ(ui.messages, QStringList{QStringLiteral("info | ") + translateText(QStringLiteral("Tk:INFO_TITLE"))
                                           + QStringLiteral(" | ")
                                           + translateText(QStringLiteral("Tk:Evrin-Viewer:RECORDING_BUSY")) + QLatin1Char('\n')
                                           + translateText(QStringLiteral("Tk:Evrin-Viewer:RECORDING_HELD_BY"))
                                                 .arg(command, QString::number(other.pid()))});
        EXPECT_FALSE(MainWindowImportProbe::worker(*w));
        EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 5);
        ui.questions.clear();
        ui.yes = false;
    }

    // Removing the channel-1 DBC files after choosing: their entries go, the
    // channel-2 ones stay.
    AscImportProbe::channelIndex(*w) = 0;
    AscImportProbe::toRemove(*w) = nullptr;
    AscImportProbe::removeDbc(*w);
    EXPECT_EQ(AscImportProbe::channel(*w, 0)->childCount(), 0);
    EXPECT_TRUE(w->canTools()->importAscDbcSignals(0).isEmpty());
    EXPECT_EQ(texts(AscImportProbe::chosen(*w)), (QStringList{"CAN2 - Voltage", "CAN2 - Current"}));

    // Yes: the job starts with the list's first trace, which does not exist.
    // The earlier recording goes only for a complete new one: it stays, and
    // the message says so.
    ui.yes = true;
    importUi.shown.clear();
    start->click();
    EXPECT_TRUE(MainWindowImportProbe::worker(*w) || w->runningWorkers().isBusy() || !importUi.shown.isEmpty());
    ASSERT_TRUE(waitForImportEnd(*w));
    const auto entries = [&] {
        QStringList names = QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    };
    EXPECT_EQ(entries(), (QStringList{"CHANNEL_1.0_0", "Record.DAT", "a.log", "catalog.txt", "notes.txt"}));
    ASSERT_EQ(importUi.of(QStringLiteral("message")).size(), 1);
    EXPECT_EQ(importUi.of(QStringLiteral("message"))[0].text,
              translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_STOPPED_READ_ERROR")) + QLatin1Char(' ')
                  + translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_EARLIER_KEPT")));

    // A trace whose frames carry none of the chosen signals (only 0x701; the
    // signals left are of 0x702): said so, and no empty recording is left.
    ASSERT_TRUE(testutil::writeFile(recordings.path() + QStringLiteral("/t.asc"),
                                    "date Mon Mar 5 10:20:30 2012\n"
                                    "   0.100000 1  701             Rx   d 8 01 02 03 04 05 06 07 08\n"));
    for (const QString &name : QDir(dest).entryList({QStringLiteral("CHANNEL_*"), QStringLiteral("*.dat"),
                                                     QStringLiteral("*.lib"), QStringLiteral("*.log")}, QDir::Files))
        QFile::remove(dest + QLatin1Char('/') + name);
    importUi.shown.clear();
    ui.questions.clear();
    start->click();
    ASSERT_TRUE(waitForImportEnd(*w));
    const auto messages = importUi.of(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].start, "warning");
    EXPECT_TRUE(messages[0].text.startsWith("No frame of the trace carried any of the chosen signals."))
        << messages[0].text.toStdString();
    EXPECT_EQ(QDir(dest).entryList(QDir::Files), (QStringList{"catalog.txt", "notes.txt"}));
    EXPECT_EQ(messages[0].text, translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_ASC_NO_FRAME_MATCHED")));

    // The same trace into a folder with a good recording and a note of the
    // user's, after a Yes to "They will be deleted": the recording stays
    // whole, and the message says that it was kept.
    // Its index lists its channel: an index that lists none is an
    // interrupted import's, and the message would say so.
    auto content = [](const char *name) {
        return QByteArray(name) + (QByteArray(name) == "Record.dat" ? "\r\n[CHANNEL_0]\r\n" : "");
    };
    for (const char *name : {"Record.dat", "Dict.lib", "CHANNEL_0.0_0", "Config.ini"})
        ASSERT_TRUE(testutil::writeFile(dest + QLatin1Char('/') + QLatin1String(name), content(name)));
    const QStringList before = entries();
    importUi.shown.clear();
    ui.questions.clear();
    start->click();
    ASSERT_EQ(ui.questions.size(), 1);
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_EQ(entries(), before);
    for (const char *name : {"Record.dat", "Dict.lib", "CHANNEL_0.0_0", "Config.ini"})
        EXPECT_EQ(testutil::readFile(dest + QLatin1Char('/') + QLatin1String(name)), content(name));
    ASSERT_EQ(importUi.of(QStringLiteral("message")).size(), 1);
    EXPECT_EQ(importUi.of(QStringLiteral("message"))[0].text,
              translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_STOPPED_NO_FRAME")) + QLatin1Char(' ')
                  + translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_EARLIER_KEPT")));
}

// The set-up's add, remove and start buttons each show a picture (and the
// start button its text), enabled or not; the tree's branch pictures exist.
TEST_F(CanTraceTest, ImportSetUpButtonsShowPictures)
{
    auto w = startWithUis();
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    const auto opaquePixels = [](const QPixmap &pixmap) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 32;
        return n;
    };
    for (QPushButton *b : {AscImportProbe::add(*w), AscImportProbe::remove(*w), AscImportProbe::start(*w)}) {
        ASSERT_NE(b, nullptr);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_GT(opaquePixels(b->icon().pixmap(b->iconSize(), mode)), 20) << b->toolTip().toStdString();
    }
    EXPECT_EQ(AscImportProbe::start(*w)->text(), translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_ASC_START")));
    EXPECT_FALSE(AscImportProbe::add(*w)->toolTip().isEmpty());
    for (const char *name : {"vline.png", "branch-more.png", "branch-end.png", "branch-closed.png", "branch_open.png"})
        EXPECT_FALSE(QPixmap(QStringLiteral(":/img/img/") + QLatin1String(name)).isNull()) << name;
    AscImportProbe::dialog(*w)->close();
}

// The Import ASC window blocks the main window: its file choices and
// messages are its own, so that they come back to it and not to the window
// it blocks.
TEST_F(CanTraceTest, ImportSetUpDialogsBelongToItsWindow)
{
    auto w = startWithUis();
    w->show();
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    QDialog *dialog = AscImportProbe::dialog(*w);
    ASSERT_TRUE(dialog && dialog->isVisible());
    ui.parents.clear();
    AscImportProbe::addAsc(*w);
    AscImportProbe::addDbc(*w);
    AscImportProbe::start(*w)->click(); // refused: nothing chosen
    ASSERT_EQ(ui.parents.size(), 3);
    for (QWidget *parent : ui.parents)
        EXPECT_EQ(parent, dialog);
    dialog->close();
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A later part of a shown channel gone: the export says which and writes no
// trace that would pose as whole.
TEST_F(CanTraceTest, ExportWithAMissingLaterPartIsRefused)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 70000}});
    const QString folder = QFileInfo(record).absolutePath();
    auto w = startWithUis();
    MessageBoxCloser boxes;
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 1);
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/CHANNEL_0.0_1")));
    const QString out = recordings.path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(out));
    ui.files.append({out + QStringLiteral("/trace.asc")});
    MainWindowProbe::ui(*w)->actionExportASC->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].contains(translateText(QStringLiteral("Tk:Evrin-Viewer:EXPORT_PART_FILE_MISSING"))))
        << ui.messages[0].toStdString();
    EXPECT_TRUE(ui.messages[0].endsWith(QStringLiteral("CHANNEL_0.0_1"))) << ui.messages[0].toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A name two messages share: the table's two rows are two entries, named
// with their messages, and each imports its own message's signal.
TEST_F(CanTraceTest, ImportSetUpKeepsTheMessageOfARepeatedName)
{
    auto w = startWithUis();
    MessageBoxCloser boxes;
    const QString dbc = recordings.path() + QStringLiteral("/repeat.dbc");
    ASSERT_TRUE(testutil::writeFile(dbc, "BO_ 291 Body: 8 X\n SG_ COUNTER : 0|8@1+ (1,0) [0|0] \"\" R\n\n"
                                         "BO_ 292 Other: 8 X\n SG_ COUNTER : 8|8@1+ (1,0) [0|0] \"\" R\n\n"));
    const QString trace = recordings.path() + QStringLiteral("/repeat.asc");
    ASSERT_TRUE(testutil::writeFile(trace, "date Mon Mar 5 10:20:30 2012\n"
                                           "0.1 1 123 Rx d 1 07\n"
                                           "0.2 1 124 Rx d 2 00 09\n"));
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    AscImportProbe::channelIndex(*w) = 0;
    ui.files.append({dbc});
    AscImportProbe::addDbc(*w);
    ASSERT_EQ(rows(*w), 2);
    choose(*w, {"COUNTER"});
    EXPECT_EQ(texts(AscImportProbe::chosen(*w)), (QStringList{"CAN1 - Body.COUNTER", "CAN1 - Other.COUNTER"}));
    ui.files.append({trace});
    AscImportProbe::addAsc(*w);
    const QString dest = recordings.path() + QStringLiteral("/repeat");
    ASSERT_TRUE(QDir().mkpath(dest));
    AscImportProbe::dest(*w)->setText(dest);
    AscImportProbe::start(*w)->click();
    ASSERT_TRUE(waitForImportEnd(*w));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    const QByteArray index = testutil::readFile(dest + QStringLiteral("/Record.dat"));
    EXPECT_TRUE(index.contains("Name=Body.COUNTER")) << index.constData();
    EXPECT_TRUE(index.contains("Name=Other.COUNTER")) << index.constData();
    const QByteArray body = testutil::readFile(dest + QStringLiteral("/CHANNEL_0.0_0"));
    const QByteArray other = testutil::readFile(dest + QStringLiteral("/CHANNEL_1.0_0"));
    EXPECT_TRUE(body.contains("\t7.000000\t")) << body.constData();
    EXPECT_TRUE(other.contains("\t9.000000\t")) << other.constData();
}

// Removing a DBC file takes its signals out of the table (when it shows them)
// and out of the chosen list, unless another file of the channel still has
// that signal; the other channel's entries stay.
TEST_F(CanTraceTest, RemovingADbcFileTakesItsSignalsAway)
{
    auto w = startWithUis();
    MessageBoxCloser boxes;
    const QString a = recordings.path() + QStringLiteral("/a.dbc");
    const QString b = recordings.path() + QStringLiteral("/b.dbc");
    ASSERT_TRUE(testutil::writeFile(a, "BO_ 1793 M: 8 X\n SG_ Voltage : 0|16@1- (0.1,0) [0|0] \"V\" R\n"
                                       " SG_ Temp : 16|16@1- (0.1,0) [0|0] \"C\" R\n\n"));
    ASSERT_TRUE(testutil::writeFile(b, "BO_ 1793 M: 8 X\n SG_ Voltage : 0|16@1- (0.1,0) [0|0] \"V\" R\n\n"
                                       "BO_ 1794 N: 8 X\n SG_ Current : 0|16@1- (0.1,0) [0|0] \"A\" R\n\n"));
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    QTreeWidgetItem *can1 = AscImportProbe::channel(*w, 0);
    QTreeWidgetItem *can2 = AscImportProbe::channel(*w, 1);
    AscImportProbe::channelIndex(*w) = 0;
    ui.files.append({a, b});
    AscImportProbe::addDbc(*w); // shows a.dbc
    choose(*w, {"Voltage", "Temp"});
    w->canTools()->doubleClickedOnTreeMenu(can1->child(1), 0);
    choose(*w, {"Current"});
    AscImportProbe::channelIndex(*w) = 1;
    ui.files.append({a});
    AscImportProbe::addDbc(*w);
    choose(*w, {"Voltage"});
    EXPECT_EQ(texts(AscImportProbe::chosen(*w)),
              (QStringList{"CAN1 - Voltage", "CAN1 - Temp", "CAN1 - Current", "CAN2 - Voltage"}));

    // a.dbc of channel 1, shown in the table: its rows and its Temp go;
    // Voltage stays, b.dbc has it too.
    w->canTools()->doubleClickedOnTreeMenu(can1->child(0), 0);
    ASSERT_EQ(rows(*w), 2);
    AscImportProbe::table(*w)->selectRow(0);
    AscImportProbe::channelIndex(*w) = 0;
    AscImportProbe::toRemove(*w) = can1->child(0);
    AscImportProbe::removeDbc(*w);
    EXPECT_EQ(rows(*w), 0);
    EXPECT_TRUE(AscImportProbe::table(*w)->selectionModel()->selectedRows().isEmpty());
    ASSERT_EQ(can1->childCount(), 1);
    EXPECT_EQ(can1->child(0)->text(0), "b.dbc");
    EXPECT_EQ(w->canTools()->importAscDbcSignals(0).size(), 1);
    EXPECT_EQ(texts(AscImportProbe::chosen(*w)), (QStringList{"CAN1 - Voltage", "CAN1 - Current", "CAN2 - Voltage"}));
    AscImportProbe::add(*w)->click(); // nothing shown, nothing added
    EXPECT_EQ(AscImportProbe::chosen(*w)->count(), 3);

    // All of channel 2 while the table shows channel 1's b.dbc: the table keeps it.
    w->canTools()->doubleClickedOnTreeMenu(can1->child(0), 0);
    AscImportProbe::channelIndex(*w) = 1;
    AscImportProbe::toRemove(*w) = nullptr;
    AscImportProbe::removeDbc(*w);
    EXPECT_EQ(can2->childCount(), 0);
    EXPECT_EQ(rows(*w), 2);
    EXPECT_EQ(cell(*w, 1, 1), "Current");
    EXPECT_EQ(texts(AscImportProbe::chosen(*w)), (QStringList{"CAN1 - Voltage", "CAN1 - Current"}));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

// A DBC file of 200,000 signals (10 MB): the window shows how much of it is
// read, the table takes all its rows at once, and the reading can be stopped.
TEST_F(CanTraceTest, AddingALargeDbcShowsItsProgress)
{
    const QString big = recordings.path() + QStringLiteral("/big.dbc");
    {
        QByteArray text = "VERSION \"\"\n\nBU_: ECU\n\n";
        static const char *const units[] = {"V", "A", "degC", "km/h"};
        for (int n = 0, message = 0; n < 200000; ++message) {
            text += "BO_ " + QByteArray::number(256 + message) + " M" + QByteArray::number(message) + ": 8 ECU\n";
            for (int k = 0; k < 8; ++k, ++n)
                text += " SG_ S" + QByteArray::number(n) + " : " + QByteArray::number(8 * k) + "|8@1+ (0.1,"
                        + QByteArray::number(k) + ") [0|0] \"" + units[k % 4] + "\" ECU\n";
            text += "\n";
        }
        ASSERT_TRUE(testutil::writeFile(big, text));
    }
    auto w = startWithUis();
    MessageBoxCloser boxes;
    MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
    QProgressDialog *progress = AscImportProbe::dbcProgress(*w);
    ASSERT_TRUE(progress);
    auto *bar = progress->findChild<QProgressBar *>();
    ASSERT_TRUE(bar);
    QList<int> values;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });

    AscImportProbe::channelIndex(*w) = 0;
    ui.files.append({big});
    AscImportProbe::addDbc(*w);
    ASSERT_EQ(AscImportProbe::channel(*w, 0)->childCount(), 1);
    ASSERT_EQ(rows(*w), 200000);
    EXPECT_EQ(cell(*w, 199999, 1), "S199999");
    // The rows in view are the first: the last name still fits its column.
    EXPECT_GE(AscImportProbe::table(*w)->columnWidth(1),
              QFontMetrics(AscImportProbe::table(*w)->font()).horizontalAdvance(QStringLiteral("S199999")));
    EXPECT_TRUE(progress->labelText().contains("big.dbc")) << progress->labelText().toStdString();
    // A report per mebibyte read and one at the end, never going back.
    ASSERT_GE(values.size(), 8) << values.size();
    EXPECT_EQ(values.first(), 0);
    EXPECT_EQ(values.last(), progress->maximum());
    for (int i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i], values[i - 1]) << i;
    EXPECT_FALSE(progress->isVisible()) << "gone when the file is read";

    // Cancelled at the first report: no node, no list, no message.
    QObject::connect(bar, &QProgressBar::valueChanged, progress, [progress](int v) {
        if (v > 0)
            progress->cancel();
    });
    ui.files.append({big});
    AscImportProbe::addDbc(*w);
    EXPECT_EQ(AscImportProbe::channel(*w, 0)->childCount(), 1);
    EXPECT_EQ(w->canTools()->importAscDbcSignals(0).size(), 1);
    settle();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
    AscImportProbe::dialog(*w)->close();
}

// The save dialog asks about the file chosen only: the other file of the pair,
// written beside it, is asked about too; No leaves both as they were, Yes
// replaces both.
TEST_F(CanTraceTest, TheOtherFileOfThePairIsAskedAboutBeforeItIsReplaced)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    auto w = startWithUis();
    MessageBoxCloser boxes;
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 1);
    const QString out = recordings.path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(out));
    const QString trace = out + QStringLiteral("/trace.asc"), dbc = out + QStringLiteral("/trace.dbc");
    ASSERT_TRUE(testutil::writeFile(trace, "the trace it was imported from"));
    const QString question = translateText(QStringLiteral("Tk:Evrin-Viewer:ASC_EXPORT_PAIR_EXISTS")).arg(trace);

    ui.yes = false;
    ui.files.append({dbc});
    MainWindowProbe::ui(*w)->actionExportASC->trigger();
    EXPECT_EQ(ui.questions, QStringList{question});
    EXPECT_EQ(testutil::readFile(trace), "the trace it was imported from");
    EXPECT_FALSE(QFileInfo::exists(dbc));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();

    ui.questions.clear();
    ui.yes = true;
    ui.files.append({dbc});
    MainWindowProbe::ui(*w)->actionExportASC->trigger();
    EXPECT_EQ(ui.questions, QStringList{question});
    EXPECT_TRUE(testutil::readFile(trace).startsWith("date ")) << "replaced once the user said yes";
    EXPECT_TRUE(testutil::readFile(dbc).startsWith("VERSION"));

    // Chosen by its own name, the trace is not asked about again; its DBC is.
    ui.questions.clear();
    ui.files.append({trace});
    MainWindowProbe::ui(*w)->actionExportASC->trigger();
    EXPECT_EQ(ui.questions, QStringList{translateText(QStringLiteral("Tk:Evrin-Viewer:ASC_EXPORT_PAIR_EXISTS")).arg(dbc)});
    EXPECT_TRUE(QDir(out).entryList({QStringLiteral(".evrin-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CanTraceTest, ANameWithoutTheTracesSuffixGetsIt)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    auto w = startWithUis();
    MessageBoxCloser boxes;
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 1);
    const QString out = recordings.path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(out));

    struct Case
    {
        const char *typed;
        const char *trace;
        const char *dbc;
    } cases[] = {
        {"plain", "plain.asc", "plain.dbc"},     // a dialog that adds no suffix
        {"run.2", "run.2.asc", "run.2.dbc"},     // a dot of the name is no suffix
        {"Trace.DBC", "Trace.asc", "Trace.dbc"}, // the pair's suffix, either one
        {"last.asc", "last.asc", "last.dbc"},
    };
    for (const Case &c : cases) {
        ui.messages.clear();
        ui.saveSuffixes.clear();
        ui.saveFilters.clear();
        ui.files.append({out + QLatin1Char('/') + QLatin1String(c.typed)});
        MainWindowProbe::ui(*w)->actionExportASC->trigger();
        EXPECT_TRUE(ui.messages.isEmpty()) << c.typed << ": " << ui.messages.join('\n').toStdString();
        EXPECT_EQ(ui.saveSuffixes, QStringList{QStringLiteral("asc")});
        EXPECT_TRUE(ui.saveFilters.value(0).startsWith(translateText(QStringLiteral("Tk:Evrin-Viewer:ASC_FILE_FILTER"))))
            << ui.saveFilters.value(0).toStdString();
        EXPECT_TRUE(testutil::readFile(out + QLatin1Char('/') + QLatin1String(c.trace)).startsWith("date ")) << c.typed;
        EXPECT_TRUE(testutil::readFile(out + QLatin1Char('/') + QLatin1String(c.dbc)).startsWith("VERSION")) << c.typed;
    }
    QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"Trace.asc", "Trace.dbc", "last.asc", "last.dbc", "plain.asc", "plain.dbc",
                                 "run.2.asc", "run.2.dbc"}));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

namespace {

// The raw-log copy's own failures: its folder's sync after its rename (the
// copy is in place, whole) or its writes (no copy).
class RawLogCopyFault : public platform::FileWriteCalls
{
public:
    explicit RawLogCopyFault(bool failWrites) : m_failWrites(failWrites) { platform::setFileWriteCalls(this); }
    ~RawLogCopyFault() override { platform::setFileWriteCalls(nullptr); }
    int create(const char *path, mode_t mode) override
    {
        const int fd = FileWriteCalls::create(path, mode);
        if (isCopyTemporary(path))
            m_copyFd = fd;
        return fd;
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        if (m_failWrites && fd == m_copyFd) {
            errno = ENOSPC;
            return -1;
        }
        return FileWriteCalls::write(fd, data, size);
    }
    int rename(const char *from, const char *to) override { return armAfter(FileWriteCalls::rename(from, to), from); }
    int renameNoReplace(const char *from, const char *to) override
    {
        return armAfter(FileWriteCalls::renameNoReplace(from, to), from);
    }
    int fsync(int fd) override
    {
        struct stat st;
        if (m_armed && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            m_armed = false;
            errno = EIO;
            return -1;
        }
        return FileWriteCalls::fsync(fd);
    }

private:
    static bool isCopyTemporary(const char *path)
    {
        const QByteArray p(path);
        return p.contains("/.evrin-new-") && p.contains("d.log.");
    }
    int armAfter(int result, const char *from)
    {
        if (!m_failWrites && result == 0 && isCopyTemporary(from))
            m_armed = true;
        return result;
    }
    const bool m_failWrites;
    std::atomic<int> m_copyFd{-1};
    std::atomic<bool> m_armed{false};
};

} // namespace

// Only the raw-log copy failed: the message names it where it stands, in the
// recording's folder (never the hidden folder it was written in), and says
// what is true: there whole, the disk's error named, or not written.
TEST_F(CanTraceTest, AFailedRawLogCopyIsNamedWhereItStandsAndAsItIs)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 150}});
    auto w = startWithUis();
    MessageBoxCloser boxes;
    w->plotView()->openRecordInPlot(record);
    const QString out = recordings.path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(out));
    ui.files.append({out + QStringLiteral("/trace.asc")});
    MainWindowProbe::ui(*w)->actionExportASC->trigger();
    ASSERT_TRUE(QFileInfo::exists(out + QStringLiteral("/trace.dbc")));
    QAction *autoLog = MainWindowProbe::ui(*w)->actionCompress;
    if (!autoLog->isChecked())
        autoLog->trigger();
    ASSERT_TRUE(autoLog->isChecked());
    ui.yes = true;

    const auto importInto = [&](const QString &folder) {
        MainWindowProbe::ui(*w)->actionImportASCFile->trigger();
        AscImportProbe::channelIndex(*w) = 0;
        ui.files.append({out + QStringLiteral("/trace.dbc")});
        AscImportProbe::addDbc(*w);
        choose(*w, {"Ch0", "Ch1"});
        ui.files.append({out + QStringLiteral("/trace.asc")});
        AscImportProbe::addAsc(*w);
        ui.folders.append(folder);
        w->canTools()->outputASCImportClicked();
        importUi.shown.clear();
        AscImportProbe::start(*w)->click();
        return waitForImportEnd(*w);
    };

    struct Case
    {
        const char *name;
        bool earlier;    // over an earlier recording: the copy is written in a hidden folder
        bool failWrites; // else its folder's sync fails after its rename
    };
    const Case cases[] = {
        {"in place, into an empty folder", false, false},
        {"in place, over an earlier recording", true, false},
        {"not written, over an earlier recording", true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = recordings.path() + QStringLiteral("/copy%1").arg(n++);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.earlier)
            ASSERT_TRUE(importInto(folder));
        const QString copy = folder + QStringLiteral("/traced.log");
        {
            RawLogCopyFault fault(c.failWrites);
            ASSERT_TRUE(importInto(folder));
        }
        const auto messages = importUi.of(QStringLiteral("message"));
        ASSERT_EQ(messages.size(), 1);
        const QString text = messages[0].text;
        EXPECT_EQ(messages[0].start, "warning");
        EXPECT_TRUE(text.startsWith(translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_INFO_MSG")))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(".evrin-"))) << text.toStdString();
        if (c.failWrites) {
            EXPECT_TRUE(text.contains(translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_ASC_RAW_LOG_FAILED"))
                                          .arg(QDir::toNativeSeparators(copy))))
                << text.toStdString();
            EXPECT_TRUE(text.contains(qt_error_string(ENOSPC))) << text.toStdString();
            EXPECT_FALSE(QFileInfo::exists(copy));
        } else {
            EXPECT_TRUE(text.endsWith(translateText(QStringLiteral("Tk:Evrin-Viewer:IMPORT_ASC_RAW_LOG_DISK_ERROR"))
                                          .arg(QDir::toNativeSeparators(copy), qt_error_string(EIO) + " (fsync of the folder)")))
                << text.toStdString();
            EXPECT_TRUE(recording::isRawLogCopy(copy));
            EXPECT_TRUE(testutil::readFile(copy).size() > 1000);
        }
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Record.dat")));
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".evrin-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}
