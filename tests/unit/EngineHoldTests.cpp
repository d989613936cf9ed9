// Repeat hold through the engine: trims, capture of memory A's window (and
// the silence that captures nothing), the grid lock of Repeat Hold and MUTE,
// a loaded loop taken from the mailbox with the hold off and on, a capture
// while the pad plays, MUTE released during a hold, the restore of the kept
// loop, and no allocation on any of these paths.

#include "EngineHoldSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace enginehold;

namespace
{
// Takes the running sample index, so a shared clock keeps the phase continuous over several run()
// calls. The amplitude is 0.5.
double sine (int64_t t) { return 0.5 * std::sin (2.0 * 3.14159265358979 * 440.0 * (double) t / kRate); }

// A Modern engine (no converter noise) with a 256 ms memory.
std::unique_ptr<DelayEngine> modernEngine()
{
    auto e = makeEngine();
    e->params.emulation = 1;
    return e;
}

// Published snapshots hold floats while the memories hold doubles. Narrowing the expected side the
// same way allows an exact comparison. n must not be larger than v.size().
std::vector<float> toFloats (const std::vector<double>& v, size_t n)
{
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (float) v[i];
    return out;
}
} // namespace

TEST (EngineHold, TrimLimits)
{
    struct Case
    {
        double start, end, wantStart, wantEnd;
    };
    // After limiting both ends to 0..1, the end must lie at least 0.005 beyond the start. Normally
    // the end gives way, as 0.5 / 0.2 becomes 0.5 / 0.505, but with the start at 1.0 there is no
    // room left and the start moves back to 0.995.
    const Case cases[] { { 0.0, 1.0, 0.0, 1.0 }, { 1.0, 1.0, 0.995, 1.0 }, { 0.5, 0.2, 0.5, 0.505 }, { -0.2, 1.5, 0.0, 1.0 }, { 0.25, 0.75, 0.25, 0.75 }, { 0.3, 0.302, 0.3, 0.305 } };
    for (const auto& c : cases)
    {
        // Values outside the allowed range, so an output that limitTrims() did not write would
        // fail the checks.
        double s = -1, e = -1;
        HoldLoop::limitTrims (c.start, c.end, s, e);
        EXPECT_DOUBLE_EQ (s, c.wantStart) << c.start << " " << c.end;
        EXPECT_NEAR (e, c.wantEnd, 1e-12) << c.start << " " << c.end;
    }
}

TEST (EngineHold, HoldCapturesMemoryAAndSilenceCapturesNothing)
{
    for (int emulation : { 0, 1 })
    {
        auto e = makeEngine();
        e->params.emulation = emulation;
        int64_t clock = 0;
        run (*e, 24000, sine, nullptr, kBlock, &clock);

        std::vector<double> window;
        // Copied before hold goes on. The capture has to equal this window exactly, which also
        // shows that it is taken before the hold block writes any new input into the memory.
        HoldLoop::copyMemoryWindow (e->delayCore(), window, 8192);
        e->params.hold = true;
        e->params.multiplyFactor = 1;
        run (*e, 512);
        EXPECT_TRUE (e->holdHandled());
        ASSERT_EQ (e->triggerPad().sampleCount(), 8192);
        EXPECT_EQ (e->triggerPad().sample(), window);
        EXPECT_TRUE (e->loopHandOver.loopPresent.load());
        EXPECT_EQ (e->loopHandOver.captureRamCode.load(), 0);
        EXPECT_EQ (e->loopHandOver.captureMultiply.load(), 1);
        EXPECT_EQ (copySnapshot (e->loopHandOver.padSample), toFloats (window, 8192));
        EXPECT_EQ (copySnapshot (e->loopHandOver.heldLoop), toFloats (window, 8192));
        EXPECT_EQ (e->delayCore().loopLength, 8192);

        // Released, the memory fills with silence (and the idle noise of
        // Hardware); a hold over it keeps the previous capture.
        e->params.hold = false;
        // One second is 32000 internal samples, nearly four times the 8192-cell window, so nothing
        // of the sine is left in it.
        run (*e, 48000);
        EXPECT_FALSE (e->holdHandled());
        EXPECT_LT (memoryWindowPeak (*e, 8192), HoldLoop::captureThreshold (emulation)) << emulation;
        const auto seqBefore = e->loopHandOver.padSample.sequence.load();
        e->params.hold = true;
        run (*e, 512);
        // A hold over silence still counts as handled, although it captured nothing; the unchanged
        // sequence number below shows that nothing was published either.
        EXPECT_TRUE (e->holdHandled());
        EXPECT_EQ (e->triggerPad().sample(), window) << emulation;
        EXPECT_EQ (e->loopHandOver.padSample.sequence.load(), seqBefore);
    }
}

TEST (EngineHold, HardwareIdleNoiseStaysBelowItsThresholdAtEveryMultiply)
{
    for (int multiply : { 1, 2, 4, 8 })
    {
        auto e = makeEngine();
        e->params.multiplyFactor = multiply;
        e->params.ramChoice = 1;
        // 65536 cells last 2.048 s at 32000 per second, and 2.2 s leaves some margin. The time
        // grows with the multiply so that a memory that advances that many times slower is still
        // filled completely.
        run (*e, (int64_t) (kRate * 2.2 * multiply));
        const double peak = memoryWindowPeak (*e, 65536);
        EXPECT_LT (peak, HoldLoop::kCaptureThresholdHardware) << multiply;
        // Guards against a pass for the wrong reason: an empty memory would also be below the
        // threshold.
        EXPECT_GT (peak, 0.0); // the noise is there
    }
}

TEST (EngineHold, GridLockWaitsForTheGridLine)
{
    // 120 bpm, 1/16 grid: a line every 6000 host samples; the call starts
    // 1000 samples after one.
    struct Case
    {
        bool lockHold, lockMute, playing;
        bool holdAtOnce, muteAtOnce;
    };
    // Hold and mute are switched on together but locked separately, so the first and third rows
    // show one waiting while the other acts at once. The fourth has both locks on with the host
    // stopped, where no line would ever come, and neither waits.
    const Case cases[] { { true, false, true, false, true }, { true, true, true, false, false }, { false, true, true, true, false }, { true, true, false, true, true }, { false, false, true, true, true } };
    for (const auto& c : cases)
    {
        auto e = modernEngine();
        e->params.bpm = 120.0;
        e->params.gridBeats = 0.25;
        e->params.hostPlaying = c.playing;
        e->params.ppqPosition = 1000.0 / 24000.0;
        e->params.gridLockHold = c.lockHold;
        e->params.gridLockMute = c.lockMute;
        run (*e, 256); // settle one piece without hold

        e->params.hold = true;
        e->params.mute = true;
        // One beat is 24000 host samples at 120 bpm. The call covers samples 1300 to 5299 and so
        // stays short of the line at 6000; the next starts at 5300 and meets it at offset 700.
        e->params.ppqPosition = 1300.0 / 24000.0;
        juce::AudioBuffer<double> buffer (2, 4000);
        buffer.clear();
        e->process (buffer, nullptr, nullptr, 4000, 2); // ends before the line at 6000
        EXPECT_EQ (e->holdLoop().effectiveHold(), c.holdAtOnce) << c.lockHold << c.lockMute << c.playing;
        EXPECT_EQ (e->holdLoop().effectiveMute(), c.muteAtOnce) << c.lockHold << c.lockMute << c.playing;

        e->params.ppqPosition = 5300.0 / 24000.0;
        e->process (buffer, nullptr, nullptr, 1000, 2); // crosses the line at 6000
        EXPECT_TRUE (e->holdLoop().effectiveHold());
        EXPECT_TRUE (e->holdLoop().effectiveMute());
    }
}

TEST (EngineHold, LoadedLoopWaitsForTheNextHold)
{
    auto e = modernEngine();
    int64_t clock = 0;
    run (*e, 24000, sine, nullptr, kBlock, &clock);

    std::vector<float> loop (3000);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = 0.25f + (float) i * 1.0e-4f;
    // 2000 is the number of values handed over and 3000 the length of the loop. The ramp gives
    // neighbouring cells different values, so a shifted copy would not compare equal.
    ASSERT_TRUE (e->loopHandOver.mailbox.post (loop.data(), 2000, 3000, 1, 4));  // 1000 zeros of padding
    EXPECT_FALSE (e->loopHandOver.mailbox.post (loop.data(), 2000, 3000, 1, 4)); // the slot is taken
    run (*e, 512, sine, nullptr, kBlock, &clock);

    EXPECT_FALSE (e->loopHandOver.mailbox.isPending());
    ASSERT_EQ (e->triggerPad().sampleCount(), 3000);
    EXPECT_EQ (e->triggerPad().sample()[1999], (double) loop[1999]);
    EXPECT_EQ (e->triggerPad().sample()[2000], 0.0);
    // With hold off, the loop becomes the pad sample and the kept loop at once, but the memories
    // go on recording until a hold takes it.
    EXPECT_TRUE (e->holdLoop().preloadPending());
    EXPECT_TRUE (e->holdLoop().keptLoopValid());
    EXPECT_EQ (e->holdLoop().keptLoop(), e->triggerPad().sample());
    EXPECT_EQ (e->loopHandOver.captureRamCode.load(), 1);
    EXPECT_EQ (e->loopHandOver.captureMultiply.load(), 4);
    EXPECT_EQ (copySnapshot (e->loopHandOver.heldLoop).size(), 3000u);
    EXPECT_GT (memoryWindowPeak (*e, 3000), 0.1); // the memory still holds the live sine

    const auto loaded = e->triggerPad().sample();
    e->params.hold = true;
    run (*e, 512, sine, nullptr, kBlock, &clock);
    EXPECT_FALSE (e->holdLoop().preloadPending());
    EXPECT_EQ (e->holdLoop().heldLength(), 3000);
    EXPECT_EQ (e->delayCore().loopLength, 3000);
    // This hold uses up the waiting loop instead of capturing; had it captured, the pad sample
    // would now be the live sine.
    EXPECT_EQ (e->triggerPad().sample(), loaded); // not captured over
    std::vector<double> window;
    HoldLoop::copyMemoryWindow (e->delayCore(), window, 3000);
    EXPECT_EQ (window, loaded);
}

TEST (EngineHold, LoadedLoopDuringHoldGoesIntoTheMemoriesAtOnce)
{
    auto e = modernEngine();
    int64_t clock = 0;
    run (*e, 24000, sine, nullptr, kBlock, &clock);
    e->params.hold = true;
    run (*e, 512);
    std::vector<float> loop (5000, 0.125f);
    ASSERT_TRUE (e->loopHandOver.mailbox.post (loop.data(), 5000, 5000, 0, 2));
    run (*e, 512);
    EXPECT_EQ (e->holdLoop().heldLength(), 5000);
    EXPECT_EQ (e->delayCore().loopLength, 5000);
    // Unlike a loop that arrives with hold off, this one is used immediately, so it neither waits
    // for a later hold nor remains as the kept loop.
    EXPECT_FALSE (e->holdLoop().preloadPending());
    EXPECT_FALSE (e->holdLoop().keptLoopValid());
    std::vector<double> window;
    HoldLoop::copyMemoryWindow (e->delayCore(), window, 5000);
    EXPECT_EQ (window, std::vector<double> (5000, 0.125));
}

TEST (EngineHold, CaptureWhilePadPlaysWaitsInTheBackBuffer)
{
    auto e = modernEngine();
    // 60000 values play for 1.875 s, far longer than the roughly 0.27 s until the second hold, so
    // the pad is certain to be still playing then.
    std::vector<float> loop (60000, 0.2f);
    ASSERT_TRUE (e->loopHandOver.mailbox.post (loop.data(), 60000, 60000, 0, 1));
    run (*e, 512);
    // Without this hold the loaded loop would still be waiting, and the later hold would take it
    // instead of capturing the sine.
    e->params.hold = true; // the loaded loop takes this hold
    run (*e, 512);
    e->params.hold = false;
    run (*e, 512);
    e->params.trigger = true;
    run (*e, 512);
    e->params.trigger = false;
    ASSERT_TRUE (e->triggerPad().armed());

    int64_t clock = 0;
    run (*e, 12000, sine, nullptr, kBlock, &clock);
    std::vector<double> window;
    HoldLoop::copyMemoryWindow (e->delayCore(), window, 8192);
    const auto overviewBefore = e->loopHandOver.heldLoop.sequence.load();
    const auto padBefore = e->loopHandOver.padSample.sequence.load();
    e->params.hold = true;
    run (*e, 512);
    EXPECT_TRUE (e->triggerPad().backBufferPending());
    EXPECT_EQ (e->triggerPad().sampleCount(), 60000); // the pad keeps its sample
    EXPECT_EQ (e->triggerPad().backBufferSample(), window);
    EXPECT_GT (e->loopHandOver.heldLoop.sequence.load(), overviewBefore); // the overview shows the capture
    // The two snapshots part here: the held loop is published with the capture, the pad sample
    // only once the back buffer has been swapped in.
    EXPECT_EQ (e->loopHandOver.padSample.sequence.load(), padBefore);

    // 60000 samples at 32 kHz: the shot ends within 1.9 s; then the swap.
    run (*e, 96000);
    EXPECT_FALSE (e->triggerPad().armed());
    EXPECT_FALSE (e->triggerPad().backBufferPending());
    EXPECT_EQ (e->triggerPad().sampleCount(), 8192);
    EXPECT_EQ (e->triggerPad().sample(), window);
    EXPECT_EQ (copySnapshot (e->loopHandOver.padSample), toFloats (window, 8192));
}

TEST (EngineHold, MuteReleaseInHoldRefreshesTheOverviewAndRestartsTheLoop)
{
    auto e = modernEngine();
    int64_t clock = 0;
    run (*e, 24000, sine, nullptr, kBlock, &clock);
    e->params.hold = true;
    run (*e, 512);
    e->params.mute = true;
    run (*e, 12000, [] (int64_t) { return 0.3; }); // muted: the memory records again
    e->params.mute = false;
    const auto before = e->loopHandOver.heldLoop.sequence.load();
    // One sample is just enough for the engine to see the release. The playhead must then still be
    // below 2, which shows the restart; a longer call would have moved it on.
    juce::AudioBuffer<double> buffer (2, 1);
    buffer.clear();
    e->process (buffer, nullptr, nullptr, 1, 2);
    EXPECT_GT (e->loopHandOver.heldLoop.sequence.load(), before);
    EXPECT_LT (e->delayCore().playhead, 2.0);
    std::vector<double> window;
    HoldLoop::copyMemoryWindow (e->delayCore(), window, 8192);
    EXPECT_EQ (copySnapshot (e->loopHandOver.heldLoop), toFloats (window, 8192));
}

TEST (EngineHold, RestoreMakesTheKeptLoopThePadSampleAgain)
{
    auto e = modernEngine();
    std::vector<float> loop (4000, 0.3f);
    ASSERT_TRUE (e->loopHandOver.mailbox.post (loop.data(), 4000, 4000, 0, 1));
    run (*e, 512);
    int64_t clock = 0;
    run (*e, 24000, sine, nullptr, kBlock, &clock);
    e->params.hold = true; // takes the preload
    run (*e, 512);
    e->params.hold = false;
    run (*e, 24000, sine, nullptr, kBlock, &clock);
    // The first hold used up the preload, so this one captures and replaces the pad sample. The
    // loaded loop nevertheless remains kept, which the restore below depends on.
    e->params.hold = true; // a later hold captures the sine
    run (*e, 512);
    ASSERT_EQ (e->triggerPad().sampleCount(), 8192);
    e->params.hold = false;
    run (*e, 512);

    // The processor's transport reset.
    e->hardReset (true);
    ASSERT_TRUE (e->holdLoop().restoreRequested());
    run (*e, 512);
    EXPECT_EQ (e->triggerPad().sampleCount(), 4000);
    // The loop was posted as floats, so the expected value is 0.3f widened to double, which
    // differs from the double 0.3.
    EXPECT_EQ (e->triggerPad().sample(), std::vector<double> (4000, (double) 0.3f));
    EXPECT_TRUE (e->holdLoop().preloadPending());
    EXPECT_EQ (copySnapshot (e->loopHandOver.padSample).size(), 4000u);
}

TEST (EngineHold, NoAllocationOnHoldLoadAndPadPaths)
{
    if (! q57test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is not available in this build";
    auto e = makeEngine();
    std::vector<float> loop (30000, 0.2f);
    int64_t clock = 0;
    run (*e, 2048, sine, nullptr, kBlock, &clock); // warm up

    juce::AudioBuffer<double> buffer (2, kBlock);
    // run() is not used here because it builds a new buffer on each call, and that allocation
    // would be counted. This lambda reuses one buffer made before the counter starts.
    auto block = [&] {
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (0, i, sine (clock + i)), buffer.setSample (1, i, sine (clock + i));
        clock += kBlock;
        e->process (buffer, nullptr, nullptr, kBlock, 2);
    };

    q57test::AllocationCounter counter;
    // The second round starts from what the first left behind, and the third repeats the paths
    // with the other ramChoice.
    for (int round = 0; round < 3; ++round)
    {
        e->params.ramChoice = round == 2 ? 1 : 0;
        for (int i = 0; i < 40; ++i)
            block();
        e->params.hold = true; // capture
        block();
        e->params.trigger = true; // the pad plays the capture
        block();
        e->params.trigger = false;
        e->params.hold = false;
        for (int i = 0; i < 10; ++i)
            block();
        e->params.hold = true; // capture into the back buffer
        block();
        e->params.mute = true;
        for (int i = 0; i < 10; ++i)
            block();
        e->params.mute = false; // overview refresh
        block();
        e->params.hold = false;
        // The post happens while counting, so handing over a loop must not allocate either, and
        // neither must taking it in the block that follows.
        e->loopHandOver.mailbox.post (loop.data(), 30000, 30000, 0, 1);
        block();               // loaded loop taken, kept
        e->params.hold = true; // preload
        block();
        e->params.hold = false;
        // 200 blocks are 102400 host samples, about 2.13 s. Even a sample of 65536 values ends
        // after 2.048 s, so the shot is over and the swap falls within the counted part.
        for (int i = 0; i < 200; ++i)
            block(); // the shot ends, the swap
    }
    EXPECT_EQ (counter.count(), 0);
}
