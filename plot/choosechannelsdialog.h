#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;

// The channels to show of a recording with more of them than the plot shows
// at once; more than `limit` checked are refused with a warning.
class ChooseChannelsDialog : public QDialog
{
    Q_OBJECT

public:
    ChooseChannelsDialog(QWidget *parent, const QStringList &names, int limit);

    // Positions in names of the boxes checked.
    QList<int> checked() const;
    // Asks modally; the positions chosen, none when the user cancelled.
    static QList<int> choose(QWidget *parent, const QStringList &names, int limit);

private:
    void confirm();

    QList<QCheckBox *> m_boxes;
    int m_limit;
};
