#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The choice of at most kMaxCurves channels when a recording with more is
// opened without a graphic configuration.
class ChooseChannelsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxCurves = 8;
    enum Result { NoAnswer = 0, Confirmed = 1, Cancelled = 2 };

    ChooseChannelsDialog(QWidget *parent, const QStringList &channelNames);

    // One box per channel in the recording's order; emptied by Cancel.
    QList<QCheckBox *> m_chooseChannelBoxes;
    int m_chooseChannelsResult = NoAnswer;

    // Positions of the ticked boxes, in order (none after Cancel).
    QVector<int> checkedPositions() const;

public slots:
    void okBtnChooseChannelsClicked();
    void cancelBtnChooseChannelsClicked();
};

// The channels removed from the plot but kept in the recording, to be brought
// back. Shown without blocking; Apply is the main window's.
class AddChannelDialog : public QDialog
{
    Q_OBJECT

public:
    AddChannelDialog(QWidget *parent, const QStringList &deletedNames);

    QListWidget *m_addChannelList = nullptr;
    QPushButton *m_addChannelApplyButton = nullptr;
    QPushButton *m_closeButton = nullptr;

    QStringList selectedNames() const;

signals:
    void applyRequested();

public slots:
    void channelListClicked(QListWidgetItem *item);
    void cancelAddChannel();
};
