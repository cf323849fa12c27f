#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QPushButton;

// The channels removed from the plot but kept in the recording, to be brought
// back. Shown without blocking; Apply is the plot view's.
class AddChannelDialog : public QDialog
{
    Q_OBJECT

public:
    AddChannelDialog(QWidget *parent, const QStringList &deletedNames);

    QListWidget *m_addChannelList = nullptr;
    QPushButton *m_addChannelApplyButton = nullptr;
    QPushButton *m_closeButton = nullptr;

    QStringList selectedNames() const;
    QList<int> selectedRows() const; // in list order

signals:
    void applyRequested();

public slots:
    void channelListClicked(QListWidgetItem *item);
    void cancelAddChannel();
};
