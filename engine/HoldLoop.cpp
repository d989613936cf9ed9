/*
 * Settles, once per piece, what the delay core loops and whether the echo is held or muted.
 * Requests left by the resets are served first, then the grid lock decides which switch changes
 * count, then a loaded loop is taken, and only after that does an engaging hold preload that loop
 * or capture memory A. The handled flag tells a hold that has just engaged from one already
 * served, and preloadIsPending chooses between preload and capture. The core's trim and length
 * fields come last, since every earlier step can change the held length.
 */
#include "engine/HoldLoop.h"

#include "engine/DelayCore.h"
#include "engine/EchoInput.h"
#include "engine/LoopMailbox.h"
#include "engine/TriggerPad.h"

#include <algorithm>
#include <cmath>

namespace
{
// The trims leave at least 0.5 % of the loop between them.
constexpr double kLatestTrimStart = 0.995;
constexpr double kShortestTrimSpan = 0.005;
// The delay core never loops fewer cells.
constexpr int32_t kShortestLoop = 16;
} // namespace

//==============================================================================
void HoldLoop::limitTrims (double trimStartParam, double trimEndParam, double& start, double& end) noexcept
{
    // A non-finite trim counts as its end of the range.
    if (! std::isfinite (trimStartParam))
        trimStartParam = 0.0;
    if (! std::isfinite (trimEndParam))
        trimEndParam = 1.0;

    // The start is limited first because the end is measured from it. A start of 1.0 becomes
    // 0.995, and an end of 0.3 is then raised to about 1.0; a start of 0.4 with an end of 0.2
    // gives 0.405.
    start = trimStartParam < 0.0 ? 0.0 : std::min (trimStartParam, kLatestTrimStart);
    end = trimEndParam < start + kShortestTrimSpan ? start + kShortestTrimSpan : std::min (trimEndParam, 1.0);
}

double HoldLoop::copyMemoryWindow (const DelayCore& core, std::vector<double>& dest, int32_t cells) noexcept
{
    const int32_t ring = (int32_t) core.memoryA.size();
    cells = std::clamp<int32_t> (cells, 0, std::min<int32_t> (ring, kLoopCapacity));
    dest.resize ((size_t) cells); // within the capacity prepare() reserved

    double peak = 0.0;
    if (cells == 0)
        return peak;

    // The window ends just before the write index, so its oldest cell lies that many cells back.
    // With a ring of 65536, a write index of 100 and 8192 cells, 100 - 8192 = -8092 wraps to
    // 57444. One addition is enough because cells never exceeds the ring.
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

//==============================================================================
void HoldLoop::prepare()
{
    // Allocated only when the size differs.
    if ((int) captureRingA.size() != kCaptureRingLength)
        captureRingA.assign ((size_t) kCaptureRingLength, 0.0);
    if ((int) captureRingB.size() != kCaptureRingLength)
        captureRingB.assign ((size_t) kCaptureRingLength, 0.0);

    // Reserved here so that the resize in copyMemoryWindow, which runs on the audio thread, finds
    // its room already allocated.
    overviewSource.reserve ((size_t) kLoopCapacity);
    heldLoopCopy.reserve ((size_t) kLoopCapacity);
}

void HoldLoop::reset() noexcept
{
    // The kept loop and a pending preload are left alone. Clearing handled does not make a held
    // switch capture again, because the relatch sets the flag from the block before the hold is
    // examined.
    hold = mute = false;
    published.handled.store (false);
    previousMute = false;
    muteGainValue = 1.0;
    relatchRequest = true;
}

void HoldLoop::hardReset (bool transportForm) noexcept
{
    std::fill (captureRingA.begin(), captureRingA.end(), 0.0);
    std::fill (captureRingB.begin(), captureRingB.end(), 0.0);
    captureWritePos = 0;
    captureFill = 0;
    captureWrapped = false;
    relatchRequest = true;

    // The restore relies on the relatch requested above: process serves the relatch first, so hold
    // and handled already match the block when the loop comes back.
    if (transportForm && heldLoopCopyValid && ! heldLoopCopy.empty())
        heldLoopRestoreRequest = true;
}

//==============================================================================
void HoldLoop::process (const EngineParams& p, bool onGridLine, const LatchedSettings& latched, int32_t memoryWindow,
                        DelayCore& core, TriggerPad& pad, LoopHandOver& handOver) noexcept
{
    const int32_t ringSize = core.ringSize;
    const int32_t window = memoryWindow;

    // Re-sync after a reset or a transport jump: the hold takes the block's
    // state without engaging again.
    if (relatchRequest)
    {
        relatchRequest = false;
        // Taken past the grid lock; otherwise a locked hold would keep its state from before the
        // reset until the next grid line. Setting handled to the same value makes the engage step
        // below see nothing new.
        hold = p.hold;
        published.handled.store (p.hold);
        heldCells = memoryCellsFor (p.ramChoice == 1 ? 1 : 0);
    }

    // The kept loaded loop comes back after a transport jump.
    if (heldLoopRestoreRequest)
    {
        heldLoopRestoreRequest = false;
        const size_t n = std::min<size_t> (heldLoopCopy.size(), (size_t) kLoopCapacity);
        pad.replaceSample (heldLoopCopy.data(), n);
        const int32_t count = pad.sampleCount();
        if (count > 0)
        {
            handOver.loopPresent.store (true);
            if (p.hold)
            {
                // Handled is already true from the relatch, so the engage step does not capture
                // over the restored loop.
                core.preloadMemory (pad.sample().data(), count, count);
                preloadIsPending = false;
                heldCells = count;
            }
            else
            {
                preloadIsPending = true;
            }
        }
        pad.publishSample();
        handOver.heldLoop.publish (pad.sample().data(), std::min<int32_t> (count, (int32_t) pad.sample().size()));
    }

    // Grid lock: a locked change waits for the first piece on a grid line.
    if (p.gridLockHold)
    {
        // A stopped host has no grid to wait for, so changes then apply at once. While a locked
        // hold waits, MUTE still follows its switch unless it is locked too.
        if (! p.hostPlaying || onGridLine)
        {
            hold = p.hold;
            mute = p.mute;
        }
        else if (! p.gridLockMute)
        {
            mute = p.mute;
        }
    }
    else
    {
        hold = p.hold;
        if (! (p.gridLockMute && p.hostPlaying && ! onGridLine))
            mute = p.mute;
    }

    limitTrims ((double) p.trimStart, (double) p.trimEnd, holdTrimStart, holdTrimEnd);

    // A loaded loop waiting in the mailbox.
    auto& mailbox = handOver.mailbox;
    if (mailbox.isPending())
    {
        int32_t ram = 0, multiply = 1;
        const int32_t count = pad.takeLoaded (mailbox, ram, multiply);
        handOver.loopPresent.store (count > 0);
        handOver.captureRamCode.exchange (ram);
        handOver.captureMultiply.exchange (multiply);
        pad.publishSample();

        // This tests the hold after the grid lock, not the switch: a loop arriving while a locked
        // hold still waits for its grid line is kept for that engagement.
        if (hold)
        {
            core.preloadMemory (pad.sample().data(), count, count);
            heldCells = count;
            preloadIsPending = false;
            // The stash is older than the loop now playing, so a later transport jump must not
            // bring it back.
            heldLoopCopyValid = false;
            // The loaded loop stands for this hold: a hold engaging in this
            // very piece must not capture over it.
            published.handled.store (true);
        }
        else
        {
            preloadIsPending = true;
            heldLoopCopy.assign (pad.sample().begin(), pad.sample().end());
            heldLoopCopyValid = true;
        }
        handOver.heldLoop.publish (pad.sample().data(), std::min<int32_t> (count, (int32_t) pad.sample().size()));
    }

    if (hold)
    {
        // Hold on with handled still false means the hold engages in this piece. Relaxed order is
        // enough, as only this class writes the flag.
        if (! published.handled.load (std::memory_order_relaxed))
        {
            core.playhead = 0.0;
            if (preloadIsPending)
            {
                const int32_t count = pad.sampleCount();
                core.preloadMemory (pad.sample().data(), count, count);
                preloadIsPending = false;
                heldCells = count;
            }
            else
            {
                captureWindow (std::min (ringSize, window), p, latched, core, pad, handOver);
                // Set even if the window was too quiet to capture: the core still loops the whole
                // window, and handled below keeps the capture from being tried again every piece.
                heldCells = window;
            }
            published.handled.store (true);
        }

        // MUTE released during the hold: the memory took new material while
        // muted; show it and start the loop from its beginning.
        if (previousMute && ! mute)
        {
            const int32_t cells = heldCells > 0 ? std::min (ringSize, heldCells) : 1;
            // Copied into a separate vector, so the overview changes while the pad's sample stays
            // as it was.
            copyMemoryWindow (core, overviewSource, cells);
            handOver.heldLoop.publish (overviewSource.data(), (int32_t) overviewSource.size());
            core.playhead = 0.0;
        }
    }
    else if (published.handled.load (std::memory_order_relaxed))
    {
        published.handled.store (false);
    }

    previousMute = mute;

    // The delay core's loop fields.
    const float trimStartCell = std::clamp ((float) holdTrimStart, 0.0f, 1.0f);
    core.trimStart = trimStartCell;
    // The rounded start is the lower bound, so the end cannot fall below it after the conversion
    // to float.
    core.trimEnd = std::clamp ((float) holdTrimEnd, trimStartCell, 1.0f);
    const int32_t loopCells = hold ? heldCells : window;
    // The minimum is applied last and wins: a held length of 4 cells gives 16, while 20000 cells
    // pass unchanged in a ring of 65536.
    core.loopLength = std::max<int32_t> (kShortestLoop, std::min (ringSize, loopCells));
}

void HoldLoop::captureWindow (int32_t cells, const EngineParams& p, const LatchedSettings& latched,
                              const DelayCore& core, TriggerPad& pad, LoopHandOver& handOver) noexcept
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
    // A peak of 2e-4 is rejected with Hardware (2.5e-4) but captured with Modern (1e-4). Returning
    // here leaves the pad's sample, the capture codes and the published overview untouched.
    if (! (peak >= captureThreshold (latched.emulation)))
        return;

    auto& dest = pad.captureDestination();
    copyMemoryWindow (core, dest, cells);
    handOver.captureRamCode.exchange (p.ramChoice == 1 ? 1 : 0);
    handOver.captureMultiply.exchange (std::clamp<int32_t> (latched.multiply, 1, 8));
    pad.captured (cells);
    handOver.loopPresent.store (true);
    handOver.heldLoop.publish (dest.data(), std::min<int32_t> (cells, (int32_t) dest.size()));
}
