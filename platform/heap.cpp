#include "platform/heap.h"

#include <cstdint>
#include <cstdlib> // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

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
    // The heap grows in steps of 256 MB of address space (pages are only
    // backed when written); the first step is taken now, so that it can be
    // marked for huge pages in one call.
    constexpr std::size_t kPad = std::size_t(256) << 20;
    mallopt(M_TOP_PAD, int(kPad));
    const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Through a volatile pointer: a malloc and free of nothing used may be left out.
    void *volatile grow = std::malloc(16u << 20);
    std::free(grow);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t from = (top + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = end & ~(kHuge - 1);
#ifdef MADV_HUGEPAGE
    if (top != std::uintptr_t(-1) && to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE); // a hint: no harm when refused
#endif
#endif
}

} // namespace platform
