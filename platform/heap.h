#pragma once

#include <cstddef>

namespace platform {

// The plot reloads buffers of megabytes on every level change. Pages that are
// new to the process cost a fault each (on virtual machines far more than the
// copy they serve), so the heap keeps what is freed for the next load instead
// of returning it. All threads share that heap. Called once by main (and by
// the benchmarks, which time the program) before the window exists; idempotent.
void setupHeapForLargeBuffers();

// Maps the pages of [data, data + bytes) that are not yet in memory, in one
// call, before a buffer is filled: a page first touched by the filling costs
// a fault each, some tens of microseconds on a virtual machine, where this
// costs about one. The contents stay as they are. Small ranges and kernels
// without the call are left to the faults.
void prefaultForWrite(void *data, std::size_t bytes);

} // namespace platform
