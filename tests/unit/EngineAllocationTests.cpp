// The engine allocates only in prepare(): construction, process() in every
// configuration, reset() and a repeated prepare() with the same or smaller
// values allocate nothing.

#include "core/EngineBlock.h"
#include "engine/DelayEngine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
// callLength is the length of each process() call and is independent of block, the length given to
// prepare(), so calls can be longer or shorter than prepared for.
struct Scenario
{
    double rate;
    int block;
    int callLength;
    bool playing;
    bool sidechain;
    bool echoBus;
};

// Has to be a macro: GTEST_SKIP() returns from the function it expands in, so it must sit in the
// test body itself.
#define SKIP_WITHOUT_COUNTER() \
  if (! q57test::AllocationCounter::available()) \
  GTEST_SKIP() << "allocation counting is off in sanitizer builds"

const Scenario kScenarios[] {
    { 48000.0, 512, 512, false, false, false },
    { 44100.0, 512, 480, true, true, true },
    { 96000.0, 64, 1000, true, false, true }, // calls longer than the block length
    { 192000.0, 4096, 4096, false, true, false },
    { 22050.0, 16, 333, true, true, true },
    { 48000.0, 100, 7, true, false, false },
};
} // namespace

TEST (EngineAllocation, TheCounterCountsThisThreadsAllocations)
{
    SKIP_WITHOUT_COUNTER();
    q57test::AllocationCounter counter;
    auto p = std::make_unique<int> (5);
    std::vector<double> v (100);
    void* raw = std::malloc (10);
    juce::HeapBlock<float> block (16);
    // Let every pointer escape, so the compiler cannot drop an allocation.
    void* const escaped[] = { p.get(), v.data(), raw, block.get() };
    for (auto* pointer : escaped)
        asm volatile(""
                     :
                     : "g"(pointer)
                     : "memory");
    // One each for make_unique, the vector's storage, malloc and HeapBlock, so both operator new
    // and the malloc family are counted, and each just once.
    EXPECT_EQ (counter.count(), 4);
    std::free (raw);
}

TEST (EngineAllocation, ConstructionAllocatesNothing)
{
    SKIP_WITHOUT_COUNTER();
    // Placement new into aligned static storage keeps the object itself off the heap, so whatever
    // is counted comes from the constructor.
    alignas (DelayEngine) static unsigned char storage[sizeof (DelayEngine)];
    DelayEngine* engine = nullptr;
    {
        q57test::AllocationCounter counter;
        engine = new (storage) DelayEngine();
        EXPECT_EQ (counter.count(), 0);
    }
    engine->~DelayEngine();
}

TEST (EngineAllocation, ProcessAndResetAllocateNothing)
{
    SKIP_WITHOUT_COUNTER();
    for (const auto& s : kScenarios)
    {
        auto engine = std::make_unique<DelayEngine>();
        engine->params = q57::defaultEngineParams();
        engine->prepare (s.block, s.rate);
        engine->params.hostPlaying = s.playing;
        // At two beats per second, the 480-sample calls at 44.1 kHz advance 480 / 44100 * 2 =
        // 0.0218 beats, more than the grid of 1/64 = 0.0156, so each passes a grid line.
        engine->params.gridBeats = 1.0 / 64.0;
        engine->params.ppqPosition = 3.3;
        engine->params.sidechain = s.sidechain;
        // With the echo bus on, channels 2 and 3 of the four-channel buffer carry it; -1 and 0
        // stand for no bus.
        engine->params.echoFirstChannel = s.echoBus ? 2 : -1;
        engine->params.echoChannelCount = s.echoBus ? 2 : 0;

        juce::AudioBuffer<double> buffer (4, s.callLength);
        std::vector<double> side ((size_t) s.callLength, 0.1);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < s.callLength; ++i)
                buffer.setSample (c, i, 0.01 * ((i * (c + 3)) % 17));

        // Starts only after the engine is prepared and the test's own buffers exist, since their
        // allocations would count too.
        q57test::AllocationCounter counter;
        for (int call = 0; call < 20; ++call)
        {
            // Steps through 1, 2, 4, 8 and round again, so the factor changes on every call, while
            // the trigger is on at every third. The reset after call 10 leaves nine more calls to
            // run on the cleared engine.
            engine->params.multiplyFactor = 1 << (call % 4);
            engine->params.trigger = call % 3 == 0;
            engine->process (buffer, s.sidechain ? side.data() : nullptr, s.sidechain ? side.data() : nullptr,
                             s.callLength, 2);
            engine->params.ppqPosition += s.callLength / s.rate * 2.0;
            if (call == 10)
                engine->reset();
        }
        engine->process (buffer, nullptr, nullptr, s.callLength * 3, 2); // longer than the buffer
        EXPECT_EQ (counter.count(), 0) << s.rate << " " << s.block;
    }
}

TEST (EngineAllocation, PreparingAgainWithSameOrSmallerValuesReallocatesNothing)
{
    SKIP_WITHOUT_COUNTER();
    auto engine = std::make_unique<DelayEngine>();
    engine->prepare (512, 48000.0);
    const double* ring = engine->holdLoop().captureHistoryA().data();
    const double* table = engine->inputMix().mainResampler().table.data();
    const double* work = engine->inputMix().internalMainBuffer().data();

    {
        // Going down to 256 and back to 512 also checks that a smaller prepare() keeps the larger
        // capacity.
        q57test::AllocationCounter counter;
        engine->prepare (512, 48000.0);
        engine->prepare (256, 48000.0);
        engine->prepare (512, 48000.0);
        EXPECT_EQ (counter.count(), 0);
    }
    EXPECT_EQ (engine->holdLoop().captureHistoryA().data(), ring);
    EXPECT_EQ (engine->inputMix().mainResampler().table.data(), table);
    EXPECT_EQ (engine->inputMix().internalMainBuffer().data(), work);

    // A larger block grows the work buffers, and only those.
    engine->prepare (2048, 48000.0);
    // The ring's address staying put shows that its storage does not depend on the block length.
    EXPECT_EQ (engine->blockLength(), 2048);
    EXPECT_EQ (engine->holdLoop().captureHistoryA().data(), ring);
}
