/*
 * Starts a run on a fresh progress bar, deleting the previous one, and closes the shared progress
 * at most once.
 */
#include "core/progressscope.h"

#include "core/sharedprogress.h"

ProgressScope::ProgressScope(SharedProgress *progress)
    : m_progress(progress)
{
    delete progress->bar.data();
    progress->bar = new QProgressBar;
    progress->bar->setMaximum(100);
}

void ProgressScope::close()
{
    if (m_progress)
        m_progress->closeProgressBar();
    m_progress = nullptr;
}
