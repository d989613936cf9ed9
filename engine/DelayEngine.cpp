#include "engine/DelayEngine.h"

#include "engine/Tapers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kInternalRate = 32000.0;

// Host rates outside this range are not audio rates; they are brought into it
// so that the resampler designs and the work buffers stay bounded.
constexpr double kLowestHostRate = 8000.0;
constexpr double kHighestHostRate = 768000.0;

// Grid cutting follows the host position only while it is finite and within a
// billion beats; beyond that the beat arithmetic loses whole samples.
constexpr double kLargestGridPosition = 1.0e9;

// Clipper constants: before the master gain, after it.
constexpr double kPreMasterCeiling = 2.5;
constexpr double kPreMasterKnee = 0.08;
constexpr double kPostMasterCeiling = 1.3736263736263736;
constexpr double kPostMasterKnee = 0.04395604395604396;
} // namespace

//==============================================================================
void DelayEngine::SampleRing::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0);
    writeIndex = readIndex = fill = 0;
}

void DelayEngine::SampleRing::push (double value) noexcept
{
    const auto size = (int32_t) samples.size();
    if (size == 0)
        return;
    samples[(size_t) writeIndex] = value;
    writeIndex = writeIndex + 1 < size ? writeIndex + 1 : 0;
    if (fill == size)
        readIndex = readIndex + 1 < size ? readIndex + 1 : 0;   // full: the oldest sample is dropped
    else
        ++fill;
}

double DelayEngine::SampleRing::pop() noexcept
{
    if (fill <= 0)
        return 0.0;
    const double value = samples[(size_t) readIndex];
    readIndex = readIndex + 1 < (int32_t) samples.size() ? readIndex + 1 : 0;
    --fill;
    return value;
}

//==============================================================================
DelayEngine::DelayEngine()
{
    using namespace tapers;

    std::copy (std::begin (filterblock::kCoefficients), std::end (filterblock::kCoefficients), coefficients.begin());

    const ParamSmoother::Mapping maps[kNumSmoothers] {
        inputMixGain, inputMixGain, inputMasterGain, adjustPercent,
        recirculationGain, recirculationGain, rolloffHz, rolloffHz, lowCutHz, lowCutHz,
        triggerGain, lfoDepth, lfoRateHz, tuneCents,
        outputDryGain, outputDryGain, outputLevelGain, outputLevelGain, outputMasterGain,
        bipolar, bipolar, inputMixGain, inputMixGain, inputMasterGain
    };
    for (int i = 0; i < kNumSmoothers; ++i)
        smoothers[(size_t) i].mapping = maps[i];

    coordinators[coOutputLevels].bind (outputLevelGain, outputLevelDecibels, outputLevelFromDecibels,
                                       outputLevelPositionFromDecibels);
    coordinators[coRecirculation].bind (recirculationGain, nullptr, nullptr, nullptr);
    coordinators[coRolloff].bind (rolloffHz, rolloffLog2, hertzFromLog2, rolloffPositionFromLog2);
    coordinators[coLowCut].bind (lowCutHz, lowCutLog2, hertzFromLog2, lowCutPositionFromLog2);
    coordinators[coPan].bind (bipolar, nullptr, nullptr, nullptr);

    // Until prepare, sections in their loaded form: Y and set 0.
    const double* block = coefficients.data();
    for (auto* cascade : { &outputCascadeA, &outputCascadeB })
    {
        (*cascade)[0].load (block + filterblock::kSectionY);
        for (int i = 0; i < 3; ++i)
            (*cascade)[(size_t) i + 1].load (block + filterblock::setOffset (0) + i * filterblock::kSectionLength);
    }
    padFilter.load (block + filterblock::kSectionY);
}

DelayEngine::~DelayEngine() = default;

//==============================================================================
void DelayEngine::prepare (int maximumBlock, double hostSampleRate)
{
    if (maximumBlock <= 0)
        maximumBlock = 4096;

    double fs = hostSampleRate;
    if (! std::isfinite (fs) || fs <= 0.0)
        fs = 48000.0;
    fs = std::clamp (fs, kLowestHostRate, kHighestHostRate);

    // 1. Host rate and resampler designs; 2. block length and work buffers.
    hostRate = fs;
    internalRate = kInternalRate;
    blockLength = std::clamp (maximumBlock, 16, kMaximumBlockLength);

    const int32_t r = std::max<int32_t> (16, (int32_t) std::ceil ((double) blockLength * kInternalRate / fs) + 8);

    inputResamplerMain.design (fs, kInternalRate, blockLength);
    inputResamplerAux.design (fs, kInternalRate, blockLength);
    outputResamplerA.design (kInternalRate, fs, r + 16);
    outputResamplerB.design (kInternalRate, fs, r + 16);

    hostMainMono.assign ((size_t) blockLength, 0.0);
    hostAuxMono.assign ((size_t) blockLength, 0.0);
    for (auto* v : { &internalMain, &internalAux, &internalOutA, &internalOutB })
        v->assign ((size_t) r + 16, 0.0);
    hostOutA.assign ((size_t) blockLength + 16, 0.0);
    hostOutB.assign ((size_t) blockLength + 16, 0.0);
    ringA.samples.assign ((size_t) (4 * blockLength + 64), 0.0);
    ringB.samples.assign ((size_t) (4 * blockLength + 64), 0.0);

    // 3. Capture history (allocated only when its size differs).
    if ((int) captureRingA.size() != kCaptureRingLength)
        captureRingA.assign ((size_t) kCaptureRingLength, 0.0);
    if ((int) captureRingB.size() != kCaptureRingLength)
        captureRingB.assign ((size_t) kCaptureRingLength, 0.0);

    // 4. Loop vectors.
    for (auto* v : { &padSample, &backBuffer, &overviewSource, &heldLoopCopy })
        v->reserve ((size_t) kLoopCapacity);

    // 6. One-poles, smoother rates and steps, ramp increments, idle coordinators.
    for (auto& p : internalOnePoles)
        p.configure (kInternalRate, 0.002);
    for (auto& p : hostOnePoles)
        p.configure (fs, 0.002);
    for (int i = 0; i < kNumSmoothers; ++i)
        smoothers[(size_t) i].configure (i < kNumInternalSmoothers ? kInternalRate : fs);
    internalRampIncrement = 1.0 / std::max (1.0, 0.005 * kInternalRate);
    hostRampIncrement = 1.0 / std::max (1.0, 0.005 * fs);
    for (auto& c : coordinators)
        c.clear();

    // 7. Section Y first in both output cascades and in the pad filter, set 0 after it.
    const double* block = coefficients.data();
    for (auto* cascade : { &outputCascadeA, &outputCascadeB })
    {
        (*cascade)[0].load (block + filterblock::kSectionY);
        for (int i = 0; i < 3; ++i)
            (*cascade)[(size_t) i + 1].load (block + filterblock::setOffset (0) + i * filterblock::kSectionLength);
    }
    padFilter.load (block + filterblock::kSectionY);

    // 8. Clipper and transformer constants.
    for (size_t i = 0; i < clippers.size(); ++i)
    {
        if (i % 4 < 2)
            clippers[i].configure (kPreMasterCeiling, kPreMasterKnee);
        else
            clippers[i].configure (kPostMasterCeiling, kPostMasterKnee);
    }
    for (auto& t : transformers)
        t.configure (fs);

    // The delay core and the memory clock; the echo path's constants.
    core.prepare (coefficients.data());
    clockStamps.prepare();
    fadeStep = 1.0 / std::max (1.0, 0.0025 * kInternalRate);
    gainSwitchStep = 9.30232558139535 / std::max (1.0, 0.005 * fs);
    outputNoiseInternalAmplitude = std::sqrt (0.5 * kInternalRate) * 1.12e-8 / 0.408;
    outputNoiseHostAmplitude = std::sqrt (0.5 * fs) * 9e-9 / 0.408;
    dcPoleOutput = std::exp (-2.0 * 3.14159265358979323846 * 1.6 / fs);
    dcPoleBypass = std::exp (-2.0 * 3.14159265358979323846 * 3.4 / fs);
    oscillatorPhase = 0.0;

    // 9. Resampling latency in internal samples.
    resamplingLatency = ((inputResamplerMain.halfLength + 2) / fs
                         + (outputResamplerA.halfLength + 2) / kInternalRate
                         + 8.0 / fs) * kInternalRate;

    prepareMeters();   // hold loop, trigger pad and metering

    prepared = true;
    reset();
}

void DelayEngine::reset()
{
    loadedMultiply = -1;
    gridLineFlag = false;

    for (auto& ramp : internalRamps)
        ramp.clear();
    for (auto& ramp : hostRamps)
        ramp.clear();
    for (auto& p : internalOnePoles)
        p.clear();
    for (auto& p : hostOnePoles)
        p.clear();
    clearSmoothers();
    for (auto& c : coordinators)
        c.clear();

    inputResamplerMain.clear();
    inputResamplerAux.clear();
    outputResamplerA.clear();
    outputResamplerB.clear();

    for (auto& t : transformers)
        t.reset();
    for (auto& c : clippers)
        c.reset();

    for (auto& s : outputCascadeA)
        s.clearState();
    for (auto& s : outputCascadeB)
        s.clearState();
    padFilter.clearState();

    ringA.clear();
    ringB.clear();

    padArmed = false;
    publishedPadArmed.exchange (false);
    relatchRequest = true;

    resetEchoPath();
    resetHoldPadAndMeters();   // hold loop, trigger pad and metering
}

void DelayEngine::resetEchoPath() noexcept
{
    core.reset();
    clockStamps.restart();
    lastClockSpeed = 1.0;
    clockRunCount = 0;

    latchPrimed = false;
    reconfigurationState = 0;
    outputFade = inputFade = 1.0;
    outputOnlyFade = false;
    pendingControlJump = false;
    drainCount = 0;
    coloration = params.emulation == 1 ? 0.0 : 1.0;

    mainInputGain = params.inGain20 ? 10.30232558139535 : 1.0;
    auxInputGain = params.auxGain20 ? 10.30232558139535 : 1.0;
    sidechainFadeInternalPrimed = sidechainFadeHostPrimed = false;
    recirculationGatePrimed = false;

    currentPitch = lastPitchTarget;
    glideStep = 0.0;
    glideFactor = 1.0;
    pitchRatio = 1.0;
    pitchPrimed = false;

    slewPrimed = false;
    adjustCachePrimed = false;

    muteOutGainA = muteOutGainB = 1.0;
    echoFadePrimed = false;
    bypassFade = params.delayBypass ? 1.0 : 0.0;
    for (auto* dc : { &dcMainLeft, &dcMainRight, &dcEchoLeft, &dcEchoRight, &dcBypassMix })
        dc->clear();
    for (size_t i = 0; i < saturation.size(); ++i)
    {
        const double drive = i % 2 == 0 ? 0.04 : 0.075;
        saturation[i] = { drive, drive, 0.0 };
    }
    outputNoiseInternalA.setSeed (0x51a7e011);
    outputNoiseInternalB.setSeed (0x51a7e012);
    outputNoiseHostA.setSeed (0x51a7e013);
    outputNoiseHostB.setSeed (0x51a7e014);

    effectiveHold = effectiveMute = false;
    muteGain = 1.0;
    soloGain = 1.0;
}

void DelayEngine::clearSmoothers() noexcept
{
    for (auto& s : smoothers)
        s.clear();
}

void DelayEngine::selectMultiplyFilters (int32_t multiply) noexcept
{
    const int32_t m = std::clamp<int32_t> (multiply, 1, 8);
    if (m == loadedMultiply)
        return;

    loadedMultiply = m;
    const double* set = coefficients.data() + filterblock::setOffset (filterblock::setIndexFor (m));
    for (int i = 0; i < 3; ++i)
    {
        outputCascadeA[(size_t) i + 1].load (set + i * filterblock::kSectionLength);
        outputCascadeB[(size_t) i + 1].load (set + i * filterblock::kSectionLength);
    }
}

//==============================================================================
void DelayEngine::process (juce::AudioBuffer<double>& buffer,
                           const double* sidechainLeft,
                           const double* sidechainRight,
                           int numSamples,
                           int channelLimit)
{
    // An engine that was never prepared has no buffers: the audio is left alone.
    if (! prepared)
        return;

    const int64_t n = std::min (numSamples, buffer.getNumSamples());
    if (n <= 0)
        return;

    const int viewChannels = std::min (buffer.getNumChannels(), kMaximumViewChannels);
    const EngineParams saved = params;

    const double tempo = params.bpm;
    const double grid = params.gridBeats;
    const double p0 = params.ppqPosition;
    const double beatsPerSample = tempo / 60.0 / hostRate;

    // Grid lines are followed only when they lie more than one host sample
    // apart and tempo and position are finite and bounded; otherwise the call
    // is cut as with the host stopped.
    const bool gridMode = params.hostPlaying && grid > 1e-6 && tempo > 0.0
                          && std::isfinite (tempo) && std::isfinite (grid) && std::isfinite (p0)
                          && std::abs (p0) <= kLargestGridPosition
                          && std::isfinite (grid / beatsPerSample) && grid / beatsPerSample > 1.0;

    if (gridMode)
    {
        // Sample offset of a grid line, limited to just outside the call.
        auto offsetOf = [&] (double lineIndex) -> int64_t
        {
            const double d = (lineIndex * grid - p0) / beatsPerSample;
            if (! (d > -2.0))
                return -2;
            if (d > (double) n + 2.0)
                return n + 2;
            return (int64_t) std::llround (d);
        };

        // A line within half a sample of the start (one exactly half a sample
        // before it included) counts as lying on the start.
        double line = std::ceil ((p0 - 0.5 * beatsPerSample) / grid);
        int64_t next = std::max<int64_t> (0, offsetOf (line));
        int64_t h = 0;

        while (h < n)
        {
            // Lines before the current offset are skipped (they cannot occur
            // with lines more than a sample apart, except through rounding).
            for (int guard = 0; next < h && guard < 4; ++guard)
            {
                line += 1.0;
                next = offsetOf (line);
            }
            if (next < h)
                next = n;

            const bool onLine = next == h;
            int64_t end;
            if (onLine)
            {
                line += 1.0;
                next = offsetOf (line);
                end = std::max (h + 1, next);
            }
            else
            {
                end = next;
            }
            end = std::min (end, n);

            params.ppqPosition = p0 + (double) h * beatsPerSample;
            for (int64_t c = h; c < end;)
            {
                const int length = (int) std::min<int64_t> (blockLength, end - c);
                gridLineFlag = onLine && c == h;
                runChunk (buffer, viewChannels, sidechainLeft, sidechainRight, (int) c, length, channelLimit);
                c += length;
            }
            gridLineFlag = false;
            h = end;
        }
    }
    else
    {
        for (int64_t c = 0; c < n;)
        {
            const int length = (int) std::min<int64_t> (blockLength, n - c);
            gridLineFlag = false;
            runChunk (buffer, viewChannels, sidechainLeft, sidechainRight, (int) c, length, channelLimit);
            c += length;
        }
    }

    gridLineFlag = false;
    params = saved;
}

void DelayEngine::runChunk (juce::AudioBuffer<double>& buffer, int viewChannels, const double* sidechainLeft,
                            const double* sidechainRight, int offset, int length, int channelLimit)
{
    if (segmentProbe != nullptr)
        segmentProbe (segmentProbeContext, *this, offset, length);

    juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), viewChannels, offset, length);
    processSegment (view,
                    sidechainLeft != nullptr ? sidechainLeft + offset : nullptr,
                    sidechainRight != nullptr ? sidechainRight + offset : nullptr,
                    length, channelLimit);

    if (params.hostPlaying)
        params.ppqPosition += (double) length / hostRate * params.bpm / 60.0;
    params.trigger = false;
}

//==============================================================================
void DelayEngine::processSegment (juce::AudioBuffer<double>& view,
                                  const double* sidechainLeft,
                                  const double* sidechainRight,
                                  int numSamples,
                                  int channelLimit)
{
    if (! prepared)
        return;

    int channels = view.getNumChannels();
    if (channelLimit >= 1 && channelLimit < channels)
        channels = channelLimit;

    const int n = std::min ({ numSamples, view.getNumSamples(), (int) blockLength });
    if (n <= 0)
        return;

    pieceHostSamples = n;
    latchStage();
    holdStage();
    const int32_t r = inputStage (view, sidechainLeft, sidechainRight, n, channels);
    smootherTargetStage (r, n);
    internalRateStage (r);
    outputResampleStage (r);
    outputStage (view, n, channels);
    meterStage();
}

// Stage 2 (hold, trim, hand-over, pad start) is in DelayEngineHold.cpp and
// DelayEngineTriggerPad.cpp; stage 8 (meters, lamps) in DelayEngineMetering.cpp.
