#pragma once

#include <cstdint>
#include <vector>

// Kaiser-windowed sinc interpolator between two sample rates, held as a table
// of 257 phase rows with linear interpolation between adjacent rows.
struct SincResampler
{
    static constexpr int kPhases = 256;

    double inputRate = 48000.0;
    double outputRate = 32000.0;
    double step = 1.5;           // input samples consumed per output sample
    double cutoff = 0.66;        // fraction of the input Nyquist frequency
    int32_t halfLength = 16;     // H: taps on each side of the read position
    double position = 0.0;       // read position in the working buffer (input samples)
    double readOffset = 0.0;     // 0 to 8, subtracted from the position when reading
    std::vector<double> history; // the last 2H + 10 input samples
    std::vector<double> working; // history followed by new input; sized by design()
    int32_t tapCount = 32;
    std::vector<double> table; // 257 rows of 2H coefficients

    // Polyphase form. When the step is a ratio p / q with a small q, the read
    // position's fraction only takes q values apart from rounding: the
    // kernels interpolated between the two table rows for those q phases are
    // worked out once per read offset, and each output is one dot product
    // instead of two. Phases off that lattice are read the long way.
    int32_t phaseCount = 0;           // q; 0 when the step has no small ratio
    int32_t phaseStride = 0;          // p: the lattice slots one step moves on
    int32_t kernelSlot = 0;           // the slot of the next read
    std::vector<double> kernels;      // q kernels of 2H coefficients
    std::vector<double> kernelPhases; // per kernel: the read phase it was made for
    std::vector<int32_t> nextSlots;   // per slot: the slot one step on
    double kernelOffset = -1.0;       // the read offset the kernels were made for
    bool kernelsValid = false;

    // Samples at the end of the history that are exactly 0 (at most its
    // length): while the whole window is silent the outputs are 0 without
    // any dot product.
    int32_t silentRun = 0;

    // H for an input rate: Kaiser length for a transition of 8000 Hz, beta 8.6.
    static int32_t halfLengthFor (double inputRate) noexcept;

    // Allocates: call from prepare only. maximumInput is the longest input one
    // call may pass without being split internally.
    void design (double inputRateHz, double outputRateHz, int32_t maximumInput);

    // History to zeros, position to H + 8. Allocates nothing.
    void clear() noexcept;

    // Appends the input and produces as many outputs as the buffered input
    // allows, up to the capacity; returns their number. An input longer than
    // the working buffer holds is taken in parts, never by allocating.
    int32_t process (const double* input, int32_t count, double* output, int32_t capacity) noexcept;

    // Two resamplers of the same design in the same state (read position,
    // offset, kernels) take inputs of the same length: both at once, the read
    // positions and kernels worked out once for the two, each output exactly
    // as process() gives it. Resamplers that are not in step, or a silent
    // window on either side, take process() each. Returns false when the
    // pair was taken apart (the counts are then those of the two calls).
    static bool processPair (SincResampler& first, SincResampler& second, const double* inputFirst,
                             const double* inputSecond, int32_t count, double* outputFirst, double* outputSecond,
                             int32_t capacity, int32_t& producedFirst, int32_t& producedSecond) noexcept;

private:
    bool inStepWith (const SincResampler& other) const noexcept;
    // One part of both; the outputs go after those already produced.
    static void processPairPart (SincResampler& first, SincResampler& second, const double* inputFirst,
                                 const double* inputSecond, int32_t count, double* outputFirst, double* outputSecond,
                                 int32_t capacity, int32_t& producedFirst, int32_t& producedSecond) noexcept;
    void buildKernels (double phase) noexcept;
    int32_t processPart (const double* input, int32_t count, double* output, int32_t capacity) noexcept;
};
