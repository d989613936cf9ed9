#pragma once

// The meters the panel polls besides the two loop snapshots (PublishedLoop
// in engine/LoopMailbox.h): the overload lamp with its hysteresis, the
// headroom figure and the peak followers behind the meters. The followers
// are audio-thread state; Meters stores the results into its publication at
// the end of every piece, with atomic exchanges (counters with atomic
// increments).

#include "engine/WidePaths.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

// The overload lamp: amber and red states with hysteresis on the overload
// peak, and marks of whether each state was on after any host sample of the
// piece (cleared by the piece's publication).
struct OverloadLamp
{
    static constexpr double kAmberOn = 1.6399018399999998;
    static constexpr double kAmberOff = 1.54186423;
    static constexpr double kRedOn = 1.8399999999999999; // the double just below 1.84
    static constexpr double kRedOff = 1.73;

    bool amber = false, red = false;
    bool amberSeen = false, redSeen = false;

    // One host sample, after the peak has been updated.
    void update (double peak) noexcept;

    void clear() noexcept { amber = red = amberSeen = redSeen = false; }
};

namespace metering
{
// 20 log10 (peak) above 1e-6, else -120 dB.
float headroomDecibels (double peak) noexcept;

// A peak follower with an exponential release: max (x, held x decay).
inline double follow (double held, double x, double decay) noexcept
{
    const double decayed = held * decay;
    return x > decayed ? x : decayed;
}

// Decay per sample for a release time constant in seconds at a rate.
double decayFor (double seconds, double rate) noexcept;
} // namespace metering

//==============================================================================
struct MeterPublication
{
    std::atomic<float> headroomDb { -120.0f };         // the converters' peak below full scale
    std::atomic<int32_t> headroomFullScaleCount { 0 }; // pieces in which a converter reached full scale
    std::atomic<int32_t> overloadAmberCount { 0 };     // pieces with the lamp amber, red
    std::atomic<int32_t> overloadRedCount { 0 };
    std::atomic<uint8_t> overloadAmber { 0 };
    std::atomic<uint8_t> sidechainActive { 0 };
    std::atomic<float> levelA { 0.0f }, levelB { 0.0f }; // the delay outputs' peaks
    std::atomic<float> pitch { 0.0f };                   // the pitch in force, semitones
};

// The peak followers: the converters' peak and the tap levels per internal
// sample, the overload peak per host sample, the sidechain peak per piece.
class Meters
{
public:
    // Release times for the two rates.
    void prepare (double internalRate, double hostRate) noexcept;

    // The followers and the lamp silent, the levels published as such; the
    // counters are kept.
    void reset() noexcept;

    // Per internal sample: the delay core's converter peak of the sample.
    void converterPeak (double peak) noexcept
    {
        if (! std::isfinite (peak))
            peak = 0.0;
        converterPeakMeter = metering::follow (converterPeakMeter, peak, converterPeakDecay);
        if (peak >= 1.0)
            fullScaleSeen = true;
    }
    // Per internal sample: both delay outputs after the solo and mute gains.
    void tapLevels (double a, double b) noexcept
    {
        const double magnitudeA = std::abs (a), magnitudeB = std::abs (b);
        tapPeakA = metering::follow (tapPeakA, std::isfinite (magnitudeA) ? magnitudeA : 0.0, tapPeakDecay);
        tapPeakB = metering::follow (tapPeakB, std::isfinite (magnitudeB) ? magnitudeB : 0.0, tapPeakDecay);
    }
    // converterPeak and tapLevels for count internal samples in a row, the
    // same steps in order (the tap levels side by side in lanes).
    void delayPiece (const double* converterPeaks, const double* a, const double* b, int32_t count) noexcept;
    // The followers as they stand (diagnostics and tests).
    double heldConverterPeak() const noexcept { return converterPeakMeter; }
    double heldTapPeak (int tap) const noexcept { return tap == 0 ? tapPeakA : tapPeakB; }
    // Per host sample, before OUTPUT MIX MASTER and the output chain: the
    // negative excursions of the output mix (channels that do not exist come
    // in as 0 and never raise the peak).
    void overload (double mainLeft, double mainRight, double echoLeft, double echoRight) noexcept
    {
        overloadPiece (&mainLeft, &mainRight, &echoLeft, &echoRight, 1);
    }
    // overload for n host samples in a row, the echo bus's channels null when
    // it is silent (0 on every sample): the same steps on the same values,
    // the peak held in a register across the piece.
    void overloadPiece (const double* mainLeft, const double* mainRight, const double* echoLeft,
                        const double* echoRight, int n) noexcept
    {
        double peak = overloadPeak;
        const double decay = overloadPeakDecay;
        auto step = [&] (double x) { overloadStep (overloadLamp, peak, x, decay); };
        int k = 0;
        // Two samples' excursions at a time in the lanes: std::max (a, b) is
        // _mm_max_pd (b, a) (b when above a, else a, NaN included), the
        // negation a flip of the sign, a value that is not finite becomes +0.
        const __m128d sign = _mm_set1_pd (-0.0);
        const bool echoPaired = (echoLeft == nullptr) == (echoRight == nullptr);
        for (; echoPaired && k + 2 <= n; k += 2)
        {
            const __m128d main = _mm_max_pd (_mm_xor_pd (_mm_loadu_pd (mainRight + k), sign),
                                             _mm_xor_pd (_mm_loadu_pd (mainLeft + k), sign));
            __m128d echo = sign; // std::max (-0.0, -0.0)
            if (echoLeft != nullptr)
                echo = _mm_max_pd (_mm_xor_pd (_mm_loadu_pd (echoRight + k), sign),
                                   _mm_xor_pd (_mm_loadu_pd (echoLeft + k), sign));
            const __m128d x = _mm_max_pd (echo, main);
            const __m128d finite = _mm_cmple_pd (_mm_andnot_pd (sign, x), _mm_set1_pd (DBL_MAX));
            double excursions[2];
            _mm_storeu_pd (excursions, _mm_and_pd (finite, x));
            step (excursions[0]);
            step (excursions[1]);
        }
        for (; k < n; ++k)
        {
            const double l = echoLeft != nullptr ? echoLeft[k] : 0.0, r = echoRight != nullptr ? echoRight[k] : 0.0;
            double x = std::max (std::max (-mainLeft[k], -mainRight[k]), std::max (-l, -r));
            if (! std::isfinite (x))
                x = 0.0;
            step (x);
        }
        overloadPeak = peak;
    }
    // overloadPiece one host sample at a time, for a loop that holds the
    // outputs in registers (left in the low lane, right in the high): the
    // same excursions (std::max (a, b) as _mm_max_sd (b, a)) and the same
    // steps in the same order. finish puts the peak back.
    class OverloadRun
    {
    public:
        explicit OverloadRun (Meters& m) noexcept
            : meters (m),
              peak (m.overloadPeak),
              decay (m.overloadPeakDecay),
              threshold (thresholdOf (m.overloadLamp))
        {
        }

        // std::max (-left, -right) in the low lane.
        static __m128d excursion (__m128d pair) noexcept
        {
            const __m128d negated = _mm_xor_pd (pair, _mm_set1_pd (-0.0));
            return _mm_max_sd (_mm_shuffle_pd (negated, negated, 1), negated);
        }
        // One host sample: the main pair and the echo pair's excursion.
        void add (__m128d mainPair, __m128d echoExcursion) noexcept
        {
            step (_mm_max_sd (echoExcursion, excursion (mainPair)));
        }
        // One host sample without the echo bus. Its excursion is
        // std::max (-0.0, -0.0), and std::max (-0.0, e) steps the peak as e
        // does: both are e when e is above 0, else neither is above the
        // decayed peak (never below 0); a NaN becomes 0 either way.
        void add (__m128d mainPair) noexcept { step (excursion (mainPair)); }
        void finish() noexcept { meters.overloadPeak = peak; }

    private:
        void step (__m128d x) noexcept
        {
            const __m128d finite = _mm_cmple_sd (_mm_andnot_pd (_mm_set1_pd (-0.0), x), _mm_set1_pd (DBL_MAX));
            peak = metering::follow (peak, _mm_cvtsd_f64 (_mm_and_pd (finite, x)), decay);
            if (peak > threshold)
            {
                meters.overloadLamp.update (peak);
                threshold = thresholdOf (meters.overloadLamp);
            }
        }

        // overloadStep's test as one comparison: the peak is never below 0
        // (the largest of excursions and a decayed peak, from 0), so a lit
        // lamp's threshold below 0 lets every step through.
        static double thresholdOf (const OverloadLamp& lamp) noexcept
        {
            return lamp.amber || lamp.red ? -1.0 : OverloadLamp::kAmberOn;
        }

        Meters& meters;
        double peak;
        const double decay;
        double threshold;
    };

    // Once per piece of hostSamples: the piece's largest sidechain magnitude.
    void sidechainPeak (double peak, int hostSamples) noexcept;

    // End of the piece. The tap levels read 0 while DELAY BYPASS is on.
    void publish (bool delayBypass, double pitchSemitones) noexcept;

    const MeterPublication& publication() const noexcept { return published; }

private:
    // delayPiece's loop, and the loop compiled for AVX (chosen by widepaths::avx()).
    void delayPieceHere (const double* converterPeaks, const double* a, const double* b, int32_t count) noexcept;
    Q57_WIDE_AVX void delayPieceWide (const double* converterPeaks, const double* a, const double* b, int32_t count) noexcept;

    static void overloadStep (OverloadLamp& lamp, double& peak, double x, double decay) noexcept
    {
        peak = metering::follow (peak, x, decay);
        // A dark lamp with the peak below amber stays as it is.
        if (lamp.amber || lamp.red || peak > OverloadLamp::kAmberOn)
            lamp.update (peak);
    }

    double converterPeakMeter = 0.0, tapPeakA = 0.0, tapPeakB = 0.0;
    double sidechainPeakMeter = 0.0, overloadPeak = 0.0;
    double converterPeakDecay = 0.0, tapPeakDecay = 0.0, sidechainPeakDecay = 0.0, overloadPeakDecay = 0.0;
    bool fullScaleSeen = false;
    bool sidechainIsActive = false;
    OverloadLamp overloadLamp;
    MeterPublication published;
};
