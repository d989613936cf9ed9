/*
 * Takes the host's audio and MIDI through the delay engine on the audio thread. Each process call
 * splits the host block into sub-blocks no longer than the prepared capacity. Every sub-block
 * follows the transport, collects MIDI events, decides on Bypass, builds the engine's parameters,
 * runs the engine and finally blends in the dry signal. The two sample formats differ only in how
 * they reach that shared path. prepare must run first, as it sizes the buffers and sets the rates
 * the later steps use.
 */
#include "core/AudioCore.h"

#include "core/BlockConversion.h"
#include "core/Footswitch.h"
#include "core/MidiLearn.h"
#include "core/ParameterExchange.h"
#include "core/PerformanceEvents.h"
#include "engine/DelayEngine.h"

#include <cmath>
#include <limits>

namespace
{
inline bool isOn (const ParameterMirror& mirror) noexcept
{
    return mirror.get() > 0.5f;
}

// A host that announces no block size gets sub-blocks of this length, and
// no sub-block is shorter than the minimum, whatever the host announced.
constexpr int kFallbackBlockSize = 4096;
constexpr int kMinimumSubBlock = 16;

// The host's Bypass fades linearly over 5 ms.
constexpr double kBypassFadeSeconds = 0.005;

// Offline, a host position further than this from where the previous
// sub-block ended is a jump, and the engine restarts there.
constexpr double kOfflineJumpQuarterNotes = 0.001;

constexpr int kModWheelController = 1;

// Long before the first sample: the first trigger press always passes.
constexpr juce::int64 kNoTriggerYet = -(juce::int64 (1) << 40);
} // namespace

AudioCore::AudioCore (juce::AudioProcessor& hostProcessor, DelayEngine& delayEngine, ParameterMirrors& parameterMirrors,
                      PerformanceEvents& performanceEvents, Footswitch& pedal, MidiLearnManager& learn,
                      const ParameterExchange& parameterExchange, ProcessorSharedState& sharedState,
                      const juce::AudioProcessorParameter* lfoRate) noexcept
    : host (hostProcessor),
      engine (delayEngine),
      mirrors (parameterMirrors),
      events (performanceEvents),
      footswitch (pedal),
      midiLearn (learn),
      exchange (parameterExchange),
      shared (sharedState),
      lfoRateParameter (lfoRate),
      lastTriggerSample (kNoTriggerYet)
{
}

// In samples: three announced blocks or 60 ms, whichever is longer. With 512 samples at 48000 Hz
// that is max (1536, 2880) = 2880. It spaces trigger presses and also sets the length of the
// settle countdown.
juce::int64 AudioCore::settleGap() const noexcept
{
    return (juce::int64) juce::jmax (3.0 * (double) announcedBlockSize, 0.06 * juce::jmax (preparedSampleRate, 1.0));
}

// Accepts a press only when a full settle gap has passed since the last accepted one. Time is
// counted in processed samples, so it stands still while the host sends no blocks.
void AudioCore::pressTrigger() noexcept
{
    const auto now = sampleCounter.load();
    if (settleGap() <= now - lastTriggerSample.load())
    {
        triggerPending.exchange (true);
        lastTriggerSample.store (now);
    }
}

//==============================================================================
void AudioCore::prepare (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int announcedBlock = maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : kFallbackBlockSize;

    const int inChannels = juce::jmax (1, host.getBusCount (true) > 0 ? host.getChannelCountOfBus (true, 0) : 1);
    // The sub-block length limit. beginHostBlock reads it back as the length of dryBuffer, so the
    // two must stay the same.
    const int capacity = juce::jmax (kMinimumSubBlock, announcedBlock);
    const int workChannels = juce::jmax (host.getTotalNumInputChannels(), host.getTotalNumOutputChannels(), inChannels);

    // The memory is taken here, for the larger of the input and output totals, so that process can
    // resize workBuffer for each sub-block without allocating.
    if (workBuffer.getNumChannels() != workChannels || workBuffer.getNumSamples() != capacity)
        workBuffer.setSize (workChannels, capacity);
    if (dryBuffer.getNumChannels() != inChannels || dryBuffer.getNumSamples() != capacity)
        dryBuffer.setSize (inChannels, capacity);

    auto* echoBus = host.getBusCount (false) >= 2 ? host.getBus (false, 1) : nullptr;
    shared.echoBusActive.exchange (echoBus != nullptr && echoBus->isEnabled() ? 1 : 0);

    // The mix step per sample: at 48000 Hz the fade lasts 240 samples, so the step is 1/240. The
    // lower bound of one sample avoids a division by zero.
    bypassMixPerSample = 1.0 / juce::jmax (kBypassFadeSeconds * sampleRate, 1.0);
    // Starts at the end that matches the switch, so no fade is heard after a prepare.
    bypassMixPosition = isOn (mirrors.bypass) ? 1.0 : 0.0;

    announcedBlockSize = announcedBlock;
    preparedSampleRate = sampleRate;

    engine.prepare (announcedBlock, sampleRate);
}

void AudioCore::release()
{
    engine.reset();
}

//==============================================================================
int AudioCore::beginHostBlock (int numSamples)
{
    // The zero return makes both process calls leave the buffer untouched.
    if (numSamples <= 0)
        return 0;

    const double rate = host.getSampleRate();
    // Rounded up: 512 samples at 48000 Hz last 10.67 ms and are stored as 11. An unknown rate
    // stores 0.
    shared.blockDurationMs.exchange (rate > 0.0 ? (int32_t) std::ceil ((double) numSamples * 1000.0 / rate) : 0);
    shared.lastBlockMs.exchange (juce::Time::getMillisecondCounter());

    hostBlockLength = numSamples;
    subBlockOffset = 0;
    return dryBuffer.getNumSamples();
}

void AudioCore::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int capacity = beginHostBlock (numSamples);
    if (capacity == 0)
        return;

    const int channels = buffer.getNumChannels();
    // The channels only outputs use (in every layout the processor takes,
    // the Echo bus's past the inputs) bring nothing in: the engine writes
    // every sample of them (full Bypass clears them), so they are not
    // widened, and whatever the host or the last sub-block left there is
    // overwritten.
    const int outputsOnlyFrom = host.getTotalNumInputChannels();
    const int outputsOnlyTo = host.getTotalNumOutputChannels();

    // With a capacity of 512, a host block of 1200 samples runs as 512, 512 and 176. The offset
    // moves by the full capacity each time, so after the last piece it may pass the end, which
    // stops the loop.
    while (subBlockOffset < numSamples)
    {
        const int length = juce::jmin (capacity, numSamples - subBlockOffset);
        // The last argument keeps the existing memory when the new size fits in it.
        workBuffer.setSize (channels, length, false, false, true);

        // The widening tells on the way whether any sample is not finite.
        bool nonFinite = false;
        for (int ch = 0; ch < channels; ++ch)
            if (ch < outputsOnlyFrom || ch >= outputsOnlyTo)
                nonFinite |= blockconversion::widen (buffer.getReadPointer (ch, subBlockOffset),
                                                     workBuffer.getWritePointer (ch), length);

        processSubBlock (workBuffer, midi, nonFinite);

        for (int ch = 0; ch < channels; ++ch)
            blockconversion::narrow (workBuffer.getReadPointer (ch), buffer.getWritePointer (ch, subBlockOffset), length);

        subBlockOffset += capacity;
    }
}

void AudioCore::process (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int capacity = beginHostBlock (numSamples);
    if (capacity == 0)
        return;

    while (subBlockOffset < numSamples)
    {
        const int length = juce::jmin (capacity, numSamples - subBlockOffset);
        // The view points into the host's own samples, so the engine works in place and nothing
        // has to be copied back.
        juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        subBlockOffset, length);
        bool nonFinite = false;
        // Every channel is checked here, those used only by outputs included; a bad value left in
        // one costs no more than the replacing pass.
        for (int ch = 0; ch < view.getNumChannels(); ++ch)
            nonFinite |= blockconversion::anyNonFinite (view.getReadPointer (ch), length);
        processSubBlock (view, midi, nonFinite);
        subBlockOffset += capacity;
    }
}

//==============================================================================
void AudioCore::processSubBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool inputNonFinite)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int mainIn = host.getBusCount (true) > 0 ? host.getChannelCountOfBus (true, 0) : 0;
    const int mainOut = host.getBusCount (false) > 0 ? host.getChannelCountOfBus (false, 0) : 0;

    // Counted before any early return, so the trigger spacing goes on running in full Bypass.
    sampleCounter.fetch_add (numSamples);

    // The host's transport as it stands for the whole host block.
    const auto position = q57::HostPosition::read (host.getPlayHead());
    double beatOffset = 0.0;
    // The play head is read for the host block's start, so later sub-blocks add their distance
    // from it in quarter notes: 512 samples at 48000 Hz and 120 bpm are 0.0213.
    if (subBlockOffset > 0)
        beatOffset = (double) subBlockOffset / juce::jmax (host.getSampleRate(), 1.0) * position.bpm / 60.0;

    for (int ch = mainIn; ch < juce::jmin (mainOut, numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples == 0)
        return;

    // The Echo output pair, when the host gives one that fits the buffer.
    bool echoActive = false;
    int echoFirst = -1, echoCount = 0;
    if (host.getBusCount (false) >= 2)
        if (auto* echoBus = host.getBus (false, 1); echoBus != nullptr && echoBus->isEnabled())
        {
            const int count = echoBus->getNumberOfChannels();
            const int first = host.getChannelIndexInProcessBlockBuffer (false, 1, 0);
            // The whole bus must lie inside the buffer, or it is treated as inactive and no echo
            // channel is touched.
            if (count >= 1 && first >= 0 && first + count <= numChannels)
            {
                echoActive = true;
                echoFirst = first;
                echoCount = count;
            }
        }
    shared.echoBusActive.exchange (echoActive ? 1 : 0);

    // Non-finite input never reaches the engine, on any channel. (The flag
    // may also stand for a channel cleared above: then nothing is replaced.)
    if (inputNonFinite)
    {
        constexpr double largest = std::numeric_limits<double>::max();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            double* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                if (! (std::abs (samples[i]) <= largest))
                    samples[i] = 0.0;
        }
    }

    // Runs before the MIDI scan and the building of the block: a transport start puts the glide at
    // its minimum, and a mod wheel move in the same sub-block can still set it anew before sources
    // reads it.
    followTransport (numSamples, beatOffset, position);

    // Events are gathered before the Bypass decision, so pedal toggles are followed even while the
    // engine is not running.
    events.beginSubBlock (mirrors);
    const int channel = (int) shared.midiChannel.get();
    footswitch.handleMidi (midi, { subBlockOffset, numSamples, hostBlockLength }, channel, host.getSampleRate(), events);
    scanMidi (midi, numSamples, channel);

    // Bypass decision.
    double target = 0.0;
    if (isOn (mirrors.bypass))
    {
        // The fade clamps the mix to exactly 1.0, so this test tells a fade under way from full
        // Bypass.
        if (bypassMixPosition < 1.0)
        {
            target = 1.0;
        }
        else
        {
            // Done once on reaching full Bypass, not on each sub-block spent there. The main
            // channels keep the input they already hold, as the engine is not run.
            if (! bypassResetDone)
                hardResetEngine (false);
            if (echoActive)
                for (int ch = echoFirst; ch < echoFirst + echoCount; ++ch)
                    buffer.clear (ch, 0, numSamples);
            if (events.togglesChanged())
                writeBackLiveStates();
            triggerPending.store (false); // a Trigger pressed while bypassed is dropped
            return;
        }
    }

    // Playing again makes the next full Bypass reset the engine anew.
    bypassResetDone = false;
    // The dry input is kept only for a crossfade (crossfadeBypass runs under
    // the same condition).
    const int dryChannels = juce::jmin (mainIn, dryBuffer.getNumChannels());
    // Copied now because the engine overwrites buffer in place. A fade back out of Bypass needs it
    // too: the target is then 0 but the mix is still above 0.
    if (bypassMixPosition > 0.0 || target > 0.0)
        for (int ch = 0; ch < dryChannels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    q57::BlockSources sources;
    sources.neutralMask = shared.NeutralOverrideMask.load();
    sources.echoActive = echoActive;
    sources.echoFirstChannel = echoFirst;
    sources.echoChannelCount = echoCount;
    sources.lfoRateNormalised = lfoRateParameter != nullptr ? lfoRateParameter->getValue() : 0.0f;
    sources.glideTimeMs = glideTime.load();
    sources.delayBypassClear = shared.delayBypassClearRequest.get() > 0.5f;
    // Taking the press and clearing it is one atomic step, so a press is handed to one sub-block
    // and one arriving meanwhile is not lost.
    sources.trigger = triggerPending.exchange (false);
    sources.position = position;
    sources.beatOffset = beatOffset;

    // While the sound fades into Bypass the engine plays on with the last
    // block it had, only the transport moving on.
    EngineParams block = q57::buildEngineBlock (mirrors, sources);
    // Without an earlier block to hold on to, the fade uses the fresh one.
    if (target >= 1.0 && bypassMixPosition < 1.0 && lastEngineParamsValid)
    {
        const auto fresh = block;
        block = lastEngineParams;
        block.bpm = fresh.bpm;
        block.ppqPosition = fresh.ppqPosition;
        block.hostPlaying = fresh.hostPlaying;
    }
    else
    {
        lastEngineParams = block;
        lastEngineParamsValid = true;
    }
    // Applied after the choice above, so a held block also gets current settle flags, and
    // lastEngineParams is stored without them.
    applySettleRules (block, numSamples, sources.neutralMask);
    engine.params = block;

    const double* sidechainLeft = nullptr;
    const double* sidechainRight = nullptr;
    // The sidechain is read straight from the buffer. A disabled bus leaves both pointers null,
    // and a mono one leaves only the right pointer null.
    if (host.getBusCount (true) >= 2)
        if (auto* sideBus = host.getBus (true, 1); sideBus != nullptr && sideBus->isEnabled())
        {
            const int count = sideBus->getNumberOfChannels();
            const int first = host.getChannelIndexInProcessBlockBuffer (true, 1, 0);
            if (count >= 1 && first >= 0 && first < numChannels)
            {
                sidechainLeft = buffer.getReadPointer (first);
                if (count >= 2 && first + 1 < numChannels)
                    sidechainRight = buffer.getReadPointer (first + 1);
            }
        }

    // Without events one engine call covers the sub-block; with them it is cut at their offsets.
    if (events.isEmpty())
        engine.process (buffer, sidechainLeft, sidechainRight, numSamples, mainIn);
    else
        runEngineSegments (buffer, sidechainLeft, sidechainRight, numSamples, mainIn);

    // A note that moved the Pitch Slider leaves its last value in the
    // mirror; the parameter follows through the message thread.
    for (int i = events.size(); --i >= 0;)
        if (events[i].kind == EventKind::pitch)
        {
            mirrors.pitch.exchange ((float) events[i].value);
            break;
        }
    if (events.togglesChanged())
        writeBackLiveStates();

    crossfadeBypass (buffer, numSamples, target, dryChannels, echoActive ? echoFirst : 0, echoActive ? echoCount : 0);
}

void AudioCore::writeBackLiveStates()
{
    // The mirrors are written before the flag is raised, so the flag stands for values already
    // stored.
    events.writeTogglesBack (mirrors);
    shared.hostStateDirty.store (1);
}

void AudioCore::crossfadeBypass (juce::AudioBuffer<double>& buffer, int numSamples, double target,
                                 int dryChannels, int echoFirst, int echoCount)
{
    // Neither bypassed nor fading: the engine's output stays as it is.
    if (bypassMixPosition <= 0.0 && target <= 0.0)
        return;

    // The mix moves before it is applied: the first sample of a fade already
    // takes one step.
    for (int s = 0; s < numSamples; ++s)
    {
        // Moves one step towards the target and stops on it. At 48000 Hz a fade in gives 1/240,
        // 2/240 and so on, and the clamp makes the end exactly 0 or 1, which the Bypass decision
        // depends on.
        bypassMixPosition = bypassMixPosition < target ? juce::jmin (bypassMixPosition + bypassMixPerSample, target)
                                                       : juce::jmax (bypassMixPosition - bypassMixPerSample, target);

        if (bypassMixPosition >= 1.0)
        {
            // At full mix the dry samples are copied rather than computed, so they come through
            // bit for bit.
            for (int ch = 0; ch < dryChannels; ++ch)
                buffer.setSample (ch, s, dryBuffer.getSample (ch, s));
            for (int ch = echoFirst; ch < echoFirst + echoCount; ++ch)
                buffer.setSample (ch, s, 0.0);
        }
        else if (bypassMixPosition > 0.0)
        {
            for (int ch = 0; ch < dryChannels; ++ch)
            {
                const double out = buffer.getSample (ch, s);
                // A linear blend: with a mix of 0.25, an output of 0.8 and a dry sample of 0.4
                // give 0.8 + 0.25 * (0.4 - 0.8) = 0.7.
                buffer.setSample (ch, s, out + bypassMixPosition * (dryBuffer.getSample (ch, s) - out));
            }
            // The Echo pair has no dry counterpart, so it fades to silence instead.
            for (int ch = echoFirst; ch < echoFirst + echoCount; ++ch)
                buffer.setSample (ch, s, buffer.getSample (ch, s) * (1.0 - bypassMixPosition));
        }
    }
}

//==============================================================================
void AudioCore::followTransport (int numSamples, double beatOffset, const q57::HostPosition& position)
{
    // The mod wheel's glide returns to its minimum when the transport starts.
    auto detectPlaying = [this, &position] {
        const bool playing = position.exists && position.playing;
        // Only the change from stopped to playing counts; while the transport runs on, the mod
        // wheel's value is kept.
        if (playing && ! hostWasPlaying)
            glideTime.exchange (q57::kMinimumGlideMs);
        hostWasPlaying = playing;
    };

    auto afterReset = [this, &position] {
        bypassResetDone = false;
        glideTime.exchange (q57::kMinimumGlideMs);
        hostWasPlaying = position.exists && position.playing;
    };

    if (! host.isNonRealtime())
    {
        // Forgetting both flags makes the next offline render restart the engine and keeps it from
        // comparing against an old position.
        offlineStarted = false;
        offlinePositionKnown = false;
        detectPlaying();
        return;
    }

    // Offline, the first sub-block after real-time processing restarts the engine.
    const bool force = ! offlineStarted;

    if (position.exists && position.hasPpq)
    {
        const double start = position.ppq + beatOffset;
        // Where the next sub-block should begin if the transport runs on evenly. At 120 bpm the
        // tolerance of 0.001 quarter notes is 0.5 ms, or 24 samples at 48000 Hz, enough to absorb
        // rounding in the host's position.
        const double end = start + (double) numSamples / juce::jmax (host.getSampleRate(), 1.0) * position.bpm / 60.0;

        // The first known position has nothing to be compared with, so it only sets the
        // expectation.
        if (offlinePositionKnown && std::abs (start - expectedPpq) > kOfflineJumpQuarterNotes)
        {
            expectedPpq = end;
            offlineStarted = true;
            offlinePositionKnown = true;
            // This restart also serves as the one due on the first offline sub-block, so the
            // function returns without reaching the forced one below.
            hardResetEngine (true);
            afterReset();
            return;
        }

        offlinePositionKnown = true;
        expectedPpq = end;
    }

    offlineStarted = true;

    if (force)
    {
        hardResetEngine (true);
        afterReset();
    }
    else
    {
        detectPlaying();
    }
}

void AudioCore::hardResetEngine (bool transportForm)
{
    engine.hardReset (transportForm);

    // Only the Bypass form counts as the Bypass reset. After a transport restart, full Bypass
    // still does its own once.
    bypassResetDone = ! transportForm;
}

//==============================================================================
void AudioCore::scanMidi (const juce::MidiBuffer& midi, int numSamples, int channel)
{
    // True for one sub-block per host block. It decides who takes events placed at or past the
    // block's end.
    const bool lastSubBlock = subBlockOffset + numSamples >= hostBlockLength;

    for (const auto metadata : midi)
    {
        // Longer messages, such as system exclusive ones, are of no use to the handlers below.
        if (metadata.numBytes > 3 || metadata.numBytes < 1)
            continue;

        const auto* data = metadata.data;
        const int status = data[0];
        // Channels count from 1, so status 0x93 is channel 4. System messages have none and get 0.
        const int messageChannel = (status >= 0x80 && status < 0xf0) ? (status & 0x0f) + 1 : 0;

        // A chosen channel of 0 listens to all of them.
        if (channel != 0 && messageChannel != channel)
            continue;

        // The host block's last sub-block takes late events, at its last sample.
        int rel = metadata.samplePosition - subBlockOffset;
        if (rel < 0)
            continue;
        // The same MIDI buffer is scanned for each sub-block, so an event must be taken once. With
        // sub-blocks of 512, one at sample 600 is left by the first, taken by the second at 88,
        // and negative for the third.
        if (rel >= numSamples && ! lastSubBlock)
            continue;
        // In the 176-sample last piece of a 1200-sample block, an event at 1300 gives 276 and is
        // moved to 175.
        rel = juce::jmin (rel, juce::jmax (numSamples - 1, 0));

        const int type = status & 0xf0;
        const int data1 = metadata.numBytes > 1 ? (data[1] & 0x7f) : 0;
        const int data2 = metadata.numBytes > 2 ? (data[2] & 0x7f) : 0;

        if (status >= 0xf0)
            continue;

        if (type == 0xb0 && metadata.numBytes >= 3)
        {
            // Controller values 0 to 127 spread linearly over the glide range: 0 gives the minimum
            // and 127 the maximum. The wheel still goes on to MIDI learn, like any other
            // controller.
            if (data1 == kModWheelController)
                glideTime.exchange ((float) data2 / 127.0f * (q57::kMaximumGlideMs - q57::kMinimumGlideMs)
                                    + q57::kMinimumGlideMs);
            midiLearn.handleCC (data1, data2, rel);
        }
        else if (type == 0x90 && metadata.numBytes >= 3 && data2 > 0)
        {
            midiLearn.handleNote (data1, true, rel);
        }
        else if ((type == 0x80 || type == 0x90) && metadata.numBytes >= 3)
        {
            // By MIDI convention a note-on with velocity 0 is a release, so it arrives here
            // together with the true note-offs.
            midiLearn.handleNote (data1, false, rel);
        }
    }
}

//==============================================================================
void AudioCore::applySettleRules (EngineParams& block, int numSamples, uint32_t neutralMask)
{
    // Both flags are cleared first because they describe this sub-block alone.
    block.settling = false;
    block.stateJump = false;

    const int32_t busy = exchange.busyCount();
    const int32_t generation = exchange.generation();

    // The countdown uses the announced block size, not the sub-block length.
    if (busy > 0 || generation != lastSeenGeneration)
    {
        lastSeenGeneration = generation;
        // Restarted for as long as an exchange is busy, so the countdown runs from its end. With a
        // gap of 2880 and sub-blocks of 512, six more sub-blocks are marked settling, the last
        // taking the count below zero.
        settleCountdown = settleGap();
        block.settling = true;
        block.stateJump = true;
    }
    else if (settleCountdown > 0)
    {
        settleCountdown -= numSamples;
        block.settling = true;
    }

    // A neutral override set or cleared by the panel is one jump without a countdown.
    if (neutralMask != lastMask)
    {
        // The countdown is not touched, so one already running goes on as before.
        lastMask = neutralMask;
        block.settling = true;
        block.stateJump = true;
    }
}

//==============================================================================
void AudioCore::runEngineSegments (juce::AudioBuffer<double>& buffer, const double* sidechainLeft,
                                   const double* sidechainRight, int numSamples, int mainIn)
{
    // Starts from the parameters processSubBlock has just set. Toggles, pitch, position and
    // trigger are carried along separately and written into each segment's block.
    EngineParams block = engine.params;
    bool toggles[kNumMomentaryToggles] {};
    for (int i = 0; i < kNumMomentaryToggles; ++i)
        toggles[i] = block.*kMomentaryToggles[i].blockState;
    float pitchValue = block.pitch;
    double position = block.ppqPosition;
    bool trigger = block.trigger;

    // Events apply in list order at the start of the first segment at or
    // after their offset; a trigger fires in exactly one segment.
    int pos = 0, next = 0;
    const int count = events.size();

    for (;;)
    {
        // Takes every event due by now, so events at the same offset act together. Two pitch
        // events there leave the later value.
        while (next < count && events[next].sampleOffset <= pos)
        {
            const auto& event = events[next];
            if (event.kind == EventKind::trigger)
                trigger = true;
            else if (event.kind == EventKind::pitch)
                pitchValue = (float) event.value;
            else if (isToggle (event.kind))
                toggles[toggleIndex (event.kind)] = event.value > 0.5;
            ++next;
        }

        // The next event lies past pos, so a segment has at least one sample and the loop moves
        // on. Events at 100 and 300 in 512 samples give segments 0-100, 100-300 and 300-512.
        const int end = next == count ? numSamples : juce::jmin (events[next].sampleOffset, numSamples);

        for (int i = 0; i < kNumMomentaryToggles; ++i)
            block.*kMomentaryToggles[i].blockState = toggles[i];
        block.pitch = pitchValue;
        block.ppqPosition = position;
        block.trigger = trigger;
        engine.params = block;

        const int length = end - pos;
        if (length > 0)
        {
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, length);
            // The view begins at pos, so the sidechain pointers are moved by the same amount to
            // stay aligned with it.
            engine.process (view,
                            sidechainLeft != nullptr ? sidechainLeft + pos : nullptr,
                            sidechainRight != nullptr ? sidechainRight + pos : nullptr,
                            length, mainIn);
        }

        // The position moves only while the host plays: 200 samples at 48000 Hz and 120 bpm add
        // 0.0083 quarter notes.
        if (block.hostPlaying)
            position += (double) length / engine.hostRate * block.bpm / 60.0;

        if (end >= numSamples)
            break;
        pos = end;
        // Cleared after the segment that carried it, so a later segment fires only for a trigger
        // event of its own.
        trigger = false;
    }

    // Leaves the engine with the position at the end of the sub-block, the last toggle and pitch
    // values, and no trigger set.
    block.ppqPosition = position;
    block.trigger = false;
    engine.params = block;
}
