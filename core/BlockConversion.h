#pragma once

// The audio core's passes over whole channels: float blocks into doubles
// and back, and the test for non-finite samples, which rides along with the
// widening. Each has a form for processors with AVX, chosen per call through
// widepaths::avx(); both forms give the same bits (a conversion is one IEEE
// operation per value, and the test is an OR of bit patterns).

#include <cstdint>

namespace blockconversion
{
// Copies n floats into doubles (exactly); true when one of them is NaN or infinite.
bool widen (const float* in, double* out, int n) noexcept;

// Rounds n doubles to floats, in the current rounding mode.
void narrow (const double* in, float* out, int n) noexcept;

// True when one of n doubles is NaN or infinite.
bool anyNonFinite (const double* samples, int n) noexcept;
} // namespace blockconversion
