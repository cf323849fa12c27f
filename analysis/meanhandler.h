#pragma once

#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>

// Worker of the mean dialog: charge, discharge, balance and mean current of
// every current channel between the markers, from all recorded samples.
class MeanHandler : public QThread
{
    Q_OBJECT
public:
    explicit MeanHandler(bool xAxisInSeconds);

    void addJob(const QStringList &files, double startTime, double endTime);
    // Pause before the finish signal (2000 ms; tests set 0).
    void setFinishPause(int milliseconds) { m_finishPause = milliseconds; }
    void requestAbort() { m_abort.store(true); }

    // One entry per job, each followed by "!"; read after the finish signal.
    QString chargeText() const { return m_chargeText; }
    QString dischargeText() const { return m_dischargeText; }
    QString balanceText() const { return m_balanceText; }
    QString currentText() const { return m_currentText; }
    // The mean current of every job done, NaN where there is none: the
    // dialog writes it as it writes the other channels' means.
    QVector<double> meanCurrents() const { return m_meanCurrents; }
    // The part file that could not be opened; empty when every job ran.
    QString failedPath() const { return m_failedPath; }
    // What to show of it: "<file>: <reason>" when it is there, else the path.
    QString failureText() const { return m_failure.isEmpty() ? m_failedPath : m_failure; }
    // The entries of one of the texts, without the "!"s.
    static QStringList jobParts(const QString &text);
    int jobCount() const { return m_jobs.size(); }
    int jobsDone() const { return m_jobsDone; }

signals:
    void startMeanFunc();
    void updateMeanFunc(int maximum, int current);
    void finishedMeanFunc();

protected:
    void run() override;

private:
    struct Job
    {
        QStringList files;
        double startTime = 0.0;
        double endTime = 0.0;
    };
    void appendTexts(const QString &charge, const QString &discharge, const QString &balance,
                     const QString &current, double meanCurrent);

    bool m_xAxisInSeconds;
    QVector<Job> m_jobs;
    QString m_chargeText, m_dischargeText, m_balanceText, m_currentText;
    QVector<double> m_meanCurrents;
    QString m_failedPath;
    QString m_failure;
    int m_jobsDone = 0;
    int m_finishPause = 2000;
    std::atomic<bool> m_abort{false};
};
