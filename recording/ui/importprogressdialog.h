#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
#include <QProgressBar>
class QPushButton;

// The progress dialog of an import job: processed size and rate, remaining
// time, an activity bar (busy while the input is read) and a progress bar, and the abort button. It has no
// close box and ignores Escape: only the job's end closes it.
class ImportProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ImportProgressDialog(QWidget *parent = nullptr);

    // The title names the job as its command does ("Import CSV File"), in the
    // language in use; jobMode is a CLogObj::Job.
    void setJob(int jobMode);

    QProgressBar *activityBar() const { return m_activityBar.data(); }
    QProgressBar *progressBar() const { return m_progressBar.data(); }
    QLabel *activityLabel() const { return m_activityLabel; }
    QLabel *progressLabel() const { return m_progressLabel; }
    QLabel *sizeLabel() const { return m_sizeLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QPushButton *abortButton() const { return m_abortButton; }

    // Raw-log and measurement-file progress: total as sent, the milliseconds
    // of the last unit and the rate, with the worker's counters.
    void showLogProgress(unsigned long total, int mseconds, int rate, int inputMiB, qint64 fileMB);
    // CSV and trace progress: MB read of the input's MB, milliseconds per MB
    // (the time left is the MB left at that pace) and MB per second.
    void showCsvProgress(int done, int total, int mseconds, int rate);
    // Derived-channel progress.
    void showFunctionProgress(int current, int maximum);
    // While the worker closes its channel files: the upper bar shows current of maximum.
    void showClosing(int current, int maximum);
    // Both bars full (abort, end of the job).
    void fillBars();
    // Ends the dialog and deletes the bars.
    void finish();

    // "HH <hour> MM <min> SS <sec>" with two-digit numbers; negative counts as 0.
    static QString remainingTimeText(qint64 mseconds);

signals:
    void abortClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showBusy();

    QPointer<QProgressBar> m_activityBar;
    QPointer<QProgressBar> m_progressBar;
    QLabel *m_activityLabel = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QPushButton *m_abortButton = nullptr;
};
