// The engine frame: construction defaults, prepare, how process() cuts a call
// into pieces and chunks, what each chunk sees, and what reset() keeps.

#include "core/EngineBlock.h"
#include "engine/DelayEngine.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
// One record for each probe call. The flag, trigger and position are copied at that moment because
// process() changes them from chunk to chunk and restores the caller's parameters before it
// returns, so reading them from the engine afterwards would lose what a chunk saw.
struct Chunk
{
    int offset = 0;
    int length = 0;
    bool gridLine = false;
    bool trigger = false;
    double position = 0.0;
};

// Collects the chunks of the engine it is attached to. The engine is handed a raw pointer to this
// object, so the recorder has to stay alive and in place for as long as process() can still call
// the probe.
struct ChunkRecorder
{
    std::vector<Chunk> chunks;

    // Static because the engine takes a plain function pointer with a separate context pointer.
    // The cast back is valid only while attach() passes this as that context.
    static void probe (void* context, const DelayEngine& engine, int offset, int length)
    {
        auto& self = *static_cast<ChunkRecorder*> (context);
        self.chunks.push_back ({ offset, length, engine.onGridLine(), engine.params.trigger, engine.params.ppqPosition });
    }

    void attach (DelayEngine& engine)
    {
        engine.setSegmentProbe (&ChunkRecorder::probe, this);
    }
};

// Parameters are set before prepare(), and block and rate go in unchecked, so tests can hand over
// 0, NaN or huge values and see what prepare() makes of them. The engine lives on the heap and the
// caller owns it.
std::unique_ptr<DelayEngine> preparedEngine (int block, double rate)
{
    auto engine = std::make_unique<DelayEngine>();
    engine->params = q57::defaultEngineParams();
    engine->prepare (block, rate);
    return engine;
}

// Runs one call of n samples on a stereo buffer and returns the chunks.
std::vector<Chunk> runCall (DelayEngine& engine, int n)
{
    ChunkRecorder recorder;
    recorder.attach (engine);
    // At least one sample is allocated even for n = 0, while process() still gets the real n.
    juce::AudioBuffer<double> buffer (2, std::max (1, n));
    buffer.clear();
    engine.process (buffer, nullptr, nullptr, n, 2);
    // The recorder dies at the end of this function, so the probe is taken off first; otherwise a
    // later process() on the same engine would write through a dangling pointer.
    engine.setSegmentProbe (nullptr, nullptr);
    return recorder.chunks;
}

// Chunks must tile [0, n) in order, each at least one sample and at most the block length.
void expectTiling (const std::vector<Chunk>& chunks, int n, int blockLength)
{
    // Running sum of the lengths so far, which is the only offset the next chunk may have: a gap,
    // an overlap or a wrong order breaks the equality. A failing ASSERT leaves this helper but not
    // the calling test, so callers check the chunk count themselves before they index.
    int expected = 0;
    for (const auto& c : chunks)
    {
        ASSERT_EQ (c.offset, expected);
        ASSERT_GE (c.length, 1);
        ASSERT_LE (c.length, blockLength);
        expected += c.length;
    }
    EXPECT_EQ (expected, n);
}

// Exact beat arithmetic: at 32768 Hz and 60 bpm a host sample is 2^-15 beats,
// and a grid of a quarter beat is 8192 samples.
constexpr double kExactRate = 32768.0;
// A power of two, so positions such as 1 - 300 * 2^-15 are exact doubles and the tests can compare
// them with EXPECT_EQ instead of a tolerance.
constexpr double kSampleBeats = 1.0 / 32768.0;

// Writes the tempo as well, always 60 bpm, so a test that needs another tempo has to set bpm after
// this call. At 60 bpm one beat is one second, which makes a host sample 1 / rate beats at
// whatever rate the engine was prepared for.
void setPlaying (DelayEngine& engine, double position, double gridBeats)
{
    engine.params.hostPlaying = true;
    engine.params.bpm = 60.0;
    engine.params.ppqPosition = position;
    engine.params.gridBeats = gridBeats;
}
} // namespace

TEST (EngineFrame, ConstructionDefaultsAllocateNothing)
{
    auto engine = std::make_unique<DelayEngine>();
    EXPECT_FALSE (engine->isPrepared());
    EXPECT_FALSE (engine->onGridLine());
    EXPECT_EQ (engine->hostRate, 48000.0);
    EXPECT_EQ (engine->internalRate, 32000.0);
    EXPECT_EQ (engine->blockLength(), 512);
    EXPECT_EQ (engine->delayOutputFilters().loadedMultiply(), -1);

    // All four resamplers start with the same 48000 to 32000 conversion, hence a step of 48000 /
    // 32000 = 1.5 input samples per output sample. The empty table shows that construction has set
    // the numbers without building a kernel.
    for (const auto* r : { &engine->inputMix().mainResampler(), &engine->inputMix().auxResampler(),
                           &engine->outputResampling().resamplerA(), &engine->outputResampling().resamplerB() })
    {
        EXPECT_EQ (r->inputRate, 48000.0);
        EXPECT_EQ (r->outputRate, 32000.0);
        EXPECT_EQ (r->step, 1.5);
        EXPECT_EQ (r->cutoff, 0.66);
        EXPECT_EQ (r->halfLength, 16);
        EXPECT_TRUE (r->table.empty());
    }
    const auto& controls = engine->controlBank();
    for (int i = 0; i < ControlBank::kNumCoordinators; ++i)
    {
        EXPECT_EQ (controls.coordinator (i).state, -1);
        EXPECT_NE (controls.coordinator (i).toValue, nullptr);
    }
    EXPECT_TRUE (controls.coordinator (ControlBank::coRolloff).hasWarp());
    EXPECT_FALSE (controls.coordinator (ControlBank::coPan).hasWarp());
    EXPECT_EQ (engine->outputStage().clipper (0).ceiling, 1.4125);

    // Capacity is checked rather than size, because a vector can be empty and still own memory;
    // zero capacity proves that nothing was reserved.
    for (const auto* v : { &engine->holdLoop().captureHistoryA(), &engine->triggerPad().sample(),
                           &engine->holdLoop().keptLoop(), &engine->inputMix().hostMainBuffer(),
                           &engine->outputResampling().internalBufferA() })
        EXPECT_EQ (v->capacity(), 0u);
    EXPECT_EQ (engine->outputResampling().queueA().reserved(), 0u);
}

TEST (EngineFrame, ProcessBeforePrepareLeavesTheBufferAlone)
{
    auto engine = std::make_unique<DelayEngine>();
    ChunkRecorder recorder;
    recorder.attach (*engine);
    // An echo bus on channels 2 and 3 is one that a prepared engine would overwrite, so the test
    // also covers those channels and not just the main pair.
    engine->params.echoFirstChannel = 2;
    engine->params.echoChannelCount = 2;

    juce::AudioBuffer<double> buffer (4, 300);
    // A ramp without zeros and with a different slope per channel: clearing, scaling, shifting or
    // swapping channels would all change some sample.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 300; ++i)
            buffer.setSample (c, i, 0.001 * (i + 1) * (c + 1));
    // The source buffer owns its samples, so this makes a real copy. Copying a buffer that only
    // refers to outside memory would share that memory, and the comparison would prove nothing.
    juce::AudioBuffer<double> before (buffer);

    engine->process (buffer, nullptr, nullptr, 300, 2);

    EXPECT_TRUE (recorder.chunks.empty());
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (c, i), before.getSample (c, i));
}

TEST (EngineFrame, PrepareSetsBlockLengthLatencyAndWorkBuffers)
{
    struct Case
    {
        int block;
        double rate;
        int expectedBlock;
    };
    // The second and third rows are the special ones: a block of 8 is raised to the minimum of 16,
    // and a block of 0 becomes 4096. The other rows keep their length while the rate changes the
    // size of the internal buffers.
    const Case cases[] {
        { 512, 48000.0, 512 },
        { 8, 44100.0, 16 },
        { 0, 48000.0, 4096 },
        { 1024, 96000.0, 1024 },
        { 64, 192000.0, 64 },
    };
    for (const auto& c : cases)
    {
        auto engine = preparedEngine (c.block, c.rate);
        EXPECT_TRUE (engine->isPrepared());
        EXPECT_EQ (engine->hostRate, c.rate);
        EXPECT_EQ (engine->blockLength(), c.expectedBlock);

        // The input half length is read back from the engine, whereas the output one must be 11 at
        // every rate in the table.
        const int hIn = engine->inputMix().mainResampler().halfLength;
        const int hOut = engine->outputResampling().resamplerA().halfLength;
        EXPECT_EQ (hOut, 11);
        // The latency is in samples at 32000 Hz: the input and output kernels, each with 2 extra
        // samples, plus 8 host samples, added up in seconds and then scaled. At 48000 Hz that is
        // (hIn + 2) * 2/3 + 13 + 5.33.
        EXPECT_NEAR (engine->resamplingLatency(),
                     ((hIn + 2) / c.rate + (hOut + 2) / 32000.0 + 8.0 / c.rate) * 32000.0, 1e-12);

        // Largest number of internal samples for one block, with 8 to spare. For 512 at 48000 Hz:
        // 512 * 2/3 = 341.33, rounded up to 342, plus 8 gives 350, so the internal buffers hold
        // 366. The floor of 16 is not reached here; the smallest row, 64 at 192000 Hz, gives 11 +
        // 8 = 19.
        const int r = std::max (16, (int) std::ceil (c.expectedBlock * 32000.0 / c.rate) + 8);
        EXPECT_EQ ((int) engine->inputMix().hostMainBuffer().size(), c.expectedBlock);
        EXPECT_EQ ((int) engine->inputMix().internalMainBuffer().size(), r + 16);
        EXPECT_EQ ((int) engine->outputResampling().internalBufferB().size(), r + 16);
        EXPECT_EQ ((int) engine->outputResampling().hostBufferA().size(), c.expectedBlock + 16);
        EXPECT_EQ ((int) engine->outputResampling().queueA().capacity(), 4 * c.expectedBlock + 64);
        // The pad sample and the kept loop vary in length, so only their capacity is checked, as a
        // lower bound; the capture history has its full size from the start.
        EXPECT_GE (engine->triggerPad().sample().capacity(), 65536u);
        EXPECT_GE (engine->holdLoop().keptLoop().capacity(), 65536u);
        EXPECT_EQ (engine->holdLoop().captureHistoryA().size(), 65536u);

        // Y first in both output cascades and in the pad filter.
        const double* y = engine->coefficientBlock().data() + filterblock::kSectionY;
        // The filters hold their coefficients rounded to float, though the fields are doubles.
        // Comparing with the raw double would fail for values that float cannot represent, so the
        // expected side takes the same round trip.
        EXPECT_EQ (engine->delayOutputFilters().sectionsA()[0].b0, (double) (float) y[0]);
        EXPECT_EQ (engine->delayOutputFilters().sectionsB()[0].a2, (double) (float) y[5]);
        EXPECT_EQ (engine->triggerPad().padFilter().a1, (double) (float) y[4]);
        // Loading the coefficient block does not choose a multiply set; -1 stays until
        // selectMultiply() runs.
        EXPECT_EQ (engine->delayOutputFilters().loadedMultiply(), -1);
    }
}

TEST (EngineFrame, HostRatesOutsideTheAudioRangeAreBounded)
{
    // Zero and NaN fall back to 48000, while real numbers outside the range go to the nearer
    // bound, 8000 or 768000. NaN needs its own handling because its comparisons are all false and
    // a plain clamp would let it through.
    EXPECT_EQ (preparedEngine (512, 0.0)->hostRate, 48000.0);
    EXPECT_EQ (preparedEngine (512, std::numeric_limits<double>::quiet_NaN())->hostRate, 48000.0);
    EXPECT_EQ (preparedEngine (512, 1.0)->hostRate, 8000.0);
    EXPECT_EQ (preparedEngine (512, 1.0e9)->hostRate, 768000.0);
    EXPECT_EQ (preparedEngine (1 << 24, 48000.0)->blockLength(), DelayEngine::kMaximumBlockLength);
}

TEST (EngineFrame, HostStoppedCutsIntoBlockLengthChunks)
{
    struct Case
    {
        int block;
        int n;
    };
    const Case cases[] { { 512, 512 }, { 512, 513 }, { 512, 1 }, { 16, 1000 }, { 100, 1000 }, { 4096, 10000 } };
    for (const auto& c : cases)
    {
        auto engine = preparedEngine (c.block, 48000.0);
        engine->params.hostPlaying = false;
        engine->params.gridBeats = 0.25; // no effect while stopped
        const auto chunks = runCall (*engine, c.n);

        // Division rounded up: 513 samples at a block of 512 give (513 + 511) / 512 = 2 chunks,
        // and 10000 at 4096 give 3. This works with the requested block because prepare() leaves
        // all the block lengths in the table unchanged.
        EXPECT_EQ ((int) chunks.size(), (c.n + c.block - 1) / c.block) << c.block << " " << c.n;
        expectTiling (chunks, c.n, c.block);
        for (const auto& ch : chunks)
            EXPECT_FALSE (ch.gridLine);
    }
}

TEST (EngineFrame, GridLineNearTheStartFlagsTheFirstChunk)
{
    // Offsets of the line from the call's start, in host samples.
    struct Case
    {
        double lineOffset;
        bool onStart;
    };
    // A line counts as being on a sample when it lies from half a sample before it up to, but not
    // including, half a sample after it. The two rows at exactly half a sample fix which side each
    // tie goes to, so that a line between two samples belongs to one of them only.
    const Case cases[] {
        { 0.0, true },  // exactly at the start
        { -0.5, true }, // exactly half a sample before it
        { -0.25, true },
        { 0.25, true },   // less than half a sample after it
        { 0.5, false },   // exactly half a sample after it
        { -0.75, false }, // the line before lies behind the start: the next is 8192 away
    };
    for (const auto& c : cases)
    {
        auto engine = preparedEngine (1024, kExactRate);
        // The line sits at beat 1.0, a multiple of the quarter-beat grid, and the start is moved
        // around it. A negative lineOffset therefore puts the start after the line: -0.75 starts
        // at 1.0 plus 0.75 samples, and the next line is 8191.25 samples on, outside the call.
        setPlaying (*engine, 1.0 - c.lineOffset * kSampleBeats, 0.25);
        const auto chunks = runCall (*engine, 512);
        expectTiling (chunks, 512, 1024);

        ASSERT_FALSE (chunks.empty());
        EXPECT_EQ (chunks[0].gridLine, c.onStart) << c.lineOffset;
        if (c.lineOffset == 0.5)
        {
            // The line is at offset 1: a one-sample piece, then the piece on the line.
            ASSERT_EQ (chunks.size(), 2u);
            EXPECT_EQ (chunks[0].length, 1);
            EXPECT_TRUE (chunks[1].gridLine);
            // The position is not snapped to the grid: the flagged chunk starts one sample after
            // the call's start, at beat 1.0 plus half a sample, and it reports exactly that.
            EXPECT_EQ (chunks[1].position, 1.0 - 0.5 * kSampleBeats + kSampleBeats);
        }
        else
        {
            EXPECT_EQ (chunks.size(), 1u);
        }
    }
}

TEST (EngineFrame, GridLineInsideTheCallSplitsIt)
{
    // Block 128; the line lies 300 samples after the start.
    auto engine = preparedEngine (128, kExactRate);
    const double p0 = 1.0 - 300.0 * kSampleBeats;
    setPlaying (*engine, p0, 0.25);
    engine->params.trigger = true;
    const auto chunks = runCall (*engine, 512);
    expectTiling (chunks, 512, 128);

    // Chunks restart at the line instead of keeping to multiples of 128. Before it, 300 samples
    // give 128 + 128 + 44; after it, the remaining 212 give 128 + 84. Only the chunk that starts
    // on the line has the flag, so the one at 428 goes without although it belongs to the same
    // piece.
    const int offsets[] { 0, 128, 256, 300, 428 };
    const bool flags[] { false, false, false, true, false };
    ASSERT_EQ (chunks.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (chunks[i].offset, offsets[i]);
        EXPECT_EQ (chunks[i].gridLine, flags[i]);
        EXPECT_EQ (chunks[i].position, p0 + offsets[i] * kSampleBeats) << i;
        // The trigger stays with the very first chunk, not with the first chunk of each piece, so
        // the split at the line does not fire it again.
        EXPECT_EQ (chunks[i].trigger, i == 0);
    }
    EXPECT_EQ (chunks[3].position, 1.0);

    // A call that ends before the line is one piece without the flag.
    auto shortCall = preparedEngine (1024, kExactRate);
    // The line lies at offset 300 and the call covers offsets 0 to 299, so the line belongs to the
    // first sample of the following call.
    setPlaying (*shortCall, p0, 0.25);
    const auto one = runCall (*shortCall, 300);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].length, 300);
    EXPECT_FALSE (one[0].gridLine);
}

TEST (EngineFrame, EveryLineOfADenseGridStartsAFlaggedPiece)
{
    // A grid of 1/64 beat at 60 bpm and 32768 Hz: a line every 512 samples.
    auto engine = preparedEngine (4096, kExactRate);
    setPlaying (*engine, 2.0, 1.0 / 64.0);
    const auto chunks = runCall (*engine, 2048);
    expectTiling (chunks, 2048, 4096);
    // The start is itself on a line, so the pieces begin at 0, 512, 1024 and 1536. The line at
    // 2048 is already past the end. With a block of 4096 no cut can come from the block length.
    ASSERT_EQ (chunks.size(), 4u);
    for (const auto& c : chunks)
    {
        EXPECT_EQ (c.offset % 512, 0);
        EXPECT_TRUE (c.gridLine);
    }
}

TEST (EngineFrame, DegenerateGridsNeverStepBackOrRepeatSamples)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double bpm;
        double position;
        double grid;
        // False where the engine must ignore the grid and cut by block length alone. For true,
        // only the tiling is checked, because lines may or may not fall into the call.
        bool linesFollowed;
    };
    const Case cases[] {
        { 60.0, 1.0, 1.0e-5, false },       // lines 0.33 samples apart
        { 60.0, 1.0, 2.0e-5, false },       // 0.66 samples
        { 60.0, 1.0, 1.5 / 32768.0, true }, // 1.5 samples: followed, without stepping back
        { 1.0e7, 1.0, 0.25, false },        // absurd tempo
        { inf, 1.0, 0.25, false },
        { nan, 1.0, 0.25, false },
        { 60.0, nan, 0.25, false },
        { 60.0, inf, 0.25, false },
        { 60.0, 1.0e300, 0.25, false }, // huge position
        { 60.0, -1.0e300, 0.25, false },
        { 60.0, 1.0, inf, false },
        { 60.0, 1.0, 1.0e300, true }, // the next line lies far beyond the call
    };
    for (const auto& c : cases)
    {
        auto engine = preparedEngine (256, kExactRate);
        setPlaying (*engine, c.position, c.grid);
        // Has to come after setPlaying(), which writes 60 bpm.
        engine->params.bpm = c.bpm;
        const auto chunks = runCall (*engine, 1000);
        // The tiling is the main check here: a line that rounds to the current offset or to an
        // earlier one would show up as an empty chunk or as repeated samples.
        expectTiling (chunks, 1000, 256);

        bool anyFlag = false;
        for (const auto& ch : chunks)
            anyFlag = anyFlag || ch.gridLine;
        if (! c.linesFollowed)
        {
            // Without grid cuts, 1000 samples at a block of 256 give three full chunks and one of
            // 232.
            EXPECT_EQ (chunks.size(), 4u) << c.bpm << " " << c.position << " " << c.grid;
            EXPECT_FALSE (anyFlag);
        }
    }
}

TEST (EngineFrame, TriggerReachesOnlyTheFirstChunkAndTheBlockIsRestored)
{
    for (const bool playing : { false, true })
    {
        auto engine = preparedEngine (100, 48000.0);
        engine->params.hostPlaying = playing;
        // With no grid, both passes are cut by the block length alone, into 100, 100, 100 and 50,
        // so playing and stopped differ only in the position.
        engine->params.gridBeats = 0.0;
        engine->params.bpm = 150.0;
        engine->params.ppqPosition = 7.25;
        engine->params.trigger = true;
        const EngineParams before = engine->params;

        const auto chunks = runCall (*engine, 350);
        ASSERT_EQ (chunks.size(), 4u);
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            EXPECT_EQ (chunks[i].trigger, i == 0);
            // At 150 bpm a second is 2.5 beats, so the chunk at offset 100 is at 7.25 + 100 /
            // 48000 * 2.5 = 7.25521. While stopped, the position stands still. A tolerance is
            // needed since 1 / 48000 is not exact in binary.
            const double expected = playing ? 7.25 + chunks[i].offset / 48000.0 * 150.0 / 60.0 : 7.25;
            EXPECT_NEAR (chunks[i].position, expected, 1e-12);
        }

        // The chunks saw a cleared trigger and moving positions, yet the caller's block comes back
        // as it was, with the trigger still set. Clearing it before the next call is the caller's
        // job.
        EXPECT_TRUE (engine->params.trigger);
        EXPECT_EQ (engine->params.ppqPosition, before.ppqPosition);
        EXPECT_EQ (engine->params.hostPlaying, before.hostPlaying);
        EXPECT_EQ (engine->params.bpm, before.bpm);
        EXPECT_FALSE (engine->onGridLine());
    }
}

// The echo bus is used only when it lies inside the buffer, apart from and at
// least as wide as the main channels: then it is overwritten (silence while
// Outputs is combined); otherwise those channels are left alone. The main
// channels always carry finite samples within [-2, 2].
TEST (EngineFrame, EchoBusIsUsedOnlyWhenItFitsAndMainOutputStaysBounded)
{
    struct Case
    {
        int echoFirst;
        int echoCount;
        int channelLimit;
        bool echoCleared;
    };
    const Case cases[] {
        { 2, 2, 2, true },   // stereo main, stereo echo bus
        { -1, 0, 2, false }, // no echo bus
        { 0, 2, 2, false },  // an echo bus on the main channels is not used
        { 2, 1, 2, false },  // narrower than the main bus
        { 2, 2, 0, false },  // no limit: the working channels cover the echo channels
    };
    for (const auto& c : cases)
    {
        auto engine = preparedEngine (512, 44100.0);
        engine->params.echoFirstChannel = c.echoFirst;
        engine->params.echoChannelCount = c.echoCount;

        std::mt19937 random (7);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        juce::AudioBuffer<double> buffer (4, 1500);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 1500; ++i)
                buffer.setSample (ch, i, uniform (random));
        const juce::AudioBuffer<double> input (buffer);
        std::vector<double> side (1500, 0.25);

        for (int offset = 0; offset < 1500; offset += 500)
        {
            // The view refers to the memory of the large buffer, so the results land there and can
            // be compared in one pass. Three calls in a row also show that the bounds hold once
            // the filters and queues carry signal.
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), 4, offset, 500);
            engine->process (view, side.data() + offset, side.data() + offset, 500, c.channelLimit);
        }

        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 1500; ++i)
            {
                const double y = buffer.getSample (ch, i);
                // Channels 0 and 1 carry processed audio, so only their range can be stated.
                // Channels 2 and 3 must be exact: zeros if the bus was used, and the random input
                // bit for bit if it was not.
                if (ch < 2)
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 2.0) << "ch " << ch << " i " << i;
                else
                    ASSERT_EQ (y, c.echoCleared ? 0.0 : input.getSample (ch, i))
                        << "case " << c.echoFirst << "/" << c.echoCount << "/" << c.channelLimit << " ch " << ch << " i " << i;
            }
    }
}

// A prepared engine with a loaded loop of 500 values kept for the next hold
// and playing on the pad at Delay Multiply 4.
std::unique_ptr<DelayEngine> engineWithLoopPlaying (std::vector<float>& loop)
{
    auto engine = preparedEngine (256, 48000.0);
    // 0.125 is exact in float and double, so tests can compare the stored loop with a vector of
    // doubles for equality. The storage belongs to the caller, which lets a test post the same
    // loop again.
    loop.assign (500, 0.125f);
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
    // compile in a function that returns something.
    EXPECT_TRUE (engine->loopHandOver.mailbox.post (loop.data(), 500, 500, 0, 1));
    engine->params.multiplyFactor = 4;
    engine->params.trigger = true;
    juce::AudioBuffer<double> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, std::sin (i * 0.1));
    engine->process (buffer, nullptr, nullptr, 256, 2);
    // One call both takes the loop and starts the pad. Since process() leaves the caller's trigger
    // set, it has to be cleared here or the next call would start the pad again.
    engine->params.trigger = false;
    return engine;
}

TEST (EngineFrame, ResetKeepsMemoriesAndLoopsAndClearsStates)
{
    std::vector<float> loop;
    auto engine = engineWithLoopPlaying (loop);

    // States are not at rest.
    EXPECT_EQ (engine->delayOutputFilters().loadedMultiply(), 4);
    EXPECT_GT (engine->outputResampling().queueA().queued(), 0);
    ASSERT_TRUE (engine->controlBank().smoother (0).primed);
    ASSERT_TRUE (engine->triggerPad().armed());
    ASSERT_TRUE (engine->padFlags().armed.load());
    ASSERT_FALSE (engine->holdLoop().relatchRequested());

    engine->reset();

    EXPECT_EQ (engine->holdLoop().captureHistoryA().size(), 65536u);
    // Both copies of the loop survive with length and values intact, so a reset does not force the
    // user to load the loop again.
    EXPECT_EQ (engine->triggerPad().sample(), std::vector<double> (500, 0.125));
    EXPECT_EQ (engine->holdLoop().keptLoop(), std::vector<double> (500, 0.125));
    EXPECT_TRUE (engine->holdLoop().keptLoopValid());

    EXPECT_EQ (engine->delayOutputFilters().loadedMultiply(), -1);
    EXPECT_FALSE (engine->triggerPad().armed());
    EXPECT_FALSE (engine->padFlags().armed.load());
    EXPECT_TRUE (engine->holdLoop().relatchRequested());
    EXPECT_FALSE (engine->holdLoop().restoreRequested());
    EXPECT_EQ (engine->outputResampling().queueA().queued(), 0);
    EXPECT_FALSE (engine->controlBank().smoother (0).primed);
    const auto& r = engine->inputMix().mainResampler();
    // At rest the read position is not zero but the half length plus 8, for example 24 with a half
    // length of 16, over a history of zeros.
    EXPECT_EQ (r.position, r.halfLength + 8.0);
    for (double h : r.history)
        ASSERT_EQ (h, 0.0);
    EXPECT_EQ (engine->params.multiplyFactor, 4); // parameters untouched
}

// The audio core's hard reset: a reset, the trigger latches cleared, the hold
// re-synced, and the kept loop restored only in the transport form.
TEST (EngineFrame, HardResetClearsTheTriggerLatchesAndRestoresTheKeptLoop)
{
    struct Case
    {
        bool transportForm;
        bool keptLoop;
        bool restores;
    };
    // The kept loop comes back only if the transport form is asked for and a loop is still kept;
    // the second and third rows drop one condition less than the first or change the other one
    // alone.
    const Case cases[] { { false, true, false }, { true, true, true }, { true, false, false } };
    for (const auto& c : cases)
    {
        std::vector<float> loop;
        auto engine = engineWithLoopPlaying (loop);
        if (! c.keptLoop)
        {
            // A hold takes the kept loop into the memories: nothing is kept any more.
            engine->params.hold = true;
            // The post succeeds only because the helper's process() call has already emptied the
            // mailbox. With hold on, the loop goes straight into the memories and is not kept for
            // a later hold.
            ASSERT_TRUE (engine->loopHandOver.mailbox.post (loop.data(), 500, 500, 0, 1));
            juce::AudioBuffer<double> buffer (2, 256);
            buffer.clear();
            engine->process (buffer, nullptr, nullptr, 256, 2);
            ASSERT_FALSE (engine->holdLoop().keptLoopValid());
        }

        // A grid-locked trigger waiting for its line.
        setPlaying (*engine, 1.0 + 300.0 / 48000.0, 0.25);
        engine->params.gridLockTrigger = true;
        engine->params.trigger = true;
        juce::AudioBuffer<double> buffer (2, 64);
        buffer.clear();
        engine->process (buffer, nullptr, nullptr, 64, 2);
        ASSERT_TRUE (engine->triggerPad().triggerWaiting());
        ASSERT_TRUE (engine->padFlags().triggerWaiting.load());

        engine->hardReset (c.transportForm);

        EXPECT_FALSE (engine->triggerPad().triggerWaiting());
        EXPECT_FALSE (engine->triggerPad().triggerDue());
        EXPECT_FALSE (engine->padFlags().triggerWaiting.load());
        EXPECT_FALSE (engine->triggerPad().armed());
        EXPECT_FALSE (engine->padFlags().armed.load());
        EXPECT_TRUE (engine->holdLoop().relatchRequested());
        EXPECT_EQ (engine->holdLoop().restoreRequested(), c.restores) << c.transportForm << c.keptLoop;
        // Both forms wipe the contents of the capture history, not just its bookkeeping.
        for (double x : engine->holdLoop().captureHistoryA())
            ASSERT_EQ (x, 0.0);
    }
}

TEST (EngineFrame, SelectMultiplyLoadsTheSetOnceAndKeepsTheStates)
{
    DelayOutputFilters filters;
    filters.load (filterblock::kCoefficients);
    EXPECT_EQ (filters.loadedMultiply(), -1);

    struct Case
    {
        int multiply;
        int set;
    };
    // The multiply is limited to 1 to 8 and then picks a set: 1 gives 0, 2 gives 1, 4 gives 2, 8
    // gives 3, and 3 also falls to set 0. Order matters: each row differs from the one before
    // after limiting, so each must load. Going from 1 to 3 loads again although the set is the
    // same, because the multiply is what gets compared.
    const Case cases[] { { 8, 3 }, { 2, 1 }, { 4, 2 }, { 1, 0 }, { 3, 0 }, { 12, 3 }, { -5, 0 } };
    for (const auto& c : cases)
    {
        double a = 0.0, b = 0.0;
        filters.process (1.0, -1.0, false, a, b); // states off rest
        const double stateBefore = filters.sectionsA()[2].s1;
        // If the state were zero, a load that cleared the states would go unnoticed by the
        // comparison below.
        ASSERT_NE (stateBefore, 0.0);
        EXPECT_TRUE (filters.selectMultiply (c.multiply)) << c.multiply;
        EXPECT_EQ (filters.loadedMultiply(), std::clamp (c.multiply, 1, 8));
        for (int i = 0; i < 3; ++i)
        {
            // Six values per section, and three sections per set. They go into sections 1 to 3,
            // since section 0 holds Y, which does not depend on the multiply.
            const double* s = filterblock::kCoefficients + filterblock::setOffset (c.set) + 6 * i;
            const auto& sectionA = filters.sectionsA()[(size_t) i + 1];
            const auto& sectionB = filters.sectionsB()[(size_t) i + 1];
            EXPECT_EQ (sectionA.b0, (double) (float) s[0]);
            EXPECT_EQ (sectionA.b2, (double) (float) s[2]);
            EXPECT_EQ (sectionB.a1, (double) (float) s[4]);
            EXPECT_EQ (sectionB.a2, (double) (float) s[5]);
        }
        EXPECT_EQ (filters.sectionsA()[2].s1, stateBefore); // states are kept by a load
    }

    // The same multiply again loads nothing.
    EXPECT_FALSE (filters.selectMultiply (1));
    EXPECT_FALSE (filters.selectMultiply (-3));
}
