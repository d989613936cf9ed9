/*
 * Prepares what the echo needs ahead of its own processing: delay times from the latched steps and
 * tempo, a pitch ratio that can glide, mono input at the internal rate, and the targets of the
 * phase, sidechain and gate ramps. InputMix::mix() scales the host channels in place and fills two
 * mono buffers, which resample() then converts, so prepare() comes first and resample() follows
 * mix() with the same n. PitchGlide and EchoRamps carry their values from piece to piece; their
 * primed flags make a first piece start on its target instead of moving towards it.
 */
#include "engine/EchoInput.h"

#include "engine/EchoTables.h"
#include "engine/EngineMath.h"
#include "engine/WidePaths.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <immintrin.h>

using enginemath::finiteOrZero;
using enginemath::finiteOrZeroLanes;
using enginemath::finiteOrZeroQuad;
using enginemath::stepToward;

namespace
{
// Beyond the note divisions, the last delay step with sync is a dotted whole
// note: six beats.
constexpr double kDottedWholeMsAtOneBpm = 360000.0;
// The gain switches move over 5 ms.
constexpr double kGainSwitchSeconds = 0.005;

// InputMix::mix's two-lane loop four samples at a time, over the whole
// fours of n: the same operations on every sample, the peak kept per lane.
// Returns the samples done; peak takes the largest of them.
Q57_WIDE_AVX int mixInFours (double* left, double* right, const double* sidechainLeft, const double* sidechainRight,
                             double* main, double* aux, int n, double mainGain, double auxGain, double& peak) noexcept
{
    const __m256d gain = _mm256_set1_pd (mainGain), half = _mm256_set1_pd (0.5), auxScale = _mm256_set1_pd (auxGain);
    __m256d peaks = _mm256_setzero_pd();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d l = _mm256_mul_pd (finiteOrZeroQuad (_mm256_loadu_pd (left + i)), gain);
        const __m256d r = _mm256_mul_pd (finiteOrZeroQuad (_mm256_loadu_pd (right + i)), gain);
        _mm256_storeu_pd (left + i, l);
        _mm256_storeu_pd (right + i, r);
        _mm256_storeu_pd (main + i, _mm256_mul_pd (_mm256_add_pd (l, r), half));

        __m256d side = _mm256_setzero_pd();
        if (sidechainLeft != nullptr)
        {
            side = finiteOrZeroQuad (_mm256_loadu_pd (sidechainLeft + i));
            if (sidechainRight != nullptr)
                side = _mm256_mul_pd (_mm256_add_pd (side, finiteOrZeroQuad (_mm256_loadu_pd (sidechainRight + i))), half);
        }
        // Clearing the sign bit gives the magnitude. The peak is taken before auxScale, so the aux
        // gain switch does not affect it.
        peaks = _mm256_max_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), side), peaks);
        _mm256_storeu_pd (aux + i, _mm256_mul_pd (side, auxScale));
    }
    double lanes[4];
    _mm256_storeu_pd (lanes, peaks);
    peak = std::max ({ peak, lanes[0], lanes[1], lanes[2], lanes[3] });
    // Up to three samples remain: for n = 11 this returns 8, the caller's pair loop takes two more
    // and its scalar loop the last.
    return i;
}
} // namespace

//==============================================================================
void DelayTimes::compute (const LatchedSettings& latched, double bpm) noexcept
{
    windowCells = memoryCellsFor (latched.memorySize);
    const double window = (double) windowCells;

    auto timeFor = [&] (int32_t step, bool& tooLong) {
        const int32_t s = std::clamp<int32_t> (step, 1, 67);
        if (! latched.sync)
        {
            tooLong = false;
            return (double) echotables::kDelayStepsMs[(size_t) s - 1] * (latched.memorySize == 1 ? 8.0 : 1.0);
        }
        // Spreads the 67 steps over 19 divisions and reads the table from its end: step 1 gives
        // division 0 and entry 18, step 34 gives 33 * 18 / 66 = 9 and entry 9, step 67 gives entry
        // 0.
        const long division = std::lround ((double) (s - 1) * 18.0 / 66.0);
        // The floor of 1 keeps the divisions below defined for a tempo of zero or less.
        const double tempo = std::max (std::isfinite (bpm) ? bpm : kFallbackTempo, 1.0);
        const double ms = division > 18 ? kDottedWholeMsAtOneBpm / tempo
                                        : 60000.0 * echotables::kNoteDivisionBeats[(size_t) (18 - division)] / tempo;
        // A time that exactly fills the window still fits. The time is returned unshortened either
        // way, so the flag alone reports the excess.
        tooLong = ms * kCellsPerMs > window;
        return ms;
    };

    msA = timeFor (latched.stepA, tooLongA);
    msB = timeFor (latched.stepB, tooLongB);
}

// Passes on the flags of the last compute(); until this is called, readers of published keep
// seeing the previous ones.
void DelayTimes::publish() noexcept
{
    published.tooLongA.store (tooLongA);
    published.tooLongB.store (tooLongB);
}

//==============================================================================
void PitchGlide::reset() noexcept
{
    currentPitch = lastPitchTarget;
    glideStep = 0.0;
    glideFactor = 1.0;
    pitchRatio = 1.0;
    // Makes the next startPiece() take its pitch directly, without a glide from the old one.
    primed = false;
}

void PitchGlide::startPiece (const EngineParams& p, double tune, double internalRate) noexcept
{
    const double pitch = std::isfinite (p.pitch) ? (double) p.pitch : 0.0;
    if (! primed)
    {
        currentPitch = lastPitchTarget = pitch;
        glideStep = 0.0;
        primed = true;
    }
    else if (pitch != lastPitchTarget)
    {
        lastPitchTarget = pitch;
        if (p.snapMode)
        {
            glideStep = 0.0;
            currentPitch = pitch;
        }
        else
        {
            // The glide starts from currentPitch, so a new target in mid-glide causes no jump. The
            // step is in semitones per internal sample: 0 to 12 in 500 ms at a rate of 32000 gives
            // 12 / 16000 = 0.00075.
            const double seconds = std::clamp (0.001 * (double) p.glideTimeMs, 0.005, 5.0);
            glideStep = (pitch - currentPitch) / (seconds * internalRate);
        }
    }
    else if (p.snapMode && glideStep != 0.0)
    {
        // Snap mode was switched on during a glide whose target has not changed: finish it at
        // once.
        glideStep = 0.0;
        currentPitch = lastPitchTarget;
    }
    lastTuneApplied = std::isfinite (tune) ? tune : 0.0;
    pitchRatio = std::pow (2.0, currentPitch / 12.0 + lastTuneApplied / 1200.0);
    // Multiplying the ratio by this factor equals adding glideStep semitones, which spares a pow
    // per sample. The ratio itself is worked out afresh from currentPitch, in semitones, and tune,
    // in cents, at each piece.
    glideFactor = glideStep != 0.0 ? std::pow (2.0, glideStep / 12.0) : 1.0;
}

// The glide has reached its target: the ratio from the target itself, so
// that the steps' rounding does not stay in it.
void PitchGlide::arrive (double tune) noexcept
{
    currentPitch = lastPitchTarget;
    glideStep = 0.0;
    // tune goes in without the finite check of startPiece(), so the caller has to pass a finite
    // value.
    pitchRatio = std::pow (2.0, lastPitchTarget / 12.0) * std::pow (2.0, tune / 1200.0);
    lastTuneApplied = tune;
}

//==============================================================================
void InputMix::prepare (double hostRate, int32_t blockLength, int32_t internalCapacity)
{
    resamplerMain.design (hostRate, enginemath::kInternalRate, blockLength);
    resamplerAux.design (hostRate, enginemath::kInternalRate, blockLength);
    hostMainMono.assign ((size_t) blockLength, 0.0);
    hostAuxMono.assign ((size_t) blockLength, 0.0);
    internalMain.assign ((size_t) internalCapacity, 0.0);
    internalAux.assign ((size_t) internalCapacity, 0.0);
    // A linear step that covers the whole gain change in 5 ms, 240 samples at 48 kHz. The max
    // keeps it from exceeding the full distance at very low rates.
    gainSwitchStep = (kGainSwitchFactor - 1.0) / std::max (1.0, kGainSwitchSeconds * hostRate);
}

void InputMix::reset (const EngineParams& p) noexcept
{
    resamplerMain.clear();
    resamplerAux.clear();
    mainGain = p.inGain20 ? kGainSwitchFactor : 1.0;
    auxGain = p.auxGain20 ? kGainSwitchFactor : 1.0;
}

// Returns the largest sidechain magnitude before the aux gain. n must not exceed the blockLength
// given to prepare(), which sizes the mono buffers. Without a sidechain the aux buffer is filled
// with zeros and the peak is 0.
double InputMix::mix (juce::AudioBuffer<double>& view, const double* sidechainLeft, const double* sidechainRight,
                      int n, int channels, const EngineParams& p) noexcept
{
    double* left = channels > 0 ? view.getWritePointer (0) : nullptr;
    double* right = channels > 1 ? view.getWritePointer (1) : nullptr;
    const double mainTarget = p.inGain20 ? kGainSwitchFactor : 1.0;
    const double auxTarget = p.auxGain20 ? kGainSwitchFactor : 1.0;
    double sidechainPeak = 0.0;

    // Gains at their switch positions stay there for the piece.
    const bool gainsAtRest = mainGain == mainTarget && auxGain == auxTarget;

    int i = 0;
    // Gains at rest with both channels: two samples at a time in the lanes,
    // each with the loop's operations below. The sidechain peak is kept per
    // lane and joined at the end: the largest of the same magnitudes.
    if (gainsAtRest && left != nullptr && right != nullptr)
    {
        // The wide loop needs a processor with AVX. Without it i stays 0 and the pair loop below
        // starts from the first sample.
        if (widepaths::avx())
            i = mixInFours (left, right, sidechainLeft, sidechainRight, hostMainMono.data(), hostAuxMono.data(), n, mainGain,
                            auxGain, sidechainPeak);
        const __m128d gain = _mm_set1_pd (mainGain), half = _mm_set1_pd (0.5);
        const __m128d auxScale = _mm_set1_pd (auxGain);
        __m128d peaks = _mm_setzero_pd();
        for (; i + 2 <= n; i += 2)
        {
            const __m128d l = _mm_mul_pd (finiteOrZeroLanes (_mm_loadu_pd (left + i)), gain);
            const __m128d r = _mm_mul_pd (finiteOrZeroLanes (_mm_loadu_pd (right + i)), gain);
            _mm_storeu_pd (left + i, l);
            _mm_storeu_pd (right + i, r);
            _mm_storeu_pd (hostMainMono.data() + i, _mm_mul_pd (_mm_add_pd (l, r), half));

            __m128d aux = _mm_setzero_pd();
            if (sidechainLeft != nullptr)
            {
                aux = finiteOrZeroLanes (_mm_loadu_pd (sidechainLeft + i));
                if (sidechainRight != nullptr)
                    aux = _mm_mul_pd (_mm_add_pd (aux, finiteOrZeroLanes (_mm_loadu_pd (sidechainRight + i))), half);
            }
            // std::max (peak, |aux|): |aux| when above the peak.
            peaks = _mm_max_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), aux), peaks);
            _mm_storeu_pd (hostAuxMono.data() + i, _mm_mul_pd (aux, auxScale));
        }
        double lanes[2];
        _mm_storeu_pd (lanes, peaks);
        sidechainPeak = std::max ({ sidechainPeak, lanes[0], lanes[1] });
    }

    for (; i < n; ++i)
    {
        if (! gainsAtRest)
        {
            mainGain = stepToward (mainGain, mainTarget, gainSwitchStep);
            auxGain = stepToward (auxGain, auxTarget, gainSwitchStep);
        }

        double l = 0.0, r = 0.0;
        if (left != nullptr)
        {
            l = finiteOrZero (left[i]) * mainGain;
            left[i] = l;
        }
        if (right != nullptr)
        {
            r = finiteOrZero (right[i]) * mainGain;
            right[i] = r;
        }
        else
        {
            // A single channel counts as both sides, so the mean below keeps its level instead of
            // halving it.
            r = l;
        }
        hostMainMono[(size_t) i] = (l + r) * 0.5;

        double aux = 0.0;
        if (sidechainLeft != nullptr)
        {
            aux = finiteOrZero (sidechainLeft[i]);
            if (sidechainRight != nullptr)
                aux = (aux + finiteOrZero (sidechainRight[i])) * 0.5;
        }
        sidechainPeak = std::max (sidechainPeak, std::abs (aux));
        hostAuxMono[(size_t) i] = aux * auxGain;
    }
    return sidechainPeak;
}

int32_t InputMix::resample (int n) noexcept
{
    const int32_t mainCount = resamplerMain.process (hostMainMono.data(), n, internalMain.data(), (int32_t) internalMain.size());
    const int32_t auxCount = resamplerAux.process (hostAuxMono.data(), n, internalAux.data(), (int32_t) internalAux.size());
    // Only samples present in both internal buffers count. The two resamplers share one design and
    // get the same n, which keeps main and aux aligned.
    return std::min (mainCount, auxCount);
}

//==============================================================================
void EchoRamps::takePhases (const EngineParams& p) noexcept
{
    // Puts the phases straight on their switch positions, whereas startPiece() only sets the
    // targets.
    phaseA = p.phaseA ? 1.0 : 0.0;
    phaseB = p.phaseB ? 1.0 : 0.0;
}

void EchoRamps::startPiece (const EngineParams& p) noexcept
{
    sidechainTarget = p.sidechain ? 1.0 : 0.0;
    if (! sidechainPrimed)
    {
        sidechain = sidechainTarget;
        sidechainPrimed = true;
    }
    phaseTargetA = p.phaseA ? 1.0 : 0.0;
    phaseTargetB = p.phaseB ? 1.0 : 0.0;
    // The gate closes only when bypass and its clear option are both on; bypass alone leaves it
    // open.
    gateTarget = p.delayBypass && p.delayBypassClear ? 0.0 : 1.0;
    if (! gatePrimed)
    {
        gate = gateTarget;
        gatePrimed = true;
    }
}
