#pragma once

// The delay outputs on their way out: the output cascades and Hardware noise
// at 32000 Hz, the conversion back to the host rate with the rings that
// queue it, and the host-rate output stage (output mix with pans and phase,
// MUTE A and B, the echo bus, DELAY BYPASS, and the emulation's colouring).

#include "engine/BiquadSection.h"
#include "engine/ControlBank.h"
#include "engine/EngineMath.h"
#include "engine/EngineParams.h"
#include "engine/OutputModels.h"
#include "engine/SincResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class InputMix;
class Meters;

//==============================================================================
// After each tap at 32000 Hz: section Y, the Hardware output noise, then the
// multiply's set of three sections.
class DelayOutputFilters
{
public:
    // Section Y first, set 0 after it. Also the state before prepare.
    void load (const double* coefficientBlock) noexcept;

    void reset() noexcept; // states cleared, no set loaded, the noise restarted
    void clearStates() noexcept;

    // Loads the multiply's set (sections 2 to 4; their states are kept).
    // Returns false when that set was already loaded.
    bool selectMultiply (int32_t multiply) noexcept;
    int32_t loadedMultiply() const noexcept { return loadedSet; }

    // Both taps side by side, A in the low and B in the high lane: each lane
    // works out what one section chain per tap would, in the same order.
    void process (double a, double b, bool hardware, double& outA, double& outB) noexcept
    {
        __m128d y = cascade[0].process (_mm_set_pd (b, a));
        if (hardware)
        {
            // The amplitude times triangular(), exactly (see triangularUnits).
            const double noiseOfA = noiseUnit * noiseA.triangularUnits();
            const double noiseOfB = noiseUnit * noiseB.triangularUnits();
            y = _mm_add_pd (y, _mm_set_pd (noiseOfB, noiseOfA));
        }
        for (size_t k = 1; k < 4; ++k)
            y = cascade[k].process (y);
        storeLanes (y, outA, outB);
    }

    // count samples of process at once: the inputs a[i] + voice[i] and
    // b[i] + voice[i], the results times factorA and factorB into outA[i] and
    // outB[i]. The same values, states and noise as count calls of process.
    void processPiece (const double* a, const double* b, const double* voice, int32_t count, bool hardware,
                       double factorA, double factorB, double* outA, double* outB) noexcept;

    // Each tap's sections as single sections (coefficients and state), for
    // diagnostics and tests.
    const std::array<BiquadSection, 4>& sectionsA() const noexcept { return view (0); }
    const std::array<BiquadSection, 4>& sectionsB() const noexcept { return view (1); }

private:
    const std::array<BiquadSection, 4>& view (int lane) const noexcept;

    const double* block = nullptr;
    std::array<BiquadPair, 4> cascade {};
    mutable std::array<BiquadSection, 4> views[2] {};
    int32_t loadedSet = -1;
    enginemath::NoiseGenerator noiseA, noiseB;
    double noiseUnit = 0.0; // the noise amplitude over 2^32
};

//==============================================================================
// The delay outputs back to the host rate, queued in two rings between the
// output resamplers and the host-rate output stage.
class OutputResampling
{
public:
    // A first-in first-out ring of host-rate samples; full, it drops the oldest.
    class SampleRing
    {
    public:
        void allocate (size_t size) { samples.assign (size, 0.0); }
        void clear() noexcept;
        void push (double value) noexcept;
        // count values in order, exactly as count pushes leave the ring.
        void pushBlock (const double* values, int32_t count) noexcept;
        double pop() noexcept; // 0 when empty
        // count values in order, exactly as count pops give them (0 once empty).
        void popBlock (double* values, int32_t count) noexcept;
        int32_t queued() const noexcept { return fill; }
        size_t capacity() const noexcept { return samples.size(); }
        size_t reserved() const noexcept { return samples.capacity(); }

    private:
        std::vector<double> samples;
        int32_t writeIndex = 0;
        int32_t readIndex = 0;
        int32_t fill = 0;
    };

    // Allocates: from the engine's prepare only. internalCapacity is the
    // longest piece at 32000 Hz.
    void prepare (double hostRate, int32_t internalCapacity, int32_t blockLength);
    void reset() noexcept;

    void store (int32_t i, double a, double b) noexcept
    {
        internalOutA[(size_t) i] = a;
        internalOutB[(size_t) i] = b;
    }
    // Where store (i, ...) writes, for a stretch's stores at once.
    double* internalA (int32_t i) noexcept { return internalOutA.data() + i; }
    double* internalB (int32_t i) noexcept { return internalOutB.data() + i; }

    // count internal samples from `from` on, read offset by `offset` (0 to 8 samples).
    void resample (int32_t from, int32_t count, double offset) noexcept;

    void pop (double& a, double& b) noexcept
    {
        a = ringA.pop();
        b = ringB.pop();
    }

    // count pops of each ring at once.
    void popBlock (double* a, double* b, int32_t count) noexcept
    {
        ringA.popBlock (a, count);
        ringB.popBlock (b, count);
    }

    const SincResampler& resamplerA() const noexcept { return resamplerOutA; }
    const SincResampler& resamplerB() const noexcept { return resamplerOutB; }
    const SampleRing& queueA() const noexcept { return ringA; }
    const std::vector<double>& internalBufferA() const noexcept { return internalOutA; }
    const std::vector<double>& internalBufferB() const noexcept { return internalOutB; }
    const std::vector<double>& hostBufferA() const noexcept { return hostOutA; }

private:
    SincResampler resamplerOutA, resamplerOutB;
    std::vector<double> internalOutA, internalOutB;
    std::vector<double> hostOutA, hostOutB;
    SampleRing ringA, ringB;
};

//==============================================================================
// The host-rate output stage.
class OutputStage
{
public:
    // Allocates: from the engine's prepare only.
    void prepare (double hostRate, int32_t blockLength);

    // Models at rest, the fades at the block's switches, the noise restarted.
    void reset (const EngineParams& p) noexcept;

    // The colouring and the input phase straight to the block's settings
    // (the latch took it outright).
    void takeLatch (const EngineParams& p) noexcept;

    // n host samples of the view: the dry input it holds, the delay outputs
    // from the rings, the main output written back over the input and the
    // echo bus into its channels when it is there.
    void process (juce::AudioBuffer<double>& view, int n, int channels, const EngineParams& p,
                  ControlBank& controls, int32_t coupling, const InputMix& input,
                  OutputResampling& delayed, Meters& meters) noexcept;

    // 1 the Hardware sound, 0 the Modern sound, crossfaded over 5 ms.
    double coloration() const noexcept { return colour; }
    const AdaaClipper& clipper (size_t index) const noexcept { return clippers[index]; }

private:
    // Takes a one-pole DC blocker's pole per call.
    struct DcBlocker
    {
        double x1 = 0.0, y1 = 0.0;
        double process (double x, double pole) noexcept
        {
            const double y = pole * y1 + x - x1;
            x1 = x;
            y1 = y;
            return y;
        }
        void clear() noexcept { x1 = y1 = 0.0; }
    };

    // One stage of the Modern saturation: its drive glides to its target.
    struct SaturationStage
    {
        double drive = 0.04, targetDrive = 0.04, step = 0.0;
    };

    // The gains of one host sample after their one-poles.
    struct HostGains
    {
        double gainIn = 0.0, gainAux = 0.0, gainA = 0.0, gainB = 0.0, gainMaster = 0.0;
        double dryIn = 0.0, dryAux = 0.0, dryMaster = 0.0;
        double leftA = 1.0, rightA = 1.0, leftB = 1.0, rightB = 1.0;
    };

    enum Group
    {
        mainGroup = 0,
        echoGroup = 1
    };

    // One channel of the colouring chain; both channels of a group in one
    // pass (the same steps, the two channels' work interleaved).
    double chain (double x, int group, int channel, double masterGain) noexcept;
    void chainPair (double left, double right, int group, double masterGain, double& outLeft, double& outRight) noexcept;
    // The chain of both channels up to the transformer.
    void colourPair (double left, double right, int group, double masterGain, double& outLeft, double& outRight) noexcept;
    // The chain up to the transformer.
    void modernPair (double left, double right, int group, double masterGain, double& outLeft, double& outRight) noexcept;
    double colourStage (double x, int group, int channel, double masterGain) noexcept;
    // The usual piece (see process): the output mix, the meters and the
    // colouring up to the transformers, both channels in SSE2 lanes; hardware
    // at full Hardware colouring (else full Modern), echo with the echo bus heard.
    template <bool hardware, bool echo>
    void steadyStereoPiece (double* left, double* right, double* echoLeftOut, double* echoRightOut, int n,
                            const HostGains& g, const InputMix& input, OutputResampling& delayed,
                            Meters& meters) noexcept;
    // The same compiled for AVX (the same bits), where widepaths::avx() allows it.
    template <bool hardware, bool echo>
    void wideStereoPiece (double* left, double* right, double* echoLeftOut, double* echoRightOut, int n,
                          const HostGains& g, const InputMix& input, OutputResampling& delayed, Meters& meters) noexcept;
    template <bool hardware, bool echo, bool wide>
    void stereoPieceOf (double* left, double* right, double* echoLeftOut, double* echoRightOut, int n,
                        const HostGains& g, const InputMix& input, OutputResampling& delayed, Meters& meters) noexcept;

    // Clippers 0-3 the main bus (left, right before the master gain, left,
    // right after it), 4-7 the echo bus; transformers main, echo.
    std::array<AdaaClipper, 8> clippers {};
    std::array<TransformerModel, 2> transformers {};
    std::array<SaturationStage, 8> saturation {}; // main L1, L2, R1, R2; echo L1, L2, R1, R2
    DcBlocker dcMainLeft, dcMainRight, dcEchoLeft, dcEchoRight, dcBypassMix;
    double dcPoleOutput = 0.0, dcPoleBypass = 0.0;
    enginemath::NoiseGenerator noiseA, noiseB;
    double noiseAmplitude = 0.0;

    double colour = 1.0;
    double phaseRampIn = 0.0;
    double sidechainFade = 0.0;
    bool sidechainFadePrimed = false;
    double echoFade = 0.0;
    bool echoFadePrimed = false;
    double bypassFade = 0.0;
    double muteGainA = 1.0, muteGainB = 1.0;
    // Every saturation drive at its target for the present piece.
    bool drivesAtRest = false;

    // The echo bus's right channel on its way to the transformer when the
    // bus has no channel for it.
    std::vector<double> echoRightScratch;
};
