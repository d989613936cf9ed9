// The processor's side of the host's audio processing: prepare and release,
// the float and double callbacks, and the audio core that drives the engine
// sub-block by sub-block.

#include "core/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// Rounds halves away from zero, as the engine's steps and choices expect.
inline int roundedIndex (float value) noexcept
{
    return (int) std::lround (value);
}

inline bool isOn (const ParameterMirror& mirror) noexcept
{
    return mirror.get() > 0.5f;
}

struct HostPosition
{
    bool exists = false;
    bool playing = false;
    double bpm = 120.0;
    bool hasPpq = false;
    double ppq = 0.0;
};

HostPosition readPlayHead (juce::AudioPlayHead* playHead)
{
    HostPosition result;
    if (playHead == nullptr)
        return result;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return result;

    result.exists = true;
    result.playing = position->getIsPlaying();
    if (const auto bpm = position->getBpm(); bpm.hasValue())
        result.bpm = *bpm;
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue())
    {
        result.hasPpq = true;
        result.ppq = *ppq;
    }
    return result;
}

// Neutral-override mask bits.
enum MaskBit : uint32_t
{
    maskInMixIn = 1u << 0, maskInMixAux = 1u << 1, maskInMixMaster = 1u << 2,
    maskOutMixIn = 1u << 3, maskOutMixAux = 1u << 4, maskOutMixA = 1u << 5, maskOutMixB = 1u << 6,
    maskOutMixMaster = 1u << 7, maskPanA = 1u << 8, maskPanB = 1u << 9, maskTune = 1u << 10,
    maskPitch = 1u << 11, maskAdjust = 1u << 12, maskLfoRate = 1u << 13, maskLfoDepth = 1u << 14,
    maskRolloffA = 1u << 15, maskRolloffB = 1u << 16, maskLowCutA = 1u << 17, maskLowCutB = 1u << 18,
    maskRecircA = 1u << 19, maskRecircB = 1u << 20,
};

inline float masked (uint32_t mask, uint32_t bit, const ParameterMirror& mirror, float neutral) noexcept
{
    return (mask & bit) != 0 ? neutral : mirror.get();
}
} // namespace

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock lock (getCallbackLock());

    const int announcedBlock = maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : 4096;

    for (auto& id : parameterIds)
        if (auto* p = parameters.getParameter (id))
            parameterChanged (id, p->convertFrom0to1 (p->getValue()));

    const int inChannels = juce::jmax (1, getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 1);
    const int capacity = juce::jmax (16, announcedBlock);
    const int workChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels(), inChannels);

    if (workBuffer.getNumChannels() != workChannels || workBuffer.getNumSamples() != capacity)
        workBuffer.setSize (workChannels, capacity);
    if (dryBuffer.getNumChannels() != inChannels || dryBuffer.getNumSamples() != capacity)
        dryBuffer.setSize (inChannels, capacity);

    const bool echoEnabled = getBusCount (false) >= 2 && getBus (false, 1) != nullptr && getBus (false, 1)->isEnabled();
    echoBusActive.exchange (echoEnabled ? 1 : 0);

    bypassMixStep = 1.0 / juce::jmax (0.005 * sampleRate, 1.0);
    bypassMix = isOn (bypass) ? 1.0 : 0.0;

    setLatencySamples (0);

    preparedBlockSize = announcedBlock;
    preparedSampleRate = sampleRate;

    engine.prepare (announcedBlock, sampleRate);
}

void PluginProcessor::releaseResources()
{
    engine.reset();
}

//==============================================================================
int PluginProcessor::beginHostBlock (int n)
{
    if (n <= 0)
        return 0;

    const double rate = getSampleRate();
    blockDurationMs.exchange (rate > 0.0 ? (int32_t) std::ceil ((double) n * 1000.0 / rate) : 0);
    lastBlockMs.exchange (juce::Time::getMillisecondCounter());

    hostBlockLength = n;
    subBlockOffset = 0;
    return dryBuffer.getNumSamples();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    const int capacity = beginHostBlock (n);
    if (capacity == 0)
        return;

    const int channels = buffer.getNumChannels();

    while (subBlockOffset < n)
    {
        const int len = juce::jmin (capacity, n - subBlockOffset);
        workBuffer.setSize (channels, len, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = buffer.getReadPointer (ch, subBlockOffset);
            double* work = workBuffer.getWritePointer (ch);
            for (int i = 0; i < len; ++i)
                work[i] = (double) in[i];
        }

        processSubBlock (workBuffer, midi);

        for (int ch = 0; ch < channels; ++ch)
        {
            const double* work = workBuffer.getReadPointer (ch);
            float* out = buffer.getWritePointer (ch, subBlockOffset);
            for (int i = 0; i < len; ++i)
                out[i] = (float) work[i];
        }

        subBlockOffset += capacity;
    }
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    const int capacity = beginHostBlock (n);
    if (capacity == 0)
        return;

    while (subBlockOffset < n)
    {
        const int len = juce::jmin (capacity, n - subBlockOffset);
        juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        subBlockOffset, len);
        processSubBlock (view, midi);
        subBlockOffset += capacity;
    }
}

//==============================================================================
void PluginProcessor::processSubBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int mainIn = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    const int mainOut = getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0;

    sampleCounter.fetch_add (n);

    double beatOffset = 0.0;
    if (subBlockOffset > 0)
    {
        const auto position = readPlayHead (getPlayHead());
        beatOffset = (double) subBlockOffset / juce::jmax (getSampleRate(), 1.0) * position.bpm / 60.0;
    }

    for (int ch = mainIn; ch < juce::jmin (mainOut, numChannels); ++ch)
        buffer.clear (ch, 0, n);

    if (n == 0)
        return;

    // The Echo output pair, when the host gives one that fits the buffer.
    bool echoActive = false;
    int echoFirst = -1, echoCount = 0;
    if (getBusCount (false) >= 2)
        if (auto* echoBus = getBus (false, 1); echoBus != nullptr && echoBus->isEnabled())
        {
            const int count = echoBus->getNumberOfChannels();
            const int first = getChannelIndexInProcessBlockBuffer (false, 1, 0);
            if (count >= 1 && first >= 0 && first + count <= numChannels)
            {
                echoActive = true;
                echoFirst = first;
                echoCount = count;
            }
        }
    echoBusActive.exchange (echoActive ? 1 : 0);

    // Non-finite input never reaches the engine, on any channel.
    {
        double sum = 0.0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double* s = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                sum += s[i] * 0.0;
        }
        if (! std::isfinite (sum))
        {
            constexpr double largest = std::numeric_limits<double>::max();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                double* s = buffer.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    if (! (std::abs (s[i]) <= largest))
                        s[i] = 0.0;
            }
        }
    }

    followTransport (n, beatOffset);

    performanceEventCount = 0;
    momentaryStatesChanged = false;
    momentaryStates[0] = isOn (hold);
    momentaryStates[1] = isOn (mute);
    momentaryStates[2] = isOn (delayBypass);
    momentaryStates[3] = isOn (sidechain);
    momentaryStates[4] = isOn (reverse);

    handleFootswitchMidi (midi, n);
    scanMidi (midi, n);

    // Bypass decision.
    double target = 0.0;
    if (isOn (bypass))
    {
        if (bypassMix < 1.0)
        {
            target = 1.0;
        }
        else
        {
            if (! bypassResetDone)
                hardResetEngine (false);
            if (echoActive)
                for (int ch = echoFirst; ch < echoFirst + echoCount; ++ch)
                    buffer.clear (ch, 0, n);
            if (momentaryStatesChanged)
                writeBackMomentaryStates();
            triggerOneShot.exchange (0.0f);
            return;
        }
    }

    bypassResetDone = false;
    const int dryChannels = juce::jmin (mainIn, dryBuffer.getNumChannels());
    for (int ch = 0; ch < dryChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    EngineParams block = buildEngineParams (beatOffset, echoActive, echoFirst, echoCount);
    if (target >= 1.0 && bypassMix < 1.0 && lastEngineParamsValid)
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
    applySettleRules (block, n);
    engine.params = block;

    const double* sidechainLeft = nullptr;
    const double* sidechainRight = nullptr;
    if (getBusCount (true) >= 2)
        if (auto* sideBus = getBus (true, 1); sideBus != nullptr && sideBus->isEnabled())
        {
            const int count = sideBus->getNumberOfChannels();
            const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            if (count >= 1 && first >= 0 && first < numChannels)
            {
                sidechainLeft = buffer.getReadPointer (first);
                if (count >= 2 && first + 1 < numChannels)
                    sidechainRight = buffer.getReadPointer (first + 1);
            }
        }

    if (performanceEventCount == 0)
        engine.process (buffer, sidechainLeft, sidechainRight, n, mainIn);
    else
        runEngineSegments (buffer, sidechainLeft, sidechainRight, n, mainIn);

    for (int i = performanceEventCount; --i >= 0;)
        if (performanceEvents[i].kind == 1)
        {
            pitch.exchange ((float) performanceEvents[i].value);
            break;
        }
    if (momentaryStatesChanged)
        writeBackMomentaryStates();

    // Bypass crossfade, 5 ms linear.
    if (bypassMix <= 0.0 && target <= 0.0)
        return;

    for (int s = 0; s < n; ++s)
    {
        bypassMix = bypassMix < target ? juce::jmin (bypassMix + bypassMixStep, target)
                                       : juce::jmax (bypassMix - bypassMixStep, target);

        if (bypassMix >= 1.0)
        {
            for (int ch = 0; ch < dryChannels; ++ch)
                buffer.setSample (ch, s, dryBuffer.getSample (ch, s));
            if (echoActive)
                for (int ch = echoFirst; ch < echoFirst + echoCount; ++ch)
                    buffer.setSample (ch, s, 0.0);
        }
        else if (bypassMix > 0.0)
        {
            for (int ch = 0; ch < dryChannels; ++ch)
            {
                const double out = buffer.getSample (ch, s);
                buffer.setSample (ch, s, out + bypassMix * (dryBuffer.getSample (ch, s) - out));
            }
            if (echoActive)
                for (int ch = echoFirst; ch < echoFirst + echoCount; ++ch)
                    buffer.setSample (ch, s, buffer.getSample (ch, s) * (1.0 - bypassMix));
        }
    }
}

void PluginProcessor::writeBackMomentaryStates()
{
    hold.exchange (momentaryStates[0] ? 1.0f : 0.0f);
    mute.exchange (momentaryStates[1] ? 1.0f : 0.0f);
    delayBypass.exchange (momentaryStates[2] ? 1.0f : 0.0f);
    sidechain.exchange (momentaryStates[3] ? 1.0f : 0.0f);
    reverse.exchange (momentaryStates[4] ? 1.0f : 0.0f);
    hostStateDirty.store (1);
}

//==============================================================================
void PluginProcessor::followTransport (int numSamples, double beatOffset)
{
    const auto position = readPlayHead (getPlayHead());

    auto detectPlaying = [this, &position]
    {
        const bool playing = position.exists && position.playing;
        if (playing && ! hostWasPlaying)
            glideTimeMs.exchange (150.0f);
        hostWasPlaying = playing;
    };

    auto afterReset = [this, &position]
    {
        bypassResetDone = false;
        glideTimeMs.exchange (150.0f);
        hostWasPlaying = position.exists && position.playing;
    };

    if (! isNonRealtime())
    {
        offlineStarted = false;
        offlinePositionKnown = false;
        detectPlaying();
        return;
    }

    const bool force = ! offlineStarted;

    if (position.exists && position.hasPpq)
    {
        const double start = position.ppq + beatOffset;
        const double end = start + (double) numSamples / juce::jmax (getSampleRate(), 1.0) * position.bpm / 60.0;

        if (offlinePositionKnown && std::abs (start - expectedPpq) > 0.001)
        {
            expectedPpq = end;
            offlineStarted = true;
            offlinePositionKnown = true;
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

void PluginProcessor::hardResetEngine (bool transportForm)
{
    engine.hardReset (transportForm);

    bypassResetDone = ! transportForm;
}

//==============================================================================
void PluginProcessor::scanMidi (const juce::MidiBuffer& midi, int numSamples)
{
    const int channel = (int) midiChannel.get();
    const bool lastSubBlock = subBlockOffset + numSamples >= hostBlockLength;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes > 3 || metadata.numBytes < 1)
            continue;

        const auto* data = metadata.data;
        const int status = data[0];
        const int messageChannel = (status >= 0x80 && status < 0xf0) ? (status & 0x0f) + 1 : 0;

        if (channel != 0 && messageChannel != channel)
            continue;

        int rel = metadata.samplePosition - subBlockOffset;
        if (rel < 0)
            continue;
        if (rel >= numSamples && ! lastSubBlock)
            continue;
        rel = juce::jmin (rel, juce::jmax (numSamples - 1, 0));

        const int type = status & 0xf0;
        const int data1 = metadata.numBytes > 1 ? (data[1] & 0x7f) : 0;
        const int data2 = metadata.numBytes > 2 ? (data[2] & 0x7f) : 0;

        if (status >= 0xf0)
            continue;

        if (type == 0xb0 && metadata.numBytes >= 3)
        {
            if (data1 == 1)
                glideTimeMs.exchange ((float) data2 / 127.0f * 1850.0f + 150.0f);
            midiLearn.handleCC (data1, data2, rel);
        }
        else if (type == 0x90 && metadata.numBytes >= 3 && data2 > 0)
        {
            midiLearn.handleNote (data1, true, rel);
        }
        else if ((type == 0x80 || type == 0x90) && metadata.numBytes >= 3)
        {
            midiLearn.handleNote (data1, false, rel);
        }
    }
}

//==============================================================================
EngineParams PluginProcessor::buildEngineParams (double beatOffset, bool echoActive, int echoFirst, int echoCount)
{
    const uint32_t mask = NeutralOverrideMask.load();
    EngineParams b;

    b.inMixIn      = masked (mask, maskInMixIn, inMixIn, 0.0f);
    b.inMixAux     = masked (mask, maskInMixAux, inMixAux, 0.0f);
    b.inMixMaster  = masked (mask, maskInMixMaster, inMixMaster, 0.487f);
    b.recircA      = masked (mask, maskRecircA, recircA, 0.0f);
    b.recircB      = masked (mask, maskRecircB, recircB, 0.0f);
    b.inGain20     = isOn (inGain);
    b.auxGain20    = isOn (auxGain);
    b.outMixIn     = masked (mask, maskOutMixIn, outMixIn, 0.0f);
    b.outMixAux    = masked (mask, maskOutMixAux, outMixAux, 0.0f);
    b.outMixA      = masked (mask, maskOutMixA, outMixA, 0.0f);
    b.outMixB      = masked (mask, maskOutMixB, outMixB, 0.0f);
    b.outMixMaster = masked (mask, maskOutMixMaster, outMixMaster, 1.0f);
    b.panA         = masked (mask, maskPanA, panA, 0.0f);
    b.panB         = masked (mask, maskPanB, panB, 0.0f);
    b.outputsSeparate  = echoActive && isOn (outputs);
    b.echoFirstChannel = echoActive ? echoFirst : -1;
    b.echoChannelCount = echoActive ? echoCount : 0;
    b.delayAStep    = roundedIndex (delayA.get());
    b.delayBStep    = roundedIndex (delayB.get());
    b.adjustNegated = (mask & maskAdjust) != 0 ? -0.0f : -adjust.get();
    b.delaySync     = isOn (delaySync);
    b.multiplyFactor = 1 << juce::jlimit (0, 3, roundedIndex (multiply.get()));
    b.ramChoice     = roundedIndex (ram.get());
    b.emulation     = roundedIndex (emulation.get());
    b.algorithm     = roundedIndex (algo.get());
    b.rolloffA      = masked (mask, maskRolloffA, rolloffA, 15000.0f);
    b.rolloffB      = masked (mask, maskRolloffB, rolloffB, 15000.0f);
    b.lowCutA       = masked (mask, maskLowCutA, lowCutA, 20.0f);
    b.lowCutB       = masked (mask, maskLowCutB, lowCutB, 20.0f);
    b.phaseIn       = isOn (phaseIn);
    b.phaseA        = isOn (phaseA);
    b.phaseB        = isOn (phaseB);
    b.lfoDepth      = masked (mask, maskLfoDepth, lfoDepth, 0.0f);
    b.lfoRate       = masked (mask, maskLfoRate, lfoRate, 0.1f);
    b.lfoShape      = roundedIndex (lfoShape.get());
    b.lfoSync       = isOn (lfoSync);
    b.lfoRateNormalised = lfoRateParameter != nullptr ? lfoRateParameter->getValue() : 0.0f;

    b.hold          = isOn (hold);
    b.mute          = isOn (mute);
    b.delayBypass   = isOn (delayBypass);
    b.sidechain     = isOn (sidechain);
    b.holdCut       = isOn (holdCut);
    b.delayBypassClear = delayBypassClearRequest.get() > 0.5f;
    b.muteOutA      = isOn (muteOutA);
    b.muteOutB      = isOn (muteOutB);

    float pitchValue = (mask & maskPitch) != 0 ? 0.0f : pitch.get();
    if (isOn (snapMode))
        pitchValue = std::round (pitchValue);
    b.pitch         = pitchValue;
    b.tune          = masked (mask, maskTune, tune, 0.0f);
    b.glideTimeMs   = glideTimeMs.get();
    b.snapMode      = isOn (snapMode);
    b.reverse       = isOn (reverse);
    b.trimStart     = trimStart.get();
    b.trimEnd       = trimEnd.get();

    b.trigger = false;
    if (triggerOneShot.get() > 0.5f)
    {
        triggerOneShot.exchange (0.0f);
        b.trigger = true;
    }
    b.triggerMode   = roundedIndex (triggerMode.get());
    b.triggerGain   = trigGain.get();
    b.triggerFx     = isOn (trigSend);
    b.gridLockHold  = isOn (glHold);
    b.gridLockMute  = isOn (glMute);
    b.gridLockTrigger = isOn (glTrigger);
    b.gridBeats     = q57::kNoteDivisionBeats[(size_t) juce::jlimit (0, 18, roundedIndex (gridSubdiv.get()))];

    const auto position = readPlayHead (getPlayHead());
    b.bpm = position.exists ? position.bpm : 120.0;
    b.ppqPosition = position.exists && position.hasPpq ? position.ppq + beatOffset : 0.0;
    b.hostPlaying = position.exists && position.playing;

    b.settling = false;
    b.stateJump = false;
    return b;
}

void PluginProcessor::applySettleRules (EngineParams& block, int numSamples)
{
    block.settling = false;
    block.stateJump = false;

    const int32_t busy = stateBusy.load();
    const int32_t generation = stateGeneration.load();

    if (busy > 0 || generation != lastSeenGeneration)
    {
        lastSeenGeneration = generation;
        settleCountdown = (juce::int64) juce::jmax (3.0 * (double) preparedBlockSize,
                                                    0.06 * juce::jmax (preparedSampleRate, 1.0));
        block.settling = true;
        block.stateJump = true;
    }
    else if (settleCountdown > 0)
    {
        settleCountdown -= numSamples;
        block.settling = true;
    }

    const uint32_t mask = NeutralOverrideMask.load();
    if (mask != lastMask)
    {
        lastMask = mask;
        block.settling = true;
        block.stateJump = true;
    }
}

//==============================================================================
void PluginProcessor::runEngineSegments (juce::AudioBuffer<double>& buffer, const double* sidechainLeft,
                                         const double* sidechainRight, int numSamples, int mainIn)
{
    EngineParams b = engine.params;
    bool toggles[5] { b.hold, b.mute, b.delayBypass, b.sidechain, b.reverse };
    float pitchValue = b.pitch;
    double position = b.ppqPosition;
    bool trigger = b.trigger;

    int pos = 0, i = 0;
    const int count = performanceEventCount;

    for (;;)
    {
        while (i < count && performanceEvents[i].sampleOffset <= pos)
        {
            const auto& e = performanceEvents[i];
            if (e.kind == 0)
                trigger = true;
            else if (e.kind == 1)
                pitchValue = (float) e.value;
            else if (e.kind >= 2 && e.kind <= 6)
                toggles[e.kind - 2] = e.value > 0.5;
            ++i;
        }

        const int end = i == count ? numSamples : juce::jmin (performanceEvents[i].sampleOffset, numSamples);

        b.hold = toggles[0];
        b.mute = toggles[1];
        b.delayBypass = toggles[2];
        b.sidechain = toggles[3];
        b.reverse = toggles[4];
        b.pitch = pitchValue;
        b.ppqPosition = position;
        b.trigger = trigger;
        engine.params = b;

        const int length = end - pos;
        if (length > 0)
        {
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, length);
            engine.process (view,
                            sidechainLeft != nullptr ? sidechainLeft + pos : nullptr,
                            sidechainRight != nullptr ? sidechainRight + pos : nullptr,
                            length, mainIn);
        }

        if (b.hostPlaying)
            position += (double) length / engine.hostRate * b.bpm / 60.0;

        if (end >= numSamples)
            break;
        pos = end;
        trigger = false;
    }

    b.ppqPosition = position;
    b.trigger = false;
    engine.params = b;
}
