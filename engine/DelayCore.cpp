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

double ClockStampSearch::ageOf (int32_t j) const noexcept
{
    if (validCount <= 0)
        return (double) j * period;
    if (j < validCount)
        return heldAgeOf (j);
    return (double) (j - validCount + 1) * period + ageOf (validCount - 1);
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
