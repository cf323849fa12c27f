#pragma once

namespace platform {

// The plot reloads buffers of megabytes on every level change. Pages that are
// new to the process cost a fault each (on virtual machines far more than the
// copy they serve), so the heap keeps what is freed for the next load instead
// of returning it. All threads share that heap. Called once by main (and by
// the benchmarks, which time the program) before the window exists; idempotent.
void setupHeapForLargeBuffers();

} // namespace platform
