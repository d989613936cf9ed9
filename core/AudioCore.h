#pragma once

// The processor's side of the host's audio processing. Per host block it
// times the block and cuts it into sub-blocks no longer than the prepared
// size; per sub-block it sanitises the input, follows the transport, runs
// the footswitch and the MIDI scan, decides the Bypass fade, fills the
// engine's parameter block and calls the engine once, or once per segment
// between performance events, then writes the live toggle states back and
// crossfades with the dry input while Bypass moves.
//
// Everything here runs on the audio thread, except prepare and release
// (under the processor's callback lock) and the trigger press.

#include "core/EngineBlock.h"
#include "core/ParameterMirrors.h"
#include "core/ProcessorSharedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class DelayEngine;
class Footswitch;
class MidiLearnManager;
class ParameterExchange;
class PerformanceEvents;

class AudioCore
{
public:
    // The processor's parts the core works with; the host processor gives
    // the buses, the play head, the sample rate and the offline flag. The
    // LFO Rate parameter may be null.
    AudioCore (juce::AudioProcessor& host, DelayEngine& engine, ParameterMirrors& mirrors,
               PerformanceEvents& events, Footswitch& footswitch, MidiLearnManager& midiLearn,
               const ParameterExchange& exchange, ProcessorSharedState& shared,
               const juce::AudioProcessorParameter* lfoRateParameter) noexcept;

    // Sizes the buffers, sets the Bypass mix without a fade and prepares the engine.
    void prepare (double sampleRate, int maximumExpectedSamplesPerBlock);
    void release();

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void process (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);

    // Any thread. A press of the Trigger parameter fires the pad only once
    // the settle gap has passed since the last press it let through; a
    // request (a MIDI trigger that found the event list full) always does.
    // Either reaches the next sub-block's block, once.
    void pressTrigger() noexcept;
    void requestTrigger() noexcept { triggerPending.store (true); }

    // The larger of three announced blocks and 60 ms, in samples: how long
    // a state change settles, and the shortest gap between trigger presses.
    juce::int64 settleGap() const noexcept;

    //==========================================================================
    // What the core stands at, for the processor's tests.
    int preparedBlockSize() const noexcept { return announcedBlockSize; }
    int subBlockCapacity() const noexcept { return dryBuffer.getNumSamples(); }
    double bypassMix() const noexcept { return bypassMixPosition; }
    double bypassMixStep() const noexcept { return bypassMixPerSample; }
    juce::int64 settleSamplesLeft() const noexcept { return settleCountdown; }
    juce::int64 samplesProcessed() const noexcept { return sampleCounter.load(); }
    float glideTimeMs() const noexcept { return glideTime.load(); }
    bool isTriggerPending() const noexcept { return triggerPending.load(); }

private:
    // Times a host block and starts its sub-block walk; the sub-block
    // capacity, 0 when there is nothing to process (no prepare yet).
    int beginHostBlock (int numSamples);
    // inputNonFinite: whether a sample of the buffer may be NaN or infinite
    // (false only when none is).
    void processSubBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool inputNonFinite);
    void followTransport (int numSamples, double beatOffset, const q57::HostPosition& position);
    void scanMidi (const juce::MidiBuffer& midi, int numSamples, int channel);
    void applySettleRules (EngineParams& block, int numSamples, uint32_t neutralMask);
    void runEngineSegments (juce::AudioBuffer<double>& buffer, const double* sidechainLeft,
                            const double* sidechainRight, int numSamples, int mainIn);
    void hardResetEngine (bool transportForm);
    void writeBackLiveStates();
    void crossfadeBypass (juce::AudioBuffer<double>& buffer, int numSamples, double target,
                          int dryChannels, int echoFirst, int echoCount);

    juce::AudioProcessor& host;
    DelayEngine& engine;
    ParameterMirrors& mirrors;
    PerformanceEvents& events;
    Footswitch& footswitch;
    MidiLearnManager& midiLearn;
    const ParameterExchange& exchange;
    ProcessorSharedState& shared;
    const juce::AudioProcessorParameter* const lfoRateParameter;

    // Working state: audio thread, and prepare/release under the callback lock.
    juce::AudioBuffer<double> workBuffer; // a float block as doubles, one sub-block at a time
    juce::AudioBuffer<double> dryBuffer;  // the main input of the sub-block, for Bypass
    double preparedSampleRate = 0.0;
    int announcedBlockSize = 0;
    double bypassMixPosition = 0.0; // 0 engine output .. 1 dry input
    double bypassMixPerSample = 1.0;
    EngineParams lastEngineParams; // the last block built outside a fade into Bypass
    bool lastEngineParamsValid = false;
    bool bypassResetDone = false; // reset on entering full Bypass, not run since
    bool offlineStarted = false;
    bool offlinePositionKnown = false;
    double expectedPpq = 0.0; // where the next offline sub-block should start
    bool hostWasPlaying = false;
    int subBlockOffset = 0; // of the current sub-block in its host block
    int hostBlockLength = 0;

    // Settle rules.
    int32_t lastSeenGeneration = 0;
    juce::int64 settleCountdown = 0;
    uint32_t lastMask = 0;

    // Shared with other threads.
    std::atomic<juce::int64> sampleCounter { 0 };
    std::atomic<juce::int64> lastTriggerSample;
    std::atomic<bool> triggerPending { false };
    std::atomic<float> glideTime { q57::kMinimumGlideMs }; // the mod wheel as a pitch glide time

    JUCE_DECLARE_NON_COPYABLE (AudioCore)
};
