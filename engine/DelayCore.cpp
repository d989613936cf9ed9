#include "engine/DelayCore.h"

#include "engine/EngineMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif
#if Q57_HAS_WIDE_AVX
#  include <immintrin.h>
#endif

namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
using enginemath::kInternalRate;
constexpr double kTopCode = 511.0 / 512.0;
constexpr double kRangeGains[4] { 1.0, 3.1622776601683795, 10.0, 31.622776601683793 };

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    for (int k = 1; k < 500; ++k)
    {
        term *= q / ((double) k * (double) k);
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

inline double triangular (enginemath::NoiseGenerator& random) noexcept
{
    return random.triangular();
}

// yes where the mask is set, else no, lane by lane and bit for bit.
inline __m128d selectLanes (__m128d mask, __m128d yes, __m128d no) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, yes), _mm_andnot_pd (mask, no));
}

inline int32_t wrapIndex (int64_t i, int32_t size) noexcept
{
    i %= size;
    if (i < 0)
        i += size;
    return (int32_t) i;
}
} // namespace

//==============================================================================
void DelayCore::Converter::reset() noexcept
{
    rangeIndex = 0;
    rangeDownRequest = false;
    quietCount = 0;
    lastDither = 0.0;
    random.setSeed (seed);
}

[[gnu::always_inline]] inline double DelayCore::Converter::convertHere (double s, double d) noexcept
{
    if (rangeDownRequest)
    {
        rangeIndex = std::max (0, rangeIndex - 1);
        rangeDownRequest = false;
    }

    const double g = kRangeGains[rangeIndex];
    const double v = s * g;
    double q;

    if (hardware)
    {
        const double w = ditherAmplitude * g * d + v;
        if (std::isnan (w))
        {
            q = 0.0;
        }
        else if (w > 1.0)
        {
            rangeDownRequest = true;
            q = kTopCode;
        }
        else if (w < -1.0)
        {
            rangeDownRequest = true;
            q = -1.0;
        }
        else
        {
            q = enginemath::roundHalfAway (512.0 * w) / 512.0;
            q = std::min (q, kTopCode);
            if (q < -1.0)
            {
                q = -1.0;
                rangeDownRequest = true;
            }
        }
    }
    else
    {
        double limited = std::isnan (v) ? 0.0 : std::clamp (v, -1.0, 1.0);
        q = enginemath::roundHalfAway ((d / 1024.0 + limited) * 1024.0) / 1024.0;
        if (q < -1.0)
        {
            q = -1.0;
            rangeDownRequest = true;
        }
        q = std::min (q, 1.0);
    }

    if (std::abs (q) > 0.875)
        rangeDownRequest = true;

    if (std::abs (q) < 0.25)
    {
        if (++quietCount >= holdOff)
        {
            rangeIndex = std::min (3, rangeIndex + 1);
            quietCount = 0;
        }
    }
    else
    {
        quietCount = 0;
    }

    return q / g;
}

// The lanes of the pair follow convert's hardware branch: the in-range value
// rounded as roundHalfAway does it (truncation, then a step of one where the
// fraction reaches a half), then the out-of-range and NaN lanes replaced by
// their codes; the state steps are convert's, per converter.
double DelayCore::Converter::convert (double s, double d) noexcept
{
    return convertHere (s, d);
}

namespace
{
using Converter = DelayCore::Converter;

[[gnu::always_inline]] inline __m128d hardwareConverterPair (Converter& a, Converter& b, __m128d s, __m128d d,
                                                             const DelayCore::ConverterLanes& k) noexcept
{
    for (Converter* c : { &a, &b })
        if (c->rangeDownRequest)
        {
            c->rangeIndex = std::max (0, c->rangeIndex - 1);
            c->rangeDownRequest = false;
        }

    const __m128d g = _mm_set_pd (kRangeGains[b.rangeIndex], kRangeGains[a.rangeIndex]);
    const __m128d v = _mm_mul_pd (s, g);
    const __m128d w = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (_mm_set_pd (b.ditherAmplitude, a.ditherAmplitude), g), d), v);

    const __m128d one = k.one, minusOne = k.minusOne, top = k.top;
    const auto select = selectLanes;

    // In range |512 w| <= 512: the int32 truncation is the int64 one.
    const __m128d x = _mm_mul_pd (k.codes, w);
    const __m128d whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
    const __m128d fraction = _mm_sub_pd (x, whole);
    const __m128d up = _mm_and_pd (_mm_cmpge_pd (fraction, k.half), one);
    const __m128d down = _mm_and_pd (_mm_cmple_pd (fraction, k.minusHalf), one);
    // whole is never -0.0, so adding and taking away 0.0 keep it; the
    // product with 1/512 (a power of two) is the quotient by 512, bit for bit.
    __m128d q = _mm_mul_pd (_mm_sub_pd (_mm_add_pd (whole, up), down), k.step);
    q = select (_mm_cmplt_pd (top, q), top, q);
    const __m128d over = _mm_cmpgt_pd (w, one);
    const __m128d under = _mm_cmplt_pd (w, minusOne);
    const __m128d notANumber = _mm_cmpunord_pd (w, w);
    // Only an in-range lane's rounding can ask for the lower range here.
    const __m128d low = _mm_andnot_pd (_mm_or_pd (_mm_or_pd (over, under), notANumber), _mm_cmplt_pd (q, minusOne));
    q = select (low, minusOne, q);

    q = select (over, top, q);
    q = select (under, minusOne, q);
    q = _mm_andnot_pd (notANumber, q);

    const __m128d magnitude = _mm_andnot_pd (k.signBit, q);
    const int requests = _mm_movemask_pd (_mm_or_pd (_mm_or_pd (over, under), _mm_or_pd (low, _mm_cmpgt_pd (magnitude, k.loud))));
    const int quiet = _mm_movemask_pd (_mm_cmplt_pd (magnitude, k.quiet));

    // The request was cleared above, so it is the lane's flag; the quiet
    // count's step without a branch on the signal.
    auto stepState = [] (Converter& c, bool request, bool isQuiet) noexcept {
        c.rangeDownRequest = request;
        c.quietCount = isQuiet ? c.quietCount + 1 : 0;
        if ((c.quietCount >= c.holdOff) & isQuiet)
        {
            c.rangeIndex = std::min (3, c.rangeIndex + 1);
            c.quietCount = 0;
        }
    };
    stepState (a, (requests & 1) != 0, (quiet & 1) != 0);
    stepState (b, (requests & 2) != 0, (quiet & 2) != 0);

    return _mm_div_pd (q, g);
}
} // namespace

__m128d DelayCore::Converter::convertHardwarePair (Converter& a, Converter& b, __m128d s, __m128d d) noexcept
{
    const DelayCore::ConverterLanes lanes;
    return hardwareConverterPair (a, b, s, d, lanes);
}

//==============================================================================
void DelayCore::Rolloff::design (double f) noexcept
{
    constexpr double fs = kInternalRate;
    double fd = std::min (f, 0.49 * fs);
    if (! (f >= 20.0))
        fd = 20.0;
    p = std::exp (-2.0 * kPi * fd / fs);
    const double c = std::cos (2.0 * kPi * 12000.0 / fs);
    const double ratio = 12000.0 / fd;
    const double t = 1.0 / (ratio * ratio + 1.0);
    const double r = (p * p + 1.0 - 2.0 * p * c) * t / ((1.0 - p) * (1.0 - p));
    const double k = 1.0 - r;
    const double i = c - r;
    m = 0.0;
    g = 1.0 - p;
    const double disc = i * i - k * k;
    if (std::abs (k) > 1e-9 && disc >= 0.0)
    {
        const double root = std::sqrt (disc);
        const double r1 = (-i + root) / k;
        const double r2 = (-i - root) / k;
        m = std::abs (r1) <= std::abs (r2) ? r1 : r2;
        g = (1.0 - p) / (1.0 + m);
    }
}

void DelayCore::LowCut::design (double fc) noexcept
{
    constexpr double fs = kInternalRate;
    const double pw = std::tan (kPi * std::min (fc, 0.45 * fs) / fs);
    b0 = 1.0 / (pw + 1.0);
    a1 = (pw - 1.0) / (pw + 1.0);
}

//==============================================================================
void DelayCore::prepare (const double* coefficientBlock)
{
    std::copy (coefficientBlock, coefficientBlock + filterblock::kSize, coefficients.begin());
    internalRate = kInternalRate;

    dcPoles = { std::exp (-2.0 * kPi * 10.0 / kInternalRate), std::exp (-2.0 * kPi * 7.2 / kInternalRate),
                std::exp (-2.0 * kPi * 4.0 / kInternalRate) };
    for (size_t i = 0; i < 3; ++i)
        dcPoleLanes[i] = _mm_set1_pd (dcPoles[i]);
    noiseAmplitude = kNoiseAmplitude;

    if (readTable.size() != (size_t) (kTableRows * kTableTaps))
    {
        readTable.assign ((size_t) (kTableRows * kTableTaps), 0.0);
        const double i0 = besselI0 (5.0);
        for (int j = 0; j < kTableRows; ++j)
        {
            double* row = readTable.data() + j * kTableTaps;
            double sum = 0.0;
            for (int k = 0; k < kTableTaps; ++k)
            {
                const double x = (double) k - 7.0 - (double) j / 256.0;
                double value = 0.0;
                if (std::abs (x) < 8.0)
                {
                    const double sinc = x == 0.0 ? 1.0 : std::sin (kPi * x) / (kPi * x);
                    const double r = x / 8.0;
                    value = sinc * besselI0 (5.0 * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0;
                }
                row[k] = value;
                sum += value;
            }
            if (sum != 0.0)
                for (int k = 0; k < kTableTaps; ++k)
                    row[k] /= sum;
        }
    }

    limiterDecay = std::exp (-1.0 / (0.15 * kInternalRate));
    limiterAttack = 1.0 - std::exp (-1.0 / (0.001 * kInternalRate));
    limiterRelease = 1.0 - std::exp (-1.0 / (0.05 * kInternalRate));
    lowCutFadeStep = 1.0 / std::max (0.005 * kInternalRate, 1.0);

    if ((int32_t) memoryA.size() != kPreparedRingSize || (int32_t) memoryB.size() != kPreparedRingSize)
    {
        memoryA.assign ((size_t) kPreparedRingSize, 0.0);
        memoryB.assign ((size_t) kPreparedRingSize, 0.0);
        writeIndex = 0;
        playhead = 0.0;
        loopModeRemembered = false;
    }
    ringSize = kPreparedRingSize;
    wholeReads = {};
    lastTapRequestA = lastTapRequestB = std::numeric_limits<double>::quiet_NaN();

    for (auto* c : { &converterA, &converterB })
    {
        c->holdOff = (int32_t) std::lround (0.025 * kInternalRate);
        c->ditherAmplitude = kDitherAmplitude;
    }
    converterA.seed = 0x51a7e001;
    converterB.seed = 0x51a7e002;
    noiseSeedA = 0x51a7e003;
    noiseSeedB = 0x51a7e004;

    const double* block = coefficients.data();
    readSections.first.load (block + filterblock::kSectionY);
    writeSections.fourth.load (block + filterblock::kSectionX);
    loadedMultiply = -1;
    loadMultiply (divider);
    settingsTaken = false;
}

void DelayCore::reset() noexcept
{
    settingsTaken = false;
    clockCounter = 0;
    tapA = tapB = outA = outB = 0.0;
    crossfadeCounter = 0;
    transition = false;
    transitionClockCount = 0;
    fadeGains = {};
    updateClockPath();
    limiterPeak = 0.0;
    limiterGain = 1.0;
    playhead = 0.0;

    for (size_t i = 0; i < 3; ++i)
        dcIn[i] = dcOut[i] = _mm_setzero_pd();
    readSections.first.clearState();
    for (auto& s : readSections.set)
        s.clearState();
    readTails.rolloffX1 = readTails.rolloffY1 = _mm_setzero_pd();
    readTails.cutX1 = readTails.cutY1 = _mm_setzero_pd();
    for (auto& s : writeSections.set)
        s.clearState();
    writeSections.fourth.clearState();
    writeSections.fifth.clearState();
    converterA.reset();
    converterB.reset();
    noiseA.setSeed (noiseSeedA);
    noiseB.setSeed (noiseSeedB);
    converterPeak = 0.0;
}

void DelayCore::loadMultiply (int32_t multiply) noexcept
{
    if (multiply == loadedMultiply)
        return;
    loadedMultiply = multiply;
    const int k = filterblock::setIndexFor (multiply);
    const double* set = coefficients.data() + filterblock::setOffset (k);
    for (int i = 0; i < 3; ++i)
    {
        const double* section = set + i * filterblock::kSectionLength;
        readSections.set[(size_t) i].load (section);
        writeSections.set[(size_t) i].load (section);
    }
    writeSections.fifth.load (coefficients.data() + filterblock::multiplySectionOffset (k));
}

//==============================================================================
void DelayCore::setParameters (const Settings& s) noexcept
{
    setTapDelays (s.tapDelayA, s.tapDelayB);

    // The rest as last time (bit for bit) changes nothing: every step below
    // gives what it gave then, and the hold transitions only start on a
    // change of the hold or the mute.
    static_assert (std::is_trivially_copyable_v<Settings> && std::is_standard_layout_v<Settings>);
    constexpr size_t kSteadyBytes = offsetof (Settings, tapDelayA);
    if (settingsTaken && std::memcmp (&s, &lastSettings, kSteadyBytes) == 0)
        return;
    std::memcpy (&lastSettings, &s, sizeof (Settings));
    settingsTaken = true;

    const int32_t multiply = std::clamp<int32_t> (s.multiply, 1, 8);
    divider = multiply;
    algorithm = std::clamp<int32_t> (s.algorithm, 0, 5);
    if (algorithm != 1)
    {
        limiterPeak = 0.0;
        limiterGain = 1.0;
    }
    hold = s.hold;
    muted = s.muted;
    reverse = s.reverse;
    recirculationA = std::isfinite (s.recirculationA) ? std::clamp (s.recirculationA, 0.0f, 1.2f) : 0.0f;
    recirculationB = std::isfinite (s.recirculationB) ? std::clamp (s.recirculationB, 0.0f, 1.2f) : 0.0f;
    clockRatio = std::isfinite (s.clockRatio) ? std::clamp (s.clockRatio, 0.25, 4.0) : 1.0;
    writeInputGain = s.writeInputGain;
    feedbackScaleA = s.feedbackScaleA;
    feedbackScaleB = s.feedbackScaleB;
    outputOffset = s.outputOffset > 0.0 ? s.outputOffset : 0.0;

    // Filter designs, each only when its input changed.
    auto designChain = [] (ReadChain& chain, float rolloff, float lowCut) {
        const bool rolloffChanged = rolloff != chain.lastRolloffRequest;
        if (rolloffChanged)
        {
            chain.lastRolloffRequest = rolloff;
            chain.rolloff.design ((double) rolloff);
        }
        if (rolloffChanged || lowCut != chain.lastLowCutRequest)
        {
            chain.lastLowCutRequest = lowCut;
            chain.lowCut.target = lowCut >= 24.0f ? 1.0 : 0.0;
            double fc = std::min (0.5 * (double) rolloff, (double) lowCut);
            fc = std::isfinite (fc) ? std::clamp (fc, 24.0, 2000.0) : 24.0;
            if (fc != chain.lowCut.designedFrequency)
            {
                chain.lowCut.designedFrequency = fc;
                chain.lowCut.design (fc);
            }
        }
    };
    designChain (readA, s.rolloffA, s.lowCutA);
    designChain (readB, s.rolloffB, s.lowCutB);
    readTails.g = _mm_set_pd (readB.rolloff.g, readA.rolloff.g);
    readTails.m = _mm_set_pd (readB.rolloff.m, readA.rolloff.m);
    readTails.p = _mm_set_pd (readB.rolloff.p, readA.rolloff.p);
    readTails.b0 = _mm_set_pd (readB.lowCut.b0, readA.lowCut.b0);
    readTails.a1 = _mm_set_pd (readB.lowCut.a1, readA.lowCut.a1);
    readTails.target = _mm_set_pd (readB.lowCut.target, readA.lowCut.target);

    // Hold transitions.
    if (hold)
        transition = false;
    else if (! muted && loopModeRemembered)
        beginRelease();
    loopModeRemembered = hold && ! muted;
    updateClockPath();

    loadMultiply (multiply);
}

void DelayCore::beginRelease() noexcept
{
    const double lp = (double) loopLength;
    loopBase = (double) writeIndex - lp + (double) trimStart * lp;
    crossfadeLength = std::max<int32_t> (1, (int32_t) std::lround (0.005 * internalRate / (double) divider));

    bool doTransition, cut = false;
    if (trimStart <= 0.0f)
    {
        if (trimEnd >= 1.0f && clockRatio == 1.0 && ! reverse)
        {
            // The memory continues where the loop stood.
            const int32_t played = playhead < 0.0 ? 0 : (int32_t) std::min (playhead, lp - 1.0);
            const int64_t start = (int64_t) std::floor (loopBase);
            for (int32_t i = 0; i < played; ++i)
            {
                const int32_t from = wrapIndex (start + i, ringSize);
                memoryA[(size_t) writeIndex] = memoryA[(size_t) from];
                memoryB[(size_t) writeIndex] = memoryB[(size_t) from];
                writeIndex = writeIndex + 1 < ringSize ? writeIndex + 1 : 0;
            }
            cut = holdCut;
            doTransition = holdCut || clockRatio != 1.0;
        }
        else
        {
            cut = holdCut;
            doTransition = holdCut || trimEnd < 1.0f || clockRatio != 1.0 || reverse;
        }
    }
    else
    {
        cut = holdCut;
        doTransition = true;
    }

    if (doTransition)
    {
        transition = true;
        transitionCut = cut;
        crossfadeCounter = 0;
        transitionClockCount = 0;
        fadeGains = { 1.0, 1.0, 1.0, 1.0 };
    }
    else
    {
        transition = false;
        crossfadeCounter = crossfadeLength;
    }
}

//==============================================================================
// The read at cell p and fraction t of a delay: the cell itself, a linear
// step for the shortest delays, else the sixteen-tap kernel.
[[gnu::always_inline]] inline double DelayCore::readAt (const double* cells, int32_t p, double t, double delay) const noexcept
{
    if (t == 0.0)
        return cells[p];

    if (delay < 9.0)
    {
        const int32_t p1 = p + 1 < ringSize ? p + 1 : 0;
        return (1.0 - t) * cells[p] + t * cells[p1];
    }

    const double u = 256.0 * t;
    const int m = std::min (255, (int) u);
    const double g = u - (double) m;
    const double* row0 = readTable.data() + m * kTableTaps;
    const double* row1 = row0 + kTableTaps;

    double sum = 0.0;
    const int32_t first = p - 7;
    if (first >= 0 && first + kTableTaps <= ringSize)
    {
        const double* c = cells + first;
        // The sixteen products two at a time, then summed in order.
        alignas (16) double products[kTableTaps];
        kernelProducts (c, row0, g, products);
        for (int k = 0; k < kTableTaps; ++k)
            sum += products[k];
    }
    else
    {
        for (int k = 0; k < kTableTaps; ++k)
        {
            int32_t idx = first + k;
            if (idx < 0)
                idx += ringSize;
            else if (idx >= ringSize)
                idx -= ringSize;
            sum += cells[idx] * (row0[k] + g * (row1[k] - row0[k]));
        }
    }
    return sum;
}

// The sixteen products c[k] (row0[k] + g (row1[k] - row0[k])), two at a time.
[[gnu::always_inline]] inline void DelayCore::kernelProducts (const double* c, const double* row0, double g, double* products) noexcept
{
    const double* row1 = row0 + kTableTaps;
    const __m128d gg = _mm_set1_pd (g);
    for (int k = 0; k < kTableTaps; k += 2)
    {
        const __m128d r0 = _mm_loadu_pd (row0 + k);
        const __m128d coefficient = _mm_add_pd (r0, _mm_mul_pd (gg, _mm_sub_pd (_mm_loadu_pd (row1 + k), r0)));
        _mm_store_pd (products + k, _mm_mul_pd (_mm_loadu_pd (c + k), coefficient));
    }
}

[[gnu::always_inline]] inline double DelayCore::readOne (const std::vector<double>& memory, double delay) const noexcept
{
    const double size = (double) ringSize;
    double f = (double) writeIndex - delay;
    if (f < 0.0)
        f += size;
    if (f >= size)
        f -= size;
    // f lies in [0, size) here, where truncation is the floor (std::floor
    // is a library call without SSE4.1); anything else takes std::floor.
    const double pf = f >= 0.0 && f < size ? (double) (int32_t) f : std::floor (f);
    auto p = (int32_t) pf;
    if (p >= ringSize)
        p -= ringSize;
    return readAt (memory.data(), p, f - pf, delay);
}

// readOne of A's memory at delayA and of B's at delayB, the two
// positions side by side in the lanes of one register (each lane the same
// operations as the single read) and, where both take the sixteen-tap
// kernel, the two sums side by side (each in its own order).
[[gnu::always_inline]] inline void DelayCore::readTwo (double delayA, double delayB, double& resultA, double& resultB) const noexcept
{
    const __m128d size = _mm_set1_pd ((double) ringSize);
    const __m128d delays = _mm_set_pd (delayB, delayA);
    __m128d f = _mm_sub_pd (_mm_set1_pd ((double) writeIndex), delays);
    f = _mm_add_pd (f, _mm_and_pd (_mm_cmplt_pd (f, _mm_setzero_pd()), size));
    f = _mm_sub_pd (f, _mm_and_pd (_mm_cmpge_pd (f, size), size));
    // Outside [0, size) (not for a clamped delay): each read on its own.
    const __m128d inside = _mm_and_pd (_mm_cmpge_pd (f, _mm_setzero_pd()), _mm_cmplt_pd (f, size));
    if (_mm_movemask_pd (inside) != 3)
    {
        readApart (delayA, delayB, resultA, resultB);
        return;
    }
    // Truncation is the floor in [0, size), and p < ringSize there.
    const __m128i cellsIndex = _mm_cvttpd_epi32 (f);
    const __m128d t = _mm_sub_pd (f, _mm_cvtepi32_pd (cellsIndex));
    const auto pA = (int32_t) _mm_cvtsi128_si32 (cellsIndex);
    const auto pB = (int32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (cellsIndex, 1));
    const int whole = _mm_movemask_pd (_mm_cmpeq_pd (t, _mm_setzero_pd()));
    if (whole == 3)
    {
        resultA = memoryA[(size_t) pA];
        resultB = memoryB[(size_t) pB];
        return;
    }
    readPairBetweenCells (delayA, delayB, pA, pB, t, whole, resultA, resultB);
}

// The pair of reads of readTwo at cells pA and pB, where at least one
// falls between cells (out of line: the whole cells are the frequent case).
void DelayCore::readPairBetweenCells (double delayA, double delayB, int32_t pA, int32_t pB, __m128d t, int whole, double& resultA,
                                      double& resultB) const noexcept
{
    double tA = 0.0, tB = 0.0;
    storeLanes (t, tA, tB);

    // Both on the sixteen-tap kernel without a wrap: the sums side by side.
    const int32_t firstA = pA - 7, firstB = pB - 7;
    if (whole == 0 && delayA >= 9.0 && delayB >= 9.0 && firstA >= 0 && firstA + kTableTaps <= ringSize && firstB >= 0
        && firstB + kTableTaps <= ringSize)
    {
        const double uA = 256.0 * tA, uB = 256.0 * tB;
        const int mA = std::min (255, (int) uA), mB = std::min (255, (int) uB);
        alignas (16) double productsA[kTableTaps], productsB[kTableTaps];
        kernelProducts (memoryA.data() + firstA, readTable.data() + mA * kTableTaps, uA - (double) mA, productsA);
        kernelProducts (memoryB.data() + firstB, readTable.data() + mB * kTableTaps, uB - (double) mB, productsB);
        __m128d sum = _mm_setzero_pd();
        for (int k = 0; k < kTableTaps; k += 2)
        {
            const __m128d a = _mm_load_pd (productsA + k), b = _mm_load_pd (productsB + k);
            sum = _mm_add_pd (sum, _mm_unpacklo_pd (a, b));
            sum = _mm_add_pd (sum, _mm_unpackhi_pd (a, b));
        }
        storeLanes (sum, resultA, resultB);
        return;
    }
    resultA = readAt (memoryA.data(), pA, tA, delayA);
    resultB = readAt (memoryB.data(), pB, tB, delayB);
}

void DelayCore::readApart (double delayA, double delayB, double& resultA, double& resultB) const noexcept
{
    resultA = readOne (memoryA, delayA);
    resultB = readOne (memoryB, delayB);
}

double DelayCore::readInterpolated (const std::vector<double>& memory, double delay) const noexcept
{
    return readOne (memory, delay);
}

void DelayCore::readPair (double delayA, double delayB, double& resultA, double& resultB) const noexcept
{
    readTwo (delayA, delayB, resultA, resultB);
}

double DelayCore::loopBaseOfHeldLoop() const noexcept
{
    const double lp = (double) loopLength;
    return (double) writeIndex - lp + (double) trimStart * lp;
}

double DelayCore::readLoop (const std::vector<double>& memory, double delay, double base) const noexcept
{
    const double lp = (double) loopLength;
    const double ld = std::max (2.0, ((double) trimEnd - (double) trimStart) * lp);
    double pos = std::fmod (playhead - delay, ld);
    if (pos < 0.0)
        pos += ld;
    pos = std::fmod (pos + base, (double) ringSize);
    if (pos < 0.0)
        pos += (double) ringSize;
    auto cell = (int32_t) pos;
    if (cell >= ringSize || cell < 0)
        cell = 0;
    return memory[(size_t) cell];
}

// The reads of a clock outside loop mode, release and transition (the most
// of them) without the rest of takeReads: the same two pairs of reads.
// Where all four delays are whole cells (the clamped tap delays lie in
// [1, ringSize - 2], the output delays in [1, tap delay]), readTwo's
// position writeIndex - d is a whole number in (-ringSize, ringSize),
// wrapped once and read as the cell itself: the cell writeIndex - d, wrapped.
[[gnu::always_inline]] inline void DelayCore::takeReadsOrdinary() noexcept
{
    if (tapDelayA != wholeReads.tapDelayA || tapDelayB != wholeReads.tapDelayB || outputOffset != wholeReads.outputOffset)
        refreshWholeReads();
    if (wholeReads.whole)
    {
        auto cell = [this] (int32_t delay) noexcept {
            const int32_t p = writeIndex - delay;
            return (size_t) (p < 0 ? p + ringSize : p);
        };
        const double* a = memoryA.data();
        const double* b = memoryB.data();
        tapA = a[cell (wholeReads.cells[0])];
        tapB = b[cell (wholeReads.cells[1])];
        outA = a[cell (wholeReads.cells[2])];
        outB = b[cell (wholeReads.cells[3])];
        return;
    }
    const double oA = std::max (tapDelayA - outputOffset, 1.0);
    const double oB = std::max (tapDelayB - outputOffset, 1.0);
    readTwo (tapDelayA, tapDelayB, tapA, tapB);
    readTwo (oA, oB, outA, outB);
}

// Leaves at the first delay between cells (the moving delays of a running
// oscillator): then the next change of the delays comes back here.
void DelayCore::refreshWholeReads() noexcept
{
    wholeReads.tapDelayA = tapDelayA;
    wholeReads.tapDelayB = tapDelayB;
    wholeReads.outputOffset = outputOffset;
    wholeReads.whole = false;
    const double top = (double) ringSize - 2.0;
    auto wholeCells = [top] (double d, int32_t& cells) noexcept {
        if (! (d >= 1.0 && d <= top))
            return false;
        cells = (int32_t) d;
        return (double) cells == d;
    };
    auto& cells = wholeReads.cells;
    if (! wholeCells (tapDelayA, cells[0]) || ! wholeCells (tapDelayB, cells[1])
        || ! wholeCells (std::max (tapDelayA - outputOffset, 1.0), cells[2])
        || ! wholeCells (std::max (tapDelayB - outputOffset, 1.0), cells[3]))
        return;
    wholeReads.whole = (int32_t) memoryA.size() >= ringSize && (int32_t) memoryB.size() >= ringSize;
}

void DelayCore::takeReads() noexcept
{
    const double dA = tapDelayA, dB = tapDelayB;
    const double oA = std::max (tapDelayA - outputOffset, 1.0);
    const double oB = std::max (tapDelayB - outputOffset, 1.0);
    const bool loopMode = hold && ! muted;

    auto advancePlayhead = [this] {
        const double ld = std::max (2.0, ((double) trimEnd - (double) trimStart) * (double) loopLength);
        playhead += reverse ? -clockRatio : clockRatio;
        playhead = std::fmod (playhead, ld);
        if (playhead < 0.0)
            playhead += ld;
    };

    if (loopMode)
    {
        advancePlayhead();
        const double base = loopBaseOfHeldLoop();
        tapA = readLoop (memoryA, dA, base);
        tapB = readLoop (memoryB, dB, base);
        outA = readLoop (memoryA, oA, base);
        outB = readLoop (memoryB, oB, base);
        return;
    }

    readTwo (dA, dB, tapA, tapB);
    readTwo (oA, oB, outA, outB);

    if (crossfadeCounter <= 0 && ! transition)
        return;

    // Loop reads at the loop base, for the release.
    advancePlayhead();
    const double loops[4] { readLoop (memoryA, dA, loopBase), readLoop (memoryB, dB, loopBase),
                            readLoop (memoryA, oA, loopBase), readLoop (memoryB, oB, loopBase) };
    double* reads[4] { &tapA, &tapB, &outA, &outB };

    if (crossfadeCounter > 0)
    {
        const double k = (double) crossfadeCounter / (double) crossfadeLength;
        for (int i = 0; i < 4; ++i)
            *reads[i] += (loops[i] - *reads[i]) * k;
        --crossfadeCounter;
        return;
    }

    const double len = (double) crossfadeLength;
    const double s = transitionCut ? std::max (0.0, 1.0 - (double) transitionClockCount / len) : 1.0;
    const double delays[4] { dA, dB, oA, oB };
    bool allZero = true;
    for (int i = 0; i < 4; ++i)
    {
        *reads[i] += (loops[i] * s - *reads[i]) * fadeGains[(size_t) i];
        if (transitionClockCount >= (int32_t) delays[i] || fadeGains[(size_t) i] < 1.0)
            fadeGains[(size_t) i] = std::max (0.0, fadeGains[(size_t) i] - 1.0 / len);
        if (fadeGains[(size_t) i] > 0.0)
            allZero = false;
    }
    ++transitionClockCount;
    if (allZero)
        transition = false;
}

//==============================================================================
DelayCore::Outputs DelayCore::processSample (double x) noexcept
{
    // Reverb limiter. Under the other routings its peak and gain stay at 0
    // and 1 (setParameters and reset put them there), and the output gain
    // is tapOutputGain * 1.0, that is tapOutputGain itself.
    double outGain = tapOutputGain;
    if (algorithm == 1)
    {
        const double level = std::max (std::abs (outA + outB), std::abs (tapA + tapB));
        limiterPeak = limiterPeak >= level ? limiterPeak * limiterDecay : level;
        const double target = limiterPeak > 0.5 ? 0.5 / limiterPeak : 1.0;
        limiterGain += (target - limiterGain) * (target < limiterGain ? limiterAttack : limiterRelease);
        outGain = tapOutputGain * limiterGain;
    }

    // The outputs of the last reads.
    const Outputs outputs { outA * outGain, outB * outGain };

    // Clock and reads.
    bool clock = false;
    if (++clockCounter >= divider)
    {
        clockCounter = 0;
        clock = true;
        if (ordinaryClock)
        {
            takeReadsOrdinary();
        }
        else
        {
            takeReads();
            updateClockPath();
        }
    }

    // Read chains.
    // The anti-imaging sections of both channels side by side, then each
    // channel's rolloff and low cut.
    __m128d sections = readSections.first.process (_mm_mul_pd (_mm_set_pd (tapB, tapA), _mm_set1_pd (outGain)));
    for (auto& s : readSections.set)
        sections = s.process (sections);
    double a3A = 0.0, a3B = 0.0;
    storeLanes (sections, a3A, a3B);
    // Each lane as the scalar chain: the rolloff, the low cut's mix one
    // step toward its target (std::min (target, v) is minpd (v, target),
    // std::max (target, v) is maxpd (v, target), ties to the target), the
    // high-pass, and the mix of it where the mix is above 0.
    auto& tails = readTails;
    const __m128d rolled = _mm_add_pd (_mm_mul_pd (tails.g, _mm_add_pd (sections, _mm_mul_pd (tails.m, tails.rolloffX1))),
                                       _mm_mul_pd (tails.p, tails.rolloffY1));
    tails.rolloffX1 = sections;
    tails.rolloffY1 = rolled;
    const __m128d step = _mm_set1_pd (lowCutFadeStep);
    const __m128d raised = _mm_min_pd (_mm_add_pd (tails.mix, step), tails.target);
    const __m128d lowered = _mm_max_pd (_mm_sub_pd (tails.mix, step), tails.target);
    tails.mix = selectLanes (_mm_cmplt_pd (tails.mix, tails.target), raised,
                             selectLanes (_mm_cmpgt_pd (tails.mix, tails.target), lowered, tails.mix));
    const __m128d high = _mm_sub_pd (_mm_mul_pd (tails.b0, _mm_sub_pd (rolled, tails.cutX1)), _mm_mul_pd (tails.a1, tails.cutY1));
    tails.cutX1 = rolled;
    tails.cutY1 = high;
    const __m128d mixed = _mm_add_pd (rolled, _mm_mul_pd (_mm_sub_pd (high, rolled), tails.mix));
    double chainA = 0.0, chainB = 0.0;
    storeLanes (selectLanes (_mm_cmpgt_pd (tails.mix, _mm_setzero_pd()), mixed, rolled), chainA, chainB);

    // Feedback.
    const double mA = (double) recirculationA * kRecirculationScale * chainA * feedbackScaleA;
    const double mB = chainB * (double) recirculationB * kRecirculationScale * feedbackScaleB;

    // Routing.
    const double q = writeInputGain, e = extraWriteInput;
    double wA, wB;
    switch (algorithm)
    {
        case 0:
        case 1: wA = wB = (x + mA + mB) * q + e; break;
        case 2:
            wA = (x + mA) * q + e;
            wB = (x + mB) * q + e;
            break;
        case 3:
            wA = (x + mA) * q + e;
            wB = mB * q + feedbackScaleA * a3A;
            break;
        case 4:
            wA = (x + mB) * q + e;
            wB = mA * q;
            break;
        default:
            wA = (x + mB) * q + e;
            wB = (x + mA) * q + e;
            break;
    }
    wA *= writeGain;
    wB *= writeGain;

    // DC blocks.
    __m128d w = _mm_set_pd (wB, wA);
    for (size_t i = 0; i < 3; ++i)
    {
        const __m128d y = _mm_add_pd (_mm_sub_pd (w, dcIn[i]), _mm_mul_pd (dcPoleLanes[i], dcOut[i]));
        dcIn[i] = w;
        dcOut[i] = y;
        w = y;
    }

    // Converter noise.
    const bool shared = algorithm <= 1;
    if (noiseOn)
    {
        const double n = noiseAmplitude * triangular (noiseA);
        w = _mm_add_pd (w, _mm_set_pd (shared ? n : noiseAmplitude * triangular (noiseB), n));
    }

    // Write chains.
    for (auto& s : writeSections.set)
        w = s.process (w);
    w = writeSections.fourth.process (w);
    w = writeSections.fifth.process (w);
    double sA = 0.0, sB = 0.0;
    storeLanes (w, sA, sB);
    converterPeak = std::max (std::abs (sA), std::abs (sB));

    // Converters (each draws from its own generator).
    const double dA = triangular (converterA.random);
    const double dB = (noiseOn && shared) ? dA : triangular (converterB.random);
    double storedA, storedB;
    if (converterA.hardware && converterB.hardware)
    {
        storeLanes (hardwareConverterPair (converterA, converterB, w, _mm_set_pd (dB, dA), converterLanes), storedA, storedB);
    }
    else
    {
        storedA = converterA.convertHere (sA, dA);
        storedB = converterB.convertHere (sB, dB);
    }

    // Memory write on a clock outside loop mode.
    if (clock && memoryWrites)
    {
        memoryA[(size_t) writeIndex] = storedA;
        memoryB[(size_t) writeIndex] = storedB;
        writeIndex = writeIndex + 1 < ringSize ? writeIndex + 1 : 0;
    }
    return outputs;
}

//==============================================================================
namespace
{
// Both converters of the core through a run of samples, their state in
// locals: convertHere (and the hardware pair) lane by lane, A in the low and
// B in the high lane. The dither comes as the draws' integer difference
// (triangularUnits), whose product with 2^-32 is the triangular draw.
//
// Hardware: w limited to [-1, 1] first (a NaN lane to 0) gives the same codes
// and requests as the branches of convertHere: above full scale the rounding
// of 512 gives 1, the top code after the limit, below it -1; both lie
// beyond 0.875 and ask for the lower range, as the out-of-range branches do;
// a NaN lane's 0 is quiet. Inside the range the rounding never goes below -1.
// Modern: a code below -1 is limited to -1, which lies beyond 0.875 too.
template <bool Hardware>
struct ConverterRun
{
    static constexpr double kUnit = 1.0 / 4294967296.0;   // 2^-32
    static constexpr double kModernUnit = kUnit / 1024.0; // the draw over 1024
    int32_t range[2], holdOff[2];
    double amplitude[2];
    int requests = 0;           // lane bits: the range-down requests
    __m128i quietCounts;        // the quiet counts, one per 64-bit lane (below 2^31)
    __m128i holdOffsLess1;      // holdOff - 1, in the low 32 bits of each lane
    __m128d gains, ditherScale; // G per lane; Hardware: the dither amplitude times G, per unit

    ConverterRun (const Converter& a, const Converter& b) noexcept
    {
        const Converter* c[2] { &a, &b };
        for (int k = 0; k < 2; ++k)
        {
            range[k] = c[k]->rangeIndex;
            holdOff[k] = c[k]->holdOff;
            amplitude[k] = c[k]->ditherAmplitude;
            requests |= c[k]->rangeDownRequest ? 1 << k : 0;
        }
        quietCounts = _mm_set_epi64x (b.quietCount, a.quietCount);
        holdOffsLess1 = _mm_set_epi32 (0, b.holdOff - 1, 0, a.holdOff - 1);
        takeRanges();
    }

    void store (Converter& a, Converter& b) const noexcept
    {
        Converter* c[2] { &a, &b };
        alignas (16) int64_t counts[2];
        _mm_store_si128 ((__m128i*) counts, quietCounts);
        for (int k = 0; k < 2; ++k)
        {
            c[k]->rangeIndex = range[k];
            c[k]->quietCount = (int32_t) counts[k];
            c[k]->rangeDownRequest = ((requests >> k) & 1) != 0;
        }
    }

    void takeRanges() noexcept
    {
        gains = _mm_set_pd (kRangeGains[range[1]], kRangeGains[range[0]]);
        // (amplitude G) d = ((amplitude G) 2^-32) units: a power of two.
        ditherScale = _mm_mul_pd (_mm_mul_pd (_mm_set_pd (amplitude[1], amplitude[0]), gains), _mm_set1_pd (kUnit));
    }

    [[gnu::noinline]] void rangeDown() noexcept
    {
        for (int c = 0; c < 2; ++c)
            if ((requests >> c) & 1)
                range[c] = std::max (0, range[c] - 1);
        requests = 0;
        takeRanges();
    }

    // The lanes whose quiet count reached the hold-off.
    [[gnu::noinline]] void rangeUp (int lanes) noexcept
    {
        alignas (16) int64_t counts[2];
        _mm_store_si128 ((__m128i*) counts, quietCounts);
        for (int c = 0; c < 2; ++c)
            if ((lanes >> c) & 1)
            {
                range[c] = std::min (3, range[c] + 1);
                counts[c] = 0;
            }
        quietCounts = _mm_load_si128 ((const __m128i*) counts);
        takeRanges();
    }

    // s: the write chain outputs; units: the dither draws as integer differences.
    [[gnu::always_inline]] __m128d convert (__m128d s, __m128d units, const DelayCore::ConverterLanes& k) noexcept
    {
        if (requests != 0)
            rangeDown();

        const __m128d v = _mm_mul_pd (s, gains);
        __m128d x;
        if constexpr (Hardware)
        {
            __m128d w = _mm_add_pd (_mm_mul_pd (ditherScale, units), v);
            w = _mm_and_pd (_mm_cmpord_pd (w, w), w);
            w = _mm_min_pd (_mm_max_pd (w, k.minusOne), k.one);
            x = _mm_mul_pd (k.codes, w);
        }
        else
        {
            __m128d limited = _mm_and_pd (_mm_cmpord_pd (v, v), v);
            limited = _mm_min_pd (_mm_max_pd (limited, k.minusOne), k.one);
            x = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (units, _mm_set1_pd (kModernUnit)), limited), _mm_set1_pd (1024.0));
        }
        // roundHalfAway: |x| <= 1025, so the int32 truncation is the int64
        // one; whole is never -0.0, so adding and taking away 0.0 keep it.
        const __m128d whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
        const __m128d fraction = _mm_sub_pd (x, whole);
        const __m128d up = _mm_and_pd (_mm_cmpge_pd (fraction, k.half), k.one);
        const __m128d down = _mm_and_pd (_mm_cmple_pd (fraction, k.minusHalf), k.one);
        __m128d q = _mm_sub_pd (_mm_add_pd (whole, up), down);
        if constexpr (Hardware)
            q = _mm_min_pd (_mm_mul_pd (q, k.step), k.top);
        else
            q = _mm_min_pd (_mm_max_pd (_mm_mul_pd (q, _mm_set1_pd (1.0 / 1024.0)), k.minusOne), k.one);

        const __m128d magnitude = _mm_andnot_pd (k.signBit, q);
        requests = _mm_movemask_pd (_mm_cmpgt_pd (magnitude, k.loud));
        // A quiet lane's count rises, any other's clears; a quiet lane whose
        // count reaches the hold-off ranges up.
        const __m128d quietLanes = _mm_cmplt_pd (magnitude, k.quiet);
        quietCounts = _mm_and_si128 (_mm_add_epi64 (quietCounts, _mm_set_epi64x (1, 1)), _mm_castpd_si128 (quietLanes));
        const int above = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (quietCounts, holdOffsLess1))); // dwords 0 and 2
        const int reached = ((above & 1) | ((above >> 1) & 2)) & _mm_movemask_pd (quietLanes);
        const __m128d stored = _mm_div_pd (q, gains);
        if (reached != 0)
            rangeUp (reached);
        return stored;
    }
};

// Two noise runs' triangular draws in the lanes (units of 2^-32).
inline __m128d unitsOf (enginemath::NoiseRun& a, enginemath::NoiseRun& b) noexcept
{
    const double ua = a.triangularUnits();
    const double ub = b.triangularUnits();
    return _mm_set_pd (ub, ua);
}
} // namespace

void DelayCore::processPiece (const Piece& piece) noexcept
{
    const bool agreeing = noiseOn == converterA.hardware && noiseOn == converterB.hardware;
    if (piece.count <= 0)
        return;
    if (ordinaryClock && agreeing && (int32_t) memoryA.size() >= ringSize && (int32_t) memoryB.size() >= ringSize
        && writeIndex >= 0 && writeIndex < ringSize)
    {
        const bool hardware = noiseOn;
        switch (algorithm)
        {
            case 0: hardware ? runPieceChosen<0, true> (piece) : runPieceChosen<0, false> (piece); return;
            case 1: hardware ? runPieceChosen<1, true> (piece) : runPieceChosen<1, false> (piece); return;
            case 2: hardware ? runPieceChosen<2, true> (piece) : runPieceChosen<2, false> (piece); return;
            case 3: hardware ? runPieceChosen<3, true> (piece) : runPieceChosen<3, false> (piece); return;
            case 4: hardware ? runPieceChosen<4, true> (piece) : runPieceChosen<4, false> (piece); return;
            default: hardware ? runPieceChosen<5, true> (piece) : runPieceChosen<5, false> (piece); return;
        }
    }
    for (int32_t i = 0; i < piece.count; ++i)
    {
        if (piece.tapDelaysA != nullptr)
            setTapDelays (piece.tapDelaysA[i], piece.tapDelaysB[i]);
        if (piece.extraWriteInputs != nullptr)
            extraWriteInput = piece.extraWriteInputs[i];
        const auto out = processSample (piece.input[i]);
        piece.outputsA[i] = out.a;
        piece.outputsB[i] = out.b;
        piece.converterPeaks[i] = converterPeak;
    }
}

// The cells a run's clocks read and write. With the delays fixed on whole
// cells the four reads are those of takeReadsOrdinary (cursors that move on
// with the write index). The reads and the write lie k cells past their bases
// until the first of them reaches the ring's end: they index from pointers
// made once per wrap.
struct DelayCore::RunCells
{
    double* cellsA = nullptr;
    double* cellsB = nullptr;
    int32_t size = 0;
    bool cursorReads = false;
    int32_t written = 0, k = 0, wrapAt = 0;
    int32_t cursorTapA = 0, cursorTapB = 0, cursorOutA = 0, cursorOutB = 0;
    const double *tapA = nullptr, *tapB = nullptr, *outA = nullptr, *outB = nullptr;
    double *writeA = nullptr, *writeB = nullptr;

    // The bases moved on by k.
    [[gnu::always_inline]] void rebase() noexcept
    {
        auto on = [this] (int32_t& cell) noexcept {
            cell += k;
            if (cell >= size)
                cell -= size;
        };
        on (written);
        wrapAt = size - written;
        if (cursorReads)
        {
            for (int32_t* cell : { &cursorTapA, &cursorTapB, &cursorOutA, &cursorOutB })
            {
                on (*cell);
                wrapAt = std::min (wrapAt, size - *cell);
            }
            tapA = cellsA + cursorTapA;
            tapB = cellsB + cursorTapB;
            outA = cellsA + cursorOutA;
            outB = cellsB + cursorOutB;
        }
        writeA = cellsA + written;
        writeB = cellsB + written;
        k = 0;
    }

    // The cells of the next clock.
    [[gnu::always_inline]] void next() noexcept
    {
        if (++k == wrapAt)
            rebase();
    }

    int32_t writeIndex() const noexcept { return written + k; }
};

[[gnu::always_inline]] inline DelayCore::RunCells DelayCore::runCells (const Piece& piece) noexcept
{
    RunCells cells;
    cells.cellsA = memoryA.data();
    cells.cellsB = memoryB.data();
    cells.size = ringSize;
    cells.written = writeIndex;
    if (piece.tapDelaysA == nullptr)
    {
        if (tapDelayA != wholeReads.tapDelayA || tapDelayB != wholeReads.tapDelayB || outputOffset != wholeReads.outputOffset)
            refreshWholeReads();
        if (wholeReads.whole)
        {
            auto cell = [this] (int32_t delay) noexcept {
                const int32_t p = writeIndex - delay;
                return p < 0 ? p + ringSize : p;
            };
            cells.cursorReads = true;
            cells.cursorTapA = cell (wholeReads.cells[0]);
            cells.cursorTapB = cell (wholeReads.cells[1]);
            cells.cursorOutA = cell (wholeReads.cells[2]);
            cells.cursorOutB = cell (wholeReads.cells[3]);
        }
    }
    cells.rebase();
    return cells;
}

// A clock's four reads of a run: those of takeReadsOrdinary.
[[gnu::always_inline]] inline void DelayCore::clockReads (const RunCells& cells, double& tA, double& tB, double& oA, double& oB) noexcept
{
    if (cells.cursorReads)
    {
        tA = cells.tapA[cells.k];
        tB = cells.tapB[cells.k];
        oA = cells.outA[cells.k];
        oB = cells.outB[cells.k];
        return;
    }
    writeIndex = cells.writeIndex();
    takeReadsOrdinary();
    tA = tapA;
    tB = tapB;
    oA = outA;
    oB = outB;
}

namespace
{
// What a run keeps in locals besides its sections and its reads: the read
// chains' tails, the DC blocks, the noise and dither runs and the converters,
// with the constants of the feedback and the routing; store gives them back.
template <int Routing, bool Hardware>
struct RunStages
{
    static constexpr bool shared = Routing <= 1;

    const __m128d tailG, tailM, tailP, cutB0, cutA1, target;
    __m128d mix, rolloffX1, rolloffY1, cutX1, cutY1;
    // The target stays for the run: a mix at its target stays there.
    const bool mixAtRest;
    const __m128d fadeStep;
    __m128d dcIn0, dcIn1, dcIn2, dcOut0, dcOut1, dcOut2;
    const __m128d pole0, pole1, pole2;
    enginemath::NoiseRun noiseRunA, noiseRunB, ditherRunA, ditherRunB;
    const DelayCore::ConverterLanes lanes;
    const __m128d noiseScale;
    // Feedback: chain A (r_A K) 1 s and chain B r_B K t, in processSample's order.
    const __m128d feedback1, feedback2, feedback3;
    const double q, feedbackScaleA;
    const __m128d qLanes, writeGainLanes;

    [[gnu::always_inline]] explicit RunStages (const DelayCore& core) noexcept
        : tailG (core.readTails.g),
          tailM (core.readTails.m),
          tailP (core.readTails.p),
          cutB0 (core.readTails.b0),
          cutA1 (core.readTails.a1),
          target (core.readTails.target),
          mix (core.readTails.mix),
          rolloffX1 (core.readTails.rolloffX1),
          rolloffY1 (core.readTails.rolloffY1),
          cutX1 (core.readTails.cutX1),
          cutY1 (core.readTails.cutY1),
          mixAtRest (_mm_movemask_pd (_mm_cmpeq_pd (mix, target)) == 3),
          fadeStep (_mm_set1_pd (core.lowCutFadeStep)),
          dcIn0 (core.dcIn[0]),
          dcIn1 (core.dcIn[1]),
          dcIn2 (core.dcIn[2]),
          dcOut0 (core.dcOut[0]),
          dcOut1 (core.dcOut[1]),
          dcOut2 (core.dcOut[2]),
          pole0 (core.dcPoleLanes[0]),
          pole1 (core.dcPoleLanes[1]),
          pole2 (core.dcPoleLanes[2]),
          noiseRunA (core.noiseA),
          noiseRunB (core.noiseB),
          ditherRunA (core.converterA.random),
          ditherRunB (core.converterB.random),
          lanes (core.converterLanes),
          noiseScale (_mm_set1_pd (core.noiseAmplitude * (1.0 / 4294967296.0))),
          feedback1 (_mm_set_pd ((double) core.recirculationB, (double) core.recirculationA * DelayCore::kRecirculationScale)),
          feedback2 (_mm_set_pd (DelayCore::kRecirculationScale, 1.0)),
          feedback3 (_mm_set_pd (core.feedbackScaleB, core.feedbackScaleA)),
          q (core.writeInputGain),
          feedbackScaleA (core.feedbackScaleA),
          qLanes (_mm_set1_pd (q)),
          writeGainLanes (_mm_set1_pd (core.writeGain))
    {
    }

    // One sample from the read chains' sections to the write chains: the
    // tails, the feedback, the routing of x and the extra write input e, the
    // DC blocks and the converter noise.
    [[gnu::always_inline]] __m128d writeInput (__m128d sections, double x, double e) noexcept
    {
        return blockedWriteInput (routedWriteInput (sections, x, e));
    }

    // writeInput up to the write gain: the tails, the feedback and the routing.
    [[gnu::always_inline]] __m128d routedWriteInput (__m128d sections, double x, double e) noexcept
    {
        const __m128d rolled = _mm_add_pd (_mm_mul_pd (tailG, _mm_add_pd (sections, _mm_mul_pd (tailM, rolloffX1))),
                                           _mm_mul_pd (tailP, rolloffY1));
        rolloffX1 = sections;
        rolloffY1 = rolled;
        if (! mixAtRest)
        {
            const __m128d raised = _mm_min_pd (_mm_add_pd (mix, fadeStep), target);
            const __m128d lowered = _mm_max_pd (_mm_sub_pd (mix, fadeStep), target);
            mix = selectLanes (_mm_cmplt_pd (mix, target), raised, selectLanes (_mm_cmpgt_pd (mix, target), lowered, mix));
        }
        const __m128d high = _mm_sub_pd (_mm_mul_pd (cutB0, _mm_sub_pd (rolled, cutX1)), _mm_mul_pd (cutA1, cutY1));
        cutX1 = rolled;
        cutY1 = high;
        const __m128d mixed = _mm_add_pd (rolled, _mm_mul_pd (_mm_sub_pd (high, rolled), mix));
        const __m128d chains = selectLanes (_mm_cmpgt_pd (mix, _mm_setzero_pd()), mixed, rolled);

        // Feedback and routing.
        const __m128d m = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (chains, feedback1), feedback2), feedback3);
        __m128d w;
        if constexpr (Routing == 2 || Routing == 5)
        {
            const __m128d fed = Routing == 2 ? m : _mm_shuffle_pd (m, m, 1);
            w = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_set1_pd (x), fed), qLanes), _mm_set1_pd (e));
        }
        else
        {
            double mA, mB;
            storeLanes (m, mA, mB);
            double wA, wB;
            if constexpr (Routing <= 1)
            {
                wA = wB = (x + mA + mB) * q + e;
            }
            else if constexpr (Routing == 3)
            {
                double a3A, a3B;
                storeLanes (sections, a3A, a3B);
                wA = (x + mA) * q + e;
                wB = mB * q + feedbackScaleA * a3A;
            }
            else
            {
                wA = (x + mB) * q + e;
                wB = mA * q;
            }
            w = _mm_set_pd (wB, wA);
        }
        return _mm_mul_pd (w, writeGainLanes);
    }

    // The rest of writeInput on what routedWriteInput gives: the DC blocks and
    // the converter noise.
    [[gnu::always_inline]] __m128d blockedWriteInput (__m128d w) noexcept
    {
        auto dcBlock = [&w] (__m128d pole, __m128d& in, __m128d& out) {
            const __m128d y = _mm_add_pd (_mm_sub_pd (w, in), _mm_mul_pd (pole, out));
            in = w;
            out = y;
            w = y;
        };
        dcBlock (pole0, dcIn0, dcOut0);
        dcBlock (pole1, dcIn1, dcOut1);
        dcBlock (pole2, dcIn2, dcOut2);

        // Converter noise (each channel from its own generator, in
        // processSample's order of draws per generator).
        if constexpr (Hardware)
        {
            const double unitsA = noiseRunA.triangularUnits();
            const double unitsB = shared ? unitsA : noiseRunB.triangularUnits();
            w = _mm_add_pd (w, _mm_mul_pd (noiseScale, _mm_set_pd (unitsB, unitsA)));
        }
        return w;
    }

    // The converters on the write chains' output w, with their dither: the
    // values to store; peak the larger magnitude of w. (The converters' run
    // is kept apart: its rare range steps are out of line.)
    [[gnu::always_inline]] __m128d convert (ConverterRun<Hardware>& converters, __m128d w, double& peak) noexcept
    {
        double sA, sB;
        storeLanes (w, sA, sB);
        peak = std::max (std::abs (sA), std::abs (sB));
        __m128d units;
        if constexpr (Hardware && shared)
        {
            const double d = ditherRunA.triangularUnits();
            units = _mm_set1_pd (d);
        }
        else
        {
            units = unitsOf (ditherRunA, ditherRunB);
        }
        return converters.convert (w, units, lanes);
    }

    [[gnu::always_inline]] void store (DelayCore& core) const noexcept
    {
        auto& tails = core.readTails;
        tails.mix = mix;
        tails.rolloffX1 = rolloffX1;
        tails.rolloffY1 = rolloffY1;
        tails.cutX1 = cutX1;
        tails.cutY1 = cutY1;
        core.dcIn[0] = dcIn0, core.dcIn[1] = dcIn1, core.dcIn[2] = dcIn2;
        core.dcOut[0] = dcOut0, core.dcOut[1] = dcOut1, core.dcOut[2] = dcOut2;
        noiseRunA.store (core.noiseA);
        noiseRunB.store (core.noiseB);
        ditherRunA.store (core.converterA.random);
        ditherRunB.store (core.converterB.random);
    }
};

// The Reverb limiter on the last reads: the output gain. Under the other
// routings the gain is the tap output gain itself.
template <int Routing>
[[gnu::always_inline]] inline double limitedGain (const DelayCore& core, double& peak, double& gain, double tA, double tB, double oA,
                                                  double oB) noexcept
{
    if constexpr (Routing != 1)
        return core.tapOutputGain;
    const double level = std::max (std::abs (oA + oB), std::abs (tA + tB));
    peak = peak >= level ? peak * core.limiterDecay : level;
    const double limit = peak > 0.5 ? 0.5 / peak : 1.0;
    gain += (limit - gain) * (limit < gain ? core.limiterAttack : core.limiterRelease);
    return core.tapOutputGain * gain;
}
} // namespace

// processSample's steps in its order, for the routing and the emulation of
// the loop; what processSample keeps in the core lives in locals here and
// goes back at the end. The clock path stays ordinary through the run
// (only setParameters and the loop-mode reads change it).
template <int Routing, bool Hardware>
[[gnu::always_inline]] inline void DelayCore::pieceLoop (const Piece& piece) noexcept
{
    const int32_t n = piece.count;

    // Sections: the coefficients stay in the pairs, the states come here
    // (one named local each, so that they can stay in registers).
    BiquadPair& read0 = readSections.first;
    BiquadPair& read1 = readSections.set[0];
    BiquadPair& read2 = readSections.set[1];
    BiquadPair& read3 = readSections.set[2];
    BiquadPair& write0 = writeSections.set[0];
    BiquadPair& write1 = writeSections.set[1];
    BiquadPair& write2 = writeSections.set[2];
    BiquadPair& write3 = writeSections.fourth;
    BiquadPair& write4 = writeSections.fifth;
    __m128d r0a = read0.s1, r0b = read0.s2, r1a = read1.s1, r1b = read1.s2, r2a = read2.s1, r2b = read2.s2, r3a = read3.s1,
            r3b = read3.s2;
    __m128d w0a = write0.s1, w0b = write0.s2, w1a = write1.s1, w1b = write1.s2, w2a = write2.s1, w2b = write2.s2,
            w3a = write3.s1, w3b = write3.s2, w4a = write4.s1, w4b = write4.s2;

    RunStages<Routing, Hardware> stages (*this);
    ConverterRun<Hardware> converters (converterA, converterB);
    RunCells cells = runCells (piece);
    double peak = limiterPeak, gain = limiterGain;
    double tA = tapA, tB = tapB, oA = outA, oB = outB;
    __m128d taps = _mm_set_pd (tB, tA), outs = _mm_set_pd (oB, oA);
    int32_t counter = clockCounter;
    const int32_t clockDivider = divider;
    double e = extraWriteInput;
    double lastPeak = converterPeak;

    for (int32_t i = 0; i < n; ++i)
    {
        const __m128d gainLanes = _mm_set1_pd (limitedGain<Routing> (*this, peak, gain, tA, tB, oA, oB));
        storeLanes (_mm_mul_pd (outs, gainLanes), piece.outputsA[i], piece.outputsB[i]);

        if (piece.tapDelaysA != nullptr)
            setTapDelays (piece.tapDelaysA[i], piece.tapDelaysB[i]);
        if (piece.extraWriteInputs != nullptr)
            e = piece.extraWriteInputs[i];

        bool clock = false;
        if (++counter >= clockDivider)
        {
            counter = 0;
            clock = true;
            clockReads (cells, tA, tB, oA, oB);
            taps = _mm_set_pd (tB, tA);
            outs = _mm_set_pd (oB, oA);
        }

        // Read chains.
        __m128d sections = read0.processWith (_mm_mul_pd (taps, gainLanes), r0a, r0b);
        sections = read1.processWith (sections, r1a, r1b);
        sections = read2.processWith (sections, r2a, r2b);
        sections = read3.processWith (sections, r3a, r3b);

        __m128d w = stages.writeInput (sections, piece.input[i], e);

        // Write chains.
        w = write0.processWith (w, w0a, w0b);
        w = write1.processWith (w, w1a, w1b);
        w = write2.processWith (w, w2a, w2b);
        w = write3.processWith (w, w3a, w3b);
        w = write4.processWith (w, w4a, w4b);
        const __m128d stored = stages.convert (converters, w, lastPeak);
        piece.converterPeaks[i] = lastPeak;

        if (clock)
        {
            double storedA, storedB;
            storeLanes (stored, storedA, storedB);
            cells.writeA[cells.k] = storedA;
            cells.writeB[cells.k] = storedB;
            cells.next();
        }
    }

    read0.s1 = r0a, read0.s2 = r0b, read1.s1 = r1a, read1.s2 = r1b, read2.s1 = r2a, read2.s2 = r2b, read3.s1 = r3a, read3.s2 = r3b;
    write0.s1 = w0a, write0.s2 = w0b, write1.s1 = w1a, write1.s2 = w1b, write2.s1 = w2a, write2.s2 = w2b;
    write3.s1 = w3a, write3.s2 = w3b, write4.s1 = w4a, write4.s2 = w4b;
    stages.store (*this);
    converters.store (converterA, converterB);
    limiterPeak = peak;
    limiterGain = gain;
    clockCounter = counter;
    cells.rebase();
    writeIndex = cells.written;
    tapA = tA;
    tapB = tB;
    outA = oA;
    outB = oB;
    extraWriteInput = e;
    converterPeak = lastPeak;
}

template <int Routing, bool Hardware>
void DelayCore::runPiece (const Piece& piece) noexcept
{
    pieceLoop<Routing, Hardware> (piece);
}

template <int Routing, bool Hardware>
Q57_WIDE_AVX void DelayCore::runPieceWide (const Piece& piece) noexcept
{
    pieceLoop<Routing, Hardware> (piece);
}

#if Q57_HAS_WIDE_AVX
namespace
{
// Two cascaded section pairs in the halves of 256-bit registers, the second
// one sample behind the first: a step runs the first on this sample and the
// second on the first's output of the sample before, each lane with the
// operations of BiquadPair::processWith.
struct SkewedSections
{
    __m256d b0, b1, b2, a1, a2;
    __m256d s1, s2;
    __m256d last; // the last step's outputs: the first's in the low half, the second's in the high
};

[[gnu::always_inline]] Q57_WIDE_AVX inline __m256d halves (__m128d low, __m128d high) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
}

[[gnu::always_inline]] Q57_WIDE_AVX inline __m128d lowHalf (__m256d v) noexcept
{
    return _mm256_castpd256_pd128 (v);
}

[[gnu::always_inline]] Q57_WIDE_AVX inline __m128d highHalf (__m256d v) noexcept
{
    return _mm256_extractf128_pd (v, 1);
}

[[gnu::always_inline]] Q57_WIDE_AVX inline SkewedSections skewed (const BiquadPair& first, const BiquadPair& second) noexcept
{
    return { _mm256_set_pd (second.b0, second.b0, first.b0, first.b0),
             _mm256_set_pd (second.b1, second.b1, first.b1, first.b1),
             _mm256_set_pd (second.b2, second.b2, first.b2, first.b2),
             _mm256_set_pd (second.a1, second.a1, first.a1, first.a1),
             _mm256_set_pd (second.a2, second.a2, first.a2, first.a2),
             halves (first.s1, second.s1),
             halves (first.s2, second.s2),
             _mm256_setzero_pd() };
}

// in: the first pair's input. Returns the second's output, a sample behind.
[[gnu::always_inline]] Q57_WIDE_AVX inline __m128d skewedStep (SkewedSections& q, __m128d in) noexcept
{
    const __m256d x = halves (in, lowHalf (q.last));
    const __m256d y = _mm256_add_pd (_mm256_mul_pd (q.b0, x), q.s1);
    q.s1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (q.b1, x), _mm256_mul_pd (q.a1, y)), q.s2);
    q.s2 = _mm256_sub_pd (_mm256_mul_pd (q.b2, x), _mm256_mul_pd (q.a2, y));
    q.last = y;
    return highHalf (y);
}

// skewedStep at a run's ends, where a half may hold no sample of the run:
// only the halves that do (firstOn, secondOn) keep the step's states. What
// the others give goes only into halves that hold no sample either.
[[gnu::always_inline]] Q57_WIDE_AVX inline __m128d skewedEdgeStep (SkewedSections& q, __m128d in, bool firstOn, bool secondOn) noexcept
{
    const __m256d s1 = q.s1, s2 = q.s2;
    const __m128d out = skewedStep (q, in);
    const int64_t keepFirst = firstOn ? 0 : -1, keepSecond = secondOn ? 0 : -1;
    const __m256d keep = _mm256_castsi256_pd (_mm256_set_epi64x (keepSecond, keepSecond, keepFirst, keepFirst));
    q.s1 = _mm256_blendv_pd (q.s1, s1, keep);
    q.s2 = _mm256_blendv_pd (q.s2, s2, keep);
    return out;
}

[[gnu::always_inline]] Q57_WIDE_AVX inline void storeSkewed (const SkewedSections& q, BiquadPair& first, BiquadPair& second) noexcept
{
    first.s1 = lowHalf (q.s1);
    first.s2 = lowHalf (q.s2);
    second.s1 = highHalf (q.s1);
    second.s2 = highHalf (q.s2);
}
} // namespace

// With the sections two by two a sample apart, a run's sample s passes the
// read sections on steps s and s + 1, the feedback and routing on step s + 2,
// the DC blocks and noise on s + 3, the write sections on s + 3 to s + 5 and
// the converters and the memory on s + 6: what a step reads from the memory
// may not be one of the (at most six) cells still to be written. Every read of
// a delay of 16 cells or more and 16 or more short of the ring lies clear of
// them (the widest read reaches 8 cells either side of its delay).
Q57_WIDE_AVX bool DelayCore::skewedReadsSafe (const Piece& piece) const noexcept
{
    if (! std::isfinite (outputOffset))
        return false;
    const double low = 16.0 + std::max (0.0, outputOffset);
    const double high = (double) ringSize - 16.0 + std::min (0.0, outputOffset);
    if (piece.tapDelaysA == nullptr)
        return tapDelayA >= low && tapDelayA <= high && tapDelayB >= low && tapDelayB <= high;
    // The requests themselves: inside the range, setTapDelays takes them as they are.
    const __m256d lows = _mm256_set1_pd (low), highs = _mm256_set1_pd (high);
    __m256d outside = _mm256_setzero_pd();
    int32_t i = 0;
    for (; i + 4 <= piece.count; i += 4)
        for (const double* delays : { piece.tapDelaysA, piece.tapDelaysB })
        {
            const __m256d d = _mm256_loadu_pd (delays + i);
            outside = _mm256_or_pd (outside, _mm256_or_pd (_mm256_cmp_pd (d, lows, _CMP_NGE_UQ), _mm256_cmp_pd (d, highs, _CMP_NLE_UQ)));
        }
    bool inside = _mm256_movemask_pd (outside) == 0;
    for (; i < piece.count; ++i)
        inside = inside && piece.tapDelaysA[i] >= low && piece.tapDelaysA[i] <= high && piece.tapDelaysB[i] >= low
                 && piece.tapDelaysB[i] <= high;
    return inside;
}

template <int Routing, bool Hardware>
Q57_WIDE_AVX void DelayCore::runPieceSkewed (const Piece& piece) noexcept
{
    const int32_t n = piece.count;

    BiquadPair& read0 = readSections.first;
    BiquadPair& read1 = readSections.set[0];
    BiquadPair& read2 = readSections.set[1];
    BiquadPair& read3 = readSections.set[2];
    BiquadPair& write0 = writeSections.set[0];
    BiquadPair& write1 = writeSections.set[1];
    BiquadPair& write2 = writeSections.set[2];
    BiquadPair& write3 = writeSections.fourth;
    BiquadPair& write4 = writeSections.fifth;
    SkewedSections readFront = skewed (read0, read1), readBack = skewed (read2, read3);
    SkewedSections writeFront = skewed (write0, write1), writeBack = skewed (write2, write3);
    __m128d w4a = write4.s1, w4b = write4.s2;

    RunStages<Routing, Hardware> stages (*this);
    ConverterRun<Hardware> converters (converterA, converterB);
    // The reads go by the clocks counted, the writes follow four samples behind.
    RunCells cells = runCells (piece);
    int32_t writing = writeIndex;
    double* const cellsA = memoryA.data();
    double* const cellsB = memoryB.data();
    const int32_t size = ringSize;
    double peak = limiterPeak, gain = limiterGain;
    double tA = tapA, tB = tapB, oA = outA, oB = outB;
    __m128d taps = _mm_set_pd (tB, tA), outs = _mm_set_pd (oB, oA);
    int32_t counter = clockCounter;
    const int32_t clockDivider = divider;
    const double e = extraWriteInput;
    double lastPeak = converterPeak;
    uint32_t clocks = 0; // bit b: the clock of the sample b steps back
    // The routed write input and the write sections' output of the samples a
    // step back.
    __m128d routed = _mm_setzero_pd(), chained = _mm_setzero_pd();

    // Step j: sample j's reads and first section, j - 1's second, j - 2's
    // third and fourth, tails and routing, j - 3's DC blocks, noise and first
    // write section, j - 4's second and third, j - 5's fourth and fifth, j -
    // 6's converters. Each step takes each sample only a short way, so the
    // chains of neighbouring steps overlap in the processor.
    auto step = [&](int32_t j, auto atEnds) __attribute__ ((target ("avx"), always_inline))
    {
        constexpr bool ends = decltype (atEnds)::value;
        auto inRun = [n] (int32_t s) noexcept { return s >= 0 && s < n; };

        bool clock = false;
        __m128d readIn = _mm_setzero_pd();
        if (! ends || j < n)
        {
            const __m128d gainLanes = _mm_set1_pd (limitedGain<Routing> (*this, peak, gain, tA, tB, oA, oB));
            storeLanes (_mm_mul_pd (outs, gainLanes), piece.outputsA[j], piece.outputsB[j]);

            if (piece.tapDelaysA != nullptr)
                setTapDelays (piece.tapDelaysA[j], piece.tapDelaysB[j]);

            if (++counter >= clockDivider)
            {
                counter = 0;
                clock = true;
                clockReads (cells, tA, tB, oA, oB);
                taps = _mm_set_pd (tB, tA);
                outs = _mm_set_pd (oB, oA);
                cells.next();
            }
            readIn = _mm_mul_pd (taps, gainLanes);
        }
        clocks = (clocks << 1) | (clock ? 1u : 0u);

        __m128d sections;
        if constexpr (ends)
        {
            const __m128d between = skewedEdgeStep (readFront, readIn, inRun (j), inRun (j - 1));
            sections = skewedEdgeStep (readBack, between, inRun (j - 1), inRun (j - 2));
        }
        else
        {
            sections = skewedStep (readBack, skewedStep (readFront, readIn));
        }

        const int32_t middle = j - 2, blocked = j - 3;
        __m128d w = _mm_setzero_pd();
        if (! ends || inRun (blocked))
            w = stages.blockedWriteInput (routed);
        if (! ends || inRun (middle))
            routed = stages.routedWriteInput (sections, piece.input[middle],
                                              piece.extraWriteInputs != nullptr ? piece.extraWriteInputs[middle] : e);

        __m128d back;
        if constexpr (ends)
        {
            const __m128d between = skewedEdgeStep (writeFront, w, inRun (blocked), inRun (j - 4));
            back = skewedEdgeStep (writeBack, between, inRun (j - 4), inRun (j - 5));
        }
        else
        {
            back = skewedStep (writeBack, skewedStep (writeFront, w));
        }

        const int32_t fifth = j - 5, last = j - 6;
        const __m128d converting = chained;
        if (! ends || inRun (fifth))
            chained = write4.processWith (back, w4a, w4b);
        if (! ends || inRun (last))
        {
            const __m128d stored = stages.convert (converters, converting, lastPeak);
            piece.converterPeaks[last] = lastPeak;
            if ((clocks & 64u) != 0)
            {
                double storedA, storedB;
                storeLanes (stored, storedA, storedB);
                cellsA[writing] = storedA;
                cellsB[writing] = storedB;
                writing = writing + 1 < size ? writing + 1 : 0;
            }
        }
    };

    for (int32_t j = 0; j < std::min (n, 6); ++j)
        step (j, std::true_type {});
    for (int32_t j = 6; j < n; ++j)
        step (j, std::false_type {});
    for (int32_t j = n; j < n + 6; ++j)
        step (j, std::true_type {});

    storeSkewed (readFront, read0, read1);
    storeSkewed (readBack, read2, read3);
    storeSkewed (writeFront, write0, write1);
    storeSkewed (writeBack, write2, write3);
    write4.s1 = w4a, write4.s2 = w4b;
    stages.store (*this);
    converters.store (converterA, converterB);
    limiterPeak = peak;
    limiterGain = gain;
    clockCounter = counter;
    writeIndex = writing;
    tapA = tA;
    tapB = tB;
    outA = oA;
    outB = oB;
    if (piece.extraWriteInputs != nullptr)
        extraWriteInput = piece.extraWriteInputs[n - 1];
    converterPeak = lastPeak;
}
#endif

template <int Routing, bool Hardware>
void DelayCore::runPieceChosen (const Piece& piece) noexcept
{
#if Q57_HAS_WIDE_AVX
    if (widepaths::avx())
    {
        if (skewedReadsSafe (piece))
            runPieceSkewed<Routing, Hardware> (piece);
        else
            runPieceWide<Routing, Hardware> (piece);
        return;
    }
#endif
    runPiece<Routing, Hardware> (piece);
}

void DelayCore::preloadMemory (const double* samples, int32_t count, int32_t length) noexcept
{
    if (memoryA.empty())
        return;
    const int32_t e = std::max<int32_t> (16, std::min (length, ringSize));
    const int32_t copy = samples != nullptr ? std::max<int32_t> (0, std::min (e, count)) : 0;
    int32_t idx = wrapIndex ((int64_t) writeIndex - e, ringSize);
    for (int32_t i = 0; i < e; ++i)
    {
        const double v = i < copy ? samples[i] : 0.0;
        memoryA[(size_t) idx] = v;
        memoryB[(size_t) idx] = v;
        idx = idx + 1 < ringSize ? idx + 1 : 0;
    }
    playhead = 0.0;
}

//==============================================================================
namespace clockcurve
{
const std::array<double, 22> kCurve {
    1.0, 1.0431211498973307, 1.1016427104722792, 1.1745379876796713, 1.2679671457905546, 1.3747433264887063,
    1.4969199178644763, 1.6273100616016427, 1.7535934291581108, 1.879876796714579, 2.0,
    0.3542094455852185, 0.4965465745753224, 0.6492235626283354, 0.8189469414657646, 0.9965776865160857,
    1.139584350052024, 1.261498138595349, 1.2830390143737165, 1.2628336755646818, 1.231262833675565,
    1.1704312114989723
};

double solve (const std::array<double, 22>& c, double wanted) noexcept
{
    if (! (wanted > c[0]))
        return c[11] > 0.0 ? (wanted - c[0]) / c[11] : 0.0;
    if (wanted >= c[10])
        return 1.0;

    int k = 0;
    while (k < 9 && c[(size_t) k + 1] < wanted)
        ++k;
    double lo = 0.1 * k, hi = 0.1 * (k + 1);
    const double y0 = c[(size_t) k], y1 = c[(size_t) k + 1];
    double x = y1 > y0 ? lo + (wanted - y0) / (y1 - y0) * 0.1 : lo;

    for (int step = 0; step < 12; ++step)
    {
        double value, slope;
        hermite (c, k, (x - 0.1 * k) / 0.1, value, slope);
        const double error = value - wanted;
        if (error > 0.0)
            hi = x;
        else
            lo = x;
        double next = slope > 0.0 ? x - error / slope : 0.5 * (lo + hi);
        if (! (next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (next == x)
            break;
        x = next;
    }
    return x;
}
} // namespace clockcurve

//==============================================================================
void ClockStampSearch::prepare()
{
    curve = clockcurve::kCurve;
    if ((int32_t) stamps.size() != kRingSize)
        stamps.assign ((size_t) kRingSize, 0.0);
    ringSize = kRingSize;
    restart();
}

void ClockStampSearch::restart() noexcept
{
    writeIndex = 0;
    validCount = 0;
    timeNow = 0.0;
    period = 1.0;
    hints = {};
}

double ClockStampSearch::findReadPosition (bool tapB, double x) noexcept
{
    // The walk from the hint, each age worked out once (ageOf depends on the
    // stamps alone): ageLo is ageOf (lo), ageNext ageOf (lo + 1).
    const int32_t top = ringSize - 2;
    int32_t lo = std::clamp (hints[tapB ? 1 : 0], 0, top);
    double ageLo = 0.0, ageNext = 0.0;
    auto walk = [&] (auto age) {
        int steps = 0;
        ageLo = age (lo);
        while (steps < 8 && lo > 0 && x < ageLo)
        {
            --lo;
            ++steps;
            ageLo = age (lo);
        }
        ageNext = age (lo + 1);
        while (steps < 8 && lo < top && x >= ageNext)
        {
            ++lo;
            ++steps;
            ageLo = ageNext;
            ageNext = age (lo + 1);
        }
    };
    if (lo + 9 < validCount)
    {
        // The walk reaches lo + 9 at most: every age it reads is of a stamp
        // held, ageOf's first case, read here without its other cases.
        walk ([this] (int32_t j) { return heldAgeOf (j); });
    }
    else
    {
        walk ([this] (int32_t j) { return ageOf (j); });
    }

    const bool settled = (ageLo <= x || lo == 0) && (x < ageNext || lo == top);
    if (! settled)
    {
        int32_t a = 0, b = top;
        if (x < ageOf (0))
            b = 0;
        while (a < b)
        {
            const int32_t mid = a + (b - a + 1) / 2;
            if (ageOf (mid) <= x)
                a = mid;
            else
                b = mid - 1;
        }
        lo = a;
        ageLo = ageOf (lo);
        ageNext = ageOf (lo + 1);
    }

    hints[tapB ? 1 : 0] = lo;
    const double a0 = ageLo, a1 = ageNext;
    if (! (a1 - a0 > 0.0))
        return (double) lo;
    return (double) lo + std::clamp ((x - a0) / (a1 - a0), 0.0, 1.0);
}
