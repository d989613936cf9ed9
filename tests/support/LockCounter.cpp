/*
 * Replaces pthread_mutex_lock for the whole program: a lock taken while a counter lives on the
 * calling thread is tallied, then forwarded to the next definition of the symbol, found through
 * dlsym. Depth and tally are thread-local, so the counting itself needs no synchronisation.
 */
#include "support/LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local int lockCountingDepth = 0;
thread_local int lockCount = 0;

#if ! defined(__SANITIZE_THREAD__)
using LockFunction = int (*) (pthread_mutex_t*);

// Resolved without a function-local static: its guard could itself lock.
std::atomic<LockFunction> realLock { nullptr };

// Threads that race here look up the same symbol and store the same pointer, so whichever store
// comes last changes nothing.
LockFunction realMutexLock()
{
    auto f = realLock.load();
    if (f == nullptr)
    {
        f = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        realLock.store (f);
    }
    return f;
}
#endif
} // namespace

namespace q57test
{
// Nested counters share one tally: the outermost resets it, so an inner one also reports locks
// taken before it was made.
LockCounter::LockCounter() noexcept
{
    if (lockCountingDepth++ == 0)
        lockCount = 0;
}

LockCounter::~LockCounter() { --lockCountingDepth; }

int LockCounter::count() const noexcept { return lockCount; }

bool LockCounter::available() noexcept
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
} // namespace q57test

// ThreadSanitizer intercepts the lock itself: the counter stays off there.
#if ! defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (lockCountingDepth > 0)
        ++lockCount;
    return realMutexLock() (mutex);
}
#endif
