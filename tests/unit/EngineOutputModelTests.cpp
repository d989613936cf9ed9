// The output-stage models: the anti-aliased clipper and the transformer.

#include "engine/DelayEngine.h"
#include "engine/OutputModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The knee is a half-width around the ceiling: 2.5 with 0.08 bends from 2.42 to 2.58, the limits
// checked after prepare().
struct ClipperSetting
{
    double ceiling, knee;
};
const ClipperSetting kClipperSettings[] {
    { 2.5, 0.08 },                               // before the master gain
    { 1.3736263736263736, 0.04395604395604396 }, // after it
    { 1.4125, 0.0487 },                          // the constructor's
};

AdaaClipper clipper (const ClipperSetting& s)
{
    AdaaClipper c;
    c.configure (s.ceiling, s.knee);
    return c;
}

// What the clipper gives for a step from a to b: the new sample plus the mean
// of what the curve takes off (f (v) - v) over [a, b], by Simpson's rule
// (no half-sample delay in the linear region), within the ceiling.
double expectedStep (const AdaaClipper& c, double a, double b)
{
    // Simpson's rule needs an even number of intervals. The caller must pass a different from b,
    // as the result is divided by b - a; a falling step works, since h and b - a are then both
    // negative.
    const int n = 4000;
    const double h = (b - a) / n;
    // Zero below the knee, so a step that stays in the linear region gives b itself. From 2.32 to
    // 2.47 with ceiling 2.5 and knee 0.08, the integral is -3.125 x 0.05^3 / 3 = -0.00013, the
    // mean over 0.15 is -0.00087, and the step gives 2.46913.
    auto removed = [&c] (double v) { return c.transfer (v) - v; };
    double sum = removed (a) + removed (b);
    for (int i = 1; i < n; ++i)
        sum += removed (a + i * h) * (i % 2 == 1 ? 4.0 : 2.0);
    // The mean alone can leave a value above the ceiling: a step from 0 to 3 at ceiling 2.5 loses
    // about 0.042 on average, which would give 2.958, so the clamp decides.
    return std::clamp (b + sum * h / 3.0 / (b - a), -c.ceiling, c.ceiling);
}

// Gain of the left channel at one frequency, from a least-squares fit of a sine and a cosine to
// the output. Fitting both makes the result independent of phase shift. The model keeps its state
// between calls, so reset it first.
double sineGain (TransformerModel& t, double hz, double amplitude, double rate, double seconds)
{
    const int n = (int) (seconds * rate);
    double ss = 0.0, sc = 0.0, ys = 0.0, yc = 0.0, cc = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double phase = 2.0 * kPi * hz * i / rate;
        double x = amplitude * std::sin (phase);
        t.processLeft (x);
        // The first half lets the start-up transient die away; the sums cover the second half.
        if (i >= n / 2)
        {
            const double s = std::sin (phase), c = std::cos (phase);
            ss += s * s;
            sc += s * c;
            cc += c * c;
            ys += x * s;
            yc += x * c;
        }
    }
    // Solves the two normal equations by Cramer's rule. The cross term sc is kept, so the fitted
    // stretch need not hold a whole number of periods.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b) / amplitude;
}
} // namespace

TEST (EngineOutputModels, ClipperConstantsAfterPrepare)
{
    DelayEngine engine;
    engine.prepare (512, 48000.0);
    for (int i = 0; i < 8; ++i)
    {
        const auto& c = engine.outputStage().clipper ((size_t) i);
        // Indices 0, 1, 4 and 5 carry the setting used before the master gain; 2, 3, 6 and 7 carry
        // the one after it.
        if (i % 4 < 2)
        {
            EXPECT_EQ (c.ceiling, 2.5);
            EXPECT_DOUBLE_EQ (c.kneeStart, 2.42);
            EXPECT_DOUBLE_EQ (c.kneeEnd, 2.58);
            // The curvature is 1 / (4 x knee), here 1 / 0.32. Taking 3.125 x (v - 2.42)^2 off v
            // lands on 2.5 with zero slope at 2.58, since 3.125 x 0.16^2 = 0.08.
            EXPECT_DOUBLE_EQ (c.curvature, 3.125);
            // This is what the whole knee takes off, integrated: -3.125 x 0.16^3 / 3, or -2/3 x
            // knee^2.
            EXPECT_DOUBLE_EQ (c.constant, -0.004266666666666667);
        }
        else
        {
            EXPECT_EQ (c.ceiling, 1.3736263736263736);
            EXPECT_DOUBLE_EQ (c.kneeStart, 1.3296703296703296);
            EXPECT_DOUBLE_EQ (c.kneeEnd, 1.4175824175824177);
            EXPECT_DOUBLE_EQ (c.curvature, 5.6875);
        }
    }
}

TEST (EngineOutputModels, ClipperCurveIsContinuousAndReachesTheCeilingFlat)
{
    for (const auto& s : kClipperSettings)
    {
        const auto c = clipper (s);
        const double e = 1e-9;
        EXPECT_NEAR (c.transfer (c.kneeStart + e), c.kneeStart, 2e-9);
        EXPECT_NEAR (c.transfer (c.kneeEnd), s.ceiling, 1e-12);
        // A one-sided slope just below the end of the knee. A parabola that flattens there gives
        // curvature x 1e-6, at most about 5.7e-6 for these settings, well inside the tolerance.
        EXPECT_NEAR ((c.transfer (c.kneeEnd) - c.transfer (c.kneeEnd - 1e-6)) / 1e-6, 0.0, 1e-4);
        EXPECT_EQ (c.transfer (-5.0), -s.ceiling);
        EXPECT_EQ (c.transfer (-1.0), -1.0);
    }
}

TEST (EngineOutputModels, ClipperPassesSignalsBelowTheKnee)
{
    for (const auto& s : kClipperSettings)
    {
        auto c = clipper (s);
        // The clipper is not reset between these values, so each one after the first is also a
        // step from the one before. Both ends of the linear range are included, and equality is
        // exact: nothing may be taken off, not even rounding.
        const double xs[] { 0.0, 0.5, -1.2, c.kneeStart, -c.kneeStart, 1e-300 };
        for (const double x : xs)
            EXPECT_EQ (c.process (x), x);
    }
}

TEST (EngineOutputModels, ClipperSettlesAtExactlyTheCeiling)
{
    for (const auto& s : kClipperSettings)
    {
        for (const double level : { 10.0, -10.0, 1.0e6 })
        {
            auto c = clipper (s);
            c.process (0.0);
            double y = 0.0;
            // The first pass is the step from 0; the later ones repeat the same sample, where the
            // interval has no width and a quotient over b - a would be 0 / 0. The level of 1.0e6
            // checks that large values do not cost the exact ceiling.
            for (int i = 0; i < 4; ++i)
                y = c.process (level);
            EXPECT_EQ (y, std::copysign (s.ceiling, level)) << s.ceiling << " " << level;
        }
    }
}

TEST (EngineOutputModels, ClipperFirstSampleAfterResetUsesTheMidpoint)
{
    for (const auto& s : kClipperSettings)
    {
        auto c = clipper (s);
        // Leaves a clipped and then a small sample behind, so that reset() has a history to drop.
        c.process (-3.0);
        c.process (0.1);
        c.reset();
        // With no previous sample the output is the static curve at x
        // (the curve at the midpoint of [x, x]).
        for (const double x : { s.ceiling, s.ceiling - 0.5 * s.knee, -(s.ceiling + 0.5 * s.knee) })
        {
            // Needed for every value, or the previous x would serve as the start of a step. All
            // three lie inside the knee, where the curve differs from both straight parts: at
            // ceiling 2.5 and knee 0.08, x = 2.5 gives 2.5 - 3.125 x 0.08^2 = 2.48.
            c.reset();
            EXPECT_NEAR (c.process (x), c.transfer (x), 1e-12) << x;
        }
    }
}

TEST (EngineOutputModels, ClipperStepsFollowTheAntiderivative)
{
    for (const auto& s : kClipperSettings)
    {
        auto c = clipper (s);
        // The pairs start and end in different parts of the curve: linear to flat, flat into the
        // knee, linear into the knee, and across both ceilings, where the removed parts cancel and
        // the clamp or b itself remains.
        const double steps[][2] { { 0.0, 3.0 }, { 3.0, s.ceiling }, { c.kneeStart - 0.1, c.kneeStart + 0.05 }, { -4.0, 4.0 }, { s.ceiling, -s.ceiling }, { 1.0, c.kneeEnd + 0.01 } };
        for (const auto& st : steps)
        {
            c.reset();
            // After the reset this sample has no predecessor; it just sets the start of the step.
            c.process (st[0]);
            const double y = c.process (st[1]);
            EXPECT_NEAR (y, expectedStep (c, st[0], st[1]), 1e-9) << st[0] << " -> " << st[1];
            EXPECT_LE (std::abs (y), s.ceiling);
        }

        // A fixed seed keeps a failure repeatable. The state carries over, so each draw is a step
        // from the last, often from beyond one ceiling to beyond the other.
        std::mt19937 random (3);
        std::uniform_real_distribution<double> uniform (-8.0, 8.0);
        for (int i = 0; i < 10000; ++i)
            ASSERT_LE (std::abs (c.process (uniform (random))), s.ceiling);
    }
}

TEST (EngineOutputModels, TransformerCurveFollowsTheKnotsAndSaturatesLinearly)
{
    TransformerChannel ch;
    const double b[] { 0.0, 0.025, 0.3, 0.75, 1.1, 1.3, 1.45 };
    const double h[] { 0.0, 8.0, 40.0, 79.6, 200.0, 400.0, 800.0 };
    for (int i = 0; i < 7; ++i)
    {
        double slope = 0.0;
        EXPECT_NEAR (TransformerModel::curve (ch, b[i], slope), h[i], 1e-9) << b[i];
        // Reads the slope of the call above, so it must come before the mirrored call below
        // overwrites it. The tolerance is relative because the slopes differ widely from knot to
        // knot.
        EXPECT_NEAR (slope, ch.knotSlopes[i], 1e-6 * ch.knotSlopes[i]) << b[i];
        EXPECT_NEAR (TransformerModel::curve (ch, -b[i], slope), -h[i], 1e-9);
    }
    double slope = 0.0;
    EXPECT_NEAR (TransformerModel::curve (ch, 1.58, slope), 8000.0, 1e-9);
    // Above 1.58 T the curve is a straight line with the slope of empty space, 1 / mu0 = 795774.7
    // A/m per tesla. The extra 0.02 T adds 15915.5 to 8000.
    EXPECT_NEAR (TransformerModel::curve (ch, 1.6, slope), 8000.0 + 0.02 / 1.2566370614359173e-6, 1e-6);
    EXPECT_NEAR (slope, 795774.7154594767, 1e-6);
}

TEST (EngineOutputModels, TransformerPassesSmallSignalsWithUnityGain)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const double hz : { 200.0, 1000.0, 5000.0 })
        {
            TransformerModel t;
            t.configure (rate);
            t.reset();
            const double gain = sineGain (t, hz, 0.01, rate, 0.2);
            // 0.05 dB is about 0.6 percent of amplitude. At 200 Hz the fit covers the last 0.1 s,
            // 20 periods.
            EXPECT_NEAR (20.0 * std::log10 (gain), 0.0, 0.05) << rate << " " << hz;
        }
    }

    // Neither configured nor reset: the constructor alone must leave the core at rest.
    TransformerModel t;
    EXPECT_LT (std::abs (t.left.flux), 1e-12); // at rest: the flux at zero field
}

TEST (EngineOutputModels, TransformerSaturatesLargeLowFrequencySignals)
{
    // 10 Hz: what is left after removing the fitted tone (harmonics), relative
    // to the tone, and the peak flux density of the core.
    struct Result
    {
        // The distortion is a ratio of RMS values, the rest over the fitted tone.
        double distortion, peakTesla;
    };
    auto drive = [] (double amplitude) {
        TransformerModel t;
        t.configure (48000.0);
        t.reset();
        const double rate = 48000.0, hz = 10.0;
        const int n = (int) (1.0 * rate);
        std::vector<double> y ((size_t) n);
        double peak = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double v = amplitude * std::sin (2.0 * kPi * hz * i / rate);
            t.processLeft (v);
            y[(size_t) i] = v;
            // The flux is divided by fluxPerTesla to compare it with the knots in tesla. As with
            // the fit, the first half second is left out, so the start-up offset does not count as
            // the peak.
            if (i >= n / 2)
                peak = std::max (peak, std::abs (t.left.flux / t.left.fluxPerTesla));
        }
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (int i = n / 2; i < n; ++i)
        {
            const double ph = 2.0 * kPi * hz * i / rate, s = std::sin (ph), c = std::cos (ph);
            ss += s * s;
            sc += s * c;
            cc += c * c;
            ys += y[(size_t) i] * s;
            yc += y[(size_t) i] * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        double e = 0.0;
        for (int i = n / 2; i < n; ++i)
        {
            const double ph = 2.0 * kPi * hz * i / rate;
            // The fit needs the whole settled stretch before anything can be subtracted, which is
            // why the output was stored. Any constant offset stays in the residual along with the
            // harmonics.
            const double d = y[(size_t) i] - a * std::sin (ph) - b * std::cos (ph);
            e += d * d;
        }
        const double residual = std::sqrt (e / (n - n / 2));
        return Result { residual / (std::sqrt (a * a + b * b) / std::sqrt (2.0)), peak };
    };

    const auto loud = drive (2.0);
    const auto quiet = drive (0.02);
    // The loud tone must pass the knot at 1.45 T without running far up the saturated line. The
    // quiet one, at a hundredth of the amplitude, stays near the first knots and must distort less
    // than a fifth as much.
    EXPECT_GT (loud.peakTesla, 1.45);
    EXPECT_LT (loud.peakTesla, 1.8);
    EXPECT_GT (loud.distortion, 0.02);
    EXPECT_LT (quiet.peakTesla, 0.05);
    EXPECT_LT (quiet.distortion, 0.2 * loud.distortion);
}

// A stereo signal for the block paths: quiet noise, a loud low tone that
// drives the core across every knot and onto the saturated line (several
// Newton steps), a NaN on the left and an infinity on the right, quiet again.
std::vector<double> transformerSignal (int channel, int n, double rate, uint32_t seed)
{
    // Adding the channel to the seed gives left and right different noise, so swapped channels
    // would show.
    std::mt19937 random (seed + (uint32_t) channel);
    std::uniform_real_distribution<double> noise (-0.01, 0.01);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const bool loud = i >= n / 10 && i < n * 7 / 10;
        x[(size_t) i] = noise (random) + (loud ? (channel == 0 ? 3.0 : 2.2) * std::sin (2.0 * kPi * (channel == 0 ? 10.0 : 7.0) * t) : 0.0);
    }
    // With 60000 samples the loud part runs from 6000 to 41999, the NaN sits at 45000 on the left
    // and the infinity at 45101 on the right. Both fall in the quiet tail, at different times,
    // with samples left to compare after the channel has restarted.
    x[(size_t) (n * 3 / 4 + channel * 101)] = channel == 0 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    return x;
}

// The signal through processLeft and processRight, sample by sample.
void transformSampleBySample (TransformerModel& t, std::vector<double>& left, std::vector<double>& right, double& peakTesla)
{
    peakTesla = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        t.processLeft (left[i]);
        t.processRight (right[i]);
        // Follows the left channel alone, which has the louder tone. Both vectors are overwritten
        // with the output.
        peakTesla = std::max (peakTesla, std::abs (t.left.flux / t.left.fluxPerTesla));
    }
}

void expectSameSamples (const std::vector<double>& expected, const std::vector<double>& actual, const char* what)
{
    ASSERT_EQ (expected.size(), actual.size());
    // Exact comparison, with no tolerance. A NaN is unequal even to itself, so one left in either
    // output fails here too.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (expected[i], actual[i]) << what << " at sample " << i;
}

TEST (EngineOutputModels, TransformerBlocksGiveTheSamplesOfTheSampleBySamplePath)
{
    // Both pairs of processTogether, each exactly as processLeft and
    // processRight give it, in pieces of uneven lengths, with the second pair
    // shorter or longer than the first.
    const int n = 60000;
    const int pieces[] { 1, 7, 64, 333, 512, 2 };
    for (const double rate : { 44100.0, 96000.0 })
    {
        // For a piece of 64 the second pair gets 64, 59 or 104 samples. With 5, the pieces of 1
        // and 2 clamp to an empty second pair.
        for (const int secondShorterBy : { 0, 5, -40 })
        {
            TransformerModel reference[2], block, together[2];
            for (auto* t : { &reference[0], &reference[1], &block, &together[0], &together[1] })
            {
                t->configure (rate);
                t->reset();
            }
            std::vector<double> expected[2][2], byBlock[2], byTogether[2][2];
            double peakTesla[2] {};
            for (int pair = 0; pair < 2; ++pair)
            {
                for (int c = 0; c < 2; ++c)
                    expected[pair][c] = byTogether[pair][c] = transformerSignal (c, n, rate, 57u + 10u * (uint32_t) pair);
                // Works in place and turns the input into the expected output, so the copy for
                // byTogether has to be taken before this.
                transformSampleBySample (reference[pair], expected[pair][0], expected[pair][1], peakTesla[pair]);
            }
            ASSERT_GT (peakTesla[0], 1.58); // the saturated line was reached
            byBlock[0] = transformerSignal (0, n, rate, 57u);
            byBlock[1] = transformerSignal (1, n, rate, 57u);

            for (int done = 0, piece = 0; done < n;)
            {
                const int count = std::min (pieces[piece++ % std::size (pieces)], n - done);
                block.processBlock (byBlock[0].data() + done, byBlock[1].data() + done, count);
                done += count;
            }
            for (int done = 0, piece = 0; done < n;)
            {
                const int count = std::min (pieces[piece++ % std::size (pieces)], n - done);
                // The upper limit keeps a longer second piece from running past the end of the
                // signal.
                const int second = std::clamp (count - secondShorterBy, 0, n - done);
                TransformerModel::processTogether (together[0], byTogether[0][0].data() + done, byTogether[0][1].data() + done, count,
                                                   together[1], byTogether[1][0].data() + done, byTogether[1][1].data() + done, second);
                // The rest of the longer piece on its own, so that the pieces
                // of each pair follow each other.
                if (second < count)
                    together[1].processBlock (byTogether[1][0].data() + done + second, byTogether[1][1].data() + done + second,
                                              count - second);
                else
                    together[0].processBlock (byTogether[0][0].data() + done + count, byTogether[0][1].data() + done + count,
                                              second - count);
                // Both pairs have now advanced by the longer of the two lengths, so one position
                // serves for both.
                done += std::max (count, second);
            }
            expectSameSamples (expected[0][0], byBlock[0], "processBlock left");
            expectSameSamples (expected[0][1], byBlock[1], "processBlock right");
            for (int pair = 0; pair < 2; ++pair)
            {
                expectSameSamples (expected[pair][0], byTogether[pair][0], pair == 0 ? "first pair left" : "second pair left");
                expectSameSamples (expected[pair][1], byTogether[pair][1], pair == 0 ? "first pair right" : "second pair right");
            }
        }
    }
}

TEST (EngineOutputModels, NonFiniteInputResetsOnlyThatChannel)
{
    // The reference hears just the right-hand signal and never a bad sample, so any leak from left
    // to right shows as a difference.
    TransformerModel t, reference;
    for (int i = 0; i < 200; ++i)
    {
        double l = 0.5 * std::sin (0.05 * i), r = l, rr = l;
        t.processLeft (l);
        t.processRight (r);
        reference.processRight (rr);
        ASSERT_EQ (r, rr);
    }

    double bad = std::numeric_limits<double>::quiet_NaN();
    t.processLeft (bad);
    EXPECT_EQ (bad, 0.0);
    EXPECT_LT (std::abs (t.left.flux), 1e-12);
    // The play states must return to rest as well as the flux, or the core would restart with a
    // remembered magnetization.
    for (double p : t.left.play)
        EXPECT_LT (std::abs (p), 1e-12);
    EXPECT_EQ (t.left.lastOutputField, 0.0);

    double inf = std::numeric_limits<double>::infinity();
    t.processLeft (inf);
    EXPECT_EQ (inf, 0.0);

    // The right channel never noticed.
    for (int i = 200; i < 400; ++i)
    {
        // The sine goes on from i = 200, so the right channel sees no jump that could hide a
        // disturbed state.
        double r = 0.5 * std::sin (0.05 * i), rr = r;
        t.processRight (r);
        reference.processRight (rr);
        ASSERT_EQ (r, rr);
    }

    // The reset channel works again.
    double again = 0.25;
    t.processLeft (again);
    EXPECT_TRUE (std::isfinite (again));
    EXPECT_NEAR (again, 0.25, 0.01);
}
