// The trigger pad voice, driven directly: the shot's length and fades at
// different pitch ratios and multiplies, reverse, the retrigger tail, Trigger
// Gain, shots too short to play, DELAY BYPASS, the grid-locked request and the
// Solo gain. Then through process(): Trigger FX records the shot into the
// memories.

#include "EngineHoldSupport.h"
#include "engine/Tapers.h"
#include "engine/TriggerPad.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace enginehold;

namespace
{
// A prepared pad with what the engine hands it per sample: the pitch ratio,
// the multiply, the trigger gain in force, and the limited trims.
struct PadRig
{
    TriggerPad pad;
    EngineParams params;
    double ratio = 1.0;
    int multiply = 1;
    double gain = 1.0;
    double trimStart = 0.0, trimEnd = 1.0;

    // A pad sample of n values (value(i)).
    explicit PadRig (
        int n, const std::function<double (int)>& value = [] (int) { return 1.0; })
    {
        pad.prepare (filterblock::kCoefficients + filterblock::kSectionY);
        std::vector<double> sample ((size_t) n);
        for (int i = 0; i < n; ++i)
            sample[(size_t) i] = value (i);
        pad.replaceSample (sample.data(), sample.size());
    }

    TriggerPad::Output next() { return pad.nextSample (params.reverse, ratio, multiply, gain); }
    void startStage() { pad.startStage (params, trimStart, trimEnd); }

    void fire()
    {
        params.trigger = true;
        pad.request (params, false);
        params.trigger = false;
        startStage();
    }

    // Runs the voice until it and its tail are silent (at most limit samples).
    std::vector<double> play (int limit = 200000)
    {
        std::vector<double> v;
        while ((pad.armed() || pad.tailPlaying()) && (int) v.size() < limit)
            v.push_back (next().voice);
        return v;
    }
};

// The engine's 5 ms ramp at 32000 Hz.
constexpr double kInternalRampStep = 1.0 / 160.0;
} // namespace

TEST (EnginePad, ShotLengthAndFadesFollowSpeed)
{
    struct Case
    {
        double ratio;
        int multiply;
        double trimStart, trimEnd;
    };
    const Case cases[] { { 1.0, 1, 0.0, 1.0 }, { 2.0, 1, 0.0, 1.0 }, { 1.0, 2, 0.0, 1.0 }, { 0.5, 1, 0.25, 0.75 }, { 1.5, 4, 0.1, 0.9 } };
    for (const auto& c : cases)
    {
        PadRig rig (4000);
        rig.ratio = c.ratio;
        rig.multiply = c.multiply;
        rig.trimStart = c.trimStart;
        rig.trimEnd = c.trimEnd;
        rig.fire();
        ASSERT_TRUE (rig.pad.armed());
        const auto v = rig.play();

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
    PadRig rig (2000, [] (int i) { return (double) i / 2000.0; });
    rig.params.reverse = true;
    rig.fire();
    EXPECT_DOUBLE_EQ (rig.pad.position(), 1999.0);
    for (int i = 0; i < 100; ++i)
        rig.next();
    const double p = rig.pad.position();
    EXPECT_NEAR (p, 1899.0, 1e-9);
    rig.params.reverse = false;
    rig.next();
    EXPECT_NEAR (rig.pad.position(), p + 1.0, 1e-9);
}

TEST (EnginePad, RetriggerFadesTheOldShotThroughTheTail)
{
    PadRig rig (8000);
    rig.fire();
    for (int i = 0; i < 16; ++i) // 0.5 ms
        rig.next();
    const double voiceGain = rig.pad.voiceGain();
    rig.fire();
    EXPECT_TRUE (rig.pad.tailPlaying());
    EXPECT_NEAR (rig.pad.tailGain(), voiceGain / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ (rig.pad.tailStep(), 1.0 / 64.0);
    EXPECT_TRUE (rig.pad.armed());
    EXPECT_DOUBLE_EQ (rig.pad.position(), 0.0); // restarted from its start

    // The tail decays over at most 64 samples while the new shot fades in.
    int tailSamples = 0;
    while (rig.pad.tailPlaying() && tailSamples < 100)
    {
        rig.next();
        ++tailSamples;
    }
    EXPECT_LE (tailSamples, 22); // a third of the gain at 1/64 per sample
}

TEST (EnginePad, TriggerGainScalesTheVoice)
{
    PadRig rig (4000);
    const double g = tapers::triggerGain (tapers::triggerGainPosition (-12.0));
    EXPECT_NEAR (g, 0.2512, 1e-4);
    rig.gain = g;
    rig.fire();
    const auto v = rig.play();
    EXPECT_NEAR (v[2000], 0.2512, 1e-4);
}

TEST (EnginePad, ShotsOfOneSampleOrLessDoNotPlay)
{
    struct Case
    {
        int n;
        double trimStart, trimEnd;
    };
    const Case cases[] { { 1, 0.0, 1.0 }, { 2, 0.0, 1.0 }, { 200, 0.5, 0.505 }, { 0, 0.0, 1.0 } };
    for (const auto& c : cases)
    {
        PadRig rig (c.n);
        rig.trimStart = c.trimStart;
        rig.trimEnd = c.trimEnd;
        rig.fire();
        EXPECT_FALSE (rig.pad.armed()) << c.n;
        EXPECT_FALSE (rig.pad.triggerDue()) << c.n;
    }
}

TEST (EnginePad, DelayBypassBlocksAndStopsShots)
{
    PadRig rig (4000);
    rig.params.delayBypass = true;
    rig.fire();
    EXPECT_FALSE (rig.pad.armed());

    rig.params.delayBypass = false;
    rig.fire();
    for (int i = 0; i < 100; ++i)
        rig.next();
    ASSERT_TRUE (rig.pad.armed());

    // A grid-locked trigger waits for its line while the shot plays.
    rig.params.gridLockTrigger = true;
    rig.params.hostPlaying = true;
    rig.params.trigger = true;
    rig.pad.request (rig.params, false);
    rig.params.trigger = false;
    ASSERT_TRUE (rig.pad.triggerWaiting());

    rig.params.delayBypass = true;
    rig.startStage();
    EXPECT_FALSE (rig.pad.armed());
    EXPECT_TRUE (rig.pad.tailPlaying()); // the cut shot fades out
    EXPECT_FALSE (rig.pad.triggerWaiting());
    const auto v = rig.play();
    EXPECT_LE (v.size(), 64u);
}

TEST (EnginePad, GridLockedTriggerWaitsForAGridLine)
{
    struct Case
    {
        bool lock, playing, onGrid, firesAtOnce;
    };
    const Case cases[] { { true, true, false, false }, { true, true, true, true }, { true, false, false, true }, { false, true, false, true } };
    for (const auto& c : cases)
    {
        PadRig rig (4000);
        const auto& published = rig.pad.publication();
        rig.params.gridLockTrigger = c.lock;
        rig.params.hostPlaying = c.playing;
        rig.params.trigger = true;
        rig.pad.request (rig.params, c.onGrid);
        rig.params.trigger = false;
        rig.startStage();
        EXPECT_EQ (rig.pad.armed(), c.firesAtOnce) << c.lock << c.playing << c.onGrid;
        EXPECT_EQ (published.triggerWaiting.load(), ! c.firesAtOnce);
        if (! c.firesAtOnce)
        {
            rig.pad.request (rig.params, false);
            rig.startStage();
            EXPECT_FALSE (rig.pad.armed());
            rig.pad.request (rig.params, true); // the next piece on a grid line
            rig.startStage();
            EXPECT_TRUE (rig.pad.armed());
            EXPECT_FALSE (published.triggerWaiting.load());
        }
    }
}

TEST (EnginePad, SoloGainFollowsASoloShot)
{
    for (int mode : { 0, 1 })
    {
        PadRig rig (8000);
        rig.params.triggerMode = mode;
        rig.fire();
        for (int i = 0; i < 160; ++i)
        {
            rig.next();
            rig.pad.soloStep (kInternalRampStep);
        }
        EXPECT_NEAR (rig.pad.soloGain(), mode == 1 ? 0.0 : 1.0, 1e-9) << mode;
        rig.pad.stop();
        for (int i = 0; i < 160; ++i)
            rig.pad.soloStep (kInternalRampStep);
        EXPECT_NEAR (rig.pad.soloGain(), 1.0, 1e-9);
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
        ASSERT_EQ (e->triggerPad().sampleCount(), 6000);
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

TEST (EnginePad, IdleFilterDecaysAsStepsOfSilenceAndThenRests)
{
    // After a shot the idle pad's filter output is that of the filter fed
    // silence, sample for sample and bit for bit, until and after its state
    // comes to rest or to a cycle of two steps (where the idle steps are left
    // out), and before any shot.
    for (bool shot : { false, true })
    {
        PadRig rig (3000, [] (int i) { return i % 2 == 0 ? 0.75 : -0.5; });
        if (shot)
        {
            rig.fire();
            rig.play();
        }
        ASSERT_FALSE (rig.pad.armed() || rig.pad.tailPlaying());
        BiquadSection reference = rig.pad.padFilter();
        int cycleSteps = 0;
        BiquadSection twoBefore = reference, before = reference;
        for (int i = 0; i < 200000; ++i)
        {
            twoBefore = before;
            before = reference;
            const double expected = reference.process (0.0);
            const auto out = rig.next();
            ASSERT_EQ (std::memcmp (&expected, &out.writeInput, sizeof (double)), 0) << i;
            ASSERT_EQ (out.voice, 0.0);
            ASSERT_EQ (std::memcmp (&reference, &rig.pad.padFilter(), sizeof (BiquadSection)), 0) << i;
            cycleSteps = reference.stateIs (twoBefore.s1, twoBefore.s2) ? cycleSteps + 1 : 0;
        }
        // The state came to rest (or to a cycle of two) well before the end.
        EXPECT_GT (cycleSteps, 100000) << shot;
    }
}

// Idle stretches taken at once (idlePiece, else sample by sample) against
// the same samples one by one: the write inputs, the voices and the filter,
// before the filter reaches its cycle, on it, and around a second shot.
TEST (EnginePad, IdlePiecesAreTheSamplesOneByOne)
{
    auto value = [] (int i) { return i % 2 == 0 ? 0.75 : -0.5; };
    PadRig pieces (3000, value), samples (3000, value);
    int taken = 0;
    for (int run = 0; run < 400; ++run)
    {
        if (run == 0 || run == 250)
            for (auto* rig : { &pieces, &samples })
            {
                rig->fire();
                rig->play();
            }
        const int n = 1 + (run * 53) % 700;
        std::vector<double> writeInputs ((size_t) n), voices ((size_t) n);
        if (pieces.pad.idlePiece (n, writeInputs.data(), voices.data()))
            ++taken;
        else
            for (int i = 0; i < n; ++i)
            {
                const auto out = pieces.next();
                writeInputs[(size_t) i] = out.writeInput;
                voices[(size_t) i] = out.voice;
            }
        for (int i = 0; i < n; ++i)
        {
            const auto out = samples.next();
            ASSERT_EQ (std::memcmp (&out.writeInput, &writeInputs[(size_t) i], sizeof (double)), 0) << run << " " << i;
            ASSERT_EQ (std::memcmp (&out.voice, &voices[(size_t) i], sizeof (double)), 0) << run << " " << i;
        }
        ASSERT_EQ (std::memcmp (&pieces.pad.padFilter(), &samples.pad.padFilter(), sizeof (BiquadSection)), 0) << run;
    }
    EXPECT_GT (taken, 200);
}
