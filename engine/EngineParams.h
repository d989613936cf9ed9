#pragma once

#include <cstdint>

// The one record through which the engine receives its settings. The audio
// core fills it before every engine call; the engine reads nothing else of
// the processor. Plain fixed-width fields, copied whole.
struct EngineParams
{
    float   inMixIn = 0.75f;
    float   inMixAux = 0.0f;
    float   inMixMaster = 0.75f;
    float   recircA = 0.0f;
    float   recircB = 0.0f;
    bool    inGain20 = false;
    bool    auxGain20 = false;
    float   outMixIn = 0.593f;
    float   outMixAux = 0.593f;
    float   outMixA = 0.8f;
    float   outMixB = 0.6f;
    float   outMixMaster = 1.0f;
    float   panA = -1.0f;
    float   panB = 1.0f;
    bool    outputsSeparate = false;
    int32_t echoFirstChannel = -1;
    int32_t echoChannelCount = 0;
    int32_t delayAStep = 60;
    int32_t delayBStep = 67;
    float   adjustNegated = 0.0f;
    bool    delaySync = false;
    int32_t multiplyFactor = 1;
    int32_t ramChoice = 0;
    int32_t emulation = 0;
    int32_t algorithm = 0;
    float   rolloffA = 15000.0f;
    float   rolloffB = 15000.0f;
    float   lowCutA = 20.0f;
    float   lowCutB = 20.0f;
    bool    phaseIn = false;
    bool    phaseA = false;
    bool    phaseB = false;
    float   lfoDepth = 0.0f;
    float   lfoRate = 1.0f;
    int32_t lfoShape = 1;
    bool    lfoSync = false;
    float   lfoRateNormalised = 0.0f;
    double  bpm = 120.0;
    double  ppqPosition = 0.0;
    bool    hostPlaying = false;
    bool    hold = false;
    bool    mute = false;
    bool    delayBypass = false;
    bool    sidechain = false;
    bool    holdCut = false;
    bool    delayBypassClear = false;
    bool    muteOutA = false;
    bool    muteOutB = false;
    float   pitch = 0.0f;
    float   tune = 0.0f;
    float   glideTimeMs = 150.0f;
    bool    snapMode = false;
    bool    reverse = false;
    float   trimStart = 0.0f;
    float   trimEnd = 1.0f;
    bool    trigger = false;
    int32_t triggerMode = 0;
    float   triggerGain = 0.0f;
    bool    triggerFx = false;
    bool    gridLockHold = false;
    bool    gridLockMute = false;
    bool    gridLockTrigger = false;
    double  gridBeats = 0.25;
    bool    settling = false;
    bool    stateJump = false;
};
