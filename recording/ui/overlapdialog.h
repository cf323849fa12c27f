#pragma once

#include <QDate>
#include <QDialog>
#include <QTime>

#include <functional>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimeEdit;

// The question a raw-log import asks when a time stamp jumps back behind the
// latest one written: go on from a chosen time, skip the overlapping samples,
// abort, or go on from the last time stamp at every further overlap. No close
// box; Escape is ignored so that only a button answers.
class OverlapDialog : public QDialog
{
    Q_OBJECT

public:
    enum Answer { NoAnswer = -1, Confirm = 0, Skip = 1, Abort = 2, ConfirmAll = 3 };

    // Both time stamps as "yyyy-M-d H:m:s" (local time).
    OverlapDialog(const QString &lastTimeStamp, const QString &overlappingTimeStamp, QWidget *parent = nullptr);

    int answer() const { return m_answer; }
    QString lastText() const;
    QString applyText() const;

    QGroupBox *newTimeGroup() const { return m_newTimeGroup; }
    QDateEdit *dateEdit() const { return m_dateEdit; }
    QTimeEdit *timeEdit() const { return m_timeEdit; }
    QPushButton *button(Answer a) const;

    // Shows a refusal (title, text); a critical box unless replaced.
    std::function<void(const QString &, const QString &)> reportError;

    // "yyyy-M-d H:m:s" in local time to seconds since 1970; false when the text
    // is no such time.
    static bool secondsOf(const QString &text, double *seconds);
    static QString textOf(const QDateTime &time);

public slots:
    void errorSelectionChecked(bool on);
    void errorCalendarSelectionChanged(const QDate &date);
    void errorTimeEditChanged(const QTime &time);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void answerWith(Answer a);
    void applyIfNotBefore(const QDateTime &candidate, const char *errorKey);

    QLabel *m_lastLabel = nullptr;
    QLabel *m_applyLabel = nullptr;
    QGroupBox *m_newTimeGroup = nullptr;
    QDateEdit *m_dateEdit = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    QPushButton *m_buttons[4] = {};
    int m_answer = NoAnswer;
};
