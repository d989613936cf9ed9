#include "engine/DelayEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
using enginemath::kInternalRate;

// Host rates outside this range are not audio rates; they are brought into it
// so that the resampler designs and the work buffers stay bounded.
constexpr double kLowestHostRate = 8000.0;
constexpr double kHighestHostRate = 768000.0;
constexpr double kFallbackHostRate = 48000.0;
constexpr int kFallbackBlock = 4096;
constexpr int kShortestBlock = 16;

// Grid cutting follows the host position only while it is finite and within a
// billion beats; beyond that the beat arithmetic loses whole samples.
constexpr double kLargestGridPosition = 1.0e9;
} // namespace

//==============================================================================
DelayEngine::DelayEngine()
{
    std::copy (std::begin (filterblock::kCoefficients), std::end (filterblock::kCoefficients), coefficients.begin());

    // Until prepare, sections in their loaded form: Y and set 0.
    outputFilters.load (coefficients.data());
    padStage.loadFilter (coefficients.data() + filterblock::kSectionY);
    padStage.bindPublication (loopHandOver.padSample);
}

DelayEngine::~DelayEngine() = default;

//==============================================================================
void DelayEngine::prepare (int maximumBlock, double hostSampleRate)
{
    if (maximumBlock <= 0)
        maximumBlock = kFallbackBlock;

    double fs = hostSampleRate;
    if (! std::isfinite (fs) || fs <= 0.0)
        fs = kFallbackHostRate;
    fs = std::clamp (fs, kLowestHostRate, kHighestHostRate);

    hostRate = fs;
    chunkLength = std::clamp (maximumBlock, kShortestBlock, kMaximumBlockLength);

    // The longest piece at 32000 Hz, with room for the resamplers' uneven output.
    const int32_t internalLength = std::max<int32_t> (16, (int32_t) std::ceil ((double) chunkLength * kInternalRate / fs) + 8);
    const int32_t internalCapacity = internalLength + 16;

    input.prepare (fs, chunkLength, internalCapacity);
    pieceBuffers.allocate ((size_t) internalCapacity);
    resampling.prepare (fs, internalCapacity, chunkLength);
    holdStage.prepare();
    padStage.prepare (coefficients.data() + filterblock::kSectionY);
    controls.prepare (kInternalRate, fs);
    outputFilters.load (coefficients.data());
    output.prepare (fs, chunkLength);
    core.prepare (coefficients.data());
    modulationStage.prepare();
    latch.prepare (kInternalRate);
    meterStage.prepare (kInternalRate, fs);

    latency = ((input.mainResampler().halfLength + 2) / fs
               + (resampling.resamplerA().halfLength + 2) / kInternalRate
               + 8.0 / fs)
              * kInternalRate;

    prepared = true;
    reset();
}

void DelayEngine::PieceBuffers::allocate (size_t length)
{
    for (auto* buffer : { &input, &tapsA, &tapsB, &writeInputs, &voices, &outputsA, &outputsB, &converterPeaks })
        buffer->assign (length, 0.0);
}

void DelayEngine::reset()
{
    gridLineFlag = false;
    controls.reset();
    input.reset (params);
    resampling.reset();
    output.reset (params);
    outputFilters.reset();
    holdStage.reset();
    padStage.reset();
    meterStage.reset();
    resetEchoPath();
}

void DelayEngine::resetEchoPath() noexcept
{
    core.reset();
    modulationStage.reset();
    latch.reset();
    ramps.reset();
    pitch.reset();
}

void DelayEngine::hardReset (bool transportForm) noexcept
{
    // reset() has already stopped the pad voice (armed flag and its
    // publication cleared); the trigger latches survive a plain reset.
    reset();
    holdStage.hardReset (transportForm);
    padStage.clearTriggerLatches();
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
    const double startPosition = params.ppqPosition;
    const double beatsPerSample = tempo / 60.0 / hostRate;

    // Grid lines are followed only when they lie more than one host sample
    // apart and tempo and position are finite and bounded; otherwise the call
    // is cut as with the host stopped.
    const bool gridMode = params.hostPlaying && grid > 1e-6 && tempo > 0.0
                          && std::isfinite (tempo) && std::isfinite (grid) && std::isfinite (startPosition)
                          && std::abs (startPosition) <= kLargestGridPosition
                          && std::isfinite (grid / beatsPerSample) && grid / beatsPerSample > 1.0;

    if (gridMode)
    {
        // Sample offset of a grid line, limited to just outside the call.
        auto offsetOf = [&] (double lineIndex) -> int64_t {
            const double d = (lineIndex * grid - startPosition) / beatsPerSample;
            if (! (d > -2.0))
                return -2;
            if (d > (double) n + 2.0)
                return n + 2;
            return (int64_t) std::llround (d);
        };

        // A line within half a sample of the start (one exactly half a sample
        // before it included) counts as lying on the start.
        double line = std::ceil ((startPosition - 0.5 * beatsPerSample) / grid);
        int64_t next = std::max<int64_t> (0, offsetOf (line));
        int64_t pieceStart = 0;

        while (pieceStart < n)
        {
            // Lines before the current offset are skipped (they cannot occur
            // with lines more than a sample apart, except through rounding).
            for (int guard = 0; next < pieceStart && guard < 4; ++guard)
            {
                line += 1.0;
                next = offsetOf (line);
            }
            if (next < pieceStart)
                next = n;

            const bool onLine = next == pieceStart;
            int64_t end;
            if (onLine)
            {
                line += 1.0;
                next = offsetOf (line);
                end = std::max (pieceStart + 1, next);
            }
            else
            {
                end = next;
            }
            end = std::min (end, n);

            params.ppqPosition = startPosition + (double) pieceStart * beatsPerSample;
            for (int64_t c = pieceStart; c < end;)
            {
                const int length = (int) std::min<int64_t> (chunkLength, end - c);
                gridLineFlag = onLine && c == pieceStart;
                runChunk (buffer, viewChannels, sidechainLeft, sidechainRight, (int) c, length, channelLimit);
                c += length;
            }
            gridLineFlag = false;
            pieceStart = end;
        }
    }
    else
    {
        for (int64_t c = 0; c < n;)
        {
            const int length = (int) std::min<int64_t> (chunkLength, n - c);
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
    int channels = view.getNumChannels();
    if (channelLimit >= 1 && channelLimit < channels)
        channels = channelLimit;

    const int n = std::min ({ numSamples, view.getNumSamples(), (int) chunkLength });
    if (n <= 0)
        return;

    pieceHostSamples = n;
    latchStage();

    // The hold, then the trigger request and the pad's start.
    const bool onGrid = params.hostPlaying && gridLineFlag;
    holdStage.process (params, onGrid, latch.settings(), times.memoryWindow(), core, padStage, loopHandOver);
    padStage.request (params, onGrid);
    padStage.startStage (params, holdStage.trimStart(), holdStage.trimEnd());

    // The input mix; the pitch glide takes the piece's target.
    meterStage.sidechainPeak (input.mix (view, sidechainLeft, sidechainRight, n, channels, params), pieceHostSamples);
    const auto& tune = controls.smoother (ControlBank::smTune);
    pitch.startPiece (params, tune.primed ? tune.lastOutput : (double) params.tune, internalRate);
    const int32_t internalSamples = input.resample (n);

    smootherTargetStage (internalSamples);
    internalRateStage (internalSamples);
    outputResampleStage (internalSamples);
    output.process (view, n, channels, params, controls, couplingMode.load (std::memory_order_relaxed),
                    input, resampling, meterStage);

    meterStage.publish (params.delayBypass, pitch.semitones());
    padStage.publish();
}
