#pragma once

#include "engine/ControlBank.h"
#include "engine/DelayCore.h"
#include "engine/EchoInput.h"
#include "engine/EngineParams.h"
#include "engine/FilterCoefficients.h"
#include "engine/HoldLoop.h"
#include "engine/LoopMailbox.h"
#include "engine/ModulationClock.h"
#include "engine/OutputStage.h"
#include "engine/Publication.h"
#include "engine/SegmentLatch.h"
#include "engine/TriggerPad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The emulated delay unit's whole audio path, run at 32000 Hz internally on
// double samples. A plain class without virtual functions, held by value in
// the processor; it allocates only in prepare().
//
// process() cuts each call at the grid lines of the chosen subdivision while
// the host plays, and every piece into chunks of at most blockLength()
// samples; each chunk runs the stages in their order: the latch, the hold
// and the pad's start, the input mix, the control targets, the internal-rate
// loop around the delay core, the conversion back to the host rate, the
// output stage and the meters. Each stage owns its state; the engine hands
// them what they need of one another.
class DelayEngine
{
public:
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

    // The audio core's hard reset (the first block, a transport jump, entry
    // into delay bypass): reset(), the capture history cleared, the trigger
    // latches and the pad's armed flags cleared, the hold re-synced at the
    // next piece and, in the transport form, the kept loaded loop restored.
    void hardReset (bool transportForm) noexcept;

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

    // The panel's coupled drags: which pair moves in step (-1 none, 0 output
    // levels, 1 recirculation, 2 rolloff, 3 low cut, 4 pan). Any thread.
    void setCouplingMode (int mode) noexcept { couplingMode.exchange (mode); }
    int getCouplingMode() const noexcept { return couplingMode.load (std::memory_order_relaxed); }

    //==========================================================================
    // The parameter block the processor writes whole before every process()
    // call; process() hands it back exactly as it was written.
    EngineParams params;

    // The host rate in Hz, as prepare() set it (read by the audio core to
    // advance the host position between event segments).
    double hostRate = 48000.0;

    // Loop hand-over: the published held loop and pad sample (behind their
    // sequence counters), the loop-present flag, the capture RAM code and
    // multiply, and the one-slot mailbox for a loaded loop. Shared with the
    // message thread's loop actions; see engine/LoopMailbox.h.
    LoopHandOver loopHandOver;

    //==========================================================================
    // What the panel and the processor read from other threads.
    const MeterPublication& meters() const noexcept { return meterStage.publication(); }
    const ModulationPublication& modulation() const noexcept { return modulationStage.publication(); }
    const DelayTimePublication& delayTimes() const noexcept { return times.publication(); }
    const PadPublication& padFlags() const noexcept { return padStage.publication(); }
    bool holdHandled() const noexcept { return holdStage.publication().handled.load(); }

    //==========================================================================
    // Read-only views of the frame and the stages, for diagnostics and tests.
    static constexpr double internalRate = enginemath::kInternalRate;
    static constexpr int kMaximumBlockLength = 32768;
    static constexpr int kMaximumViewChannels = 31; // a juce::AudioBuffer view of up to 31 channels allocates nothing

    int32_t blockLength() const noexcept { return chunkLength; }
    double resamplingLatency() const noexcept { return latency; }
    // The piece being processed starts on a grid line.
    bool onGridLine() const noexcept { return gridLineFlag; }
    const std::array<double, filterblock::kSize>& coefficientBlock() const noexcept { return coefficients; }

    const ControlBank& controlBank() const noexcept { return controls; }
    const SegmentLatch& segmentLatch() const noexcept { return latch; }
    const InputMix& inputMix() const noexcept { return input; }
    const PitchGlide& pitchGlide() const noexcept { return pitch; }
    const ModulationClock& modulationClock() const noexcept { return modulationStage; }
    const DelayCore& delayCore() const noexcept { return core; }
    const DelayOutputFilters& delayOutputFilters() const noexcept { return outputFilters; }
    const OutputResampling& outputResampling() const noexcept { return resampling; }
    const OutputStage& outputStage() const noexcept { return output; }
    const HoldLoop& holdLoop() const noexcept { return holdStage; }
    const TriggerPad& triggerPad() const noexcept { return padStage; }

    // Diagnostics: when set, called before every chunk with its offset in the
    // call and its length (the engine's onGridLine() and params are those the
    // chunk runs with). A plain function pointer.
    using SegmentProbe = void (*) (void* context, const DelayEngine& engine, int offset, int numSamples);
    void setSegmentProbe (SegmentProbe probe, void* context) noexcept
    {
        segmentProbe = probe;
        segmentProbeContext = context;
    }

private:
    void runChunk (juce::AudioBuffer<double>& buffer, int viewChannels, const double* sidechainLeft,
                   const double* sidechainRight, int offset, int length, int channelLimit);

    // One chunk: the stages in their order. numSamples never exceeds blockLength().
    void processSegment (juce::AudioBuffer<double>& view, const double* sidechainLeft,
                         const double* sidechainRight, int numSamples, int channelLimit);

    void latchStage() noexcept;
    void smootherTargetStage (int32_t internalSamples) noexcept;
    void internalRateStage (int32_t internalSamples) noexcept;
    bool internalControlsAtRest() const noexcept;
    void internalRateAtRest (int32_t first, int32_t end, const DelayCore::Settings& settings, bool hardware) noexcept;
    void outputResampleStage (int32_t internalSamples) noexcept;
    void switchPoint() noexcept;
    double outputReadOffset() const noexcept;
    void resetEchoPath() noexcept;

    bool prepared = false;
    bool gridLineFlag = false;
    int32_t chunkLength = 512;      // longest piece handed to processSegment
    double latency = 0.0;           // internal samples, from the resampler designs
    double outputOffsetCells = 0.0; // the resampling latency in whole memory clocks
    int pieceHostSamples = 0;
    // Where in the present piece the switch point fell (-1: none) and the
    // output read offset in force before it: the output resampling changes
    // its offset there, not at the start of the piece.
    int32_t switchSampleInPiece = -1;
    double offsetBeforeSwitch = 0.0;
    std::atomic<int32_t> couplingMode { -1 };

    std::array<double, filterblock::kSize> coefficients {};
    ControlBank controls;
    SegmentLatch latch;
    InputMix input;
    DelayTimes times;
    PitchGlide pitch;
    EchoRamps ramps;
    ModulationClock modulationStage;
    DelayCore core;
    DelayOutputFilters outputFilters;
    OutputResampling resampling;
    OutputStage output;
    HoldLoop holdStage;
    TriggerPad padStage;
    Meters meterStage;

    // The at-rest loop's passes over a piece, per internal sample (sized in prepare).
    struct PieceBuffers
    {
        std::vector<double> input, tapsA, tapsB, writeInputs, voices, outputsA, outputsB, converterPeaks;
        void allocate (size_t length);
    };
    PieceBuffers pieceBuffers;

    SegmentProbe segmentProbe = nullptr;
    void* segmentProbeContext = nullptr;
};
