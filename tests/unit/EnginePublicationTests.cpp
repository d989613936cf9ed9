// The published loop snapshots behind their sequence counters: what a writer
// leaves, what a reader accepts, and that no torn copy is ever accepted while
// a writer publishes at audio rate.

#include "engine/DelayEngine.h"
#include "EngineHoldSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
std::unique_ptr<PublishedLoop> makeLoop() { return std::make_unique<PublishedLoop>(); }
} // namespace

TEST (EnginePublication, PublishLeavesAnEvenCounterAndTheCount)
{
    struct Case
    {
        int32_t n;
        int32_t expectedCount;
    };
    const Case cases[] { { 0, 0 }, { -5, 0 }, { 1, 1 }, { 1000, 1000 }, { 65536, 65536 }, { 70000, 65536 } };

    std::vector<double> source (70000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (double) i * 1.0e-5;

    for (const auto& c : cases)
    {
        auto loop = makeLoop();
        loop->publish (source.data(), c.n);
        EXPECT_EQ (loop->sequence.load(), 2u) << c.n;
        EXPECT_EQ (loop->count.load(), c.expectedCount) << c.n;

        std::vector<float> copy;
        uint32_t seen = 99;
        const bool ok = loop->copyOut (copy, seen);
        EXPECT_EQ (ok, c.expectedCount > 0) << c.n;
        ASSERT_EQ ((int32_t) copy.size(), c.expectedCount) << c.n;
        for (int32_t i = 0; i < c.expectedCount; i += 997)
            EXPECT_EQ (copy[(size_t) i], (float) source[(size_t) i]);
    }
}

TEST (EnginePublication, ReaderRejectsOddAndChangedCounters)
{
    auto loop = makeLoop();
    const double values[] { 0.25, 0.5, 0.75 };
    loop->publish (values, 3);

    std::vector<float> copy;
    uint32_t seen = 0;
    loop->sequence.store (3); // a writer in the middle of a publication
    EXPECT_EQ (loop->tryCopy (copy, seen), PublishedLoop::CopyResult::torn);
    EXPECT_FALSE (loop->copyOut (copy, seen)); // four tries, all odd: nothing taken
    EXPECT_TRUE (copy.empty());

    loop->sequence.store (4);
    EXPECT_EQ (loop->tryCopy (copy, seen), PublishedLoop::CopyResult::copied);
    EXPECT_EQ (seen, 4u);
    EXPECT_EQ (copy, (std::vector<float> { 0.25f, 0.5f, 0.75f }));
}

// One writer at audio rate (a publication every few hundred microseconds,
// counts and contents changing each time), two readers polling. Every
// publication k fills count(k) values with k, so a copy that mixes two
// publications, or whose count does not belong to its values, is torn.
TEST (EnginePublicationConcurrency, NoTornCopyIsEverAccepted)
{
    auto loop = makeLoop();
    std::atomic<bool> stop { false };
    std::atomic<int> accepted { 0 }, torn { 0 }, bad { 0 };

    auto countFor = [] (int k) { return 2000 + (k * 7919) % 60000; };

    std::thread writer ([&] {
        std::vector<double> source ((size_t) PublishedLoop::kCapacity);
        for (int k = 1; k <= 3000 && ! stop.load(); ++k)
        {
            const int n = countFor (k);
            std::fill (source.begin(), source.begin() + n, (double) k);
            loop->publish (source.data(), n);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        stop.store (true);
    });

    auto reader = [&] {
        std::vector<float> copy;
        while (! stop.load())
        {
            uint32_t seen = 0;
            const auto result = loop->tryCopy (copy, seen);
            if (result == PublishedLoop::CopyResult::torn)
            {
                torn.fetch_add (1);
                continue;
            }
            if (result != PublishedLoop::CopyResult::copied)
                continue;
            accepted.fetch_add (1);
            const float k = copy.front();
            bool uniform = (int) copy.size() == countFor ((int) k);
            for (float v : copy)
                uniform = uniform && v == k;
            if (! uniform)
                bad.fetch_add (1);
        }
    };

    std::thread r1 (reader), r2 (reader);
    writer.join();
    r1.join();
    r2.join();

    EXPECT_EQ (bad.load(), 0);
    EXPECT_GT (accepted.load(), 0);
}

// The loaded-loop mailbox and the pad snapshot end to end: the message thread
// posts loops while the engine runs on its own thread; every loop the engine
// takes becomes the pad sample whole, and a reader never accepts a mixed copy.
TEST (EnginePublicationConcurrency, MailboxLoopsArriveWholeThroughTheEngine)
{
    auto engine = enginehold::makeEngine();
    engine->params.emulation = 1;
    std::atomic<bool> stop { false };
    std::atomic<int> posted { 0 }, bad { 0 }, accepted { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<double> buffer (2, enginehold::kBlock);
        while (! stop.load())
        {
            buffer.clear();
            engine->process (buffer, nullptr, nullptr, enginehold::kBlock, 2);
        }
    });

    std::thread reader ([&] {
        std::vector<float> copy;
        while (! stop.load())
        {
            uint32_t seen = 0;
            if (engine->loopHandOver.padSample.copyOut (copy, seen))
            {
                accepted.fetch_add (1);
                const float k = copy.front();
                bool uniform = (int) copy.size() == 100 + (int) k;
                for (float v : copy)
                    uniform = uniform && v == k;
                if (! uniform)
                    bad.fetch_add (1);
            }
        }
    });

    std::vector<float> loop;
    for (int k = 1; k <= 40; ++k)
    {
        loop.assign ((size_t) (100 + k), (float) k);
        while (! engine->loopHandOver.mailbox.post (loop.data(), (int32_t) loop.size(), (int32_t) loop.size(), 0, 1))
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        posted.fetch_add (1);
    }
    while (engine->loopHandOver.mailbox.isPending())
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    stop.store (true);
    audio.join();
    reader.join();

    EXPECT_EQ (bad.load(), 0);
    EXPECT_GT (accepted.load(), 0);
    std::vector<float> last;
    uint32_t seen = 0;
    ASSERT_TRUE (engine->loopHandOver.padSample.copyOut (last, seen));
    EXPECT_EQ (last.size(), 140u);
    EXPECT_EQ (last.front(), 40.0f);
}
