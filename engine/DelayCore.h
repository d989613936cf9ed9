#pragma once

#include "engine/BiquadSection.h"
#include "engine/EngineMath.h"
#include "engine/FilterCoefficients.h"
#include "engine/WidePaths.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The emulated unit's delay memory: two sample memories A and B written
// through a clocked, gain-ranging converter and read by two taps, with the
// read chains (anti-imaging, rolloff, low cut), the recirculation and the six
// routings, the write chains (DC blocks, noise, anti-alias sections) and the
// hold-loop mode. processSample() runs once per internal (32000 Hz) sample;
// the memories are read and written on every N-th of them (Delay Multiply).
struct DelayCore
{
    static constexpr int32_t kConstructedRingSize = 8192;
    static constexpr int32_t kPreparedRingSize = 2 * 65536 + 256;
    static constexpr int32_t kTableRows = 257;
    static constexpr int32_t kTableTaps = 16;
    static constexpr double kRecirculationScale = 0.39090909090909093;
    static constexpr double kNoiseAmplitude = 5.300780695409364e-5;
    static constexpr double kDitherAmplitude = 1.2570131960572669e-4;

    // One gain-ranging converter (per memory channel).
    struct Converter
    {
        bool hardware = true;
        int32_t rangeIndex = 0;
        bool rangeDownRequest = false;
        int32_t quietCount = 0;
        int32_t holdOff = 800;
        double ditherAmplitude = kDitherAmplitude;
        double lastDither = 0.0;
        enginemath::NoiseGenerator random;
        int64_t seed = 0;

        void reset() noexcept;
        // d: the dither draw (u1 - u2) to use. Returns the stored value q / G.
        double convert (double s, double d) noexcept;
        double convertHere (double s, double d) noexcept; // convert, inline in the delay core

        // Two hardware converters at once, a's value in the low lane and b's
        // in the high lane of s and d: each lane and each converter's state
        // as convert gives them.
        static __m128d convertHardwarePair (Converter& a, Converter& b, __m128d s, __m128d d) noexcept;
    };

    // The constants of the converter pair in both lanes. Kept in the core and
    // read from there, they are loaded whole (or taken as operands) rather
    // than built from one lane on every sample.
    struct ConverterLanes
    {
        __m128d one = _mm_set1_pd (1.0), minusOne = _mm_set1_pd (-1.0), top = _mm_set1_pd (511.0 / 512.0);
        __m128d codes = _mm_set1_pd (512.0), step = _mm_set1_pd (1.0 / 512.0);
        __m128d half = _mm_set1_pd (0.5), minusHalf = _mm_set1_pd (-0.5), signBit = _mm_set1_pd (-0.0);
        __m128d loud = _mm_set1_pd (0.875), quiet = _mm_set1_pd (0.25);
    };

    // The designs of a read chain's rolloff and low cut (run by ReadTails).
    struct Rolloff
    {
        double g = 1.0, m = 0.0, p = 0.0;
        float designed = -1.0f;
        void design (double hz) noexcept;
    };

    struct LowCut
    {
        double b0 = 1.0, a1 = 0.0;
        double designedFrequency = -1.0;
        double target = 0.0;
        void design (double frequency) noexcept;
    };

    // Both read chains' rolloffs, y = g (x + m x1) + p y1, and low cuts,
    // h = b0 (x - x1) - a1 y1 mixed in by the fading mix, A and B side by
    // side: the designs of readA and readB in the lanes, and the states.
    struct ReadTails
    {
        __m128d g = _mm_set1_pd (1.0), m = _mm_setzero_pd(), p = _mm_setzero_pd();
        __m128d b0 = _mm_set1_pd (1.0), a1 = _mm_setzero_pd(), target = _mm_setzero_pd();
        __m128d mix = _mm_setzero_pd();
        __m128d rolloffX1 = _mm_setzero_pd(), rolloffY1 = _mm_setzero_pd();
        __m128d cutX1 = _mm_setzero_pd(), cutY1 = _mm_setzero_pd();
    };

    // The anti-imaging sections of both read chains, A and B side by side.
    struct ReadSections
    {
        BiquadPair first;                 // section Y
        std::array<BiquadPair, 3> set {}; // the multiply's set
    };

    struct ReadChain
    {
        Rolloff rolloff;
        LowCut lowCut;
        float lastRolloffRequest = -1.0f;
        float lastLowCutRequest = -1.0f;
    };

    // Both write chains, A and B side by side.
    struct WriteSections
    {
        std::array<BiquadPair, 3> set {}; // the multiply's set
        BiquadPair fourth;                // section X
        BiquadPair fifth;                 // the per-multiply section
    };

    //==========================================================================
    std::array<double, filterblock::kSize> coefficients {};
    double internalRate = 32000.0;

    // DC blocks: three stages per channel, A and B side by side.
    std::array<double, 3> dcPoles {};
    __m128d dcPoleLanes[3] {}; // each pole in both lanes
    __m128d dcIn[3] {}, dcOut[3] {};

    bool noiseOn = true;
    enginemath::NoiseGenerator noiseA, noiseB;
    int64_t noiseSeedA = 0, noiseSeedB = 0;
    double noiseAmplitude = kNoiseAmplitude;

    int32_t ringSize = kConstructedRingSize;
    std::vector<double> memoryA, memoryB;
    std::vector<double> readTable; // 257 rows of 16

    int32_t writeIndex = 0;
    int32_t clockCounter = 0;
    int32_t divider = 1;
    double tapDelayA = 4096.0, tapDelayB = 8192.0;
    float recirculationA = 0.0f, recirculationB = 0.0f;
    int32_t algorithm = 0;

    ReadSections readSections;
    ReadChain readA, readB;
    ReadTails readTails;
    WriteSections writeSections;
    int32_t loadedMultiply = -1;

    double tapA = 0.0, tapB = 0.0, outA = 0.0, outB = 0.0; // the last four reads

    // The ordinary reads' delays as whole cells, for the tap delays and the
    // output offset they were worked out from (wholeReads: all four whole).
    struct WholeReads
    {
        double tapDelayA = -1.0, tapDelayB = -1.0, outputOffset = -1.0;
        bool whole = false;
        int32_t cells[4] {}; // tap A, tap B, output A, output B
    };
    WholeReads wholeReads;
    double outputOffset = 0.0;

    double tapOutputGain = 1.0, writeGain = 1.0;
    double writeInputGain = 1.0, feedbackScaleA = 1.0, feedbackScaleB = 1.0;
    double extraWriteInput = 0.0;

    // Reverb limiter.
    double limiterPeak = 0.0, limiterGain = 1.0;
    double limiterDecay = 0.0, limiterAttack = 0.0, limiterRelease = 0.0;
    double lowCutFadeStep = 1.0 / 160.0;

    // Hold loop.
    bool hold = false, muted = false, loopModeRemembered = false, reverse = false, holdCut = false;
    double clockRatio = 1.0;
    float trimStart = 0.0f, trimEnd = 1.0f;
    int32_t loopLength = 8192;
    double playhead = 0.0;
    double loopBase = 0.0;

    // Release transition.
    int32_t crossfadeCounter = 0, crossfadeLength = 1;
    bool transition = false, transitionCut = false;
    int32_t transitionClockCount = 0;
    std::array<double, 4> fadeGains {};

    Converter converterA, converterB;
    ConverterLanes converterLanes;
    double converterPeak = 0.0;

    //==========================================================================
    // Allocates: called from the engine's prepare only.
    void prepare (const double* coefficientBlock);
    void reset() noexcept;

    struct Settings
    {
        int32_t multiply = 1;
        int32_t algorithm = 0;
        bool hold = false, muted = false, reverse = false;
        float recirculationA = 0.0f, recirculationB = 0.0f;
        float rolloffA = 15000.0f, rolloffB = 15000.0f;
        double clockRatio = 1.0;
        double writeInputGain = 1.0;
        double feedbackScaleA = 1.0, feedbackScaleB = 1.0;
        double outputOffset = 0.0;
        float lowCutA = 20.0f, lowCutB = 20.0f;
        // Last: what moves on every sample while the oscillator runs.
        double tapDelayA = 1.0, tapDelayB = 1.0;
    };
    void setParameters (const Settings& s) noexcept;

    // The tap delays alone, as setParameters takes them: for a sample whose
    // other settings are those of the last setParameters, bit for bit.
    void setTapDelays (double delayA, double delayB) noexcept
    {
        // The same delays as last time give the same clamped delays.
        if (delayA == lastTapRequestA && delayB == lastTapRequestB)
            return;
        lastTapRequestA = delayA;
        lastTapRequestB = delayB;
        const double top = (double) ringSize - 2.0;
        tapDelayA = std::isfinite (delayA) ? std::clamp (delayA, 1.0, top) : 1.0;
        tapDelayB = std::isfinite (delayB) ? std::clamp (delayB, 1.0, top) : 1.0;
    }

    // The delay outputs of one internal sample.
    struct Outputs
    {
        double a = 0.0, b = 0.0;
    };
    Outputs processSample (double input) noexcept;

    // A run of internal samples whose settings stay those of the last
    // setParameters: per sample the input, the tap delays (setTapDelays) and
    // the extra write input, and out the delay outputs and the converter
    // peak; each sample exactly as setTapDelays, extraWriteInput and
    // processSample give it. Null tap delays keep the delays as they are,
    // null extra inputs keep extraWriteInput.
    struct Piece
    {
        const double* input = nullptr;
        const double* tapDelaysA = nullptr;
        const double* tapDelaysB = nullptr;
        const double* extraWriteInputs = nullptr;
        double* outputsA = nullptr;
        double* outputsB = nullptr;
        double* converterPeaks = nullptr;
        int32_t count = 0;
    };
    void processPiece (const Piece& piece) noexcept;

    void preloadMemory (const double* samples, int32_t count, int32_t length) noexcept;

    // Emulation switches (at the silent switch point).
    void setHardware (bool hardware) noexcept
    {
        noiseOn = hardware;
        converterA.hardware = hardware;
        converterB.hardware = hardware;
    }

    // Reads (public for the tests).
    double readInterpolated (const std::vector<double>& memory, double delay) const noexcept;
    // A loop read at the playhead: whole cells, base = the loop's first cell.
    double readLoop (const std::vector<double>& memory, double delay, double base) const noexcept;
    // readInterpolated of memory A at delayA and of memory B at delayB.
    void readPair (double delayA, double delayB, double& resultA, double& resultB) const noexcept;
    double loopBaseOfHeldLoop() const noexcept;

private:
    // The settings of the last setParameters call.
    Settings lastSettings {};
    bool settingsTaken = false;
    // The tap delays of the last setTapDelays call, as asked for (NaN:
    // none, so the first call always takes its delays).
    double lastTapRequestA = std::numeric_limits<double>::quiet_NaN();
    double lastTapRequestB = std::numeric_limits<double>::quiet_NaN();
    // Outside loop mode (the memory written on a clock), and in addition
    // outside the release's crossfade and transition (a clock's reads are
    // takeReadsOrdinary's): kept by updateClockPath on every change.
    bool memoryWrites = true, ordinaryClock = true;
    void updateClockPath() noexcept
    {
        memoryWrites = ! (hold && ! muted);
        ordinaryClock = memoryWrites && crossfadeCounter <= 0 && ! transition;
    }

    void loadMultiply (int32_t multiply) noexcept;
    // The cells a run reads and writes on its clocks.
    struct RunCells;
    RunCells runCells (const Piece& piece) noexcept;
    void clockReads (const RunCells& cells, double& tA, double& tB, double& oA, double& oB) noexcept;
    // processPiece outside loop mode, release and transition, with the
    // emulation's three switches agreeing: the state in locals, the routing
    // and the emulation fixed for the loop.
    template <int Routing, bool Hardware>
    void runPiece (const Piece& piece) noexcept;
    // runPiece compiled for AVX: the same operations on every value, in the
    // VEX forms (chosen by widepaths::avx()).
    template <int Routing, bool Hardware>
    Q57_WIDE_AVX void runPieceWide (const Piece& piece) noexcept;
    template <int Routing, bool Hardware>
    void runPieceChosen (const Piece& piece) noexcept;
    // runPiece for AVX with the section pairs two by two in 256-bit lanes,
    // the second of each two one sample behind the first; where
    // skewedReadsSafe, as the memory is then written a few samples late.
    template <int Routing, bool Hardware>
    Q57_WIDE_AVX void runPieceSkewed (const Piece& piece) noexcept;
    Q57_WIDE_AVX bool skewedReadsSafe (const Piece& piece) const noexcept;
    template <int Routing, bool Hardware>
    void pieceLoop (const Piece& piece) noexcept;
    void beginRelease() noexcept;
    void takeReads() noexcept;
    void takeReadsOrdinary() noexcept;
    void refreshWholeReads() noexcept;
    double readAt (const double* cells, int32_t p, double t, double delay) const noexcept;
    static void kernelProducts (const double* c, const double* row0, double g, double* products) noexcept;
    double readOne (const std::vector<double>& memory, double delay) const noexcept;
    void readTwo (double delayA, double delayB, double& resultA, double& resultB) const noexcept;
    [[gnu::noinline]] void readPairBetweenCells (double delayA, double delayB, int32_t pA, int32_t pB, __m128d t, int whole,
                                                 double& resultA, double& resultB) const noexcept;
    [[gnu::noinline]] void readApart (double delayA, double delayB, double& resultA, double& resultB) const noexcept;
};

//==============================================================================
// The memory clock's time stamps: one per internal sample, the clock's running
// time in 24-bit wrapping units, searched for the stamp of a wanted age.
struct ClockStampSearch
{
    static constexpr int32_t kRingSize = 524352;
    static constexpr double kTimeWrap = 16777216.0; // 2^24

    std::array<double, 22> curve {}; // 11 values, then 11 slopes
    std::vector<double> stamps;
    int32_t ringSize = kRingSize;
    int32_t writeIndex = 0;
    int32_t validCount = 0;
    double timeNow = 0.0;
    double period = 1.0;
    std::array<int32_t, 2> hints {};

    // Allocates once.
    void prepare();
    void restart() noexcept;

    // Adds a stamp after advancing the time by speed (inline: once per
    // internal sample).
    void push (double speed) noexcept
    {
        if (stamps.empty())
            return;
        if (validCount == 0)
        {
            period = speed;
            stamps[0] = timeNow;
            writeIndex = 1;
            validCount = 1;
        }
        timeNow += speed;
        if (timeNow >= kTimeWrap)
            timeNow -= kTimeWrap;
        stamps[(size_t) writeIndex] = timeNow;
        writeIndex = writeIndex + 1 < ringSize ? writeIndex + 1 : 0;
        validCount = std::min (validCount + 1, ringSize);
    }

    // count pushes of the same speed, once a stamp is held.
    void pushRun (double speed, int32_t count) noexcept
    {
        if (stamps.empty() || validCount == 0 || count <= 0)
        {
            for (int32_t i = 0; i < count; ++i)
                push (speed);
            return;
        }
        double time = timeNow;
        int32_t index = writeIndex;
        double* const ring = stamps.data();
        for (int32_t i = 0; i < count; ++i)
        {
            time += speed;
            if (time >= kTimeWrap)
                time -= kTimeWrap;
            ring[index] = time;
            index = index + 1 < ringSize ? index + 1 : 0;
        }
        timeNow = time;
        writeIndex = index;
        validCount = std::min (validCount + count, ringSize);
    }

    // ageOf for a stamp held (j below validCount).
    double heldAgeOf (int32_t j) const noexcept
    {
        int32_t idx = writeIndex - 1 - j;
        if (idx < 0)
            idx += ringSize;
        const double a = timeNow - stamps[(size_t) idx];
        return a < 0.0 ? a + kTimeWrap : a;
    }
    // The age of the stamp j back; beyond the stamps held, the oldest one's
    // age and a period for each stamp further (inline: once per sample while
    // the oscillator moves the clock).
    double ageOf (int32_t j) const noexcept
    {
        if (validCount <= 0)
            return (double) j * period;
        if (j < validCount)
            return heldAgeOf (j);
        return (double) (j - validCount + 1) * period + heldAgeOf (validCount - 1);
    }
    double findReadPosition (bool tapB, double age) noexcept;
};

// The memory clock curve: control voltage (0 to 1) to clock speed (1 to 2),
// a cubic Hermite curve through eleven points, extrapolated linearly below 0
// (not under 0.25) and flat above 1.
namespace clockcurve
{
extern const std::array<double, 22> kCurve;

// The Hermite segment k at t (0 to 1): the value and the slope.
inline void hermite (const std::array<double, 22>& c, int k, double t, double& value, double& slope) noexcept
{
    constexpr double h = 0.1;
    const double y0 = c[(size_t) k], y1 = c[(size_t) k + 1];
    const double m0 = c[(size_t) k + 11], m1 = c[(size_t) k + 12];
    const double t2 = t * t, t3 = t2 * t;
    value = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * m0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * m1;
    slope = ((6 * t2 - 6 * t) * y0 + (3 * t2 - 4 * t + 1) * h * m0 + (-6 * t2 + 6 * t) * y1 + (3 * t2 - 2 * t) * h * m1) / h;
}

// Inline: once per internal sample while the oscillator moves the clock.
inline double speed (const std::array<double, 22>& c, double x) noexcept
{
    if (std::isnan (x))
        return c[0];
    if (x <= 0.0)
        return std::max (0.25, c[0] + c[11] * x);
    if (x >= 1.0)
        return c[10];
    const int k = std::clamp ((int) (x * 10.0), 0, 9);
    double value, slope;
    hermite (c, k, (x - 0.1 * k) / 0.1, value, slope);
    return value;
}
// The control voltage at which the curve gives the wanted speed.
double solve (const std::array<double, 22>& curve, double wanted) noexcept;
} // namespace clockcurve
