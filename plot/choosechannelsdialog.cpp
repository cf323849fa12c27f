/*
 * Shows one check box per channel name in a scroll area, above a confirm and a cancel button.
 * Confirming with more boxes checked than the limit brings up a warning and keeps the dialog open.
 * choose() runs the dialog modally and returns the checked boxes' positions, or an empty list when
 * the user cancels.
 */
#include "plot/choosechannelsdialog.h"

#include "core/translation.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ChooseChannelsDialog::ChooseChannelsDialog(QWidget *parent, const QStringList &names, int limit)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint)
    , m_limit(limit)
{
    setObjectName(QStringLiteral("chooseChannelsDialog"));
    auto *label = new QLabel(tk("Tk:Evrin-Viewer:CHOOSE_CHANNELS_MSG"));
    auto *confirmButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CONFIRM"));
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    auto *cancelButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CANCEL"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *inner = new QWidget;
    auto *boxes = new QVBoxLayout(inner);
    // Boxes are appended in the order of names, so a box's position in m_boxes is its name's
    // position; repeated names each get their own box.
    for (const QString &name : names) {
        auto *box = new QCheckBox(name);
        m_boxes.append(box);
        boxes->addWidget(box);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(inner);
    auto *column = new QVBoxLayout(this);
    column->addWidget(label);
    column->addWidget(scroll);
    column->addWidget(confirmButton);
    column->addWidget(cancelButton);
    connect(confirmButton, &QPushButton::clicked, this, &ChooseChannelsDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(250, 350);
}

QList<int> ChooseChannelsDialog::checked() const
{
    QList<int> positions;
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes.at(i)->isChecked())
            positions << i;
    return positions;
}

QList<int> ChooseChannelsDialog::choose(QWidget *parent, const QStringList &names, int limit)
{
    ChooseChannelsDialog dialog(parent, names, limit);
    // An empty list comes both from cancelling and from confirming with no box checked, so the
    // caller cannot tell the two apart.
    return dialog.exec() == QDialog::Accepted ? dialog.checked() : QList<int>();
}

void ChooseChannelsDialog::confirm()
{
    // More than the plot shows: the dialog stays open for the user to uncheck some.
    if (checked().size() > m_limit) {
        QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:CHOOSE_CHANNELS_MSG_ERROR"),
                             QMessageBox::Ok);
        return;
    }
    // For example, with a limit of 8, nine checked boxes bring up the warning while eight close
    // the dialog; confirming with none checked is also accepted.
    accept();
}
