// The sinc resampler between the host rates and 32000 Hz: its design, its
// latency, pass band and rejection measured with sines, and its handling of
// chunks.

#include "engine/SincResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kInternal = 32000.0;
const double kHostRates[] { 44100.0, 48000.0, 96000.0, 192000.0 };

SincResampler designed (double in, double out, int maximumInput = 4096)
{
    SincResampler r;
    r.design (in, out, maximumInput);
    return r;
}

// Runs a whole signal through in chunks of the given size.
std::vector<double> runThrough (SincResampler& r, const std::vector<double>& input, int chunk)
{
    std::vector<double> output;
    std::vector<double> scratch ((size_t) (chunk * (r.outputRate / r.inputRate) + 64));
    for (size_t start = 0; start < input.size(); start += (size_t) chunk)
    {
        const int n = (int) std::min<size_t> ((size_t) chunk, input.size() - start);
        const int made = r.process (input.data() + start, n, scratch.data(), (int) scratch.size());
        output.insert (output.end(), scratch.begin(), scratch.begin() + made);
    }
    return output;
}

std::vector<double> sine (double hz, double rate, int count)
{
    std::vector<double> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = std::sin (2.0 * kPi * hz * i / rate);
    return x;
}

// Least-squares fit of a sine of known frequency to y[from..to): amplitude,
// phase and the residual's RMS.
struct SineFit
{
    double amplitude = 0.0, phase = 0.0, residualRms = 0.0;
};

SineFit fitSine (const std::vector<double>& y, double hz, double rate, size_t from, size_t to)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t j = from; j < to; ++j)
    {
        const double t = 2.0 * kPi * hz * (double) j / rate;
        const double s = std::sin (t), c = std::cos (t);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y[j] * s;
        yc += y[j] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;

    SineFit fit;
    fit.amplitude = std::sqrt (a * a + b * b);
    fit.phase = std::atan2 (-b, a);
    double e = 0.0;
    for (size_t j = from; j < to; ++j)
    {
        const double t = 2.0 * kPi * hz * (double) j / rate;
        const double d = y[j] - (a * std::sin (t) + b * std::cos (t));
        e += d * d;
    }
    fit.residualRms = std::sqrt (e / (double) (to - from));
    return fit;
}

double rms (const std::vector<double>& y, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t j = from; j < to; ++j)
        e += y[j] * y[j];
    return std::sqrt (e / (double) (to - from));
}

double db (double x) { return 20.0 * std::log10 (x); }
} // namespace

TEST (EngineResampler, DesignFollowsTheKaiserFormula)
{
    struct Case
    {
        double in, out;
        int h;
        double cutoff;
    };
    const Case cases[] {
        { 48000.0, kInternal, 17, 16000.0 / 24000.0 },
        { 32000.0, kInternal, 11, 1.0 },
        { 96000.0, kInternal, 33, 16000.0 / 48000.0 },
        { 44100.0, kInternal, 16, 16000.0 / 22050.0 },
        { 192000.0, kInternal, 66, 16000.0 / 96000.0 },
        { 22050.0, kInternal, 8, 1.0 },     // at or below 32000 Hz no narrowing
        { 768000.0, kInternal, 264, 0.05 }, // the cutoff's floor
        { kInternal, 48000.0, 11, 1.0 },    // output resamplers always have cutoff 1
        { kInternal, 192000.0, 11, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto r = designed (c.in, c.out);
        EXPECT_EQ (r.halfLength, c.h) << c.in;
        EXPECT_EQ (r.tapCount, 2 * c.h);
        EXPECT_DOUBLE_EQ (r.cutoff, c.cutoff) << c.in;
        EXPECT_DOUBLE_EQ (r.step, c.in / c.out);
        EXPECT_EQ (r.table.size(), (size_t) (257 * 2 * c.h));
        EXPECT_EQ (r.history.size(), (size_t) (2 * c.h + 10));
        EXPECT_EQ (r.position, c.h + 8.0);

        for (int row = 0; row <= 256; ++row)
        {
            double sum = 0.0;
            for (int k = 0; k < r.tapCount; ++k)
                sum += r.table[(size_t) (row * r.tapCount + k)];
            ASSERT_NEAR (sum, 1.0, 1e-12) << "row " << row;
        }
    }

    const auto equal = designed (kInternal, kInternal);
    EXPECT_EQ (equal.step, 1.0);
}

TEST (EngineResampler, LatencyIsHPlusTwoInputSamples)
{
    for (const double host : kHostRates)
    {
        for (const bool toInternal : { true, false })
        {
            const double in = toInternal ? host : kInternal;
            const double out = toInternal ? kInternal : host;
            auto r = designed (in, out);

            const double hz = 300.0;
            const auto y = runThrough (r, sine (hz, in, (int) (0.25 * in)), 512);
            const auto fit = fitSine (y, hz, out, y.size() / 4, y.size() - 100);
            const double delayInputSamples = fit.phase * in / (2.0 * kPi * hz);
            EXPECT_NEAR (delayInputSamples, r.halfLength + 2.0, 2e-3) << in << " -> " << out;
        }
    }
}

TEST (EngineResampler, PassBandIsFlatTo11kHz)
{
    const double tones[] { 50.0, 1000.0, 4000.0, 8000.0, 10000.0, 11000.0 };
    for (const double host : kHostRates)
    {
        for (const bool toInternal : { true, false })
        {
            const double in = toInternal ? host : kInternal;
            const double out = toInternal ? kInternal : host;
            for (const double hz : tones)
            {
                auto r = designed (in, out);
                const auto y = runThrough (r, sine (hz, in, (int) (0.2 * in)), 480);
                const auto fit = fitSine (y, hz, out, 400, y.size() - 100);
                EXPECT_LT (std::abs (db (fit.amplitude)), 0.1) << in << " -> " << out << " at " << hz;
                // What is not the tone (images, interpolation error) stays 80 dB down.
                EXPECT_LT (db (fit.residualRms / (fit.amplitude / std::sqrt (2.0))), -80.0)
                    << in << " -> " << out << " at " << hz;
            }
        }
    }
}

TEST (EngineResampler, RejectsMoreThan80dBAbove20kHz)
{
    for (const double host : kHostRates)
    {
        auto r = designed (host, kInternal);
        std::vector<double> tones;
        for (double hz = 20100.0; hz < 0.49 * host; hz += (0.49 * host - 20100.0) / 7.0)
            tones.push_back (hz);
        tones.push_back (0.49 * host);
        if (host > 64000.0)
            tones.push_back (kInternal); // would fold onto DC

        for (const double hz : tones)
        {
            r.clear();
            const auto y = runThrough (r, sine (hz, host, (int) (0.2 * host)), 512);
            const double level = rms (y, 400, y.size() - 100) / (1.0 / std::sqrt (2.0));
            EXPECT_LT (db (level), -80.0) << host << " at " << hz;
        }
    }
}

// The input through one call and in chunks of each size: the same outputs,
// bit for bit.
static void expectChunkingsGiveTheWhole (double in, double out, const std::vector<double>& x, std::initializer_list<int> chunks)
{
    auto whole = designed (in, out);
    const auto reference = runThrough (whole, x, (int) x.size());
    for (const int chunk : chunks)
    {
        auto r = designed (in, out);
        const auto y = runThrough (r, x, chunk);
        ASSERT_EQ (y.size(), reference.size()) << chunk;
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (std::memcmp (&y[i], &reference[i], sizeof (double)), 0)
                << in << " " << chunk << " at " << i << ": " << y[i] << " " << reference[i];
    }
}

TEST (EngineResampler, ChunkSizesDoNotChangeTheOutput)
{
    // Rate pairs whose step is exact in binary, so that every chunking reads
    // at exactly the same positions: the outputs are identical.
    const double pairs[][2] { { 48000.0, kInternal }, { kInternal, 64000.0 }, { 96000.0, kInternal } };
    std::vector<double> x ((size_t) 5000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.01 * (double) i) + 0.3 * std::cos (0.37 * (double) i);

    for (const auto& pair : pairs)
    {
        expectChunkingsGiveTheWhole (pair[0], pair[1], x, { 1, 3, 17, 512, 4096 });
    }

    // Single input samples: a call with too little buffered produces nothing,
    // the remainder comes out with later calls; in all, as many outputs as one
    // call with the whole input gives.
    auto single = designed (48000.0, kInternal);
    auto once = designed (48000.0, kInternal);
    std::vector<double> ones (300, 1.0), out (400);
    const int expected = once.process (ones.data(), 300, out.data(), 400);
    int zeroCalls = 0, total = 0;
    for (int i = 0; i < 300; ++i)
    {
        const int made = single.process (ones.data() + i, 1, out.data(), 4);
        zeroCalls += made == 0 ? 1 : 0;
        total += made;
    }
    EXPECT_EQ (total, expected);
    EXPECT_EQ (expected, 201); // positions 25, 26.5, ... up to 44 + 300 - 17 - 1
    EXPECT_GT (zeroCalls, 90);
}

// Silence long enough for the windows to fall silent, in chunks shorter and
// longer than the history, some of it negative zeros, then sound again: the
// silent stretches are skipped without the window reads, and what follows
// must come out as from one call over the whole input.
TEST (EngineResampler, SilentStretchesInAnyChunkingGiveTheSameOutput)
{
    const double pairs[][2] { { 48000.0, kInternal }, { kInternal, 64000.0 } };
    std::vector<double> x ((size_t) 6000, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const bool sound = (i >= 300 && i < 1400) || (i >= 1450 && i < 1460) || i >= 3900;
        x[i] = sound ? std::sin (0.013 * (double) i) + 0.2 * std::cos (0.41 * (double) i) : 0.0;
        if (! sound && i % 7 == 3)
            x[i] = -0.0;
    }
    x[2500] = 1e-300; // one sample of sound inside the long silence

    for (const auto& pair : pairs)
    {
        expectChunkingsGiveTheWhole (pair[0], pair[1], x, { 1, 5, 17, 45, 512 });
    }
}

TEST (EngineResampler, EmptyInputLeavesTheRecordUntouched)
{
    auto r = designed (48000.0, kInternal);
    std::vector<double> x (100, 0.5), y (100);
    r.process (x.data(), 100, y.data(), 100);
    const auto history = r.history;
    const double position = r.position;

    EXPECT_EQ (r.process (x.data(), 0, y.data(), 100), 0);
    EXPECT_EQ (r.process (x.data(), -5, y.data(), 100), 0);
    EXPECT_EQ (r.position, position);
    EXPECT_EQ (r.history, history);
}

TEST (EngineResampler, LongInputAndShortCapacityStayInsideTheBuffers)
{
    // The working buffer holds 64 new samples; 1000 are taken in parts.
    auto r = designed (48000.0, kInternal, 64);
    std::vector<double> x (1000, 0.25), y (2000, -9.0);
    const int made = r.process (x.data(), 1000, y.data(), 2000);
    EXPECT_NEAR (made, 1000 / 1.5, 2.0);
    EXPECT_EQ (y[(size_t) made], -9.0);

    // A capacity smaller than the chunk can give: never more than the capacity.
    const int limited = r.process (x.data(), 64, y.data(), 3);
    EXPECT_EQ (limited, 3);
    const int after = r.process (x.data(), 64, y.data(), 2000);
    EXPECT_GT (after, 0);
    for (int i = 0; i < after; ++i)
        ASSERT_TRUE (std::isfinite (y[(size_t) i]));
}

// Two resamplers taken as a pair give, to the bit, what each gives alone:
// with sound on both sides, with one side falling silent and coming back
// (the pair then goes apart), with a read offset that changes, and at rates
// with and without the small-ratio kernels.
TEST (EngineResampler, APairGivesWhatEachGivesAlone)
{
    const double rates[][2] { { kInternal, 48000.0 }, { kInternal, 44100.0 }, { kInternal, 96000.0 }, { 48000.0, kInternal } };
    for (const auto& rate : rates)
    {
        SincResampler pairA = designed (rate[0], rate[1], 600), pairB = designed (rate[0], rate[1], 600);
        SincResampler aloneA = designed (rate[0], rate[1], 600), aloneB = designed (rate[0], rate[1], 600);
        const auto a = sine (440.0, rate[0], 20000);
        auto b = sine (1250.0, rate[0], 20000);
        for (size_t i = 6000; i < 9000; ++i)
            b[i] = 0.0; // B silent for a while
        std::vector<double> outPairA (2048), outPairB (2048), outAloneA (2048), outAloneB (2048);
        size_t start = 0;
        int pass = 0;
        bool together = false;
        while (start < a.size())
        {
            const int n = (int) std::min<size_t> (300 + (size_t) (pass % 3) * 150, a.size() - start);
            const double offset = pass < 20 ? 0.0 : 2.5; // a change of the read offset
            pairA.readOffset = pairB.readOffset = aloneA.readOffset = aloneB.readOffset = offset;
            int32_t madeA = 0, madeB = 0;
            together = SincResampler::processPair (pairA, pairB, a.data() + start, b.data() + start, n, outPairA.data(),
                                                   outPairB.data(), (int32_t) outPairA.size(), madeA, madeB)
                       || together;
            const int32_t aloneMadeA = aloneA.process (a.data() + start, n, outAloneA.data(), (int32_t) outAloneA.size());
            const int32_t aloneMadeB = aloneB.process (b.data() + start, n, outAloneB.data(), (int32_t) outAloneB.size());
            ASSERT_EQ (madeA, aloneMadeA);
            ASSERT_EQ (madeB, aloneMadeB);
            for (int32_t i = 0; i < madeA; ++i)
            {
                ASSERT_EQ (outPairA[(size_t) i], outAloneA[(size_t) i]) << rate[1] << " pass " << pass << " sample " << i;
                ASSERT_EQ (outPairB[(size_t) i], outAloneB[(size_t) i]) << rate[1] << " pass " << pass << " sample " << i;
            }
            start += (size_t) n;
            ++pass;
        }
        EXPECT_TRUE (together) << rate[1]; // the pair went together at least once
    }
}
