// The engine's inner-loop shortcuts against the plain forms they stand for:
// the inline noise generator against juce::Random, the quantiser's rounding
// against std::round, the resampler's precomputed phase kernels and its
// silent shortcut against the two-row interpolation worked out directly, and
// the clock-stamp search's walk from its hint against a search of the whole
// ring, the noise's integer differences against its triangular draws, the
// overload meter over a piece against one call per sample, and the input
// mix's two-lane path against the per-sample forms.

#include "engine/DelayCore.h"
#include "engine/EchoInput.h"
#include "engine/EngineMath.h"
#include "engine/OutputStage.h"
#include "engine/Publication.h"
#include "engine/SincResampler.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

TEST (EngineFastPath, NoiseGeneratorDrawsTheSequenceOfJuceRandom)
{
    for (juce::int64 seed : { (juce::int64) 0x51a7e001, (juce::int64) 0x51a7e014, (juce::int64) 1, (juce::int64) -77 })
    {
        juce::Random reference (seed);
        enginemath::NoiseGenerator fast;
        fast.setSeed (seed);
        for (int i = 0; i < 20000; ++i)
        {
            if (i % 3 == 0)
                ASSERT_EQ (fast.nextInt(), reference.nextInt()) << i;
            else
                ASSERT_EQ (fast.nextDouble(), reference.nextDouble()) << i;
        }
        // A triangular draw is the first uniform draw less the second.
        const double u1 = reference.nextDouble();
        const double u2 = reference.nextDouble();
        EXPECT_EQ (fast.triangular(), u1 - u2);
    }
}

TEST (EngineFastPath, NoiseUnitsAreTheTriangularDrawsTimesTwoToThe32)
{
    // Scales from the host noise's amplitude (with a crossfade share) to 1.
    const double scales[] { 3.3e-6, 3.3e-6 * 0.37, 1.2e-7, 0.999, 1.0 };
    for (juce::int64 seed : { (juce::int64) 0x51a7e013, (juce::int64) 0x51a7e014, (juce::int64) -5 })
    {
        enginemath::NoiseGenerator draws, units;
        draws.setSeed (seed);
        units.setSeed (seed);
        for (int i = 0; i < 20000; ++i)
        {
            const double triangular = draws.triangular();
            const double unit = units.triangularUnits();
            ASSERT_EQ (unit * (1.0 / 4294967296.0), triangular) << i;
            const double scale = scales[(size_t) i % std::size (scales)];
            ASSERT_EQ (scale * (1.0 / 4294967296.0) * unit, scale * triangular) << i;
        }
        EXPECT_EQ (draws.getSeed(), units.getSeed());
    }
}

TEST (EngineFastPath, OverloadOverAPieceMatchesOneCallPerSample)
{
    // Excursions that light amber and red and let them go, with non-finite
    // values and a silent echo bus (null) in some pieces.
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> l, r, el, er;
    for (int i = 0; i < 3000; ++i)
    {
        const double swell = -1.9 * std::sin (0.004 * i) * std::sin (0.004 * i);
        l.push_back (i == 700 ? -inf : swell);
        r.push_back (i == 900 ? std::nan ("") : 0.3 * swell);
        el.push_back (i % 500 < 40 ? -1.86 : 0.0);
        er.push_back (i == 1500 ? inf : -0.1);
    }
    Meters perSample, perPiece;
    perSample.prepare (32000.0, 48000.0);
    perPiece.prepare (32000.0, 48000.0);
    for (int start = 0, piece = 0; start < 3000; ++piece)
    {
        const int n = std::min (3000 - start, piece % 3 == 0 ? 7 : 256);
        const bool echo = piece % 4 != 1;
        for (int k = start; k < start + n; ++k)
            perSample.overload (l[(size_t) k], r[(size_t) k], echo ? el[(size_t) k] : 0.0, echo ? er[(size_t) k] : 0.0);
        perPiece.overloadPiece (l.data() + start, r.data() + start, echo ? el.data() + start : nullptr,
                                echo ? er.data() + start : nullptr, n);
        perSample.publish (false, 0.0);
        perPiece.publish (false, 0.0);
        const auto& a = perSample.publication();
        const auto& b = perPiece.publication();
        ASSERT_EQ (a.overloadAmber.load(), b.overloadAmber.load()) << piece;
        ASSERT_EQ (a.overloadAmberCount.load(), b.overloadAmberCount.load()) << piece;
        ASSERT_EQ (a.overloadRedCount.load(), b.overloadRedCount.load()) << piece;
        start += n;
    }
    EXPECT_GT (perPiece.publication().overloadRedCount.load(), 0);
    EXPECT_GT (perPiece.publication().overloadAmberCount.load(), perPiece.publication().overloadRedCount.load());
}

TEST (EngineFastPath, DelayMetersOverAPieceMatchOneCallPerSample)
{
    // Converter peaks that reach full scale now and then, tap levels that
    // rise and decay, non-finite values among both, signed zeros.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan ("");
    std::vector<double> peaks, a, b;
    for (int i = 0; i < 5000; ++i)
    {
        const double swell = std::sin (0.003 * i) * std::sin (0.003 * i);
        peaks.push_back (i == 1200 ? inf : i == 1300 ? nan
                                       : i % 900 < 3 ? 1.0 + 0.1 * swell
                                                     : 0.9 * swell);
        a.push_back (i == 2000 ? -inf : i % 700 < 350 ? -0.7 * swell
                                                      : -0.0);
        b.push_back (i == 2100 ? nan : 0.2 * std::cos (0.01 * i));
    }
    Meters perSample, perPiece;
    perSample.prepare (32000.0, 48000.0);
    perPiece.prepare (32000.0, 48000.0);
    auto same = [] (double x, double y) { return std::memcmp (&x, &y, sizeof (double)) == 0; };
    for (int start = 0, piece = 0; start < 5000; ++piece)
    {
        const int n = std::min (5000 - start, piece % 3 == 0 ? 5 : 341);
        for (int k = start; k < start + n; ++k)
        {
            perSample.converterPeak (peaks[(size_t) k]);
            perSample.tapLevels (a[(size_t) k], b[(size_t) k]);
        }
        perPiece.delayPiece (peaks.data() + start, a.data() + start, b.data() + start, n);
        ASSERT_TRUE (same (perSample.heldConverterPeak(), perPiece.heldConverterPeak())) << piece;
        ASSERT_TRUE (same (perSample.heldTapPeak (0), perPiece.heldTapPeak (0))) << piece;
        ASSERT_TRUE (same (perSample.heldTapPeak (1), perPiece.heldTapPeak (1))) << piece;
        perSample.publish (false, 0.0);
        perPiece.publish (false, 0.0);
        ASSERT_EQ (perSample.publication().headroomFullScaleCount.load(), perPiece.publication().headroomFullScaleCount.load()) << piece;
        start += n;
    }
    EXPECT_GT (perPiece.publication().headroomFullScaleCount.load(), 2);
}

TEST (EngineFastPath, InputMixInLanesMatchesThePerSampleForms)
{
    struct Case
    {
        bool gain20, auxGain20, sidechainLeft, sidechainRight;
        int n;
    };
    const Case cases[] { { false, false, false, false, 512 }, { true, false, true, false, 511 }, { false, true, true, true, 7 }, { true, true, true, true, 1 } };
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : cases)
    {
        EngineParams p {};
        p.inGain20 = c.gain20;
        p.auxGain20 = c.auxGain20;
        InputMix mix;
        mix.prepare (48000.0, 512, 512);
        mix.reset (p);
        const double gain = c.gain20 ? kGainSwitchFactor : 1.0, auxGain = c.auxGain20 ? kGainSwitchFactor : 1.0;

        juce::AudioBuffer<double> view (2, 512);
        std::vector<double> inLeft, inRight, sideLeft, sideRight;
        for (int i = 0; i < 512; ++i)
        {
            inLeft.push_back (i == 3 ? std::nan ("") : 0.9 * std::sin (0.05 * i));
            inRight.push_back (i == 4 ? -inf : i == 6 ? 1e308
                                                      : -0.0);
            sideLeft.push_back (i == 2 ? inf : 0.7 * std::cos (0.03 * i) - (i == c.n - 1 ? 0.5 : 0.0));
            sideRight.push_back (i == 5 ? std::nan ("") : 0.2);
            view.setSample (0, i, inLeft.back());
            view.setSample (1, i, inRight.back());
        }
        const double peak = mix.mix (view, c.sidechainLeft ? sideLeft.data() : nullptr,
                                     c.sidechainRight ? sideRight.data() : nullptr, c.n, 2, p);

        double expectedPeak = 0.0;
        for (int i = 0; i < c.n; ++i)
        {
            const auto k = (size_t) i;
            const double l = enginemath::finiteOrZero (inLeft[k]) * gain;
            const double r = enginemath::finiteOrZero (inRight[k]) * gain;
            double aux = 0.0;
            if (c.sidechainLeft)
            {
                aux = enginemath::finiteOrZero (sideLeft[k]);
                if (c.sidechainRight)
                    aux = (aux + enginemath::finiteOrZero (sideRight[k])) * 0.5;
            }
            expectedPeak = std::max (expectedPeak, std::abs (aux));
            ASSERT_EQ (view.getSample (0, i), l) << i;
            ASSERT_EQ (view.getSample (1, i), r) << i;
            ASSERT_EQ (std::signbit (view.getSample (1, i)), std::signbit (r)) << i;
            ASSERT_EQ (mix.hostMain (i), (l + r) * 0.5) << i;
            ASSERT_EQ (mix.hostAux (i), aux * auxGain) << i;
        }
        EXPECT_EQ (peak, expectedPeak) << c.n;
    }
}

TEST (EngineFastPath, RoundingMatchesStdRound)
{
    const double cases[] { 0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                           511.5, -511.5, 511.49999999999994, 1023.5, -1024.0, 4503599627370495.5, 1e15 + 0.5 };
    for (double x : cases)
        EXPECT_EQ (enginemath::roundHalfAway (x), std::round (x)) << x;

    juce::Random random (5);
    for (int i = 0; i < 100000; ++i)
    {
        const double x = (random.nextDouble() - 0.5) * 2100.0;
        ASSERT_EQ (enginemath::roundHalfAway (x), std::round (x)) << x;
    }
}

namespace
{
// What the resampler's long way gives for read position c (in the working
// buffer w, whose first sample is history sample 0): two table rows, each
// summed in order, interpolated.
double directRead (const SincResampler& r, const std::vector<double>& w, double c, double offset)
{
    const double cp = c - offset;
    const double g = std::floor (cp);
    const double u = (cp - g) * 256.0;
    const int row = std::clamp ((int) std::floor (u), 0, 255);
    const double t = u - row;
    double a = 0.0, b = 0.0;
    for (int k = 0; k < r.tapCount; ++k)
    {
        const double x = w[(size_t) ((int) g - r.halfLength + 1 + k)];
        a += x * r.table[(size_t) (row * r.tapCount + k)];
        b += x * r.table[(size_t) ((row + 1) * r.tapCount + k)];
    }
    return a + t * (b - a);
}
} // namespace

// At 44.1 kHz the read phases take 320 values, at 32 kHz to 48 kHz three; the
// kernels give the direct two-row reading to rounding, across a change of
// read offset and across silence in the middle of the input (which reads
// as exact zeros once the window is silent).
TEST (EngineFastPath, PhaseKernelsReadAsTheTwoTableRows)
{
    struct Case
    {
        double in, out;
        int lattice;
    };
    for (const auto& c : { Case { 44100.0, 32000.0, 320 }, Case { 32000.0, 48000.0, 3 }, Case { 48000.0, 32000.0, 2 } })
    {
        SincResampler r;
        r.design (c.in, c.out, 512);
        EXPECT_EQ (r.phaseCount, c.lattice);

        // The whole input kept, with the history's zeros in front.
        std::vector<double> all ((size_t) r.history.size(), 0.0);
        juce::Random random (9);
        double position = r.position;
        double worst = 0.0;
        int outputs = 0;
        for (int chunk = 0; chunk < 60; ++chunk)
        {
            r.readOffset = chunk < 30 ? 0.0 : 3.37;
            const bool silent = chunk >= 12 && chunk < 20;
            std::vector<double> input (300);
            for (auto& x : input)
                x = silent ? 0.0 : random.nextDouble() - 0.5;
            std::vector<double> output (600);
            const double offsetBefore = r.readOffset;
            const int produced = r.process (input.data(), (int) input.size(), output.data(), (int) output.size());
            const size_t base = all.size() - r.history.size();
            all.insert (all.end(), input.begin(), input.end());
            // Direct reading of the same positions.
            std::vector<double> w (all.begin() + (long) base, all.end());
            for (int i = 0; i < produced; ++i)
            {
                const double expected = directRead (r, w, position, offsetBefore);
                worst = std::max (worst, std::abs (output[(size_t) i] - expected));
                if (silent && chunk > 13)
                {
                    EXPECT_EQ (output[(size_t) i], 0.0);
                }
                position += r.step;
                ++outputs;
            }
            position -= (double) input.size();
        }
        EXPECT_GT (outputs, 10000);
        // A kernel serves reads within 1e-9 of a sample of its phase: on
        // full-band noise that is worth at most about 1e-9 (-180 dBFS).
        EXPECT_LT (worst, 1e-9) << c.in << " to " << c.out;
    }
}

namespace
{
// The read position for age x by a binary search of the whole ring: the
// last stamp no older than x and the fraction towards the next.
double searchedReadPosition (const ClockStampSearch& s, double x)
{
    const int32_t top = s.ringSize - 2;
    int32_t a = 0, b = x < s.ageOf (0) ? 0 : top;
    while (a < b)
    {
        const int32_t mid = a + (b - a + 1) / 2;
        if (s.ageOf (mid) <= x)
            a = mid;
        else
            b = mid - 1;
    }
    const double a0 = s.ageOf (a), a1 = s.ageOf (a + 1);
    if (! (a1 - a0 > 0.0))
        return (double) a;
    return (double) a + std::clamp ((x - a0) / (a1 - a0), 0.0, 1.0);
}
} // namespace

TEST (EngineFastPath, ClockStampWalkFindsWhatASearchOfTheRingFinds)
{
    ClockStampSearch search;
    search.prepare();
    juce::Random random (25);
    // Both taps as the oscillator sweeps them (small steps from the hint)
    // and as they jump (beyond the walk's reach), before and after the ring
    // fills with stamps.
    for (int k = 0; k < 60000; ++k)
    {
        search.push (1.0 + 0.6 * std::sin (0.002 * k));
        const double sweep = 3000.0 + 2500.0 * std::sin (0.0005 * k);
        const double jump = random.nextDouble() * 90000.0 - 5.0;
        const double wantedA = k % 97 == 0 ? jump : sweep;
        const double wantedB = k % 89 == 0 ? 0.25 * jump : 0.5 * sweep + (double) (k % 3);
        ASSERT_EQ (search.findReadPosition (false, wantedA), searchedReadPosition (search, wantedA)) << k;
        ASSERT_EQ (search.findReadPosition (true, wantedB), searchedReadPosition (search, wantedB)) << k;
    }
}

namespace
{
// A kernel read summed as the resampler's SSE2 loop sums it: tap k into
// lane k % 4, the lanes 0 and 2 added, 1 and 3 added, then the two.
double laneOrderRead (const double* x, const double* kernel, int taps)
{
    double lane[4] {};
    for (int k = 0; k + 4 <= taps; k += 4)
        for (int l = 0; l < 4; ++l)
            lane[l] += x[k + l] * kernel[k + l];
    if (taps % 4 == 2)
    {
        lane[0] += x[taps - 2] * kernel[taps - 2];
        lane[1] += x[taps - 1] * kernel[taps - 1];
    }
    return (lane[0] + lane[2]) + (lane[1] + lane[3]);
}
} // namespace

// The kernel reads for the usual tap counts are unrolled: each output on the
// lattice is the kernel's read in the loop's lane order, to the bit, for
// every tap count the engine designs (and one the loop still serves).
TEST (EngineFastPath, UnrolledKernelReadsSumInTheLoopsOrder)
{
    const double rates[][2] { { 32000.0, 48000.0 }, { 32000.0, 44100.0 }, { 44100.0, 32000.0 }, { 48000.0, 32000.0 }, { 96000.0, 32000.0 }, { 88200.0, 32000.0 } };
    for (const auto& rate : rates)
    {
        SincResampler r;
        r.design (rate[0], rate[1], 512);
        ASSERT_GT (r.phaseCount, 0);
        std::vector<double> all ((size_t) r.history.size(), 0.0);
        juce::Random random (31);
        double position = r.position;
        int checked = 0;
        for (int chunk = 0; chunk < 12; ++chunk)
        {
            std::vector<double> input (400);
            for (auto& x : input)
                x = random.nextDouble() - 0.5;
            std::vector<double> output (800);
            const int produced = r.process (input.data(), (int) input.size(), output.data(), (int) output.size());
            const size_t base = all.size() - r.history.size();
            all.insert (all.end(), input.begin(), input.end());
            for (int i = 0; i < produced; ++i, position += r.step)
            {
                const double g = std::floor (position);
                const double phase = position - g;
                for (int j = 0; j < r.phaseCount; ++j)
                {
                    if (std::abs (phase - r.kernelPhases[(size_t) j]) >= 1e-9)
                        continue;
                    const double* x = all.data() + base + (size_t) ((int) g - r.halfLength + 1);
                    const double* kernel = r.kernels.data() + (size_t) j * (size_t) r.tapCount;
                    ASSERT_EQ (output[(size_t) i], laneOrderRead (x, kernel, r.tapCount))
                        << rate[0] << " to " << rate[1] << ", output " << i;
                    ++checked;
                    break;
                }
            }
            position -= (double) input.size();
        }
        EXPECT_GT (checked, 1000) << rate[0] << " to " << rate[1];
    }
}

// Two output rings of one size: one fed and drained a value at a time, the
// other a block at a time.
struct RingPair
{
    OutputResampling::SampleRing single, block;
    double next = 1.0;
    explicit RingPair (int size)
    {
        single.allocate ((size_t) size);
        block.allocate ((size_t) size);
    }
};

// The output rings take a block of the resamplers' outputs at once: the
// same queue as pushing them one by one, whether the ring has room, fills
// up, or is given more than it holds.
TEST (EngineFastPath, RingBlockPushQueuesAsSinglePushes)
{
    const int sizes[] { 1, 7, 64 };
    for (const int size : sizes)
    {
        RingPair rings (size);
        auto& [single, block, next] = rings;
        const int counts[] { 0, 1, 3, size - 1, size, size + 1, 2 * size + 3, 5, 2 };
        for (int round = 0; round < 3; ++round)
            for (const int count : counts)
            {
                std::vector<double> values;
                for (int i = 0; i < std::max (0, count); ++i)
                    values.push_back (next++);
                for (const double v : values)
                    single.push (v);
                block.pushBlock (values.data(), (int32_t) values.size());
                ASSERT_EQ (block.queued(), single.queued()) << size << " " << count;
                // Take some out of both, leaving a read index that is not 0.
                for (int i = 0; i < (round + count) % 4; ++i)
                    ASSERT_EQ (block.pop(), single.pop()) << size << " " << count;
            }
        while (single.queued() > 0)
            ASSERT_EQ (block.pop(), single.pop());
        EXPECT_EQ (block.queued(), 0);
    }
}

// The output stage takes the delay outputs a stretch at a time: the same
// values as popping them one by one, zeros once the ring is empty, and the
// ring left where the single pops leave it (wrapped or not).
TEST (EngineFastPath, RingBlockPopGivesSinglePops)
{
    const int sizes[] { 1, 7, 64 };
    for (const int size : sizes)
    {
        RingPair rings (size);
        auto& [single, block, next] = rings;
        const int pushes[] { 3, size, 1, size + 2, 0, 5 };
        const int pops[] { 2, 0, size + 3, 1, size - 1, 4 };
        for (int round = 0; round < 4; ++round)
            for (size_t step = 0; step < std::size (pushes); ++step)
            {
                for (int i = 0; i < pushes[step]; ++i)
                {
                    single.push (next);
                    block.push (next);
                    next += 1.0;
                }
                const int count = pops[(step + (size_t) round) % std::size (pops)];
                std::vector<double> taken ((size_t) count + 1, -1.0);
                block.popBlock (taken.data(), (int32_t) count);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (taken[(size_t) i], single.pop()) << size << " " << step << " " << i;
                EXPECT_EQ (taken[(size_t) count], -1.0) << "nothing written past the count";
                ASSERT_EQ (block.queued(), single.queued()) << size << " " << step;
            }
    }
}
