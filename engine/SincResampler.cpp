#include "engine/SincResampler.h"

#include "engine/WidePaths.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif
#if Q57_HAS_WIDE_AVX
#  include <immintrin.h>
#endif

namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr double kBeta = 8.6;

double besselI0 (double x)
{
    const double q = 0.25 * x * x;
    double sum = 1.0, term = 1.0;
    for (int n = 1; n <= 32; ++n)
    {
        term *= q / ((double) n * (double) n);
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}
#if defined(__SSE2__)
// The sum of the lanes of the two partial sums: lane 0, then lane 1 added.
inline double laneSum (__m128d low, __m128d high) noexcept
{
    double lanes[2];
    _mm_storeu_pd (lanes, _mm_add_pd (low, high));
    return lanes[0] + lanes[1];
}
#endif
// The two dot products of the window with adjacent table rows (taps is even).
// Partial sums in separate lanes keep the additions from waiting on each other.
// Each starts with its first product rather than with 0 + the product: the
// same value but for the sign of a zero product, two additions fewer, and a
// sum of zeros may come out -0 instead of +0.
inline void dotProducts (const double* x, const double* row0, const double* row1, int32_t taps,
                         double& a, double& b) noexcept
{
#if defined(__SSE2__)
    // The partial sums start with their first products (taps is at least 8).
    const __m128d first01 = _mm_loadu_pd (x), first23 = _mm_loadu_pd (x + 2);
    __m128d a01 = _mm_mul_pd (first01, _mm_loadu_pd (row0)), a23 = _mm_mul_pd (first23, _mm_loadu_pd (row0 + 2));
    __m128d b01 = _mm_mul_pd (first01, _mm_loadu_pd (row1)), b23 = _mm_mul_pd (first23, _mm_loadu_pd (row1 + 2));
    int32_t k = 4;
    for (; k + 4 <= taps; k += 4)
    {
        const __m128d x01 = _mm_loadu_pd (x + k);
        const __m128d x23 = _mm_loadu_pd (x + k + 2);
        a01 = _mm_add_pd (a01, _mm_mul_pd (x01, _mm_loadu_pd (row0 + k)));
        a23 = _mm_add_pd (a23, _mm_mul_pd (x23, _mm_loadu_pd (row0 + k + 2)));
        b01 = _mm_add_pd (b01, _mm_mul_pd (x01, _mm_loadu_pd (row1 + k)));
        b23 = _mm_add_pd (b23, _mm_mul_pd (x23, _mm_loadu_pd (row1 + k + 2)));
    }
    for (; k + 2 <= taps; k += 2)
    {
        const __m128d x01 = _mm_loadu_pd (x + k);
        a01 = _mm_add_pd (a01, _mm_mul_pd (x01, _mm_loadu_pd (row0 + k)));
        b01 = _mm_add_pd (b01, _mm_mul_pd (x01, _mm_loadu_pd (row1 + k)));
    }
    a = laneSum (a01, a23);
    b = laneSum (b01, b23);
#else
    double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
    for (int32_t k = 0; k + 2 <= taps; k += 2)
    {
        a0 += x[k] * row0[k];
        b0 += x[k] * row1[k];
        a1 += x[k + 1] * row0[k + 1];
        b1 += x[k + 1] * row1[k + 1];
    }
    a = a0 + a1;
    b = b0 + b1;
#endif
}
// One dot product of the window with a kernel, summed as dotProducts sums
// its first row (the same lanes in the same order).
inline double dotProduct (const double* x, const double* kernel, int32_t taps) noexcept
{
#if defined(__SSE2__)
    // The partial sums start with their first products (taps is at least 8).
    __m128d a01 = _mm_mul_pd (_mm_loadu_pd (x), _mm_loadu_pd (kernel));
    __m128d a23 = _mm_mul_pd (_mm_loadu_pd (x + 2), _mm_loadu_pd (kernel + 2));
    int32_t k = 4;
    for (; k + 4 <= taps; k += 4)
    {
        a01 = _mm_add_pd (a01, _mm_mul_pd (_mm_loadu_pd (x + k), _mm_loadu_pd (kernel + k)));
        a23 = _mm_add_pd (a23, _mm_mul_pd (_mm_loadu_pd (x + k + 2), _mm_loadu_pd (kernel + k + 2)));
    }
    for (; k + 2 <= taps; k += 2)
        a01 = _mm_add_pd (a01, _mm_mul_pd (_mm_loadu_pd (x + k), _mm_loadu_pd (kernel + k)));
    return laneSum (a01, a23);
#else
    double a0 = 0.0, a1 = 0.0;
    for (int32_t k = 0; k + 2 <= taps; k += 2)
    {
        a0 += x[k] * kernel[k];
        a1 += x[k + 1] * kernel[k + 1];
    }
    return a0 + a1;
#endif
}

// The kernels are aligned for SSE2 loads: a vector's storage comes from
// operator new, aligned to 16 bytes here, and each kernel holds an even number
// of doubles.
static_assert (__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "kernels need 16-byte alignment");

// dotProduct for a tap count known at compile time: the loops unrolled, the
// same chunks into the same lanes in the same order (chunk i of two taps
// into a01 when i is even, into a23 when odd; the tail chunk is even), so
// the same bits.
template <int Taps>
inline double dotProductOf (const double* x, const double* kernel) noexcept
{
#if defined(__SSE2__)
    constexpr int chunks = Taps / 2;
    static_assert (chunks >= 2);
    // The partial sums start with their first products, as in dotProduct.
    __m128d a01 = _mm_mul_pd (_mm_loadu_pd (x), _mm_load_pd (kernel));
    __m128d a23 = _mm_mul_pd (_mm_loadu_pd (x + 2), _mm_load_pd (kernel + 2));
    for (int i = 2; i + 1 < chunks; i += 2)
    {
        a01 = _mm_add_pd (a01, _mm_mul_pd (_mm_loadu_pd (x + 2 * i), _mm_load_pd (kernel + 2 * i)));
        a23 = _mm_add_pd (a23, _mm_mul_pd (_mm_loadu_pd (x + 2 * i + 2), _mm_load_pd (kernel + 2 * i + 2)));
    }
    if constexpr (chunks % 2 == 1)
        a01 = _mm_add_pd (a01, _mm_mul_pd (_mm_loadu_pd (x + Taps - 2), _mm_load_pd (kernel + Taps - 2)));
    return laneSum (a01, a23);
#else
    return dotProduct (x, kernel, Taps);
#endif
}

// The kernel reads for the usual tap counts unrolled (22 for the 32000 Hz
// side, 32 for 44100 Hz, 34 for 48000 Hz, 66 for 96000 Hz); others the loop.
inline double kernelRead (const double* x, const double* kernel, int32_t taps) noexcept
{
    switch (taps)
    {
        case 22: return dotProductOf<22> (x, kernel);
        case 32: return dotProductOf<32> (x, kernel);
        case 34: return dotProductOf<34> (x, kernel);
        case 66: return dotProductOf<66> (x, kernel);
        default: return dotProduct (x, kernel, taps);
    }
}

// The smallest q up to kLargestPhaseCount for which step x q is whole.
constexpr int32_t kLargestPhaseCount = 1024;
int32_t phaseCountFor (double step) noexcept
{
    for (int32_t q = 1; q <= kLargestPhaseCount; ++q)
    {
        const double whole = step * (double) q;
        if (std::abs (whole - std::round (whole)) < 1e-9 * (double) q)
            return q;
    }
    return 0;
}

// A kernel serves a read whose phase lies within 1e-9 of a sample of the
// phase it was made for. The read position carries the rounding of its running sum, so
// reads stray from the lattice by about 1e-13 of a sample, and slowly drift;
// a kernel 1e-9 of a sample off changes the output by less than 1e-8 of the
// signal's full scale, below -160 dBFS.
constexpr double kKernelPhaseTolerance = 1e-9;

// A read position's row, fraction within the row, and sample index.
struct ReadPhase
{
    int32_t index;
    int32_t row;
    double fraction;
};

inline ReadPhase readPhaseOf (double cp) noexcept
{
    // Read positions are positive: truncation is the floor.
    const auto g = (int32_t) cp;
    const double u = (cp - (double) g) * (double) SincResampler::kPhases;
    const int r = std::min ((int) u, SincResampler::kPhases - 1);
    return { g, r, u - (double) r };
}

// A read the long way: the window's dot products with the two table rows
// around the read position cp, weighed by its fraction between them.
inline double tableRead (const double* x, const double* rows, int32_t taps, double cp) noexcept
{
    const auto p = readPhaseOf (cp);
    const double* row0 = rows + (size_t) p.row * (size_t) taps;
    const double* row1 = row0 + taps;
    double a = 0.0, b = 0.0;
    dotProducts (x, row0, row1, taps, a, b);
    return a + p.fraction * (b - a);
}

// The lattice slot of the next read.
inline void advanceSlot (int32_t& slot, int32_t stride, int32_t count) noexcept
{
    slot += stride;
    if (slot >= count)
        slot -= count;
}

// The index of the last sample that is not exactly 0 (-1: none). Four
// samples at a time while all are 0 (a NaN is unequal to 0, as in the
// scalar test), then sample by sample within the last four looked at.
inline int32_t lastSoundIn (const double* input, int32_t count) noexcept
{
    int32_t last = count - 1;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    while (last >= 3)
    {
        const __m128d low = _mm_cmpneq_pd (_mm_loadu_pd (input + last - 3), zero);
        const __m128d high = _mm_cmpneq_pd (_mm_loadu_pd (input + last - 1), zero);
        if (_mm_movemask_pd (_mm_or_pd (low, high)) != 0)
            break;
        last -= 4;
    }
#endif
    while (last >= 0 && input[last] == 0.0)
        --last;
    return last;
}

// The state a run of lattice reads carries from one output to the next.
struct LatticeRun
{
    double c;         // the read position before the offset
    int32_t slot;     // the lattice slot of the next read
    int32_t produced; // outputs written so far
};

// The reads of Ways windows (one resampler, or a pair in step) while each
// read's phase is that of its slot's kernel: the same reads, kernels and sums
// as the per-output loop takes on that path, with the tap count known at
// compile time (0: the tap count given) and nothing else tested per output.
// Stops at the end of the part, at the capacity, or before the first read
// off the lattice (which the per-output loop then takes: the rebuild, the
// long way).
template <int Taps, int Ways>
inline void latticeReads (LatticeRun& run, const double* const (&windows)[Ways], double* const (&outputs)[Ways],
                          int32_t taps, int32_t h, const double* kernels, const double* phases, double offset,
                          double step, double limit, int32_t capacity, int32_t stride, int32_t lattice) noexcept
{
    double c = run.c;
    int32_t slot = run.slot, produced = run.produced;
    const int32_t kernelTaps = Taps > 0 ? Taps : taps;
    while (c <= limit && produced < capacity)
    {
        const double cp = c - offset;
        const auto index = (int32_t) cp; // positive: the floor
        const double phase = cp - (double) index;
        if (! (std::abs (phase - phases[(size_t) slot]) < kKernelPhaseTolerance))
            break;
        const double* kernel = kernels + (size_t) slot * (size_t) kernelTaps;
        for (int way = 0; way < Ways; ++way)
        {
            const double* x = windows[way] + index - h + 1;
            if constexpr (Taps > 0)
                outputs[way][produced] = dotProductOf<Taps> (x, kernel);
            else
                outputs[way][produced] = dotProduct (x, kernel, taps);
        }
        ++produced;
        advanceSlot (slot, stride, lattice);
        c += step;
    }
    run = { c, slot, produced };
}

// latticeReads for the usual tap counts unrolled, others the loop.
template <int Ways>
inline void latticeReadsFor (LatticeRun& run, const double* const (&windows)[Ways], double* const (&outputs)[Ways],
                             int32_t taps, int32_t h, const double* kernels, const double* phases, double offset,
                             double step, double limit, int32_t capacity, int32_t stride, int32_t lattice) noexcept
{
    switch (taps)
    {
        case 22: return latticeReads<22, Ways> (run, windows, outputs, taps, h, kernels, phases, offset, step, limit, capacity, stride, lattice);
        case 32: return latticeReads<32, Ways> (run, windows, outputs, taps, h, kernels, phases, offset, step, limit, capacity, stride, lattice);
        case 34: return latticeReads<34, Ways> (run, windows, outputs, taps, h, kernels, phases, offset, step, limit, capacity, stride, lattice);
        case 66: return latticeReads<66, Ways> (run, windows, outputs, taps, h, kernels, phases, offset, step, limit, capacity, stride, lattice);
        default: return latticeReads<0, Ways> (run, windows, outputs, taps, h, kernels, phases, offset, step, limit, capacity, stride, lattice);
    }
}

// True when every read position of a run from c on is exact: c, the step
// and the offset all multiples of 2^-10 and the positions far below 2^42, so
// that each c + step and c - offset is the exact sum, and q steps make a
// whole number K. Then the read q outputs on is K samples further at the same
// phase, in the same lattice slot (q strides of p are K slots, a whole number
// of turns): its kernel check gives what this one gives, and when the first q
// reads of a run pass the check, all its reads do.
// A multiple of 2^-10 below 2^40: sums and differences of such values, and
// of their whole multiples below 2^42, are exact (they need at most 52 bits).
inline bool onReadGrid (double v) noexcept
{
    const double scaled = v * 1024.0;
    return std::abs (v) < 0x1p40 && scaled == std::floor (scaled);
}

inline bool exactLattice (double c, double offset, double step, double limit, int32_t lattice) noexcept
{
    const double period = step * (double) lattice;
    return lattice > 0 && onReadGrid (c) && onReadGrid (offset) && onReadGrid (step) && limit < 0x1p40
           && period == std::floor (period);
}

// The outputs of a silent stretch: as many as
//     while (c <= limit && n < room) { c += step; ++n; }
// counts, with c moved on as that loop moves it. When c, the step and the
// limit are on the read grid, every position c + j step of that loop is
// exact: the count is worked out at once (and made sure of with exact
// products), c set to c + n step; otherwise the loop.
inline int32_t silentOutputs (double& c, double step, double limit, int32_t room) noexcept
{
    if (room > 0 && step > 0.0 && onReadGrid (c) && onReadGrid (step) && onReadGrid (limit))
    {
        if (! (c <= limit))
            return 0;
        const double whole = std::floor ((limit - c) / step) + 1.0;
        auto n = (int32_t) std::min (whole, (double) room);
        while (n > 0 && c + (double) (n - 1) * step > limit)
            --n;
        while (n < room && c + (double) n * step <= limit)
            ++n;
        c += (double) n * step;
        return n;
    }
    int32_t n = 0;
    while (c <= limit && n < room)
    {
        c += step;
        ++n;
    }
    return n;
}

// count zeros, two to a store. The empty statement keeps the compiler from
// making the loop a call of memset, whose string instruction for a few
// hundred doubles costs as much as the loop and counts as one instruction
// per byte under the instruction counter.
inline void writeZeros (double* output, int32_t count) noexcept
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128d zeros = _mm_setzero_pd();
    for (; i + 8 <= count; i += 8)
    {
        _mm_storeu_pd (output + i, zeros);
        _mm_storeu_pd (output + i + 2, zeros);
        _mm_storeu_pd (output + i + 4, zeros);
        _mm_storeu_pd (output + i + 6, zeros);
        asm("");
    }
    for (; i + 2 <= count; i += 2)
        _mm_storeu_pd (output + i, zeros);
#endif
    for (; i < count; ++i)
        output[i] = 0.0;
}

#if Q57_HAS_WIDE_AVX
//==============================================================================
// The AVX forms of the lattice reads. A dot product's four partial sums sit in
// one register: lanes 0 and 1 are dotProduct's a01, lanes 2 and 3 its a23,
// and four taps go in per step, so every lane takes the same products in the
// same order. A last odd chunk of two taps goes into a01 alone; then a01 + a23
// and the two lanes as laneSum adds them. Each output gets the bits of the
// SSE2 form.
#  define Q57_WIDE_INLINE Q57_WIDE_AVX inline __attribute__ ((always_inline))

Q57_WIDE_INLINE double wideLaneSum (__m128d low, __m128d high) noexcept
{
    const __m128d sums = _mm_add_pd (low, high);
    return _mm_cvtsd_f64 (sums) + _mm_cvtsd_f64 (_mm_unpackhi_pd (sums, sums));
}

// dotProduct (dotProductOf<Taps> when Taps is not 0).
template <int Taps>
Q57_WIDE_INLINE double wideDot (const double* x, const double* kernel, int32_t taps) noexcept
{
    const int32_t n = Taps > 0 ? Taps : taps;
    __m256d sums = _mm256_mul_pd (_mm256_loadu_pd (x), _mm256_loadu_pd (kernel));
    int32_t k = 4;
    for (; k + 4 <= n; k += 4)
        sums = _mm256_add_pd (sums, _mm256_mul_pd (_mm256_loadu_pd (x + k), _mm256_loadu_pd (kernel + k)));
    __m128d low = _mm256_castpd256_pd128 (sums);
    if (k < n)
        low = _mm_add_pd (low, _mm_mul_pd (_mm_loadu_pd (x + k), _mm_loadu_pd (kernel + k)));
    return wideLaneSum (low, _mm256_extractf128_pd (sums, 1));
}

// Four kernel coefficients loaded into a register once (the compiler would
// otherwise read them again as a memory operand of each window's product).
Q57_WIDE_INLINE __m256d loadedOnce (const double* coefficients) noexcept
{
    __m256d loaded = _mm256_loadu_pd (coefficients);
    asm(""
        : "+x"(loaded));
    return loaded;
}

// wideDot of two windows with one kernel, each kernel chunk loaded once (and
// kept in a register for both products). The two sums' last steps go
// together: a01 with b01 and a23 with b23 in one register each, the odd
// chunk into the first, their sum, then each pair of lanes added as laneSum
// adds them (lane 0 first).
template <int Taps>
Q57_WIDE_INLINE void wideDotPair (const double* xA, const double* xB, const double* kernel, int32_t taps, double& a,
                                  double& b) noexcept
{
    const int32_t n = Taps > 0 ? Taps : taps;
    __m256d coefficients = loadedOnce (kernel);
    __m256d sumsA = _mm256_mul_pd (_mm256_loadu_pd (xA), coefficients);
    __m256d sumsB = _mm256_mul_pd (_mm256_loadu_pd (xB), coefficients);
    int32_t k = 4;
    for (; k + 4 <= n; k += 4)
    {
        coefficients = loadedOnce (kernel + k);
        sumsA = _mm256_add_pd (sumsA, _mm256_mul_pd (_mm256_loadu_pd (xA + k), coefficients));
        sumsB = _mm256_add_pd (sumsB, _mm256_mul_pd (_mm256_loadu_pd (xB + k), coefficients));
    }
    __m256d lows = _mm256_permute2f128_pd (sumsA, sumsB, 0x20);        // a01, b01
    const __m256d highs = _mm256_permute2f128_pd (sumsA, sumsB, 0x31); // a23, b23
    if (k < n)
    {
        const __m256d windows = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (xA + k)),
                                                      _mm_loadu_pd (xB + k), 1);
        lows = _mm256_add_pd (lows, _mm256_mul_pd (windows, _mm256_broadcast_pd ((const __m128d*) (kernel + k))));
    }
    const __m256d sums = _mm256_add_pd (lows, highs);
    const __m256d totals = _mm256_hadd_pd (sums, sums);
    a = _mm256_cvtsd_f64 (totals);
    b = _mm_cvtsd_f64 (_mm256_extractf128_pd (totals, 1));
}

// What the reads of a run are made of, for the wide forms.
struct WideLattice
{
    int32_t taps;               // the kernels' length
    int32_t h;                  // half of it
    const double* kernels;      // one per slot
    const double* phases;       // the read phase each kernel was made for
    const int32_t* nextSlots;   // per slot, the slot one step on
    double offset, step, limit; // as in latticeReads
    int32_t lattice;            // the slots
};

// One read after another of a run of wide reads, its state in locals.
template <int Taps, int Ways>
struct WideReader
{
    static_assert (Ways == 1 || Ways == 2);
    const double* windowA;
    const double* windowB;
    double* outputA;
    double* outputB;
    double offset, step, limit;
    int32_t taps;
    int64_t first; // the window's first sample from the read's index
    int32_t capacity;
    double c;
    int32_t produced;

    // first, known at compile time with the tap count (1 - H, H = Taps / 2):
    // a displacement of the loads rather than a register.
    Q57_WIDE_INLINE int64_t firstSample() const noexcept
    {
        if constexpr (Taps > 0)
            return 1 - Taps / 2;
        else
            return first;
    }

    // One read with the given kernel, as latticeReads reads; false (and
    // nothing done) at the end of the part, at the capacity, or, when
    // Checked, where the read is off the kernel's phase.
    template <bool Checked>
    Q57_WIDE_INLINE bool read (const double* kernel, double kernelPhase) noexcept
    {
        if (! (c <= limit && produced < capacity))
            return false;
        const double cp = c - offset;
        // Positive: the floor, the same as the 32-bit conversion gives.
        const auto index = (int64_t) cp;
        if constexpr (Checked)
        {
            const double phase = cp - (double) index;
            if (! (std::abs (phase - kernelPhase) < kKernelPhaseTolerance))
                return false;
        }
        const int64_t start = index + firstSample();
        if constexpr (Ways == 1)
        {
            outputA[produced] = wideDot<Taps> (windowA + start, kernel, taps);
        }
        else
        {
            double a = 0.0, b = 0.0;
            wideDotPair<Taps> (windowA + start, windowB + start, kernel, taps, a, b);
            outputA[produced] = a;
            outputB[produced] = b;
        }
        ++produced;
        c += step;
        return true;
    }

    // Two reads with one kernel (the lattice of one slot) as read() reads
    // them one after the other, their dot products side by side; false (and
    // nothing done) where either of them would not be read.
    template <bool Checked>
    Q57_WIDE_INLINE bool readTwo (const double* kernel, double kernelPhase) noexcept
    {
        static_assert (Ways == 1);
        if (! (c <= limit && produced + 1 < capacity))
            return false;
        const double next = c + step;
        if (! (next <= limit))
            return false;
        const double cp = c - offset, cpNext = next - offset;
        const auto index = (int64_t) cp, indexNext = (int64_t) cpNext;
        if constexpr (Checked)
        {
            const double phase = cp - (double) index, phaseNext = cpNext - (double) indexNext;
            if (! (std::abs (phase - kernelPhase) < kKernelPhaseTolerance)
                || ! (std::abs (phaseNext - kernelPhase) < kKernelPhaseTolerance))
                return false;
        }
        double a = 0.0, b = 0.0;
        wideDotPair<Taps> (windowA + (index + firstSample()), windowA + (indexNext + firstSample()), kernel, taps, a,
                           b);
        outputA[produced] = a;
        outputA[produced + 1] = b;
        produced += 2;
        c = next + step;
        return true;
    }
};

// latticeReads with the wide dot products: the same reads, checks and stops.
// Without Checked the phase test is left out: for runs whose every check is
// known to pass (see exactLattice). With a Period (the number of slots, 1 to
// 3), the slots' kernels and phases are taken in turn from locals made once.
template <int Taps, int Ways, bool Checked, int Period>
Q57_WIDE_INLINE void wideLatticeReads (LatticeRun& run, const WideLattice& l, const double* const (&windows)[Ways],
                                       double* const (&outputs)[Ways], int32_t capacity) noexcept
{
    static_assert (Period >= 0 && Period <= 3);
    // In locals: the output stores could otherwise alias the arrays.
    WideReader<Taps, Ways> reader { windows[0], windows[Ways - 1], outputs[0], outputs[Ways - 1], l.offset,
                                    l.step, l.limit, l.taps, 1 - (int64_t) l.h, capacity, run.c, run.produced };
    const double* const kernels = l.kernels;
    const double* const phases = l.phases;
    const int32_t* const nextSlots = l.nextSlots;
    // The kernel's place as one multiply (rather than a chain of shifts and
    // adds for the known tap counts).
    int64_t kernelTaps = Taps > 0 ? Taps : l.taps;
    asm(""
        : "+r"(kernelTaps));
    int32_t slot = run.slot;
    if constexpr (Period == 0)
    {
        while (reader.template read<Checked> (kernels + slot * kernelTaps, phases[slot]))
            slot = nextSlots[slot];
    }
    else
    {
        const double* kernelOf[Period];
        double phaseOf[Period];
        for (int32_t p = 0, s = slot; p < Period; ++p, s = nextSlots[s])
        {
            kernelOf[p] = kernels + s * kernelTaps;
            phaseOf[p] = phases[s];
        }
        const int32_t from = reader.produced;
        if constexpr (Period == 1 && Ways == 1)
        {
            // Two reads at a time while both are read, then the last one.
            while (reader.template readTwo<Checked> (kernelOf[0], phaseOf[0]))
            {
            }
            reader.template read<Checked> (kernelOf[0], phaseOf[0]);
        }
        else
        {
            while (reader.template read<Checked> (kernelOf[0], phaseOf[0])
                   && (Period < 2 || reader.template read<Checked> (kernelOf[Period > 1 ? 1 : 0], phaseOf[Period > 1 ? 1 : 0]))
                   && (Period < 3 || reader.template read<Checked> (kernelOf[Period > 2 ? 2 : 0], phaseOf[Period > 2 ? 2 : 0])))
            {
            }
        }
        for (int32_t n = (reader.produced - from) % Period; n > 0; --n)
            slot = nextSlots[slot];
    }
    run = { reader.c, slot, reader.produced };
}

template <int Taps, int Ways, int Period>
Q57_WIDE_INLINE void wideLatticeRunOf (LatticeRun& run, const WideLattice& l, bool exact,
                                       const double* const (&windows)[Ways], double* const (&outputs)[Ways],
                                       int32_t capacity) noexcept
{
    if (! exact)
        return wideLatticeReads<Taps, Ways, true, Period> (run, l, windows, outputs, capacity);
    // One period checked; when all of it passed, so does the rest.
    const int32_t period = std::min (capacity, run.produced + l.lattice);
    wideLatticeReads<Taps, Ways, true, Period> (run, l, windows, outputs, period);
    if (run.produced == period)
        wideLatticeReads<Taps, Ways, false, Period> (run, l, windows, outputs, capacity);
}

// The lattices of the usual rates with their slots taken in turn: 3 slots
// from 32000 Hz to 48000 and 96000 Hz, 2 to 64000 Hz and from 48000 Hz, 1
// from 96000 Hz. Others (and other tap counts) step through the slots.
template <int Taps>
constexpr bool inTurns (int slots) noexcept
{
    return Taps == 22 ? (slots == 2 || slots == 3) : (Taps == 34 ? slots == 2 : (Taps == 66 && slots == 1));
}

template <int Taps, int Ways>
Q57_WIDE_INLINE void wideLatticeRun (LatticeRun& run, const WideLattice& l, bool exact,
                                     const double* const (&windows)[Ways], double* const (&outputs)[Ways],
                                     int32_t capacity) noexcept
{
    if constexpr (inTurns<Taps> (1))
        if (l.lattice == 1)
            return wideLatticeRunOf<Taps, Ways, 1> (run, l, exact, windows, outputs, capacity);
    if constexpr (inTurns<Taps> (2))
        if (l.lattice == 2)
            return wideLatticeRunOf<Taps, Ways, 2> (run, l, exact, windows, outputs, capacity);
    if constexpr (inTurns<Taps> (3))
        if (l.lattice == 3)
            return wideLatticeRunOf<Taps, Ways, 3> (run, l, exact, windows, outputs, capacity);
    wideLatticeRunOf<Taps, Ways, 0> (run, l, exact, windows, outputs, capacity);
}

// latticeReadsFor's wide form: call only when widepaths::avx().
template <int Ways>
Q57_WIDE_AVX __attribute__ ((noinline)) void wideLatticeReadsFor (LatticeRun& run, const WideLattice& l, bool exact,
                                                                  const double* const (&windows)[Ways],
                                                                  double* const (&outputs)[Ways],
                                                                  int32_t capacity) noexcept
{
    switch (l.taps)
    {
        case 22: return wideLatticeRun<22, Ways> (run, l, exact, windows, outputs, capacity);
        case 32: return wideLatticeRun<32, Ways> (run, l, exact, windows, outputs, capacity);
        case 34: return wideLatticeRun<34, Ways> (run, l, exact, windows, outputs, capacity);
        case 66: return wideLatticeRun<66, Ways> (run, l, exact, windows, outputs, capacity);
        default: return wideLatticeRun<0, Ways> (run, l, exact, windows, outputs, capacity);
    }
}
#endif

// The lattice reads of Ways windows, the wide form where chosen.
template <int Ways>
inline void latticeRun (bool wide, LatticeRun& run, const double* const (&windows)[Ways],
                        double* const (&outputs)[Ways], int32_t taps, int32_t h, const double* kernels,
                        const double* phases, const int32_t* nextSlots, double offset, double step, double limit,
                        int32_t capacity, int32_t stride, int32_t lattice) noexcept
{
#if Q57_HAS_WIDE_AVX
    if (wide)
    {
        const WideLattice l { taps, h, kernels, phases, nextSlots, offset, step, limit, lattice };
        return wideLatticeReadsFor<Ways> (run, l, exactLattice (run.c, offset, step, limit, lattice), windows,
                                          outputs, capacity);
    }
#else
    (void) nextSlots;
#endif
    (void) wide;
    latticeReadsFor<Ways> (run, windows, outputs, taps, h, kernels, phases, offset, step, limit, capacity, stride,
                           lattice);
}
} // namespace

int32_t SincResampler::halfLengthFor (double rate) noexcept
{
    // 78.739... = 8.6 / 0.1102 + 8.7 - 8: the attenuation belonging to beta 8.6, less 8.
    const double n = 78.73992740471869 / (2.285 * 2.0 * kPi * 8000.0 / rate);
    return std::max<int32_t> (4, ((int32_t) std::ceil (n) + 1) / 2);
}

void SincResampler::design (double inputRateHz, double outputRateHz, int32_t maximumInput)
{
    inputRate = inputRateHz;
    outputRate = outputRateHz;
    step = inputRate / outputRate;
    halfLength = halfLengthFor (inputRate);
    cutoff = std::clamp (16000.0 / (inputRate * 0.5), 0.05, 1.0);
    tapCount = 2 * halfLength;

    const int32_t taps = tapCount;
    table.assign ((size_t) (kPhases + 1) * (size_t) taps, 0.0);
    const double i0Beta = besselI0 (kBeta);

    for (int j = 0; j <= kPhases; ++j)
    {
        double* row = table.data() + (size_t) j * (size_t) taps;
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            const double x = (double) (k - halfLength + 1) - (double) j / kPhases;
            double value = 0.0;
            if (std::abs (x) <= (double) halfLength)
            {
                const double arg = kPi * cutoff * x;
                const double sinc = std::abs (arg) < 1e-9 ? 1.0 : std::sin (arg) / arg;
                const double r = x / (double) halfLength;
                const double window = besselI0 (kBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
                value = sinc * window;
            }
            row[k] = value;
            sum += value;
        }
        if (sum != 0.0)
            for (int k = 0; k < taps; ++k)
                row[k] /= sum;
    }

    phaseCount = phaseCountFor (step);
    phaseStride = phaseCount > 0 ? (int32_t) std::lround (step * (double) phaseCount) % phaseCount : 0;
    kernels.assign ((size_t) phaseCount * (size_t) taps, 0.0);
    kernelPhases.assign ((size_t) phaseCount, 0.0);
    nextSlots.assign ((size_t) phaseCount, 0);
    for (int32_t slot = 0; slot < phaseCount; ++slot)
    {
        int32_t next = slot;
        advanceSlot (next, phaseStride, phaseCount);
        nextSlots[(size_t) slot] = next;
    }

    history.assign ((size_t) (taps + 10), 0.0);
    working.assign ((size_t) std::max<int32_t> (1, maximumInput) + (size_t) (taps + 10), 0.0);
    clear();
}

void SincResampler::clear() noexcept
{
    std::fill (history.begin(), history.end(), 0.0);
    position = (double) halfLength + 8.0;
    silentRun = (int32_t) history.size();
    kernelsValid = false;
}

// The q kernels of the lattice through phase (a fraction of a sample): for
// each, the two table rows interpolated exactly as the long way weighs the
// two dot products (a + t (b - a) per coefficient).
void SincResampler::buildKernels (double phase) noexcept
{
    kernelsValid = false;
    if (phaseCount <= 0 || kernels.size() != (size_t) phaseCount * (size_t) tapCount)
        return;
    kernelSlot = 0;
    const int32_t taps = tapCount;
    for (int32_t j = 0; j < phaseCount; ++j)
    {
        double f = phase + (double) j / (double) phaseCount;
        f -= std::floor (f);
        const auto p = readPhaseOf (f);
        const double* row0 = table.data() + (size_t) p.row * (size_t) taps;
        const double* row1 = row0 + taps;
        double* kernel = kernels.data() + (size_t) j * (size_t) taps;
        for (int32_t k = 0; k < taps; ++k)
            kernel[k] = row0[k] + p.fraction * (row1[k] - row0[k]);
        kernelPhases[(size_t) j] = f;
    }
    kernelsValid = true;
}

int32_t SincResampler::process (const double* input, int32_t count, double* output, int32_t capacity) noexcept
{
    if (count <= 0 || input == nullptr)
        return 0;
    if (history.empty() || working.size() <= history.size())
        return 0; // not designed

    const auto room = (int32_t) (working.size() - history.size());
    int32_t produced = 0;
    while (count > 0)
    {
        const int32_t part = std::min (count, room);
        produced += processPart (input, part, output + produced, std::max<int32_t> (0, capacity - produced));
        input += part;
        count -= part;
    }
    return produced;
}

int32_t SincResampler::processPart (const double* input, int32_t count, double* output, int32_t capacity) noexcept
{
    const auto historyLength = (int32_t) history.size();
    double* w = working.data();

    // Trailing silence: the window is all zeros while the run covers it.
    const int32_t lastSound = lastSoundIn (input, count);
    const int32_t zeros = lastSound < 0 ? silentRun + count : count - 1 - lastSound;
    const bool silent = zeros >= historyLength + count;
    silentRun = std::min (zeros, historyLength);

    const int32_t taps = tapCount;
    const int32_t h = halfLength;
    const double limit = (double) (historyLength + count - h - 1);
    const double offset = std::clamp (readOffset, 0.0, 8.0);
    const double* rows = table.data();

    double c = position;
    int32_t produced = 0;
    if (silent)
    {
        // No window is read: the zeros go out without the working buffer,
        // the read position, slot and history move on as below. The
        // positions move on as the reads step them; the slot by one stride
        // per output, modulo the slots, at once.
        produced = silentOutputs (c, step, limit, capacity);
        writeZeros (output, produced);
        if (phaseCount > 0)
            kernelSlot = (int32_t) (((int64_t) kernelSlot + (int64_t) produced * phaseStride) % phaseCount);
        if (count >= historyLength)
        {
            std::copy (input + count - historyLength, input + count, history.begin());
        }
        else
        {
            std::copy (history.begin() + count, history.end(), history.begin());
            std::copy (input, input + count, history.end() - count);
        }
    }
    else
    {
        std::copy (history.begin(), history.end(), w);
        std::copy (input, input + count, w + historyLength);
        // The slot, the step and the kernel pointers in locals (the output
        // stores could otherwise alias them); the same reads.
        const double stepLength = step;
        const int32_t stride = phaseStride, lattice = phaseCount;
        const double* const kernelData = kernels.data();
        const double* const phases = kernelPhases.data();
        int32_t slot = kernelSlot;
        bool valid = kernelsValid;
        bool rebuilt = false;
        const bool wide = widepaths::avx();
        auto rebuild = [&] {
            const double first = c - offset;
            buildKernels (first - std::floor (first));
            kernelOffset = offset;
            slot = kernelSlot;
            valid = kernelsValid;
            rebuilt = true;
        };
        if (lattice > 0 && (! valid || offset != kernelOffset))
            rebuild();

        while (c <= limit && produced < capacity)
        {
            // The usual run: every read on the lattice.
            if (valid)
            {
                LatticeRun run { c, slot, produced };
                const double* const windows[1] = { w };
                double* const outputs[1] = { output };
                latticeRun<1> (wide, run, windows, outputs, taps, h, kernelData, phases, nextSlots.data(), offset,
                               stepLength, limit, capacity, stride, lattice);
                c = run.c;
                slot = run.slot;
                produced = run.produced;
                if (! (c <= limit && produced < capacity))
                    break;
            }

            const double cp = c - offset;
            const auto index = (int32_t) cp; // positive: the floor
            const double* x = w + index - h + 1;

            // The kernel of this lattice slot when it was made for this
            // phase; the read position's rounding drifts slowly off the
            // lattice, and the kernels follow it once per part.
            const double* kernel = nullptr;
            if (valid)
            {
                const double phase = cp - (double) index;
                if (std::abs (phase - phases[(size_t) slot]) >= kKernelPhaseTolerance && ! rebuilt)
                    rebuild();
                if (std::abs (phase - phases[(size_t) slot]) < kKernelPhaseTolerance)
                    kernel = kernelData + (size_t) slot * (size_t) taps;
                advanceSlot (slot, stride, lattice);
            }

            if (kernel != nullptr)
            {
                output[produced++] = kernelRead (x, kernel, taps);
            }
            else
            {
                output[produced++] = tableRead (x, rows, taps, cp);
            }
            c += stepLength;
        }
        kernelSlot = slot;
        std::copy (w + count, w + count + historyLength, history.begin());
    }

    // A capacity too small for the chunk leaves the read position behind the
    // input; it is held where the reads stay inside the buffer (those outputs
    // are lost, nothing outside the buffer is read).
    position = std::max (c - (double) count, (double) h + 7.0);
    return produced;
}

//==============================================================================
bool SincResampler::inStepWith (const SincResampler& o) const noexcept
{
    auto same = [] (const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0);
    };
    return inputRate == o.inputRate && outputRate == o.outputRate && step == o.step && halfLength == o.halfLength
           && tapCount == o.tapCount && history.size() == o.history.size() && working.size() == o.working.size()
           && position == o.position && readOffset == o.readOffset && phaseCount == o.phaseCount
           && phaseStride == o.phaseStride && kernelSlot == o.kernelSlot && kernelsValid == o.kernelsValid
           && kernelOffset == o.kernelOffset && same (kernelPhases, o.kernelPhases);
}

bool SincResampler::processPair (SincResampler& a, SincResampler& b, const double* inputA, const double* inputB,
                                 int32_t count, double* outputA, double* outputB, int32_t capacity,
                                 int32_t& producedA, int32_t& producedB) noexcept
{
    producedA = producedB = 0;
    if (count <= 0 || inputA == nullptr || inputB == nullptr)
        return true;
    if (a.history.empty() || a.working.size() <= a.history.size() || ! a.inStepWith (b))
    {
        producedA = a.process (inputA, count, outputA, capacity);
        producedB = b.process (inputB, count, outputB, capacity);
        return false;
    }

    const auto room = (int32_t) (a.working.size() - a.history.size());
    while (count > 0)
    {
        const int32_t part = std::min (count, room);
        processPairPart (a, b, inputA, inputB, part, outputA, outputB, capacity, producedA, producedB);
        inputA += part;
        inputB += part;
        count -= part;
    }
    return true;
}

// processPart for two resamplers in step: the same reads and kernels, the
// dot products of each window.
void SincResampler::processPairPart (SincResampler& a, SincResampler& b, const double* inputA, const double* inputB,
                                     int32_t count, double* outputA, double* outputB, int32_t capacity,
                                     int32_t& producedA, int32_t& producedB) noexcept
{
    const auto historyLength = (int32_t) a.history.size();

    // A silent window on either side (or a pair no longer in step): one part each.
    auto silentAfter = [&] (const SincResampler& r, int32_t lastSound) {
        const int32_t zeros = lastSound < 0 ? r.silentRun + count : count - 1 - lastSound;
        return zeros >= historyLength + count;
    };
    const int32_t lastSoundA = lastSoundIn (inputA, count);
    const int32_t lastSoundB = lastSoundIn (inputB, count);
    if (silentAfter (a, lastSoundA) || silentAfter (b, lastSoundB) || ! a.inStepWith (b) || producedA != producedB)
    {
        producedA += a.processPart (inputA, count, outputA + producedA, std::max<int32_t> (0, capacity - producedA));
        producedB += b.processPart (inputB, count, outputB + producedB, std::max<int32_t> (0, capacity - producedB));
        return;
    }
    outputA += producedA;
    outputB += producedB;
    capacity = std::max<int32_t> (0, capacity - producedA);

    double* wA = a.working.data();
    double* wB = b.working.data();
    std::copy (a.history.begin(), a.history.end(), wA);
    std::copy (inputA, inputA + count, wA + historyLength);
    std::copy (b.history.begin(), b.history.end(), wB);
    std::copy (inputB, inputB + count, wB + historyLength);
    auto silentRunAfter = [&] (const SincResampler& r, int32_t lastSound) {
        const int32_t zeros = lastSound < 0 ? r.silentRun + count : count - 1 - lastSound;
        return std::min (zeros, historyLength);
    };
    a.silentRun = silentRunAfter (a, lastSoundA);
    b.silentRun = silentRunAfter (b, lastSoundB);

    const int32_t taps = a.tapCount;
    const int32_t h = a.halfLength;
    const double limit = (double) (historyLength + count - h - 1);
    const double offset = std::clamp (a.readOffset, 0.0, 8.0);
    const double* rows = a.table.data();

    // The loop keeps the slot, the step and the kernel pointers in locals (the
    // output stores could otherwise alias them); the same reads as before.
    const double step = a.step;
    const int32_t stride = a.phaseStride, lattice = a.phaseCount;
    const double* const kernels = a.kernels.data();
    const double* const phases = a.kernelPhases.data();
    double c = a.position;
    int32_t produced = 0;
    int32_t slot = a.kernelSlot;
    bool valid = a.kernelsValid;
    bool rebuilt = false;
    const bool wide = widepaths::avx();
    auto rebuild = [&] {
        const double first = c - offset;
        a.buildKernels (first - std::floor (first));
        b.buildKernels (first - std::floor (first));
        a.kernelOffset = b.kernelOffset = offset;
        slot = a.kernelSlot;
        valid = a.kernelsValid;
        rebuilt = true;
    };
    if (lattice > 0 && (! valid || offset != a.kernelOffset))
        rebuild();

    while (c <= limit && produced < capacity)
    {
        // The usual run: every read on the lattice, both windows per kernel.
        if (valid)
        {
            LatticeRun run { c, slot, produced };
            const double* const windows[2] = { wA, wB };
            double* const outputs[2] = { outputA, outputB };
            latticeRun<2> (wide, run, windows, outputs, taps, h, kernels, phases, a.nextSlots.data(), offset, step,
                           limit, capacity, stride, lattice);
            c = run.c;
            slot = run.slot;
            produced = run.produced;
            if (! (c <= limit && produced < capacity))
                break;
        }

        const double cp = c - offset;
        const auto index = (int32_t) cp; // positive: the floor
        const double* xA = wA + index - h + 1;
        const double* xB = wB + index - h + 1;

        // In step, the two resamplers' kernels are made from the same table
        // for the same phases: B's kernels are A's, bit for bit.
        const double* kernel = nullptr;
        if (valid)
        {
            const double phase = cp - (double) index;
            if (std::abs (phase - phases[(size_t) slot]) >= kKernelPhaseTolerance && ! rebuilt)
                rebuild();
            if (std::abs (phase - phases[(size_t) slot]) < kKernelPhaseTolerance)
                kernel = kernels + (size_t) slot * (size_t) taps;
            advanceSlot (slot, stride, lattice);
        }

        if (kernel != nullptr)
        {
            outputA[produced] = kernelRead (xA, kernel, taps);
            outputB[produced] = kernelRead (xB, kernel, taps);
        }
        else
        {
            outputA[produced] = tableRead (xA, rows, taps, cp);
            outputB[produced] = tableRead (xB, rows, taps, cp);
        }
        ++produced;
        c += step;
    }
    a.kernelSlot = b.kernelSlot = slot;

    std::copy (wA + count, wA + count + historyLength, a.history.begin());
    std::copy (wB + count, wB + count + historyLength, b.history.begin());
    a.position = b.position = std::max (c - (double) count, (double) h + 7.0);
    producedA += produced;
    producedB += produced;
}
