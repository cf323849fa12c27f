#include "plot/channeldialogs.h"

#include "app/translation.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString tk(const char *key)
{
    return translateText(QLatin1String(key));
}

} // namespace

ChooseChannelsDialog::ChooseChannelsDialog(QWidget *parent, const QStringList &channelNames)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint)
{
    auto *label = new QLabel(tk("Tk:Evrin-Viewer:CHOOSE_CHANNELS_MSG"));
    label->setWordWrap(true);
    auto *confirm = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CONFIRM"));
    auto *cancel = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CANCEL"));

    auto *boxes = new QWidget;
    auto *boxLayout = new QVBoxLayout(boxes);
    for (const QString &name : channelNames) {
        auto *box = new QCheckBox(name);
        m_chooseChannelBoxes.append(box);
        boxLayout->addWidget(box);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(boxes);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(scroll);
    layout->addWidget(confirm);
    layout->addWidget(cancel);
    connect(confirm, &QPushButton::clicked, this, &ChooseChannelsDialog::okBtnChooseChannelsClicked);
    connect(cancel, &QPushButton::clicked, this, &ChooseChannelsDialog::cancelBtnChooseChannelsClicked);
    setFixedSize(250, 350);
}

QVector<int> ChooseChannelsDialog::checkedPositions() const
{
    QVector<int> out;
    for (int i = 0; i < m_chooseChannelBoxes.size(); ++i) {
        if (m_chooseChannelBoxes.at(i)->isChecked())
            out.append(i);
    }
    return out;
}

void ChooseChannelsDialog::okBtnChooseChannelsClicked()
{
    if (checkedPositions().size() > kMaxCurves) {
        QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:CHOOSE_CHANNELS_MSG_ERROR"), QMessageBox::Ok);
        return;
    }
    m_chooseChannelsResult = Confirmed;
    accept();
}

void ChooseChannelsDialog::cancelBtnChooseChannelsClicked()
{
    m_chooseChannelBoxes.clear();
    m_chooseChannelsResult = Cancelled;
    reject();
}

AddChannelDialog::AddChannelDialog(QWidget *parent, const QStringList &deletedNames)
    : QDialog(parent)
{
    auto *listGroup = new QGroupBox(tk("Tk:Evrin-Viewer:GROUP_BOX_MIX_3"));
    auto *listLayout = new QVBoxLayout(listGroup);
    m_addChannelList = new QListWidget;
    m_addChannelList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_addChannelList->addItems(deletedNames);
    listLayout->addWidget(m_addChannelList);

    auto *buttonGroup = new QGroupBox;
    auto *buttonLayout = new QHBoxLayout(buttonGroup);
    m_addChannelApplyButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_APPLY"));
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

void AddChannelDialog::channelListClicked(QListWidgetItem *item)
{
    if (item)
        item->setIcon(item->isSelected() ? QIcon(QStringLiteral(":/img/img/ok.png")) : QIcon());
    m_addChannelApplyButton->setEnabled(!m_addChannelList->selectedItems().isEmpty());
}

void AddChannelDialog::cancelAddChannel()
{
    close();
}
