#pragma once

// Counts pthread mutex locks taken on the current thread while a counter is
// alive, through a replacement of pthread_mutex_lock for the whole test
// program (LockCounter.cpp). Other threads pass straight through.
//
//     q57test::LockCounter locks;
//     processor.processBlock (...);
//     EXPECT_EQ (locks.count(), 0);

namespace q57test
{
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter();

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

    int count() const noexcept;

    // False under the sanitizers, whose runtimes take locks of their own
    // (and, under ThreadSanitizer, own pthread_mutex_lock).
    static bool available() noexcept;
};
} // namespace q57test
