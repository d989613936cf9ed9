#include "engine/OutputStage.h"

#include "engine/EchoInput.h"
#include "engine/EngineMath.h"
#include "engine/FilterCoefficients.h"
#include "engine/Publication.h"
#include "engine/Tapers.h"
#include "engine/WidePaths.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <immintrin.h>

using enginemath::finiteOrZero;
using enginemath::finiteOrZeroQuad;
using enginemath::kInternalRate;
using enginemath::stepToward;

namespace
{
constexpr double kMasterScale = 50.0 / 91.0;
constexpr double kSaturationCeiling = 0.6309573444801932;
constexpr double kSaturationMakeUp = 0.8820539496088724;
constexpr double kBypassMixGain = 1.7741935483870968;

// Clipper constants: before the master gain, after it.
constexpr double kPreMasterCeiling = 2.5;
constexpr double kPreMasterKnee = 0.08;
constexpr double kPostMasterCeiling = 1.3736263736263736;
constexpr double kPostMasterKnee = 0.04395604395604396;

// The first and second stage of each channel's Modern saturation at rest.
constexpr double kFirstStageDrive = 0.04;
constexpr double kSecondStageDrive = 0.075;

// The output noise of Hardware, as a difference of two uniform draws: its
// spectral density at each rate, scaled by the draws' standard deviation.
constexpr double kUniformDifferenceDeviation = 0.408;
constexpr double kInternalNoiseDensity = 1.12e-8;
constexpr double kHostNoiseDensity = 9e-9;

// DC blocker corners: the output mixes, the bypass input mix.
constexpr double kOutputDcCornerHz = 1.6;
constexpr double kBypassDcCornerHz = 3.4;

// The outputs never leave [-2, 2].
constexpr double kOutputLimit = 2.0;

// Fixed seeds: two runs of the same material give the same noise.
constexpr juce::int64 kNoiseSeedInternalA = 0x51a7e011;
constexpr juce::int64 kNoiseSeedInternalB = 0x51a7e012;
constexpr juce::int64 kNoiseSeedHostA = 0x51a7e013;
constexpr juce::int64 kNoiseSeedHostB = 0x51a7e014;

double noiseAmplitudeFor (double rate, double density) noexcept
{
    return std::sqrt (0.5 * rate) * density / kUniformDifferenceDeviation;
}

double dcPoleFor (double cornerHz, double rate) noexcept
{
    return std::exp (-juce::MathConstants<double>::twoPi * cornerHz / rate);
}

double soft (double w) noexcept
{
    const double a = std::abs (w);
    if (a <= 1.0)
        return w;
    return std::copysign (1.0 + std::tanh (a - 1.0), w);
}

// The cubic at the heart of the saturation, applied three times:
// 1.5 z (1 - z^2 / 3), as z (1.5 - 0.5 z^2) without a division.
double cubicShaper (double z) noexcept
{
    return z * (1.5 - 0.5 * (z * z));
}

double saturate (double u) noexcept
{
    if (u < -1.0)
        return -kSaturationCeiling;
    return kSaturationCeiling * cubicShaper (cubicShaper (cubicShaper (std::min (u, 1.0))));
}

// saturate for a left and a right value in the two lanes of one SSE2
// register, each lane worked out with the same operations in the same order.
__m128d saturatePair (__m128d u) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    auto shaper = [] (__m128d z) {
        return _mm_mul_pd (z, _mm_sub_pd (_mm_set1_pd (1.5), _mm_mul_pd (_mm_set1_pd (0.5), _mm_mul_pd (z, z))));
    };
    // std::min (u, 1.0): u unless 1 < u (a NaN stays).
    const __m128d shaped = _mm_mul_pd (_mm_set1_pd (kSaturationCeiling), shaper (shaper (shaper (_mm_min_pd (one, u)))));
    const __m128d below = _mm_cmplt_pd (u, _mm_set1_pd (-1.0));
    return _mm_or_pd (_mm_and_pd (below, _mm_set1_pd (-kSaturationCeiling)), _mm_andnot_pd (below, shaped));
}
} // namespace

namespace
{
// soft of both lanes: where both are within -1 to 1, the values themselves
// (soft returns w there); else soft of each.
__m128d softPair (__m128d w) noexcept
{
    const __m128d inside = _mm_cmple_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), w), _mm_set1_pd (1.0));
    if (_mm_movemask_pd (inside) == 3) [[likely]]
        return w;
    double l, r;
    storeLanes (w, l, r);
    return _mm_set_pd (soft (r), soft (l));
}

// The Modern colouring with its drives at rest, both channels of a group in
// the lanes: modernPair's operations in its order, with the factors that
// hold for a piece formed once (each the same product modernPair forms).
struct ModernColouring
{
    __m128d scale, first, firstKeep, second, secondKeep;

    ModernColouring (double masterGain, __m128d firstDrives, __m128d secondDrives) noexcept
        : scale (_mm_set1_pd (masterGain)),
          first (firstDrives),
          firstKeep (_mm_sub_pd (_mm_set1_pd (1.0), firstDrives)),
          second (secondDrives),
          secondKeep (_mm_sub_pd (_mm_set1_pd (1.0), secondDrives))
    {
    }

    __m128d operator() (__m128d x) const noexcept
    {
        const __m128d o = softPair (_mm_mul_pd (_mm_mul_pd (x, scale), _mm_set1_pd (kMasterScale)));
        const __m128d q1 = _mm_add_pd (_mm_mul_pd (firstKeep, o), saturatePair (_mm_mul_pd (first, o)));
        const __m128d q2 = _mm_add_pd (_mm_mul_pd (secondKeep, q1), saturatePair (_mm_mul_pd (second, q1)));
        return _mm_mul_pd (q2, _mm_set1_pd (kSaturationMakeUp));
    }
};
} // namespace

namespace
{
[[gnu::always_inline]] Q57_WIDE_AVX inline __m256d shaper (__m256d z) noexcept
{
    return _mm256_mul_pd (z, _mm256_sub_pd (_mm256_set1_pd (1.5), _mm256_mul_pd (_mm256_set1_pd (0.5), _mm256_mul_pd (z, z))));
}

// saturatePair in four lanes, the same operations in each.
[[gnu::always_inline]] Q57_WIDE_AVX inline __m256d saturateQuad (__m256d u) noexcept
{
    const __m256d shaped = _mm256_mul_pd (_mm256_set1_pd (kSaturationCeiling),
                                          shaper (shaper (shaper (_mm256_min_pd (_mm256_set1_pd (1.0), u)))));
    const __m256d below = _mm256_cmp_pd (u, _mm256_set1_pd (-1.0), _CMP_LT_OS);
    return _mm256_or_pd (_mm256_and_pd (below, _mm256_set1_pd (-kSaturationCeiling)), _mm256_andnot_pd (below, shaped));
}

[[gnu::always_inline]] Q57_WIDE_AVX inline __m256d bothHalves (__m128d x) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (x), x, 1);
}

// The AVX form's Modern colouring of a stretch's held mix, two samples in
// each 256-bit register: colouring of each sample into l and r, its
// operations in its order on every lane.
Q57_WIDE_AVX void modernHeld (const ModernColouring& colouring, const __m128d* held, double* l, double* r, int count) noexcept
{
    const __m256d scale = bothHalves (colouring.scale), first = bothHalves (colouring.first);
    const __m256d firstKeep = bothHalves (colouring.firstKeep), second = bothHalves (colouring.second);
    const __m256d secondKeep = bothHalves (colouring.secondKeep);
    int j = 0;
    for (; j + 2 <= count; j += 2)
    {
        const __m256d v = _mm256_loadu_pd (reinterpret_cast<const double*> (held + j));
        __m256d o = _mm256_mul_pd (_mm256_mul_pd (v, scale), _mm256_set1_pd (kMasterScale));
        const __m256d inside = _mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), o), _mm256_set1_pd (1.0), _CMP_LE_OS);
        if (_mm256_movemask_pd (inside) != 15) [[unlikely]]
            o = _mm256_insertf128_pd (_mm256_castpd128_pd256 (softPair (_mm256_castpd256_pd128 (o))),
                                      softPair (_mm256_extractf128_pd (o, 1)), 1);
        const __m256d q1 = _mm256_add_pd (_mm256_mul_pd (firstKeep, o), saturateQuad (_mm256_mul_pd (first, o)));
        const __m256d q2 = _mm256_add_pd (_mm256_mul_pd (secondKeep, q1), saturateQuad (_mm256_mul_pd (second, q1)));
        const __m256d coloured = _mm256_mul_pd (q2, _mm256_set1_pd (kSaturationMakeUp));
        const __m128d a = _mm256_castpd256_pd128 (coloured), b = _mm256_extractf128_pd (coloured, 1);
        _mm_storeu_pd (l + j, _mm_unpacklo_pd (a, b));
        _mm_storeu_pd (r + j, _mm_unpackhi_pd (a, b));
    }
    for (; j < count; ++j)
        storeLanes (colouring (held[j]), l[j], r[j]);
}
} // namespace

//==============================================================================
void DelayOutputFilters::load (const double* coefficientBlock) noexcept
{
    block = coefficientBlock;
    cascade[0].load (block + filterblock::kSectionY);
    for (int i = 0; i < 3; ++i)
        cascade[(size_t) i + 1].load (block + filterblock::setOffset (0) + i * filterblock::kSectionLength);
    noiseUnit = noiseAmplitudeFor (kInternalRate, kInternalNoiseDensity) * (1.0 / 4294967296.0);
}

void DelayOutputFilters::reset() noexcept
{
    loadedSet = -1;
    clearStates();
    noiseA.setSeed (kNoiseSeedInternalA);
    noiseB.setSeed (kNoiseSeedInternalB);
}

void DelayOutputFilters::clearStates() noexcept
{
    for (auto& s : cascade)
        s.clearState();
}

bool DelayOutputFilters::selectMultiply (int32_t multiply) noexcept
{
    const int32_t m = std::clamp<int32_t> (multiply, 1, 8);
    if (m == loadedSet)
        return false;

    loadedSet = m;
    const double* set = block + filterblock::setOffset (filterblock::setIndexFor (m));
    for (int i = 0; i < 3; ++i)
        cascade[(size_t) i + 1].load (set + i * filterblock::kSectionLength);
    return true;
}

namespace
{
// Two NoiseRuns side by side, generator A's draws in the low lanes and B's in
// the high: a pair of triangularUnits at once. Each word is the NoiseRun's
// word with its top bit flipped. The step keeps the flip (a is odd, so
// (w + 2^63) a + c = w a + c + 2^63 modulo 2^64), and the flipped upper half
// read as a signed integer is the draw minus 2^31. The difference of two
// such values is the draws' difference, exact in double precision (below
// 2^32 in magnitude; equal draws give +0, as the integer 0 does).
class NoisePairRun
{
public:
    NoisePairRun (const enginemath::NoiseGenerator& a, const enginemath::NoiseGenerator& b) noexcept
        : wordA (((uint64_t) a.getSeed() << 16) ^ kFlip),
          wordB (((uint64_t) b.getSeed() << 16) ^ kFlip)
    {
    }

    // { A's triangularUnits, B's triangularUnits }.
    [[gnu::always_inline]] __m128d triangularUnits() noexcept
    {
        const __m128i upper = draws();
        return _mm_sub_pd (_mm_cvtepi32_pd (upper), _mm_cvtepi32_pd (_mm_shuffle_epi32 (upper, _MM_SHUFFLE (3, 2, 3, 2))));
    }

    // The same, the four conversions in one AVX instruction.
    [[gnu::always_inline]] Q57_WIDE_AVX __m128d wideTriangularUnits() noexcept
    {
        const __m256d converted = _mm256_cvtepi32_pd (draws());
        return _mm_sub_pd (_mm256_castpd256_pd128 (converted), _mm256_extractf128_pd (converted, 1));
    }

    // Two samples' pairs, { A's, B's } of the first in the low half and of
    // the second in the high: triangularUnits twice, in the same order.
    [[gnu::always_inline]] Q57_WIDE_AVX __m256d triangularUnitsTwice() noexcept
    {
        const __m128 first = _mm_castsi128_ps (draws()), second = _mm_castsi128_ps (draws());
        const __m128i earlier = _mm_castps_si128 (_mm_shuffle_ps (first, second, _MM_SHUFFLE (1, 0, 1, 0)));
        const __m128i later = _mm_castps_si128 (_mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 2, 3, 2)));
        return _mm256_sub_pd (_mm256_cvtepi32_pd (earlier), _mm256_cvtepi32_pd (later));
    }

    void store (enginemath::NoiseGenerator& a, enginemath::NoiseGenerator& b) const noexcept
    {
        a.setSeed ((int64_t) ((wordA ^ kFlip) >> 16));
        b.setSeed ((int64_t) ((wordB ^ kFlip) >> 16));
    }

private:
    static constexpr uint64_t kFlip = 1ULL << 63;

    static constexpr uint64_t kFactor = 0x5deece66dULL, kIncrement = 11ULL << 16;
    // Two steps at once: w a^2 + c (a + 1), modulo 2^64.
    static constexpr uint64_t kFactorTwice = kFactor * kFactor, kIncrementTwice = kIncrement * (kFactor + 1);

    // The upper halves of the next two words of each: A's first, B's first,
    // A's second, B's second.
    [[gnu::always_inline]] __m128i draws() noexcept
    {
        const uint64_t firstA = wordA * kFactor + kIncrement, firstB = wordB * kFactor + kIncrement;
        wordA = wordA * kFactorTwice + kIncrementTwice;
        wordB = wordB * kFactorTwice + kIncrementTwice;
        const __m128 first = _mm_castsi128_ps (_mm_set_epi64x ((int64_t) firstB, (int64_t) firstA));
        const __m128 second = _mm_castsi128_ps (_mm_set_epi64x ((int64_t) wordB, (int64_t) wordA));
        return _mm_castps_si128 (_mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    uint64_t wordA, wordB;
};

// The output filters' state for a stretch in locals (as members they would
// be stored and loaded again around every sample).
struct FilterLocals
{
    std::array<BiquadPair, 4>& cascade;
    __m128d s1[4], s2[4];

    explicit FilterLocals (std::array<BiquadPair, 4>& c) noexcept
        : cascade (c)
    {
        for (size_t k = 0; k < 4; ++k)
        {
            s1[k] = c[k].s1;
            s2[k] = c[k].s2;
        }
    }

    void store() const noexcept
    {
        for (size_t k = 0; k < 4; ++k)
        {
            cascade[k].s1 = s1[k];
            cascade[k].s2 = s2[k];
        }
    }

    [[gnu::always_inline]] __m128d section (size_t k, __m128d x) noexcept { return cascade[k].processWith (x, s1[k], s2[k]); }
};

// DelayOutputFilters::process of sample i: each lane with its operations in
// its order, the draws in the generators' order.
template <bool hardware>
[[gnu::always_inline]] inline __m128d filterSample (FilterLocals& f, NoisePairRun& noise, __m128d unit, const double* a,
                                                    const double* b, const double* voice, int32_t i) noexcept
{
    __m128d y = f.section (0, _mm_add_pd (_mm_set_pd (b[i], a[i]), _mm_set1_pd (voice[i])));
    if constexpr (hardware)
        y = _mm_add_pd (y, _mm_mul_pd (unit, noise.triangularUnits()));
    y = f.section (1, y);
    y = f.section (2, y);
    return f.section (3, y);
}

template <bool hardware>
void filterPiece (std::array<BiquadPair, 4>& cascade, enginemath::NoiseGenerator& noiseA, enginemath::NoiseGenerator& noiseB,
                  double noiseUnit, const double* a, const double* b, const double* voice, int32_t count, double factorA,
                  double factorB, double* outA, double* outB) noexcept
{
    FilterLocals f (cascade);
    NoisePairRun noise (noiseA, noiseB);
    const __m128d unit = _mm_set1_pd (noiseUnit);
    const __m128d factors = _mm_set_pd (factorB, factorA);
    for (int32_t i = 0; i < count; ++i)
        storeLanes (_mm_mul_pd (filterSample<hardware> (f, noise, unit, a, b, voice, i), factors), outA[i], outB[i]);
    f.store();
    if constexpr (hardware)
        noise.store (noiseA, noiseB);
}

// The four sections of the cascade as two pairs of sections in AVX
// registers: sections 0 and 1 in one (0 in the low half on sample t, 1 in
// the high half on sample t - 1), sections 2 and 3 in the other (on t - 2 and
// t - 3). Each half does its section's operations on its sample, and each
// section takes its samples in order, so every value, state and draw is
// what filterSample gives; the first three samples fill the skew and the last
// three drain it with the sections one at a time.
struct SectionPairs
{
    __m256d b0, b1, b2, a1, a2;

    Q57_WIDE_AVX SectionPairs (const BiquadPair& low, const BiquadPair& high) noexcept
        : b0 (_mm256_set_pd (high.b0, high.b0, low.b0, low.b0)),
          b1 (_mm256_set_pd (high.b1, high.b1, low.b1, low.b1)),
          b2 (_mm256_set_pd (high.b2, high.b2, low.b2, low.b2)),
          a1 (_mm256_set_pd (high.a1, high.a1, low.a1, low.a1)),
          a2 (_mm256_set_pd (high.a2, high.a2, low.a2, low.a2))
    {
    }

    // BiquadPair::processWith in each half.
    [[gnu::always_inline]] Q57_WIDE_AVX __m256d process (__m256d x, __m256d& s1, __m256d& s2) const noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), s1);
        s1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), s2);
        s2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        return y;
    }
};

[[gnu::always_inline]] Q57_WIDE_AVX inline __m256d halves (__m128d low, __m128d high) noexcept
{
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
}

template <bool hardware>
Q57_WIDE_AVX void wideFilterPiece (std::array<BiquadPair, 4>& cascade, enginemath::NoiseGenerator& noiseA,
                                   enginemath::NoiseGenerator& noiseB, double noiseUnit, const double* a, const double* b,
                                   const double* voice, int32_t count, double factorA, double factorB, double* outA,
                                   double* outB) noexcept
{
    FilterLocals f (cascade);
    NoisePairRun noise (noiseA, noiseB);
    const __m128d unit = _mm_set1_pd (noiseUnit);
    const __m128d factors = _mm_set_pd (factorB, factorA);
    auto put = [&] (int32_t i, __m128d y) Q57_WIDE_AVX { storeLanes (_mm_mul_pd (y, factors), outA[i], outB[i]); };
    if (count < 4)
    {
        for (int32_t i = 0; i < count; ++i)
            put (i, filterSample<hardware> (f, noise, unit, a, b, voice, i));
    }
    else
    {
        auto input = [&] (int32_t i) Q57_WIDE_AVX { return _mm_add_pd (_mm_set_pd (b[i], a[i]), _mm_set1_pd (voice[i])); };
        auto noisy = [&] (__m128d y) Q57_WIDE_AVX {
            if constexpr (hardware)
                return _mm_add_pd (y, _mm_mul_pd (unit, noise.wideTriangularUnits()));
            else
                return y;
        };
        // Section 0 three samples ahead of section 3.
        const __m128d first0 = noisy (f.section (0, input (0)));
        const __m128d first1 = noisy (f.section (0, input (1)));
        const __m128d second0 = f.section (1, first0);
        __m128d ahead = noisy (f.section (0, input (2))); // section 0's output of the sample before
        const __m128d second1 = f.section (1, first1);
        const __m128d third0 = f.section (2, second0);

        const SectionPairs front (cascade[0], cascade[1]), back (cascade[2], cascade[3]);
        __m256d frontS1 = halves (f.s1[0], f.s1[1]), frontS2 = halves (f.s2[0], f.s2[1]);
        __m256d backS1 = halves (f.s1[2], f.s1[3]), backS2 = halves (f.s2[2], f.s2[3]);
        __m256d backIn = halves (second1, third0);
        for (int32_t t = 3; t < count; ++t)
        {
            const __m256d frontOut = front.process (halves (input (t), ahead), frontS1, frontS2);
            const __m256d backOut = back.process (backIn, backS1, backS2);
            put (t - 3, _mm256_extractf128_pd (backOut, 1));
            ahead = noisy (_mm256_castpd256_pd128 (frontOut));
            backIn = _mm256_permute2f128_pd (frontOut, backOut, 0x21);
        }
        f.s1[0] = _mm256_castpd256_pd128 (frontS1);
        f.s1[1] = _mm256_extractf128_pd (frontS1, 1);
        f.s2[0] = _mm256_castpd256_pd128 (frontS2);
        f.s2[1] = _mm256_extractf128_pd (frontS2, 1);
        f.s1[2] = _mm256_castpd256_pd128 (backS1);
        f.s1[3] = _mm256_extractf128_pd (backS1, 1);
        f.s2[2] = _mm256_castpd256_pd128 (backS2);
        f.s2[3] = _mm256_extractf128_pd (backS2, 1);

        // Sections 1 to 3 finish the last samples.
        const __m128d second = _mm256_castpd256_pd128 (backIn), third = _mm256_extractf128_pd (backIn, 1);
        const __m128d lastSecond = f.section (1, ahead);
        const __m128d thirdNext = f.section (2, second);
        put (count - 3, f.section (3, third));
        const __m128d lastThird = f.section (2, lastSecond);
        put (count - 2, f.section (3, thirdNext));
        put (count - 1, f.section (3, lastThird));
    }
    f.store();
    if constexpr (hardware)
        noise.store (noiseA, noiseB);
}
} // namespace

void DelayOutputFilters::processPiece (const double* a, const double* b, const double* voice, int32_t count, bool hardware,
                                       double factorA, double factorB, double* outA, double* outB) noexcept
{
    auto piece = hardware ? &filterPiece<true> : &filterPiece<false>;
    if (widepaths::avx())
        piece = hardware ? &wideFilterPiece<true> : &wideFilterPiece<false>;
    piece (cascade, noiseA, noiseB, noiseUnit, a, b, voice, count, factorA, factorB, outA, outB);
}

const std::array<BiquadSection, 4>& DelayOutputFilters::view (int lane) const noexcept
{
    auto& sections = views[lane];
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& pair = cascade[k];
        auto& s = sections[k];
        s.b0 = pair.b0;
        s.b1 = pair.b1;
        s.b2 = pair.b2;
        s.a1 = pair.a1;
        s.a2 = pair.a2;
        double low = 0.0, high = 0.0;
        storeLanes (pair.s1, low, high);
        s.s1 = lane == 0 ? low : high;
        storeLanes (pair.s2, low, high);
        s.s2 = lane == 0 ? low : high;
    }
    return sections;
}

//==============================================================================
void OutputResampling::SampleRing::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0);
    writeIndex = readIndex = fill = 0;
}

void OutputResampling::SampleRing::push (double value) noexcept
{
    const auto size = (int32_t) samples.size();
    if (size == 0)
        return;
    samples[(size_t) writeIndex] = value;
    writeIndex = writeIndex + 1 < size ? writeIndex + 1 : 0;
    if (fill == size)
        readIndex = readIndex + 1 < size ? readIndex + 1 : 0; // full: the oldest sample is dropped
    else
        ++fill;
}

// Pushes one by one write the values in order from the write index on,
// wrapping; the fill grows to the size, and a full ring reads from where it
// writes next (each push of a full ring moves both on by one).
void OutputResampling::SampleRing::pushBlock (const double* values, int32_t count) noexcept
{
    const auto size = (int32_t) samples.size();
    if (size == 0 || count <= 0)
        return;
    if (count > size)
    {
        // Only the last size values stay; the write index lands where the
        // pushes of the dropped ones would have left it.
        writeIndex = (int32_t) (((int64_t) writeIndex + (count - size)) % size);
        fill = std::min (fill + (count - size), size);
        values += count - size;
        count = size;
    }
    const int32_t firstPart = std::min (count, size - writeIndex);
    std::copy (values, values + firstPart, samples.begin() + writeIndex);
    std::copy (values + firstPart, values + count, samples.begin());
    writeIndex = writeIndex + count < size ? writeIndex + count : writeIndex + count - size;
    fill = std::min (fill + count, size);
    if (fill == size)
        readIndex = writeIndex;
}

double OutputResampling::SampleRing::pop() noexcept
{
    if (fill <= 0)
        return 0.0;
    const double value = samples[(size_t) readIndex];
    readIndex = readIndex + 1 < (int32_t) samples.size() ? readIndex + 1 : 0;
    --fill;
    return value;
}

void OutputResampling::SampleRing::popBlock (double* values, int32_t count) noexcept
{
    const int32_t taken = std::clamp (count, 0, fill);
    if (taken > 0)
    {
        const auto size = (int32_t) samples.size();
        const int32_t firstPart = std::min (taken, size - readIndex);
        std::copy (samples.begin() + readIndex, samples.begin() + readIndex + firstPart, values);
        std::copy (samples.begin(), samples.begin() + (taken - firstPart), values + firstPart);
        readIndex = readIndex + taken < size ? readIndex + taken : readIndex + taken - size;
        fill -= taken;
    }
    std::fill (values + taken, values + std::max (taken, count), 0.0);
}

void OutputResampling::prepare (double hostRate, int32_t internalCapacity, int32_t blockLength)
{
    resamplerOutA.design (kInternalRate, hostRate, internalCapacity);
    resamplerOutB.design (kInternalRate, hostRate, internalCapacity);
    internalOutA.assign ((size_t) internalCapacity, 0.0);
    internalOutB.assign ((size_t) internalCapacity, 0.0);
    hostOutA.assign ((size_t) blockLength + 16, 0.0);
    hostOutB.assign ((size_t) blockLength + 16, 0.0);
    // Four blocks and some: the rings absorb the resamplers' uneven output.
    ringA.allocate ((size_t) (4 * blockLength + 64));
    ringB.allocate ((size_t) (4 * blockLength + 64));
}

void OutputResampling::reset() noexcept
{
    resamplerOutA.clear();
    resamplerOutB.clear();
    ringA.clear();
    ringB.clear();
}

void OutputResampling::resample (int32_t from, int32_t count, double offset) noexcept
{
    if (count <= 0)
        return;
    resamplerOutA.readOffset = offset;
    resamplerOutB.readOffset = offset;

    // Both taps in one pass while their resamplers are in step (the usual
    // case: the same design, the same reads); each its own pass otherwise.
    int32_t producedA = 0, producedB = 0;
    SincResampler::processPair (resamplerOutA, resamplerOutB, internalOutA.data() + from, internalOutB.data() + from, count,
                                hostOutA.data(), hostOutB.data(), (int32_t) std::min (hostOutA.size(), hostOutB.size()),
                                producedA, producedB);
    ringA.pushBlock (hostOutA.data(), producedA);
    ringB.pushBlock (hostOutB.data(), producedB);
}

//==============================================================================
void OutputStage::prepare (double hostRate, int32_t blockLength)
{
    echoRightScratch.assign ((size_t) std::max<int32_t> (1, blockLength), 0.0);
    for (size_t i = 0; i < clippers.size(); ++i)
    {
        if (i % 4 < 2)
            clippers[i].configure (kPreMasterCeiling, kPreMasterKnee);
        else
            clippers[i].configure (kPostMasterCeiling, kPostMasterKnee);
    }
    for (auto& t : transformers)
        t.configure (hostRate);
    noiseAmplitude = noiseAmplitudeFor (hostRate, kHostNoiseDensity);
    dcPoleOutput = dcPoleFor (kOutputDcCornerHz, hostRate);
    dcPoleBypass = dcPoleFor (kBypassDcCornerHz, hostRate);
}

void OutputStage::reset (const EngineParams& p) noexcept
{
    for (auto& t : transformers)
        t.reset();
    for (auto& c : clippers)
        c.reset();

    colour = p.emulation == 1 ? 0.0 : 1.0;
    sidechainFadePrimed = false;
    muteGainA = muteGainB = 1.0;
    echoFadePrimed = false;
    bypassFade = p.delayBypass ? 1.0 : 0.0;
    for (auto* dc : { &dcMainLeft, &dcMainRight, &dcEchoLeft, &dcEchoRight, &dcBypassMix })
        dc->clear();
    for (size_t i = 0; i < saturation.size(); ++i)
    {
        const double drive = i % 2 == 0 ? kFirstStageDrive : kSecondStageDrive;
        saturation[i] = { drive, drive, 0.0 };
    }
    noiseA.setSeed (kNoiseSeedHostA);
    noiseB.setSeed (kNoiseSeedHostB);
}

void OutputStage::takeLatch (const EngineParams& p) noexcept
{
    colour = p.emulation == 1 ? 0.0 : 1.0;
    phaseRampIn = p.phaseIn ? 1.0 : 0.0;
}

namespace
{
double limitOutput (double q) noexcept
{
    if (! (q >= -kOutputLimit))
        q = std::isnan (q) ? 0.0 : -kOutputLimit;
    return std::min (q, kOutputLimit);
}
} // namespace

// One channel of the colouring chain. group 0 main, 1 echo; channel 0 left, 1 right.
double OutputStage::chain (double x, int group, int channel, double masterGain) noexcept
{
    double q = colourStage (x, group, channel, masterGain);
    auto& transformer = transformers[(size_t) group];
    if (channel == 0)
        transformer.processLeft (q);
    else
        transformer.processRight (q);
    return limitOutput (q);
}

void OutputStage::colourPair (double left, double right, int group, double masterGain, double& outLeft, double& outRight) noexcept
{
    if (colour == 0.0)
        modernPair (left, right, group, masterGain, outLeft, outRight);
    else
    {
        outLeft = colourStage (left, group, 0, masterGain);
        outRight = colourStage (right, group, 1, masterGain);
    }
}

void OutputStage::chainPair (double left, double right, int group, double masterGain, double& outLeft, double& outRight) noexcept
{
    double l, r;
    colourPair (left, right, group, masterGain, l, r);
    transformers[(size_t) group].processPair (l, r);
    outLeft = limitOutput (l);
    outRight = limitOutput (r);
}

// colourStage of both channels without coloration: the saturation of the
// left and the right channel side by side.
inline void OutputStage::modernPair (double left, double right, int group, double masterGain, double& outLeft,
                                     double& outRight) noexcept
{
    const __m128d o = _mm_set_pd (soft (right * masterGain * kMasterScale), soft (left * masterGain * kMasterScale));
    double drives[4];
    for (size_t i = 0; i < 4; ++i)
    {
        auto& s = saturation[(size_t) group * 4 + i];
        if (! drivesAtRest)
            s.drive = stepToward (s.drive, s.targetDrive, s.step);
        drives[i] = s.drive;
    }
    auto stage = [] (__m128d w, __m128d k) {
        return _mm_add_pd (_mm_mul_pd (_mm_sub_pd (_mm_set1_pd (1.0), k), w), saturatePair (_mm_mul_pd (k, w)));
    };
    const __m128d q = stage (stage (o, _mm_set_pd (drives[2], drives[0])), _mm_set_pd (drives[3], drives[1]));
    storeLanes (_mm_mul_pd (q, _mm_set1_pd (kSaturationMakeUp)), outLeft, outRight);
}

inline double OutputStage::colourStage (double x, int group, int channel, double masterGain) noexcept
{
    const double c = colour;
    auto& clipPre = clippers[(size_t) (group * 4 + channel)];
    auto& clipPost = clippers[(size_t) (group * 4 + 2 + channel)];

    double o;
    if (c > 0.0)
    {
        const double s = x + (clipPre.process (x) - x) * c;
        const double t = s * masterGain * kMasterScale;
        o = clipPost.process (t);
        if (c < 1.0)
            o = o * c + soft (t) * (1.0 - c);
    }
    else
    {
        o = soft (x * masterGain * kMasterScale);
    }

    auto& first = saturation[(size_t) (group * 4 + channel * 2)];
    auto& second = saturation[(size_t) (group * 4 + channel * 2 + 1)];
    if (! drivesAtRest)
    {
        first.drive = stepToward (first.drive, first.targetDrive, first.step);
        second.drive = stepToward (second.drive, second.targetDrive, second.step);
    }
    // At full coloration the blend below gives o itself: the saturation is
    // only worked out while it is heard.
    double q = o;
    if (c < 1.0)
    {
        auto stage = [] (double w, double k) { return (1.0 - k) * w + saturate (k * w); };
        q = stage (stage (o, first.drive), second.drive) * kSaturationMakeUp;
        if (c > 0.0)
            q += (o - q) * c;
    }
    return q;
}

namespace
{
__m128d absLanes (__m128d x) noexcept
{
    return _mm_andnot_pd (_mm_set1_pd (-0.0), x);
}

// The largest t >= 0 with (t |m|) c at most limit: rounding is monotonic
// and the same for either sign, so |v| <= t is the test of the shaped value
// ((v + 0) m) c against limit, for every finite v. -1 (no value passes)
// where it is not found in a few steps.
double largestThrough (double limit, double m, double c) noexcept
{
    m = std::abs (m);
    if (! (limit >= 0.0 && limit <= DBL_MAX && m <= DBL_MAX && c > 0.0 && c <= DBL_MAX))
        return -1.0;
    if (m == 0.0)
        return DBL_MAX;
    auto passes = [&] (double t) { return t * m * c <= limit; };
    double t = std::min (limit / (m * c), DBL_MAX);
    for (int i = 0; i < 8; ++i)
    {
        if (! passes (t))
        {
            t = std::nextafter (t, 0.0);
            continue;
        }
        const double up = std::nextafter (t, DBL_MAX);
        if (up == t || ! passes (up))
            return t;
        t = up;
    }
    return -1.0;
}

// AdaaClipper::process of a left and a right clipper over a piece, the
// inputs in the lanes and the clippers' previous inputs held in a register
// (store puts them back). Both inputs and both previous inputs in the linear
// region: the inputs themselves, as process gives them; else process of each.
class ClipperPair
{
public:
    ClipperPair (AdaaClipper& l, AdaaClipper& r) noexcept
        : left (l),
          right (r),
          start (_mm_set_pd (r.kneeStart, l.kneeStart)),
          previous (_mm_set_pd (r.previous, l.previous)),
          previousLinear (_mm_cmple_pd (absLanes (previous), start)),
          settled (! l.first && ! r.first)
    {
    }

    __m128d process (__m128d x) noexcept
    {
        const __m128d linear = _mm_cmple_pd (absLanes (x), start);
        const bool bothLinear = _mm_movemask_pd (_mm_and_pd (linear, previousLinear)) == 3;
        previousLinear = linear;
        if (bothLinear && settled)
        {
            previous = x;
            return x;
        }
        return processEach (x);
    }

    void store() const noexcept { storeLanes (previous, left.previous, right.previous); }

    // Both previous inputs in the linear region (and the clippers started).
    bool restsLinear() const noexcept { return settled && _mm_movemask_pd (previousLinear) == 3; }
    // Per lane the largest |v| with v in the linear region and ((v + 0) m) c
    // in post's: |v| at most it is both tests at once.
    __m128d linearLimitThrough (const ClipperPair& post, double m, double c) const noexcept
    {
        return _mm_min_pd (start, _mm_set_pd (largestThrough (post.right.kneeStart, m, c),
                                              largestThrough (post.left.kneeStart, m, c)));
    }
    // All-ones lanes where x is in the linear region (never for a NaN).
    __m128d linearLanes (__m128d x) const noexcept { return _mm_cmple_pd (absLanes (x), start); }
    // After a run of linear inputs ending with x: what process leaves.
    void passedLinear (__m128d x) noexcept
    {
        previous = x;
        previousLinear = linearLanes (x);
    }

private:
    __m128d processEach (__m128d x) noexcept
    {
        store();
        double l, r;
        storeLanes (x, l, r);
        const __m128d y = _mm_set_pd (right.process (r), left.process (l));
        previous = x;
        settled = true;
        return y;
    }

    AdaaClipper& left;
    AdaaClipper& right;
    const __m128d start;
    __m128d previous, previousLinear;
    bool settled;
};
} // namespace

namespace
{
// The usual piece's input terms over count samples, four at a time for the
// AVX form: each channel's (gainIn in) phase + gainAux aux written over its
// input, and the bypass mix (dryAux aux + dryIn main) dryMaster into mixes,
// each value with the per-sample loop's operations in its order.
Q57_WIDE_AVX void inputTerms (double* left, double* right, const double* main, const double* aux,
                              int count, double gainIn, double phase, double gainAux,
                              double dryIn, double dryAux, double dryMaster,
                              double* mixes) noexcept
{
    const __m256d g = _mm256_set1_pd (gainIn), ph = _mm256_set1_pd (phase), ga = _mm256_set1_pd (gainAux);
    const __m256d di = _mm256_set1_pd (dryIn), da = _mm256_set1_pd (dryAux), dm = _mm256_set1_pd (dryMaster);
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        const __m256d a = _mm256_loadu_pd (aux + j);
        const __m256d auxTerm = _mm256_mul_pd (ga, a);
        _mm256_storeu_pd (left + j, _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (g, finiteOrZeroQuad (_mm256_loadu_pd (left + j))), ph), auxTerm));
        _mm256_storeu_pd (right + j, _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (g, finiteOrZeroQuad (_mm256_loadu_pd (right + j))), ph), auxTerm));
        _mm256_storeu_pd (mixes + j, _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (da, a), _mm256_mul_pd (di, _mm256_loadu_pd (main + j))), dm));
    }
    for (; j < count; ++j)
    {
        left[j] = gainIn * finiteOrZero (left[j]) * phase + gainAux * aux[j];
        right[j] = gainIn * finiteOrZero (right[j]) * phase + gainAux * aux[j];
        mixes[j] = (dryAux * aux[j] + dryIn * main[j]) * dryMaster;
    }
}

// { low[0], high[0] } in the low half, { low[1], high[1] } in the high.
[[gnu::always_inline]] Q57_WIDE_AVX inline __m256d pairs (const double* low, const double* high) noexcept
{
    const __m128d a = _mm_loadu_pd (low), b = _mm_loadu_pd (high);
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_unpacklo_pd (a, b)), _mm_unpackhi_pd (a, b), 1);
}

// What the taps add to the output mixes, the same for every sample of a
// piece: each pair's left value in the low lane and its right in the high.
struct TapTerms
{
    __m128d noiseUnits, tapScales, mutes, panA, panB, keep;
};

// The AVX form's output mix inputs for a stretch, two samples in each
// 256-bit register: each tap's (y + noiseUnit triangular) tapScale mute (the
// noise with Hardware) shared by its pan, added to the input terms
// ((in + shareA keep) + shareB keep, keep with the echo bus) into mains,
// and with the echo bus shareA + shareB into echoes; each value with the
// per-sample loop's operations in its order, the draws in its order.
template <bool hardware, bool echo>
Q57_WIDE_AVX void mixTerms (const double* left, const double* right, const double* poppedA, const double* poppedB,
                            int count, NoisePairRun& draws, const TapTerms& t, __m128d* mains, __m128d* echoes) noexcept
{
    const __m256d noiseUnits = bothHalves (t.noiseUnits), tapScales = bothHalves (t.tapScales);
    const __m256d mutes = bothHalves (t.mutes), panA = bothHalves (t.panA), panB = bothHalves (t.panB);
    const __m256d keep = bothHalves (t.keep);
    int j = 0;
    for (; j + 2 <= count; j += 2)
    {
        __m256d y = pairs (poppedA + j, poppedB + j);
        if constexpr (hardware)
            y = _mm256_add_pd (y, _mm256_mul_pd (noiseUnits, draws.triangularUnitsTwice()));
        const __m256d taps = _mm256_mul_pd (_mm256_mul_pd (y, tapScales), mutes);
        const __m256d shareA = _mm256_mul_pd (panA, _mm256_unpacklo_pd (taps, taps));
        const __m256d shareB = _mm256_mul_pd (panB, _mm256_unpackhi_pd (taps, taps));
        const __m256d inputs = pairs (left + j, right + j);
        const __m256d x = _mm256_add_pd (_mm256_add_pd (inputs, echo ? _mm256_mul_pd (shareA, keep) : shareA),
                                         echo ? _mm256_mul_pd (shareB, keep) : shareB);
        _mm256_storeu_pd (reinterpret_cast<double*> (mains + j), x);
        if constexpr (echo)
            _mm256_storeu_pd (reinterpret_cast<double*> (echoes + j), _mm256_add_pd (shareA, shareB));
    }
    for (; j < count; ++j)
    {
        __m128d y = _mm_set_pd (poppedB[j], poppedA[j]);
        if constexpr (hardware)
            y = _mm_add_pd (y, _mm_mul_pd (t.noiseUnits, draws.triangularUnits()));
        const __m128d taps = _mm_mul_pd (_mm_mul_pd (y, t.tapScales), t.mutes);
        const __m128d shareA = _mm_mul_pd (t.panA, _mm_unpacklo_pd (taps, taps));
        const __m128d shareB = _mm_mul_pd (t.panB, _mm_unpackhi_pd (taps, taps));
        const __m128d inputs = _mm_set_pd (right[j], left[j]);
        mains[j] = _mm_add_pd (_mm_add_pd (inputs, echo ? _mm_mul_pd (shareA, t.keep) : shareA),
                               echo ? _mm_mul_pd (shareB, t.keep) : shareB);
        if constexpr (echo)
            echoes[j] = _mm_add_pd (shareA, shareB);
    }
}

// The AVX form's Hardware shaping of a stretch's held mix, two samples in
// each 256-bit register: ((v + 0) master) scale into l and r, as the
// per-sample loop stores it, and each lane's |v| <= limit over the stretch
// (all-ones where every sample passes).
Q57_WIDE_AVX __m128d shapeHeld (const __m128d* held, double* l, double* r, int count, double master, double scale,
                                __m128d limit) noexcept
{
    const __m256d m = _mm256_set1_pd (master), s = _mm256_set1_pd (scale), sign = _mm256_set1_pd (-0.0);
    const __m256d limits = _mm256_insertf128_pd (_mm256_castpd128_pd256 (limit), limit, 1);
    __m256d inside = _mm256_castsi256_pd (_mm256_set1_epi32 (-1));
    int j = 0;
    for (; j + 2 <= count; j += 2)
    {
        const __m256d v = _mm256_loadu_pd (reinterpret_cast<const double*> (held + j));
        const __m256d shaped = _mm256_mul_pd (_mm256_mul_pd (_mm256_add_pd (v, _mm256_setzero_pd()), m), s);
        inside = _mm256_and_pd (inside, _mm256_cmp_pd (_mm256_andnot_pd (sign, v), limits, _CMP_LE_OS));
        const __m128d first = _mm256_castpd256_pd128 (shaped), second = _mm256_extractf128_pd (shaped, 1);
        _mm_storeu_pd (l + j, _mm_unpacklo_pd (first, second));
        _mm_storeu_pd (r + j, _mm_unpackhi_pd (first, second));
    }
    __m128d passed = _mm_and_pd (_mm256_castpd256_pd128 (inside), _mm256_extractf128_pd (inside, 1));
    for (; j < count; ++j)
    {
        const __m128d v = held[j];
        passed = _mm_and_pd (passed, _mm_cmple_pd (absLanes (v), limit));
        storeLanes (_mm_mul_pd (_mm_mul_pd (_mm_add_pd (v, _mm_setzero_pd()), _mm_set1_pd (master)), _mm_set1_pd (scale)), l[j],
                    r[j]);
    }
    return passed;
}
} // namespace

// Every gain steady, every fade and drive at rest, stereo, the colouring at
// full Hardware or full Modern: the loop of process on the same values with
// the same operations in the same order, the left and right channel in the
// two lanes of SSE2 registers, and every factor that holds for the piece
// worked out once (each is a product the loop forms before it meets a
// per-sample value, so forming it once gives the same bits).
template <bool hardware, bool echo>
void OutputStage::steadyStereoPiece (double* left, double* right, double* echoLeftOut, double* echoRightOut, int n,
                                     const HostGains& g, const InputMix& input, OutputResampling& delayed,
                                     Meters& meters) noexcept
{
    stereoPieceOf<hardware, echo, false> (left, right, echoLeftOut, echoRightOut, n, g, input, delayed, meters);
}

template <bool hardware, bool echo>
Q57_WIDE_AVX void OutputStage::wideStereoPiece (double* left, double* right, double* echoLeftOut, double* echoRightOut,
                                                int n, const HostGains& g, const InputMix& input,
                                                OutputResampling& delayed, Meters& meters) noexcept
{
    stereoPieceOf<hardware, echo, true> (left, right, echoLeftOut, echoRightOut, n, g, input, delayed, meters);
}

template <bool hardware, bool echo, bool wide>
[[gnu::always_inline]] inline void OutputStage::stereoPieceOf (double* left, double* right, double* echoLeftOut,
                                                               double* echoRightOut, int n, const HostGains& g,
                                                               const InputMix& input, OutputResampling& delayed,
                                                               Meters& meters) noexcept
{
    const double phase = 1.0 - 2.0 * phaseRampIn;
    // colour * noiseAmplitude * triangular() as the draws' integer difference
    // times the scale over 2^32 (exact, see triangularUnits).
    const double noiseUnit = colour * noiseAmplitude * (1.0 / 4294967296.0);
    // The echo fade at rest: 1 with the bus heard (echo), else 0.
    const double echoShare = echoFade, bypassShare = bypassFade;
    const double keep = 1.0 - echoShare;
    const __m128d mainShare = _mm_set1_pd (1.0 - keep * bypassShare);
    const double bypassScale = keep * bypassShare * kBypassMixGain;
    const __m128d echoOutShare = _mm_set1_pd (1.0 - bypassShare);
    const __m128d keepLanes = _mm_set1_pd (keep);
    const __m128d gainIn = _mm_set1_pd (g.gainIn), phaseLanes = _mm_set1_pd (phase);
    const __m128d panA = _mm_set_pd (g.rightA, g.leftA), panB = _mm_set_pd (g.rightB, g.leftB);
    const double tapScaleA = g.gainA, tapScaleB = g.gainB, muteA = muteGainA, muteB = muteGainB;
    const double dryIn = g.dryIn, dryAux = g.dryAux, dryMaster = g.dryMaster, gainAux = g.gainAux;
    const double bypassPole = dcPoleBypass;
    DcBlocker bypassDc = dcBypassMix;
    // The noise generators run in locals: the members would be stored and
    // loaded again on every draw (the ring pops are calls), putting a store
    // and a load into each draw's chain.
    enginemath::NoiseRun drawA (noiseA), drawB (noiseB);
    // The AVX form draws both at once (the same draws).
    NoisePairRun drawPair (noiseA, noiseB);
    const __m128d noiseUnits = _mm_set1_pd (noiseUnit);
    const __m128d tapScales = _mm_set_pd (g.gainB, g.gainA), mutes = _mm_set_pd (muteGainB, muteGainA);
    const __m128d pole = _mm_set1_pd (dcPoleOutput);
    const __m128d master = _mm_set1_pd (g.gainMaster), masterScale = _mm_set1_pd (kMasterScale);
    const __m128d one = _mm_set1_pd (1.0);

    __m128d mainX1 = _mm_set_pd (dcMainRight.x1, dcMainLeft.x1), mainY1 = _mm_set_pd (dcMainRight.y1, dcMainLeft.y1);
    __m128d echoX1 = _mm_set_pd (dcEchoRight.x1, dcEchoLeft.x1), echoY1 = _mm_set_pd (dcEchoRight.y1, dcEchoLeft.y1);

    ClipperPair mainPre (clippers[0], clippers[1]), mainPost (clippers[2], clippers[3]);
    ClipperPair echoPre (clippers[4], clippers[5]), echoPost (clippers[6], clippers[7]);

    // colourStage at full coloration: the clippers before and after the
    // master gain, nothing of the saturation heard.
    auto shape = [&] (__m128d v, __m128d clipped) {
        const __m128d s = _mm_add_pd (v, _mm_mul_pd (_mm_sub_pd (clipped, v), one));
        return _mm_mul_pd (_mm_mul_pd (s, master), masterScale);
    };
    // The Hardware colouring of a stretch whose mix went to held and whose
    // shape (v, v) went to l and r. Every input of both clippers over the
    // stretch and their previous inputs in the linear region: process
    // returns each input itself, so shape (v, v) is what process gives;
    // else the stretch again through the clippers.
    auto colourStretch = [&] (double* l, double* r, const __m128d* held, int count, bool linear, ClipperPair& pre,
                              ClipperPair& post) {
        if (linear)
        {
            pre.passedLinear (held[count - 1]);
            post.passedLinear (shape (held[count - 1], held[count - 1]));
            return;
        }
        for (int j = 0; j < count; ++j)
            storeLanes (post.process (shape (held[j], pre.process (held[j]))), l[j], r[j]);
    };
    // The Modern colouring at rest (the piece's drives are at their targets).
    auto modernOf = [&] (int group) {
        const auto& d = saturation;
        const auto base = (size_t) group * 4;
        return ModernColouring (g.gainMaster, _mm_set_pd (d[base + 2].drive, d[base].drive), _mm_set_pd (d[base + 3].drive, d[base + 1].drive));
    };
    const ModernColouring modernMain = modernOf (mainGroup), modernEcho = modernOf (echoGroup);
    const __m128d allLanes = _mm_castsi128_pd (_mm_set1_epi32 (-1));
    const __m128d mainLimit = hardware ? mainPre.linearLimitThrough (mainPost, g.gainMaster, kMasterScale) : one;
    const __m128d echoLimit = hardware && echo ? echoPre.linearLimitThrough (echoPost, g.gainMaster, kMasterScale) : one;

    // The output mix and its DC blockers, written over the input; the echo
    // bus's mix into its channels; the overload meter's steps; with Hardware
    // the colouring, each stretch's mix held for the clippers should one of
    // its values leave their linear region. One pass: the meter's and the
    // colouring's work overlaps the DC blockers' recurrences.
    // The delay outputs come from their rings a stretch at a time.
    constexpr int kStretch = 64;
    double poppedA[kStretch], poppedB[kStretch], mixes[wide ? kStretch : 1];
    __m128d mains[wide ? kStretch : 1], echoes[wide && echo ? kStretch : 1];
    const TapTerms tapTerms { noiseUnits, tapScales, mutes, panA, panB, keepLanes };
    __m128d heldMain[hardware || wide ? kStretch : 1], heldEcho[(hardware || wide) && echo ? kStretch : 1];
    Meters::OverloadRun overload (meters);
    const double* const hostMain = input.hostMainSamples();
    const double* const hostAux = input.hostAuxSamples();
    for (int start = 0; start < n; start += kStretch)
    {
        const int count = std::min (kStretch, n - start);
        delayed.popBlock (poppedA, poppedB, count);
        // The AVX form works the input terms out ahead, four samples at a time.
        if constexpr (wide)
        {
            inputTerms (left + start, right + start, hostMain + start, hostAux + start, count, g.gainIn, phase, gainAux,
                        dryIn, dryAux, dryMaster, mixes);
            mixTerms<hardware, echo> (left + start, right + start, poppedA, poppedB, count, drawPair, tapTerms, mains,
                                      echoes);
        }
        __m128d mainInside = allLanes, echoInside = allLanes;
        for (int j = 0; j < count; ++j)
        {
            const int k = start + j;
            double mix;
            if constexpr (wide)
                mix = mixes[j];
            else
                mix = (dryAux * hostAux[k] + dryIn * hostMain[k]) * dryMaster;
            const double bypassMix = bypassDc.process (mix, bypassPole);

            __m128d x, e;
            if constexpr (wide)
            {
                x = mains[j];
                if constexpr (echo)
                    e = echoes[j];
            }
            else
            {
                double yA = poppedA[j], yB = poppedB[j];
                if constexpr (hardware)
                {
                    yA += noiseUnit * drawA.triangularUnits();
                    yB += noiseUnit * drawB.triangularUnits();
                }
                const double tapA = yA * tapScaleA * muteA;
                const double tapB = yB * tapScaleB * muteB;
                const __m128d shareA = _mm_mul_pd (panA, _mm_set1_pd (tapA));
                const __m128d shareB = _mm_mul_pd (panB, _mm_set1_pd (tapB));
                const __m128d inputs = _mm_add_pd (
                    _mm_mul_pd (_mm_mul_pd (gainIn, enginemath::finiteOrZeroLanes (_mm_set_pd (right[k], left[k]))), phaseLanes),
                    _mm_set1_pd (gainAux * hostAux[k]));
                x = _mm_add_pd (_mm_add_pd (inputs, echo ? _mm_mul_pd (shareA, keepLanes) : shareA),
                                echo ? _mm_mul_pd (shareB, keepLanes) : shareB);
                e = _mm_add_pd (shareA, shareB);
            }
            const __m128d y = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (pole, mainY1), x), mainX1);
            mainX1 = x;
            mainY1 = y;
            const __m128d out = _mm_add_pd (_mm_mul_pd (mainShare, y), _mm_set1_pd (bypassScale * bypassMix));
            __m128d echoOut = out;
            if constexpr (echo)
            {
                // The echo share is 1 here (the fade at rest, heard) and the
                // main mix's keep 1 without the bus: a product by 1 is its
                // operand.
                const __m128d ey = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (pole, echoY1), e), echoX1);
                echoX1 = e;
                echoY1 = ey;
                echoOut = _mm_mul_pd (ey, echoOutShare);
            }
            if constexpr (echo)
                overload.add (out, Meters::OverloadRun::excursion (echoOut));
            else
                overload.add (out);

            if constexpr (hardware)
            {
                // shape (out, out) as the sum with +0 (out - out is +0 and
                // its product by 1 too): the same for every finite out, and
                // a stretch with an out not finite is left to the clippers.
                // (The AVX form shapes the held stretch after this loop.)
                heldMain[j] = out;
                if constexpr (echo)
                    heldEcho[j] = echoOut;
                if constexpr (! wide)
                {
                    const __m128d shaped = _mm_mul_pd (_mm_mul_pd (_mm_add_pd (out, _mm_setzero_pd()), master), masterScale);
                    mainInside = _mm_and_pd (mainInside, _mm_cmple_pd (absLanes (out), mainLimit));
                    storeLanes (shaped, left[k], right[k]);
                }
                if constexpr (echo && ! wide)
                {
                    const __m128d echoShaped = _mm_mul_pd (_mm_mul_pd (_mm_add_pd (echoOut, _mm_setzero_pd()), master), masterScale);
                    echoInside = _mm_and_pd (echoInside, _mm_cmple_pd (absLanes (echoOut), echoLimit));
                    storeLanes (echoShaped, echoLeftOut[k], echoRightOut[k]);
                }
            }
            else if constexpr (wide)
            {
                // (The AVX form colours the held stretch after this loop.)
                heldMain[j] = out;
                if constexpr (echo)
                    heldEcho[j] = echoOut;
            }
            else
            {
                storeLanes (modernMain (out), left[k], right[k]);
                if constexpr (echo)
                    storeLanes (modernEcho (echoOut), echoLeftOut[k], echoRightOut[k]);
            }
        }
        if constexpr (! hardware && wide)
        {
            modernHeld (modernMain, heldMain, left + start, right + start, count);
            if constexpr (echo)
                modernHeld (modernEcho, heldEcho, echoLeftOut + start, echoRightOut + start, count);
        }
        if constexpr (hardware && wide)
        {
            mainInside = shapeHeld (heldMain, left + start, right + start, count, g.gainMaster, kMasterScale, mainLimit);
            if constexpr (echo)
                echoInside = shapeHeld (heldEcho, echoLeftOut + start, echoRightOut + start, count, g.gainMaster, kMasterScale,
                                        echoLimit);
        }
        if constexpr (hardware)
        {
            auto linear = [] (__m128d inside, const ClipperPair& pre, const ClipperPair& post) {
                return _mm_movemask_pd (inside) == 3 && pre.restsLinear() && post.restsLinear();
            };
            colourStretch (left + start, right + start, heldMain, count, linear (mainInside, mainPre, mainPost),
                           mainPre, mainPost);
            if constexpr (echo)
                colourStretch (echoLeftOut + start, echoRightOut + start, heldEcho, count,
                               linear (echoInside, echoPre, echoPost), echoPre, echoPost);
        }
    }
    overload.finish();

    // The echo bus silent: its channels (apart from the main pair's) carry 0.
    if (! echo && echoLeftOut != nullptr)
    {
        std::fill (echoLeftOut, echoLeftOut + n, 0.0);
        std::fill (echoRightOut, echoRightOut + n, 0.0);
    }

    dcBypassMix = bypassDc;
    if constexpr (wide)
        drawPair.store (noiseA, noiseB);
    else
    {
        drawA.store (noiseA);
        drawB.store (noiseB);
    }
    if constexpr (hardware)
        for (const auto* pair : { &mainPre, &mainPost, &echoPre, &echoPost })
            pair->store();
    storeLanes (mainX1, dcMainLeft.x1, dcMainRight.x1);
    storeLanes (mainY1, dcMainLeft.y1, dcMainRight.y1);
    storeLanes (echoX1, dcEchoLeft.x1, dcEchoRight.x1);
    storeLanes (echoY1, dcEchoLeft.y1, dcEchoRight.y1);
}

void OutputStage::process (juce::AudioBuffer<double>& view, int n, int channels, const EngineParams& p,
                           ControlBank& controls, int32_t coupling, const InputMix& input,
                           OutputResampling& delayed, Meters& meters) noexcept
{
    const int32_t first = p.echoFirstChannel;
    const int32_t count = p.echoChannelCount;
    const bool echoPresent = first >= 0 && first >= channels && count >= channels && count > 0
                             && (int64_t) first + count <= view.getNumChannels();

    // Host-rate smoother targets.
    {
        using namespace tapers;
        using CB = ControlBank;
        const bool snap = p.settling;
        auto set = [&] (int index, double raw, double position) { return controls.retarget (index, n, snap, raw, position); };
        const auto unitOf = &ControlBank::unitOf;
        set (CB::smOutputMixIn, outputDryGain (unitOf (p.outMixIn)), unitOf (p.outMixIn));
        set (CB::smOutputMixAux, outputDryGain (unitOf (p.outMixAux)), unitOf (p.outMixAux));
        const bool levelA = set (CB::smOutputMixA, outputLevelGain (unitOf (p.outMixA)), unitOf (p.outMixA));
        const bool levelB = set (CB::smOutputMixB, outputLevelGain (unitOf (p.outMixB)), unitOf (p.outMixB));
        set (CB::smOutputMixMaster, outputMasterGain (unitOf (p.outMixMaster)), unitOf (p.outMixMaster));
        const double panA = std::isfinite (p.panA) ? (double) p.panA : 0.0;
        const double panB = std::isfinite (p.panB) ? (double) p.panB : 0.0;
        const bool movedA = set (CB::smPanA, panA, bipolarPosition (panA));
        const bool movedB = set (CB::smPanB, panB, bipolarPosition (panB));
        set (CB::smDryIn, inputMixGain (unitOf (p.inMixIn)), unitOf (p.inMixIn));
        set (CB::smDryAux, inputMixGain (unitOf (p.inMixAux)), unitOf (p.inMixAux));
        set (CB::smDryMaster, inputMasterGain (unitOf (p.inMixMaster)), unitOf (p.inMixMaster));
        controls.coordinate (CB::coOutputLevels, levelA, levelB, coupling == 0);
        controls.coordinate (CB::coPan, movedA, movedB, coupling == 4);
    }

    double* left = channels > 0 ? view.getWritePointer (0) : nullptr;
    double* right = channels > 1 ? view.getWritePointer (1) : nullptr;
    double* echoLeftOut = echoPresent ? view.getWritePointer ((int) first) : nullptr;
    double* echoRightOut = echoPresent && count > 1 ? view.getWritePointer ((int) first + 1) : nullptr;

    const double sidechainTarget = p.sidechain ? 1.0 : 0.0;
    if (! sidechainFadePrimed)
    {
        sidechainFade = sidechainTarget;
        sidechainFadePrimed = true;
    }
    const double echoTarget = p.outputsSeparate && echoPresent ? 1.0 : 0.0;
    if (! echoFadePrimed)
    {
        echoFade = echoTarget;
        echoFadePrimed = true;
    }
    const double phaseTargetIn = p.phaseIn ? 1.0 : 0.0;
    const double bypassTarget = p.delayBypass ? 1.0 : 0.0;
    const bool hardwareWanted = p.emulation != 1;
    const double step = controls.hostRampIncrement();
    const bool stereo = channels >= 2;
    using CB = ControlBank;

    // The gains of one host sample: each smoother's value through its
    // one-pole (the pans as left and right shares).
    auto panLeft = [] (double pan) { return pan < -1.0 ? 1.0 : std::clamp (1.0 - pan, 0.0, 1.0); };
    auto panRight = [] (double pan) { return pan < -1.0 ? 0.0 : std::clamp (1.0 + pan, 0.0, 1.0); };
    auto nextGains = [&] {
        HostGains g;
        g.gainIn = controls.hostOnePole (0, controls.next (CB::smOutputMixIn));
        g.gainAux = controls.hostOnePole (1, controls.next (CB::smOutputMixAux) * sidechainFade);
        double rawA, rawB;
        controls.nextPair (CB::coOutputLevels, rawA, rawB);
        g.gainA = controls.hostOnePole (2, rawA);
        g.gainB = controls.hostOnePole (3, rawB);
        g.gainMaster = controls.hostOnePole (4, controls.next (CB::smOutputMixMaster));
        g.dryIn = controls.hostOnePole (5, controls.next (CB::smDryIn));
        g.dryAux = controls.hostOnePole (6, controls.next (CB::smDryAux) * sidechainFade);
        g.dryMaster = controls.hostOnePole (7, controls.next (CB::smDryMaster));
        double panA, panB;
        controls.nextPair (CB::coPan, panA, panB);
        if (stereo)
        {
            g.leftA = controls.hostOnePole (8, panLeft (panA));
            g.rightA = controls.hostOnePole (9, panRight (panA));
            g.leftB = controls.hostOnePole (10, panLeft (panB));
            g.rightB = controls.hostOnePole (11, panRight (panB));
        }
        return g;
    };

    // Steady gains: every host-rate smoother settled, neither pair in a
    // follow, the sidechain fade at its target and every one-pole at the
    // fixed point of its input (its step leaves it where it is). The gains
    // are then the one-poles' values on every sample of the piece, exactly
    // what stepping them would give.
    HostGains steadyGains;
    bool steady = sidechainFade == sidechainTarget && controls.pairIdle (CB::coOutputLevels) && controls.pairIdle (CB::coPan);
    for (int i = CB::kNumInternalSmoothers; steady && i < CB::kNumSmoothers; ++i)
        steady = controls.smoother (i).settled;
    if (steady)
    {
        auto out = [&] (int index) { return controls.smoother (index).lastOutput; };
        const double inputs[12] { out (CB::smOutputMixIn), out (CB::smOutputMixAux) * sidechainFade,
                                  out (CB::smOutputMixA), out (CB::smOutputMixB), out (CB::smOutputMixMaster),
                                  out (CB::smDryIn), out (CB::smDryAux) * sidechainFade, out (CB::smDryMaster),
                                  panLeft (out (CB::smPanA)), panRight (out (CB::smPanA)),
                                  panLeft (out (CB::smPanB)), panRight (out (CB::smPanB)) };
        const int used = stereo ? 12 : 8;
        for (int i = 0; steady && i < used; ++i)
            steady = controls.hostOnePoleSteady (i, inputs[i]);
        if (steady)
        {
            auto value = [&] (int index) { return controls.hostOnePoleValue (index); };
            steadyGains = { value (0), value (1), value (2), value (3), value (4), value (5), value (6), value (7),
                            stereo ? value (8) : 1.0, stereo ? value (9) : 1.0, stereo ? value (10) : 1.0, stereo ? value (11) : 1.0 };
        }
    }

    double* echoRightPair = echoRightOut != nullptr ? echoRightOut : echoRightScratch.data();
    int echoPairs = 0;

    // Fades and drives at their targets stay there for the whole piece (a
    // step toward the target leaves them where they are): their steps and
    // the resets that only a fade's start needs are left out.
    const double muteTargetA = p.muteOutA ? 0.0 : 1.0;
    const double muteTargetB = p.muteOutB ? 0.0 : 1.0;
    const double colourTarget = hardwareWanted ? 1.0 : 0.0;
    const bool fadesAtRest = phaseRampIn == phaseTargetIn && sidechainFade == sidechainTarget && muteGainA == muteTargetA
                             && muteGainB == muteTargetB && echoFade == echoTarget && bypassFade == bypassTarget
                             && colour == colourTarget;
    drivesAtRest = true;
    for (const auto& s : saturation)
        drivesAtRest = drivesAtRest && s.drive == s.targetDrive;

    const bool usual = steady && fadesAtRest && drivesAtRest && stereo && (colour == 0.0 || colour == 1.0);
    if (usual)
    {
        auto piece = &OutputStage::steadyStereoPiece<false, false>;
        if (colour > 0.0)
            piece = echoFade > 0.0 ? &OutputStage::steadyStereoPiece<true, true> : &OutputStage::steadyStereoPiece<true, false>;
        else if (echoFade > 0.0)
            piece = &OutputStage::steadyStereoPiece<false, true>;
        if (widepaths::avx())
        {
            piece = &OutputStage::wideStereoPiece<false, false>;
            if (colour > 0.0)
                piece = echoFade > 0.0 ? &OutputStage::wideStereoPiece<true, true> : &OutputStage::wideStereoPiece<true, false>;
            else if (echoFade > 0.0)
                piece = &OutputStage::wideStereoPiece<false, true>;
        }
        (this->*piece) (left, right, echoLeftOut, echoRightPair, n, steadyGains, input, delayed, meters);
        if (echoFade > 0.0)
            echoPairs = n;
    }

    for (int k = 0; ! usual && k < n; ++k)
    {
        // Input phase, sidechain fade, gains.
        if (! fadesAtRest)
        {
            phaseRampIn = stepToward (phaseRampIn, phaseTargetIn, step);
            sidechainFade = stepToward (sidechainFade, sidechainTarget, step);
        }
        const double phase = 1.0 - 2.0 * phaseRampIn;

        const HostGains g = steady ? steadyGains : nextGains();
        const double gainIn = g.gainIn, gainAux = g.gainAux, gainA = g.gainA, gainB = g.gainB;
        const double gainMaster = g.gainMaster, dryIn = g.dryIn, dryAux = g.dryAux, dryMaster = g.dryMaster;
        const double leftA = g.leftA, rightA = g.rightA, leftB = g.leftB, rightB = g.rightB;

        // The dry mix that DELAY BYPASS puts in place of the output mix.
        const double aux = input.hostAux (k);
        const double mix = (dryAux * aux + dryIn * input.hostMain (k)) * dryMaster;
        const double bypassMix = dcBypassMix.process (mix, dcPoleBypass);

        // The delay outputs, with the Hardware output noise.
        double yA, yB;
        delayed.pop (yA, yB);
        if (colour > 0.0)
        {
            yA += colour * noiseAmplitude * noiseA.triangular();
            yB += colour * noiseAmplitude * noiseB.triangular();
        }

        // MUTE A and B, the echo and bypass fades.
        if (! fadesAtRest)
        {
            muteGainA = stepToward (muteGainA, muteTargetA, step);
            muteGainB = stepToward (muteGainB, muteTargetB, step);
            if (echoFade == 0.0 && echoTarget > 0.0)
            {
                for (size_t i = 4; i < 8; ++i)
                    clippers[i].reset();
                dcEchoLeft.clear();
                dcEchoRight.clear();
                transformers[1].reset();
            }
            echoFade = stepToward (echoFade, echoTarget, step);
            bypassFade = stepToward (bypassFade, bypassTarget, step);
        }
        const double echoShare = echoFade, bypassShare = bypassFade;

        // The output mix.
        const double inLeft = left != nullptr ? finiteOrZero (left[k]) : 0.0;
        const double inRight = right != nullptr ? finiteOrZero (right[k]) : 0.0;
        const double tapA = yA * gainA * muteGainA;
        const double tapB = yB * gainB * muteGainB;
        const double keep = 1.0 - echoShare;
        double mainLeft = gainIn * inLeft * phase + gainAux * aux + leftA * tapA * keep + leftB * tapB * keep;
        mainLeft = dcMainLeft.process (mainLeft, dcPoleOutput);
        mainLeft = (1.0 - keep * bypassShare) * mainLeft + keep * bypassShare * kBypassMixGain * bypassMix;
        double mainRight = 0.0;
        if (stereo)
        {
            mainRight = gainIn * inRight * phase + gainAux * aux + rightA * tapA * keep + rightB * tapB * keep;
            mainRight = dcMainRight.process (mainRight, dcPoleOutput);
            mainRight = (1.0 - keep * bypassShare) * mainRight + keep * bypassShare * kBypassMixGain * bypassMix;
        }
        double echoLeft = 0.0, echoRight = 0.0;
        if (echoShare > 0.0)
        {
            echoLeft = dcEchoLeft.process (leftA * tapA * echoShare + leftB * tapB * echoShare, dcPoleOutput) * (1.0 - bypassShare);
            if (stereo)
                echoRight = dcEchoRight.process (rightA * tapA * echoShare + rightB * tapB * echoShare, dcPoleOutput) * (1.0 - bypassShare);
        }

        meters.overload (mainLeft, mainRight, echoLeft, echoRight);

        // The colouring crossfade; Hardware's clippers start at rest.
        if (! fadesAtRest)
        {
            if (hardwareWanted && colour == 0.0)
                for (auto& c : clippers)
                    c.reset();
            colour = stepToward (colour, colourTarget, step);
        }

        // A stereo pair stops before its transformer, which takes the whole
        // piece after this loop.
        if (left != nullptr && right != nullptr)
            colourPair (mainLeft, mainRight, mainGroup, gainMaster, left[k], right[k]);
        else if (left != nullptr)
            left[k] = chain (mainLeft, mainGroup, 0, gainMaster);

        if (echoLeftOut != nullptr)
        {
            if (echoShare > 0.0)
            {
                if (stereo)
                {
                    // The echo fade's target holds for the piece: the samples
                    // it is heard on are the first echoPairs of the piece.
                    colourPair (echoLeft, echoRight, echoGroup, gainMaster, echoLeftOut[k], echoRightPair[k]);
                    ++echoPairs;
                }
                else
                {
                    const double outL = chain (echoLeft, echoGroup, 0, gainMaster);
                    echoLeftOut[k] = outL;
                    if (echoRightOut != nullptr)
                        echoRightOut[k] = outL;
                }
            }
            else
            {
                echoLeftOut[k] = 0.0;
                if (echoRightOut != nullptr)
                    echoRightOut[k] = 0.0;
            }
        }
    }

    // The transformers of the stereo pairs over the piece (both pairs side by
    // side when there are two), each result limited as limitOutput does (the
    // transformer's results are finite, where the two agree).
    const bool mainPair = left != nullptr && right != nullptr;
    if (mainPair && echoPairs > 0)
        TransformerModel::processTogether (transformers[mainGroup], left, right, n, transformers[echoGroup], echoLeftOut,
                                           echoRightPair, echoPairs, kOutputLimit);
    else if (mainPair)
        transformers[mainGroup].processBlock (left, right, n, kOutputLimit);
    else if (echoPairs > 0)
        transformers[echoGroup].processBlock (echoLeftOut, echoRightPair, echoPairs, kOutputLimit);
}
