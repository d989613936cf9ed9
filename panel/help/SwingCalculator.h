#pragma once

// The echo pitch swing the DEPTH line reports: one LFO cycle of the delay
// model of the current emulation is simulated and the peak-to-peak pitch
// ratio of the echoes is returned in cents. HARDWARE bends the memory clock
// through the unit's clock curve (an echo replays at the clock rate of its
// read time against the rate of its write time); MODERN moves the delay
// itself, slew-limited, so the pitch follows the delay's rate of change.
// Pure arithmetic: no framework, no processor.

#include <cstdint>
#include <vector>

namespace q57panel
{
// The inputs of one tap.
struct SwingKey
{
    bool modern = false;
    int32_t shape = 1;    // 0 Ramp, 1 Triangle, 2 Square, 3 Sine
    int32_t multiply = 1; // 1, 2, 4, 8
    int32_t ram = 0;      // 0 = 256 ms, 1 = 2048 ms
    double depth = 0.0;   // 0..1
    double rateHz = 1.0;
    double adjustNeg = 0.0; // DELAY ADJUST with its sign inverted, -50..50
    double delayMs = 0.0;   // before Delay Multiply

    bool operator== (const SwingKey& o) const noexcept
    {
        return modern == o.modern && shape == o.shape && multiply == o.multiply && ram == o.ram && depth == o.depth
               && rateHz == o.rateHz && adjustNeg == o.adjustNeg && delayMs == o.delayMs;
    }
    bool operator!= (const SwingKey& o) const noexcept { return ! (*this == o); }

    double modernSwingCents() const;
    double hardwareSwingCents() const;
};

namespace swing
{
// The HARDWARE clock curve: control value to clock-rate factor (1 to 2).
double clockFactor (double control) noexcept;

// The control value whose clock factor is the one DELAY ADJUST asks for
// (adjustNeg as in SwingKey).
double adjustControl (double adjustNeg) noexcept;

// The LFO period in 32 kHz samples: the slowest period for a rate below
// 0.01 Hz or one that is not a number, 256 Hz at most.
double lfoPeriod (double rateHz) noexcept;

// The times (in 32 kHz samples) at which one cycle is visited, sorted, with
// the period appended last.
std::vector<double> sampleTimes (const SwingKey&);

// Rounding to the nearest integer, halves away from zero.
int32_t roundCents (double cents) noexcept;
} // namespace swing

// The DEPTH line's cache: the last pair of keys and their figures.
struct SwingCache
{
    bool valid = false;
    SwingKey keyA, keyB;
    int32_t centsA = 0, centsB = 0;

    // The figures of both taps, recomputed only when a key changed.
    void lookUp (const SwingKey& a, const SwingKey& b, int32_t& outA, int32_t& outB);

    // The rounded figure of one key: 0 without depth or delay.
    static int32_t figureOf (const SwingKey&);
};
} // namespace q57panel
