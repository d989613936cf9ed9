#pragma once

#include "engine/Smoothers.h"

#include <array>
#include <cmath>
#include <cstdint>

// The engine's control smoothing: the 24 ParamSmoother records (the first
// fourteen glide at 32000 Hz, the rest at the host rate), the coordinators
// that move a pair of them in step, the 2 ms one-poles behind the gains, and
// the 5 ms ramp increment of each rate that the stages' own ramps share.
class ControlBank
{
public:
    enum SmootherIndex
    {
        smInputMixIn,
        smInputMixAux,
        smInputMixMaster,
        smDelayAdjust,
        smRecirculateA,
        smRecirculateB,
        smRolloffA,
        smRolloffB,
        smLowCutA,
        smLowCutB,
        smTriggerGain,
        smLfoDepth,
        smLfoRate,
        smTune,
        smOutputMixIn,
        smOutputMixAux,
        smOutputMixA,
        smOutputMixB,
        smOutputMixMaster,
        smPanA,
        smPanB,
        smDryIn,
        smDryAux,
        smDryMaster,
        kNumSmoothers
    };
    static constexpr int kNumInternalSmoothers = 14;

    // Each coordinator serves one fixed pair (see pairOf).
    enum CoordinatorIndex
    {
        coOutputLevels,
        coRecirculation,
        coRolloff,
        coLowCut,
        coPan,
        kNumCoordinators
    };

    // One-poles: the input mix gains at 32000 Hz; the output mix, dry and pan gains at the host rate.
    static constexpr int kNumInternalOnePoles = 3;
    static constexpr int kNumHostOnePoles = 12;

    ControlBank() noexcept;

    void prepare (double internalRate, double hostRate) noexcept;

    // One-poles, smoothers and coordinators at rest.
    void reset() noexcept;

    // Ramps and jump glides stopped, unprimed.
    void clearSmoothers() noexcept;

    ParamSmoother& smoother (int index) noexcept { return smoothers[(size_t) index]; }
    const ParamSmoother& smoother (int index) const noexcept { return smoothers[(size_t) index]; }
    const SmootherPairCoordinator& coordinator (int index) const noexcept { return coordinators[(size_t) index]; }

    // A new target for one smoother, ramped over rampSamples; true when the
    // smoother was unprimed or its raw value changed (what a coordinator
    // needs to know to start a follow).
    bool retarget (int index, int32_t rampSamples, bool snap, double raw, double position) noexcept
    {
        auto& s = smoothers[(size_t) index];
        const bool wasPrimed = s.primed;
        const double before = s.rawValue;
        s.setTarget (rampSamples, snap, raw, position);
        return ! wasPrimed || s.rawValue != before;
    }

    // Once per chunk, after both members of the pair got their targets.
    void coordinate (int coordinatorIndex, bool firstChanged, bool secondChanged, bool coupled) noexcept
    {
        const auto pair = pairOf (coordinatorIndex);
        coordinators[(size_t) coordinatorIndex].process (smoothers[(size_t) pair.first], smoothers[(size_t) pair.second],
                                                         firstChanged, secondChanged, coupled);
    }

    // One sample of both members of the pair.
    void nextPair (int coordinatorIndex, double& firstOut, double& secondOut) noexcept
    {
        const auto pair = pairOf (coordinatorIndex);
        coordinators[(size_t) coordinatorIndex].next (smoothers[(size_t) pair.first], smoothers[(size_t) pair.second],
                                                      firstOut, secondOut);
    }

    double next (int index) noexcept { return smoothers[(size_t) index].next(); }
    double internalOnePole (int index, double x) noexcept { return internalOnePoles[(size_t) index].process (x); }
    double hostOnePole (int index, double x) noexcept { return hostOnePoles[(size_t) index].process (x); }

    // A host one-pole that one step with input x would leave where it is
    // (primed, at the fixed point of x); it stays there while x does.
    bool hostOnePoleSteady (int index, double x) const noexcept
    {
        const auto& p = hostOnePoles[(size_t) index];
        return p.primed && p.value + p.coefficient * (x - p.value) == p.value;
    }
    double hostOnePoleValue (int index) const noexcept { return hostOnePoles[(size_t) index].value; }

    // The same for an internal one-pole.
    bool internalOnePoleSteady (int index, double x) const noexcept
    {
        const auto& p = internalOnePoles[(size_t) index];
        return p.primed && p.value + p.coefficient * (x - p.value) == p.value;
    }
    double internalOnePoleValue (int index) const noexcept { return internalOnePoles[(size_t) index].value; }

    // A smoother whose next() gives its last output and changes nothing.
    bool settled (int index) const noexcept { return smoothers[(size_t) index].settled; }

    // Neither member of the pair is following the other.
    bool pairIdle (int coordinatorIndex) const noexcept
    {
        const auto state = coordinators[(size_t) coordinatorIndex].state;
        return state != 0 && state != 1;
    }

    double internalRampIncrement() const noexcept { return internalRampStep; }
    double hostRampIncrement() const noexcept { return hostRampStep; }

    // A control position from the parameter block: non-finite counts as 0.
    static double unitOf (float x) noexcept { return std::isfinite (x) ? (double) x : 0.0; }

    struct Pair
    {
        int first, second;
    };
    static constexpr Pair pairOf (int coordinatorIndex) noexcept
    {
        constexpr Pair pairs[kNumCoordinators] { { smOutputMixA, smOutputMixB }, { smRecirculateA, smRecirculateB }, { smRolloffA, smRolloffB }, { smLowCutA, smLowCutB }, { smPanA, smPanB } };
        return pairs[coordinatorIndex];
    }

private:
    std::array<ParamSmoother, kNumSmoothers> smoothers {};
    std::array<SmootherPairCoordinator, kNumCoordinators> coordinators {};
    std::array<OnePoleSmoother, kNumInternalOnePoles> internalOnePoles {};
    std::array<OnePoleSmoother, kNumHostOnePoles> hostOnePoles {};
    double internalRampStep = 1.0 / 160.0;
    double hostRampStep = 1.0 / 240.0;
};
