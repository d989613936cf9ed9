// The trigger pad voice, driven directly: the shot's length and fades at
// different pitch ratios and multiplies, reverse, the retrigger tail, Trigger
// Gain, shots too short to play, DELAY BYPASS, the grid-locked request and the
// Solo gain. Then through process(): Trigger FX records the shot into the
// memories.

#include "EngineHoldSupport.h"
#include "engine/Tapers.h"

#include <gtest/gtest.h>

using namespace enginehold;

namespace
{
// A pad sample of n values (value(i)), unity trigger gain, trims 0 and 1.
void loadPad (DelayEngine& e, int n, const std::function<double (int)>& value = [] (int) { return 1.0; })
{
    e.padSample.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        e.padSample[(size_t) i] = value (i);
    e.padCount = n;
    e.holdTrimStart = 0.0;
    e.holdTrimEnd = 1.0;
    e.smoothers[DelayEngine::smTriggerGain].setOutright (1.0, tapers::triggerGainPosition (0.0));
    e.outputFade = 1.0;
    e.pitchRatio = 1.0;
    e.latchedMultiply = 1;
}

void fire (DelayEngine& e)
{
    e.params.trigger = true;
    e.triggerRequest (false);
    e.params.trigger = false;
    e.padStartStage();
}

// Runs the voice until it and its tail are silent (at most limit samples).
std::vector<double> play (DelayEngine& e, int limit = 200000)
{
    std::vector<double> v;
    while ((e.padArmed || e.tailPlaying) && (int) v.size() < limit)
        v.push_back (e.padVoiceSample().voice);
    return v;
}
} // namespace

TEST (EnginePad, ShotLengthAndFadesFollowSpeed)
{
    struct Case { double ratio; int multiply; double trimStart, trimEnd; };
    const Case cases[] { { 1.0, 1, 0.0, 1.0 }, { 2.0, 1, 0.0, 1.0 }, { 1.0, 2, 0.0, 1.0 },
                         { 0.5, 1, 0.25, 0.75 }, { 1.5, 4, 0.1, 0.9 } };
    for (const auto& c : cases)
    {
        auto e = makeEngine();
        loadPad (*e, 4000);
        e->pitchRatio = c.ratio;
        e->latchedMultiply = c.multiply;
        e->holdTrimStart = c.trimStart;
        e->holdTrimEnd = c.trimEnd;
        fire (*e);
        ASSERT_TRUE (e->padArmed);
        const auto v = play (*e);

        const double speed = c.ratio / c.multiply;
        const double span = std::min (3999.0, c.trimEnd * 4000) - c.trimStart * 4000;
        EXPECT_NEAR ((double) v.size(), span / speed, 1.0) << c.ratio << " " << c.multiply;

        // 1.5 ms fade-in (48 samples) regardless of speed.
        EXPECT_NEAR (v[0], 0.0, 1e-12);
        EXPECT_NEAR (v[24], 0.5, 0.02);
        const size_t mid = v.size() / 2;
        EXPECT_NEAR (v[mid], 1.0, 1e-9);
        // 2 ms end fade in time (64 internal samples) at any speed.
        const size_t quarter = v.size() - 32;
        EXPECT_NEAR (v[quarter], 0.5, 0.05) << c.ratio;
        EXPECT_LT (std::abs (v.back()), 0.05);
    }
}

TEST (EnginePad, ReverseRunsFromTheTrimEndAndTurnsOnTheNextSample)
{
    auto e = makeEngine();
    loadPad (*e, 2000, [] (int i) { return (double) i / 2000.0; });
    e->params.reverse = true;
    fire (*e);
    EXPECT_DOUBLE_EQ (e->padPosition, 1999.0);
    for (int i = 0; i < 100; ++i)
        e->padVoiceSample();
    const double p = e->padPosition;
    EXPECT_NEAR (p, 1899.0, 1e-9);
    e->params.reverse = false;
    e->padVoiceSample();
    EXPECT_NEAR (e->padPosition, p + 1.0, 1e-9);
}

TEST (EnginePad, RetriggerFadesTheOldShotThroughTheTail)
{
    auto e = makeEngine();
    loadPad (*e, 8000);
    fire (*e);
    for (int i = 0; i < 16; ++i)   // 0.5 ms
        e->padVoiceSample();
    const double voiceGain = e->padVoiceGain;
    fire (*e);
    EXPECT_TRUE (e->tailPlaying);
    EXPECT_NEAR (e->tailGain, voiceGain / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ (e->tailStep, 1.0 / 64.0);
    EXPECT_TRUE (e->padArmed);
    EXPECT_DOUBLE_EQ (e->padPosition, 0.0);   // restarted from its start

    // The tail decays over at most 64 samples while the new shot fades in.
    int tailSamples = 0;
    while (e->tailPlaying && tailSamples < 100)
    {
        e->padVoiceSample();
        ++tailSamples;
    }
    EXPECT_LE (tailSamples, 22);   // a third of the gain at 1/64 per sample
}

TEST (EnginePad, TriggerGainScalesTheVoice)
{
    auto e = makeEngine();
    loadPad (*e, 4000);
    const double g = tapers::triggerGain (tapers::triggerGainPosition (-12.0));
    EXPECT_NEAR (g, 0.2512, 1e-4);
    e->smoothers[DelayEngine::smTriggerGain].setOutright (g, tapers::triggerGainPosition (-12.0));
    fire (*e);
    const auto v = play (*e);
    EXPECT_NEAR (v[2000], 0.2512, 1e-4);
}

TEST (EnginePad, ShotsOfOneSampleOrLessDoNotPlay)
{
    struct Case { int n; double trimStart, trimEnd; };
    const Case cases[] { { 1, 0.0, 1.0 }, { 2, 0.0, 1.0 }, { 200, 0.5, 0.505 }, { 0, 0.0, 1.0 } };
    for (const auto& c : cases)
    {
        auto e = makeEngine();
        loadPad (*e, c.n);
        e->holdTrimStart = c.trimStart;
        e->holdTrimEnd = c.trimEnd;
        fire (*e);
        EXPECT_FALSE (e->padArmed) << c.n;
        EXPECT_FALSE (e->gridTriggerDue) << c.n;
    }
}

TEST (EnginePad, DelayBypassBlocksAndStopsShots)
{
    auto e = makeEngine();
    loadPad (*e, 4000);
    e->params.delayBypass = true;
    fire (*e);
    EXPECT_FALSE (e->padArmed);

    e->params.delayBypass = false;
    fire (*e);
    for (int i = 0; i < 100; ++i)
        e->padVoiceSample();
    ASSERT_TRUE (e->padArmed);
    e->gridTriggerWaiting = true;
    e->params.delayBypass = true;
    e->padStartStage();
    EXPECT_FALSE (e->padArmed);
    EXPECT_TRUE (e->tailPlaying);   // the cut shot fades out
    EXPECT_FALSE (e->gridTriggerWaiting);
    const auto v = play (*e);
    EXPECT_LE (v.size(), 64u);
}

TEST (EnginePad, GridLockedTriggerWaitsForAGridLine)
{
    struct Case { bool lock, playing, onGrid, firesAtOnce; };
    const Case cases[] { { true, true, false, false }, { true, true, true, true }, { true, false, false, true },
                         { false, true, false, true } };
    for (const auto& c : cases)
    {
        auto e = makeEngine();
        loadPad (*e, 4000);
        e->params.gridLockTrigger = c.lock;
        e->params.hostPlaying = c.playing;
        e->params.trigger = true;
        e->triggerRequest (c.onGrid);
        e->params.trigger = false;
        e->padStartStage();
        EXPECT_EQ (e->padArmed, c.firesAtOnce) << c.lock << c.playing << c.onGrid;
        EXPECT_EQ (e->publishedTriggerWaiting.load(), ! c.firesAtOnce);
        if (! c.firesAtOnce)
        {
            e->triggerRequest (false);
            e->padStartStage();
            EXPECT_FALSE (e->padArmed);
            e->triggerRequest (true);   // the next piece on a grid line
            e->padStartStage();
            EXPECT_TRUE (e->padArmed);
            EXPECT_FALSE (e->publishedTriggerWaiting.load());
        }
    }
}

TEST (EnginePad, SoloGainFollowsASoloShot)
{
    for (int mode : { 0, 1 })
    {
        auto e = makeEngine();
        loadPad (*e, 8000);
        e->params.triggerMode = mode;
        fire (*e);
        for (int i = 0; i < 160; ++i)
        {
            e->padVoiceSample();
            e->muteAndSoloStep();
        }
        EXPECT_NEAR (e->soloGain, mode == 1 ? 0.0 : 1.0, 1e-9) << mode;
        e->stopPadVoice();
        for (int i = 0; i < 160; ++i)
            e->muteAndSoloStep();
        EXPECT_NEAR (e->soloGain, 1.0, 1e-9);
    }
}

// Through the engine: with Trigger FX the shot is written into the memories
// like live input; without it the memories stay at the noise floor.
TEST (EnginePad, TriggerFxRecordsTheShot)
{
    for (bool fx : { false, true })
    {
        auto e = makeEngine();
        e->params.emulation = 1;
        std::vector<float> loop (6000, 0.5f);
        ASSERT_TRUE (e->loopHandOver.mailbox.post (loop.data(), 6000, 6000, 0, 1));
        run (*e, 512);
        ASSERT_EQ (e->padCount, 6000);
        e->params.triggerFx = fx;
        e->params.trigger = true;
        run (*e, 512);
        e->params.trigger = false;
        run (*e, 12000);
        const double peak = memoryWindowPeak (*e, 8192);
        if (fx)
            EXPECT_GT (peak, 0.1);
        else
            EXPECT_LT (peak, 1e-3);
    }
}
