#pragma once

// The control laws of the emulated unit: the fader taper, the resistor-loaded
// fader gains, and the maps between a control's normalised position (0 to 1)
// and its natural value that the smoothers and coordinators use.
namespace tapers
{
inline constexpr double kOutputLevelMakeUp = 1.9642857142857142; // 56 kOhm loaded fader, full scale

// Four straight segments: 0..0.25 -> 0..0.05, ..0.5 -> 0.15, ..0.75 -> 0.45,
// ..1 -> 1. Below 0 gives 0; the position is limited to 1.
double faderTaper (double position) noexcept;

// A 25 kOhm fader whose wiper sees the load R (ohms); 0 when the taper is 0.
double faderGainIntoLoad (double position, double loadOhms) noexcept;

// Mix laws, position to gain.
double inputMixGain (double position) noexcept;      // 4.3 kOhm
double inputMasterGain (double position) noexcept;   // (25000 T + 680) / 4300, never mutes
double recirculationGain (double position) noexcept; // 22 kOhm
double outputDryGain (double position) noexcept;     // 11 kOhm, x 10
double outputLevelGain (double position) noexcept;   // 56 kOhm, x 1.9642857142857142
double outputMasterGain (double position) noexcept;  // 20 kOhm

// The output level pair's warped domain: 56 kOhm gain without the make-up in
// decibels (minus infinity at 0), back to a gain with the make-up, and the
// fader position of a decibel value (40 bisection steps).
double outputLevelDecibels (double position) noexcept;
double outputLevelFromDecibels (double decibels) noexcept;
double outputLevelPositionFromDecibels (double decibels) noexcept;

// ROLLOFF: 800 + 14200 p^2.5 Hz; LOW CUT: 20 + 1980 p^(10/3) Hz (p limited to 0..1).
double rolloffHz (double position) noexcept;
double rolloffLog2 (double position) noexcept;
double rolloffPositionFromLog2 (double log2Hz) noexcept;
double rolloffPosition (double hz) noexcept;
double lowCutHz (double position) noexcept;
double lowCutLog2 (double position) noexcept;
double lowCutPositionFromLog2 (double log2Hz) noexcept;
double lowCutPosition (double hz) noexcept;
double hertzFromLog2 (double log2Hz) noexcept;

// The other smoothed controls.
double bipolar (double position) noexcept; // PAN: 2p - 1
double bipolarPosition (double value) noexcept;
double adjustPercent (double position) noexcept; // 100p - 50
double adjustPosition (double percent) noexcept;
double triggerGain (double position) noexcept; // 24p - 12 dB as a gain (0 at -100 dB or below)
double triggerGainPosition (double decibels) noexcept;
double lfoDepth (double position) noexcept; // (81^p - 1) / 80
double lfoDepthPosition (double depth) noexcept;
double lfoRateHz (double position) noexcept; // 255.9 p^4 + 0.1
double lfoRatePosition (double hz) noexcept;
double tuneCents (double position) noexcept; // 200p - 100
double tunePosition (double cents) noexcept;
double identity (double value) noexcept;
} // namespace tapers
