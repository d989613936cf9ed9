// The echo path of the engine: the segment latch with its reconfiguration
// fade, the input side (gain switches, mono mixes, resampling), delay times,
// pitch glide, the smoother targets and the per-sample loop around the
// delay core.

#include "engine/DelayEngine.h"
#include "engine/EngineMath.h"
#include "engine/EchoTables.h"
#include "engine/Tapers.h"

#include <algorithm>
#include <cmath>

using enginemath::finiteOrZero;
using enginemath::stepToward;

namespace
{
constexpr double kGainSwitchHigh = 10.30232558139535;

int32_t memoryWindowFor (int32_t memorySize) noexcept
{
    return memorySize == 1 ? 65536 : 8192;
}
} // namespace

//==============================================================================
void DelayEngine::applyEmulation (int32_t emulation) noexcept
{
    core.setHardware (emulation == 0);
}

void DelayEngine::computeDelayTimes() noexcept
{
    memoryWindow = memoryWindowFor (latchedMemorySize);
    const double window = (double) memoryWindow;

    auto timeFor = [&] (int32_t step, bool& tooLong)
    {
        const int32_t s = std::clamp<int32_t> (step, 1, 67);
        if (! latchedSync)
        {
            tooLong = false;
            return (double) echotables::kDelayStepsMs[(size_t) s - 1] * (latchedMemorySize == 1 ? 8.0 : 1.0);
        }
        const long d = std::lround ((double) (s - 1) * 18.0 / 66.0);
        const double tempo = std::max (std::isfinite (params.bpm) ? params.bpm : 120.0, 1.0);
        const double ms = d > 18 ? 360000.0 / tempo
                                 : 60000.0 * echotables::kNoteDivisionBeats[(size_t) (18 - d)] / tempo;
        tooLong = ms * 32.0 > window;
        return ms;
    };

    msA = timeFor (latchedStepA, tooLongA);
    msB = timeFor (latchedStepB, tooLongB);
}

// Parameter latch, at the start of every piece.
void DelayEngine::latchStage() noexcept
{
    const auto& p = params;
    const int32_t multiply = std::clamp<int32_t> (p.multiplyFactor, 1, 8);
    const int32_t emulation = p.emulation == 1 ? 1 : 0;
    const int32_t memorySize = p.ramChoice == 1 ? 1 : 0;
    const int32_t algorithm = std::clamp<int32_t> (p.algorithm, 0, 5);
    bool requested = false;

    if (! latchPrimed)
    {
        latchedMultiply = multiply;
        latchedStepA = p.delayAStep;
        latchedStepB = p.delayBStep;
        latchedSync = p.delaySync;
        latchedEmulation = emulation;
        latchedMemorySize = memorySize;
        latchedAlgorithm = algorithm;
        reconfigurationState = 0;
        outputOnlyFade = false;
        outputFade = inputFade = 1.0;
        applyEmulation (emulation);
        coloration = emulation == 0 ? 1.0 : 0.0;
        phaseRampIn = p.phaseIn ? 1.0 : 0.0;
        phaseRampA = p.phaseA ? 1.0 : 0.0;
        phaseRampB = p.phaseB ? 1.0 : 0.0;
        latchPrimed = true;
    }
    else if (multiply != latchedMultiply || p.delayAStep != latchedStepA || p.delayBStep != latchedStepB
             || p.delaySync != latchedSync || emulation != latchedEmulation || memorySize != latchedMemorySize
             || algorithm != latchedAlgorithm)
    {
        requested = true;
        reconfigurationState = 1;
        outputOnlyFade = false;   // the memories reshape: the input fades too
    }

    // Settle: a state change makes the delay adjust value and LFO Depth jump
    // at a silent switch point instead of sweeping the delay.
    const auto& adjust = smoothers[smDelayAdjust];
    const auto& depth = smoothers[smLfoDepth];
    if (p.stateJump && adjust.primed)
    {
        const bool differs = (double) p.adjustNegated != adjust.rawValue || (double) p.lfoDepth != depth.rawValue
                             || ! adjust.settled || ! depth.settled;
        if (differs)
        {
            if (reconfigurationState != 0 || requested)
            {
                pendingControlJump = true;
            }
            else
            {
                pendingControlJump = true;
                outputOnlyFade = true;
                reconfigurationState = 1;
            }
        }
    }

    selectMultiplyFilters (latchedMultiply);
    computeDelayTimes();
    outputOffsetU = std::ceil (resamplingLatency / (double) latchedMultiply - 1e-9);
}

void DelayEngine::switchPoint() noexcept
{
    const auto& p = params;
    outputFade = 0.0;
    reconfigurationState = 2;

    latchedMultiply = std::clamp<int32_t> (p.multiplyFactor, 1, 8);
    latchedStepA = p.delayAStep;
    latchedStepB = p.delayBStep;
    latchedSync = p.delaySync;

    const int32_t emulation = p.emulation == 1 ? 1 : 0;
    if (emulation == 0 && latchedEmulation == 1)
    {
        clockStamps.restart();
        lastClockSpeed = 1.0;
        clockRunCount = 0;
    }
    slewPrimed = false;
    applyEmulation (emulation);
    latchedEmulation = emulation;
    latchedMemorySize = p.ramChoice == 1 ? 1 : 0;
    latchedAlgorithm = std::clamp<int32_t> (p.algorithm, 0, 5);
    memoryWindow = memoryWindowFor (latchedMemorySize);

    if (latchedMultiply < loadedMultiply)
    {
        for (auto& s : outputCascadeA)
            s.clearState();
        for (auto& s : outputCascadeB)
            s.clearState();
    }
    selectMultiplyFilters (latchedMultiply);

    computeDelayTimes();
    outputOffsetU = std::ceil (resamplingLatency / (double) latchedMultiply - 1e-9);

    if (pendingControlJump)
    {
        pendingControlJump = false;
        const double v = (double) p.adjustNegated;
        if (std::isfinite (v))
            smoothers[smDelayAdjust].setOutright (v, std::clamp ((50.0 + v) / 100.0, 0.0, 1.0));
        const double depth = (double) p.lfoDepth;
        if (std::isfinite (depth))
            smoothers[smLfoDepth].setOutright (depth, tapers::lfoDepthPosition (depth));
        const double rate = p.lfoSync ? modulationRateValue : smoothers[smLfoRate].lastOutput;
        publishModulation (rate, std::clamp (depth, 0.0, 1.0));
    }
}

bool DelayEngine::reconfigurationStep() noexcept
{
    bool switched = false;
    if (reconfigurationState == 1)
    {
        outputFade -= fadeStep;
        if (outputFade <= 0.0 && outputOnlyFade)
        {
            switchPoint();
            switched = true;
        }
        else if (! outputOnlyFade)
        {
            // A new clock replays what the memories hold at its own speed: when
            // the multiply drops, the end of the old contents must fade over
            // enough cells to stay a fade once read faster.
            const int32_t wanted = std::clamp<int32_t> (params.multiplyFactor, 1, 8);
            const bool clockChanges = wanted != latchedMultiply;
            const double inputStep = wanted < latchedMultiply ? fadeStep * (double) wanted / (double) latchedMultiply
                                                              : fadeStep;
            inputFade = std::max (0.0, inputFade - inputStep);
            if (outputFade <= 0.0)
            {
                outputFade = 0.0;
                // With the clock changing, the filters behind the fades ring
                // out before they take the new set, the output offset moves
                // and the memory clock changes.
                if (inputFade <= 0.0 && clockChanges && drainCount < kClockChangeDrain)
                {
                    ++drainCount;
                }
                else if (inputFade <= 0.0)
                {
                    drainCount = 0;
                    switchPoint();
                    switched = true;
                }
            }
        }
    }
    else if (reconfigurationState == 2)
    {
        outputFade += fadeStep;
        if (outputFade >= 1.0)
        {
            outputFade = 1.0;
            outputOnlyFade = false;
            reconfigurationState = 0;
        }
        inputFade = std::min (1.0, inputFade + fadeStep);
    }

    core.tapOutputGain = outputFade;
    core.writeGain = inputFade;
    return switched;
}

//==============================================================================
// Host-rate input: gain switches, non-finite samples to 0, the boosted input
// written back for the dry path, the mono mixes, then 32000 Hz.
int32_t DelayEngine::inputStage (juce::AudioBuffer<double>& view, const double* sidechainLeft,
                                 const double* sidechainRight, int n, int channels) noexcept
{
    double* left = channels > 0 ? view.getWritePointer (0) : nullptr;
    double* right = channels > 1 ? view.getWritePointer (1) : nullptr;
    const double mainTarget = params.inGain20 ? kGainSwitchHigh : 1.0;
    const double auxTarget = params.auxGain20 ? kGainSwitchHigh : 1.0;
    double sidechainPeak = 0.0;

    for (int i = 0; i < n; ++i)
    {
        mainInputGain = stepToward (mainInputGain, mainTarget, gainSwitchStep);
        auxInputGain = stepToward (auxInputGain, auxTarget, gainSwitchStep);

        double l = 0.0, r = 0.0;
        if (left != nullptr)
        {
            l = finiteOrZero (left[i]) * mainInputGain;
            left[i] = l;
        }
        if (right != nullptr)
        {
            r = finiteOrZero (right[i]) * mainInputGain;
            right[i] = r;
        }
        else
        {
            r = l;
        }
        hostMainMono[(size_t) i] = (l + r) * 0.5;

        double u = 0.0;
        if (sidechainLeft != nullptr)
        {
            u = finiteOrZero (sidechainLeft[i]);
            if (sidechainRight != nullptr)
                u = (u + finiteOrZero (sidechainRight[i])) * 0.5;
        }
        sidechainPeak = std::max (sidechainPeak, std::abs (u));
        hostAuxMono[(size_t) i] = u * auxInputGain;
    }
    meterSidechainPeak (sidechainPeak);

    // Pitch glide, at the start of the piece.
    const double pitch = std::isfinite (params.pitch) ? (double) params.pitch : 0.0;
    if (! pitchPrimed)
    {
        currentPitch = lastPitchTarget = pitch;
        glideStep = 0.0;
        pitchPrimed = true;
    }
    else if (pitch != lastPitchTarget)
    {
        lastPitchTarget = pitch;
        if (params.snapMode)
        {
            glideStep = 0.0;
            currentPitch = pitch;
        }
        else
        {
            const double t = std::clamp (0.001 * (double) params.glideTimeMs, 0.005, 5.0);
            glideStep = (pitch - currentPitch) / (t * internalRate);
        }
    }
    else if (params.snapMode && glideStep != 0.0)
    {
        glideStep = 0.0;
        currentPitch = lastPitchTarget;
    }
    const double tune = smoothers[smTune].primed ? smoothers[smTune].lastOutput : (double) params.tune;
    lastTuneApplied = std::isfinite (tune) ? tune : 0.0;
    pitchRatio = std::pow (2.0, currentPitch / 12.0 + lastTuneApplied / 1200.0);
    glideFactor = glideStep != 0.0 ? std::pow (2.0, glideStep / 12.0) : 1.0;

    const int32_t mainCount = inputResamplerMain.process (hostMainMono.data(), n, internalMain.data(),
                                                          (int32_t) internalMain.size());
    const int32_t auxCount = inputResamplerAux.process (hostAuxMono.data(), n, internalAux.data(),
                                                        (int32_t) internalAux.size());
    return std::min (mainCount, auxCount);
}

//==============================================================================
void DelayEngine::smootherTargetStage (int32_t r, int) noexcept
{
    using namespace tapers;
    const auto& p = params;
    const bool snap = p.settling;

    auto set = [&] (int index, double raw, double position)
    {
        auto& s = smoothers[(size_t) index];
        const bool wasPrimed = s.primed;
        const double before = s.rawValue;
        s.setTarget (r, snap, raw, position);
        return ! wasPrimed || s.rawValue != before;
    };
    auto unitOf = [] (float x) { return std::isfinite (x) ? (double) x : 0.0; };

    set (smInputMixIn, inputMixGain (unitOf (p.inMixIn)), unitOf (p.inMixIn));
    set (smInputMixAux, inputMixGain (unitOf (p.inMixAux)), unitOf (p.inMixAux));
    set (smInputMixMaster, inputMasterGain (unitOf (p.inMixMaster)), unitOf (p.inMixMaster));
    const bool recircA = set (smRecirculateA, recirculationGain (unitOf (p.recircA)), unitOf (p.recircA));
    const bool recircB = set (smRecirculateB, recirculationGain (unitOf (p.recircB)), unitOf (p.recircB));
    const bool rollA = set (smRolloffA, (double) p.rolloffA, rolloffPosition ((double) p.rolloffA));
    const bool rollB = set (smRolloffB, (double) p.rolloffB, rolloffPosition ((double) p.rolloffB));
    const bool cutA = set (smLowCutA, (double) p.lowCutA, lowCutPosition ((double) p.lowCutA));
    const bool cutB = set (smLowCutB, (double) p.lowCutB, lowCutPosition ((double) p.lowCutB));
    {
        const double db = (double) p.triggerGain;
        set (smTriggerGain, triggerGain (triggerGainPosition (db)) , triggerGainPosition (db));
    }
    if (p.lfoSync)
        smoothers[smLfoRate].setOutright ((double) p.lfoRate, lfoRatePosition ((double) p.lfoRate));
    else
        set (smLfoRate, (double) p.lfoRate, lfoRatePosition ((double) p.lfoRate));
    set (smTune, (double) p.tune, tunePosition ((double) p.tune));

    if (! pendingControlJump)
    {
        const double adjust = (double) p.adjustNegated;
        smoothers[smDelayAdjust].setTarget (r, false, adjust, adjustPosition (adjust));
        const double depth = std::clamp ((double) p.lfoDepth, 0.0, 1.0);
        smoothers[smLfoDepth].setTarget (r, false, depth, lfoDepthPosition (depth));
    }

    const int32_t coupling = couplingMode.load (std::memory_order_relaxed);
    coordinators[coRecirculation].process (smoothers[smRecirculateA], smoothers[smRecirculateB], recircA, recircB, coupling == 1);
    coordinators[coRolloff].process (smoothers[smRolloffA], smoothers[smRolloffB], rollA, rollB, coupling == 2);
    coordinators[coLowCut].process (smoothers[smLowCutA], smoothers[smLowCutB], cutA, cutB, coupling == 3);

    startOfPieceModulation();
}

//==============================================================================
void DelayEngine::internalRateStage (int32_t r) noexcept
{
    const auto& p = params;
    const double sidechainTarget = p.sidechain ? 1.0 : 0.0;
    if (! sidechainFadeInternalPrimed)
    {
        sidechainFadeInternal = sidechainTarget;
        sidechainFadeInternalPrimed = true;
    }
    const double phaseTargetA = p.phaseA ? 1.0 : 0.0;
    const double phaseTargetB = p.phaseB ? 1.0 : 0.0;
    const double gateTarget = p.delayBypass && p.delayBypassClear ? 0.0 : 1.0;
    if (! recirculationGatePrimed)
    {
        recirculationGate = gateTarget;
        recirculationGatePrimed = true;
    }
    const bool hardware = latchedEmulation == 0;

    core.holdCut = p.holdCut;

    switchSampleInPiece = -1;
    offsetBeforeSwitch = outputReadOffset();

    DelayCore::Settings settings;
    settings.multiply = latchedMultiply;
    settings.algorithm = latchedAlgorithm;
    settings.reverse = p.reverse;
    settings.outputOffset = outputOffsetU;

    for (int32_t i = 0; i < r; ++i)
    {
        // 1.-3. Input mix.
        const double a = internalMain[(size_t) i];
        const double b = internalAux[(size_t) i];
        sidechainFadeInternal = stepToward (sidechainFadeInternal, sidechainTarget, internalRampIncrement);
        const double gIn = internalOnePoles[0].process (smoothers[smInputMixIn].next());
        const double gAux = internalOnePoles[1].process (smoothers[smInputMixAux].next() * sidechainFadeInternal);
        const double gMaster = internalOnePoles[2].process (smoothers[smInputMixMaster].next());
        const double x = a * gIn + b * gAux;

        // 4. Pitch glide.
        const double tune = smoothers[smTune].next();
        if (glideStep != 0.0)
        {
            currentPitch += glideStep;
            if ((glideStep > 0.0 && currentPitch >= lastPitchTarget) || (glideStep < 0.0 && currentPitch <= lastPitchTarget))
            {
                currentPitch = lastPitchTarget;
                glideStep = 0.0;
                pitchRatio = std::pow (2.0, lastPitchTarget / 12.0) * std::pow (2.0, tune / 1200.0);
                lastTuneApplied = tune;
            }
            else
            {
                pitchRatio *= glideFactor;
            }
        }
        if (tune != lastTuneApplied)
        {
            lastTuneApplied = tune;
            pitchRatio = std::pow (2.0, tune / 1200.0 + currentPitch / 12.0);
        }

        // 5. Reconfiguration fades; 6. phase ramps.
        if (reconfigurationStep() && switchSampleInPiece < 0)
            switchSampleInPiece = i;
        // These change only at a switch point, which may fall inside the piece.
        settings.algorithm = latchedAlgorithm;
        settings.multiply = latchedMultiply;
        settings.outputOffset = outputOffsetU;
        phaseRampA = stepToward (phaseRampA, phaseTargetA, internalRampIncrement);
        phaseRampB = stepToward (phaseRampB, phaseTargetB, internalRampIncrement);
        const double phaseFactorA = 1.0 - 2.0 * phaseRampA;
        const double phaseFactorB = 1.0 - 2.0 * phaseRampB;

        // 7. Modulation and tap positions.
        tapPositions();

        // 8. Muted once the mute gain has reached 0.
        const bool muted = effectiveMute && muteGain <= 0.0;

        // 9. and 10. Recirculation, trigger gain, rolloff, low cut.
        double recircA, recircB;
        coordinators[coRecirculation].next (smoothers[smRecirculateA], smoothers[smRecirculateB], recircA, recircB);
        recirculationGate = stepToward (recirculationGate, gateTarget, internalRampIncrement);
        recircA *= recirculationGate;
        recircB *= recirculationGate;
        smoothers[smTriggerGain].next();
        double rollA, rollB, cutA, cutB;
        coordinators[coRolloff].next (smoothers[smRolloffA], smoothers[smRolloffB], rollA, rollB);
        coordinators[coLowCut].next (smoothers[smLowCutA], smoothers[smLowCutB], cutA, cutB);

        // 11. The pad voice.
        const PadOutput pad = padVoiceSample();
        core.extraWriteInput = p.triggerFx ? pad.writeInput : 0.0;

        // 12. and 13. The delay core.
        settings.hold = effectiveHold;
        settings.muted = muted;
        settings.tapDelayA = tapCellsA;
        settings.tapDelayB = tapCellsB;
        settings.recirculationA = (float) recircA;
        settings.recirculationB = (float) recircB;
        settings.rolloffA = (float) rollA;
        settings.rolloffB = (float) rollB;
        settings.lowCutA = (float) cutA;
        settings.lowCutB = (float) cutB;
        settings.clockRatio = pitchRatio;
        settings.writeInputGain = gMaster;
        settings.feedbackScaleA = phaseFactorA;
        settings.feedbackScaleB = phaseFactorB;
        core.setParameters (settings);

        double outA = 0.0, outB = 0.0;
        core.processSample (&outA, &outB, x);

        // 14. Metering, mute and solo gains, the delay-output chain.
        meterConverterPeak (core.converterPeak);
        const double dA = outA * soloGain * muteGain;
        const double dB = outB * soloGain * muteGain;
        meterTapLevels (dA, dB);
        muteAndSoloStep();

        double yA = outputCascadeA[0].process (dA + pad.voice);
        double yB = outputCascadeB[0].process (dB + pad.voice);
        if (hardware)
        {
            yA += outputNoiseInternalAmplitude * (outputNoiseInternalA.nextDouble() - outputNoiseInternalA.nextDouble());
            yB += outputNoiseInternalAmplitude * (outputNoiseInternalB.nextDouble() - outputNoiseInternalB.nextDouble());
        }
        for (size_t k = 1; k < 4; ++k)
        {
            yA = outputCascadeA[k].process (yA);
            yB = outputCascadeB[k].process (yB);
        }
        internalOutA[(size_t) i] = yA * phaseFactorA;
        internalOutB[(size_t) i] = yB * phaseFactorB;
    }

    publishedTooLongA.store (tooLongA);
    publishedTooLongB.store (tooLongB);
}

// The delay outputs back to the host rate, padded to whole memory clocks and
// queued in the two rings.
double DelayEngine::outputReadOffset() const noexcept
{
    return std::clamp ((double) latchedMultiply * outputOffsetU - resamplingLatency, 0.0, 8.0);
}

void DelayEngine::outputResampleStage (int32_t r) noexcept
{
    auto run = [this] (int32_t from, int32_t count, double offset)
    {
        if (count <= 0)
            return;
        outputResamplerA.readOffset = offset;
        outputResamplerB.readOffset = offset;

        const int32_t producedA = outputResamplerA.process (internalOutA.data() + from, count, hostOutA.data(), (int32_t) hostOutA.size());
        for (int32_t i = 0; i < producedA; ++i)
            ringA.push (hostOutA[(size_t) i]);

        const int32_t producedB = outputResamplerB.process (internalOutB.data() + from, count, hostOutB.data(), (int32_t) hostOutB.size());
        for (int32_t i = 0; i < producedB; ++i)
            ringB.push (hostOutB[(size_t) i]);
    };

    // The offset follows the multiply: it changes where the switch point
    // silenced the delay outputs.
    const int32_t split = switchSampleInPiece < 0 ? 0 : std::min (r, switchSampleInPiece);
    run (0, split, offsetBeforeSwitch);
    run (split, r - split, outputReadOffset());
}
