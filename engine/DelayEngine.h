#pragma once

#include "engine/BiquadSection.h"
#include "engine/EngineParams.h"
#include "engine/FilterCoefficients.h"
#include "engine/OutputModels.h"
#include "engine/SincResampler.h"
#include "engine/Smoothers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The emulated delay unit's whole audio path, run at 32000 Hz internally on
// double samples. A plain structure without virtual functions, held by value
// in the processor; it allocates only in prepare().
//
// process() cuts each call at the grid lines of the chosen subdivision while
// the host plays, and every piece into chunks of at most blockLength samples;
// processSegment() runs the stages on one chunk.
struct DelayEngine
{
    DelayEngine();
    ~DelayEngine();

    DelayEngine (const DelayEngine&) = delete;
    DelayEngine& operator= (const DelayEngine&) = delete;

    // maximumBlock as the host announced it (the processor passes 4096 when
    // the host gave 0 or less); the host rate in Hz.
    void prepare (int maximumBlock, double hostSampleRate);

    // Every state back to silence; parameters, allocations, the delay
    // memories' contents, the held loop and the pad sample are kept.
    void reset();

    // Processes the first numSamples samples of the buffer in place. The
    // sidechain pointers are null when the sidechain is off. channelLimit is
    // the main input's channel count (the buffer's own count when 0 or less,
    // or larger than the buffer's). Does nothing before prepare().
    void process (juce::AudioBuffer<double>& buffer,
                  const double* sidechainLeft,
                  const double* sidechainRight,
                  int numSamples,
                  int channelLimit);

    bool isPrepared() const noexcept { return prepared; }

    // One chunk: the stages in their order. numSamples never exceeds blockLength.
    void processSegment (juce::AudioBuffer<double>& view,
                         const double* sidechainLeft,
                         const double* sidechainRight,
                         int numSamples,
                         int channelLimit);

    // Loads the multiply's coefficient set into the two output cascades
    // (sections 2 to 4; their states are kept).
    void selectMultiplyFilters (int32_t multiply) noexcept;

    // The 24 ParamSmoother records: ramps and jump glides stopped, unprimed.
    void clearSmoothers() noexcept;

    //==========================================================================
    // Indices of the smoother records (the first fourteen at 32000 Hz, the
    // rest at the host rate) and of the pair coordinators.
    enum SmootherIndex
    {
        smInputMixIn, smInputMixAux, smInputMixMaster, smDelayAdjust,
        smRecirculateA, smRecirculateB, smRolloffA, smRolloffB, smLowCutA, smLowCutB,
        smTriggerGain, smLfoDepth, smLfoRate, smTune,
        smOutputMixIn, smOutputMixAux, smOutputMixA, smOutputMixB, smOutputMixMaster,
        smPanA, smPanB, smDryIn, smDryAux, smDryMaster,
        kNumSmoothers
    };
    static constexpr int kNumInternalSmoothers = 14;

    enum CoordinatorIndex { coOutputLevels, coRecirculation, coRolloff, coLowCut, coPan, kNumCoordinators };

    static constexpr int kNumInternalRamps = 11;
    static constexpr int kNumHostRamps = 12;
    static constexpr int kNumInternalOnePoles = 3;
    static constexpr int kNumHostOnePoles = 12;
    static constexpr int kLoopCapacity = 65536;
    static constexpr int kCaptureRingLength = 65536;
    static constexpr int kMaximumBlockLength = 32768;
    static constexpr int kMaximumViewChannels = 31;   // a juce::AudioBuffer view of up to 31 channels allocates nothing

    //==========================================================================
    // 1. Frame fields.
    bool gridLineFlag = false;          // the piece being processed starts on a grid line
    double hostRate = 48000.0;
    double internalRate = 32000.0;      // never changed
    int32_t blockLength = 512;          // longest piece handed to processSegment
    double resamplingLatency = 0.0;     // internal samples, from the resampler designs
    int32_t loadedMultiply = -1;        // multiply whose set the output cascades hold; -1 none

    // 2. Ramp records and the shared 5 ms ramp increments of both rates.
    std::array<RampRecord, kNumInternalRamps> internalRamps {};
    std::array<RampRecord, kNumHostRamps> hostRamps {};
    double internalRampIncrement = 1.0 / 160.0;
    double hostRampIncrement = 1.0 / 240.0;

    // 3. One-pole smoothers (2 ms).
    std::array<OnePoleSmoother, kNumInternalOnePoles> internalOnePoles {};
    std::array<OnePoleSmoother, kNumHostOnePoles> hostOnePoles {};

    // 4. and 5. Control smoothers and their pair coordinators.
    std::array<ParamSmoother, kNumSmoothers> smoothers {};
    std::array<SmootherPairCoordinator, kNumCoordinators> coordinators {};

    // 6. The parameter block the processor writes before every process() call;
    // process() hands it back exactly as it was written.
    EngineParams params;

    // 8. Output-stage models: clippers 0-3 main (left, right before the
    // master gain, left, right after it), 4-7 the echo bus; transformers main, echo.
    std::array<AdaaClipper, 8> clippers {};
    std::array<TransformerModel, 2> transformers {};

    // 9. Loop buffers (capacity reserved by prepare).
    std::vector<double> padSample;
    std::vector<double> backBuffer;
    std::vector<double> overviewSource;

    // 10. Resamplers: the main and sidechain mono mixes to 32000 Hz, the tap A
    // and tap B outputs back to the host rate.
    SincResampler inputResamplerMain, inputResamplerAux, outputResamplerA, outputResamplerB;

    // 11. The coefficient block and the engine's own sections loaded from it:
    // the output cascades after tap A and tap B (section Y, then the
    // multiply's set) and the pad filter (section Y).
    std::array<double, filterblock::kSize> coefficients {};
    std::array<BiquadSection, 4> outputCascadeA {}, outputCascadeB {};
    BiquadSection padFilter;

    // 14. Work buffers: host-rate main and sidechain mono mixes (block
    // length), their 32000 Hz versions and the two delay outputs (R + 16 each),
    // the host-rate outputs of the output resamplers (block length + 16), and
    // two rings of 4 x block length + 64 samples between the output
    // resamplers and the host-rate output stage.
    struct SampleRing
    {
        std::vector<double> samples;
        int32_t writeIndex = 0;
        int32_t readIndex = 0;
        int32_t fill = 0;

        void clear() noexcept;
        void push (double value) noexcept;
        double pop() noexcept;   // 0 when empty
    };

    std::vector<double> hostMainMono, hostAuxMono;
    std::vector<double> internalMain, internalAux, internalOutA, internalOutB;
    std::vector<double> hostOutA, hostOutB;
    SampleRing ringA, ringB;

    //==========================================================================
    // Fields the processor's hard reset touches.

    // Capture history: one ring per delay memory.
    std::vector<double> captureRingA, captureRingB;
    int32_t captureWritePos = 0;
    int64_t captureFill = 0;
    bool captureWrapped = false;

    // Grid-lock trigger latches.
    bool gridTriggerWaiting = false;
    bool gridTriggerDue = false;
    std::atomic<bool> publishedTriggerWaiting { false };

    // Trigger pad armed flags.
    bool padArmed = false;
    std::atomic<bool> publishedPadArmed { false };

    // Hold re-sync: the next piece takes Repeat Hold and the memory size
    // without a transition. Set by reset() and by the processor's hard reset.
    bool relatchRequest = true;

    // The kept copy of a loaded loop (the stash), restored after a transport
    // reset when the restore request is set.
    std::vector<double> heldLoopCopy;
    bool heldLoopCopyValid = false;
    bool heldLoopRestoreRequest = false;

    //==========================================================================
    // Diagnostics: when set, called before every processSegment() with the
    // chunk's offset in the call and its length (the engine's gridLineFlag and
    // params are those the chunk runs with). A plain function pointer.
    using SegmentProbe = void (*) (void* context, const DelayEngine& engine, int offset, int numSamples);
    SegmentProbe segmentProbe = nullptr;
    void* segmentProbeContext = nullptr;

private:
    bool prepared = false;

    void runChunk (juce::AudioBuffer<double>& buffer, int viewChannels, const double* sidechainLeft,
                   const double* sidechainRight, int offset, int length, int channelLimit);

    // Stages of processSegment().
    void latchStage() noexcept;
    void holdStage() noexcept;
    int32_t inputStage (juce::AudioBuffer<double>& view, const double* sidechainLeft,
                        const double* sidechainRight, int numSamples, int channels) noexcept;
    void smootherTargetStage (int32_t internalSamples, int numSamples) noexcept;
    void internalRateStage (int32_t internalSamples) noexcept;
    void outputResampleStage (int32_t internalSamples) noexcept;
    void outputStage (juce::AudioBuffer<double>& view, int numSamples, int channels) noexcept;
    void meterStage() noexcept;
};
