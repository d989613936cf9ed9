#pragma once

// Counts heap allocations made on the current thread while a counter is
// alive. It works below operator new: AllocationCounter.cpp interposes the C
// allocation functions (malloc, calloc, realloc and the aligned forms) and
// forwards them to glibc, so it counts every operator new (the standard one
// or any test's own replacement that calls malloc), JUCE's HeapBlock and
// plain malloc alike. free is not interposed. Allocations on other threads and
// outside a counter's lifetime are not counted and cost one thread-local test.
//
//     if (! q57test::AllocationCounter::available()) GTEST_SKIP() << "...";
//     q57test::AllocationCounter counter;
//     engine.process (...);
//     EXPECT_EQ (counter.count(), 0);
//
// Under AddressSanitizer or ThreadSanitizer, which own malloc themselves,
// nothing is interposed and available() is false.
//
// AllocationCounter.cpp is compiled into the unit-test executable once, by
// tests/CMakeLists.txt.

#include <cstdint>

namespace q57test
{
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    // Allocations on this thread since this counter was made.
    int64_t count() const noexcept;

    // False in sanitizer builds, where nothing is counted.
    static bool available() noexcept;

private:
    int64_t start = 0;
};
} // namespace q57test
