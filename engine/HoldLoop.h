#pragma once

// Repeat hold, trim and the loop hand-over, once per piece before the
// internal-rate loop: the grid lock of Repeat Hold and MUTE, the trim
// limits, the capture of memory A's window when a hold engages, a loaded
// loop taken from the one-slot mailbox (into the memories at once while
// holding, else kept for the next hold), the restore of the kept loop after
// a transport jump, and the delay core's loop fields. The mute gain runs per
// internal sample.

#include "engine/EchoInput.h"
#include "engine/EngineParams.h"
#include "engine/SegmentLatch.h"
#include "engine/TriggerPad.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

struct DelayCore;
struct LoopHandOver;

struct HoldPublication
{
    // The present hold has been captured or preloaded; read by the panel.
    std::atomic<bool> handled { false };
};

class HoldLoop
{
public:
    static constexpr int kLoopCapacity = TriggerPad::kSampleCapacity;
    static constexpr int kCaptureRingLength = kLongMemoryCells;

    // Peak of memory A's window below which a hold captures nothing. With
    // Hardware the idle converter noise alone peaks near 2e-4 in the memory
    // (up to about 2.5e-4 with moderate recirculation), so silence there must
    // not count as a loop.
    static constexpr double kCaptureThresholdModern = 1.0e-4;
    static constexpr double kCaptureThresholdHardware = 2.5e-4;
    static double captureThreshold (int32_t emulation) noexcept
    {
        return emulation == 0 ? kCaptureThresholdHardware : kCaptureThresholdModern;
    }

    // Trims as the hold and the pad use them: start in [0, 0.995], end in
    // [start + 0.005, 1].
    static void limitTrims (double trimStartParam, double trimEndParam, double& start, double& end) noexcept;

    // The capture window (the last min(ring size, W) cells of memory A in
    // time order) into dest; returns its peak |value|.
    static double copyMemoryWindow (const DelayCore& core, std::vector<double>& dest, int32_t cells) noexcept;

    // Allocates (the capture history, the loop vectors' capacity): from the
    // engine's prepare only.
    void prepare();

    // The hold takes the block's state at the next piece; the kept loop stays.
    void reset() noexcept;

    // The processor's hard reset: the capture history cleared and, for a
    // transport jump, the kept loop restored at the next piece.
    void hardReset (bool transportForm) noexcept;

    // Once per piece. onGridLine: the piece starts on a grid line while the
    // host plays; memoryWindow is the latched memory size in cells.
    void process (const EngineParams& p, bool onGridLine, const LatchedSettings& latched, int32_t memoryWindow,
                  DelayCore& core, TriggerPad& pad, LoopHandOver& handOver) noexcept;

    // Per internal sample: the mute gain follows the effective mute over 5 ms.
    void muteStep (double step) noexcept
    {
        if (mute)
            muteGainValue = std::max (0.0, muteGainValue - step);
        else
            muteGainValue = std::min (1.0, muteGainValue + step);
    }

    // The mute gain where muteStep leaves it.
    bool muteAtRest() const noexcept { return mute ? muteGainValue == 0.0 : muteGainValue == 1.0; }

    bool effectiveHold() const noexcept { return hold; }
    bool effectiveMute() const noexcept { return mute; }
    double muteGain() const noexcept { return muteGainValue; }
    double trimStart() const noexcept { return holdTrimStart; }
    double trimEnd() const noexcept { return holdTrimEnd; }
    int32_t heldLength() const noexcept { return heldCells; }
    bool preloadPending() const noexcept { return preloadIsPending; }
    const std::vector<double>& keptLoop() const noexcept { return heldLoopCopy; }
    bool keptLoopValid() const noexcept { return heldLoopCopyValid; }
    bool restoreRequested() const noexcept { return heldLoopRestoreRequest; }
    bool relatchRequested() const noexcept { return relatchRequest; }
    const std::vector<double>& captureHistoryA() const noexcept { return captureRingA; }
    const HoldPublication& publication() const noexcept { return published; }

private:
    // The capture when a hold engages; a window below the capture threshold
    // captures nothing.
    void captureWindow (int32_t cells, const EngineParams& p, const LatchedSettings& latched,
                        const DelayCore& core, TriggerPad& pad, LoopHandOver& handOver) noexcept;

    bool hold = false, mute = false; // Repeat Hold and MUTE after the grid lock
    bool previousMute = false;
    double muteGainValue = 1.0;
    int32_t heldCells = kShortMemoryCells; // cells the delay core loops in hold
    double holdTrimStart = 0.0, holdTrimEnd = 1.0;
    bool preloadIsPending = false; // a loaded loop goes into the memories at the next hold
    std::vector<double> overviewSource;

    // Hold re-sync: the next piece takes Repeat Hold and the memory size
    // without a transition.
    bool relatchRequest = true;

    // The kept copy of a loaded loop (the stash), restored after a transport
    // jump when the restore request is set.
    std::vector<double> heldLoopCopy;
    bool heldLoopCopyValid = false;
    bool heldLoopRestoreRequest = false;

    // Capture history: one ring per delay memory.
    std::vector<double> captureRingA, captureRingB;
    int32_t captureWritePos = 0;
    int64_t captureFill = 0;
    bool captureWrapped = false;

    HoldPublication published;
};
