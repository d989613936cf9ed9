#pragma once

// The modulation oscillator (the VCO) and the memory clock: the two delay
// times become the two tap positions, through DELAY ADJUST and the
// oscillator. Modern scales the delay time itself; Hardware drives a
// voltage-controlled clock whose time stamps are searched for the wanted age.

#include "engine/ControlBank.h"
#include "engine/DelayCore.h"
#include "engine/EchoInput.h"
#include "engine/EngineParams.h"
#include "engine/SegmentLatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

// The oscillator's settings as the panel shows them, and the host tempo.
struct ModulationPublication
{
    std::atomic<float> rate { 1.0f }, depth { 0.0f };
    std::atomic<int32_t> shape { 1 };
    std::atomic<bool> oscillatorStopped { false };
    std::atomic<double> tempo { 120.0 };
};

class ModulationClock
{
public:
    // Allocates the clock's time stamps: from the engine's prepare only.
    void prepare();

    // The clock restarts; the slews and the DELAY ADJUST voltage are taken afresh.
    void reset() noexcept;

    // Hardware takes over from Modern: the clock starts from a steady run.
    void restartClock() noexcept;
    // The slew limiters take the next wanted delay at once.
    void unprimeSlew() noexcept { slewPrimed = false; }

    // Rate (Hz) and depth in force; the shape from the block.
    void publish (double rate, double depth, int32_t shape) noexcept;

    // Start of a piece: the rate (or the tempo's note division with sync),
    // the oscillator phase locked to the host position while it plays, and
    // the publication.
    void startPiece (const EngineParams& p, const ControlBank& controls, bool controlJumpPending) noexcept;

    // Per internal sample: the oscillator, then both tap delays in cells.
    // Without tapsWanted (a sample on which the memory clock reads nothing)
    // the Hardware clock may leave the taps as they were where they cannot
    // be beyond the window: the too-long marks and everything else the
    // sample moves on are as with them.
    void tapPositions (const EngineParams& p, ControlBank& controls, bool controlJumpPending,
                       const LatchedSettings& latched, DelayTimes& times, bool tapsWanted = true) noexcept;

    // count samples of tapPositions at once where nothing that moves the
    // taps can move through them (Hardware, the clock steady as on the
    // sample before, the depth, rate and DELAY ADJUST smoothers settled):
    // the oscillator, the run count and the stamps step on per sample and
    // the taps stay where they are. Returns false, having done nothing,
    // where that does not hold.
    bool steadyPiece (const EngineParams& p, const ControlBank& controls, bool controlJumpPending,
                      const LatchedSettings& latched, DelayTimes& times, int32_t count) noexcept;

    double tapCellsA() const noexcept { return tapA; }
    double tapCellsB() const noexcept { return tapB; }
    // The rate of the piece with sync: a control jump publishes it.
    double syncedRate() const noexcept { return pieceSyncedRate; }
    const ModulationPublication& publication() const noexcept { return published; }

private:
    friend struct ModulationClockProbe; // tests: the steady reuse against the full computation

    void republish (const EngineParams& p, ControlBank& controls) noexcept;
    bool repeatSteady (double depth, double adjust, const LatchedSettings& latched, DelayTimes& times) noexcept;
    // repeatSteady's conditions, and what it takes from the steady sample.
    bool steadyHolds (double depth, double adjust, const LatchedSettings& latched, const DelayTimes& times) const noexcept;
    void takeSteadyTaps (DelayTimes& times) noexcept;
    // The taps of the sample, after the oscillator has moved on; sine: the
    // sine oscillator's value at the phase (read with that shape only).
    void positionsFrom (double depth, double adjust, const LatchedSettings& latched, DelayTimes& times, bool tapsWanted,
                        double sine) noexcept;

    static constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

    ClockStampSearch clockStamps;
    double oscillatorPhase = 0.0;
    bool stopped = false;
    double slewValueA = 0.0, slewValueB = 0.0, slewDelayA = 0.0, slewDelayB = 0.0;
    bool slewPrimed = false;
    bool adjustCachePrimed = false;
    double adjustCacheValue = 0.0, adjustCacheVoltage = 0.0;
    // The clock speed of the last control voltage: a steady voltage (no VCO)
    // needs no curve evaluation per sample.
    double speedCacheControl = std::numeric_limits<double>::quiet_NaN();
    double speedCacheValue = 1.0;
    // The depth taper of the last depth: a steady depth needs no division per sample.
    double taperCacheDepth = std::numeric_limits<double>::quiet_NaN();
    double taperCacheValue = 0.0;
    double lastClockSpeed = 1.0;
    int32_t clockRunCount = 0;
    // The last Hardware sample that read the delay times straight (a steady
    // clock, no VCO): the inputs it was worked out from and what it gave.
    struct SteadyClock
    {
        bool valid = false;
        double adjust = 0.0, depth = 0.0, msA = 0.0, msB = 0.0, multiply = 0.0, window = 0.0;
        double runNeeded = 0.0; // the run of equal speeds the straight read needs
        double tapA = 0.0, tapB = 0.0;
        bool tooLongA = false, tooLongB = false;
    };
    SteadyClock steady;
    double tapA = 4096.0, tapB = 8192.0;
    double rateValue = 1.0, depthValue = 0.0, pieceSyncedRate = 1.0;
    // The oscillator's phase step: rateValue / the internal rate, divided
    // once where the rate is set instead of every sample (the same quotient).
    double phaseStep = 1.0 / enginemath::kInternalRate;
    int32_t shapeValue = 1;
    ModulationPublication published;
};

// Inline: the part of every sample (the smoothers, the oscillator, a steady
// clock's repeat); the rest out of line.
inline void ModulationClock::tapPositions (const EngineParams& p, ControlBank& controls, bool controlJumpPending,
                                           const LatchedSettings& latched, DelayTimes& times, bool tapsWanted) noexcept
{
    if (! controlJumpPending
        && (! controls.smoother (ControlBank::smLfoDepth).settled
            || (! p.lfoSync && ! controls.smoother (ControlBank::smLfoRate).settled)))
        republish (p, controls);
    const double depth = controlJumpPending ? std::clamp ((double) p.lfoDepth, 0.0, 1.0) : depthValue;
    const double adjust = controls.next (ControlBank::smDelayAdjust);

    // Oscillator.
    if (! stopped)
    {
        oscillatorPhase += phaseStep;
        if (oscillatorPhase >= 1.0)
            oscillatorPhase -= 1.0;
    }
    if (latched.emulation == 1 || ! repeatSteady (depth, adjust, latched, times))
    {
        // The sine first: little is live across the call here.
        const double sine = shapeValue == 3 ? std::sin (kTwoPi * oscillatorPhase) : 0.0;
        positionsFrom (depth, adjust, latched, times, tapsWanted, sine);
    }
}

// Hardware with the same inputs as a steady sample before: the adjust
// voltage and the depth taper come from their caches as they did then, the
// control voltage is the same (the depth is 0, so its product with the
// oscillator's value, which lies in [0, 1], is the same zero), so the speed
// is the cached one and equals the last speed; the run only grows, and the
// delays are read straight as before. What must happen per sample still
// does: the run count, the stamp, the too-long marks.
inline bool ModulationClock::repeatSteady (double depth, double adjust, const LatchedSettings& latched,
                                           DelayTimes& times) noexcept
{
    if (! steadyHolds (depth, adjust, latched, times))
        return false;
    clockRunCount = std::min (clockRunCount + 1, clockStamps.ringSize);
    clockStamps.push (lastClockSpeed);
    takeSteadyTaps (times);
    return true;
}

inline bool ModulationClock::steadyHolds (double depth, double adjust, const LatchedSettings& latched,
                                          const DelayTimes& times) const noexcept
{
    return steady.valid && clockStamps.validCount != 0 && adjust == steady.adjust && times.millisecondsA() == steady.msA
           && times.millisecondsB() == steady.msB && (double) latched.multiply == steady.multiply
           && (double) times.memoryWindow() == steady.window && depth == steady.depth
           && std::signbit (depth) == std::signbit (steady.depth) && (double) clockRunCount >= steady.runNeeded;
}

inline void ModulationClock::takeSteadyTaps (DelayTimes& times) noexcept
{
    if (steady.tooLongA)
        times.markTooLongA();
    if (steady.tooLongB)
        times.markTooLongB();
    tapA = steady.tapA;
    tapB = steady.tapB;
}
