#pragma once

#include "engine/BiquadSection.h"
#include "engine/DelayCore.h"
#include "engine/EngineParams.h"
#include "engine/FilterCoefficients.h"
#include "engine/LoopMailbox.h"   // Loop hand-over
#include "engine/OutputModels.h"
#include "engine/Publication.h"   // Hold loop, trigger pad and metering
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

    // 12. and 13. The delay core and the memory clock's stamps.
    DelayCore core;
    ClockStampSearch clockStamps;

    //==========================================================================
    // Segment latch and reconfiguration.
    int32_t latchedMultiply = 1;
    int32_t latchedStepA = 60, latchedStepB = 67;
    bool latchedSync = false;
    int32_t latchedEmulation = 0;        // 0 Hardware, 1 Modern
    int32_t latchedMemorySize = 0;       // 0 the 256 ms memory, 1 the 2048 ms memory
    int32_t latchedAlgorithm = 0;        // the routing in force: it changes what the memories receive, so it switches at a switch point
    bool latchPrimed = false;
    int32_t reconfigurationState = 0;    // 0 idle, 1 fading out, 2 fading in
    double outputFade = 1.0, inputFade = 1.0;
    bool outputOnlyFade = false;
    bool pendingControlJump = false;
    double fadeStep = 1.0 / 80.0;
    // Where in the present piece the switch point fell (-1: none) and the
    // output read offset in force before it; the output resampling changes
    // its offset there, not at the start of the piece.
    int32_t switchSampleInPiece = -1;
    // Silent internal samples held before a switch point that changes the
    // memory clock.
    static constexpr int32_t kClockChangeDrain = 80;
    int32_t drainCount = 0;
    double offsetBeforeSwitch = 0.0;
    double coloration = 1.0;             // 0 Modern sound, 1 Hardware sound
    double phaseRampIn = 0.0, phaseRampA = 0.0, phaseRampB = 0.0;
    std::atomic<int32_t> couplingMode { -1 };   // written by the panel during coupled drags

    // Input mix, delay times and pitch.
    double mainInputGain = 1.0, auxInputGain = 1.0;
    double gainSwitchStep = 9.30232558139535 / 240.0;
    double sidechainFadeInternal = 0.0, sidechainFadeHost = 0.0;
    bool sidechainFadeInternalPrimed = false, sidechainFadeHostPrimed = false;
    // Recirculation gate of the buffer-clearing DELAY BYPASS: 1 passes the
    // repeats, 0 stops them; ramped so the feedback never steps.
    double recirculationGate = 1.0;
    bool recirculationGatePrimed = false;
    double msA = 0.0, msB = 0.0;         // milliseconds at 1X
    int32_t memoryWindow = 8192;
    bool tooLongA = false, tooLongB = false;
    std::atomic<bool> publishedTooLongA { false }, publishedTooLongB { false };
    double currentPitch = 0.0, lastPitchTarget = 0.0, glideStep = 0.0, glideFactor = 1.0;
    bool pitchPrimed = false;
    double pitchRatio = 1.0;
    double lastTuneApplied = 0.0;

    // Modulation oscillator and memory clock.
    std::atomic<float> modulationRate { 1.0f }, modulationDepth { 0.0f };
    std::atomic<int32_t> modulationShape { 1 };
    std::atomic<bool> oscillatorStopped { false };
    std::atomic<double> publishedTempo { 120.0 };
    double oscillatorPhase = 0.0;
    double slewValueA = 0.0, slewValueB = 0.0, slewDelayA = 0.0, slewDelayB = 0.0;
    bool slewPrimed = false;
    bool adjustCachePrimed = false;
    double adjustCacheValue = 0.0, adjustCacheVoltage = 0.0;
    double lastClockSpeed = 1.0;
    int32_t clockRunCount = 0;
    double tapCellsA = 4096.0, tapCellsB = 8192.0;
    double modulationRateValue = 1.0, modulationDepthValue = 0.0, syncedRate = 1.0;
    int32_t modulationShapeValue = 1;

    // Output stage and emulation chain.
    double outputOffsetU = 0.0;
    double muteOutGainA = 1.0, muteOutGainB = 1.0;
    double echoFade = 0.0;
    bool echoFadePrimed = false;
    double bypassFade = 0.0;
    struct DcBlocker
    {
        double x1 = 0.0, y1 = 0.0;
        double process (double x, double c) noexcept
        {
            const double y = c * y1 + x - x1;
            x1 = x;
            y1 = y;
            return y;
        }
        void clear() noexcept { x1 = y1 = 0.0; }
    };
    DcBlocker dcMainLeft, dcMainRight, dcEchoLeft, dcEchoRight, dcBypassMix;
    double dcPoleOutput = 0.0, dcPoleBypass = 0.0;
    struct SaturationStage { double drive = 0.04, targetDrive = 0.04, step = 0.0; };
    std::array<SaturationStage, 8> saturation {};   // main L1, L2, R1, R2; echo L1, L2, R1, R2
    juce::Random outputNoiseInternalA, outputNoiseInternalB, outputNoiseHostA, outputNoiseHostB;
    double outputNoiseInternalAmplitude = 3.4723048817535146e-06;
    double outputNoiseHostAmplitude = 0.0;

    //==========================================================================
    // Hooks of the hold, pad and metering stages. The echo path calls them at
    // their places; their owners fill them in.
    bool effectiveHold = false;
    bool effectiveMute = false;
    double muteGain = 1.0;     // internal rate, 5 ms
    double soloGain = 1.0;     // internal rate, 5 ms
    struct PadOutput { double writeInput = 0.0; double voice = 0.0; };
    // Per internal sample, before the delay core: the pad voice.
    PadOutput padVoiceSample() noexcept;
    // Per internal sample, after the delay core: mute and solo gains.
    void muteAndSoloStep() noexcept;
    // Metering points.
    void meterConverterPeak (double peak) noexcept;
    void meterTapLevels (double a, double b) noexcept;
    void meterOverload (double mainLeft, double mainRight, double echoLeft, double echoRight) noexcept;
    void meterSidechainPeak (double peak) noexcept;

    //==========================================================================
    // Hold loop, trigger pad and metering
    //
    // Repeat hold: grid lock, trims, the capture of memory A's window into
    // the pad sample (or the back buffer while the pad plays), the loaded-loop
    // hand-over from loopHandOver.mailbox, the stash (heldLoopCopy) and its
    // restore, and the delay core's loop fields. Audio-thread state unless
    // atomic.
    std::atomic<bool> holdHandled { false };   // the present hold has been captured or preloaded; read by the panel
    bool previousMute = false;
    int32_t heldLength = 8192;                 // cells the delay core loops in hold
    int32_t padCount = 0;                      // samples of padSample the pad plays
    bool backBufferPending = false;
    int32_t backBufferCount = 0;
    double holdTrimStart = 0.0, holdTrimEnd = 1.0;   // limited trims
    bool preloadPending = false;               // a loaded loop goes into the memories at the next hold
    int32_t pieceHostSamples = 0;              // host samples of the piece being processed

    // Peak of memory A's window below which a hold captures nothing. With
    // Hardware the idle converter noise alone peaks near 2e-4 in the memory
    // (up to about 2.5e-4 with moderate recirculation), so silence there must
    // not count as a loop.
    static constexpr double kCaptureThresholdModern = 1.0e-4;
    static constexpr double kCaptureThresholdHardware = 2.5e-4;
    double captureThreshold() const noexcept;

    // Trims as the hold and the pad use them: start in [0, 0.995], end in
    // [start + 0.005, 1].
    static void limitTrims (double trimStartParam, double trimEndParam, double& start, double& end) noexcept;

    // The capture window (the last min(ring size, W) cells of memory A in
    // time order) into dest; returns its peak |value|.
    double copyMemoryWindow (std::vector<double>& dest, int32_t cells) const noexcept;
    void captureWindow (int32_t cells) noexcept;
    void publishPadSample() noexcept;
    void publishOverview (const std::vector<double>& source, int32_t count) noexcept;

    // Trigger pad voice (gridTriggerWaiting, gridTriggerDue, padArmed and
    // publishedPadArmed are the waiting, fire and playing flags).
    double padPosition = 0.0, padStart = 0.0, padEnd = 0.0;
    int32_t padMode = 0;                       // 0 Layer, 1 Solo
    bool padFirstSample = false;
    double padVoiceGain = 0.0;
    double padFadeInCounter = 0.0;
    static constexpr int kTailWindowLength = 512;
    bool tailPlaying = false;
    double tailPosition = 0.0, tailStart = 0.0, tailEnd = 0.0;
    bool tailReverse = false;
    std::array<double, kTailWindowLength> tailWindow {};
    int32_t tailWindowFirst = 0;
    double tailGain = 0.0, tailStep = 1.0 / 64.0;

    void triggerRequest (bool onGrid) noexcept;
    void padStartStage() noexcept;
    void startTail() noexcept;
    void stopPadVoice() noexcept;             // voice and tail silent at once
    void exchangeBackBuffer() noexcept;

    // Metering: internal state and the published values (atomic exchanges,
    // counters with atomic increments).
    double converterPeakMeter = 0.0, tapPeakA = 0.0, tapPeakB = 0.0;
    double sidechainPeakMeter = 0.0, overloadPeak = 0.0;
    double converterPeakDecay = 0.0, tapPeakDecay = 0.0, sidechainPeakDecay = 0.0, overloadPeakDecay = 0.0;
    bool fullScaleSeen = false;
    bool sidechainActive = false;
    OverloadLamp overloadLamp;

    std::atomic<float> publishedHeadroomDb { -120.0f };
    std::atomic<int32_t> headroomFullScaleCount { 0 };
    std::atomic<int32_t> overloadAmberCount { 0 };
    std::atomic<int32_t> overloadRedCount { 0 };
    std::atomic<uint8_t> publishedOverloadAmber { 0 };
    std::atomic<uint8_t> publishedSidechainActive { 0 };
    std::atomic<float> publishedLevelA { 0.0f }, publishedLevelB { 0.0f };
    std::atomic<float> publishedPitch { 0.0f };

    void prepareMeters() noexcept;             // decays for the host rate
    void publishMeters() noexcept;             // end of piece (the meter stage)
    void resetHoldPadAndMeters() noexcept;     // the reset() share of these stages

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
    // Loop hand-over: the published held loop and pad sample (behind their
    // sequence counters), the loop-present flag, the capture RAM code and
    // multiply, and the one-slot mailbox for a loaded loop. Shared with the
    // message thread's loop actions; see engine/LoopMailbox.h.
    LoopHandOver loopHandOver;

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

    // Echo-path helpers.
    void applyEmulation (int32_t emulation) noexcept;
    void computeDelayTimes() noexcept;
    // Returns true on the sample whose step reached the switch point.
    bool reconfigurationStep() noexcept;
    double outputReadOffset() const noexcept;
    void switchPoint() noexcept;
    void publishModulation (double rate, double depth) noexcept;
    void startOfPieceModulation() noexcept;
    void tapPositions() noexcept;
    double outputChain (double x, int group, int channel, double masterGain) noexcept;
    void resetEchoPath() noexcept;
};
