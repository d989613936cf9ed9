/*
 * Plays a stored pad sample as a shot and runs it through a filter, returning the unfiltered voice
 * and the filtered signal for each sample. A trigger travels through flags: request() makes it due
 * at once or at a grid point, startStage() uses it up to arm the shot, and nextSampleStepped()
 * reads, fades and ends the shot. A capture that arrives during a shot waits in a second buffer
 * until the shot ends or the next trigger is handled. prepare() comes first, since later copies
 * and swaps rely on the capacity it reserves.
 */
#include "engine/TriggerPad.h"

#include "engine/EngineMath.h"
#include "engine/LoopMailbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using enginemath::kInternalRate;
using enginemath::stepToward;

namespace
{
constexpr double kFadeInSamples = 0.0015 * kInternalRate; // 1.5 ms
constexpr double kEndFadeSamples = 0.002 * kInternalRate; // 2 ms at the memory's own speed
// The end fade changes by 1 / (0.002 * kInternalRate) per sample at most speeds; 1.2 times that
// lets the voice gain keep up with it and close a small gap.
constexpr double kVoiceGainStep = 1.2 / (0.002 * kInternalRate);
constexpr double kTailSeconds = 0.002;
// Positions beyond this are not positions in a pad sample: kept in int range.
constexpr double kPositionLimit = 1.0e9;
} // namespace

//==============================================================================
void TriggerPad::prepare (const double* sectionY)
{
    padSample.reserve ((size_t) kSampleCapacity);
    backBuffer.reserve ((size_t) kSampleCapacity);
    loadFilter (sectionY);
}

// Silences shot and tail without a fade. The sample, a pending back buffer and the trigger latches
// stay; clearTriggerLatches() drops the latches.
void TriggerPad::reset() noexcept
{
    stop();
    padFirstSample = false;
    padVoiceGain = 0.0;
    padFadeInCounter = 0.0;
    tailGainValue = 0.0;
    soloGainValue = 1.0;
    filter.clearState();
    published.armed.exchange (false);
}

void TriggerPad::clearTriggerLatches() noexcept
{
    gridTriggerWaiting = false;
    gridTriggerDue = false;
    published.triggerWaiting.exchange (false);
}

void TriggerPad::request (const EngineParams& p, bool onGrid) noexcept
{
    if (p.trigger)
    {
        if (p.gridLockTrigger && p.hostPlaying)
        {
            // The trigger is remembered here, so a later call with p.trigger false but onGrid true
            // still makes it due.
            gridTriggerWaiting = true;
            if (onGrid)
            {
                gridTriggerWaiting = false;
                gridTriggerDue = true;
            }
        }
        else
        {
            gridTriggerDue = true;
        }
    }
    else if (gridTriggerWaiting && onGrid)
    {
        gridTriggerWaiting = false;
        gridTriggerDue = true;
    }
    published.triggerWaiting.exchange (gridTriggerWaiting);
}

//==============================================================================
void TriggerPad::replaceSample (const double* values, size_t n) noexcept
{
    // A capture still waiting is dropped, or the next trigger would swap it in over these values.
    backBufferIsPending = false;
    padSample.assign (values, values + n); // within the capacity prepare() reserved
    padCount = (int32_t) n;
}

// Sizes the sample for the clamped count, lets the mailbox fill it, then trims it to the count
// actually taken. The shot ends without a tail, as its positions belonged to the old contents.
int32_t TriggerPad::takeLoaded (LoopMailbox& mailbox, int32_t& ramChoice, int32_t& multiply) noexcept
{
    backBufferIsPending = false;
    const int32_t count = std::clamp<int32_t> (mailbox.count, 0, kSampleCapacity);
    padSample.resize ((size_t) count);
    padCount = mailbox.take (padSample.data(), count, ramChoice, multiply); // hands the slot back
    padSample.resize ((size_t) padCount);
    stop();
    return padCount;
}

void TriggerPad::captured (int32_t cells) noexcept
{
    // A sounding shot still reads padSample under padCount, so only the new count is noted until
    // the buffers can be exchanged.
    if (padArmed)
    {
        backBufferIsPending = true;
        backBufferCount = cells;
    }
    else
    {
        padCount = cells;
        publishSample();
    }
}

void TriggerPad::publishSample() noexcept
{
    if (sampleSnapshot != nullptr)
        sampleSnapshot->publish (padSample.data(), std::min<int32_t> (padCount, (int32_t) padSample.size()));
}

void TriggerPad::exchangeBackBuffer() noexcept
{
    std::swap (padSample, backBuffer); // both keep the capacity prepare() reserved
    padCount = std::min<int32_t> (backBufferCount, (int32_t) padSample.size());
    backBufferIsPending = false;
    publishSample();
}

void TriggerPad::stop() noexcept
{
    padArmed = false;
    tailIsPlaying = false;
}

// The shot that is cut keeps sounding for 2 ms from a window of the pad
// sample around its position, so that a retrigger or a swap never clicks.
void TriggerPad::startTail (bool reverse) noexcept
{
    tailPosition = padPosition;
    tailStart = padStart;
    tailEnd = padEnd;
    tailReverse = reverse;

    const int32_t n = padCount;
    const auto pos = (int32_t) std::clamp (padPosition, -kPositionLimit, kPositionLimit);
    // The position sits mid-window, leaving cells on both sides for forward and reverse play. The
    // window is a copy, so the tail survives a swap of the sample.
    tailWindowFirst = pos - kTailWindowLength / 2;
    for (int32_t k = 0; k < kTailWindowLength; ++k)
    {
        const int32_t idx = std::clamp<int32_t> (tailWindowFirst + k, 0, std::max (0, n - 1));
        tailWindow[(size_t) k] = n > 0 ? padSample[(size_t) idx] : 0.0;
    }

    // Starts from the gain the shot had reached, fade-in included: cut halfway through its fade-in
    // at full voice gain, the tail starts at 0.5.
    tailGainValue = padVoiceGain * std::min (1.0, padFadeInCounter / kFadeInSamples);
    tailStepValue = 1.0 / std::max (1.0, kTailSeconds * kInternalRate);
    tailIsPlaying = true;
}

void TriggerPad::startStage (const EngineParams& p, double trimStart, double trimEnd) noexcept
{
    if (gridTriggerDue)
    {
        // The tail must be taken before the exchange and before the position and fade counter are
        // reset, because it copies from the old sample and the old state.
        if (padArmed && ! p.delayBypass)
            startTail (p.reverse);

        if (backBufferIsPending)
            exchangeBackBuffer();

        if (padCount > 1)
        {
            if (! p.delayBypass)
            {
                const double n = (double) padCount;
                padFadeInCounter = 0.0;
                padFirstSample = true;
                padStart = trimStart * n;
                // The last index is n - 1: with 1000 cells and trimEnd 1.0 the end is 999, not
                // 1000.
                padEnd = std::min (n - 1.0, trimEnd * n);
                gridTriggerDue = false;
                padPosition = p.reverse ? padEnd : padStart;
                padMode = p.triggerMode == 1 ? 1 : 0;
                // A trimmed range of one cell or less uses up the trigger but starts nothing.
                padArmed = padEnd - padStart > 1.0;
                return;
            }
        }
    }

    gridTriggerDue = false;
    if (! p.delayBypass)
        return;

    // DELAY BYPASS stops the shot (fading through the tail) and cancels a
    // waiting trigger.
    if (padArmed)
        startTail (p.reverse);
    padArmed = false;
    gridTriggerWaiting = false;
}

// Two silence steps, each leading to the other's start (the same step twice
// at rest), make a cycle the filter keeps to for as long as it is idle.
void TriggerPad::noteIdleStep (const IdleStep& step) noexcept
{
    idleSteps[0] = idleSteps[1];
    idleSteps[1] = step;
    idleStepsTaken = std::min (idleStepsTaken + 1, 2);
    // Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals an identical NaN, so a
    // cycle is accepted only when it repeats exactly.
    auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; };
    const auto& older = idleSteps[0];
    const auto& newer = idleSteps[1];
    if (idleStepsTaken == 2 && same (newer.toS1, older.fromS1) && same (newer.toS2, older.fromS2) && same (older.toS1, newer.fromS1)
        && same (older.toS2, newer.fromS2))
    {
        idleCycle = idleSteps;
        idleCycleKnown = true;
    }
}

TriggerPad::Output TriggerPad::nextSampleStepped (bool reverse, double pitchRatio, int32_t multiply, double gain) noexcept
{
    if (! padArmed && ! tailIsPlaying)
    {
        // Idle: the pad filter still runs so that its state decays.
        IdleStep step { filter.s1, filter.s2, 0.0, 0.0, 0.0 };
        Output out;
        out.writeInput = filter.process (0.0);
        step.output = out.writeInput;
        step.toS1 = filter.s1;
        step.toS2 = filter.s2;
        noteIdleStep (step);
        return out;
    }

    // Cells per output sample: pitchRatio 1 with multiply 4 moves 0.25 cells, so each cell is read
    // four times.
    const double speed = pitchRatio / (double) std::clamp<int32_t> (multiply, 1, 8);
    double v = 0.0;

    if (padArmed)
    {
        const int32_t n = padCount;
        const auto idx = (int32_t) std::clamp (padPosition, 0.0, (double) std::max (0, n - 1));
        const double s = padSample[(size_t) idx];

        const double distance = reverse ? padPosition - padStart : padEnd - padPosition;
        // Scaling the distance by speed keeps the fade near 2 ms in time at any pitch, except at
        // speeds so low that the one-cell minimum applies.
        const double endGain = std::clamp (distance / std::max (1.0, kEndFadeSamples * speed), 0.0, 1.0);
        if (padFirstSample)
        {
            // The first sample takes the end gain directly; the fade-in alone shapes the start.
            padVoiceGain = endGain;
            padFirstSample = false;
        }
        else
        {
            padVoiceGain = stepToward (padVoiceGain, endGain, kVoiceGainStep);
        }

        const double fadeIn = std::min (1.0, padFadeInCounter / kFadeInSamples);
        padFadeInCounter += 1.0;

        padPosition += reverse ? -speed : speed;
        v = fadeIn * padVoiceGain * s * gain;

        // Tested after the step, because a shot starts exactly on one of these bounds and would
        // otherwise end before its first sample.
        if (padEnd <= padPosition || padStart >= padPosition)
        {
            padArmed = false;
            if (backBufferIsPending)
                exchangeBackBuffer();
        }
    }

    if (tailIsPlaying)
    {
        // A tail that runs past the window holds its edge cell while the gain falls to zero.
        const int32_t q = std::clamp<int32_t> ((int32_t) std::clamp (tailPosition, -kPositionLimit, kPositionLimit) - tailWindowFirst,
                                               0, kTailWindowLength - 1);
        const double g = tailGainValue;
        tailGainValue -= tailStepValue;
        tailPosition += tailReverse ? -speed : speed;
        v += tailWindow[(size_t) q] * g * gain;
        if (tailGainValue <= 0.0 || tailPosition >= tailEnd || tailPosition <= tailStart)
            tailIsPlaying = false;
    }

    Output out;
    out.voice = v;
    out.writeInput = filter.process (v);
    return out;
}
