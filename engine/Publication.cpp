/*
 * Turns incoming peaks into decaying held values, a two-stage overload lamp and a sidechain flag,
 * and hands them to readers through atomics. prepare must set the decays first: left at zero, they
 * drop a held peak on the next sample. The followers and lamp gather state over a piece; publish
 * then copies it out and clears the per-piece marks, while held peaks and lamp states carry over.
 * sidechainPeak stores its own flag.
 */
#include "engine/Publication.h"

#include <algorithm>
#include <cmath>

namespace
{
// Release times of the followers (seconds).
constexpr double kConverterRelease = 0.1;
constexpr double kTapRelease = 0.0225;
constexpr double kSidechainRelease = 0.05;
constexpr double kOverloadRelease = 0.047;

// The sidechain counts as active above -60 dB and falls idle below -66 dB.
constexpr double kSidechainOn = 0.001;
constexpr double kSidechainOff = 5.01e-4;

constexpr float kSilentHeadroomDb = -120.0f;
} // namespace

// Peaks of 1.7, 1.9, 1.75, 1.6 and 1.5 in turn light amber, add red, keep red (not below 1.73),
// drop red alone, then darken amber. A jump straight to 1.9 lights both in one call.
void OverloadLamp::update (double peak) noexcept
{
    // Red holds until the peak falls below its own threshold, amber or not.
    auto holdRed = [this, peak] {
        if (peak < kRedOff)
            red = false;
        else
            redSeen = true;
    };

    auto whileAmber = [this, peak, &holdRed] {
        if (peak < kAmberOff)
        {
            amber = false;
            red = false;
            return;
        }
        if (red)
        {
            holdRed();
        }
        else if (peak > kRedOn)
        {
            red = true;
            redSeen = true;
        }
        amberSeen = true;
    };

    if (amber || peak > kAmberOn)
    {
        amber = true;
        whileAmber();
        return;
    }

    if (red)
        holdRed();
}

namespace metering
{
float headroomDecibels (double peak) noexcept
{
    // The negated test also sends NaN to the floor, and keeps 0 away from the logarithm. A peak of
    // 0.5 gives about -6 dB.
    if (! (peak > 1.0e-6))
        return kSilentHeadroomDb;
    return (float) (20.0 * std::log10 (peak));
}

double decayFor (double seconds, double rate) noexcept
{
    const double samples = seconds * rate;
    // After seconds x rate samples a held peak has fallen to 1/e: 0.1 s at 48000 Hz is 4800
    // samples, about 0.99979 per sample. A zero or NaN product gives 0, so nothing is held.
    return samples > 0.0 ? std::exp (-1.0 / samples) : 0.0;
}
} // namespace metering

//==============================================================================
void Meters::prepare (double internalRate, double hostRate) noexcept
{
    converterPeakDecay = metering::decayFor (kConverterRelease, internalRate);
    tapPeakDecay = metering::decayFor (kTapRelease, internalRate);
    sidechainPeakDecay = metering::decayFor (kSidechainRelease, hostRate);
    overloadPeakDecay = metering::decayFor (kOverloadRelease, hostRate);
}

void Meters::reset() noexcept
{
    converterPeakMeter = tapPeakA = tapPeakB = 0.0;
    sidechainPeakMeter = overloadPeak = 0.0;
    fullScaleSeen = false;
    sidechainIsActive = false;
    overloadLamp.clear();

    published.headroomDb.exchange (kSilentHeadroomDb);
    published.overloadAmber.exchange (0);
    published.sidechainActive.exchange (0);
    published.levelA.exchange (0.0f);
    published.levelB.exchange (0.0f);
}

// The held peak decays over the piece's host samples.
void Meters::sidechainPeak (double peak, int hostSamples) noexcept
{
    // An infinite peak would stay infinite under any nonzero decay and hold the flag on.
    if (! std::isfinite (peak))
        peak = 0.0;
    // One power stands for hostSamples single decays: 480 samples at 48000 Hz give exp (-480 /
    // 2400), about 0.82. A count of 0 or less gives 1, no decay.
    const double decay = std::pow (sidechainPeakDecay, (double) std::max (0, hostSamples));
    sidechainPeakMeter = metering::follow (sidechainPeakMeter, std::abs (peak), decay);

    // Between the thresholds, at 0.0007 say, the flag keeps its last state.
    if (sidechainPeakMeter > kSidechainOn)
        sidechainIsActive = true;
    else if (sidechainPeakMeter < kSidechainOff)
        sidechainIsActive = false;
    published.sidechainActive.exchange (sidechainIsActive ? 1 : 0);
}

void Meters::delayPiece (const double* converterPeaks, const double* a, const double* b, int32_t count) noexcept
{
    if (widepaths::avx())
        delayPieceWide (converterPeaks, a, b, count);
    else
        delayPieceHere (converterPeaks, a, b, count);
}

// The same operations in the VEX forms, without the register copies.
Q57_WIDE_AVX void Meters::delayPieceWide (const double* converterPeaks, const double* a, const double* b, int32_t count) noexcept
{
    // Forced inlining compiles the shared loop body again here, under this function's target.
    delayPieceHere (converterPeaks, a, b, count);
}

[[gnu::always_inline]] inline void Meters::delayPieceHere (const double* converterPeaks, const double* a, const double* b,
                                                           int32_t count) noexcept
{
    // follow's larger of the value and the decayed peak is maxpd (value,
    // decayed); a value is finite where its magnitude is at most the largest
    // double (finiteOrZero in lanes). The converter's peak in the low lane.
    const __m128d sign = _mm_set1_pd (-0.0), largest = _mm_set1_pd (DBL_MAX), one = _mm_set1_pd (1.0);
    auto finiteOrZero = [&] (__m128d x) noexcept { return _mm_and_pd (_mm_cmple_pd (_mm_andnot_pd (sign, x), largest), x); };
    __m128d converter = _mm_set_sd (converterPeakMeter), fullScale = _mm_setzero_pd();
    const __m128d converterDecay = _mm_set_sd (converterPeakDecay);
    __m128d taps = _mm_set_pd (tapPeakB, tapPeakA);
    const __m128d tapDecay = _mm_set1_pd (tapPeakDecay);
    for (int32_t i = 0; i < count; ++i)
    {
        const __m128d peak = finiteOrZero (_mm_load_sd (converterPeaks + i));
        converter = _mm_max_sd (peak, _mm_mul_sd (converter, converterDecay));
        fullScale = _mm_or_pd (fullScale, _mm_cmpge_sd (peak, one));
        // _mm_set_pd takes the high lane first, so a lands low, in step with tapPeakA and
        // values[0].
        const __m128d magnitude = _mm_andnot_pd (sign, _mm_set_pd (b[i], a[i]));
        taps = _mm_max_pd (finiteOrZero (magnitude), _mm_mul_pd (taps, tapDecay));
    }
    converterPeakMeter = _mm_cvtsd_f64 (converter);
    // Only the low lane holds the converter's comparison. The mark is kept across calls until
    // publish clears it.
    fullScaleSeen = fullScaleSeen || (_mm_movemask_pd (fullScale) & 1) != 0;
    double values[2];
    _mm_storeu_pd (values, taps);
    tapPeakA = values[0];
    tapPeakB = values[1];
}

void Meters::publish (bool delayBypass, double pitchSemitones) noexcept
{
    published.headroomDb.exchange (metering::headroomDecibels (converterPeakMeter));
    if (fullScaleSeen)
        published.headroomFullScaleCount.fetch_add (1);
    fullScaleSeen = false;

    // This is the state after the last sample; amberSeen also counts a flash that has already gone
    // dark.
    published.overloadAmber.exchange (overloadLamp.amber ? 1 : 0);
    if (overloadLamp.amberSeen)
        published.overloadAmberCount.fetch_add (1);
    if (overloadLamp.redSeen)
        published.overloadRedCount.fetch_add (1);
    overloadLamp.amberSeen = overloadLamp.redSeen = false;

    // Bypass masks just the published figures; the held peaks stay as they are.
    published.levelA.exchange (delayBypass ? 0.0f : (float) tapPeakA);
    published.levelB.exchange (delayBypass ? 0.0f : (float) tapPeakB);
    published.pitch.exchange ((float) pitchSemitones);
}
