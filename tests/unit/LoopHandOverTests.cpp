// The lock-free loop hand-over between the audio thread and the message
// thread: the published snapshots never hand out a torn copy, and the
// mailbox passes each loop whole, once.

#include "engine/LoopMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TEST (LoopHandOver, CopiesOfAPublishedLoopAreNeverTorn)
{
    auto loop = std::make_unique<PublishedLoop>();
    std::vector<float> out;
    uint32_t seen = 0;
    EXPECT_FALSE (loop->copyOut (out, seen)); // nothing published yet
    EXPECT_TRUE (out.empty());

    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        std::vector<double> block (PublishedLoop::kCapacity);
        for (int k = 1; ! stop.load(); ++k)
        {
            const int n = 1000 + (k * 7919) % 60000;
            std::fill (block.begin(), block.begin() + n, (double) k);
            loop->publish (block.data(), n);
            if (k % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200)); // publications come and go
        }
    });

    while (loop->sequence.load() < 2)
        std::this_thread::yield();

    int good = 0;
    uint32_t lastSequence = 0;
    for (int i = 0; i < 2000000 && good < 300; ++i)
    {
        if (! loop->copyOut (out, seen))
            continue;
        ++good;
        ASSERT_EQ (seen % 2, 0u);
        ASSERT_GE (seen, lastSequence);
        lastSequence = seen;
        const float first = out.front();
        for (const float v : out)
            ASSERT_EQ (v, first) << "a torn copy was accepted";
        ASSERT_EQ ((int) out.size(), 1000 + ((int) first * 7919) % 60000);
    }
    stop = true;
    writer.join();
    EXPECT_GT (good, 0);

    // Counts are limited to the capacity.
    std::vector<float> big (PublishedLoop::kCapacity + 10, 0.5f);
    loop->publish (big.data(), (int32_t) big.size());
    ASSERT_TRUE (loop->copyOut (out, seen));
    EXPECT_EQ (out.size(), (size_t) PublishedLoop::kCapacity);
}

TEST (LoopHandOver, MailboxPassesEveryLoopWholeAndOnce)
{
    auto box = std::make_unique<LoopMailbox>();
    constexpr int loops = 300;
    std::atomic<int> taken { 0 };

    std::thread engine ([&] {
        std::vector<double> dest (LoopMailbox::kCapacity);
        int expected = 1;
        while (expected <= loops)
        {
            int32_t ram = -1, mult = -1;
            const int32_t n = box->take (dest.data(), (int32_t) dest.size(), ram, mult);
            if (n == 0)
            {
                std::this_thread::yield();
                continue;
            }
            // The first `expected` cells hold the loop's number, the rest of
            // the count is padded with zeros.
            ASSERT_EQ (n, 16 + expected * 10);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (dest[(size_t) i], i < expected ? (double) expected : 0.0) << i;
            ASSERT_EQ (ram, expected % 2);
            ASSERT_EQ (mult, 1 << (expected % 4));
            taken = expected;
            ++expected;
        }
    });

    for (int k = 1; k <= loops; ++k)
    {
        std::vector<float> samples ((size_t) k, (float) k);
        while (! box->post (samples.data(), k, 16 + k * 10, k % 2, 1 << (k % 4)))
            std::this_thread::yield(); // still pending: refused, nothing changed
    }
    engine.join();
    EXPECT_EQ (taken.load(), loops);
    EXPECT_FALSE (box->isPending());

    // A count is limited to 16..65536 and the multiply to 1..8.
    const float one = 1.0f;
    ASSERT_TRUE (box->post (&one, 1, 3, 0, 12));
    EXPECT_EQ (box->count, 16);
    EXPECT_EQ (box->multiply, 8);
    EXPECT_FALSE (box->post (&one, 1, 100, 0, 1));
    EXPECT_EQ (box->count, 16);
}
