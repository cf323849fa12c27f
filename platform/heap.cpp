#include "platform/heap.h"

#include <cstdlib> // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace platform {

void setupHeapForLargeBuffers()
{
#if defined(__GLIBC__)
    static bool done = false;
    if (done)
        return;
    done = true;
    // Blocks up to 32 MB come from the heap (a freed one is reused, where a
    // mapping of its own would be returned and faulted in again), and free
    // space at the top is given back only beyond 256 MB: the plot's reloads
    // reuse it, and what the program keeps stays bounded.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // One heap for every thread. With an arena per thread, the buffers the
    // worker threads of each job allocate land in whichever arena the job's
    // new threads pick, and untouched pages there are faulted in job after
    // job (thousands per import); the threads allocate large buffers rarely,
    // so the shared lock costs next to nothing.
    mallopt(M_ARENA_MAX, 1);
    // No huge pages: each first touch of one clears 2 MB, so a small import
    // in a fresh process paid for three times the memory it used, most of its
    // time.
#endif
}

void prefaultForWrite(void *data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Below a few pages the faults cost less than the call.
    if (!data || bytes < (std::size_t(16) << 10))
        return;
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // The whole pages the range touches: the advice leaves every byte as it
    // is, so the neighbours' bytes on the first and last page are safe.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    // Fails harmlessly (EINVAL) on kernels before 5.14: the faults come then.
    ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace platform
