#pragma once

// The loop data that crosses between the message thread and the audio
// thread, without locks:
//
// - PublishedLoop: a snapshot of up to 65536 floats behind a sequence
//   counter that is odd while the audio thread writes and advances by 2 with
//   every completed publication. Readers copy, then compare the counter, and
//   retry at most four times. The samples are relaxed atomics, so a reader
//   racing a writer sees a torn copy (and discards it), never a data race.
// - LoopMailbox: one slot for a loaded loop. The loader fills it while the
//   pending flag is clear and then sets the flag (release); the engine takes
//   the loop while the flag is set (acquire) and then clears it. Whoever does
//   not own the slot at the moment never touches its data.
//
// Fixed capacity, held inline: nothing here allocates.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct PublishedLoop
{
    static constexpr int kCapacity = 65536;

    std::atomic<uint32_t> sequence { 0 };
    std::atomic<int32_t> count { 0 };
    std::array<std::atomic<float>, kCapacity> samples;

    // Audio thread (the only writer). n is limited to the capacity.
    template <typename Sample>
    void publish (const Sample* source, int32_t n) noexcept
    {
        n = n < 0 ? 0 : (n > kCapacity ? kCapacity : n);
        // The acquire half of the exchange keeps the sample stores behind
        // the odd count; the release store publishes them with the even one.
        const uint32_t s = sequence.load (std::memory_order_relaxed);
        sequence.exchange (s + 1, std::memory_order_acq_rel);
        for (int32_t i = 0; i < n; ++i)
            samples[(size_t) i].store ((float) source[i], std::memory_order_relaxed);
        count.store (n, std::memory_order_relaxed);
        sequence.store (s + 2, std::memory_order_release);
    }

    enum class CopyResult
    {
        copied,
        empty,
        torn
    };

    // Any other thread: one attempt. On copied, dest holds the samples and
    // sequenceSeen the counter they belong to. May allocate (dest).
    CopyResult tryCopy (std::vector<float>& dest, uint32_t& sequenceSeen) const
    {
        const uint32_t before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            return CopyResult::torn;
        const int32_t n = count.load (std::memory_order_relaxed);
        if (n < 1)
            return CopyResult::empty;
        const int32_t m = n > kCapacity ? kCapacity : n;
        dest.resize ((size_t) m);
        // Acquire loads keep the second counter read behind every sample
        // read (plain loads on x86; no fences, which ThreadSanitizer cannot follow).
        for (int32_t i = 0; i < m; ++i)
            dest[(size_t) i] = samples[(size_t) i].load (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) != before)
            return CopyResult::torn;
        sequenceSeen = before;
        return CopyResult::copied;
    }

    // Up to four attempts; false (dest empty) when nothing is published or
    // every attempt was torn.
    bool copyOut (std::vector<float>& dest, uint32_t& sequenceSeen) const
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto result = tryCopy (dest, sequenceSeen);
            if (result == CopyResult::copied)
                return true;
            if (result == CopyResult::empty)
                break;
        }
        dest.clear();
        return false;
    }
};

struct LoopMailbox
{
    static constexpr int kCapacity = 65536;

    // Owned by the loader while pending is clear, by the engine while set.
    std::array<float, kCapacity> samples; // widened to double when taken
    int32_t size = 0;                     // samples filled
    int32_t count = 0;                    // loop length in memory cells, 16..65536 (padded with zeros beyond size)
    int32_t ramChoice = 0;                // 0 = 256 ms, 1 = 2048 ms
    int32_t multiply = 1;                 // 1..8
    std::atomic<uint8_t> pending { 0 };

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire) != 0; }

    // Message thread. False (nothing changed) while a loop is still pending.
    template <typename Sample>
    bool post (const Sample* source, int32_t available, int32_t loopCount, int32_t ram, int32_t mult) noexcept
    {
        if (isPending())
            return false;
        count = loopCount < 16 ? 16 : (loopCount > kCapacity ? kCapacity : loopCount);
        ramChoice = ram;
        multiply = mult < 1 ? 1 : (mult > 8 ? 8 : mult);
        size = available < 0 ? 0 : (available < count ? available : count);
        for (int32_t i = 0; i < size; ++i)
            samples[(size_t) i] = (float) source[i];
        pending.exchange (1, std::memory_order_acq_rel);
        return true;
    }

    // Audio thread: when a loop is pending, copies it into dest (count
    // values: the samples, then zeros; dest must have room for count) and
    // hands the slot back. Returns the count, 0 when nothing was pending.
    int32_t take (double* dest, int32_t capacity, int32_t& ram, int32_t& mult) noexcept
    {
        if (! isPending())
            return 0;
        const int32_t n = count < capacity ? count : capacity;
        for (int32_t i = 0; i < n; ++i)
            dest[i] = i < size ? (double) samples[(size_t) i] : 0.0;
        ram = ramChoice;
        mult = multiply;
        pending.exchange (0, std::memory_order_acq_rel);
        return n;
    }
};

// Everything of the loop hand-over that DelayEngine carries.
struct LoopHandOver
{
    PublishedLoop heldLoop;                     // the held-loop overview
    PublishedLoop padSample;                    // the trigger pad sample
    std::atomic<bool> loopPresent { false };    // a pad sample exists
    std::atomic<int32_t> captureRamCode { -1 }; // RAM choice of the last capture or load; -1 none
    std::atomic<int32_t> captureMultiply { 1 }; // Delay Multiply factor of the last capture or load
    LoopMailbox mailbox;
};
