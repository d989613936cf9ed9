#pragma once

// The run-time choice of the engine's wider vector paths.
//
// The engine is built for plain SSE2. A few hot loops also have a form for
// processors with AVX, compiled for it function by function
// (`Q57_WIDE_AVX` on the function) and chosen here at run time. Every such
// form does the same IEEE operations in the same order on each value as its
// SSE2 form: no fused multiply-add (the project builds with
// -ffp-contract=off, and AVX itself has none), no reassociated sums. The
// choice therefore changes the speed only, never a bit of the output.
//
// Rules for a wide form:
// - mark the function itself `Q57_WIDE_AVX`; everything it inlines is then
//   compiled for AVX too. Never build a whole file with -mavx (the inline
//   functions of shared headers would be emitted with AVX instructions and
//   could be picked by the linker for SSE2 callers).
// - call it only when `widepaths::avx()` is true, and keep the SSE2 form as
//   it is: it is what runs elsewhere and what the tests compare against.

#if defined(__x86_64__) || defined(__i386__)
#  define Q57_WIDE_AVX __attribute__ ((target ("avx")))
#  define Q57_HAS_WIDE_AVX 1
#else
#  define Q57_WIDE_AVX
#  define Q57_HAS_WIDE_AVX 0
#endif

namespace widepaths
{
// True when the processor and the operating system allow AVX (the upper
// halves of the registers are saved across switches) and the wide paths have
// not been turned off. A plain load: cheap enough for once per block.
bool avx() noexcept;

// True when the processor and the operating system allow AVX at all.
bool avxAvailable() noexcept;

// Turns the wide paths off (false) or back on where available (true). For
// tests that compare a wide form with its SSE2 form, and for benchmarks.
// Setting the environment variable Q57_WIDE_PATHS=sse2 before the module
// loads starts with them off.
void allowAvx (bool allowed) noexcept;
} // namespace widepaths
