#include "engine/SegmentLatch.h"

#include <algorithm>

namespace
{
// Each half of the reconfiguration fade lasts 2.5 ms.
constexpr double kFadeSeconds = 0.0025;
} // namespace

LatchedSettings LatchedSettings::from (const EngineParams& p) noexcept
{
    LatchedSettings s;
    s.multiply = std::clamp<int32_t> (p.multiplyFactor, 1, 8);
    s.stepA = p.delayAStep;
    s.stepB = p.delayBStep;
    s.sync = p.delaySync;
    s.emulation = p.emulation == 1 ? 1 : 0;
    s.memorySize = p.ramChoice == 1 ? 1 : 0;
    s.algorithm = std::clamp<int32_t> (p.algorithm, 0, 5);
    return s;
}

bool LatchedSettings::operator== (const LatchedSettings& o) const noexcept
{
    return multiply == o.multiply && stepA == o.stepA && stepB == o.stepB && sync == o.sync
           && emulation == o.emulation && memorySize == o.memorySize && algorithm == o.algorithm;
}

void SegmentLatch::prepare (double internalRate) noexcept
{
    fadeStep = 1.0 / std::max (1.0, kFadeSeconds * internalRate);
}

void SegmentLatch::reset() noexcept
{
    primed = false;
    phase = Phase::idle;
    outputGain = inputGain = 1.0;
    outputOnly = false;
    pendingControlJump = false;
    drainCount = 0;
}

bool SegmentLatch::startPiece (const EngineParams& p, bool controlJumpWanted) noexcept
{
    const auto wanted = LatchedSettings::from (p);
    const bool first = ! primed;

    if (first)
    {
        latched = wanted;
        phase = Phase::idle;
        outputOnly = false;
        outputGain = inputGain = 1.0;
        primed = true;
    }
    else if (wanted != latched)
    {
        phase = Phase::fadingOut;
        outputOnly = false; // the memories reshape: the input fades too
    }

    if (controlJumpWanted)
    {
        pendingControlJump = true;
        if (phase == Phase::idle)
        {
            outputOnly = true;
            phase = Phase::fadingOut;
        }
    }
    return first;
}

bool SegmentLatch::step (int32_t wantedMultiply) noexcept
{
    if (phase == Phase::fadingOut)
    {
        outputGain -= fadeStep;
        if (outputGain <= 0.0 && outputOnly)
            return true;

        if (! outputOnly)
        {
            // A new clock replays what the memories hold at its own speed: when
            // the multiply drops, the end of the old contents must fade over
            // enough cells to stay a fade once read faster.
            const int32_t wanted = std::clamp<int32_t> (wantedMultiply, 1, 8);
            const bool clockChanges = wanted != latched.multiply;
            const double inputStep = wanted < latched.multiply ? fadeStep * (double) wanted / (double) latched.multiply
                                                               : fadeStep;
            inputGain = std::max (0.0, inputGain - inputStep);
            if (outputGain <= 0.0)
            {
                outputGain = 0.0;
                // With the clock changing, the filters behind the fades ring
                // out before they take the new set, the output offset moves
                // and the memory clock changes.
                if (inputGain <= 0.0 && clockChanges && drainCount < kClockChangeDrain)
                {
                    ++drainCount;
                }
                else if (inputGain <= 0.0)
                {
                    drainCount = 0;
                    return true;
                }
            }
        }
    }
    else if (phase == Phase::fadingIn)
    {
        outputGain += fadeStep;
        if (outputGain >= 1.0)
        {
            outputGain = 1.0;
            outputOnly = false;
            phase = Phase::idle;
        }
        inputGain = std::min (1.0, inputGain + fadeStep);
    }
    return false;
}

void SegmentLatch::switchTo (const EngineParams& p) noexcept
{
    outputGain = 0.0;
    phase = Phase::fadingIn;
    latched = LatchedSettings::from (p);
}

bool SegmentLatch::takeControlJump() noexcept
{
    const bool pending = pendingControlJump;
    pendingControlJump = false;
    return pending;
}
