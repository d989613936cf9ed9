// The output side's stretch and wide forms against the forms they stand for,
// bit for bit: the output filters over a stretch against one call per
// sample, with the AVX forms both on and off; the input mix and the host-rate
// output stage with the AVX forms against the SSE2 forms, through the engine.

#include "EngineHoldSupport.h"
#include "engine/EchoInput.h"
#include "engine/FilterCoefficients.h"
#include "engine/OutputStage.h"
#include "engine/WidePaths.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Runs the same input through a plain form and a wide form of the output filters, the input mix
// and the whole engine, and demands equal bits from both. The filter test compares a whole-stretch
// call with a loop of single-sample calls; the other two run one routine twice, first with AVX
// disallowed and then with it allowed. All of them steer through the AVX switch, which outlives a
// test, so the fixture puts it back afterwards. Inputs come from generators with fixed seeds, so
// both sides of a comparison get identical samples and a failure repeats.
bool sameBits (double a, double b)
{
    // Comparing bytes rather than values tells -0.0 from 0.0 and lets a NaN match a NaN with the
    // same payload. With == the first difference would pass and the second would fail every
    // non-finite case.
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// The forms to check: always the plain one, the AVX one where there is AVX.
std::vector<bool> wideChoices()
{
    // The plain form comes first and is present on every processor, so the filter test still
    // checks something where there is no AVX.
    std::vector<bool> choices { false };
    if (widepaths::avxAvailable())
        choices.push_back (true);
    return choices;
}

class WidePathsRestored : public ::testing::Test
{
protected:
    // Tests leave the switch wherever their last run set it, and a failed ASSERT returns early.
    // TearDown runs in both cases, so a later test does not inherit a disallowed AVX.
    void TearDown() override { widepaths::allowAvx (true); }
};

// The kinds are only labels: fill and renderStage each pick their own values for them, so a new
// kind needs a case in both switches.
enum class Signal
{
    noise,
    silence,
    loud,
    tiny, // denormals
    notFinite,
    spikes // quiet, with a loud sample at the end of some stretches
};

// count samples of one kind for tap a, tap b and the pad voice.
void fill (Signal kind, int count, uint32_t seed, std::vector<double>& a, std::vector<double>& b, std::vector<double>& voice)
{
    // The same seed and count give the same three vectors, which is what lets the plain and AVX
    // passes be fed alike.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    a.assign ((size_t) count, 0.0);
    b.assign ((size_t) count, 0.0);
    voice.assign ((size_t) count, 0.0);
    for (int i = 0; i < count; ++i)
    {
        auto& x = a[(size_t) i];
        auto& y = b[(size_t) i];
        auto& v = voice[(size_t) i];
        switch (kind)
        {
            case Signal::noise:
                x = uniform (random);
                y = uniform (random);
                // The voice sounds on every third sample only, so its sum with the taps is checked
                // both with and without a contribution.
                v = i % 3 == 0 ? 0.25 * uniform (random) : 0.0;
                break;
            case Signal::silence:
                break;
            case Signal::loud:
                x = 1e6 * uniform (random);
                y = -3.0;
                v = 2.0;
                break;
            case Signal::tiny:
                // DBL_MIN is the smallest normal double, so a thousandth of it is already
                // denormal. The voice below steps through 0 to 4 times the smallest denormal,
                // where any flush to zero would change the bits.
                x = DBL_MIN * uniform (random) * 1e-3;
                y = -DBL_MIN * 0.5;
                v = std::numeric_limits<double>::denorm_min() * (double) (i % 5);
                break;
            case Signal::spikes:
            case Signal::notFinite:
                // The bad values arrive at samples 2, 5 and 9, so even the 11-sample case meets
                // all three. The NaN enters tap a and the infinity tap b, while the voice is added
                // to both taps and so carries its infinity into each.
                x = i == 2 ? std::numeric_limits<double>::quiet_NaN() : uniform (random);
                y = i == 5 ? std::numeric_limits<double>::infinity() : uniform (random);
                v = i == 9 ? -std::numeric_limits<double>::infinity() : 0.0;
                break;
        }
    }
}

// Filters loaded as the engine loads them, with the multiply's set and a
// history of noise so that no state is zero.
DelayOutputFilters warmFilters (int multiply, bool hardware)
{
    // Coefficients, reset and multiply come before the warm-up, so the 50 samples of noise run
    // through the same set the test goes on to use. The fixed seed makes the resulting state
    // repeatable.
    DelayOutputFilters f;
    f.load (filterblock::kCoefficients);
    f.reset();
    f.selectMultiply (multiply);
    std::mt19937 random (77);
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);
    for (int i = 0; i < 50; ++i)
    {
        double yA, yB;
        f.process (uniform (random), uniform (random), hardware, yA, yB);
    }
    return f;
}

// Equal outputs alone could hide a state that has drifted, which would only be heard in the next
// stretch. This compares both state values of the four sections of each tap, with EXPECT so that
// one failure does not hide the others.
void expectSameState (const DelayOutputFilters& expected, const DelayOutputFilters& actual, const std::string& where)
{
    for (int lane = 0; lane < 2; ++lane)
    {
        const auto& e = lane == 0 ? expected.sectionsA() : expected.sectionsB();
        const auto& a = lane == 0 ? actual.sectionsA() : actual.sectionsB();
        for (size_t k = 0; k < 4; ++k)
            EXPECT_TRUE (a[k].stateIs (e[k].s1, e[k].s2))
                << where << ": section " << k << " of tap " << (lane == 0 ? "A" : "B");
    }
}
} // namespace

class EngineOutputWide : public WidePathsRestored
{
};

// The single-sample loop is the reference, and processPiece must reproduce its outputs, its final
// filter state and its later behaviour. The plain stretch form is held to this as well as the AVX
// one.
TEST_F (EngineOutputWide, FilterPieceIsOneCallOfProcessPerSample)
{
    struct Case
    {
        int count;
        Signal signal;
        int multiply;
        bool hardware;
        // Factors applied to the filtered outputs. Besides the two signs, one case uses 0.5, so a
        // form that only flipped the sign would be caught.
        double factorA, factorB;
    };
    // Lengths around the wide form's three-sample skew, a usual stretch, an
    // odd long one; each kind of input; both emulations; both phases.
    const Case cases[] {
        { 0, Signal::noise, 1, true, 1.0, 1.0 },
        { 1, Signal::noise, 1, true, 1.0, -1.0 },
        { 2, Signal::noise, 2, true, -1.0, 1.0 },
        { 3, Signal::noise, 3, false, 1.0, 1.0 },
        { 4, Signal::noise, 4, true, 1.0, 1.0 },
        { 5, Signal::noise, 8, false, -1.0, -1.0 },
        { 6, Signal::noise, 8, true, 1.0, 1.0 },
        { 7, Signal::noise, 2, true, 0.5, 1.0 },
        { 342, Signal::noise, 1, true, 1.0, 1.0 },
        { 341, Signal::noise, 1, false, 1.0, -1.0 },
        { 683, Signal::noise, 4, true, -1.0, 1.0 },
        { 64, Signal::silence, 1, true, 1.0, 1.0 },
        { 64, Signal::silence, 1, false, 1.0, 1.0 },
        { 129, Signal::loud, 2, true, 1.0, -1.0 },
        { 100, Signal::tiny, 1, true, 1.0, 1.0 },
        { 100, Signal::tiny, 8, false, -1.0, 1.0 },
        { 40, Signal::notFinite, 1, true, 1.0, 1.0 },
        { 11, Signal::notFinite, 3, false, 1.0, -1.0 },
    };
    for (const bool wide : wideChoices())
    {
        widepaths::allowAvx (wide);
        // Restarting the index for each form gives case k the same seed under both.
        int index = 0;
        for (const auto& c : cases)
        {
            // The index moves on here, before the seed below is made from it: the case reported as
            // 0 is filled with seed 1001.
            const std::string where = std::string (wide ? "AVX" : "plain") + " form, case " + std::to_string (index++);
            std::vector<double> a, b, voice;
            fill (c.signal, c.count, 1000u + (uint32_t) index, a, b, voice);

            DelayOutputFilters expected = warmFilters (c.multiply, c.hardware);
            // The copy is taken after the warm-up, so both objects start from one state and any
            // later difference comes from the stretch itself.
            DelayOutputFilters actual = expected;
            std::vector<double> expectedA ((size_t) c.count), expectedB ((size_t) c.count);
            for (int i = 0; i < c.count; ++i)
            {
                double yA, yB;
                // This spells out what a stretch stands for: the voice is added to each tap before
                // the filter, and the factor is applied after it. Moving either step could round
                // differently and break the bit comparison.
                expected.process (a[(size_t) i] + voice[(size_t) i], b[(size_t) i] + voice[(size_t) i], c.hardware, yA, yB);
                expectedA[(size_t) i] = yA * c.factorA;
                expectedB[(size_t) i] = yB * c.factorB;
            }
            // The outputs land where they are pointed, one past the end untouched.
            std::vector<double> outA ((size_t) c.count + 1, 7.0), outB ((size_t) c.count + 1, 7.0);
            // Each output vector has one element more than the count, preset to 7.0. For the empty
            // case that element is all there is, and the input pointers may be null, so the call
            // must neither read nor write.
            actual.processPiece (a.data(), b.data(), voice.data(), c.count, c.hardware, c.factorA, c.factorB, outA.data(),
                                 outB.data());
            for (int i = 0; i < c.count; ++i)
            {
                // A failed ASSERT leaves the whole test, so the message names the first wrong
                // sample, and the cases after it are not run.
                ASSERT_TRUE (sameBits (outA[(size_t) i], expectedA[(size_t) i]))
                    << where << ", sample " << i << " of A: " << outA[(size_t) i] << " for " << expectedA[(size_t) i];
                ASSERT_TRUE (sameBits (outB[(size_t) i], expectedB[(size_t) i]))
                    << where << ", sample " << i << " of B: " << outB[(size_t) i] << " for " << expectedB[(size_t) i];
            }
            EXPECT_EQ (outA.back(), 7.0) << where;
            EXPECT_EQ (outB.back(), 7.0) << where;
            expectSameState (expected, actual, where);

            // The noise and the states carry on alike (silence in, so the
            // Hardware noise is what comes out).
            for (int i = 0; i < 24; ++i)
            {
                // The hardware flag is true here even for cases whose stretch ran with it false.
                // That way the noise is compared afterwards in every case, not just in those that
                // had it in their output.
                double eA, eB, gA, gB;
                expected.process (0.0, 0.0, true, eA, eB);
                actual.process (0.0, 0.0, true, gA, gB);
                ASSERT_TRUE (sameBits (eA, gA) && sameBits (eB, gB)) << where << ", sample " << i << " after the stretch";
            }
        }
    }
}

// Mixes the same four channels with AVX disallowed and then allowed, and compares the peak, both
// buffer channels and the stored main and aux signals.
TEST_F (EngineOutputWide, InputMixInFoursIsThePlainMix)
{
    if (! widepaths::avxAvailable())
        GTEST_SKIP() << "this processor has no AVX";
    const double inf = std::numeric_limits<double>::infinity();
    // Lengths with every remainder of four, each sidechain form.
    for (int n : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 63, 512 })
        for (int side = 0; side < 3; ++side)
        {
            std::vector<double> source[4];
            // Each pair of length and form gets its own seed, for example 29 for length 9 with
            // form 2.
            std::mt19937 random ((uint32_t) (n * 3 + side));
            std::uniform_real_distribution<double> uniform (-1.0, 1.0);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    double x = uniform (random);
                    // Adding the channel to the index staggers the special values, so the channels
                    // do not all hold one at the same sample. The first match wins: a sum of 18
                    // fits both the 13 and the 17 rule and becomes -0.0 or 1e308, not a denormal.
                    if ((i + ch) % 11 == 3)
                        x = ch % 2 == 0 ? std::nan ("") : -inf;
                    else if ((i + ch) % 13 == 5)
                        x = ch < 2 ? -0.0 : 1e308;
                    else if ((i + ch) % 17 == 1)
                        x = std::numeric_limits<double>::denorm_min();
                    source[ch].push_back (x);
                }
            EngineParams p {};
            // The gain switches follow the length and the form, so they are exercised on and off
            // without another loop.
            p.inGain20 = n % 2 == 1;
            p.auxGain20 = side == 2;
            struct Mixed
            {
                std::vector<double> left, right, main, aux;
                double peak;
            };
            auto mixed = [&] (bool wide) {
                // Every call sets the switch itself and builds a new mix and a new buffer, so
                // nothing carries over from the plain run to the wide one.
                widepaths::allowAvx (wide);
                InputMix mix;
                mix.prepare (48000.0, 512, 512);
                mix.reset (p);
                juce::AudioBuffer<double> view (2, 512);
                for (int i = 0; i < 512; ++i)
                {
                    view.setSample (0, i, source[0][(size_t) i]);
                    view.setSample (1, i, source[1][(size_t) i]);
                }
                // The buffer holds 512 samples but only the first n are mixed. The results are
                // read back from this same buffer, which is why it is refilled for each run.
                const double peak = mix.mix (view, side > 0 ? source[2].data() : nullptr, side > 1 ? source[3].data() : nullptr,
                                             n, 2, p);
                Mixed m { {}, {}, {}, {}, peak };
                for (int i = 0; i < n; ++i)
                {
                    m.left.push_back (view.getSample (0, i));
                    m.right.push_back (view.getSample (1, i));
                    m.main.push_back (mix.hostMain (i));
                    m.aux.push_back (mix.hostAux (i));
                }
                return m;
            };
            const Mixed plain = mixed (false), wide = mixed (true);
            const std::string where = "length " + std::to_string (n) + ", sidechain form " + std::to_string (side);
            EXPECT_TRUE (sameBits (plain.peak, wide.peak)) << where;
            for (int i = 0; i < n; ++i)
            {
                const auto k = (size_t) i;
                ASSERT_TRUE (sameBits (plain.left[k], wide.left[k]) && sameBits (plain.right[k], wide.right[k])
                             && sameBits (plain.main[k], wide.main[k]) && sameBits (plain.aux[k], wide.aux[k]))
                    << where << ", sample " << i;
            }
        }
}

namespace
{
struct StageCase
{
    std::string name;
    // May be left empty, in which case the settings made in renderStage stand.
    std::function<void (EngineParams&)> setup;
    Signal signal = Signal::noise;
    bool sidechain = false;
    int echoChannels = 2;
    // Block lengths, used in turn and repeated until the render is full. None may exceed 512, the
    // size of the buffers, and a zero would keep the render loop from ending.
    std::vector<int> blocks { 512 };
    double rate = 48000.0;
};

// Every output double of 0.3 s through the engine, four channels.
std::vector<double> renderStage (const StageCase& c)
{
    auto engine = enginehold::makeEngine (c.rate, 512);
    auto& p = engine->params;
    p.echoFirstChannel = 2;
    p.echoChannelCount = c.echoChannels;
    p.delayAStep = 30;
    p.delayBStep = 45;
    p.recircA = 0.5f;
    p.recircB = 0.4f;
    // Calling an empty std::function throws, hence the check. The case's setup comes after the
    // common settings so that it can override them, and before the reset so that the engine is
    // reset with the final values.
    if (c.setup)
        c.setup (p);
    engine->reset();
    const auto length = (int) (0.3 * c.rate);
    juce::AudioBuffer<double> buffer (4, 512);
    std::vector<double> side[2] { std::vector<double> (512), std::vector<double> (512) };
    std::vector<double> out;
    std::mt19937 random (9);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    size_t block = 0;
    for (int done = 0; done < length; ++block)
    {
        // The last block is cut to what remains. At 48 kHz the length is 14400, so blocks of 512
        // run 28 times and leave one of 64.
        const int n = std::min (c.blocks[block % c.blocks.size()], length - done);
        // The buffer is used for input and output, so without this the previous block's output
        // would still be in channels 2 and 3, which get no new input below.
        buffer.clear();
        for (int i = 0; i < n; ++i)
        {
            // Signals are computed from the position in the whole render, so a block boundary does
            // not restart them.
            const int t = done + i;
            for (int ch = 0; ch < 2; ++ch)
            {
                double x = 0.0;
                switch (c.signal)
                {
                    // The second half is silent, so the comparison also covers the echoes dying
                    // away. The random number is still drawn there, and a negative one times zero
                    // gives -0.0.
                    case Signal::noise: x = 0.5 * uniform (random) * (t < length / 2 ? 1.0 : 0.0); break;
                    case Signal::silence: break;
                    case Signal::loud: x = 30.0 * std::sin (0.01 * t + ch); break;
                    case Signal::tiny: x = 1e-310 * (double) ((t + ch) % 7 - 3); break;
                    // The period is tied to the block list 37, 3, 130, 1, which adds up to 171.
                    // Twice that is 342, so sample 36 and each spike after it fall on the last
                    // sample of a 37-sample block. Changing either the list or these numbers loses
                    // that alignment.
                    case Signal::spikes: x = t % 342 == 36 ? 40.0 : 0.01 * uniform (random); break;
                    case Signal::notFinite:
                        // The rule of 97 is tested first and puts a NaN in one channel and an
                        // infinity in the other. 1e300 is finite but can overflow once it is
                        // squared.
                        x = t % 97 == 5 ? (ch == 0 ? std::nan ("") : inf) : t % 1201 == 7 ? 1e300
                                                                                          : 0.4 * uniform (random);
                        break;
                }
                buffer.setSample (ch, i, x);
                side[ch][(size_t) i] = 0.3 * std::sin (0.002 * t * (ch + 1));
            }
        }
        // The side signals are filled in every case, but null pointers are passed unless the case
        // asks for a sidechain.
        engine->process (buffer, c.sidechain ? side[0].data() : nullptr, c.sidechain ? side[1].data() : nullptr, n, 2);
        // Output is stored block by block, with channels 0 to 3 one after another inside each
        // block. With blocks of 512, index 2600 is therefore block 1, channel 1, sample 40.
        for (int ch = 0; ch < 4; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
        done += n;
    }
    return out;
}
} // namespace

// Each case is rendered twice by a fresh engine with the same input, so the form allowed is all
// that differs between the two runs.
TEST_F (EngineOutputWide, OutputStageWideFormsAreThePlainForms)
{
    if (! widepaths::avxAvailable())
        GTEST_SKIP() << "this processor has no AVX";
    auto modern = [] (EngineParams& p) { p.emulation = 1; };
    auto separate = [] (EngineParams& p) { p.outputsSeparate = true; };
    const StageCase cases[] {
        { "Hardware", {}, Signal::noise },
        { "Modern", modern, Signal::noise },
        { "HardwareSeparate", separate, Signal::noise },
        { "ModernSeparate", [] (EngineParams& p) { p.emulation = 1; p.outputsSeparate = true; }, Signal::noise },
        { "SeparateOneEchoChannel", separate, Signal::noise, false, 1 },
        { "MutesAndGains", [] (EngineParams& p) { p.muteOutA = true; p.outMixB = 0.9f; p.outMixIn = 0.2f; p.outMixMaster = 0.95f; p.panB = -0.6f; },
          Signal::noise },
        { "MuteBModernPhase", [] (EngineParams& p) { p.emulation = 1; p.muteOutB = true; p.phaseIn = true; }, Signal::noise },
        { "Bypass", [] (EngineParams& p) { p.delayBypass = true; }, Signal::noise },
        { "BypassSeparate", [] (EngineParams& p) { p.delayBypass = true; p.outputsSeparate = true; }, Signal::noise },
        { "Sidechain", [] (EngineParams& p) { p.sidechain = true; p.outMixAux = 0.8f; }, Signal::noise, true },
        { "LoudHardware", {}, Signal::loud },
        { "LoudModernSeparate", [] (EngineParams& p) { p.emulation = 1; p.outputsSeparate = true; }, Signal::loud },
        { "Silence", {}, Signal::silence },
        { "SilenceModern", modern, Signal::silence },
        { "Denormals", separate, Signal::tiny },
        { "NotFinite", {}, Signal::notFinite },
        { "NotFiniteModernSeparate", [] (EngineParams& p) { p.emulation = 1; p.outputsSeparate = true; }, Signal::notFinite },
        { "LoudOddBlocks", separate, Signal::loud, false, 2, { 37, 3, 130, 1 } },
        { "LoudModernOddBlocks", [] (EngineParams& p) { p.emulation = 1; p.outputsSeparate = true; }, Signal::loud, false, 2, { 37, 3, 130, 1 } },
        { "SpikesOddBlocks", separate, Signal::spikes, false, 2, { 37, 3, 130, 1 } },
        { "NotFiniteOddBlocks", separate, Signal::notFinite, false, 2, { 37, 3, 130, 1 } },
        { "OddBlocks", separate, Signal::noise, false, 2, { 1, 37, 255, 3, 64, 65, 2, 129 } },
        { "OddBlocks96k", {}, Signal::noise, false, 2, { 7, 511, 1, 100 }, 96000.0 },
    };
    for (const auto& c : cases)
    {
        // The switch is set before renderStage makes its engine, so a whole render, including its
        // reset, runs under one setting.
        widepaths::allowAvx (false);
        const auto plain = renderStage (c);
        widepaths::allowAvx (true);
        const auto wide = renderStage (c);
        ASSERT_EQ (plain.size(), wide.size());
        // The first index starts at the size, one past the last element, so that the minimum below
        // settles on the earliest difference.
        size_t differing = 0, first = plain.size();
        for (size_t i = 0; i < plain.size(); ++i)
            if (! sameBits (plain[i], wide[i]))
            {
                first = std::min (first, i);
                ++differing;
            }
        // Reports one line per case, and being an EXPECT it lets the remaining cases run. The
        // count helps tell a lone wrong sample from a render that has diverged.
        EXPECT_EQ (differing, 0u) << c.name << ": first at " << first;
    }
}
