/*
 * Exercises the main window's explorer dock through the form's actions and reads its state through
 * MainWindowHelpProbe. The fixture builds a temporary tree holding rec/sub and card, puts the
 * chosen folder into the shipped settings as ExplorerPath, and then starts and shows the window.
 * The tree's model is an ExplorerOrder over a QDirModel, so the helpers map a tree index back to a
 * path through that order. The tests cover opening once and reopening, the enabled state of the
 * refresh and prepare-SD actions, remembering a clicked folder across runs, refresh, the prepared
 * card, and help mode.
 */
#include "help_probe.h"

#include "app/mainwindow_explorerorder.h"

#include <QAction>
#include <QDirModel>
#include <QTest>

namespace {

// The tree shows the directory model through the explorer's order.
ExplorerOrder *orderOf(QTreeView *view)
{
    // qobject_cast returns null when the view's model is not an ExplorerOrder; currentPath
    // dereferences the result without a check, so it relies on the explorer always installing that
    // order.
    return qobject_cast<ExplorerOrder *>(view->model());
}

QAction *formAction(MainWindow &w, const char *name)
{
    // Looks the action up by object name. Callers call through the pointer directly, so a missing
    // action ends the test with a crash rather than a failed expectation.
    return w.findChild<QAction *>(QLatin1String(name));
}

int liveExplorerDocks(MainWindow &w)
{
    // Closed docks still count until their deferred deletion runs, which is why the reopen test
    // flushes DeferredDelete before calling this.
    return w.findChildren<QDockWidget *>(QStringLiteral("explorerDock")).size();
}

QString currentPath(MainWindow &w)
{
    QTreeView *tree = MainWindowHelpProbe::explorerTree(w);
    // An empty string covers both an unopened explorer (no tree) and a tree with no current item,
    // such as a remembered folder that no longer exists.
    if (!tree || !tree->currentIndex().isValid())
        return QString();
    // The current index belongs to the order, not to the QDirModel, so the order's filePath has to
    // do the mapping.
    return orderOf(tree)->filePath(tree->currentIndex());
}

} // namespace

// Each test gets its own temporary folder tree and its own settings, and then starts the window
// from them.
class ExplorerTest : public HelpTest
{
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        // Every later path is built on tree.path(), so the test stops here if the temporary folder
        // could not be made.
        ASSERT_TRUE(tree.isValid());
        // mkpath also makes rec, so rec ends up with exactly one child; the refresh test relies on
        // that row count of 1 before it adds "later".
        QDir().mkpath(tree.path() + QStringLiteral("/rec/sub"));
        // Target folder for the prepared-card test; it is a sibling of rec so that showing it is a
        // visible change of the current item.
        QDir().mkpath(tree.path() + QStringLiteral("/card"));
    }
    std::unique_ptr<MainWindow> startAt(const QString &explorerPath)
    {
        // The settings must be written before start(), because the window reads ExplorerPath from
        // them as it starts.
        writeIni(withSetting(shippedIni(), "ExplorerPath", explorerPath.toLatin1().constData()));
        auto w = start();
        // Showing the window lets the visibility checks and the real mouse click in the tree take
        // effect.
        w->show();
        return w;
    }
    // Removed with its contents when the fixture is destroyed, after the window created in each
    // test.
    QTemporaryDir tree;
};

TEST_F(ExplorerTest, OpeningBuildsOneDockAtTheRememberedFolder)
{
    // rec is remembered, so a correctly opened explorer makes rec its current item.
    auto w = startAt(tree.path() + QStringLiteral("/rec"));
    ASSERT_FALSE(w->startupFailed());
    // Before the dock exists, both explorer-dependent actions must be disabled.
    EXPECT_FALSE(formAction(*w, "actionRefreshExplorer")->isEnabled());
    EXPECT_FALSE(formAction(*w, "actionPrepareSD")->isEnabled());

    formAction(*w, "actionOpenExplorer")->trigger();
    QDockWidget *dock = MainWindowHelpProbe::explorerDock(*w);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Explorer"));
    EXPECT_EQ(dock->allowedAreas(), Qt::TopDockWidgetArea);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(MainWindowHelpProbe::explorerOpen(*w));
    EXPECT_TRUE(formAction(*w, "actionRefreshExplorer")->isEnabled());
    EXPECT_TRUE(formAction(*w, "actionPrepareSD")->isEnabled());
    EXPECT_EQ(currentPath(*w), tree.path() + QStringLiteral("/rec"));
    QTreeView *view = MainWindowHelpProbe::explorerTree(*w);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->dragDropMode(), QAbstractItemView::DragDrop);
    ASSERT_NE(orderOf(view), nullptr);
    // The view allows drag and drop, yet the directory model underneath is expected to be
    // read-only.
    EXPECT_TRUE(orderOf(view)->dirModel()->isReadOnly());

    // Again while shown: nothing changes.
    formAction(*w, "actionOpenExplorer")->trigger();
    // A second trigger while the dock is shown must return the same dock object, not a new one.
    EXPECT_EQ(MainWindowHelpProbe::explorerDock(*w), dock);
    EXPECT_EQ(liveExplorerDocks(*w), 1);
}

TEST_F(ExplorerTest, TheActionsFollowTheDockAndAReopenedExplorerReplacesTheOldOne)
{
    auto w = startAt(tree.path());
    ASSERT_FALSE(w->startupFailed());
    formAction(*w, "actionOpenExplorer")->trigger();
    // Closing the dock by itself, without the action, must also mark the explorer closed and
    // disable its two actions.
    MainWindowHelpProbe::explorerDock(*w)->close();
    EXPECT_FALSE(MainWindowHelpProbe::explorerOpen(*w));
    EXPECT_FALSE(formAction(*w, "actionRefreshExplorer")->isEnabled());
    EXPECT_FALSE(formAction(*w, "actionPrepareSD")->isEnabled());

    formAction(*w, "actionOpenExplorer")->trigger();
    // The old dock's deletion is deferred; flushing it first makes a count of 1 prove that the old
    // dock is gone rather than only hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(liveExplorerDocks(*w), 1);
    EXPECT_TRUE(MainWindowHelpProbe::explorerDock(*w)->isVisible());
    EXPECT_TRUE(MainWindowHelpProbe::explorerOpen(*w));
    EXPECT_TRUE(formAction(*w, "actionRefreshExplorer")->isEnabled());
    EXPECT_TRUE(formAction(*w, "actionPrepareSD")->isEnabled());

    // The offline view opened and closed beside it does not take them away.
    formAction(*w, "actionOpenAnalyses")->trigger();
    // Lets the offline plot dock be built before it is looked up by name.
    QApplication::processEvents();
    QDockWidget *offline = w->findChild<QDockWidget *>(QStringLiteral("offlinePlotDock"));
    ASSERT_NE(offline, nullptr);
    // Closing the offline dock disables its own export action, but it must not touch the
    // explorer's actions.
    offline->close();
    QApplication::processEvents();
    EXPECT_FALSE(formAction(*w, "actionExportExcel")->isEnabled());
    EXPECT_TRUE(formAction(*w, "actionRefreshExplorer")->isEnabled());
    EXPECT_TRUE(formAction(*w, "actionPrepareSD")->isEnabled());
}

TEST_F(ExplorerTest, AClickedFolderIsWhereTheExplorerOpensNextTime)
{
    const QString rec = tree.path() + QStringLiteral("/rec");
    {
        auto w = startAt(tree.path());
        ASSERT_FALSE(w->startupFailed());
        formAction(*w, "actionOpenExplorer")->trigger();
        QTreeView *view = MainWindowHelpProbe::explorerTree(*w);
        // Maps the path to an index of the order, which is the model the view shows.
        const QModelIndex index = orderOf(view)->shownIndexOf(rec);
        ASSERT_TRUE(index.isValid());
        // Scrolling first makes sure the row is inside the viewport, so visualRect is not empty.
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        ASSERT_TRUE(rect.isValid());
        // A real click on the viewport goes the same way a user's click would, so the window's own
        // selection handling records the folder.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        EXPECT_EQ(MainWindowHelpProbe::explorerSelectedPath(*w), rec);
        EXPECT_EQ(MainWindowHelpProbe::explorerPath(*w), rec);
        // Closing writes the settings. The block ends the window's life before the settings file
        // is read below.
        w->close();
    }
    EXPECT_EQ(iniValue(QStringLiteral("ExplorerPath")), rec);

    // Plain start() with no startAt, so the folder can only come from what the previous window
    // saved.
    auto w = start();
    w->show();
    formAction(*w, "actionOpenExplorer")->trigger();
    EXPECT_EQ(currentPath(*w), rec);
}

TEST_F(ExplorerTest, AFolderThatIsGoneGivesNoCurrentItem)
{
    // gone is never created, so the model has no index for it; the dock is still built, but no row
    // is made current.
    auto w = startAt(tree.path() + QStringLiteral("/gone"));
    ASSERT_FALSE(w->startupFailed());
    formAction(*w, "actionOpenExplorer")->trigger();
    ASSERT_NE(MainWindowHelpProbe::explorerTree(*w), nullptr);
    EXPECT_FALSE(MainWindowHelpProbe::explorerTree(*w)->currentIndex().isValid());
}

TEST_F(ExplorerTest, RefreshShowsFoldersMadeSinceAndKeepsTheRememberedOne)
{
    const QString later = tree.path() + QStringLiteral("/rec/later");
    auto w = startAt(tree.path() + QStringLiteral("/rec"));
    ASSERT_FALSE(w->startupFailed());
    formAction(*w, "actionOpenExplorer")->trigger();
    QTreeView *view = MainWindowHelpProbe::explorerTree(*w);
    QDirModel *model = orderOf(view)->dirModel();
    // The index is taken from the QDirModel itself, not from the order, to count rec's real
    // children.
    const QModelIndex rec = model->index(tree.path() + QStringLiteral("/rec"));
    ASSERT_EQ(model->rowCount(rec), 1); // "sub"

    // The folder is made after the model has already listed rec, so it can only appear once the
    // model is rebuilt.
    QDir().mkpath(later);
    formAction(*w, "actionRefreshExplorer")->trigger();
    // Refresh replaces the model, so the model is fetched again through the order; the earlier
    // model pointer must not be used after the refresh.
    QDirModel *fresh = orderOf(view)->dirModel();
    EXPECT_EQ(fresh->rowCount(fresh->index(tree.path() + QStringLiteral("/rec"))), 2);
    EXPECT_TRUE(fresh->index(later).isValid());
    EXPECT_EQ(currentPath(*w), tree.path() + QStringLiteral("/rec"));
    // Counting children of the window shows that the replaced model and order were destroyed, not
    // just detached.
    EXPECT_EQ(w->findChildren<QDirModel *>().size(), 1) << "the old model is gone";
    EXPECT_EQ(w->findChildren<ExplorerOrder *>().size(), 1) << "the old order went with it";
}

TEST_F(ExplorerTest, TheCardJustPreparedIsShownUnlessItFollowsAnImport)
{
    const QString card = tree.path() + QStringLiteral("/card");
    auto w = startAt(tree.path() + QStringLiteral("/rec"));
    ASSERT_FALSE(w->startupFailed());

    // Closed explorer: nothing is built, the flag is cleared all the same.
    MainWindowHelpProbe::setSdCard(*w, card, true);
    // With no dock, the update builds nothing but still clears the flag, so a later opening starts
    // clean.
    MainWindowHelpProbe::updateExplorerNow(*w);
    EXPECT_EQ(MainWindowHelpProbe::explorerDock(*w), nullptr);
    EXPECT_FALSE(MainWindowHelpProbe::prepareAfterImport(*w));

    formAction(*w, "actionOpenExplorer")->trigger();
    MainWindowHelpProbe::setSdCard(*w, card, true);
    // With the flag set, the update keeps the remembered folder as the current item and clears the
    // flag.
    MainWindowHelpProbe::updateExplorerNow(*w);
    EXPECT_EQ(currentPath(*w), tree.path() + QStringLiteral("/rec"));
    EXPECT_FALSE(MainWindowHelpProbe::prepareAfterImport(*w));

    // Now the flag is cleared, so the same update selects the card.
    MainWindowHelpProbe::updateExplorerNow(*w);
    EXPECT_EQ(currentPath(*w), card);
    // Showing the card does not change the remembered folder.
    EXPECT_EQ(MainWindowHelpProbe::explorerPath(*w), tree.path() + QStringLiteral("/rec"));
}

TEST_F(ExplorerTest, InHelpModeNeitherExplorerActionWorks)
{
    // Help mode needs the manuals so that it has something to open for each action.
    installManuals();
    auto w = startAt(tree.path());
    ASSERT_FALSE(w->startupFailed());
    // In help mode, triggering an action opens its manual at a fragment named after the action,
    // instead of running it.
    formAction(*w, "actionHelpInfo")->trigger();
    formAction(*w, "actionOpenExplorer")->trigger();
    EXPECT_EQ(MainWindowHelpProbe::explorerDock(*w), nullptr);
    EXPECT_FALSE(MainWindowHelpProbe::explorerOpen(*w));

    // The test expects help mode to end after one manual is opened, so this trigger really opens
    // the explorer; the tree read on the next line depends on that.
    formAction(*w, "actionOpenExplorer")->trigger();
    QAbstractItemModel *model = MainWindowHelpProbe::explorerTree(*w)->model();
    formAction(*w, "actionHelpInfo")->trigger();
    formAction(*w, "actionRefreshExplorer")->trigger();
    // The refresh ran as a help request, so the view keeps the model it had.
    EXPECT_EQ(MainWindowHelpProbe::explorerTree(*w)->model(), model);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("OpenExplorer"));
    EXPECT_EQ(opener.opened[1].fragment(), QStringLiteral("RefreshExplorer"));
}
