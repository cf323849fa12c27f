#pragma once

namespace testutil {

// Qt's threads end detached: its pools let theirs go when the application
// ends, and they may still be ending then. One still ending when Qt's own
// statics go at exit never gives its thread data back, and the leak check
// reports it. Call after the application is gone: waits until no thread Qt
// started is left (at most 30 s: one that stays is no reason to fail).
void waitForQtThreadsToEnd();

} // namespace testutil
