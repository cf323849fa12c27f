#pragma once

#include "store/filestore.h"

#include <QString>

#include <mutex>

namespace recording {

// What a job of this program did to a recording's index, told to the window
// that shows the recording while the job still runs: an index the window
// finds changed meanwhile is the job's own only while the job commits it or
// when it is the very file the job left. Shared by the job's thread and the
// window's.
class IndexCommit
{
public:
    enum class State {
        None,       // the job has not touched the index (yet)
        Committing, // it is replacing or marking it: what stands there is its own
        Committed   // it left the index identity() names
    };

    // The job is about to replace or mark the index.
    void begin();
    // The job is done with the index at indexPath: what stands there now is its own.
    void committed(const QString &indexPath);
    // The job left the index as it was after begin().
    void abandoned();
    State state(store::FileIdentity *identity = nullptr) const;

private:
    mutable std::mutex m_mutex;
    State m_state = State::None;
    store::FileIdentity m_identity;
};

} // namespace recording
