// Repeat hold, trim and the loop hand-over: once per piece, before the
// internal-rate loop. Grid lock of Repeat Hold and MUTE, the trim limits, the
// capture of memory A's window when a hold engages, a loaded loop taken from
// the one-slot mailbox (into the memories at once while holding, else kept
// for the next hold), the restore of the kept loop after a transport jump,
// and the delay core's loop fields. The mute gain runs per internal sample.

#include "engine/DelayEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
int32_t windowFor (int32_t ramChoice) noexcept
{
    return ramChoice == 1 ? 65536 : 8192;
}
} // namespace

//==============================================================================
double DelayEngine::captureThreshold() const noexcept
{
    return latchedEmulation == 0 ? kCaptureThresholdHardware : kCaptureThresholdModern;
}

void DelayEngine::limitTrims (double trimStartParam, double trimEndParam, double& start, double& end) noexcept
{
    // A non-finite trim counts as its end of the range.
    if (! std::isfinite (trimStartParam))
        trimStartParam = 0.0;
    if (! std::isfinite (trimEndParam))
        trimEndParam = 1.0;

    start = trimStartParam < 0.0 ? 0.0 : std::min (trimStartParam, 0.995);
    end = trimEndParam < start + 0.005 ? start + 0.005 : std::min (trimEndParam, 1.0);
}

double DelayEngine::copyMemoryWindow (std::vector<double>& dest, int32_t cells) const noexcept
{
    const int32_t ring = (int32_t) core.memoryA.size();
    cells = std::clamp<int32_t> (cells, 0, std::min<int32_t> (ring, kLoopCapacity));
    dest.resize ((size_t) cells);   // within the capacity prepare() reserved

    double peak = 0.0;
    if (cells == 0)
        return peak;

    int32_t idx = core.writeIndex - cells;
    if (idx < 0)
        idx += ring;
    const double* memory = core.memoryA.data();
    for (int32_t i = 0; i < cells; ++i)
    {
        const double v = memory[idx];
        dest[(size_t) i] = v;
        peak = std::max (peak, std::abs (v));
        idx = idx + 1 < ring ? idx + 1 : 0;
    }
    return peak;
}

void DelayEngine::publishPadSample() noexcept
{
    loopHandOver.padSample.publish (padSample.data(), std::min<int32_t> (padCount, (int32_t) padSample.size()));
}

void DelayEngine::publishOverview (const std::vector<double>& source, int32_t count) noexcept
{
    loopHandOver.heldLoop.publish (source.data(), std::min<int32_t> (count, (int32_t) source.size()));
}

//==============================================================================
void DelayEngine::holdStage() noexcept
{
    const auto& p = params;
    const bool onGrid = p.hostPlaying && gridLineFlag;
    const int32_t ringSize = core.ringSize;
    const int32_t window = memoryWindow;

    // 1. Re-sync after a reset or a transport jump: the hold takes the block's
    // state without engaging again.
    if (relatchRequest)
    {
        relatchRequest = false;
        effectiveHold = p.hold;
        holdHandled.store (p.hold);
        heldLength = windowFor (p.ramChoice);
    }

    // 2. Restore of the kept loaded loop after a transport jump.
    if (heldLoopRestoreRequest)
    {
        heldLoopRestoreRequest = false;
        backBufferPending = false;
        const size_t n = std::min<size_t> (heldLoopCopy.size(), (size_t) kLoopCapacity);
        padSample.assign (heldLoopCopy.begin(), heldLoopCopy.begin() + (std::ptrdiff_t) n);
        padCount = (int32_t) n;
        if (padCount > 0)
        {
            loopHandOver.loopPresent.store (true);
            if (p.hold)
            {
                core.preloadMemory (padSample.data(), padCount, padCount);
                preloadPending = false;
                heldLength = padCount;
            }
            else
            {
                preloadPending = true;
            }
        }
        publishPadSample();
        publishOverview (padSample, padCount);
    }

    // 3. Grid lock: a locked change waits for the first piece on a grid line.
    if (p.gridLockHold)
    {
        if (! p.hostPlaying || onGrid)
        {
            effectiveHold = p.hold;
            effectiveMute = p.mute;
        }
        else if (! p.gridLockMute)
        {
            effectiveMute = p.mute;
        }
    }
    else
    {
        effectiveHold = p.hold;
        if (! (p.gridLockMute && p.hostPlaying && ! onGrid))
            effectiveMute = p.mute;
    }

    // 4. Trims.
    limitTrims ((double) p.trimStart, (double) p.trimEnd, holdTrimStart, holdTrimEnd);

    // 5. The trigger request.
    triggerRequest (onGrid);

    // 6. A loaded loop waiting in the mailbox.
    auto& mailbox = loopHandOver.mailbox;
    if (mailbox.isPending())
    {
        backBufferPending = false;
        const int32_t count = std::clamp<int32_t> (mailbox.count, 0, kLoopCapacity);
        padSample.resize ((size_t) count);
        int32_t ram = 0, multiply = 1;
        padCount = mailbox.take (padSample.data(), count, ram, multiply);   // hands the slot back
        padSample.resize ((size_t) padCount);
        loopHandOver.loopPresent.store (padCount > 0);
        stopPadVoice();
        loopHandOver.captureRamCode.exchange (ram);
        loopHandOver.captureMultiply.exchange (multiply);
        publishPadSample();

        if (effectiveHold)
        {
            core.preloadMemory (padSample.data(), padCount, padCount);
            heldLength = padCount;
            preloadPending = false;
            heldLoopCopyValid = false;
            // The loaded loop stands for this hold: a hold engaging in this
            // very piece must not capture over it.
            holdHandled.store (true);
        }
        else
        {
            preloadPending = true;
            heldLoopCopy.assign (padSample.begin(), padSample.end());
            heldLoopCopyValid = true;
        }
        publishOverview (padSample, padCount);
    }

    // 7. The hold.
    if (effectiveHold)
    {
        if (! holdHandled.load (std::memory_order_relaxed))
        {
            core.playhead = 0.0;
            if (preloadPending)
            {
                core.preloadMemory (padSample.data(), padCount, padCount);
                preloadPending = false;
                heldLength = padCount;
            }
            else
            {
                captureWindow (std::min (ringSize, window));
                heldLength = window;
            }
            holdHandled.store (true);
        }

        // MUTE released during the hold: the memory took new material while
        // muted; show it and start the loop from its beginning.
        if (previousMute && ! effectiveMute)
        {
            const int32_t cells = heldLength > 0 ? std::min (ringSize, heldLength) : 1;
            copyMemoryWindow (overviewSource, cells);
            publishOverview (overviewSource, (int32_t) overviewSource.size());
            core.playhead = 0.0;
        }
    }
    else if (holdHandled.load (std::memory_order_relaxed))
    {
        holdHandled.store (false);
    }

    previousMute = effectiveMute;

    // 10. The delay core's loop fields.
    const float ts = std::clamp ((float) holdTrimStart, 0.0f, 1.0f);
    core.trimStart = ts;
    core.trimEnd = std::clamp ((float) holdTrimEnd, ts, 1.0f);
    const int32_t h = effectiveHold ? heldLength : window;
    core.loopLength = std::max<int32_t> (16, std::min (ringSize, h));

    // The pad's start, after the hold.
    padStartStage();
}

// The capture when a hold engages: memory A's window into the pad sample, or
// into the back buffer while the pad plays (it swaps in at a safe point). A
// window below the capture threshold captures nothing.
void DelayEngine::captureWindow (int32_t cells) noexcept
{
    const int32_t ring = (int32_t) core.memoryA.size();
    cells = std::clamp<int32_t> (cells, 0, std::min<int32_t> (ring, kLoopCapacity));
    if (cells == 0)
        return;

    // The peak first, so that a silent window leaves the destination alone.
    double peak = 0.0;
    int32_t idx = core.writeIndex - cells;
    if (idx < 0)
        idx += ring;
    const double* memory = core.memoryA.data();
    for (int32_t i = 0; i < cells; ++i)
    {
        peak = std::max (peak, std::abs (memory[idx]));
        idx = idx + 1 < ring ? idx + 1 : 0;
    }
    if (! (peak >= captureThreshold()))
        return;

    const bool toBackBuffer = padArmed;
    auto& dest = toBackBuffer ? backBuffer : padSample;
    copyMemoryWindow (dest, cells);
    loopHandOver.captureRamCode.exchange (params.ramChoice == 1 ? 1 : 0);
    loopHandOver.captureMultiply.exchange (std::clamp<int32_t> (latchedMultiply, 1, 8));

    if (toBackBuffer)
    {
        backBufferPending = true;
        backBufferCount = cells;
    }
    else
    {
        padCount = cells;
        publishPadSample();
    }
    loopHandOver.loopPresent.store (true);
    publishOverview (dest, cells);
}

//==============================================================================
// After the delay core, per internal sample: the mute gain follows the
// effective mute and the solo gain the Solo shot, both over 5 ms.
void DelayEngine::muteAndSoloStep() noexcept
{
    const double step = internalRampIncrement;
    if (effectiveMute)
        muteGain = std::max (0.0, muteGain - step);
    else
        muteGain = std::min (1.0, muteGain + step);

    if (padArmed && padMode == 1)
        soloGain = std::max (0.0, soloGain - step);
    else
        soloGain = std::min (1.0, soloGain + step);
}
