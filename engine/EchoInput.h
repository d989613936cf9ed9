#pragma once

// The input side of the echo path: the input gain switches and the mono
// mixes at the host rate and their conversion to 32000 Hz, the two delay
// times, the pitch glide, and the short ramps of the internal-rate loop.

#include "engine/EngineMath.h"
#include "engine/EngineParams.h"
#include "engine/SegmentLatch.h"
#include "engine/SincResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

// The gain of the +20 dB input switches: the input stage's own figure,
// 443 / 43 rather than exactly 10.
inline constexpr double kGainSwitchFactor = 10.30232558139535;

// The memories hold 32 cells per millisecond at 1X.
inline constexpr double kCellsPerMs = 32.0;

// The tempo the delay times and the oscillator assume when the host gives none.
inline constexpr double kFallbackTempo = 120.0;

// Cells of the memory window for a memory size (0 the 256 ms memory, 1 the 2048 ms memory).
inline constexpr int32_t kShortMemoryCells = 8192;
inline constexpr int32_t kLongMemoryCells = 65536;
inline constexpr int32_t memoryCellsFor (int32_t memorySize) noexcept
{
    return memorySize == 1 ? kLongMemoryCells : kShortMemoryCells;
}

//==============================================================================
// What the panel reads of the delay times: a time that the memory cannot hold.
struct DelayTimePublication
{
    std::atomic<bool> tooLongA { false }, tooLongB { false };
};

// The two delay times at 1X in milliseconds, from the latched steps (or the
// tempo's note divisions with sync), and whether either is longer than the
// memory window holds.
class DelayTimes
{
public:
    // At the latch and at every switch point.
    void compute (const LatchedSettings& latched, double bpm) noexcept;

    // The modulation found a tap beyond the window.
    void markTooLongA() noexcept { tooLongA = true; }
    void markTooLongB() noexcept { tooLongB = true; }

    // End of the internal-rate loop.
    void publish() noexcept;

    double millisecondsA() const noexcept { return msA; }
    double millisecondsB() const noexcept { return msB; }
    int32_t memoryWindow() const noexcept { return windowCells; }
    const DelayTimePublication& publication() const noexcept { return published; }

private:
    double msA = 0.0, msB = 0.0;
    int32_t windowCells = kShortMemoryCells;
    bool tooLongA = false, tooLongB = false;
    DelayTimePublication published;
};

//==============================================================================
// PITCH with its glide (GLIDE TIME, or at once with Snap) and TUNE: the
// memory clock's ratio, updated per internal sample.
class PitchGlide
{
public:
    // The glide restarts from where it aims.
    void reset() noexcept;

    // Start of a piece: the block's pitch as the new glide target; tune is
    // the TUNE value in force (cents).
    void startPiece (const EngineParams& p, double tune, double internalRate) noexcept;

    // One internal sample with the smoothed TUNE.
    void step (double tune) noexcept
    {
        if (glideStep != 0.0)
        {
            currentPitch += glideStep;
            if ((glideStep > 0.0 && currentPitch >= lastPitchTarget) || (glideStep < 0.0 && currentPitch <= lastPitchTarget))
                arrive (tune);
            else
                pitchRatio *= glideFactor;
        }
        if (tune != lastTuneApplied)
        {
            lastTuneApplied = tune;
            pitchRatio = std::pow (2.0, tune / 1200.0 + currentPitch / 12.0);
        }
    }

    // No glide and the ratio worked out for this tune: step (tune) changes nothing.
    bool atRest (double tune) const noexcept { return glideStep == 0.0 && tune == lastTuneApplied; }

    double ratio() const noexcept { return pitchRatio; }
    double semitones() const noexcept { return currentPitch; }

private:
    void arrive (double tune) noexcept;

    double currentPitch = 0.0, lastPitchTarget = 0.0, glideStep = 0.0, glideFactor = 1.0;
    bool primed = false;
    double pitchRatio = 1.0;
    double lastTuneApplied = 0.0;
};

//==============================================================================
// The host-rate input: gain switches, non-finite samples to 0, the boosted
// input written back for the dry path, the main and sidechain mono mixes,
// and their conversion to 32000 Hz.
class InputMix
{
public:
    // Allocates: from the engine's prepare only. internalCapacity is the
    // longest piece at 32000 Hz.
    void prepare (double hostRate, int32_t blockLength, int32_t internalCapacity);

    // The gains at their switch positions, the resamplers' histories cleared.
    void reset (const EngineParams& p) noexcept;

    // Mixes n host samples (channels of them in the view) and returns the
    // largest sidechain magnitude.
    double mix (juce::AudioBuffer<double>& view, const double* sidechainLeft, const double* sidechainRight,
                int n, int channels, const EngineParams& p) noexcept;

    // Both mixes to 32000 Hz; returns the internal samples of the piece.
    int32_t resample (int n) noexcept;

    double hostMain (int k) const noexcept { return hostMainMono[(size_t) k]; }
    double hostAux (int k) const noexcept { return hostAuxMono[(size_t) k]; }
    // The piece's mixes as arrays, for loops that store into other arrays
    // (through the vectors each element access loads the data pointer again).
    const double* hostMainSamples() const noexcept { return hostMainMono.data(); }
    const double* hostAuxSamples() const noexcept { return hostAuxMono.data(); }
    double internalMainSample (int32_t i) const noexcept { return internalMain[(size_t) i]; }
    double internalAuxSample (int32_t i) const noexcept { return internalAux[(size_t) i]; }

    const SincResampler& mainResampler() const noexcept { return resamplerMain; }
    const SincResampler& auxResampler() const noexcept { return resamplerAux; }
    const std::vector<double>& hostMainBuffer() const noexcept { return hostMainMono; }
    const std::vector<double>& internalMainBuffer() const noexcept { return internalMain; }

private:
    SincResampler resamplerMain, resamplerAux;
    std::vector<double> hostMainMono, hostAuxMono;
    std::vector<double> internalMain, internalAux;
    double mainGain = 1.0, auxGain = 1.0;
    double gainSwitchStep = (kGainSwitchFactor - 1.0) / 240.0;
};

//==============================================================================
// The 5 ms ramps of the internal-rate loop: the sidechain's share of the
// input mix, the phase inverts of the taps, and the recirculation gate of
// the buffer-clearing DELAY BYPASS (1 passes the repeats, 0 stops them,
// ramped so that the feedback never steps).
class EchoRamps
{
public:
    void reset() noexcept { sidechainPrimed = gatePrimed = false; }

    // The phase ramps straight to the block's switches (the latch took it outright).
    void takePhases (const EngineParams& p) noexcept;

    // Start of the internal-rate loop: the targets, taken at once after a reset.
    void startPiece (const EngineParams& p) noexcept;

    double stepSidechain (double increment) noexcept
    {
        sidechain = enginemath::stepToward (sidechain, sidechainTarget, increment);
        return sidechain;
    }
    double stepGate (double increment) noexcept
    {
        gate = enginemath::stepToward (gate, gateTarget, increment);
        return gate;
    }
    // The tap's phase factor, 1 upright to -1 inverted.
    double stepPhaseA (double increment) noexcept
    {
        phaseA = enginemath::stepToward (phaseA, phaseTargetA, increment);
        return 1.0 - 2.0 * phaseA;
    }
    double stepPhaseB (double increment) noexcept
    {
        phaseB = enginemath::stepToward (phaseB, phaseTargetB, increment);
        return 1.0 - 2.0 * phaseB;
    }

    // Every ramp at its target: the steps change nothing.
    bool atRest() const noexcept
    {
        return sidechain == sidechainTarget && gate == gateTarget && phaseA == phaseTargetA && phaseB == phaseTargetB;
    }
    double sidechainValue() const noexcept { return sidechain; }

private:
    double sidechain = 0.0, sidechainTarget = 0.0;
    bool sidechainPrimed = false;
    double gate = 1.0, gateTarget = 1.0;
    bool gatePrimed = false;
    double phaseA = 0.0, phaseB = 0.0, phaseTargetA = 0.0, phaseTargetB = 0.0;
};
