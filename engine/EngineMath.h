#pragma once

// Small per-sample helpers shared by the engine's stages.

#include "engine/WidePaths.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <immintrin.h>

namespace enginemath
{
// The rate of the emulated unit's delay memories and of everything around
// them; the host rate is converted to and from it.
inline constexpr double kInternalRate = 32000.0;

inline double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

// finiteOrZero of the two lanes: a finite value is at most the largest double
// in magnitude and passes unchanged, anything else becomes +0.
inline __m128d finiteOrZeroLanes (__m128d x) noexcept
{
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), x);
    return _mm_and_pd (_mm_cmple_pd (magnitude, _mm_set1_pd (DBL_MAX)), x);
}

// finiteOrZeroLanes in four lanes, for the AVX forms (inlined into them).
[[gnu::always_inline]] Q57_WIDE_AVX inline __m256d finiteOrZeroQuad (__m256d x) noexcept
{
    const __m256d magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);
    return _mm256_and_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (DBL_MAX), _CMP_LE_OQ), x);
}

// Moves value toward target by at most step (a linear ramp).
inline double stepToward (double value, double target, double step) noexcept
{
    if (value < target)
        return std::min (target, value + step);
    if (value > target)
        return std::max (target, value - step);
    return value;
}

// The engine's noise and dither generator: the sequence of juce::Random (the
// same 48-bit linear congruential step and the same mapping of its upper 32
// bits onto [0, 1)), inline, so that a draw costs a multiply and an add on
// the audio thread instead of a call.
class NoiseGenerator
{
public:
    void setSeed (int64_t newSeed) noexcept { seed = newSeed; }
    int64_t getSeed() const noexcept { return seed; }

    int32_t nextInt() noexcept
    {
        seed = (int64_t) ((((uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return (int32_t) (uint32_t) (seed >> 16);
    }

    // The division of juce::Random::nextDouble by 2^32 as the exact
    // multiplication by 2^-32.
    double nextDouble() noexcept { return (double) (uint32_t) nextInt() * (1.0 / 4294967296.0); }

    // Triangular noise in (-1, 1): the difference of two uniform draws.
    double triangular() noexcept
    {
        const double u1 = nextDouble();
        const double u2 = nextDouble();
        return u1 - u2;
    }

    // The same two draws as triangular, their difference in units of 2^-32:
    // an integer below 2^32 in magnitude, exact as a double, and triangular()
    // is exactly it times 2^-32 (both draws and their difference are exact).
    // A scale s times triangular() is then (s 2^-32) times this, to the bit,
    // for every s whose product stays a normal number.
    double triangularUnits() noexcept
    {
        const int64_t u1 = (uint32_t) nextInt();
        const int64_t u2 = (uint32_t) nextInt();
        return (double) (u1 - u2);
    }

private:
    int64_t seed = 1;
};

// A NoiseGenerator's sequence for a loop of draws: its 48-bit state held
// in the upper bits of a 64-bit word, whose wrap-around is then the step's
// mask and whose upper half a draw's upper 32 bits (the state's bits 16 to
// 47): a multiply and an add a step, without the mask and the shift into
// place. store gives the generator the state it would have reached.
class NoiseRun
{
public:
    explicit NoiseRun (const NoiseGenerator& g) noexcept
        : word ((uint64_t) g.getSeed() << 16)
    {}

    uint32_t nextUnsigned() noexcept
    {
        word = word * 0x5deece66dULL + (11ULL << 16);
        return (uint32_t) (word >> 32);
    }

    // NoiseGenerator::triangularUnits of the same draws.
    double triangularUnits() noexcept
    {
        const int64_t u1 = nextUnsigned();
        const int64_t u2 = nextUnsigned();
        return (double) (u1 - u2);
    }

    void store (NoiseGenerator& g) const noexcept { g.setSeed ((int64_t) (word >> 16)); }

private:
    uint64_t word;
};

// Round half away from zero, as std::round, for |x| below 2^62 (the engine's
// quantisers round values within a few thousand), without the library call.
inline double roundHalfAway (double x) noexcept
{
    const double whole = (double) (int64_t) x; // toward zero, exact
    const double fraction = x - whole;         // exact
    if (fraction >= 0.5)
        return whole + 1.0;
    if (fraction <= -0.5)
        return whole - 1.0;
    return whole;
}
} // namespace enginemath
