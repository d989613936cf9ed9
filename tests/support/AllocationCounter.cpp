/*
 * Counts heap allocations by replacing the C allocation functions and forwarding the calls to
 * glibc. The replacements add to a thread-local total while their thread has a live counter, and a
 * counter reports how far that total has moved since it started. The total is not reset between
 * counters, so they can nest.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define Q57_ALLOCATION_COUNTER_ACTIVE 0
#else
#  define Q57_ALLOCATION_COUNTER_ACTIVE 1
#endif

namespace
{
// Plain thread-local integers: no constructor, safe inside malloc.
thread_local int q57AllocationCounterDepth = 0;
thread_local int64_t q57AllocationCounterTotal = 0;

// Runs inside malloc, so it must not allocate itself: that would re-enter it without end.
inline void q57CountAllocation() noexcept
{
    if (q57AllocationCounterDepth > 0)
        ++q57AllocationCounterTotal;
}
} // namespace

namespace q57test
{
AllocationCounter::AllocationCounter() noexcept
{
    ++q57AllocationCounterDepth;
    start = q57AllocationCounterTotal;
}

// Must run on the thread that made the counter, because the depth is thread-local.
AllocationCounter::~AllocationCounter()
{
    --q57AllocationCounterDepth;
}

int64_t AllocationCounter::count() const noexcept
{
    // If an outer counter starts at 0 and sees two allocations, an inner one then starts at 2;
    // after one more allocation the inner reports 1 and the outer 3.
    return q57AllocationCounterTotal - start;
}

bool AllocationCounter::available() noexcept
{
    return Q57_ALLOCATION_COUNTER_ACTIVE != 0;
}
} // namespace q57test

#if Q57_ALLOCATION_COUNTER_ACTIVE
// glibc's own entry points, which the interposed functions forward to.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void* __libc_valloc (std::size_t);
extern "C" void* __libc_pvalloc (std::size_t);

extern "C" void* malloc (std::size_t size)
{
    q57CountAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    q57CountAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    // Counts one per call, also when the block shrinks or stays in place.
    q57CountAllocation();
    return __libc_realloc (p, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    q57CountAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    q57CountAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // Rejected before counting. With 8-byte pointers 0 and 4 are too small, and 24 fails because
    // 24 & 23 leaves 16.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    q57CountAllocation();
    void* p = __libc_memalign (alignment, size);
    // The caller's pointer stays untouched on failure, though the attempt has been counted.
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* valloc (std::size_t size)
{
    q57CountAllocation();
    return __libc_valloc (size);
}

extern "C" void* pvalloc (std::size_t size)
{
    q57CountAllocation();
    return __libc_pvalloc (size);
}
#endif
