#pragma once

// The processor's lock-free copy of every parameter's natural value (choice
// index, on/off as 0 or 1), written by the parameter listener and, for the
// live performance states, by the audio core; read without a lock by the
// audio core and the panel. A mirror never holds a non-finite value.

#include <juce_core/juce_core.h>

using ParameterMirror = juce::Atomic<float>;

// One mirror per parameter, in host order, named after its ID's word.
struct ParameterMirrors
{
    ParameterMirror delayA, delayB, delaySync, adjust, multiply, ram, algo,
        inMixIn, inMixAux, recircA, recircB, inMixMaster,
        outMixIn, outMixAux, outMixA, outMixB, outMixMaster, panA, panB,
        rolloffA, rolloffB, phaseIn, phaseA, phaseB,
        lfoDepth, lfoRate, lfoShape, lfoSync, pitch, tune, snapMode, reverse,
        triggerFire, triggerMode, trigGain, trigSend, hold, mute, holdCut,
        muteOutA, muteOutB, delayBypass, sidechain, bypass, infoDump,
        trimStart, trimEnd, glHold, glMute, glTrimStart, glTrimEnd, glTrigger,
        gridSubdiv, emulation, lowCutA, lowCutB, inGain, auxGain, outputs;
};
