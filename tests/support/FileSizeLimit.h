#pragma once

// A file-size limit for one short stretch of a test: while it lives, no
// regular file that this process writes may grow past the limit, and a write
// that would fails with EFBIG (SIGXFSZ is ignored meanwhile), the way a full
// disk fails it, also for root. The limit is process-wide: keep the scope to
// the one action under test.

#include <csignal>
#include <sys/resource.h>

namespace q57test
{
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previous = ::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        ::signal (SIGXFSZ, previous);
    }
    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    rlimit saved {};
    void (*previous) (int) = nullptr;
};
} // namespace q57test
