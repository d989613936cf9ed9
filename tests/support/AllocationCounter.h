#pragma once

// Counts heap allocations made on the current thread while a counter is
// alive, through replacements of the global operator new and delete (every
// form). Allocations on other threads and outside a counter's lifetime are not
// counted and cost one thread-local test.
//
//     q57test::AllocationCounter counter;
//     engine.process (...);
//     EXPECT_EQ (counter.count(), 0);
//
// The replacements live in AllocationCounter.cpp, which must be compiled into
// the test executable exactly once. The unit-test target compiles only
// unit/*.cpp and two support files, so tests/unit/EngineAllocationTests.cpp
// includes AllocationCounter.cpp; if the CMake list ever names it, drop that
// include. Other test files only include this header.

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

private:
    int64_t start = 0;
};
} // namespace q57test
