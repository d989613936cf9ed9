#pragma once

#include "engine/EngineParams.h"

#include <cstdint>

// The settings that reshape the delay memories. They change only at the
// silent switch point of a reconfiguration fade, never in the middle of a
// sounding piece.
struct LatchedSettings
{
    int32_t multiply = 1;
    int32_t stepA = 60, stepB = 67;
    bool sync = false;
    int32_t emulation = 0;  // 0 Hardware, 1 Modern
    int32_t memorySize = 0; // 0 the 256 ms memory, 1 the 2048 ms memory
    int32_t algorithm = 0;  // the routing: it changes what the memories receive

    // The block's values, limited to their ranges.
    static LatchedSettings from (const EngineParams& p) noexcept;

    bool operator== (const LatchedSettings& other) const noexcept;
    bool operator!= (const LatchedSettings& other) const noexcept { return ! (*this == other); }
};

// The segment latch and its reconfiguration fade: a change of the latched
// settings fades the delay outputs (and, when the memories reshape, their
// input) to silence, switches there, and fades back in. A state jump of
// DELAY ADJUST or LFO Depth rides the same fade so that the delay time jumps
// where nothing is heard instead of sweeping.
class SegmentLatch
{
public:
    void prepare (double internalRate) noexcept;
    void reset() noexcept;

    // Start of a piece. Returns true when the latch took the block outright
    // (the first piece after a reset): the caller then brings the stages
    // that follow the latch to the new settings at once. controlJumpWanted
    // asks for a control jump at the next switch point.
    bool startPiece (const EngineParams& p, bool controlJumpWanted) noexcept;

    // One internal sample of the fade. Returns true when the switch point is
    // reached; the caller then calls switchTo() and does its share.
    // wantedMultiply is the block's Delay Multiply.
    bool step (int32_t wantedMultiply) noexcept;

    // The switch point: the block's settings become the latched ones and the
    // fade turns to fading in.
    void switchTo (const EngineParams& p) noexcept;

    // True once when a control jump was waiting for this switch point.
    bool takeControlJump() noexcept;

    const LatchedSettings& settings() const noexcept { return latched; }
    bool controlJumpPending() const noexcept { return pendingControlJump; }
    double outputFade() const noexcept { return outputGain; }
    double inputFade() const noexcept { return inputGain; }
    bool reconfiguring() const noexcept { return phase != Phase::idle; }

    // Silent internal samples held before a switch point that changes the
    // memory clock, so that the filters behind the fades ring out.
    static constexpr int32_t kClockChangeDrain = 80;

private:
    enum class Phase
    {
        idle,
        fadingOut,
        fadingIn
    };

    LatchedSettings latched;
    bool primed = false;
    Phase phase = Phase::idle;
    double outputGain = 1.0, inputGain = 1.0;
    bool outputOnly = false; // only the outputs fade: the memories keep their shape
    bool pendingControlJump = false;
    double fadeStep = 1.0 / 80.0;
    int32_t drainCount = 0;
};
