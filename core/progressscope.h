#pragma once

#include <QPointer>

class SharedProgress;

// One run's hold on the shared progress dialog: it starts with a fresh bar
// (maximum 100, the last run's bar gone) and ends, on whatever path, with the
// dialog closed and the bar deleted (SharedProgress::closeProgressBar). The
// run shows the dialog it wants around the bar. A run that ends in a later
// slot keeps its scope in a std::optional member and resets it there.
class ProgressScope
{
public:
    explicit ProgressScope(SharedProgress *progress);
    ~ProgressScope() { close(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    // Ends the run's progress now (before a message about its result, say);
    // the scope's end then does nothing.
    void close();

private:
    // Guarded: the window (and its progress) may go before a member scope.
    QPointer<SharedProgress> m_progress;
};
