// The jobs that rewrite the open recording's files: deleting channels and
// inverting their polarity, each on a worker thread of its own.
#include "plot/openrecording.h"

#include "core/runningworkers.h"
#include "plot/changepolarityinfileshandler.h"
#include "recording/format/latin1text.h"
#include "recording/loading/recorddata.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/indexcommit.h"

bool OpenRecording::deleteChannels(const QList<QStringList> &sections)
{
    if (m_deletion) {
        m_deletion->wait();
        delete m_deletion;
        m_deletion = nullptr;
    }
    m_deletionCommit.reset();
    if (sections.isEmpty())
        return false;

    auto *handler = new DeleteFilesHandler(m_folder.path());
    for (const QStringList &section : sections)
        handler->addFile(section.at(0), section.at(1), namedFilesOf(section.at(1).toInt()));

    // Deleted with the recording if it goes while the worker is still held.
    handler->setParent(this);
    m_deletion = handler;
    m_deletionRecording = m_folder;
    m_deletionCommit = std::make_shared<recording::IndexCommit>();
    handler->setIndexCommit(m_deletionCommit);
    connect(handler, &DeleteFilesHandler::startDeleting, this, &OpenRecording::onDeletionStarted);
    connect(handler, &DeleteFilesHandler::updateDeleteProgress, this, &OpenRecording::deletionProgress);
    connect(handler, &DeleteFilesHandler::finishDeleting, this, &OpenRecording::onDeletionFinished);
    m_workers->add(handler, [this] { abortDeletion(); });
    handler->start(QThread::InheritPriority);
    return true;
}

void OpenRecording::onDeletionStarted()
{
    // A worker let go of meanwhile is not reported.
    if (!m_deletion || sender() != m_deletion)
        return;
    emit deletionStarted();
}

void OpenRecording::onDeletionFinished(int error)
{
    QStringList leftovers;
    bool indexChanged = error == DeleteFilesHandler::NoError;
    if (m_deletion) {
        leftovers = m_deletion->leftoverFiles();
        indexChanged = indexChanged || m_deletion->indexChanged();
        m_deletion->quit();
        m_deletion->wait();
        delete m_deletion;
        m_deletion = nullptr;
    }
    emit deletionFinished(error, leftovers, indexChanged, m_deletionRecording);
    // The report above took the index for this window's own and read it anew.
    m_deletionCommit.reset();
}

void OpenRecording::abortDeletion()
{
    if (!m_deletion)
        return;
    disconnect(m_deletion, nullptr, this, nullptr);
    m_deletion->requestAbort();
    emit deletionAborted();
}

bool OpenRecording::invertChannels(const QVector<int> &channels)
{
    // One inversion at a time; a running one is never destroyed.
    if (m_inversion) {
        if (m_inversion->isRunning())
            return false;
        delete m_inversion;
        m_inversion = nullptr;
    }
    m_inversionStems.clear();
    for (int channel : channels)
        m_inversionStems.append(recording::fromRecordingText(m_data->partStem(channel)));
    m_inversionRecording = m_folder;
    auto *worker = new ChangePolarityInFilesHandler(m_folder.path(), m_inversionStems);
    m_inversion = worker;
    m_inversionCommit = std::make_shared<recording::IndexCommit>();
    worker->setIndexCommit(m_inversionCommit);
    connect(worker, &ChangePolarityInFilesHandler::startChangingPolaritySignal, this,
            &OpenRecording::inversionStarted);
    connect(worker, &ChangePolarityInFilesHandler::updateChangingPolaritySignal, this,
            &OpenRecording::inversionProgress);
    connect(worker, &ChangePolarityInFilesHandler::finishChangingPolaritySignal, this,
            &OpenRecording::onInversionFinished);
    m_workers->add(worker);
    worker->start();
    return true;
}

void OpenRecording::onInversionFinished(int error)
{
    QString settled;
    QString failure;
    qint64 refusedLines = 0;
    if (m_inversion) {
        refusedLines = m_inversion->refusedLines();
        settled = m_inversion->settledText();
        failure = m_inversion->failureText().isEmpty() ? m_inversion->failedFile() : m_inversion->failureText();
    }
    // The run marked the index changed: that change is this window's own.
    if (error != ChangePolarityInFilesHandler::Busy && m_inversionRecording.path() == m_folder.path())
        acceptChange();
    emit inversionFinished(error, settled, failure, m_inversionStems, refusedLines);
    m_inversionCommit.reset();
    if (m_inversion) {
        m_inversion->quit();
        m_inversion->wait();
        delete m_inversion;
        m_inversion = nullptr;
    }
}
