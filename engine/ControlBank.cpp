/*
 * Wires up, configures and clears the smoothing objects that the header's inline calls then step.
 * The constructor fixes the mappings once, and neither prepare nor reset touches them. Rates and
 * ramp steps come from prepare, which must run again when either rate changes.
 */
#include "engine/ControlBank.h"

#include "engine/Tapers.h"

#include <algorithm>

namespace
{
// The one-poles smooth the stepped gains over 2 ms; the stages' linear ramps
// take 5 ms for a full-scale move.
constexpr double kOnePoleSeconds = 0.002;
constexpr double kRampSeconds = 0.005;
} // namespace

ControlBank::ControlBank() noexcept
{
    using namespace tapers;

    // Entries are matched to SmootherIndex by position alone, so a new enumerator needs its entry
    // at the same place.
    const ParamSmoother::Mapping maps[kNumSmoothers] {
        inputMixGain, inputMixGain, inputMasterGain, adjustPercent,
        recirculationGain, recirculationGain, rolloffHz, rolloffHz, lowCutHz, lowCutHz,
        triggerGain, lfoDepth, lfoRateHz, tuneCents,
        outputDryGain, outputDryGain, outputLevelGain, outputLevelGain, outputMasterGain,
        bipolar, bipolar, inputMixGain, inputMixGain, inputMasterGain
    };
    for (int i = 0; i < kNumSmoothers; ++i)
        smoothers[(size_t) i].mapping = maps[i];

    // The gain mapping here is the one both smoothers of the pair use; change them together.
    coordinators[coOutputLevels].bind (outputLevelGain, outputLevelDecibels, outputLevelFromDecibels,
                                       outputLevelPositionFromDecibels);
    coordinators[coRecirculation].bind (recirculationGain, nullptr, nullptr, nullptr);
    coordinators[coRolloff].bind (rolloffHz, rolloffLog2, hertzFromLog2, rolloffPositionFromLog2);
    coordinators[coLowCut].bind (lowCutHz, lowCutLog2, hertzFromLog2, lowCutPositionFromLog2);
    coordinators[coPan].bind (bipolar, nullptr, nullptr, nullptr);
}

void ControlBank::prepare (double internalRate, double hostRate) noexcept
{
    for (auto& p : internalOnePoles)
        p.configure (internalRate, kOnePoleSeconds);
    for (auto& p : hostOnePoles)
        p.configure (hostRate, kOnePoleSeconds);
    // Index 13 (smTune) is the last at the internal rate, and 14 (smOutputMixIn) the first at the
    // host rate.
    for (int i = 0; i < kNumSmoothers; ++i)
        smoothers[(size_t) i].configure (i < kNumInternalSmoothers ? internalRate : hostRate);
    // At 32000 Hz, 0.005 * 32000 gives 160 samples and a step of 1/160; the floor of 1 keeps a
    // zero rate from dividing by zero.
    internalRampStep = 1.0 / std::max (1.0, kRampSeconds * internalRate);
    hostRampStep = 1.0 / std::max (1.0, kRampSeconds * hostRate);
    for (auto& c : coordinators)
        c.clear();
}

void ControlBank::reset() noexcept
{
    for (auto& p : internalOnePoles)
        p.clear();
    for (auto& p : hostOnePoles)
        p.clear();
    clearSmoothers();
    for (auto& c : coordinators)
        c.clear();
}

// Leaves one-poles and coordinators as they are, unlike reset.
void ControlBank::clearSmoothers() noexcept
{
    for (auto& s : smoothers)
        s.clear();
}
