#pragma once

#include "core/jobdialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The window of one card preparation, from the format to its end. Its one
// button aborts while the card is worked on and closes the window once the
// card's ending is shown: ready for the logger, aborted or failed, with what
// is on the card.
class CardWindow : public JobDialog
{
    Q_OBJECT

public:
    explicit CardWindow(QWidget *parent);

    void showFormatting();
    // The format works on the card now: Abort is not offered until it is over.
    void showFormattingUnstoppable();
    void showWriting();
    void setProgress(int maximum, int current);
    void showEnding(const QString &text);

    bool ended() const { return m_ended; }
    bool abortRequested() const { return m_abortRequested; }
    QString text() const;
    QString buttonText() const;
    QPushButton *button() const { return m_button; }

signals:
    void abortClicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setText(const QString &text);
    void buttonClicked();

    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_button = nullptr;
    bool m_ended = false;
    bool m_abortRequested = false;
};
