// The delay core's AVX form of a run of samples against its SSE2 form, bit
// for bit: what each sample gives out and what the run leaves in the core;
// and the delay meters' AVX form against theirs.

#include "engine/DelayCore.h"
#include "engine/FilterCoefficients.h"
#include "engine/Publication.h"
#include "engine/WidePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Compares the stored bytes, not the values, so 0.0 and -0.0 count as different while two NaNs
// with the same bits count as equal. The operator == would answer the other way round in both
// cases.
template <typename T>
bool sameBytes (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

std::unique_ptr<DelayCore> noisyCore()
{
    auto core = std::make_unique<DelayCore>();
    core->prepare (filterblock::kCoefficients);
    // The seed is fixed, so every call fills both memories with the same noise. The run test
    // builds its two cores from two separate calls and relies on them starting equal.
    std::mt19937 random (11);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    for (auto* memory : { &core->memoryA, &core->memoryB })
        for (auto& cell : *memory)
            cell = uniform (random);
    return core;
}

// Everything a run moves on in the core, as one comparable record.
std::string stateDifference (const DelayCore& a, const DelayCore& b)
{
    // Collects the name of each group that differs. An empty string means no difference, so a test
    // can compare the result with "" and a failure prints the names.
    std::string differs;
    auto check = [&differs] (bool same, const char* what) {
        if (! same)
            differs += std::string (what) + " ";
    };
    // Entry i here is held against entry i of pairsB, so the two lists must name the same sections
    // in the same order. A section added to one belongs at the same place in the other.
    const BiquadPair* pairsA[] { &a.readSections.first, &a.readSections.set[0], &a.readSections.set[1],
                                 &a.readSections.set[2], &a.writeSections.set[0], &a.writeSections.set[1],
                                 &a.writeSections.set[2], &a.writeSections.fourth, &a.writeSections.fifth };
    const BiquadPair* pairsB[] { &b.readSections.first, &b.readSections.set[0], &b.readSections.set[1],
                                 &b.readSections.set[2], &b.writeSections.set[0], &b.writeSections.set[1],
                                 &b.writeSections.set[2], &b.writeSections.fourth, &b.writeSections.fifth };
    // Only the running state s1 and s2 of a section is compared, and all nine sections share one
    // label, which may therefore appear several times in the result.
    for (size_t i = 0; i < std::size (pairsA); ++i)
        check (sameBytes (pairsA[i]->s1, pairsB[i]->s1) && sameBytes (pairsA[i]->s2, pairsB[i]->s2), "sections");
    for (size_t i = 0; i < 3; ++i)
        check (sameBytes (a.dcIn[i], b.dcIn[i]) && sameBytes (a.dcOut[i], b.dcOut[i]), "dc blocks");
    const auto &tA = a.readTails, &tB = b.readTails;
    check (sameBytes (tA.mix, tB.mix) && sameBytes (tA.rolloffX1, tB.rolloffX1) && sameBytes (tA.rolloffY1, tB.rolloffY1)
               && sameBytes (tA.cutX1, tB.cutX1) && sameBytes (tA.cutY1, tB.cutY1),
           "tails");
    // Each pair holds the same converter from both cores, a's first. The random seed is part of
    // the check because a form that drew one number too many or too few would still agree on the
    // other fields.
    for (auto [x, y] : { std::pair { &a.converterA, &b.converterA }, std::pair { &a.converterB, &b.converterB } })
        check (x->rangeIndex == y->rangeIndex && x->rangeDownRequest == y->rangeDownRequest && x->quietCount == y->quietCount
                   && x->random.getSeed() == y->random.getSeed(),
               "converter");
    check (a.noiseA.getSeed() == b.noiseA.getSeed() && a.noiseB.getSeed() == b.noiseB.getSeed(), "noise");
    check (sameBytes (a.limiterPeak, b.limiterPeak) && sameBytes (a.limiterGain, b.limiterGain), "limiter");
    check (sameBytes (a.tapA, b.tapA) && sameBytes (a.tapB, b.tapB) && sameBytes (a.outA, b.outA) && sameBytes (a.outB, b.outB),
           "reads");
    check (a.writeIndex == b.writeIndex && a.clockCounter == b.clockCounter, "clock");
    check (sameBytes (a.tapDelayA, b.tapDelayA) && sameBytes (a.tapDelayB, b.tapDelayB), "tap delays");
    check (sameBytes (a.extraWriteInput, b.extraWriteInput) && sameBytes (a.converterPeak, b.converterPeak), "last values");
    // The size test stands first so that && skips the memory comparisons when the sizes differ.
    // Lengths are in bytes, hence the factor sizeof (double).
    check (a.memoryA.size() == b.memoryA.size()
               && std::memcmp (a.memoryA.data(), b.memoryA.data(), a.memoryA.size() * sizeof (double)) == 0
               && std::memcmp (a.memoryB.data(), b.memoryB.data(), a.memoryB.size() * sizeof (double)) == 0,
           "memories");
    return differs;
}

struct WideChoice
{
    // Runs on every way out of a test, including the early return of a failed ASSERT, so a test
    // that stopped with AVX switched off doesn't leave it off for the next one. It sets true
    // whatever the setting was before.
    ~WideChoice() { widepaths::allowAvx (true); }
};
} // namespace

// Every routing in both emulations, with fixed whole and between-cell taps,
// taps moving per sample, short delays, the multiplies, the pad's write
// input, low cuts fading, hold coming and going, runs of 1 to 900 samples,
// input loud enough to range the converters down and quiet long enough to
// range them up, NaN, infinities, denormals and silence: the AVX form must
// give every output, peak and state bit of the SSE2 form.
TEST (EngineDelayCoreWide, RunsGiveEveryBitOfThePlainForm)
{
    if (! widepaths::avxAvailable())
        GTEST_SKIP() << "this processor has no AVX";
    const WideChoice restore;

    // The kinds differ in how the delays reach the core as well as in their values. The three
    // fixed kinds use only the settings, while moving, sameEachSample and shortDelays also hand
    // over an array with one delay per sample. kTapKinds is the number of kinds and must stay
    // last, since the case loop counts up to it.
    enum Taps
    {
        wholeFixed,
        betweenFixed,
        moving,
        sameEachSample,
        shortDelays,
        shortFixed,
        kTapKinds
    };
    struct Case
    {
        int algorithm;
        bool hardware;
        int multiply;
        Taps taps;
        bool extra, hold, infinite;
    };
    std::vector<Case> cases;
    const int multiplies[] { 1, 2, 3, 4, 8 };
    // Gives 6 x 2 x 6 = 72 cases. The multiply and the extra input rotate with algorithm + taps
    // instead of adding loops: algorithm 4 with taps 3 gives 7, so multiplies[2], which is 3, and
    // no extra input because 7 is odd. Hold is used only with betweenFixed, for algorithms 0 and
    // 3.
    for (int algorithm = 0; algorithm < 6; ++algorithm)
        for (bool hardware : { true, false })
            for (int taps = 0; taps < kTapKinds; ++taps)
                cases.push_back ({ algorithm, hardware, multiplies[(algorithm + taps) % 5], (Taps) taps, (algorithm + taps) % 2 == 0,
                                   taps == betweenFixed && algorithm % 3 == 0, taps == wholeFixed && algorithm >= 4 });

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const double denormal = std::numeric_limits<double>::denorm_min() * 3.0;
    // The lengths add up to 3230 samples per case. Odd and very short runs sit between long ones,
    // so the AVX form also meets counts that are no multiple of its lane width, and starts from
    // state left by runs of other lengths.
    const int lengths[] { 1, 7, 64, 200, 333, 2, 500, 900, 900, 41, 3, 256, 4, 5, 6, 8 };
    for (const auto& c : cases)
    {
        const std::string name = "routing " + std::to_string (c.algorithm) + (c.hardware ? " hardware" : " modern") + " x"
                                 + std::to_string (c.multiply) + " taps " + std::to_string ((int) c.taps);
        auto plain = noisyCore(), wide = noisyCore();
        DelayCore::Settings settings;
        settings.algorithm = c.algorithm;
        settings.multiply = c.multiply;
        settings.recirculationA = 0.95f;
        settings.recirculationB = 1.05f;
        settings.feedbackScaleA = -1.0;
        settings.feedbackScaleB = 1.0;
        const bool shortTaps = c.taps == shortDelays || c.taps == shortFixed;
        settings.outputOffset = shortTaps ? 1.0 : 3.0;
        // Only betweenFixed gets fractional delays here. Kinds that pass arrays receive these
        // settings too, and sameEachSample copies them into its arrays.
        settings.tapDelayA = c.taps == betweenFixed ? 640.75 : (shortTaps ? 3.0 : 640.0);
        settings.tapDelayB = c.taps == betweenFixed ? 1501.5 : (shortTaps ? 6.0 : 1501.0);
        // Both cores get the same calls in the same order, so a later difference can only come
        // from the form that processed the runs.
        for (auto* core : { plain.get(), wide.get() })
        {
            core->reset();
            core->setHardware (c.hardware);
            core->tapOutputGain = 0.7;
            core->writeGain = 1.1;
            core->setParameters (settings);
        }

        std::mt19937 random (23);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        // Counts samples across all runs of a case and isn't reset per run, so the signal's phases
        // and the tap drift carry on over run boundaries.
        int64_t t = 0;
        for (size_t run = 0; run < std::size (lengths); ++run)
        {
            // Settings change only between runs, on different cycles: low cut A is raised on runs
            // 1, 4, 7, 10 and 13, B on 2, 6, 10 and 14, so run 10 has both. Hold, where the case
            // uses it, covers runs 4 to 6.
            settings.lowCutA = run % 3 == 1 ? 400.0f : 20.0f;
            settings.lowCutB = run % 4 == 2 ? 250.0f : 20.0f;
            settings.rolloffB = run % 2 == 0 ? 15000.0f : 2500.0f;
            settings.hold = c.hold && run >= 4 && run < 7;
            for (auto* core : { plain.get(), wide.get() })
                core->setParameters (settings);

            const int n = lengths[run];
            std::vector<double> input ((size_t) n), tapsA ((size_t) n), tapsB ((size_t) n), extra ((size_t) n);
            for (int i = 0; i < n; ++i, ++t)
            {
                // Each phase lasts 1200 samples: loud first, then quiet, then exact zeros.
                const int64_t phase = (t / 1200) % 4;
                double x = phase == 0 ? 2.5 * uniform (random) : phase == 1 ? 1e-4 * uniform (random)
                                                             : phase == 2   ? 0.0
                                                                            : 0.3 * uniform (random);
                if (t % 97 == 5)
                    x = denormal;
                // Sample 1300 lies in the quiet phase, 193 samples into run 7, which starts at
                // 1107. The NaN thus arrives inside a long run, with many samples after it to show
                // how both forms carry on.
                if (t == 1300)
                    x = nan;
                if (c.infinite && t == 3400)
                    x = -infinity;
                input[(size_t) i] = x;
                const double drift = 0.29 * (double) t;
                if (c.taps == moving)
                {
                    tapsA[(size_t) i] = 200.0 + drift;
                    // At t = 1000 the drift is 290, so tap A stands at 490 and tap B at 1800 - 145
                    // + 0.375 = 1655.375. Every third sample leaves out the 0.375, which makes B
                    // jump back and forth between neighbouring samples.
                    tapsB[(size_t) i] = 1800.0 - 0.5 * drift + (t % 3 == 0 ? 0.0 : 0.375);
                }
                else if (c.taps == shortDelays)
                {
                    // Down to a cell, then a few cells short of the
                    // reach of the reads, then just beyond it.
                    const int64_t shortness = (int64_t) run % 3;
                    // Tap A stays on whole cells: 1 to 4, 10 to 14 or 17 to 21, depending on the
                    // run.
                    tapsA[(size_t) i] = shortness == 0 ? 1.0 + (double) (t % 4) : (shortness == 1 ? 10.0 : 17.0) + (double) (t % 5);
                    // Tap B moves in eighths of a cell. At t = 7 with shortness 0 it is 3.5 +
                    // 0.875 = 4.375, and at t = 8 it is 9.0.
                    tapsB[(size_t) i] = shortness == 0 ? (t % 7 == 0 ? 3.5 : 9.0) + 0.125 * (double) (t % 8)
                                                       : (shortness == 1 ? 10.125 : 17.125) + 0.125 * (double) (t % 8);
                }
                else
                {
                    tapsA[(size_t) i] = settings.tapDelayA;
                    tapsB[(size_t) i] = settings.tapDelayB;
                }
                extra[(size_t) i] = c.extra ? 0.02 * uniform (random) : 0.0;
            }

            struct Result
            {
                std::vector<double> a, b, peaks;
            };
            auto runOn = [&] (DelayCore& core, bool avx) {
                Result r { std::vector<double> ((size_t) n), std::vector<double> ((size_t) n), std::vector<double> ((size_t) n) };
                // Pointers not set below keep the defaults of Piece. The buffers belong to r and
                // the enclosing loop, and outlive the call to processPiece.
                DelayCore::Piece p;
                p.input = input.data();
                if (c.taps == moving || c.taps == sameEachSample || c.taps == shortDelays)
                {
                    p.tapDelaysA = tapsA.data();
                    p.tapDelaysB = tapsB.data();
                }
                if (c.extra)
                    p.extraWriteInputs = extra.data();
                p.outputsA = r.a.data();
                p.outputsB = r.b.data();
                p.converterPeaks = r.peaks.data();
                p.count = n;
                // The switch is shared by both cores, so it is set right before each call.
                widepaths::allowAvx (avx);
                core.processPiece (p);
                return r;
            };
            const auto plainResult = runOn (*plain, false);
            const auto wideResult = runOn (*wide, true);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (sameBytes (plainResult.a[(size_t) i], wideResult.a[(size_t) i])) << name << ", run " << run << ", sample " << i;
                ASSERT_TRUE (sameBytes (plainResult.b[(size_t) i], wideResult.b[(size_t) i])) << name << ", run " << run << ", sample " << i;
                ASSERT_TRUE (sameBytes (plainResult.peaks[(size_t) i], wideResult.peaks[(size_t) i])) << name << ", run " << run << ", sample " << i;
            }
            ASSERT_EQ ("", stateDifference (*plain, *wide)) << name << ", after run " << run;
        }
        // The same state goes on the same way, sample by sample.
        for (int i = 0; i < 64; ++i)
        {
            const auto a = plain->processSample (0.25), b = wide->processSample (0.25);
            ASSERT_TRUE (sameBytes (a.a, b.a) && sameBytes (a.b, b.b)) << name << ", sample " << i << " after the runs";
        }
    }
}

// The delay meters' AVX form against the SSE2 form over pieces of samples
// with full-scale converter peaks, non-finite values and signed zeros.
TEST (EngineDelayCoreWide, DelayMetersGiveEveryBitOfThePlainForm)
{
    if (! widepaths::avxAvailable())
        GTEST_SKIP() << "this processor has no AVX";
    const WideChoice restore;
    const double infinity = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> peaks, a, b;
    std::mt19937 random (3);
    std::uniform_real_distribution<double> uniform (-1.2, 1.2);
    for (int i = 0; i < 3000; ++i)
    {
        peaks.push_back (i == 700 ? infinity : i == 800 ? nan
                                                        : std::abs (uniform (random)) * (i % 500 < 250 ? 1.0 : 1e-3));
        // The test for 900 has to come first: 900 % 300 is 0, so that sample would otherwise be
        // -0.0.
        a.push_back (i == 900 ? -infinity : i % 300 < 100 ? -0.0
                                                          : uniform (random));
        b.push_back (i == 950 ? nan : i % 411 < 200 ? 0.5 * uniform (random)
                                                    : 0.0);
    }
    Meters plain, wide;
    plain.prepare (32000.0, 44100.0);
    wide.prepare (32000.0, 44100.0);
    for (int start = 0, piece = 0; start < 3000; ++piece)
    {
        // Four pieces take 1 + 333 + 333 + 333 = 1000 samples, so the 3000 samples make twelve
        // pieces.
        const int n = std::min (3000 - start, piece % 4 == 0 ? 1 : 333);
        widepaths::allowAvx (false);
        plain.delayPiece (peaks.data() + start, a.data() + start, b.data() + start, n);
        widepaths::allowAvx (true);
        wide.delayPiece (peaks.data() + start, a.data() + start, b.data() + start, n);
        ASSERT_TRUE (sameBytes (plain.heldConverterPeak(), wide.heldConverterPeak())) << piece;
        ASSERT_TRUE (sameBytes (plain.heldTapPeak (0), wide.heldTapPeak (0))) << piece;
        ASSERT_TRUE (sameBytes (plain.heldTapPeak (1), wide.heldTapPeak (1))) << piece;
        plain.publish (false, 0.0);
        wide.publish (false, 0.0);
        ASSERT_EQ (plain.publication().headroomFullScaleCount.load(), wide.publication().headroomFullScaleCount.load()) << piece;
        start += n;
    }
    // Equal counts would also hold if both meters stayed at zero. This makes sure the full-scale
    // peaks were really counted.
    EXPECT_GT (wide.publication().headroomFullScaleCount.load(), 2);
}
