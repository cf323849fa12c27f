// The set-up dialog of the CAN trace import: DBC files per channel, signals,
// trace files and destination, handed to the import worker's trace job.
#include "can/cantools.h"

#include "plot/plotview.h"
#include "recording/ui/importflow.h"
#include "can/canui.h"
#include "core/runningworkers.h"
#include "core/translation.h"
#include "recording/import/clogobj.h"
#include "recording/import/importdestination.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where the signal table and the chosen list keep a row's signal.
constexpr int kSignalMessageRole = Qt::UserRole;
constexpr int kSignalNameRole = Qt::UserRole + 1;
constexpr int kSignalLabelRole = Qt::UserRole + 2;

// The import job keeps at most this many signals.
constexpr int kMaxTraceSignals = 32;

} // namespace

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
    m_importASCDestEdit->setEnabled(false);

    m_importASCSignalTable = new QTableWidget(1, 5);
    m_importASCSignalTable->setHorizontalHeaderLabels(
        {QStringLiteral("CAN Id"), tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_1"), tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_2"),
         tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_3"), tk("Tk:Evrin-Viewer:IMPORT_ASC_TABLE_COL_4")});
    m_importASCSignalTable->verticalHeader()->hide();
    m_importASCSignalTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_importASCSignalTable->setSelectionMode(QAbstractItemView::MultiSelection);
    m_importASCSignalTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_importASCSelectedList = new QListWidget;
    m_importASCSelectedList->setDragDropMode(QAbstractItemView::InternalMove);
    m_importASCFileList = new QListWidget;
    m_importASCFileList->setDragDropMode(QAbstractItemView::InternalMove);
    m_importASCFileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_importASCFileList, &QWidget::customContextMenuRequested, this,
            &CanTools::onCustomContextMenuRequestedASCList);

    m_importASCDBCSignals[0].clear();
    m_importASCDBCSignals[1].clear();
    m_importASCDBCItemToRemove = nullptr;
    m_importASCChannel = 0;
    m_importASCDBCTree = new QTreeWidget;
    m_importASCDBCTree->setHeaderLabel(QStringLiteral("CAN"));
    m_importASCDBCTree->setSortingEnabled(false);
    m_importASCDBCTree->header()->setSortIndicatorShown(false);
    m_importASCDBCTree->header()->setSectionsClickable(true);
    m_importASCDBCTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_importASCChannelItems[0] = new QTreeWidgetItem(m_importASCDBCTree, {tk("Tk:Evrin-Viewer:IMPORT_ASC_CHANNEL_1")});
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
    dialog->showMaximized();
}

// The Import ASC window blocks the main window while it is open: its file
// choices and messages belong to it, not to the window it blocks, so that
// they stack above it and hand the focus back to it when they close.
QWidget *CanTools::importAscParent() const
{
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
    const int channel = item == m_importASCChannelItems[0] ? 0 : item == m_importASCChannelItems[1] ? 1 : -1;
    if (channel >= 0) {
        m_importASCChannel = channel;
        m_importASCDBCItemToRemove = nullptr;
        menu.addAction(m_actionAddDBCFile);
        menu.addAction(m_actionRmvDBCFile);
    } else {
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
    m_importDBCPath = files.first();
    QTreeWidgetItem *channelItem = m_importASCChannelItems[m_importASCChannel];
    channelItem->setExpanded(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    for (const QString &file : files) {
        const int before = m_importASCDBCSignals[m_importASCChannel].size();
        readDbcFile(m_importASCChannel, file);
        // An unreadable file gets no node: node i always matches list i.
        if (m_importASCDBCSignals[m_importASCChannel].size() > before)
            new QTreeWidgetItem(channelItem, {file.mid(file.lastIndexOf(QLatin1Char('/')) + 1)});
    }
    m_importASCDBCTree->resizeColumnToContents(0);
    channelItem->setSelected(false);
    if (channelItem->childCount() > 0) {
        channelItem->child(0)->setSelected(true);
        doubleClickedOnTreeMenu(channelItem->child(0), 0);
    }
    QApplication::restoreOverrideCursor();
}

void CanTools::on_actionRmvDBCFile_triggered()
{
    QTreeWidgetItem *channelItem = m_importASCChannelItems[m_importASCChannel];
    QVector<DbcSignalList> &lists = m_importASCDBCSignals[m_importASCChannel];
    if (m_importASCDBCItemToRemove) {
        const int index = channelItem->indexOfChild(m_importASCDBCItemToRemove);
        if (index >= 0) {
            delete channelItem->takeChild(index);
            if (index < lists.size())
                lists.removeAt(index);
        }
        m_importASCDBCItemToRemove = nullptr;
    } else {
        qDeleteAll(channelItem->takeChildren());
        lists.clear();
    }
    m_importASCDBCTree->resizeColumnToContents(0);
}

void CanTools::doubleClickedOnTreeMenu(QTreeWidgetItem *item, int)
{
    if (!item || item->childCount() > 0 || item == m_importASCChannelItems[0] || item == m_importASCChannelItems[1]
        || !item->parent())
        return;
    m_importASCChannel = item->parent() == m_importASCChannelItems[1] ? 1 : 0;
    const int index = item->parent()->indexOfChild(item);
    const QVector<DbcSignalList> &lists = m_importASCDBCSignals[m_importASCChannel];
    if (index < 0 || index >= lists.size())
        return;
    const DbcSignalList &list = lists.at(index);
    m_importASCSignalTable->clearSelection();
    m_importASCSignalTable->setRowCount(list.size());
    const QStringList labels = signalLabels(list);
    for (int r = 0; r < list.size(); ++r) {
        const DbcSignal &s = *list.at(r);
        const QString cells[5] = {s.messageId, s.name, s.length(), s.factor(), s.unit()};
        for (int c = 0; c < 5; ++c) {
            auto *cell = new QTableWidgetItem(cells[c]);
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            m_importASCSignalTable->setItem(r, c, cell);
        }
        // The row's signal is its message and its name.
        m_importASCSignalTable->item(r, 1)->setData(kSignalMessageRole, s.messageId);
        m_importASCSignalTable->item(r, 1)->setData(kSignalLabelRole, labels[r]);
    }
    m_importASCSignalTable->resizeColumnsToContents();
    m_importASCAddButton->setEnabled(true);
    m_importASCRemoveButton->setEnabled(true);
}

void CanTools::addSignalToListClicked()
{
    for (int r = 0; r < m_importASCSignalTable->rowCount(); ++r) {
        QTableWidgetItem *name = m_importASCSignalTable->item(r, 1);
        if (!name || !name->isSelected())
            continue;
        const QString label = name->data(kSignalLabelRole).toString();
        const QString text =
            QStringLiteral("CAN%1 - %2").arg(m_importASCChannel + 1).arg(label.isEmpty() ? name->text() : label);
        if (!m_importASCSelectedList->findItems(text, Qt::MatchExactly).isEmpty())
            continue;
        auto *item = new QListWidgetItem(text, m_importASCSelectedList);
        item->setData(kSignalMessageRole, name->data(kSignalMessageRole));
        item->setData(kSignalNameRole, name->text());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void CanTools::removeSignalClicked()
{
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
    m_importASCPath = files.first();
    for (const QString &file : files) {
        auto *item = new QListWidgetItem(file, m_importASCFileList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void CanTools::on_actionRmvASCFile_triggered()
{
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
    const QString folder = canUi().chooseFolder(importAscParent(), tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER"), m_importASCDestPath,
                                                QString());
    if (folder.isEmpty())
        return;
    m_importASCDestPath = folder;
    m_importASCDestEdit->setText(folder);
}

// The checks before a start; the files of an earlier recording go into
// toDelete once the user has agreed to have them replaced.
bool CanTools::refuseAscImportStart(QStringList *toDelete)
{
    const auto error = [this](const char *key) {
        canUi().message(importAscParent(), CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk(key));
        return true;
    };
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
    if (!QFileInfo(folder).isDir())
        return error("Tk:Evrin-Viewer:IMPORT_ASC_CRITICAL_OUTPUT_MISSING");
    if (!recording::canWriteInto(folder))
        return error("Tk:Evrin-Viewer:IMPORT_DEST_NOT_WRITABLE");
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
    if (refuseAscImportStart(&toDelete))
        return;

    DbcSignalList records;
    for (int i = 0; i < m_importASCSelectedList->count(); ++i) {
        const QListWidgetItem *item = m_importASCSelectedList->item(i);
        const QString text = item->text();
        const int split = text.indexOf(QStringLiteral(" - "));
        if (split < 1)
            continue;
        const int channel = text.at(split - 1) == QLatin1Char('2') ? 1 : 0;
        // One entry is one signal: the first of its message and name.
        const QString messageId = item->data(kSignalMessageRole).toString();
        const QString name = item->data(kSignalNameRole).isValid() ? item->data(kSignalNameRole).toString()
                                                                  : text.mid(split + 3);
        DbcSignalPtr found;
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
    if (records.size() > kMaxTraceSignals) {
        canUi().message(importAscParent(), CanUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                        tk("Tk:Evrin-Viewer:IMPORT_ASC_TOO_MANY_SIGNALS"));
        return;
    }
    QStringList files;
    for (int i = 0; i < m_importASCFileList->count(); ++i)
        files.append(m_importASCFileList->item(i)->text());

    const QString folder = m_importASCDestEdit->text();
    // The finish opens the recording written here.
    m_importASCDestPath = folder;

    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_importFlow->derivedChannelAdded() = false;
    // The job reads the first file of the list, not the last file dialog's.
    CLogObj *worker = m_importFlow->createImportWorker(folder, files.first(), CLogObj::CanTraceJob);
    worker->setAscJob(records, files, m_importFlow->automaticLogCreation());
    worker->setAscStartFlag(1);
    m_importFlow->startImportWorker(worker);
}
