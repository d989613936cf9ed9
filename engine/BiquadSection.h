#pragma once

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

// One second-order section in transposed direct form II:
//   y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // Takes a section of the coefficient block, {b0, b1, b2, a0, a1, a2}
    // (a0 unused, the sections are normalised), every value rounded to single
    // precision. The state is kept.
    void load (const double* six) noexcept
    {
        b0 = (double) (float) six[0];
        b1 = (double) (float) six[1];
        b2 = (double) (float) six[2];
        a1 = (double) (float) six[4];
        a2 = (double) (float) six[5];
    }

    void clearState() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }

    // Whether the state is (r1, r2), bit for bit.
    bool stateIs (double r1, double r2) const noexcept
    {
        return std::memcmp (&s1, &r1, sizeof (double)) == 0 && std::memcmp (&s2, &r2, sizeof (double)) == 0;
    }

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// The low and the high lane of an SSE2 register.
inline void storeLanes (__m128d lanes, double& low, double& high) noexcept
{
    double values[2];
    _mm_storeu_pd (values, lanes);
    low = values[0];
    high = values[1];
}

// Two sections with the same coefficients run side by side, channel A in the
// low lane and B in the high lane of one SSE2 register: each lane computes
// exactly what BiquadSection::process does for its channel.
struct BiquadPair
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    __m128d s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd();

    // As BiquadSection::load, for both channels.
    void load (const double* six) noexcept
    {
        BiquadSection section;
        section.load (six);
        b0 = section.b0;
        b1 = section.b1;
        b2 = section.b2;
        a1 = section.a1;
        a2 = section.a2;
        lanes[0] = _mm_set1_pd (b0);
        lanes[1] = _mm_set1_pd (b1);
        lanes[2] = _mm_set1_pd (b2);
        lanes[3] = _mm_set1_pd (a1);
        lanes[4] = _mm_set1_pd (a2);
    }

    void clearState() noexcept
    {
        s1 = _mm_setzero_pd();
        s2 = _mm_setzero_pd();
    }

    __m128d process (__m128d x) noexcept { return processWith (x, s1, s2); }

    // process on a state held elsewhere (a loop's locals), the same arithmetic.
    __m128d processWith (__m128d x, __m128d& state1, __m128d& state2) const noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (lanes[0], x), state1);
        state1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (lanes[1], x), _mm_mul_pd (lanes[3], y)), state2);
        state2 = _mm_sub_pd (_mm_mul_pd (lanes[2], x), _mm_mul_pd (lanes[4], y));
        return y;
    }

private:
    // b0, b1, b2, a1, a2 in both lanes, made once per load rather than on
    // every sample.
    __m128d lanes[5] { _mm_set1_pd (1.0), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
};
