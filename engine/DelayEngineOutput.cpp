// The host-rate output stage: the output mix with pans and phase, MUTE A and
// B, the echo bus, DELAY BYPASS, and the emulation's colouring (the
// Hardware clipper chain and noise, the Modern soft clip and saturation, the
// output transformer in both).

#include "engine/DelayEngine.h"
#include "engine/EngineMath.h"
#include "engine/Tapers.h"

#include <algorithm>
#include <cmath>

using enginemath::finiteOrZero;
using enginemath::stepToward;

namespace
{
constexpr double kMasterScale = 50.0 / 91.0;
constexpr double kSaturationCeiling = 0.6309573444801932;
constexpr double kSaturationMakeUp = 0.8820539496088724;
constexpr double kBypassMixGain = 1.7741935483870968;

// Unchanged up to magnitude 1, then a tanh bends the rest towards 2. The slope of tanh at 0 is 1,
// so the two parts meet without a corner; 2.0 gives 1 + tanh (1), about 1.76. NaN passes through
// and is dealt with at the end of outputChain().
double soft (double w) noexcept
{
    const double a = std::abs (w);
    if (a <= 1.0)
        return w;
    return std::copysign (1.0 + std::tanh (a - 1.0), w);
}

// Maps -1..1 onto itself, with slope 1.5 at 0 and slope 0 at both ends. Past 1 it turns back down,
// so z has to be limited first.
double h (double z) noexcept
{
    return 1.5 * z * (1.0 - z * z / 3.0);
}

// Three passes of h() steepen the middle and flatten the top: 0.5 becomes 0.6875, 0.869, then
// 0.975, and leaves as about 0.615. As h (1) is 1 with zero slope, the limits at -1 and 1 join the
// curve smoothly.
double saturate (double u) noexcept
{
    if (u < -1.0)
        return -kSaturationCeiling;
    return kSaturationCeiling * h (h (h (std::min (u, 1.0))));
}
} // namespace

// One channel of the colouring chain. group 0 main, 1 echo; channel 0 left, 1 right.
double DelayEngine::outputChain (double x, int group, int channel, double masterGain) noexcept
{
    const double c = coloration;
    // Each group owns four clippers, a pair before the master gain and a pair after it, indexed by
    // channel. The echo bus therefore has 4 to 7, the range outputStage() resets when that bus
    // opens.
    auto& clipPre = clippers[(size_t) (group * 4 + channel)];
    auto& clipPost = clippers[(size_t) (group * 4 + 2 + channel)];

    double o;
    if (c > 0.0)
    {
        // The first clipper is blended in by c ahead of the master gain. The second takes the
        // result t, and soft() of the same t fills the remainder: at c = 0.25, o is one quarter
        // clipper and three quarters soft clip.
        const double s = x + (clipPre.process (x) - x) * c;
        const double t = s * masterGain * kMasterScale;
        o = clipPost.process (t);
        if (c < 1.0)
            o = o * c + soft (t) * (1.0 - c);
    }
    else
    {
        // The clippers stand still on this path and their state goes stale, so outputStage()
        // resets them before coloration leaves 0.
        o = soft (x * masterGain * kMasterScale);
    }

    auto& first = saturation[(size_t) (group * 4 + channel * 2)];
    auto& second = saturation[(size_t) (group * 4 + channel * 2 + 1)];
    // The drives move on at full coloration too, so that they do not lag their targets when the
    // saturation is heard again.
    first.drive = stepToward (first.drive, first.targetDrive, first.step);
    second.drive = stepToward (second.drive, second.targetDrive, second.step);
    // At full coloration the blend below gives o itself: the saturation is
    // only worked out while it is heard.
    double q = o;
    if (c < 1.0)
    {
        auto stage = [] (double w, double k) { return (1.0 - k) * w + saturate (k * w); };
        q = stage (stage (o, first.drive), second.drive) * kSaturationMakeUp;
        if (c > 0.0)
            q += (o - q) * c;
    }

    auto& transformer = transformers[(size_t) group];
    if (channel == 0)
        transformer.processLeft (q);
    else
        transformer.processRight (q);

    // The negated test also lets NaN in, which becomes 0; a plain q < -2.0 would miss it. With the
    // min below, the result stays within -2..2, infinities included.
    if (! (q >= -2.0))
        q = std::isnan (q) ? 0.0 : -2.0;
    return std::min (q, 2.0);
}

// Works in place on n host samples: the main channels hold the dry signal on entry and the
// finished output on return. hostMainMono and hostAuxMono must already hold the same n samples,
// and each sample pops one value from either ring.
void DelayEngine::outputStage (juce::AudioBuffer<double>& view, int n, int channels) noexcept
{
    const auto& p = params;
    const int32_t first = p.echoFirstChannel;
    const int32_t count = p.echoChannelCount;
    // The echo bus must start after the main channels, be at least as wide and fit in the buffer:
    // 2 main channels with first 2 and count 2 need 4 channels. The 64-bit sum cannot overflow.
    const bool echoPresent = first >= 0 && first >= channels && count >= channels && count > 0
                             && (int64_t) first + count <= view.getNumChannels();

    // Host-rate smoother targets.
    {
        using namespace tapers;
        const bool snap = p.settling;
        // Returns whether the raw value is new, which a first call counts as. The old state has to
        // be read before setTarget() changes it.
        auto set = [&] (int index, double raw, double position)
        {
            auto& s = smoothers[(size_t) index];
            const bool wasPrimed = s.primed;
            const double before = s.rawValue;
            s.setTarget (n, snap, raw, position);
            return ! wasPrimed || s.rawValue != before;
        };
        auto unitOf = [] (float x) { return std::isfinite (x) ? (double) x : 0.0; };
        set (smOutputMixIn, outputDryGain (unitOf (p.outMixIn)), unitOf (p.outMixIn));
        set (smOutputMixAux, outputDryGain (unitOf (p.outMixAux)), unitOf (p.outMixAux));
        const bool levelA = set (smOutputMixA, outputLevelGain (unitOf (p.outMixA)), unitOf (p.outMixA));
        const bool levelB = set (smOutputMixB, outputLevelGain (unitOf (p.outMixB)), unitOf (p.outMixB));
        set (smOutputMixMaster, outputMasterGain (unitOf (p.outMixMaster)), unitOf (p.outMixMaster));
        const double panA = std::isfinite (p.panA) ? (double) p.panA : 0.0;
        const double panB = std::isfinite (p.panB) ? (double) p.panB : 0.0;
        const bool movedA = set (smPanA, panA, bipolarPosition (panA));
        const bool movedB = set (smPanB, panB, bipolarPosition (panB));
        set (smDryIn, inputMixGain (unitOf (p.inMixIn)), unitOf (p.inMixIn));
        set (smDryAux, inputMixGain (unitOf (p.inMixAux)), unitOf (p.inMixAux));
        set (smDryMaster, inputMasterGain (unitOf (p.inMixMaster)), unitOf (p.inMixMaster));
        const int32_t coupling = couplingMode.load (std::memory_order_relaxed);
        // Both smoothers of a pair need their new targets before the coordinator runs. The mode is
        // read once, so in one piece at most one of the two pairs gets a true flag: the levels in
        // mode 0, the pans in mode 4.
        coordinators[coOutputLevels].process (smoothers[smOutputMixA], smoothers[smOutputMixB], levelA, levelB, coupling == 0);
        coordinators[coPan].process (smoothers[smPanA], smoothers[smPanB], movedA, movedB, coupling == 4);
    }

    double* left = channels > 0 ? view.getWritePointer (0) : nullptr;
    double* right = channels > 1 ? view.getWritePointer (1) : nullptr;
    double* echoLeftOut = echoPresent ? view.getWritePointer ((int) first) : nullptr;
    double* echoRightOut = echoPresent && count > 1 ? view.getWritePointer ((int) first + 1) : nullptr;

    const double sidechainTarget = p.sidechain ? 1.0 : 0.0;
    if (! sidechainFadeHostPrimed)
    {
        sidechainFadeHost = sidechainTarget;
        sidechainFadeHostPrimed = true;
    }
    const double echoTarget = p.outputsSeparate && echoPresent ? 1.0 : 0.0;
    if (! echoFadePrimed)
    {
        echoFade = echoTarget;
        echoFadePrimed = true;
    }
    const double phaseTargetIn = p.phaseIn ? 1.0 : 0.0;
    const double bypassTarget = p.delayBypass ? 1.0 : 0.0;
    const bool hardwareWanted = p.emulation != 1;
    const double step = hostRampIncrement;
    const bool stereo = channels >= 2;

    for (int k = 0; k < n; ++k)
    {
        // 1.-3. Phase, sidechain fade, gains.
        phaseRampIn = stepToward (phaseRampIn, phaseTargetIn, step);
        // Takes the gain from 1 through 0 to -1, so a phase switch dips through silence instead of
        // jumping; a ramp of 0.5 gives 0. Only the dry main input is turned, not aux or the
        // delays.
        const double phase = 1.0 - 2.0 * phaseRampIn;
        sidechainFadeHost = stepToward (sidechainFadeHost, sidechainTarget, step);

        const double gO = hostOnePoles[0].process (smoothers[smOutputMixIn].next());
        const double gX = hostOnePoles[1].process (smoothers[smOutputMixAux].next() * sidechainFadeHost);
        double rawA, rawB;
        coordinators[coOutputLevels].next (smoothers[smOutputMixA], smoothers[smOutputMixB], rawA, rawB);
        const double gA = hostOnePoles[2].process (rawA);
        const double gB = hostOnePoles[3].process (rawB);
        const double gM = hostOnePoles[4].process (smoothers[smOutputMixMaster].next());
        const double dryIn = hostOnePoles[5].process (smoothers[smDryIn].next());
        const double dryAux = hostOnePoles[6].process (smoothers[smDryAux].next() * sidechainFadeHost);
        const double dryMaster = hostOnePoles[7].process (smoothers[smDryMaster].next());
        double panA, panB;
        coordinators[coPan].next (smoothers[smPanA], smoothers[smPanB], panA, panB);
        double la = 1.0, ra = 1.0, lb = 1.0, rb = 1.0;
        if (stereo)
        {
            // One side stays at 1 while the other falls linearly: a pan of 0.5 gives left 0.5 and
            // right 1, and a pan of 0 gives 1 on both. A mono output keeps all four gains at 1.
            la = hostOnePoles[8].process (panA < -1.0 ? 1.0 : std::clamp (1.0 - panA, 0.0, 1.0));
            ra = hostOnePoles[9].process (panA < -1.0 ? 0.0 : std::clamp (1.0 + panA, 0.0, 1.0));
            lb = hostOnePoles[10].process (panB < -1.0 ? 1.0 : std::clamp (1.0 - panB, 0.0, 1.0));
            rb = hostOnePoles[11].process (panB < -1.0 ? 0.0 : std::clamp (1.0 + panB, 0.0, 1.0));
        }

        // 4. Bypass input mix.
        const double aux = hostAuxMono[(size_t) k];
        const double mix = (dryAux * aux + dryIn * hostMainMono[(size_t) k]) * dryMaster;
        const double mb = dcBypassMix.process (mix, dcPoleBypass);

        // 5.-6. Delay outputs, Hardware output noise.
        double yA = ringA.pop();
        double yB = ringB.pop();
        if (coloration > 0.0)
        {
            // Subtracting two draws cancels their common mean and centres the noise on 0. It goes
            // in ahead of the mute gains, so muting a delay silences its noise as well.
            yA += coloration * outputNoiseHostAmplitude * (outputNoiseHostA.nextDouble() - outputNoiseHostA.nextDouble());
            yB += coloration * outputNoiseHostAmplitude * (outputNoiseHostB.nextDouble() - outputNoiseHostB.nextDouble());
        }

        // 7.-9. Mute, echo and bypass fades.
        muteOutGainA = stepToward (muteOutGainA, p.muteOutA ? 0.0 : 1.0, step);
        muteOutGainB = stepToward (muteOutGainB, p.muteOutB ? 0.0 : 1.0, step);
        // The echo chain does not run while its bus is shut. This reset has to come before
        // echoFade leaves 0, or the bus would open with the filter and clipper states of its last
        // use.
        if (echoFade == 0.0 && echoTarget > 0.0)
        {
            for (size_t i = 4; i < 8; ++i)
                clippers[i].reset();
            dcEchoLeft.clear();
            dcEchoRight.clear();
            transformers[1].reset();
        }
        echoFade = stepToward (echoFade, echoTarget, step);
        bypassFade = stepToward (bypassFade, bypassTarget, step);
        const double e = echoFade, b = bypassFade;

        // 10. Mix.
        const double x0 = left != nullptr ? finiteOrZero (left[k]) : 0.0;
        const double x1 = right != nullptr ? finiteOrZero (right[k]) : 0.0;
        const double a = yA * gA * muteOutGainA;
        const double bb = yB * gB * muteOutGainB;
        const double keep = 1.0 - e;
        double mainLeft = gO * x0 * phase + gX * aux + la * a * keep + lb * bb * keep;
        mainLeft = dcMainLeft.process (mainLeft, dcPoleOutput);
        // With the delays in the main mix (e = 0), full bypass leaves only the bypass mix. With e
        // = 1 the weight keep * b is 0: the main output keeps its dry mix, and bypass fades out
        // the echo bus instead.
        mainLeft = (1.0 - keep * b) * mainLeft + keep * b * kBypassMixGain * mb;
        double mainRight = 0.0;
        if (stereo)
        {
            mainRight = gO * x1 * phase + gX * aux + ra * a * keep + rb * bb * keep;
            mainRight = dcMainRight.process (mainRight, dcPoleOutput);
            mainRight = (1.0 - keep * b) * mainRight + keep * b * kBypassMixGain * mb;
        }
        double echoLeft = 0.0, echoRight = 0.0;
        if (e > 0.0)
        {
            echoLeft = dcEchoLeft.process (la * a * e + lb * bb * e, dcPoleOutput) * (1.0 - b);
            if (stereo)
                echoRight = dcEchoRight.process (ra * a * e + rb * bb * e, dcPoleOutput) * (1.0 - b);
        }

        // 11. Overload detection.
        meterOverload (mainLeft, mainRight, echoLeft, echoRight);

        // 12. Coloration ramp.
        if (hardwareWanted && coloration == 0.0)
            for (auto& c : clippers)
                c.reset();
        coloration = stepToward (coloration, hardwareWanted ? 1.0 : 0.0, step);

        // 13. Main chain.
        if (left != nullptr)
            left[k] = outputChain (mainLeft, 0, 0, gM);
        if (right != nullptr)
            right[k] = outputChain (mainRight, 0, 1, gM);

        // 14. Echo bus.
        if (echoLeftOut != nullptr)
        {
            if (e > 0.0)
            {
                // With a mono main output and two echo channels, both receive this one result and
                // the chain runs once.
                const double outL = outputChain (echoLeft, 1, 0, gM);
                echoLeftOut[k] = outL;
                if (echoRightOut != nullptr)
                    echoRightOut[k] = stereo ? outputChain (echoRight, 1, 1, gM) : outL;
            }
            else
            {
                echoLeftOut[k] = 0.0;
                if (echoRightOut != nullptr)
                    echoRightOut[k] = 0.0;
            }
        }
    }
}
