// Opening what the explorer shows: a recording found by its index among the
// user's own files, a folder an import left without its index, the order of
// the listing, and a double-click before the offline view is open.
#include "plotview_fixture.h"

#include "app/mainwindow_explorerorder.h"
#include "platform/filereplace.h"
#include "recording/output/recordingswap.h"

#include <QTreeView>

#include <cerrno>

namespace {

using P = PlotViewProbe;

// Highlights path in the explorer, as a click does, then File > Offline Analysis.
void offlineAnalysisOn(MainWindow &w, const QString &path)
{
    ASSERT_TRUE(w.showInExplorer(path));
    QTreeView *tree = MainWindowProbe::explorerTree(w);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->currentIndex()).center());
    MainWindowProbe::ui(w)->actionOpenAnalyses->trigger();
}

// The names the explorer lists directly below folder, in its order.
QStringList listedBelow(MainWindow &w, const QString &folder)
{
    QStringList names;
    if (!w.showInExplorer(folder))
        return names;
    QTreeView *tree = MainWindowProbe::explorerTree(w);
    const QModelIndex parent = tree->currentIndex();
    for (int row = 0; row < tree->model()->rowCount(parent); ++row)
        names << tree->model()->index(row, 0, parent).data().toString();
    return names;
}

QString recordFileOf(const QString &record)
{
    return QFileInfo(record).absoluteFilePath();
}

} // namespace

// The first "*.dat" of the listing used to be taken for the index: a user's
// file beside "Record.dat" made the double-click do nothing.
TEST_F(PlotViewTest, ARecordingOpensByItsIndexBesideTheUsersOwnDatFiles)
{
    const QString first = makeRecording(QStringLiteral("first"), {{0, 300}});
    const QString second = makeRecording(QStringLiteral("second"), {{0, 300}, {1, 300}});
    const QString firstFolder = QFileInfo(first).absolutePath();
    const QString secondFolder = QFileInfo(second).absolutePath();
    ASSERT_TRUE(testutil::writeFile(firstFolder + QStringLiteral("/aaa.dat"), "mine"));
    ASSERT_TRUE(testutil::writeFile(secondFolder + QStringLiteral("/aaa.dat"), "mine"));
    ASSERT_TRUE(testutil::writeFile(secondFolder + QStringLiteral("/zzz.DAT"), "mine"));
    auto w = start();
    w->show();
    MessageBoxCloser closer;
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();

    // The view closed: it opens with the recording.
    doubleClickInExplorer(*w, firstFolder);
    settle();
    ASSERT_TRUE(P::offlineOpen(*w));
    EXPECT_EQ(P::curveCount(*w), 1);
    EXPECT_EQ(w->openRecording()->folder().indexFile(), recordFileOf(first));

    // The view open: the next recording replaces the one shown.
    doubleClickInExplorer(*w, secondFolder);
    settle();
    EXPECT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(w->openRecording()->folder().indexFile(), recordFileOf(second));
    EXPECT_EQ(MainWindowProbe::explorerPath(*w), secondFolder);
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join(QLatin1Char('\n')).toStdString();
    // The user's files are left as they were.
    EXPECT_EQ(testutil::readFile(secondFolder + QStringLiteral("/zzz.DAT")), QByteArray("mine"));
}

// A double-click before File > Offline Analysis: a recording (its folder or
// its index) opens the view with it; anything else leaves the view closed,
// with a hint for a file and a note for a folder of the older format.
TEST_F(PlotViewTest, ADoubleClickBeforeOfflineAnalysisOpensTheViewOnlyForARecording)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString folder = QFileInfo(record).absolutePath();
    const QString plainFolder = recordings.path() + QStringLiteral("/photos");
    const QString registry = recordings.path() + QStringLiteral("/settings");
    const QString old = recordings.path() + QStringLiteral("/old");
    for (const QString &made : {plainFolder, registry, old})
        ASSERT_TRUE(QDir().mkpath(made));
    ASSERT_TRUE(testutil::writeFile(plainFolder + QStringLiteral("/a.txt"), "x"));
    // A registry export is no recording of the older format; its index is.
    ASSERT_TRUE(testutil::writeFile(registry + QStringLiteral("/backup.reg"), "x"));
    ASSERT_TRUE(testutil::writeFile(old + QStringLiteral("/record.reg"), "x"));
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/notes.txt"), "x"));

    struct Case
    {
        const char *what;
        QString path;
        bool opens;
        const char *message; // key of the one message, or none
    };
    const Case cases[] = {
        {"recording folder", folder, true, nullptr},
        {"its index file", record, true, nullptr},
        {"a file of the user's", folder + QStringLiteral("/notes.txt"), false, "Tk:Evrin-Viewer:OPEN_PLOT_INFO"},
        {"a folder of no recording", plainFolder, false, nullptr},
        {"a registry export", registry, false, nullptr},
        {"a recording of the older format", old, false, "Tk:Evrin-Viewer:IMPORT_REG_INFO"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto w = start();
        w->show();
        MessageBoxCloser closer;
        MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
        doubleClickInExplorer(*w, c.path);
        settle();
        if (c.message)
            ASSERT_TRUE(waitFor([&] { return !closer.seen.isEmpty(); }, 120000));
        ASSERT_EQ(closer.seen.size(), c.message ? 1 : 0) << closer.seen.join(QLatin1Char('\n')).toStdString();
        if (c.message)
            EXPECT_TRUE(closer.seen[0].contains(translateText(QLatin1String(c.message))))
                << closer.seen[0].toStdString();
        EXPECT_EQ(P::offlineOpen(*w), c.opens);
        if (!c.opens)
            continue;
        ASSERT_NE(P::dock(*w), nullptr);
        EXPECT_TRUE(P::dock(*w)->isVisible());
        EXPECT_EQ(P::curveCount(*w), 2);
        EXPECT_EQ(w->openRecording()->folder().indexFile(), recordFileOf(record));
        EXPECT_EQ(P::plot(*w)->title().text(), QStringLiteral("rec"));
        EXPECT_EQ(MainWindowProbe::explorerPath(*w), folder);
        EXPECT_TRUE(MainWindowProbe::ui(*w)->actionChangeXScale->isEnabled());
        // Offline Analysis now finds the view open and changes nothing.
        evplot::QwtPlot *plot = P::plot(*w);
        MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
        settle();
        EXPECT_EQ(P::plot(*w), plot);
        EXPECT_EQ(P::curveCount(*w), 2);
    }
}

// Files of a recording but no "Record.dat" (an import stopped half way),
// beside a ".dat" of the user's: every way of opening the folder says so in
// the same words, naming the folder, and leaves an empty view that is not
// titled with the recording shown before.
TEST_F(PlotViewTest, AnInterruptedImportIsSaidAlikeByDoubleClickAndByOfflineAnalysis)
{
    const QString previous = makeRecording(QStringLiteral("previous"), {{0, 300}});
    const QString half = recordings.path() + QStringLiteral("/half");
    ASSERT_TRUE(QDir().mkpath(half));
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/Dict.lib"),
                                    "CHANNEL_0.0_0\t1\t2\r\nCHANNEL_0.0_1\t3\t4\r\n"));
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/CHANNEL_0.0_0"), "1\t2\t3\r\n"));
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/CHANNEL_0.0_1"), "3\t4\t5\r\n"));
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/aaa.dat"), "mine"));
    enum Way { OfflineAnalysis, DoubleClickViewClosed, DoubleClickViewOpen };
    QStringList said;
    for (Way way : {OfflineAnalysis, DoubleClickViewClosed, DoubleClickViewOpen}) {
        SCOPED_TRACE(int(way));
        auto w = start();
        w->show();
        w->resize(1400, 900);
        MessageBoxCloser closer;
        MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
        // Another recording was shown before: its title must not stay.
        doubleClickInExplorer(*w, QFileInfo(previous).absolutePath());
        settle();
        ASSERT_EQ(P::curveCount(*w), 1);
        if (way != DoubleClickViewOpen) {
            P::dock(*w)->close();
            settle();
            ASSERT_FALSE(P::offlineOpen(*w));
        }
        if (way == OfflineAnalysis)
            offlineAnalysisOn(*w, half);
        else
            doubleClickInExplorer(*w, half);
        settle();
        ASSERT_EQ(closer.seen.size(), 1) << closer.seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(closer.seen[0].contains(translateText("Tk:Evrin-Viewer:RECORDING_INTERRUPTED")));
        EXPECT_TRUE(closer.seen[0].contains(QDir::toNativeSeparators(half)));
        said << closer.seen[0];

        EXPECT_TRUE(P::offlineOpen(*w));
        ASSERT_NE(P::dock(*w), nullptr);
        EXPECT_TRUE(P::dock(*w)->isVisible());
        EXPECT_EQ(P::curveCount(*w), 0);
        // The window's language is loaded by now.
        const QString emptyTitle = translateText("Tk:Evrin-Viewer:MENU_FILE_OFFLINE");
        EXPECT_EQ(P::plot(*w)->title().text(), emptyTitle);
        EXPECT_EQ(P::dock(*w)->windowTitle(), emptyTitle);
        EXPECT_EQ(w->plotView()->graphicName(), emptyTitle);
        EXPECT_TRUE(MainWindowProbe::ui(*w)->actionRefreshExplorer->isEnabled());
        EXPECT_FALSE(MainWindowProbe::ui(*w)->actionChangeXScale->isEnabled());
        // What is there stays for the import to be done again.
        for (const char *name : {"Dict.lib", "CHANNEL_0.0_0", "CHANNEL_0.0_1", "aaa.dat"})
            EXPECT_TRUE(QFile::exists(half + QLatin1Char('/') + QLatin1String(name))) << name;
        EXPECT_FALSE(QFile::exists(half + QStringLiteral("/Record.dat")));
    }
    ASSERT_EQ(said.size(), 3);
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(said[2], said[0]);
}

// File > Offline Analysis on a folder that holds no recording, after one was
// shown: the empty view carries no title of that recording.
TEST_F(PlotViewTest, OfflineAnalysisOnAFolderOfNoRecordingGivesAnUntitledEmptyView)
{
    const QString previous = makeRecording(QStringLiteral("previous"), {{0, 300}});
    auto w = start();
    w->show();
    MessageBoxCloser closer;
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    offlineAnalysisOn(*w, QFileInfo(previous).absolutePath());
    settle();
    ASSERT_EQ(P::curveCount(*w), 1);
    P::dock(*w)->close();
    settle();

    offlineAnalysisOn(*w, recordings.path());
    settle();
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(P::offlineOpen(*w));
    EXPECT_EQ(P::curveCount(*w), 0);
    EXPECT_EQ(P::plot(*w)->title().text(), translateText("Tk:Evrin-Viewer:MENU_FILE_OFFLINE"));
    EXPECT_EQ(P::dock(*w)->windowTitle(), translateText("Tk:Evrin-Viewer:MENU_FILE_OFFLINE"));
}

TEST_F(PlotViewTest, TheExplorerListsPartFilesAndFoldersInNaturalOrder)
{
    const QString folder = recordings.path() + QStringLiteral("/parts");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *sub : {"run10", "Run2", "run1"})
        ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub)));
    QStringList parts;
    for (int part = 0; part <= 11; ++part)
        parts << QStringLiteral("CHANNEL_0.0_%1").arg(part);
    parts << QStringLiteral("CHANNEL_0.1_0") << QStringLiteral("CHANNEL_2.0_0") << QStringLiteral("CHANNEL_10.0_0");
    for (const QString &name : parts + QStringList{QStringLiteral("Dict.lib"), QStringLiteral("Record.dat")})
        ASSERT_TRUE(testutil::writeFile(folder + QLatin1Char('/') + name, "x"));

    auto w = start();
    w->show();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    QStringList folders{QStringLiteral("run1"), QStringLiteral("Run2"), QStringLiteral("run10")};
    const QStringList index{QStringLiteral("Dict.lib"), QStringLiteral("Record.dat")};
    EXPECT_EQ(listedBelow(*w, folder), folders + parts + index);

    // A folder made since its parent was listed is shown in its place
    // without a refresh, and the row selected before stays sound.
    ASSERT_TRUE(w->showInExplorer(folder + QStringLiteral("/CHANNEL_0.0_3")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/run3")));
    ASSERT_TRUE(w->showInExplorer(folder + QStringLiteral("/run3")));
    QTreeView *tree = MainWindowProbe::explorerTree(*w);
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("run3"));
    EXPECT_EQ(tree->currentIndex().parent().data().toString(), QStringLiteral("parts"));
    folders.insert(2, QStringLiteral("run3"));
    EXPECT_EQ(listedBelow(*w, folder), folders + parts + index);
    // Hidden folders are not listed: each level is added on its own.
    ASSERT_TRUE(w->showInExplorer(folder + QStringLiteral("/CHANNEL_0.0_3")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.hidden/.inner")));
    ASSERT_TRUE(w->showInExplorer(folder + QStringLiteral("/.hidden/.inner")));
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral(".inner"));
    ASSERT_TRUE(w->showInExplorer(folder + QStringLiteral("/CHANNEL_0.0_3")));
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("CHANNEL_0.0_3"));
    EXPECT_EQ(listedBelow(*w, folder), QStringList{QStringLiteral(".hidden")} + folders + parts + index);

    // A part written since takes its place after a refresh; the hidden folder
    // the user opened stays open.
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/CHANNEL_0.0_12"), "x"));
    MainWindowProbe::ui(*w)->actionRefreshExplorer->trigger();
    parts.insert(12, QStringLiteral("CHANNEL_0.0_12"));
    EXPECT_EQ(listedBelow(*w, folder), QStringList{QStringLiteral(".hidden")} + folders + parts + index);
}

TEST(NaturalNameCompare, OrdersNumbersByValueAndLettersWithoutCase)
{
    struct Case
    {
        const char *a, *b;
        int order; // of a against b
    };
    const Case cases[] = {
        {"CHANNEL_0.0_2", "CHANNEL_0.0_10", -1},
        {"CHANNEL_2.0_0", "CHANNEL_10.0_0", -1},
        {"CHANNEL_0.0_9", "CHANNEL_0.1_0", -1},
        {"a10b2", "a10b10", -1},
        {"x", "x1", -1},
        {"x9", "x10", -1},
        // Beyond 64 bits, still by value.
        {"p99999999999999999999999", "p100000000000000000000000", -1},
        {"record", "Run", -1},
        {"\xc4"
         "1",
         "\xe4"
         "2",
         -1}, // Ä and ä are one letter
        {"ab1", "abc", -1},
        // Equal as a reader sees them: still a fixed order.
        {"x_007", "x_7", -1},
        {"File", "file", -1},
        {"same", "same", 0},
        {"", "a", -1},
    };
    for (const Case &c : cases) {
        const QString a = QString::fromLatin1(c.a), b = QString::fromLatin1(c.b);
        SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
        const int ab = naturalNameCompare(a, b), ba = naturalNameCompare(b, a);
        EXPECT_EQ((ab > 0) - (ab < 0), c.order);
        EXPECT_EQ((ba > 0) - (ba < 0), -c.order);
    }
}

// An import killed while it replaced a recording leaves the folder with no
// file of either recording in sight (the earlier files moved aside, the new
// ones not yet in): opening the folder completes the replacement and says so.
TEST_F(PlotViewTest, AReplacementKilledHalfWayIsCompletedWhenTheFolderIsOpened)
{
    const QString folder = QFileInfo(makeRecording(QStringLiteral("rec"), {{3, 200}})).absolutePath();
    // The earlier files aside, as the swap moves them, and nothing of the new one in.
    const QString swap = swapFolderWith(folder, {{5, 300}, {6, 300}});
    ASSERT_FALSE(swap.isEmpty());
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QDir().rename(folder + QLatin1Char('/') + name, swap + QStringLiteral("/.earlier/") + name));
    ASSERT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    auto w = start();
    w->show();
    MessageBoxCloser closer;
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    doubleClickInExplorer(*w, folder);
    settle();
    ASSERT_EQ(closer.seen.size(), 1) << closer.seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(closer.seen[0].contains(translateText("Tk:Evrin-Viewer:RECORDING_SETTLED_FORWARD")));
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(PlotViewProbe::table(*w).channel(0), 5);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The same folder while no rename in it succeeds: opening says the
// replacement can go neither way, with the system's reason and the hidden
// folder that holds the files, and that the recording cannot be shown; it
// neither calls that folder a leftover nor asks for an import into the folder.
TEST_F(PlotViewTest, AReplacementThatCannotBeSettledIsNamedAndKept)
{
    const QString folder = QFileInfo(makeRecording(QStringLiteral("rec"), {{3, 200}})).absolutePath();
    const QString swap = swapFolderWith(folder, {{5, 300}, {6, 300}});
    ASSERT_FALSE(swap.isEmpty());
    // The earlier index is out, the rest of the earlier files still in.
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("/Record.dat"), swap + QStringLiteral("/.earlier/Record.dat")));
    const QStringList before = QDir(folder).entryList(QDir::Files);
    ASSERT_FALSE(before.isEmpty());

    struct RenamesFailIn : platform::FileWriteCalls
    {
        QByteArray folder;
        int rename(const char *from, const char *to) override
        {
            if (QByteArray(from).startsWith(folder)) {
                errno = EIO;
                return -1;
            }
            return FileWriteCalls::rename(from, to);
        }
    } renames;
    renames.folder = QFile::encodeName(folder + QLatin1Char('/'));
    platform::setFileWriteCalls(&renames);

    auto w = start();
    w->show();
    MessageBoxCloser closer;
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    doubleClickInExplorer(*w, folder);
    settle();
    platform::setFileWriteCalls(nullptr);
    const QString all = closer.seen.join(QLatin1Char('\n'));
    ASSERT_EQ(closer.seen.size(), 2) << all.toStdString();
    const QString stuck = translateText("Tk:Evrin-Viewer:RECORDING_SETTLED_STUCK")
                              .arg(folder + QLatin1Char('/') + before.first() + QStringLiteral(": ")
                                       + qt_error_string(EIO),
                                   swap);
    EXPECT_TRUE(closer.seen[0].contains(stuck)) << all.toStdString();
    EXPECT_TRUE(closer.seen[1].contains(translateText("Tk:Evrin-Viewer:RECORDING_SWAP_UNSETTLED"))) << all.toStdString();
    for (const char *wrong : {"Tk:Evrin-Viewer:RECORDING_LEFTOVERS", "Tk:Evrin-Viewer:RECORDING_INTERRUPTED"})
        EXPECT_FALSE(all.contains(translateText(wrong))) << wrong;
    EXPECT_EQ(P::curveCount(*w), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    EXPECT_TRUE(QFileInfo::exists(swap + QStringLiteral("/Record.dat")));
    EXPECT_TRUE(QFileInfo::exists(swap + QStringLiteral("/.earlier/Record.dat")));
}
