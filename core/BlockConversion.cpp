#include "core/BlockConversion.h"

#include "engine/WidePaths.h"

#include <cstring>

namespace blockconversion
{
namespace
{
template <typename Bits, typename Value>
inline Bits bitsOf (Value v) noexcept
{
    static_assert (sizeof (Bits) == sizeof (Value));
    Bits bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

// A finite value times zero is a zero of either sign; NaN and the
// infinities give NaN. The OR of such products keeps a bit below the sign
// exactly when one of them was NaN.
template <typename Bits>
inline bool orOfProductsNonFinite (Bits flags) noexcept
{
    return (Bits) (flags << 1) != 0;
}

// The loops are written once and inlined into each form, so that the
// compiler vectorises them for the form's instruction set (two vectors a
// turn for the conversions, which saves a third of the loop's own steps).
__attribute__ ((always_inline)) inline bool widenLoop (const float* __restrict in, double* __restrict out, int n) noexcept
{
    // The floats' own products: eight to a register where the doubles take four.
    uint32_t flags = 0;
#pragma GCC unroll 2
    for (int i = 0; i < n; ++i)
    {
        const float v = in[i];
        out[i] = (double) v;
        flags |= bitsOf<uint32_t> (v * 0.0f);
    }
    return orOfProductsNonFinite (flags);
}

__attribute__ ((always_inline)) inline void narrowLoop (const double* __restrict in, float* __restrict out, int n) noexcept
{
#pragma GCC unroll 2
    for (int i = 0; i < n; ++i)
        out[i] = (float) in[i];
}

__attribute__ ((always_inline)) inline bool nonFiniteLoop (const double* __restrict samples, int n) noexcept
{
    uint64_t flags = 0;
    for (int i = 0; i < n; ++i)
        flags |= bitsOf<uint64_t> (samples[i] * 0.0);
    return orOfProductsNonFinite (flags);
}

Q57_WIDE_AVX bool widenAvx (const float* in, double* out, int n) noexcept
{
    return widenLoop (in, out, n);
}

Q57_WIDE_AVX void narrowAvx (const double* in, float* out, int n) noexcept
{
    narrowLoop (in, out, n);
}

Q57_WIDE_AVX bool nonFiniteAvx (const double* samples, int n) noexcept
{
    return nonFiniteLoop (samples, n);
}
} // namespace

bool widen (const float* in, double* out, int n) noexcept
{
    return widepaths::avx() ? widenAvx (in, out, n) : widenLoop (in, out, n);
}

void narrow (const double* in, float* out, int n) noexcept
{
    if (widepaths::avx())
        narrowAvx (in, out, n);
    else
        narrowLoop (in, out, n);
}

bool anyNonFinite (const double* samples, int n) noexcept
{
    return widepaths::avx() ? nonFiniteAvx (samples, n) : nonFiniteLoop (samples, n);
}
} // namespace blockconversion
