/*
 * Builds a non-modal tool window with a multi-selection list of channel names and Apply and Close
 * buttons. Apply only emits applyRequested and leaves the work to whoever connected it. That
 * caller reads selectedRows or selectedNames, whose positions follow the order of deletedNames.
 * Clicking an item marks it with an icon and enables Apply while anything is selected.
 */
#include "plot/channeldialogs.h"

#include "core/translation.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

AddChannelDialog::AddChannelDialog(QWidget *parent, const QStringList &deletedNames)
    : QDialog(parent)
{
    // Widgets made here without a parent are reparented to the dialog once their layouts are
    // installed.
    auto *listGroup = new QGroupBox(tk("Tk:Evrin-Viewer:GROUP_BOX_MIX_3"));
    auto *listLayout = new QVBoxLayout(listGroup);
    m_addChannelList = new QListWidget;
    m_addChannelList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_addChannelList->addItems(deletedNames);
    listLayout->addWidget(m_addChannelList);

    auto *buttonGroup = new QGroupBox;
    auto *buttonLayout = new QHBoxLayout(buttonGroup);
    m_addChannelApplyButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_APPLY"));
    // Apply starts disabled because nothing is selected yet; channelListClicked turns it on.
    m_addChannelApplyButton->setEnabled(false);
    m_closeButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CLOSE"));
    buttonLayout->addWidget(m_addChannelApplyButton);
    buttonLayout->addWidget(m_closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(listGroup);
    layout->addWidget(buttonGroup);

    connect(m_addChannelList, &QListWidget::itemClicked, this, &AddChannelDialog::channelListClicked);
    connect(m_addChannelApplyButton, &QPushButton::clicked, this, &AddChannelDialog::applyRequested);
    connect(m_closeButton, &QPushButton::clicked, this, &AddChannelDialog::cancelAddChannel);
    setWindowFlags(windowFlags() | Qt::Tool);
    // Named after its command, not after the program file.
    setWindowTitle(tk("Tk:Evrin-Viewer:MENU_OPT_ADD_CHANNEL"));
}

QStringList AddChannelDialog::selectedNames() const
{
    QStringList names;
    for (int i = 0; i < m_addChannelList->count(); ++i) {
        if (m_addChannelList->item(i)->isSelected())
            names.append(m_addChannelList->item(i)->text());
    }
    return names;
}

QList<int> AddChannelDialog::selectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < m_addChannelList->count(); ++i) {
        if (m_addChannelList->item(i)->isSelected())
            rows.append(i);
    }
    return rows;
}

void AddChannelDialog::channelListClicked(QListWidgetItem *item)
{
    // Icons and the Apply state follow clicked items only; a selection changed another way, such
    // as by keyboard, leaves them as they were.
    if (item)
        item->setIcon(item->isSelected() ? QIcon(QStringLiteral(":/img/img/ok.png")) : QIcon());
    m_addChannelApplyButton->setEnabled(!m_addChannelList->selectedItems().isEmpty());
}

void AddChannelDialog::cancelAddChannel()
{
    close();
}
