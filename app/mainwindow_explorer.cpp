// The file explorer dock.
#include "app/mainwindow.h"
#include "core/sharedprogress.h"
#include "plot/plotview.h"

#include "app/mainwindow_explorerorder.h"
#include "app/mainwindow_form.h"
#include "core/translation.h"
#include "platform/paths.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QVBoxLayout>

// The synchronous directory model: a refresh is done when it returns, so the
// card prepared a moment ago is in the tree at once.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QDirModel>

void MainWindow::createDirModel()
{
    auto *model = new ExplorerDirModel(this);
    model->setReadOnly(true);
    model->setSorting(QDir::DirsFirst | QDir::IgnoreCase | QDir::Name);
    // The view lets go of the old model (and its order) before it is deleted.
    QDirModel *old = m_dirModel;
    m_dirModel = model;
    m_explorerTree->setEnabled(true);
    m_explorerTree->setModel(new ExplorerOrder(model));
    delete old;
}

namespace {

// The tree shows the directory model through its order: rows of the view
// are rows of the order.
ExplorerOrder *orderOf(const QTreeView *tree)
{
    return tree ? qobject_cast<ExplorerOrder *>(tree->model()) : nullptr;
}

QString filePathOf(const QTreeView *tree, const QModelIndex &shown)
{
    const ExplorerOrder *order = orderOf(tree);
    return order && shown.isValid() ? order->filePath(shown) : QString();
}

void refreshTopLevelRows(QDirModel *model)
{
    // The row count is read again after each refresh: a drive may come or go.
    for (int row = 0; row < model->rowCount(); ++row)
        model->refresh(model->index(row, 0));
}

// What the user opened and chose in the tree, by path, so that reading the
// folders again leaves the tree as it was.
struct KeptTree
{
    QStringList expanded; // parents before their children
    QString current;
    bool selected = false;
};

void collectExpanded(const QTreeView *tree, const QModelIndex &parent, QStringList *paths)
{
    const QAbstractItemModel *model = tree->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (!tree->isExpanded(index))
            continue;
        paths->append(filePathOf(tree, index));
        collectExpanded(tree, index, paths);
    }
}

KeptTree keptTree(const QTreeView *tree)
{
    KeptTree kept;
    if (!orderOf(tree))
        return kept;
    collectExpanded(tree, QModelIndex(), &kept.expanded);
    kept.current = filePathOf(tree, tree->currentIndex());
    const QItemSelectionModel *selection = tree->selectionModel();
    kept.selected = selection && selection->isSelected(tree->currentIndex());
    return kept;
}

// A folder gone meanwhile stays closed; the rest open again.
void restoreTree(QTreeView *tree, const KeptTree &kept)
{
    ExplorerOrder *order = orderOf(tree);
    if (!order)
        return;
    for (const QString &path : kept.expanded) {
        const QModelIndex index = order->shownIndexOf(path);
        if (index.isValid())
            tree->expand(index);
    }
    const QModelIndex current = kept.current.isEmpty() ? QModelIndex() : order->shownIndexOf(kept.current);
    if (!current.isValid() || !tree->selectionModel())
        return;
    tree->selectionModel()->setCurrentIndex(current, kept.selected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                                   : QItemSelectionModel::NoUpdate);
    tree->scrollTo(current);
}

} // namespace

bool MainWindow::showInExplorer(const QString &path)
{
    if (!m_explorerTree || !m_dirModel)
        return false;
    ExplorerOrder *order = orderOf(m_explorerTree);
    const QModelIndex index = order ? order->shownIndexOf(platform::nativePath(path)) : QModelIndex();
    if (!index.isValid())
        return false;
    m_explorerTree->expand(index);
    m_explorerTree->scrollTo(index);
    m_explorerTree->setCurrentIndex(index);
    m_explorerTree->resizeColumnToContents(0);
    return true;
}

void MainWindow::on_actionOpenExplorer_triggered()
{
    if (openHelpFile(QStringLiteral("#OpenExplorer")))
        return;
    if (m_explorerState.open)
        return;

    // A dock that the user closed goes with its model and view; a new one is built.
    if (m_explorerDock) {
        m_explorerDock->disconnect(this);
        m_explorerTree->setModel(nullptr);
        m_explorerDock->hide();
        m_explorerDock->deleteLater();
        m_explorerDock = nullptr;
        m_explorerTree = nullptr;
    }
    delete m_dirModel;
    m_dirModel = nullptr;

    m_explorerTree = new QTreeView;
    m_explorerTree->setObjectName(QStringLiteral("explorerTree"));
    createDirModel();

    m_explorerDock = new QDockWidget(translateText("Tk:Evrin-Viewer:EXPLORER"), this);
    m_explorerDock->setObjectName(QStringLiteral("explorerDock"));
    m_explorerDock->setAllowedAreas(Qt::TopDockWidgetArea);
    m_explorerDock->setWidget(m_explorerTree);
    ui->verticalLayout_2->addWidget(m_explorerDock);

    showInExplorer(m_explorerPath);

    m_explorerTree->setDragDropMode(QAbstractItemView::DragDrop);
    m_explorerTree->setDropIndicatorShown(true);
    m_explorerTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_explorerTree->setDragEnabled(true);
    m_explorerTree->setAcceptDrops(true);

    connect(m_explorerTree, &QTreeView::clicked, this, &MainWindow::on_oneClickTree_triggered);
    connect(m_explorerTree, &QTreeView::doubleClicked, this, &MainWindow::on_actionTree_triggered);
    connect(m_explorerTree, &QTreeView::expanded, this, &MainWindow::on_expand_triggered);
    connect(m_explorerDock, &QDockWidget::visibilityChanged, this, &MainWindow::explorerClosed);

    // Shown now, not at the layout's next pass, so that it is there when the slot returns.
    m_explorerDock->show();
    m_explorerState.open = true;
    ui->actionPrepareSD->setEnabled(true);
    ui->actionRefreshExplorer->setEnabled(true);
}

void MainWindow::on_actionRefreshExplorer_triggered()
{
    if (openHelpFile(QStringLiteral("#RefreshExplorer")))
        return;
    if (!m_explorerTree)
        return;
    // Everything is read anew, and the tree stays open where it was.
    const KeptTree kept = keptTree(m_explorerTree);
    createDirModel();
    refreshExplorerTree();
    restoreTree(m_explorerTree, kept);
    if (kept.current.isEmpty())
        showInExplorer(m_explorerPath);
    m_explorerTree->resizeColumnToContents(0);
}

void MainWindow::refreshExplorerTree()
{
    if (!m_dirModel || !m_explorerTree)
        return;
    const KeptTree kept = keptTree(m_explorerTree);
    refreshTopLevelRows(m_dirModel);
    QAbstractItemModel *shown = m_explorerTree->model();
    m_explorerTree->setModel(nullptr);
    m_explorerTree->setModel(shown);
    restoreTree(m_explorerTree, kept);
}

void MainWindow::refreshExplorerFolder(const QString &folder)
{
    if (!m_explorerState.open || !m_dirModel || !m_explorerTree || folder.isEmpty())
        return;
    ExplorerOrder *order = orderOf(m_explorerTree);
    if (!order)
        return;
    const QModelIndex shown = order->shownIndexOf(platform::nativePath(folder));
    if (!shown.isValid())
        return;
    const KeptTree kept = keptTree(m_explorerTree);
    m_dirModel->refresh(order->mapToSource(shown));
    restoreTree(m_explorerTree, kept);
}

QString MainWindow::explorerShownPath() const
{
    if (!m_explorerTree || !m_dirModel)
        return QString();
    if (QItemSelectionModel *selection = m_explorerTree->selectionModel()) {
        const QModelIndexList shown = selection->selectedRows(0);
        if (!shown.isEmpty())
            return filePathOf(m_explorerTree, shown.first());
    }
    return filePathOf(m_explorerTree, m_explorerTree->currentIndex());
}

void MainWindow::on_oneClickTree_triggered(const QModelIndex &index)
{
    if (!m_dirModel || !index.isValid())
        return;
    m_explorerState.selectedPath = filePathOf(m_explorerTree, index);
    m_explorerPath = m_explorerState.selectedPath;
}

void MainWindow::on_actionTree_triggered()
{
    if (!m_explorerTree || !m_dirModel || !m_explorerTree->selectionModel())
        return;
    for (const QModelIndex &index : m_explorerTree->selectionModel()->selectedIndexes()) {
        if (index.column() == 0 && index.row() >= 0)
            m_plotView->openFromExplorer(filePathOf(m_explorerTree, index));
    }
}

void MainWindow::on_expand_triggered(const QModelIndex &)
{
    if (m_explorerTree)
        m_explorerTree->resizeColumnToContents(0);
}

void MainWindow::explorerClosed(bool visible)
{
    // The actions follow the dock both ways, whatever hid or showed it.
    m_explorerState.open = visible;
    ui->actionPrepareSD->setEnabled(visible);
    ui->actionRefreshExplorer->setEnabled(visible);
}

void MainWindow::updateExplorerNow(const QString &drive)
{
    if (m_explorerState.open && m_dirModel && m_explorerTree) {
        refreshExplorerTree();
        showInExplorer(drive);
    }
}

QT_WARNING_POP
