// The trigger pad voice: the trigger request with its grid lock (once per
// piece), the start of a shot, and the voice with its fades and the 2 ms tail
// that covers a retrigger (once per internal sample). The voice leaves through
// both delay outputs and, with Trigger FX, into the memories.
//
// gridTriggerWaiting / gridTriggerDue are the waiting and fire latches,
// padArmed is the voice sounding (published through publishedPadArmed).

#include "engine/DelayEngine.h"
#include "engine/EngineMath.h"

#include <algorithm>
#include <cmath>

using enginemath::stepToward;

namespace
{
constexpr double kFadeInSamples = 0.0015 * 32000.0;      // 1.5 ms
constexpr double kEndFadeSamples = 0.002 * 32000.0;      // 2 ms at the memory's own speed
constexpr double kVoiceGainStep = 1.2 / (0.002 * 32000.0);

} // namespace

//==============================================================================
void DelayEngine::triggerRequest (bool onGrid) noexcept
{
    const auto& p = params;
    if (p.trigger)
    {
        if (p.gridLockTrigger && p.hostPlaying)
        {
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
    publishedTriggerWaiting.exchange (gridTriggerWaiting);
}

void DelayEngine::exchangeBackBuffer() noexcept
{
    std::swap (padSample, backBuffer);   // both keep the capacity prepare() reserved
    padCount = std::min<int32_t> (backBufferCount, (int32_t) padSample.size());
    backBufferPending = false;
    publishPadSample();
}

void DelayEngine::stopPadVoice() noexcept
{
    padArmed = false;
    tailPlaying = false;
}

void DelayEngine::startTail() noexcept
{
    tailPosition = padPosition;
    tailStart = padStart;
    tailEnd = padEnd;
    tailReverse = params.reverse;

    const int32_t n = padCount;
    const auto pos = (int32_t) std::clamp (padPosition, -1.0e9, 1.0e9);
    tailWindowFirst = pos - kTailWindowLength / 2;
    for (int32_t k = 0; k < kTailWindowLength; ++k)
    {
        const int32_t idx = std::clamp<int32_t> (tailWindowFirst + k, 0, std::max (0, n - 1));
        tailWindow[(size_t) k] = n > 0 ? padSample[(size_t) idx] : 0.0;
    }

    tailGain = padVoiceGain * std::min (1.0, padFadeInCounter / kFadeInSamples);
    tailStep = 1.0 / std::max (1.0, 0.002 * internalRate);
    tailPlaying = true;
}

// Once per piece, after the hold stage.
void DelayEngine::padStartStage() noexcept
{
    const auto& p = params;

    if (gridTriggerDue)
    {
        if (padArmed && ! p.delayBypass)
            startTail();

        if (backBufferPending)
            exchangeBackBuffer();

        if (padCount > 1)
        {
            if (! p.delayBypass)
            {
                const double n = (double) padCount;
                padFadeInCounter = 0.0;
                padFirstSample = true;
                padStart = holdTrimStart * n;
                padEnd = std::min (n - 1.0, holdTrimEnd * n);
                gridTriggerDue = false;
                padPosition = p.reverse ? padEnd : padStart;
                padMode = p.triggerMode == 1 ? 1 : 0;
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
        startTail();
    padArmed = false;
    gridTriggerWaiting = false;
}

// Per internal sample, before the delay core.
DelayEngine::PadOutput DelayEngine::padVoiceSample() noexcept
{
    if (! padArmed && ! tailPlaying)
    {
        // Idle: the pad filter still runs so that its state decays.
        PadOutput out;
        out.writeInput = padFilter.process (0.0);
        return out;
    }

    const bool reverse = params.reverse;
    const double speed = pitchRatio / (double) std::clamp<int32_t> (latchedMultiply, 1, 8);
    const double gain = outputFade * smoothers[smTriggerGain].lastOutput;
    double v = 0.0;

    if (padArmed)
    {
        const int32_t n = padCount;
        const auto idx = (int32_t) std::clamp (padPosition, 0.0, (double) std::max (0, n - 1));
        const double s = padSample[(size_t) idx];

        const double distance = reverse ? padPosition - padStart : padEnd - padPosition;
        const double endGain = std::clamp (distance / std::max (1.0, kEndFadeSamples * speed), 0.0, 1.0);
        if (padFirstSample)
        {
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

        if (padEnd <= padPosition || padStart >= padPosition)
        {
            padArmed = false;
            if (backBufferPending)
                exchangeBackBuffer();
        }
    }

    if (tailPlaying)
    {
        const int32_t q = std::clamp<int32_t> ((int32_t) std::clamp (tailPosition, -1.0e9, 1.0e9) - tailWindowFirst,
                                               0, kTailWindowLength - 1);
        const double g = tailGain;
        tailGain -= tailStep;
        tailPosition += tailReverse ? -speed : speed;
        v += tailWindow[(size_t) q] * g * gain;
        if (tailGain <= 0.0 || tailPosition >= tailEnd || tailPosition <= tailStart)
            tailPlaying = false;
    }

    PadOutput out;
    out.voice = v;
    out.writeInput = padFilter.process (v);
    return out;
}
