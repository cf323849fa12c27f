#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define EVRIN_STREAMED_STORES 1
#endif

// Stores for memory that this thread only writes and another thread reads
// next (samples handed from one stage of a job to the next). They go past the
// caches: an ordinary store first takes the line back from the core that read
// it last, which costs more than the work that fills it. Call
// fenceStreamed() before the memory is handed over.
namespace core {

inline void storeStreamed(double *to, double value)
{
#ifdef EVRIN_STREAMED_STORES
    long long bits;
    std::memcpy(&bits, &value, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long *>(to), bits);
#else
    *to = value;
#endif
}

// Sixteen bytes at a 16-byte aligned address: `low` the first eight, `high`
// the next.
inline void storeStreamed(void *to, std::uint64_t low, std::uint64_t high)
{
#ifdef EVRIN_STREAMED_STORES
    _mm_stream_si128(static_cast<__m128i *>(to), _mm_set_epi64x(std::int64_t(high), std::int64_t(low)));
#else
    std::memcpy(to, &low, sizeof low);
    std::memcpy(static_cast<char *>(to) + sizeof low, &high, sizeof high);
#endif
}

// The streamed stores before it are seen by whoever takes the memory over
// through a lock or an atomic released after it.
inline void fenceStreamed()
{
#ifdef EVRIN_STREAMED_STORES
    _mm_sfence();
#endif
}

} // namespace core
