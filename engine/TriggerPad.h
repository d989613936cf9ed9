#pragma once

// The trigger pad voice: the trigger request with its grid lock (once per
// piece), the start of a shot, and the voice with its fades and the 2 ms tail
// that covers a retrigger (once per internal sample). The voice leaves
// through both delay outputs and, with Trigger FX, into the memories. The
// pad owns the pad sample, and the back buffer that a capture fills while
// the pad plays (it swaps in when the shot ends or the next one starts).

#include "engine/BiquadSection.h"
#include "engine/EngineParams.h"
#include "engine/LoopMailbox.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// What the panel's trigger pad shows.
struct PadPublication
{
    std::atomic<bool> armed { false };          // a shot is playing
    std::atomic<bool> triggerWaiting { false }; // a grid-locked trigger waits for its line
};

class TriggerPad
{
public:
    static constexpr int kSampleCapacity = PublishedLoop::kCapacity;
    static constexpr int kTailWindowLength = 512;

    struct Output
    {
        double writeInput = 0.0; // the voice through the pad filter, for Trigger FX
        double voice = 0.0;
    };

    // The snapshot the pad sample is published into (the engine's hand-over).
    void bindPublication (PublishedLoop& padSamplePublication) noexcept { sampleSnapshot = &padSamplePublication; }

    // Allocates (the sample buffers' capacity): from the engine's prepare only.
    // sectionY is the pad filter's section of the coefficient block.
    void prepare (const double* sectionY);
    void loadFilter (const double* sectionY) noexcept
    {
        filter.load (sectionY);
        idleCycleKnown = false;
        idleStepsTaken = 0;
    }

    // Voice and tail silent, the filter at rest, the solo gain open; the pad
    // sample and the back buffer are kept.
    void reset() noexcept;

    // The trigger latches cleared (the processor's hard reset).
    void clearTriggerLatches() noexcept;

    // Once per piece: the block's trigger, grid-locked while the host plays.
    void request (const EngineParams& p, bool onGrid) noexcept;

    // Once per piece, after the hold: starts a due shot between the trims
    // (fractions of the pad sample), or stops the voice under DELAY BYPASS.
    void startStage (const EngineParams& p, double trimStart, double trimEnd) noexcept;

    // Per internal sample, before the delay core: the pad sample plays at
    // the memory clock's speed (the pitch ratio over Delay Multiply); gain
    // is the trigger gain in force.
    Output nextSample (bool reverse, double pitchRatio, int32_t multiply, double gain) noexcept
    {
        // Idle with the filter on a cycle of silence steps seen before (at
        // rest, or a limit cycle of period two in the last bits): a step
        // gives the output and the state that step gave, so those are taken
        // as they were (inline, as this holds for most samples).
        if (! padArmed && ! tailIsPlaying && idleCycleKnown)
            for (const auto& step : idleCycle)
                if (filter.stateIs (step.fromS1, step.fromS2))
                {
                    filter.s1 = step.toS1;
                    filter.s2 = step.toS2;
                    return { step.output, 0.0 };
                }
        return nextSampleStepped (reverse, pitchRatio, multiply, gain);
    }

    // count idle samples of nextSample at once, the filter on its cycle of
    // silence steps (the steps alternate: each leads to the other's start):
    // the write inputs and voices out. Returns false, having done nothing,
    // where the pad is not on that cycle.
    bool idlePiece (int32_t count, double* writeInputs, double* voices) noexcept
    {
        if (padArmed || tailIsPlaying || ! idleCycleKnown)
            return false;
        size_t k = 0;
        if (! filter.stateIs (idleCycle[0].fromS1, idleCycle[0].fromS2))
        {
            if (! filter.stateIs (idleCycle[1].fromS1, idleCycle[1].fromS2))
                return false;
            k = 1;
        }
        for (int32_t i = 0; i < count; ++i, k ^= 1)
        {
            writeInputs[i] = idleCycle[k].output;
            voices[i] = 0.0;
        }
        if (count > 0)
        {
            filter.s1 = idleCycle[k ^ 1].toS1;
            filter.s2 = idleCycle[k ^ 1].toS2;
        }
        return true;
    }

    // Voice and tail silent at once.
    void stop() noexcept;

    // Per internal sample: the solo gain closes over 5 ms while a Solo shot plays.
    void soloStep (double step) noexcept
    {
        if (padArmed && padMode == 1)
            soloGainValue = std::max (0.0, soloGainValue - step);
        else
            soloGainValue = std::min (1.0, soloGainValue + step);
    }

    // End of the piece.
    void publish() noexcept { published.armed.exchange (padArmed); }

    //==========================================================================
    // The pad sample, as the hold loop fills and reads it.
    const std::vector<double>& sample() const noexcept { return padSample; }
    int32_t sampleCount() const noexcept { return padCount; }

    // Replaces the pad sample with n values (a back buffer waiting is dropped).
    void replaceSample (const double* values, size_t n) noexcept;

    // Takes a loaded loop out of the mailbox into the pad sample (a back
    // buffer waiting is dropped) and stops the voice; returns its length.
    int32_t takeLoaded (LoopMailbox& mailbox, int32_t& ramChoice, int32_t& multiply) noexcept;

    // Where a capture goes: the back buffer while a shot plays, else the pad sample.
    bool capturesToBackBuffer() const noexcept { return padArmed; }
    std::vector<double>& captureDestination() noexcept { return padArmed ? backBuffer : padSample; }
    // After the capture of cells into captureDestination().
    void captured (int32_t cells) noexcept;

    // Publishes the pad sample into the bound snapshot.
    void publishSample() noexcept;

    //==========================================================================
    bool armed() const noexcept { return padArmed; }
    bool tailPlaying() const noexcept { return tailIsPlaying; }
    bool triggerDue() const noexcept { return gridTriggerDue; }
    bool triggerWaiting() const noexcept { return gridTriggerWaiting; }
    bool backBufferPending() const noexcept { return backBufferIsPending; }
    const std::vector<double>& backBufferSample() const noexcept { return backBuffer; }
    double position() const noexcept { return padPosition; }
    double voiceGain() const noexcept { return padVoiceGain; }
    double tailGain() const noexcept { return tailGainValue; }
    double tailStep() const noexcept { return tailStepValue; }
    double soloGain() const noexcept { return soloGainValue; }
    const BiquadSection& padFilter() const noexcept { return filter; }
    const PadPublication& publication() const noexcept { return published; }

private:
    struct IdleStep;
    void noteIdleStep (const IdleStep& step) noexcept;
    Output nextSampleStepped (bool reverse, double pitchRatio, int32_t multiply, double gain) noexcept;
    void startTail (bool reverse) noexcept;
    void exchangeBackBuffer() noexcept;

    std::vector<double> padSample, backBuffer;
    int32_t padCount = 0; // samples of padSample the pad plays
    bool backBufferIsPending = false;
    int32_t backBufferCount = 0;
    PublishedLoop* sampleSnapshot = nullptr;

    bool gridTriggerWaiting = false; // a grid-locked trigger waits for its line
    bool gridTriggerDue = false;     // a shot is to start in this piece
    bool padArmed = false;           // the voice is sounding

    double padPosition = 0.0, padStart = 0.0, padEnd = 0.0;
    int32_t padMode = 0; // 0 Layer, 1 Solo
    bool padFirstSample = false;
    double padVoiceGain = 0.0;
    double padFadeInCounter = 0.0;

    bool tailIsPlaying = false;
    double tailPosition = 0.0, tailStart = 0.0, tailEnd = 0.0;
    bool tailReverse = false;
    std::array<double, kTailWindowLength> tailWindow {};
    int32_t tailWindowFirst = 0;
    double tailGainValue = 0.0, tailStepValue = 1.0 / 64.0;

    double soloGainValue = 1.0;
    BiquadSection filter;
    // Steps of the filter fed silence (for the loaded coefficients): the
    // last two taken, and a cycle of two found among them.
    struct IdleStep
    {
        double fromS1 = 0.0, fromS2 = 0.0, output = 0.0, toS1 = 0.0, toS2 = 0.0;
    };
    std::array<IdleStep, 2> idleSteps {}, idleCycle {};
    int32_t idleStepsTaken = 0;
    bool idleCycleKnown = false;
    PadPublication published;
};
