#pragma once

#include "recording/output/polarityinversion.h"

#include <QDir>
#include <QFileInfoList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

namespace recording {
class IndexCommit;
}

// The worker thread that negates a channel's values in its part files (all
// levels). Signals reach the GUI thread through queued connections; connect
// them all before start().
class ChangePolarityInFilesHandler : public QThread
{
    Q_OBJECT
public:
    // Result codes of finishChangingPolaritySignal.
    enum ResultCode { Ok = 0, Failed = 1, NothingSelected = 2, Busy = 3 };

    // folder: the recording folder; channelNames: the name stems of the
    // channel's part files ("CHANNEL_3" or "CHANNEL_3_V").
    ChangePolarityInFilesHandler(const QString &folder, const QStringList &channelNames);
    ~ChangePolarityInFilesHandler() override;
    // Told of what the run does to the index; set before start().
    void setIndexCommit(std::shared_ptr<recording::IndexCommit> commit) { m_commit = std::move(commit); }

    // The result of the run: one of ResultCode.
    int result() const { return m_result.load(); }
    // Absolute paths picked by the last run.
    QStringList selectedFiles() const { return m_selectedFiles; }
    // The file that failed, when result() is Failed.
    QString failedFile() const { return m_failedFile; }
    // "<file>: <reason>" when result() is Failed.
    QString failureText() const { return m_failureText; }
    // What an earlier, interrupted inversion of the folder came to, settled
    // before this run (polarity::settlementText); empty when there was none.
    QString settledText() const { return m_settledText; }
    // Lines of the files that hold no sample for any reader, left as they were.
    qint64 refusedLines() const { return m_refusedLines; }

signals:
    void startChangingPolaritySignal();
    void updateChangingPolaritySignal(int maximum, int current, int fileCount);
    void finishChangingPolaritySignal(int error);

protected:
    // Settles an interrupted run, selects the files, rewrites them as a group
    // and reports.
    void run() override;

private:
    QString m_folder;
    QStringList m_channelNames;
    QStringList m_selectedFiles;
    QString m_failedFile;
    QString m_failureText;
    QString m_settledText;
    qint64 m_refusedLines = 0;
    std::atomic<int> m_result{Ok};
    std::shared_ptr<recording::IndexCommit> m_commit;
};
