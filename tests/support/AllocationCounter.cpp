#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int q57AllocationCounterDepth = 0;
thread_local int64_t q57AllocationCounterTotal = 0;

void* q57CountedAllocate (std::size_t size) noexcept
{
    if (q57AllocationCounterDepth > 0)
        ++q57AllocationCounterTotal;
    return std::malloc (size == 0 ? 1 : size);
}

void* q57CountedAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    if (q57AllocationCounterDepth > 0)
        ++q57AllocationCounterTotal;
    if (alignment < sizeof (void*))
        alignment = sizeof (void*);
    void* p = nullptr;
    return posix_memalign (&p, alignment, size == 0 ? 1 : size) == 0 ? p : nullptr;
}
} // namespace

namespace q57test
{
AllocationCounter::AllocationCounter() noexcept
{
    ++q57AllocationCounterDepth;
    start = q57AllocationCounterTotal;
}

AllocationCounter::~AllocationCounter()
{
    --q57AllocationCounterDepth;
}

int64_t AllocationCounter::count() const noexcept
{
    return q57AllocationCounterTotal - start;
}
} // namespace q57test

// The program's throwing forms never throw here: an exhausted heap aborts,
// which is what a test wants.
void* operator new (std::size_t size)
{
    if (void* p = q57CountedAllocate (size))
        return p;
    std::abort();
}

void* operator new[] (std::size_t size)
{
    if (void* p = q57CountedAllocate (size))
        return p;
    std::abort();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return q57CountedAllocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return q57CountedAllocate (size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = q57CountedAllocateAligned (size, (std::size_t) alignment))
        return p;
    std::abort();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    if (void* p = q57CountedAllocateAligned (size, (std::size_t) alignment))
        return p;
    std::abort();
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return q57CountedAllocateAligned (size, (std::size_t) alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return q57CountedAllocateAligned (size, (std::size_t) alignment);
}

void operator delete (void* p) noexcept                                         { std::free (p); }
void operator delete[] (void* p) noexcept                                       { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                            { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                          { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                  { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                       { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                     { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept          { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept        { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
