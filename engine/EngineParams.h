#pragma once

#include <cstdint>

// clang-format off: the tables below are aligned by hand.

// The one record through which the engine receives its settings. The audio
// core fills it before every engine call; the engine reads nothing else of
// the processor. Plain fixed-width fields, copied whole.
//
// The fields start at zero: the values a block carries come from the
// parameter table, through the core's block builder (q57::defaultEngineParams
// gives the block of a new instance).
struct EngineParams
{
    float inMixIn {};
    float inMixAux {};
    float inMixMaster {};
    float recircA {};
    float recircB {};
    bool inGain20 {};
    bool auxGain20 {};
    float outMixIn {};
    float outMixAux {};
    float outMixA {};
    float outMixB {};
    float outMixMaster {};
    float panA {};
    float panB {};
    bool outputsSeparate {};
    int32_t echoFirstChannel {};
    int32_t echoChannelCount {};
    int32_t delayAStep {};
    int32_t delayBStep {};
    float adjustNegated {};
    bool delaySync {};
    int32_t multiplyFactor {};
    int32_t ramChoice {};
    int32_t emulation {};
    int32_t algorithm {};
    float rolloffA {};
    float rolloffB {};
    float lowCutA {};
    float lowCutB {};
    bool phaseIn {};
    bool phaseA {};
    bool phaseB {};
    float lfoDepth {};
    float lfoRate {};
    int32_t lfoShape {};
    bool lfoSync {};
    float lfoRateNormalised {};
    double bpm {};
    double ppqPosition {};
    bool hostPlaying {};
    bool hold {};
    bool mute {};
    bool delayBypass {};
    bool sidechain {};
    bool holdCut {};
    bool delayBypassClear {};
    bool muteOutA {};
    bool muteOutB {};
    float pitch {};
    float tune {};
    float glideTimeMs {};
    bool snapMode {};
    bool reverse {};
    float trimStart {};
    float trimEnd {};
    bool trigger {};
    int32_t triggerMode {};
    float triggerGain {};
    bool triggerFx {};
    bool gridLockHold {};
    bool gridLockMute {};
    bool gridLockTrigger {};
    double gridBeats {};
    bool settling {};
    bool stateJump {};
};
// clang-format on
