// The delay core's paired forms against the single forms they stand for: the
// two tap reads side by side against one read each, and the two hardware
// converters side by side against one conversion each, bit for bit and with
// the converters' state.

#include "engine/DelayCore.h"
#include "engine/FilterCoefficients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// A prepared core with both memories full of different noise.
std::unique_ptr<DelayCore> filledCore()
{
    auto core = std::make_unique<DelayCore>();
    core->prepare (filterblock::kCoefficients);
    std::mt19937 random (5);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    for (auto* memory : { &core->memoryA, &core->memoryB })
        for (auto& cell : *memory)
            cell = uniform (random);
    return core;
}
} // namespace

TEST (EngineDelayCorePair, PairedReadsAreTheSingleReads)
{
    auto core = filledCore();
    const double top = (double) core->ringSize - 2.0;
    // Whole cells, fractions, the linear reads under 9 cells, the ends of
    // the range, and one of each kind against the other.
    const double delays[] { 1.0, 1.5, 4.25, 8.999, 9.0, 9.5, 100.0, 100.0625, 4096.3, 12345.678, top - 0.5, top };
    std::mt19937 random (11);
    std::uniform_real_distribution<double> anywhere (1.0, top);
    // Write positions where the kernels wrap round the ring's ends.
    for (int32_t writeIndex : { 0, 3, 7, 8, 9, 20, 5000, core->ringSize - 9, core->ringSize - 8, core->ringSize - 1 })
    {
        core->writeIndex = writeIndex;
        std::vector<double> all (std::begin (delays), std::end (delays));
        for (int i = 0; i < 40; ++i)
            all.push_back (anywhere (random));
        for (double dA : all)
            for (double dB : all)
            {
                double a = 0.0, b = 0.0;
                core->readPair (dA, dB, a, b);
                ASSERT_TRUE (sameBits (a, core->readInterpolated (core->memoryA, dA))) << writeIndex << " " << dA << " " << dB;
                ASSERT_TRUE (sameBits (b, core->readInterpolated (core->memoryB, dB))) << writeIndex << " " << dA << " " << dB;
            }
    }
}

TEST (EngineDelayCorePair, PairedHardwareConvertersAreTheSingleConverters)
{
    DelayCore::Converter singleA, singleB, pairA, pairB;
    for (auto* c : { &singleA, &singleB, &pairA, &pairB })
        c->hardware = true;

    // Stretches of signal at different levels: loud enough to range down,
    // quiet long enough to range up again, the half-code roundings, the
    // limits, the non-finite values and signed zeros.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double special[] { 0.0, -0.0, 1.0, -1.0, 1.5, -1.5, nan, inf, -inf, 0.5 / 512.0, -0.5 / 512.0, 1.5 / 512.0, -2.5 / 512.0,
                             511.0 / 512.0, 0.875, -0.875, 0.25, -0.25, 1e-300 };
    std::mt19937 random (3);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<std::pair<double, double>> inputs;
    for (double level : { 1.2, 0.9, 0.3, 0.01, 0.001, 0.05, 0.6 })
        for (int i = 0; i < 3000; ++i)
            inputs.push_back ({ level * uniform (random), level * uniform (random) });
    for (double a : special)
        for (double b : special)
            inputs.push_back ({ a, b });

    int rangesSeen = 0;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto [sA, sB] = inputs[i];
        const double dA = i % 7 == 0 ? 0.0 : uniform (random), dB = i % 5 == 0 ? 0.5 : uniform (random);
        const double expectedA = singleA.convert (sA, dA);
        const double expectedB = singleB.convert (sB, dB);
        double a = 0.0, b = 0.0;
        storeLanes (DelayCore::Converter::convertHardwarePair (pairA, pairB, _mm_set_pd (sB, sA), _mm_set_pd (dB, dA)), a, b);
        ASSERT_TRUE (sameBits (a, expectedA)) << i << " " << sA;
        ASSERT_TRUE (sameBits (b, expectedB)) << i << " " << sB;
        for (auto [single, pair] : { std::pair { &singleA, &pairA }, std::pair { &singleB, &pairB } })
        {
            ASSERT_EQ (pair->rangeIndex, single->rangeIndex) << i;
            ASSERT_EQ (pair->rangeDownRequest, single->rangeDownRequest) << i;
            ASSERT_EQ (pair->quietCount, single->quietCount) << i;
            rangesSeen |= 1 << single->rangeIndex;
        }
    }
    // Every gain range was in use at some point.
    EXPECT_EQ (rangesSeen, 15);
}

// A clock's four reads against the single reads at the delays of that
// sample, through whole cells, fractions and back, changes of the output
// offset, the ends of the delay range and the ring's wrap.
TEST (EngineDelayCorePair, ClockReadsFollowEveryChangeOfTheDelays)
{
    auto core = filledCore();
    const double top = (double) core->ringSize - 2.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Step
    {
        double delayA, delayB, offset;
        bool tapDelaysOnly;
    };
    const Step steps[] { { 5.0, 9.0, 0.0, false }, { 5.0, 9.0, 0.0, true }, { 7.0, 9.0, 0.0, true }, { 7.5, 9.0, 0.0, true }, { 7.5, 9.0, 0.0, true }, { 7.0, 9.0, 0.0, true }, { 7.0, 9.0, 2.0, false }, { 7.0, 9.0, 2.5, false }, { 7.0, 9.0, 2.0, false }, { 7.0, 9.0, 20.0, false }, { top, 1.0, 0.0, false }, { top + 10.0, 0.5, 0.0, true }, { nan, 300.0, 0.0, true }, { 300.0, nan, 0.0, true }, { 300.0, 300.0, 0.0, true } };
    core->writeIndex = 3;
    DelayCore::Settings settings;
    for (const auto& step : steps)
    {
        if (step.tapDelaysOnly)
        {
            core->setTapDelays (step.delayA, step.delayB);
        }
        else
        {
            settings.tapDelayA = step.delayA;
            settings.tapDelayB = step.delayB;
            settings.outputOffset = step.offset;
            core->setParameters (settings);
        }
        const double dA = core->tapDelayA, dB = core->tapDelayB;
        const double oA = std::max (dA - core->outputOffset, 1.0), oB = std::max (dB - core->outputOffset, 1.0);
        const double tapA = core->readInterpolated (core->memoryA, dA), tapB = core->readInterpolated (core->memoryB, dB);
        const double outA = core->readInterpolated (core->memoryA, oA), outB = core->readInterpolated (core->memoryB, oB);
        core->processSample (0.0);
        EXPECT_TRUE (sameBits (core->tapA, tapA)) << dA;
        EXPECT_TRUE (sameBits (core->tapB, tapB)) << dB;
        EXPECT_TRUE (sameBits (core->outA, outA)) << oA;
        EXPECT_TRUE (sameBits (core->outB, outB)) << oB;
    }
}

// A run of samples through processPiece against the same samples one by one
// (setTapDelays, extraWriteInput, processSample), bit for bit: every routing
// in both emulations, the multiplies, whole and fractional tap delays that
// stay or move per sample, the pad's write input, low cuts fading in and out
// between runs, hold, and an input loud enough to range the converters down,
// quiet long enough to range them up, with a NaN among it.
TEST (EngineDelayCorePair, PieceIsTheSampleBySampleCore)
{
    struct Case
    {
        int algorithm;
        bool hardware;
        int multiply;
        int taps; // 0 whole, fixed; 1 between cells, fixed; 2 moving per sample; 3 per sample, the same
        bool extra;
        bool hold;
        int32_t startCell = 0; // the write index the runs start at
    };
    std::vector<Case> cases;
    for (int algorithm = 0; algorithm < 6; ++algorithm)
        for (bool hardware : { true, false })
            for (int taps = 0; taps < 4; ++taps)
                cases.push_back ({ algorithm, hardware, taps == 2 ? 8 : (algorithm % 2 == 0 ? 1 : 2), taps, (algorithm + taps) % 2 == 0, false });
    cases.push_back ({ 1, true, 4, 0, true, true });
    cases.push_back ({ 5, false, 3, 2, false, true });
    // The writes and the fixed reads go round the ring's end.
    for (int taps = 0; taps < 3; ++taps)
        cases.push_back ({ 2 * taps, taps != 1, 1, taps, taps == 0, false, DelayCore::kPreparedRingSize - 1500 + 300 * taps });

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int lengths[] { 1, 7, 64, 200, 333, 2, 500, 900, 900, 41 };
    for (const auto& c : cases)
    {
        auto piece = filledCore(), single = filledCore();
        DelayCore::Settings settings;
        settings.algorithm = c.algorithm;
        settings.multiply = c.multiply;
        settings.recirculationA = 0.9f;
        settings.recirculationB = 1.1f;
        settings.feedbackScaleA = 1.0;
        settings.feedbackScaleB = -1.0;
        settings.outputOffset = 2.0;
        settings.tapDelayA = c.taps == 1 ? 700.25 : 700.0;
        settings.tapDelayB = c.taps == 1 ? 1234.5 : 1234.0;
        for (auto* core : { piece.get(), single.get() })
        {
            core->reset();
            core->writeIndex = c.startCell;
            core->setHardware (c.hardware);
            core->tapOutputGain = 0.8;
            core->writeGain = 0.9;
            core->setParameters (settings);
        }

        std::mt19937 random (17);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        int64_t t = 0;
        for (size_t run = 0; run < std::size (lengths); ++run)
        {
            // Between runs: the low cuts switch (their mixes fade), the
            // rolloffs move, hold comes and goes.
            settings.lowCutA = run % 3 == 1 ? 300.0f : 20.0f;
            settings.lowCutB = run % 4 == 2 ? 500.0f : 20.0f;
            settings.rolloffA = run % 2 == 0 ? 15000.0f : 3000.0f;
            settings.hold = c.hold && run >= 3 && run < 6;
            for (auto* core : { piece.get(), single.get() })
                core->setParameters (settings);

            const int n = lengths[run];
            std::vector<double> input ((size_t) n), tapsA ((size_t) n), tapsB ((size_t) n), extra ((size_t) n);
            for (int i = 0; i < n; ++i, ++t)
            {
                // Loud bursts, then long quiet stretches.
                const double level = (t / 1500) % 3 == 0 ? 3.0 : 1e-4;
                input[(size_t) i] = t == 1700 ? nan : level * uniform (random);
                const double moving = 0.37 * (double) t;
                tapsA[(size_t) i] = c.taps == 2 ? 300.0 + moving : settings.tapDelayA;
                tapsB[(size_t) i] = c.taps == 2 ? 950.0 - 0.5 * moving + (t % 5 == 0 ? 0.0 : 0.125) : settings.tapDelayB;
                extra[(size_t) i] = c.extra ? 0.01 * uniform (random) : 0.0;
            }
            std::vector<double> outA ((size_t) n), outB ((size_t) n), peaks ((size_t) n);
            DelayCore::Piece p;
            p.input = input.data();
            if (c.taps >= 2)
            {
                p.tapDelaysA = tapsA.data();
                p.tapDelaysB = tapsB.data();
            }
            if (c.extra)
                p.extraWriteInputs = extra.data();
            p.outputsA = outA.data();
            p.outputsB = outB.data();
            p.converterPeaks = peaks.data();
            p.count = n;
            piece->processPiece (p);

            for (int i = 0; i < n; ++i)
            {
                if (c.taps >= 2)
                    single->setTapDelays (tapsA[(size_t) i], tapsB[(size_t) i]);
                if (c.extra)
                    single->extraWriteInput = extra[(size_t) i];
                const auto out = single->processSample (input[(size_t) i]);
                ASSERT_TRUE (sameBits (outA[(size_t) i], out.a)) << c.algorithm << " " << c.hardware << " " << c.taps << " run " << run << " sample " << i;
                ASSERT_TRUE (sameBits (outB[(size_t) i], out.b)) << c.algorithm << " " << c.hardware << " " << c.taps << " run " << run << " sample " << i;
                ASSERT_TRUE (sameBits (peaks[(size_t) i], single->converterPeak)) << c.algorithm << " run " << run << " sample " << i;
            }
            // The state the run leaves.
            ASSERT_EQ (piece->writeIndex, single->writeIndex);
            ASSERT_EQ (piece->clockCounter, single->clockCounter);
            for (auto [a, b] : { std::pair { &piece->converterA, &single->converterA }, std::pair { &piece->converterB, &single->converterB } })
            {
                ASSERT_EQ (a->rangeIndex, b->rangeIndex) << run;
                ASSERT_EQ (a->rangeDownRequest, b->rangeDownRequest) << run;
                ASSERT_EQ (a->quietCount, b->quietCount) << run;
                ASSERT_EQ (a->random.getSeed(), b->random.getSeed()) << run;
            }
            ASSERT_EQ (piece->noiseA.getSeed(), single->noiseA.getSeed());
            ASSERT_EQ (piece->noiseB.getSeed(), single->noiseB.getSeed());
            ASSERT_TRUE (sameBits (piece->limiterGain, single->limiterGain));
            ASSERT_TRUE (sameBits (piece->extraWriteInput, single->extraWriteInput));
        }
        EXPECT_EQ (0, std::memcmp (piece->memoryA.data(), single->memoryA.data(), piece->memoryA.size() * sizeof (double)));
        EXPECT_EQ (0, std::memcmp (piece->memoryB.data(), single->memoryB.data(), piece->memoryB.size() * sizeof (double)));
        // The filter states: the same samples from here on.
        for (int i = 0; i < 64; ++i)
        {
            const auto a = piece->processSample (0.5), b = single->processSample (0.5);
            ASSERT_TRUE (sameBits (a.a, b.a) && sameBits (a.b, b.b)) << i;
        }
    }
}
