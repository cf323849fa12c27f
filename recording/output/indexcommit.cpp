/*
 * Keeps, under one mutex, whether a job is replacing a recording's index, has left it, or gave it
 * up, with the left index's identity, so another thread reads both consistently.
 */
#include "recording/output/indexcommit.h"

namespace recording {

void IndexCommit::begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State::Committing;
}

void IndexCommit::committed(const QString &indexPath)
{
    // The identity is looked up before locking, so a thread calling state() never waits on this
    // file-system call.
    const store::FileIdentity identity = store::identityOf(indexPath);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = identity;
    m_state = State::Committed;
}

void IndexCommit::abandoned()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State::None;
}

IndexCommit::State IndexCommit::state(store::FileIdentity *identity) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (identity)
        *identity = m_identity;
    return m_state;
}

} // namespace recording
