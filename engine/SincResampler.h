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

private:
    int32_t processPart (const double* input, int32_t count, double* output, int32_t capacity) noexcept;
};
