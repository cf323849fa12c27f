// The explorer tree read again: by Refresh, which keeps it open and chosen as
// it was, and for a recording whose channels this window's job changed.
#include "plotview_fixture.h"

#include "app/mainwindow_explorerorder.h"

#include <QAction>
#include <QItemSelectionModel>

namespace {

ExplorerOrder *orderOf(QTreeView *view)
{
    return qobject_cast<ExplorerOrder *>(view->model());
}

QModelIndex rowOf(MainWindow &w, const QString &path)
{
    QTreeView *tree = MainWindowProbe::explorerTree(w);
    return orderOf(tree)->shownIndexOf(path);
}

bool expanded(MainWindow &w, const QString &path)
{
    const QModelIndex row = rowOf(w, path);
    return row.isValid() && MainWindowProbe::explorerTree(w)->isExpanded(row);
}

// The names the tree shows under a folder.
QStringList shownNames(MainWindow &w, const QString &folder)
{
    QTreeView *tree = MainWindowProbe::explorerTree(w);
    const QModelIndex parent = rowOf(w, folder);
    QStringList names;
    for (int row = 0; row < tree->model()->rowCount(parent); ++row)
        names << tree->model()->index(row, 0, parent).data().toString();
    return names;
}

} // namespace

class ExplorerRefreshTest : public PlotViewTest
{
protected:
    std::unique_ptr<MainWindow> openExplorerAt(const QString &path)
    {
        auto w = startWithView();
        MainWindowProbe::explorerPath(*w) = path;
        MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
        QApplication::processEvents();
        return w;
    }

    void expand(MainWindow &w, const QString &path)
    {
        const QModelIndex row = rowOf(w, path);
        ASSERT_TRUE(row.isValid()) << path.toStdString();
        MainWindowProbe::explorerTree(w)->expand(row);
    }
};

// The user opened two folders and a recording's, and chose a file in it:
// after Refresh the same folders are open and the same file chosen; a folder
// made meanwhile is listed, one removed is gone.
TEST_F(ExplorerRefreshTest, RefreshKeepsTheOpenFoldersAndTheChoice)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{3, 50}});
    const QString rec = QFileInfo(record).absolutePath();
    const QString a = recordings.path() + QStringLiteral("/a");
    const QString deep = a + QStringLiteral("/b/c");
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QDir().mkpath(recordings.path() + QStringLiteral("/gone/x")));
    auto w = openExplorerAt(recordings.path());
    ASSERT_TRUE(MainWindowProbe::ui(*w)->actionRefreshExplorer->isEnabled());
    QTreeView *tree = MainWindowProbe::explorerTree(*w);
    for (const QString &path : {a, a + QStringLiteral("/b"), rec, recordings.path() + QStringLiteral("/gone")})
        expand(*w, path);
    const QString chosen = rec + QStringLiteral("/Record.dat");
    tree->selectionModel()->setCurrentIndex(rowOf(*w, chosen), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(QDir().mkpath(rec + QStringLiteral("/new")));
    ASSERT_TRUE(QDir(recordings.path() + QStringLiteral("/gone")).removeRecursively());

    MainWindowProbe::ui(*w)->actionRefreshExplorer->trigger();
    QApplication::processEvents();

    tree = MainWindowProbe::explorerTree(*w);
    EXPECT_TRUE(expanded(*w, recordings.path()));
    EXPECT_TRUE(expanded(*w, a));
    EXPECT_TRUE(expanded(*w, a + QStringLiteral("/b")));
    EXPECT_FALSE(expanded(*w, deep)) << "a folder that was closed stays closed";
    EXPECT_TRUE(expanded(*w, rec));
    EXPECT_FALSE(rowOf(*w, recordings.path() + QStringLiteral("/gone")).isValid());
    EXPECT_TRUE(shownNames(*w, rec).contains(QStringLiteral("new")));
    ASSERT_TRUE(tree->currentIndex().isValid());
    EXPECT_EQ(orderOf(tree)->filePath(tree->currentIndex()), chosen);
    const QModelIndexList selected = tree->selectionModel()->selectedRows(0);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(orderOf(tree)->filePath(selected.first()), chosen);
}

// The window deletes a channel with its files: the recording's folder, open
// in the tree, shows its files as they are now without a Refresh, and stays
// open with the file chosen in it.
TEST_F(ExplorerRefreshTest, TheRecordingsFolderFollowsTheWindowsOwnDeletion)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{3, 50}, {13, 50}});
    const QString rec = QFileInfo(record).absolutePath();
    auto w = openExplorerAt(recordings.path());
    expand(*w, rec);
    QTreeView *tree = MainWindowProbe::explorerTree(*w);
    tree->selectionModel()->setCurrentIndex(rowOf(*w, record), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(shownNames(*w, rec).contains(QStringLiteral("CHANNEL_3.0_0")));

    w->plotView()->openRecordInPlot(record);
    settle();
    MessageBoxCloser closer;
    const QString name = QString::fromStdString(WrittenRecording::nameOf(3));
    ASSERT_TRUE(w->plotView()->curveDeletion()->startDeleteFiles({name + " [V]"}, {QStringLiteral("V")}, {name}, {3}));
    DeletionProbe::handler(*w)->setFinishPause(0);
    ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr; }));
    settle();

    ASSERT_FALSE(QFileInfo::exists(rec + QStringLiteral("/CHANNEL_3.0_0")));
    const QStringList names = shownNames(*w, rec);
    EXPECT_FALSE(names.contains(QStringLiteral("CHANNEL_3.0_0"))) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("CHANNEL_13.0_0"))) << names.join(' ').toStdString();
    EXPECT_TRUE(expanded(*w, rec));
    ASSERT_TRUE(tree->currentIndex().isValid());
    EXPECT_EQ(orderOf(tree)->filePath(tree->currentIndex()), record);
}
