// The set-up dialog of the CAN trace import: DBC files per channel, signals,
// trace files and destination, handed to the import worker's trace job.
#include "can/cantools.h"

#include "can/dbcsignaltable.h"
#include "plot/plotview.h"
#include "recording/ui/importflow.h"
#include "can/canui.h"
#include "core/runningworkers.h"
#include "core/translation.h"
#include "recording/import/clogobj.h"
#include "recording/import/importdestination.h"
#include "recording/ui/recordingchange.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Where the chosen list keeps an entry's signal.
constexpr int kSignalMessageRole = Qt::UserRole;
// The chosen list stores an entry's message id under the first role and its signal name under the
// second. Entries without a name fall back to their text.
constexpr int kSignalNameRole = Qt::UserRole + 1;

// The import job keeps at most this many signals.
constexpr int kMaxTraceSignals = 32;

// Steps of the DBC reading's bar, whatever the files' size.
constexpr int kDbcProgressSteps = 1000;

// The channel of a chosen entry ("CAN2 - ..." is 1); -1 for no entry of the list's form.
int entryChannel(const QString &text)
{
    const int split = text.indexOf(QStringLiteral(" - "));
    if (split < 1)
        return -1;
    // Example: "CAN2 - Engine.Rpm" has split 4, and the character at 3 is '2', giving 1. Any other
    // character gives 0. A text with " - " missing or at its start gives -1.
    return text.at(split - 1) == QLatin1Char('2') ? 1 : 0;
}

// The name of an entry's signal.
QString entryName(const QListWidgetItem *item)
{
    const QString text = item->text();
    // Example: "CAN1 - Rpm" with no stored name gives the text from index 4 + 3, "Rpm". A stored
    // name is preferred because the entry's label can carry more than the name.
    return item->data(kSignalNameRole).isValid() ? item->data(kSignalNameRole).toString()
                                                 : text.mid(text.indexOf(QStringLiteral(" - ")) + 3);
}

} // namespace

// Builds a new Import ASC dialog each time: any earlier one is deleted and both channels' DBC
// lists are emptied. Only the remembered paths carry over, and the dialog deletes itself when
// closed.
void CanTools::on_actionImportASCFile_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ImportASC")))
        return;
    if (m_importASCDialog)
        m_importASCDialog->deleteLater();
    auto *dialog = new QDialog(m_context.window, Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_importASCDialog = dialog;
    m_importASCDestEdit = new QLineEdit(m_importASCDestPath);
    // The destination can be set only through the folder button.
    m_importASCDestEdit->setEnabled(false);

    m_importASCSignalTable = new QTableView;
    m_importASCSignalModel = new DbcSignalTableModel(
        {QStringLiteral("CAN Id"), tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_1"), tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_2"),
         tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_3"), tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_4")},
        m_importASCSignalTable);
    m_importASCSignalTable->setModel(m_importASCSignalModel);
    m_importASCSignalTable->verticalHeader()->hide();
    m_importASCSignalTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // MultiSelection makes each click toggle a row, so several signals can be added in one step.
    m_importASCSignalTable->setSelectionMode(QAbstractItemView::MultiSelection);
    m_importASCSignalTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_importASCSelectedList = new QListWidget;
    // Entries can be dragged into a new order; the start hands signals over in this order.
    m_importASCSelectedList->setDragDropMode(QAbstractItemView::InternalMove);
    m_importASCFileList = new QListWidget;
    // Trace files can be reordered too. The first one in the list is given to the worker when it
    // is created.
    m_importASCFileList->setDragDropMode(QAbstractItemView::InternalMove);
    m_importASCFileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_importASCFileList, &QWidget::customContextMenuRequested, this,
            &CanTools::onCustomContextMenuRequestedASCList);

    m_importASCDBCSignals[0].clear();
    m_importASCDBCSignals[1].clear();
    // The per-channel state is reset here. It is later set by the tree's context menu and read by
    // the add and remove actions.
    m_importASCDBCItemToRemove = nullptr;
    m_importASCChannel = 0;
    m_importASCDBCTree = new QTreeWidget;
    m_importASCDBCTree->setHeaderLabel(QStringLiteral("CAN"));
    m_importASCDBCTree->setSortingEnabled(false);
    m_importASCDBCTree->header()->setSortIndicatorShown(false);
    m_importASCDBCTree->header()->setSectionsClickable(true);
    m_importASCDBCTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_importASCChannelItems[0] = new QTreeWidgetItem(m_importASCDBCTree, {tk("Tk:Evrin-Viewer:IMPORT_ASC_CHANNEL_1")});
    // The two channel nodes stand for indexes 0 and 1 of m_importASCDBCSignals. Their children
    // match that channel's lists one for one, in order.
    m_importASCChannelItems[1] = new QTreeWidgetItem(m_importASCDBCTree, {tk("Tk:Evrin-Viewer:IMPORT_ASC_CHANNEL_2")});
    m_importASCDBCTree->setStyleSheet(QStringLiteral(
        "QTreeView::branch:has-siblings:!adjoins-item { border-image: url(:/img/img/vline.png) 0; }"
        "QTreeView::branch:has-siblings:adjoins-item { border-image: url(:/img/img/branch-more.png) 0; }"
        "QTreeView::branch:!has-children:!has-siblings:adjoins-item { border-image: url(:/img/img/branch-end.png) 0; }"
        "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings"
        " { border-image: none; image: url(:/img/img/branch-closed.png); }"
        "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings"
        " { border-image: none; image: url(:/img/img/branch_open.png); }"));
    connect(m_importASCDBCTree, &QWidget::customContextMenuRequested, this, &CanTools::onCustomContextMenuRequested);
    connect(m_importASCDBCTree, &QTreeWidget::itemDoubleClicked, this, &CanTools::doubleClickedOnTreeMenu);

    auto *folderButton = new QPushButton(tk("Tk:All:BUTTON_CHOOSE_FOLDER"));
    folderButton->setFixedWidth(132);
    QFont bold = folderButton->font();
    bold.setWeight(75);
    folderButton->setFont(bold);
    connect(folderButton, &QPushButton::clicked, this, &CanTools::outputASCImportClicked);
    m_importASCAddButton = new QPushButton(m_form.actionIcon({"go-next", "arrow-right"}, "add_right.png"), QString());
    m_importASCRemoveButton = new QPushButton(m_form.actionIcon({"go-previous", "arrow-left"}, "remove.png"), QString());
    m_importASCAddButton->setToolTip(tk("Tk:Evrin-Viewer:IMPORT_ASC_ADD_SIGNAL"));
    m_importASCRemoveButton->setToolTip(tk("Tk:Evrin-Viewer:IMPORT_ASC_REMOVE_SIGNAL"));
    for (QPushButton *b : {m_importASCAddButton, m_importASCRemoveButton}) {
        b->setIconSize(QSize(48, 48));
        // Both buttons stay off until a DBC file's signals are shown in the table.
        b->setEnabled(false);
    }
    connect(m_importASCAddButton, &QPushButton::clicked, this, &CanTools::addSignalToListClicked);
    connect(m_importASCRemoveButton, &QPushButton::clicked, this, &CanTools::removeSignalClicked);
    m_importASCStartButton = new QPushButton(m_form.actionIcon({"media-playback-start"}, "start.png"),
                                             tk("Tk:Evrin-Viewer:IMPORT_ASC_START"));
    m_importASCStartButton->setIconSize(QSize(32, 32));
    m_importASCStartButton->setMinimumSize(132, 48);
    m_importASCStartButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_importASCStartButton, &QPushButton::clicked, this, &CanTools::startASCImportClicked);

    // Wraps one or two widgets in a group box, stacked vertically unless told otherwise.
    const auto boxed = [](const QString &title, QWidget *a, QWidget *b = nullptr, bool vertical = true) {
        auto *group = new QGroupBox(title);
        QBoxLayout *layout = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(group))
                                      : static_cast<QBoxLayout *>(new QHBoxLayout(group));
        layout->addWidget(a);
        if (b)
            layout->addWidget(b);
        return group;
    };
    auto *top = new QHBoxLayout;
    top->addWidget(boxed(tk("Tk:Evrin-Viewer:IMPORT_ASC_LOAD_DBC"), m_importASCDBCTree));
    // The signal table gets twice the stretch of the others.
    top->addWidget(boxed(tk("Tk:Evrin-Viewer:IMPORT_ASC_SIGNAL_LIST"), m_importASCSignalTable), 2);
    top->addWidget(boxed(QString(), m_importASCAddButton, m_importASCRemoveButton));
    top->addWidget(boxed(tk("Tk:Evrin-Viewer:IMPORT_ASC_SIGNAL_SELECTED"), m_importASCSelectedList));
    top->addWidget(boxed(tk("Tk:Evrin-Viewer:IMPORT_ASC_ASC_LIST"), m_importASCFileList));
    auto *all = new QVBoxLayout(dialog);
    all->addLayout(top, 1);
    all->addWidget(boxed(tk("Tk:Evrin-Viewer:IMPORT_ASC_CHOOSE_OUTPUT"), m_importASCDestEdit, folderButton, false));
    all->addWidget(boxed(QString(), m_importASCStartButton));
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:MENU_IMPORT_IMP_ASC"));
    dialog->setModal(true);

    // Reading a DBC file of a million signals takes seconds: its progress
    // shows after a moment, with a button that stops it.
    auto *progress = new QProgressDialog(QString(), tk("Tk:Evrin-Viewer:BUTTON_CANCEL"), 0, kDbcProgressSteps, dialog);
    progress->setWindowTitle(tk("Tk:Evrin-Viewer:IMPORT_ASC_LOAD_DBC"));
    progress->setWindowModality(Qt::WindowModal);
    // The bar shows only if reading takes longer than 400 ms.
    progress->setMinimumDuration(400);
    progress->setAutoClose(false);
    // Reaching the maximum neither hides nor resets the bar, so it stays up across several files;
    // on_actionAddDBCFile hides it itself.
    progress->setAutoReset(false);
    progress->reset(); // it would show by itself after a while otherwise
    m_importASCDbcProgress = progress;

    dialog->showMaximized();
}

// The Import ASC window blocks the main window while it is open: its file
// choices and messages belong to it, not to the window it blocks, so that
// they stack above it and hand the focus back to it when they close.
QWidget *CanTools::importAscParent() const
{
    // Returns the dialog while it is shown and the main window otherwise.
    if (m_importASCDialog && m_importASCDialog->isVisible())
        return m_importASCDialog.data();
    return m_context.window;
}

void CanTools::onCustomContextMenuRequested(const QPoint &pos)
{
    QTreeWidgetItem *item = m_importASCDBCTree->itemAt(pos);
    if (item)
        showDbcTreeMenu(item, m_importASCDBCTree->viewport()->mapToGlobal(pos));
}

void CanTools::showDbcTreeMenu(QTreeWidgetItem *item, const QPoint &globalPos)
{
    QMenu menu;
    // A channel node offers adding files and removing all of them. A file node offers removing
    // that file only. The fields are set before exec so that the chosen action reads them.
    const int channel = item == m_importASCChannelItems[0] ? 0 : item == m_importASCChannelItems[1] ? 1 : -1;
    if (channel >= 0) {
        m_importASCChannel = channel;
        m_importASCDBCItemToRemove = nullptr;
        menu.addAction(m_actionAddDBCFile);
        menu.addAction(m_actionRmvDBCFile);
    } else {
        // A file node's channel comes from its parent.
        m_importASCChannel = item->parent() == m_importASCChannelItems[1] ? 1 : 0;
        m_importASCDBCItemToRemove = item;
        menu.addAction(m_actionRmvDBCFile);
    }
    menu.exec(globalPos);
}

void CanTools::on_actionAddDBCFile_triggered()
{
    const QStringList files = canUi().openFiles(importAscParent(), tk("Tk:Evrin-Viewer:DBC_FILE_OPEN"), m_importDBCPath,
                                                tk("Tk:Evrin-Viewer:DBC_FILE_FILTER"));
    if (files.isEmpty())
        return;
    // The first chosen file becomes the start of the next open dialog.
    m_importDBCPath = files.first();
    QTreeWidgetItem *channelItem = m_importASCChannelItems[m_importASCChannel];
    channelItem->setExpanded(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The bar counts the bytes of all the files.
    std::vector<qint64> sizes;
    qint64 total = 0;
    for (const QString &file : files) {
        // No negative size can enter the total.
        sizes.push_back(std::max<qint64>(QFileInfo(file).size(), 0));
        total += sizes.back();
    }
    QProgressDialog *progress = m_importASCDbcProgress;
    if (progress) {
        progress->reset();
        progress->setValue(0);
    }
    qint64 before = 0;
    // before holds the bytes of the files already read. It grows in the loop's step, so a break
    // leaves it as it was.
    for (std::size_t i = 0; i < std::size_t(files.size()); before += sizes[i++]) {
        const QString &file = files[int(i)];
        const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        if (progress && progress->wasCanceled())
            break;
        if (progress)
            progress->setLabelText(tk("Tk:Evrin-Viewer:DBC_READING").arg(name));
        const int count = m_importASCDBCSignals[m_importASCChannel].size();
        readDbcFile(m_importASCChannel, file, [&](qint64 done, qint64) {
            if (!progress)
                return true;
            // Example: files of 300 and 700 bytes give a total of 1000. At 350 bytes into the
            // second file, (300 + 350) * 1000 / 1000 gives step 650. A total of 0 shows the full
            // bar.
            const qint64 step = total > 0 ? (before + done) * kDbcProgressSteps / total : kDbcProgressSteps;
            progress->setValue(int(std::min<qint64>(step, kDbcProgressSteps)));
            // The callback's value turns false once Cancel has been pressed.
            return !progress->wasCanceled();
        });
        // An unreadable file gets no node: node i always matches list i.
        if (m_importASCDBCSignals[m_importASCChannel].size() > count)
            new QTreeWidgetItem(channelItem, {name});
    }
    if (progress) {
        // Reset also stops the timer that would show it later.
        progress->reset();
        progress->hide();
    }
    m_importASCDBCTree->resizeColumnToContents(0);
    channelItem->setSelected(false);
    if (channelItem->childCount() > 0) {
        // The channel's first file, not necessarily a new one, is selected and its signals shown.
        channelItem->child(0)->setSelected(true);
        doubleClickedOnTreeMenu(channelItem->child(0), 0);
    }
    QApplication::restoreOverrideCursor();
}

void CanTools::on_actionRmvDBCFile_triggered()
{
    // The channel and the node to remove are the ones set by showDbcTreeMenu.
    QTreeWidgetItem *channelItem = m_importASCChannelItems[m_importASCChannel];
    QVector<DbcSignalList> &lists = m_importASCDBCSignals[m_importASCChannel];
    // The table shows no signal of a file that is gone (nor keeps it in memory).
    const auto forget = [this](QTreeWidgetItem *item) {
        // The model remembers which node its signals came from, so only the table showing a
        // removed file is emptied.
        if (m_importASCSignalModel->source() == item) {
            m_importASCSignalTable->clearSelection();
            m_importASCSignalModel->clear();
        }
    };
    bool removed = false;
    if (m_importASCDBCItemToRemove) {
        // The node's index is also its list's index, by the order the add keeps.
        const int index = channelItem->indexOfChild(m_importASCDBCItemToRemove);
        if (index >= 0) {
            forget(m_importASCDBCItemToRemove);
            delete channelItem->takeChild(index);
            if (index < lists.size())
                lists.removeAt(index);
            removed = true;
        }
        m_importASCDBCItemToRemove = nullptr;
    } else {
        // With no node chosen, every file of the channel is removed along with its list.
        for (int i = 0; i < channelItem->childCount(); ++i)
            forget(channelItem->child(i));
        removed = channelItem->childCount() > 0;
        qDeleteAll(channelItem->takeChildren());
        lists.clear();
    }
    if (removed)
        dropChosenSignalsWithoutFile(m_importASCChannel);
    m_importASCDBCTree->resizeColumnToContents(0);
}

void CanTools::dropChosenSignalsWithoutFile(int channel)
{
    // The message ids that the channel's files give each chosen name, found
    // in one pass over their signals, as the start finds an entry's signal.
    QHash<QString, QSet<QString>> found;
    for (int i = 0; i < m_importASCSelectedList->count(); ++i) {
        const QListWidgetItem *item = m_importASCSelectedList->item(i);
        if (entryChannel(item->text()) == channel)
            found.insert(entryName(item), QSet<QString>());
    }
    if (found.isEmpty())
        return;
    for (const DbcSignalList &list : m_importASCDBCSignals[channel]) {
        for (const DbcSignalPtr &s : list) {
            const auto it = found.find(s->name);
            if (it != found.end())
                it->insert(s->messageId);
        }
    }
    // Walking backwards keeps takeItem from shifting entries not yet visited.
    for (int i = m_importASCSelectedList->count() - 1; i >= 0; --i) {
        const QListWidgetItem *item = m_importASCSelectedList->item(i);
        if (entryChannel(item->text()) != channel)
            continue;
        const QSet<QString> ids = found.value(entryName(item));
        const QString messageId = item->data(kSignalMessageRole).toString();
        // An entry without a message id stays if any file still has its name. One with an id needs
        // that exact id: with "100" stored and the name left only under "200", it is dropped.
        if (messageId.isEmpty() ? ids.isEmpty() : !ids.contains(messageId))
            delete m_importASCSelectedList->takeItem(i);
    }
}

void CanTools::doubleClickedOnTreeMenu(QTreeWidgetItem *item, int)
{
    // Only file nodes, which are leaves under a channel node, load the table. A channel node
    // without files is excluded by name.
    if (!item || item->childCount() > 0 || item == m_importASCChannelItems[0] || item == m_importASCChannelItems[1]
        || !item->parent())
        return;
    m_importASCChannel = item->parent() == m_importASCChannelItems[1] ? 1 : 0;
    const int index = item->parent()->indexOfChild(item);
    const QVector<DbcSignalList> &lists = m_importASCDBCSignals[m_importASCChannel];
    if (index < 0 || index >= lists.size())
        return;
    m_importASCSignalTable->clearSelection();
    // The node is passed as the source so that a later removal can tell whether the table shows
    // it.
    m_importASCSignalModel->setSignals(lists.at(index), item);
    // Fitted to the rows in view, then widened for the longest text below them.
    m_importASCSignalTable->resizeColumnsToContents();
    const QFontMetrics metrics(m_importASCSignalTable->font());
    for (int c = 0; c < m_importASCSignalModel->columnCount(); ++c) {
        // Adding 16 px leaves room beside the longest text, which can lie in rows not yet sized.
        const int width = metrics.horizontalAdvance(m_importASCSignalModel->longestText(c)) + 16;
        if (width > m_importASCSignalTable->columnWidth(c))
            m_importASCSignalTable->setColumnWidth(c, width);
    }
    m_importASCAddButton->setEnabled(true);
    m_importASCRemoveButton->setEnabled(true);
}

void CanTools::addSignalToListClicked()
{
    QVector<int> rows;
    // Each selected row counts once. Sorting adds entries in table order rather than click order.
    for (const QModelIndex &index : m_importASCSignalTable->selectionModel()->selectedRows(1))
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    // The entries there are looked up, not searched for each row.
    QSet<QString> present;
    for (int i = 0; i < m_importASCSelectedList->count(); ++i)
        present.insert(m_importASCSelectedList->item(i)->text());
    const DbcSignalList &list = m_importASCSignalModel->signalList();
    for (const int r : rows) {
        const DbcSignal &s = *list.at(r);
        // The entry's signal is its message and its name.
        const QString text = QStringLiteral("CAN%1 - %2").arg(m_importASCChannel + 1).arg(m_importASCSignalModel->label(r));
        // Duplicates are found by text, including rows repeated within the same add.
        if (present.contains(text))
            continue;
        present.insert(text);
        auto *item = new QListWidgetItem(text, m_importASCSelectedList);
        item->setData(kSignalMessageRole, s.messageId);
        item->setData(kSignalNameRole, s.name);
        // Check marks, not the selection, decide what the remove button takes out.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void CanTools::removeSignalClicked()
{
    // Going backwards keeps the indexes of the remaining entries valid while items are taken out.
    for (int i = m_importASCSelectedList->count() - 1; i >= 0; --i)
        if (m_importASCSelectedList->item(i)->checkState() == Qt::Checked)
            delete m_importASCSelectedList->takeItem(i);
}

void CanTools::onCustomContextMenuRequestedASCList(const QPoint &pos)
{
    showAscListMenu(m_importASCFileList->viewport()->mapToGlobal(pos));
}

void CanTools::showAscListMenu(const QPoint &globalPos)
{
    QMenu menu;
    menu.addAction(m_actionAddASCFile);
    menu.addAction(m_actionRmvASCFile);
    menu.addAction(m_actionRmvAllASCFile);
    menu.exec(globalPos);
}

void CanTools::on_actionAddASCFile_triggered()
{
    const QStringList files = canUi().openFiles(importAscParent(), tk("Tk:Evrin-Viewer:ASC_FILE_OPEN"), m_importASCPath,
                                                tk("Tk:Evrin-Viewer:ASC_FILE_FILTER"));
    if (files.isEmpty())
        return;
    // The first file chosen sets where the next open dialog starts.
    m_importASCPath = files.first();
    for (const QString &file : files) {
        // The full path is the entry's text, and that text is what the job receives.
        auto *item = new QListWidgetItem(file, m_importASCFileList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void CanTools::on_actionRmvASCFile_triggered()
{
    // Only checked files are removed, going backwards so indexes stay valid.
    for (int i = m_importASCFileList->count() - 1; i >= 0; --i)
        if (m_importASCFileList->item(i)->checkState() == Qt::Checked)
            delete m_importASCFileList->takeItem(i);
}

void CanTools::on_actionRmvAllASCFile_triggered()
{
    m_importASCFileList->clear();
}

void CanTools::outputASCImportClicked()
{
    // Stored (ImportASCDestPath) only once an import starts there.
    const QString folder = canUi().chooseFolder(importAscParent(), tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER"),
                                                m_importASCDestEdit->text(), QString());
    if (folder.isEmpty())
        return;
    m_importASCDestEdit->setText(folder);
}

// The checks before a start; the files of an earlier recording go into
// toDelete once the user has agreed to have them replaced.
bool CanTools::refuseAscImportStart(QStringList *toDelete)
{
    // Returning true lets each check refuse with a single return.
    const auto error = [this](const char *key) {
        canUi().message(importAscParent(), CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk(key));
        return true;
    };
    // Only one job runs at a time.
    if (m_context.workers->isBusy()) {
        canUi().message(importAscParent(), CanUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_JOB_RUNNING"));
        return true;
    }
    if (m_importASCSelectedList->count() == 0)
        return error("Tk:Evrin-Viewer:IMPORT_ASC_CRITICAL_NO_SIGNAL");
    if (m_importASCFileList->count() == 0)
        return error("Tk:Evrin-Viewer:IMPORT_ASC_CRITICAL_NO_ASCFILES");
    const QString folder = m_importASCDestEdit->text();
    if (folder.isEmpty())
        return error("Tk:Evrin-Viewer:IMPORT_ASC_CRITICAL_NO_OUTPUT");
    // The folder must already exist; it is not created.
    if (!QFileInfo(folder).isDir())
        return error("Tk:Evrin-Viewer:IMPORT_ASC_CRITICAL_OUTPUT_MISSING");
    QString why;
    // canWriteInto fills why with the reason it gives.
    if (!recording::canWriteInto(folder, &why)) {
        // With the system's reason: a read-only medium is not a full one.
        canUi().message(importAscParent(), CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                        tk("Tk:Evrin-Viewer:IMPORT_DEST_NOT_WRITABLE") + QLatin1Char('\n') + why);
        return true;
    }
    // Before the question, which would list the other job's files.
    const recording::ChangeCheck held = recording::checkRecordingHeld(folder);
    if (held.refused()) {
        canUi().message(importAscParent(), CanUi::Information, tk("Tk:INFO_TITLE"), held.text());
        return true;
    }
    // Only the recording's own files; a user's other files stay.
    *toDelete = recording::recordingFilesIn(folder);
    if (!toDelete->isEmpty()) {
        // Every file that would go is named; nothing goes without a Yes. They
        // go only once the new recording is complete (the worker writes it
        // aside first).
        const QString text = tk("Tk:Evrin-Viewer:IMPORT_ASC_FOLDER_NOT_EMPTY") + QStringLiteral("\n\n")
                             + toDelete->join(QLatin1Char('\n'));
        if (!canUi().askYesNo(importAscParent(), tk("Tk:Evrin-Viewer:WARNING_TITLE"), text))
            return true;
    }
    return false;
}

void CanTools::startASCImportClicked()
{
    QStringList toDelete;
    // Nothing is read from the lists until every check has passed.
    if (refuseAscImportStart(&toDelete))
        return;

    DbcSignalList records;
    for (int i = 0; i < m_importASCSelectedList->count(); ++i) {
        const QListWidgetItem *item = m_importASCSelectedList->item(i);
        const int channel = entryChannel(item->text());
        // Entries not of the "CANn - " form are skipped.
        if (channel < 0)
            continue;
        // One entry is one signal: the first of its message and name.
        const QString messageId = item->data(kSignalMessageRole).toString();
        const QString name = entryName(item);
        DbcSignalPtr found;
        // The channel's lists are searched in file order, and the first match wins. Entries with
        // no match are left out without a message.
        for (const DbcSignalList &list : m_importASCDBCSignals[channel]) {
            for (const DbcSignalPtr &s : list) {
                if (s->name == name && (messageId.isEmpty() || s->messageId == messageId)) {
                    found = s;
                    break;
                }
            }
            if (found)
                break;
        }
        if (found)
            records.append(found);
    }
    // The limit counts matched signals only. Thirty-three matches bring a warning, and nothing
    // starts.
    if (records.size() > kMaxTraceSignals) {
        canUi().message(importAscParent(), CanUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                        tk("Tk:Evrin-Viewer:IMPORT_ASC_TOO_MANY_SIGNALS"));
        return;
    }
    QStringList files;
    // The files go in list order, which the user may have changed by dragging.
    for (int i = 0; i < m_importASCFileList->count(); ++i)
        files.append(m_importASCFileList->item(i)->text());

    const QString folder = m_importASCDestEdit->text();
    // The finish opens the recording written here.
    m_importASCDestPath = folder;

    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The job reads the first file of the list, not the last file dialog's.
    CLogObj *worker = m_importFlow->createImportWorker(folder, files.first(), CLogObj::CanTraceJob);
    worker->setAscJob(records, files, m_importFlow->automaticLogCreation());
    worker->setAscStartFlag(1);
    m_importFlow->startImportWorker(worker);
}
