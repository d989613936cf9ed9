#include "engine/WidePaths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace widepaths
{
namespace
{
bool detectAvx() noexcept
{
#if Q57_HAS_WIDE_AVX
    // GCC's check includes the OS's XSAVE support for the ymm state.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}

bool startAllowed() noexcept
{
    const char* choice = std::getenv ("Q57_WIDE_PATHS");
    return choice == nullptr || std::strcmp (choice, "sse2") != 0;
}

// Worked out when the module loads, never on the audio thread.
const bool available = detectAvx();
std::atomic<bool> enabled { available && startAllowed() };
} // namespace

bool avx() noexcept
{
    return enabled.load (std::memory_order_relaxed);
}

bool avxAvailable() noexcept
{
    return available;
}

void allowAvx (bool allowed) noexcept
{
    enabled.store (allowed && available, std::memory_order_relaxed);
}
} // namespace widepaths
