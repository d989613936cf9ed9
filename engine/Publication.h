#pragma once

// What the engine publishes for the panel besides the two loop snapshots
// (PublishedLoop in engine/LoopMailbox.h): the overload lamp with its
// hysteresis, the headroom figure and the peak followers behind the meters.
// All of it is audio-thread state; DelayEngine stores the results into its
// atomics at the end of every piece.

#include <cstdint>

// The overload lamp: amber and red states with hysteresis on the overload
// peak, and marks of whether each state was on after any host sample of the
// piece (cleared by the piece's publication).
struct OverloadLamp
{
    static constexpr double kAmberOn = 1.6399018399999998;
    static constexpr double kAmberOff = 1.54186423;
    static constexpr double kRedOn = 1.8399999999999999;   // the double just below 1.84
    static constexpr double kRedOff = 1.73;

    bool amber = false, red = false;
    bool amberSeen = false, redSeen = false;

    // One host sample, after the peak has been updated.
    void update (double peak) noexcept;

    void clear() noexcept { amber = red = amberSeen = redSeen = false; }
};

namespace metering
{
// 20 log10 (peak) above 1e-6, else -120 dB.
float headroomDecibels (double peak) noexcept;

// A peak follower with an exponential release: max (x, held x decay).
inline double follow (double held, double x, double decay) noexcept
{
    const double decayed = held * decay;
    return x > decayed ? x : decayed;
}

// Decay per sample for a release time constant in seconds at a rate.
double decayFor (double seconds, double rate) noexcept;
} // namespace metering
