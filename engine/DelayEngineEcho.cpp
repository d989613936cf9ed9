// The echo path's share of the engine: the segment latch and its switch
// point, the smoother targets of the piece, and the per-sample loop around
// the delay core at 32000 Hz.

#include "engine/DelayEngine.h"

#include "engine/Tapers.h"

#include <algorithm>
#include <cmath>

namespace
{
// The output read offset rounds the resampling latency up to whole memory
// clocks; the tolerance keeps an exact multiple from rounding up once more.
constexpr double kWholeClockTolerance = 1e-9;
constexpr double kLargestReadOffset = 8.0;
} // namespace

//==============================================================================
// Parameter latch, at the start of every piece.
void DelayEngine::latchStage() noexcept
{
    const auto& p = params;

    // Settle: a state change makes the delay adjust value and LFO Depth jump
    // at a silent switch point instead of sweeping the delay.
    const auto& adjust = controls.smoother (ControlBank::smDelayAdjust);
    const auto& depth = controls.smoother (ControlBank::smLfoDepth);
    const bool jumpWanted = p.stateJump && adjust.primed
                            && ((double) p.adjustNegated != adjust.rawValue || (double) p.lfoDepth != depth.rawValue
                                || ! adjust.settled || ! depth.settled);

    if (latch.startPiece (p, jumpWanted))
    {
        core.setHardware (latch.settings().emulation == 0);
        output.takeLatch (p);
        ramps.takePhases (p);
    }

    const auto& latched = latch.settings();
    outputFilters.selectMultiply (latched.multiply);
    times.compute (latched, p.bpm);
    outputOffsetCells = std::ceil (latency / (double) latched.multiply - kWholeClockTolerance);
}

void DelayEngine::switchPoint() noexcept
{
    const auto& p = params;
    const int32_t previousEmulation = latch.settings().emulation;
    latch.switchTo (p);
    const auto& latched = latch.settings();

    if (latched.emulation == 0 && previousEmulation == 1)
        modulationStage.restartClock();
    modulationStage.unprimeSlew();
    core.setHardware (latched.emulation == 0);

    // A lower multiply's set rings differently: its sections start at rest.
    if (latched.multiply < outputFilters.loadedMultiply())
        outputFilters.clearStates();
    outputFilters.selectMultiply (latched.multiply);

    times.compute (latched, p.bpm);
    outputOffsetCells = std::ceil (latency / (double) latched.multiply - kWholeClockTolerance);

    if (latch.takeControlJump())
    {
        const double v = (double) p.adjustNegated;
        if (std::isfinite (v))
            controls.smoother (ControlBank::smDelayAdjust).setOutright (v, std::clamp (tapers::adjustPosition (v), 0.0, 1.0));
        const double depth = (double) p.lfoDepth;
        if (std::isfinite (depth))
            controls.smoother (ControlBank::smLfoDepth).setOutright (depth, tapers::lfoDepthPosition (depth));
        const double rate = p.lfoSync ? modulationStage.syncedRate() : controls.smoother (ControlBank::smLfoRate).lastOutput;
        modulationStage.publish (rate, std::clamp (depth, 0.0, 1.0), p.lfoShape);
    }
}

//==============================================================================
void DelayEngine::smootherTargetStage (int32_t internalSamples) noexcept
{
    using namespace tapers;
    using CB = ControlBank;
    const auto& p = params;
    const bool snap = p.settling;

    auto set = [&] (int index, double raw, double position) { return controls.retarget (index, internalSamples, snap, raw, position); };
    const auto unitOf = &ControlBank::unitOf;

    set (CB::smInputMixIn, inputMixGain (unitOf (p.inMixIn)), unitOf (p.inMixIn));
    set (CB::smInputMixAux, inputMixGain (unitOf (p.inMixAux)), unitOf (p.inMixAux));
    set (CB::smInputMixMaster, inputMasterGain (unitOf (p.inMixMaster)), unitOf (p.inMixMaster));
    const bool recircA = set (CB::smRecirculateA, recirculationGain (unitOf (p.recircA)), unitOf (p.recircA));
    const bool recircB = set (CB::smRecirculateB, recirculationGain (unitOf (p.recircB)), unitOf (p.recircB));
    const bool rollA = set (CB::smRolloffA, (double) p.rolloffA, rolloffPosition ((double) p.rolloffA));
    const bool rollB = set (CB::smRolloffB, (double) p.rolloffB, rolloffPosition ((double) p.rolloffB));
    const bool cutA = set (CB::smLowCutA, (double) p.lowCutA, lowCutPosition ((double) p.lowCutA));
    const bool cutB = set (CB::smLowCutB, (double) p.lowCutB, lowCutPosition ((double) p.lowCutB));
    {
        const double db = (double) p.triggerGain;
        set (CB::smTriggerGain, triggerGain (triggerGainPosition (db)), triggerGainPosition (db));
    }
    if (p.lfoSync)
        controls.smoother (CB::smLfoRate).setOutright ((double) p.lfoRate, lfoRatePosition ((double) p.lfoRate));
    else
        set (CB::smLfoRate, (double) p.lfoRate, lfoRatePosition ((double) p.lfoRate));
    set (CB::smTune, (double) p.tune, tunePosition ((double) p.tune));

    const bool controlJumpPending = latch.controlJumpPending();
    if (! controlJumpPending)
    {
        const double adjust = (double) p.adjustNegated;
        controls.smoother (CB::smDelayAdjust).setTarget (internalSamples, false, adjust, adjustPosition (adjust));
        const double depth = std::clamp ((double) p.lfoDepth, 0.0, 1.0);
        controls.smoother (CB::smLfoDepth).setTarget (internalSamples, false, depth, lfoDepthPosition (depth));
    }

    const int32_t coupling = couplingMode.load (std::memory_order_relaxed);
    controls.coordinate (CB::coRecirculation, recircA, recircB, coupling == 1);
    controls.coordinate (CB::coRolloff, rollA, rollB, coupling == 2);
    controls.coordinate (CB::coLowCut, cutA, cutB, coupling == 3);

    modulationStage.startPiece (p, controls, controlJumpPending);
}

//==============================================================================
void DelayEngine::internalRateStage (int32_t internalSamples) noexcept
{
    using CB = ControlBank;
    const auto& p = params;
    ramps.startPiece (p);
    const bool hardware = latch.settings().emulation == 0;
    const double rampStep = controls.internalRampIncrement();

    core.holdCut = p.holdCut;

    switchSampleInPiece = -1;
    offsetBeforeSwitch = outputReadOffset();

    DelayCore::Settings settings;
    settings.reverse = p.reverse;

    for (int32_t i = 0; i < internalSamples; ++i)
    {
        // From the second sample on, with every control at rest, the rest
        // of the piece in the lean loop (the first sample left the delay
        // core's settings as the lean loop keeps them).
        if (i == 1 && internalControlsAtRest())
        {
            internalRateAtRest (1, internalSamples, settings, hardware);
            break;
        }

        // The input mix.
        const double a = input.internalMainSample (i);
        const double b = input.internalAuxSample (i);
        const double sidechainFade = ramps.stepSidechain (rampStep);
        const double gainIn = controls.internalOnePole (0, controls.next (CB::smInputMixIn));
        const double gainAux = controls.internalOnePole (1, controls.next (CB::smInputMixAux) * sidechainFade);
        const double gainMaster = controls.internalOnePole (2, controls.next (CB::smInputMixMaster));
        const double x = a * gainIn + b * gainAux;

        pitch.step (controls.next (CB::smTune));

        // The reconfiguration fade; the latched settings change only at a
        // switch point, which may fall inside the piece.
        if (latch.step (p.multiplyFactor))
        {
            switchPoint();
            if (switchSampleInPiece < 0)
                switchSampleInPiece = i;
        }
        core.tapOutputGain = latch.outputFade();
        core.writeGain = latch.inputFade();
        const auto& latched = latch.settings();
        settings.algorithm = latched.algorithm;
        settings.multiply = latched.multiply;
        settings.outputOffset = outputOffsetCells;
        const double phaseFactorA = ramps.stepPhaseA (rampStep);
        const double phaseFactorB = ramps.stepPhaseB (rampStep);

        modulationStage.tapPositions (p, controls, latch.controlJumpPending(), latched, times);

        // Muted once the mute gain has reached 0.
        const bool muted = holdStage.effectiveMute() && holdStage.muteGain() <= 0.0;

        // Recirculation, trigger gain, rolloff, low cut.
        double recircA, recircB;
        controls.nextPair (CB::coRecirculation, recircA, recircB);
        const double gate = ramps.stepGate (rampStep);
        recircA *= gate;
        recircB *= gate;
        controls.next (CB::smTriggerGain);
        double rollA, rollB, cutA, cutB;
        controls.nextPair (CB::coRolloff, rollA, rollB);
        controls.nextPair (CB::coLowCut, cutA, cutB);

        const auto pad = padStage.nextSample (p.reverse, pitch.ratio(), latched.multiply,
                                              latch.outputFade() * controls.smoother (CB::smTriggerGain).lastOutput);
        core.extraWriteInput = p.triggerFx ? pad.writeInput : 0.0;

        // The delay core.
        settings.hold = holdStage.effectiveHold();
        settings.muted = muted;
        settings.tapDelayA = modulationStage.tapCellsA();
        settings.tapDelayB = modulationStage.tapCellsB();
        settings.recirculationA = (float) recircA;
        settings.recirculationB = (float) recircB;
        settings.rolloffA = (float) rollA;
        settings.rolloffB = (float) rollB;
        settings.lowCutA = (float) cutA;
        settings.lowCutB = (float) cutB;
        settings.clockRatio = pitch.ratio();
        settings.writeInputGain = gainMaster;
        settings.feedbackScaleA = phaseFactorA;
        settings.feedbackScaleB = phaseFactorB;
        core.setParameters (settings);

        const auto [outA, outB] = core.processSample (x);

        // Metering, mute and solo gains, the delay-output chain.
        meterStage.converterPeak (core.converterPeak);
        const double soloGain = padStage.soloGain();
        const double muteGain = holdStage.muteGain();
        const double delayedA = outA * soloGain * muteGain;
        const double delayedB = outB * soloGain * muteGain;
        meterStage.tapLevels (delayedA, delayedB);
        holdStage.muteStep (rampStep);
        padStage.soloStep (rampStep);

        double yA, yB;
        outputFilters.process (delayedA + pad.voice, delayedB + pad.voice, hardware, yA, yB);
        resampling.store (i, yA * phaseFactorA, yB * phaseFactorB);
    }

    times.publish();
}

// Every control of the internal-rate loop where one more sample leaves it:
// smoothers settled, pairs not following, one-poles at their fixed points,
// ramps, glide, reconfiguration fade, mute and solo gains at their ends, the
// pad voice and its tail silent.
bool DelayEngine::internalControlsAtRest() const noexcept
{
    using CB = ControlBank;
    for (int index : { CB::smInputMixIn, CB::smInputMixAux, CB::smInputMixMaster, CB::smTune, CB::smRecirculateA,
                       CB::smRecirculateB, CB::smTriggerGain, CB::smRolloffA, CB::smRolloffB, CB::smLowCutA, CB::smLowCutB })
        if (! controls.settled (index))
            return false;
    for (int pair : { CB::coRecirculation, CB::coRolloff, CB::coLowCut })
        if (! controls.pairIdle (pair))
            return false;
    const auto lastOf = [this] (int index) { return controls.smoother (index).lastOutput; };
    return ramps.atRest() && controls.internalOnePoleSteady (0, lastOf (CB::smInputMixIn))
           && controls.internalOnePoleSteady (1, lastOf (CB::smInputMixAux) * ramps.sidechainValue())
           && controls.internalOnePoleSteady (2, lastOf (CB::smInputMixMaster)) && pitch.atRest (lastOf (CB::smTune))
           && ! latch.reconfiguring() && holdStage.muteAtRest() && ! padStage.armed() && ! padStage.tailPlaying()
           && padStage.soloGain() == 1.0;
}

// The samples first to end of the piece with every control at rest (see
// internalControlsAtRest): the steps that would change nothing are left out,
// the rest in the order of the full loop. settings are those the full loop
// gave the delay core on the sample before.
//
// The stages meet only through what one hands the next (the tap delays and
// the pad's write input to the delay core, its outputs and the pad voice to
// the meters and the output filters), so each runs over the whole stretch in
// turn: the clock and the pad, the delay core, then the meters and filters.
void DelayEngine::internalRateAtRest (int32_t first, int32_t end, const DelayCore::Settings& settings, bool hardware) noexcept
{
    const int32_t count = end - first;
    if (count <= 0)
        return;
    const auto& p = params;
    const double gainIn = controls.internalOnePoleValue (0);
    const double gainAux = controls.internalOnePoleValue (1);
    const auto& latched = latch.settings();
    const bool controlJump = latch.controlJumpPending();
    const double pitchRatio = pitch.ratio();
    const double padGain = latch.outputFade() * controls.smoother (ControlBank::smTriggerGain).lastOutput;
    const double soloGain = padStage.soloGain();
    const double muteGain = holdStage.muteGain();
    const double phaseFactorA = settings.feedbackScaleA;
    const double phaseFactorB = settings.feedbackScaleB;
    auto& b = pieceBuffers;

    for (int32_t i = 0; i < count; ++i)
        b.input[(size_t) i] = input.internalMainSample (first + i) * gainIn + input.internalAuxSample (first + i) * gainAux;

    // A steady clock's taps stay where they are, else they are worked out
    // per sample; tap delays the same all through are set once.
    DelayCore::Piece piece;
    piece.input = b.input.data();
    bool steadyTaps = modulationStage.steadyPiece (p, controls, controlJump, latched, times, count);
    if (! steadyTaps)
    {
        // The delay core reads its taps on the samples its memory clock
        // ticks on (its counter, as processSample steps it): only those
        // samples' taps are wanted.
        int32_t clockCounter = core.clockCounter;
        for (int32_t i = 0; i < count; ++i)
        {
            const bool clock = ++clockCounter >= core.divider;
            if (clock)
                clockCounter = 0;
            modulationStage.tapPositions (p, controls, controlJump, latched, times, clock);
            b.tapsA[(size_t) i] = modulationStage.tapCellsA();
            b.tapsB[(size_t) i] = modulationStage.tapCellsB();
        }
        steadyTaps = true;
        for (int32_t i = 1; i < count && steadyTaps; ++i)
            steadyTaps = b.tapsA[(size_t) i] == b.tapsA[0] && b.tapsB[(size_t) i] == b.tapsB[0];
        piece.tapDelaysA = steadyTaps ? nullptr : b.tapsA.data();
        piece.tapDelaysB = steadyTaps ? nullptr : b.tapsB.data();
    }
    if (steadyTaps)
        core.setTapDelays (modulationStage.tapCellsA(), modulationStage.tapCellsB());

    if (! padStage.idlePiece (count, b.writeInputs.data(), b.voices.data()))
        for (int32_t i = 0; i < count; ++i)
        {
            const auto pad = padStage.nextSample (p.reverse, pitchRatio, latched.multiply, padGain);
            b.writeInputs[(size_t) i] = pad.writeInput;
            b.voices[(size_t) i] = pad.voice;
        }

    // The extra write input stays 0 without Trigger FX.
    if (p.triggerFx)
        piece.extraWriteInputs = b.writeInputs.data();
    else
        core.extraWriteInput = 0.0;
    piece.outputsA = b.outputsA.data();
    piece.outputsB = b.outputsB.data();
    piece.converterPeaks = b.converterPeaks.data();
    piece.count = count;
    core.processPiece (piece);

    // The delay outputs after the solo and mute gains, metered, then filtered.
    for (int32_t i = 0; i < count; ++i)
    {
        b.outputsA[(size_t) i] = b.outputsA[(size_t) i] * soloGain * muteGain;
        b.outputsB[(size_t) i] = b.outputsB[(size_t) i] * soloGain * muteGain;
    }
    meterStage.delayPiece (b.converterPeaks.data(), b.outputsA.data(), b.outputsB.data(), count);
    outputFilters.processPiece (b.outputsA.data(), b.outputsB.data(), b.voices.data(), count, hardware, phaseFactorA,
                                phaseFactorB, resampling.internalA (first), resampling.internalB (first));
}

//==============================================================================
// The delay outputs back to the host rate, padded to whole memory clocks and
// queued in the two rings.
double DelayEngine::outputReadOffset() const noexcept
{
    return std::clamp ((double) latch.settings().multiply * outputOffsetCells - latency, 0.0, kLargestReadOffset);
}

void DelayEngine::outputResampleStage (int32_t internalSamples) noexcept
{
    // The offset follows the multiply: it changes where the switch point
    // silenced the delay outputs.
    const int32_t split = switchSampleInPiece < 0 ? 0 : std::min (internalSamples, switchSampleInPiece);
    resampling.resample (0, split, offsetBeforeSwitch);
    resampling.resample (split, internalSamples - split, outputReadOffset());
}
