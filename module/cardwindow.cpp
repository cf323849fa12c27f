#include "module/cardwindow.h"

#include "core/translation.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CardWindow::CardWindow(QWidget *parent)
    // A title bar to move it by, without a close box: the button ends it.
    : JobDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    auto *grid = new QGridLayout(this);
    auto *group = new QGroupBox(tk("Tk:Evrin-Viewer:SD_CARD_SAVE_DLG_TITLE"), this);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    m_label = new QLabel(group);
    m_label->setWordWrap(true);
    // Wide enough for a line of file names; the height follows the text.
    m_label->setFixedWidth(qMax(420, m_label->fontMetrics().averageCharWidth() * 64));
    box->addWidget(m_label);
    m_bar = new QProgressBar(group);
    box->addWidget(m_bar);
    m_button = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_ABORT"), group);
    connect(m_button, &QPushButton::clicked, this, &CardWindow::buttonClicked);
    box->addWidget(m_button);
    box->addStretch(1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(tk("Tk:Evrin-Viewer:SD_CARD_SAVE_CREATE_FILE"));
}

void CardWindow::showFormatting()
{
    setText(tk("Tk:Evrin-Viewer:SD_CARD_FORMATTING"));
    // No steps to count: the bar only shows that the format goes on.
    m_bar->setRange(0, 0);
    m_bar->show();
}

void CardWindow::showFormattingUnstoppable()
{
    if (m_ended)
        return; // late signal
    setText(tk("Tk:Evrin-Viewer:SD_CARD_FORMATTING") + QLatin1Char('\n')
            + tk("Tk:Evrin-Viewer:SD_CARD_FORMAT_UNSTOPPABLE"));
    // Nothing to abort until the format is over.
    m_button->setEnabled(false);
}

void CardWindow::showWriting()
{
    if (m_ended)
        return; // late signal: the ending stays
    setText(tk("Tk:Evrin-Viewer:SD_CARD_SAVE_PROGRESS_LABEL"));
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->show();
    // The write stops at the next step when asked.
    m_button->setText(tk("Tk:Evrin-Viewer:BUTTON_ABORT"));
    m_button->setEnabled(!m_abortRequested);
}

void CardWindow::setProgress(int maximum, int current)
{
    if (m_ended)
        return; // late signal
    m_bar->setMaximum(maximum);
    m_bar->setValue(current);
}

void CardWindow::showEnding(const QString &text)
{
    m_ended = true;
    m_bar->hide();
    setText(text);
    m_button->setText(tk("Tk:Evrin-Viewer:BUTTON_CLOSE"));
    m_button->setEnabled(true);
    raise();
    activateWindow();
}

void CardWindow::setText(const QString &text)
{
    m_label->setText(text);
    // A wrapped label does not give the layout its height: it is set for the
    // label's width, and the window takes the size of its contents.
    m_label->setFixedHeight(m_label->heightForWidth(m_label->width()));
    if (layout())
        layout()->activate();
    adjustSize();
}

QString CardWindow::text() const
{
    return m_label->text();
}

QString CardWindow::buttonText() const
{
    return m_button->text();
}

void CardWindow::closeEvent(QCloseEvent *event)
{
    // A window manager may offer a close box all the same: while the card is
    // worked on, the window stays, so that the ending is seen.
    if (!m_ended) {
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}

void CardWindow::buttonClicked()
{
    if (m_ended) {
        close();
        deleteLater();
        return;
    }
    // Taken once; the ending follows when the work has stopped.
    m_abortRequested = true;
    m_button->setEnabled(false);
    emit abortClicked();
}
