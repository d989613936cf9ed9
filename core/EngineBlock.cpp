/*
 * Gathers the parameter mirrors and the per-block values in BlockSources into one EngineParams.
 * HostPosition::read turns the play head's optional answers into plain fields, which reach
 * buildEngineBlock through the sources. The builder reads some controls through the neutral mask
 * and others straight from their mirrors, then converts them to steps, switches and factors. It
 * keeps no state between calls, so whatever has to last from block to block must come in through
 * its arguments. The default block takes the same path, so both follow the same conversions.
 */
#include "core/EngineBlock.h"

#include "core/ParameterTable.h"
#include "core/PerformanceEvents.h"
#include "core/Vocabulary.h"

#include <cmath>

namespace
{
// Steps and choices round halves away from zero.
inline int roundedIndex (float value) noexcept
{
    return (int) std::lround (value);
}

// Strictly greater: a mirror at exactly 0.5 reads as off, and so does NaN.
inline bool isOn (const ParameterMirror& mirror) noexcept
{
    return mirror.get() > 0.5f;
}
} // namespace

namespace q57
{
// Leaves early with whatever is known so far, so without a play head or a position every field
// keeps its initial value and exists is not set here.
HostPosition HostPosition::read (juce::AudioPlayHead* playHead)
{
    HostPosition result;
    if (playHead == nullptr)
        return result;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return result;

    result.exists = true;
    result.playing = position->getIsPlaying();
    // A host that reports no tempo leaves bpm at its initial value rather than overwriting it.
    if (const auto bpm = position->getBpm(); bpm.hasValue())
        result.bpm = *bpm;
    // The flag tells a real position of 0 from a missing one, which the number alone could not.
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue())
    {
        result.hasPpq = true;
        result.ppq = *ppq;
    }
    return result;
}

EngineParams buildEngineBlock (const ParameterMirrors& mirrors, const BlockSources& sources) noexcept
{
    // Without overrides (the usual case) every control is its mirror.
    const auto masked = [&mirrors, mask = sources.neutralMask] (ParameterMirror ParameterMirrors::*mirror) {
        return mask == 0 ? (mirrors.*mirror).get() : maskedValue (mirrors, mirror, mask);
    };

    EngineParams block;

    block.inMixIn = masked (&ParameterMirrors::inMixIn);
    block.inMixAux = masked (&ParameterMirrors::inMixAux);
    block.inMixMaster = masked (&ParameterMirrors::inMixMaster);
    block.recircA = masked (&ParameterMirrors::recircA);
    block.recircB = masked (&ParameterMirrors::recircB);
    block.inGain20 = isOn (mirrors.inGain);
    block.auxGain20 = isOn (mirrors.auxGain);
    block.outMixIn = masked (&ParameterMirrors::outMixIn);
    block.outMixAux = masked (&ParameterMirrors::outMixAux);
    block.outMixA = masked (&ParameterMirrors::outMixA);
    block.outMixB = masked (&ParameterMirrors::outMixB);
    block.outMixMaster = masked (&ParameterMirrors::outMixMaster);
    block.panA = masked (&ParameterMirrors::panA);
    block.panB = masked (&ParameterMirrors::panB);
    // Separate outputs count only while the echo channels are active; the switch alone does
    // nothing.
    block.outputsSeparate = sources.echoActive && isOn (mirrors.outputs);
    // When inactive, -1 and a count of 0 replace whatever channel numbers the sources still hold.
    block.echoFirstChannel = sources.echoActive ? sources.echoFirstChannel : -1;
    block.echoChannelCount = sources.echoActive ? sources.echoChannelCount : 0;
    block.delayAStep = roundedIndex (mirrors.delayA.get());
    block.delayBStep = roundedIndex (mirrors.delayB.get());
    // The sign flips after masking, so the override acts on the control's own value.
    block.adjustNegated = -masked (&ParameterMirrors::adjust);
    block.delaySync = isOn (mirrors.delaySync);
    // The choice becomes a power of two: 0 to 3 give 1, 2, 4 and 8. The clamp also keeps the shift
    // count valid, so a stray 5 gives 8 and a negative choice gives 1.
    block.multiplyFactor = 1 << juce::jlimit (0, 3, roundedIndex (mirrors.multiply.get()));
    block.ramChoice = roundedIndex (mirrors.ram.get());
    block.emulation = roundedIndex (mirrors.emulation.get());
    block.algorithm = roundedIndex (mirrors.algo.get());
    block.rolloffA = masked (&ParameterMirrors::rolloffA);
    block.rolloffB = masked (&ParameterMirrors::rolloffB);
    block.lowCutA = masked (&ParameterMirrors::lowCutA);
    block.lowCutB = masked (&ParameterMirrors::lowCutB);
    block.phaseIn = isOn (mirrors.phaseIn);
    block.phaseA = isOn (mirrors.phaseA);
    block.phaseB = isOn (mirrors.phaseB);
    block.lfoDepth = masked (&ParameterMirrors::lfoDepth);
    block.lfoRate = masked (&ParameterMirrors::lfoRate);
    block.lfoShape = roundedIndex (mirrors.lfoShape.get());
    block.lfoSync = isOn (mirrors.lfoSync);
    // Passed on as given: the mask applied to lfoRate above does not touch this value.
    block.lfoRateNormalised = sources.lfoRateNormalised;

    // Each table entry pairs a block member with its mirror, so a toggle added to the table is
    // copied here without another line.
    for (const auto& toggle : kMomentaryToggles)
        block.*toggle.blockState = isOn (mirrors.*toggle.mirror);
    block.holdCut = isOn (mirrors.holdCut);
    block.delayBypassClear = sources.delayBypassClear;
    block.muteOutA = isOn (mirrors.muteOutA);
    block.muteOutB = isOn (mirrors.muteOutB);

    // Snapping follows the override: a held Pitch Slider plays its neutral 0.
    const float pitch = masked (&ParameterMirrors::pitch);
    // Whole steps only while snapping: 6.5 becomes 7, and -6.5 becomes -7.
    block.pitch = isOn (mirrors.snapMode) ? std::round (pitch) : pitch;
    block.tune = masked (&ParameterMirrors::tune);
    block.glideTimeMs = sources.glideTimeMs;
    block.snapMode = isOn (mirrors.snapMode);
    block.trimStart = mirrors.trimStart.get();
    block.trimEnd = mirrors.trimEnd.get();

    block.trigger = sources.trigger;
    block.triggerMode = roundedIndex (mirrors.triggerMode.get());
    block.triggerGain = mirrors.trigGain.get();
    block.triggerFx = isOn (mirrors.trigSend);
    block.gridLockHold = isOn (mirrors.glHold);
    block.gridLockMute = isOn (mirrors.glMute);
    block.gridLockTrigger = isOn (mirrors.glTrigger);
    // The clamp keeps the lookup inside the table; an index past the end takes the last division.
    // The size is cast before the subtraction so the limits stay signed.
    block.gridBeats = kNoteDivisionBeats[(size_t) juce::jlimit (0, (int) kNoteDivisionBeats.size() - 1, roundedIndex (mirrors.gridSubdiv.get()))];

    const auto& position = sources.position;
    block.bpm = position.bpm;
    // The offset moves the host's position on to this block's start: 4.0 with an offset of 0.25
    // gives 4.25. Without a known position the offset is dropped too.
    block.ppqPosition = position.exists && position.hasPpq ? position.ppq + sources.beatOffset : 0.0;
    block.hostPlaying = position.exists && position.playing;

    // No mirror or source feeds these two, so a caller that wants either on must set it after the
    // build.
    block.settling = false;
    block.stateJump = false;
    return block;
}

EngineParams defaultEngineParams()
{
    ParameterMirrors defaults;
    setToDefaults (defaults);

    BlockSources sources;
    // The builder takes the normalised rate from the sources, not the mirrors, so setToDefaults
    // alone would not supply it.
    sources.lfoRateNormalised = defaultNormalisedValue (ids::lfoRate);
    return buildEngineBlock (defaults, sources);
}
} // namespace q57
