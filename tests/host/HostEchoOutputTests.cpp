// The output stage measured from outside: idle noise of both emulations,
// the Hardware ceiling after the master gain, DELAY BYPASS, MUTE A/B and the
// Echo bus with Outputs "Separate".

#include "host/HostEchoSupport.h"

#include <cstdio>

namespace
{
using namespace hostecho;
using Set = juce::AudioChannelSet;

// Idle noise with no input, per tap at full level, as RMS in dBFS.
TEST (HostEchoOutput, IdleNoiseOfBothEmulationsPerTap)
{
    struct Case
    {
        int emulation;
        double expectedDb;
    };
    for (double rate : { 48000.0, 96000.0 })
        for (const Case c : { Case { 0, -84.0 }, Case { 1, -96.0 } })
        {
            Rig rig;
            ASSERT_TRUE (rig.open (rate, c.emulation));
            rig.silence (1.0);
            const auto out = rig.silence (2.0);
            const double a = toDb (rmsIn (out.left, 0, out.left.size()));
            const double b = toDb (rmsIn (out.right, 0, out.right.size()));
            std::printf ("[ idle     ] %s at %.0f Hz: tap A %.1f dBFS, tap B %.1f dBFS\n",
                         c.emulation == 0 ? "Hardware" : "Modern", rate, a, b);
            EXPECT_NEAR (a, c.expectedDb, 3.0) << "emulation " << c.emulation << ", " << rate << " Hz, tap A";
            EXPECT_NEAR (b, c.expectedDb, 3.0) << "emulation " << c.emulation << ", " << rate << " Hz, tap B";
        }
}

// Hardware: the clipper after the master gain holds the output at its
// ceiling of 1.3736263736263736 however hot the dry path is driven (the
// output transformer after it adds about 1 % at low frequencies); Modern's
// soft clip goes above it.
TEST (HostEchoOutput, HardwarePostMasterCeilingHolds)
{
    constexpr double kCeiling = 1.3736263736263736;
    for (double rate : { 48000.0, 44100.0 })
        for (double hz : { 1000.0, 200.0 })
            for (int emulation : { 0, 1 })
            {
                Rig rig;
                ASSERT_TRUE (rig.open (rate, emulation));
                rig.set ("Output Mix In", 1.0f);
                rig.set ("Gain 20dB In", 1.0f);
                const auto out = rig.render (sine (hz, 0.5, rig.samples (500.0), rate));
                const size_t from = rig.samples (100.0);
                const double peak = std::max (peakIn (out.left, from, out.left.size()), peakIn (out.right, from, out.right.size()));
                if (emulation == 0)
                {
                    EXPECT_LE (peak, kCeiling * 1.02) << rate << " Hz, " << hz << " Hz sine";
                    EXPECT_GE (peak, kCeiling * 0.95) << rate << " Hz, " << hz << " Hz sine";
                }
                else
                {
                    EXPECT_GT (peak, kCeiling * 1.15) << "Modern, " << rate << " Hz, " << hz << " Hz sine";
                    EXPECT_LE (peak, 2.0);
                }
            }
}

//==============================================================================
// Renders with separate left and right inputs, keeping every output channel
// of the process buffer (main bus, then the Echo bus when enabled).
struct BusRender
{
    std::vector<std::vector<float>> main, echo;
};

BusRender renderBuses (Rig& rig, const std::vector<float>& left, const std::vector<float>& right)
{
    auto& p = *rig.plugin;
    const int total = (int) left.size();
    const int inFirst = p.firstChannelOf (true, 0), outFirst = p.firstChannelOf (false, 0);
    const int echoFirst = p.firstChannelOf (false, 1);
    const int mainChannels = p.instance().getBus (false, 0)->getNumberOfChannels();
    const int echoChannels = echoFirst >= 0 ? p.instance().getBus (false, 1)->getNumberOfChannels() : 0;
    const int inChannels = p.instance().getBus (true, 0)->getNumberOfChannels();
    BusRender r;
    r.main.assign ((size_t) mainChannels, std::vector<float> ((size_t) total));
    r.echo.assign ((size_t) echoChannels, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (p.processChannels(), rig.block);
    for (int start = 0; start < total; start += rig.block)
    {
        const int n = std::min (rig.block, total - start);
        buffer.setSize (p.processChannels(), n, false, false, true);
        buffer.clear();
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (inFirst, i, left[(size_t) (start + i)]);
            if (inChannels > 1)
                buffer.setSample (inFirst + 1, i, right[(size_t) (start + i)]);
        }
        juce::MidiBuffer midi;
        EXPECT_TRUE (p.process (buffer, midi));
        p.playHead().advance (n, rig.rate);
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
                r.main[(size_t) ch][(size_t) (start + i)] = buffer.getSample (outFirst + ch, i);
        for (int ch = 0; ch < echoChannels; ++ch)
            for (int i = 0; i < n; ++i)
                r.echo[(size_t) ch][(size_t) (start + i)] = buffer.getSample (echoFirst + ch, i);
    }
    return r;
}

std::vector<float> tones (double f1, double f2, double amplitude, size_t count, double rate, uint32_t seed)
{
    juce::Random random ((juce::int64) seed);
    std::vector<float> v (count);
    for (size_t i = 0; i < count; ++i)
        v[i] = (float) (amplitude * (std::sin (2.0 * kPi * f1 * (double) i / rate) + std::sin (2.0 * kPi * f2 * (double) i / rate))
                        + 0.3 * amplitude * (random.nextDouble() * 2.0 - 1.0));
    return v;
}

double relativeError (const std::vector<float>& got, const std::vector<double>& want, size_t from, size_t to)
{
    double e = 0.0, s = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        e += (got[i] - want[i]) * (got[i] - want[i]);
        s += want[i] * want[i];
    }
    return std::sqrt (e / std::max (s, 1e-30));
}

// DELAY BYPASS with Outputs combined: within 5 ms the main output is the
// mono input mix (INPUT MIX IN and MASTER), DC-blocked at 3.4 Hz, times
// 1.7741935483870968, with no echoes and no dry stereo image; through the
// Modern output chain at small levels that is x G x 50/91.
TEST (HostEchoOutput, DelayBypassGivesTheMonoInputMixWithinFiveMs)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        Rig rig;
        ASSERT_TRUE (rig.open (rate, 1));
        rig.set ("Output Mix In", 0.6f);
        rig.set ("Input Mix In", 0.9f);
        rig.set ("Delay A", stepNorm (stepOf (20)));
        rig.set ("Delay B", stepNorm (stepOf (31)));
        rig.set ("Recirculate A", 0.8f);

        const size_t before = rig.samples (400.0), after = rig.samples (300.0);
        const auto left = tones (300.0, 1130.0, 0.02, before + after, rate, 1);
        const auto right = tones (517.0, 2210.0, 0.02, before + after, rate, 2);
        std::vector<float> l1 (left.begin(), left.begin() + (long) before), r1 (right.begin(), right.begin() + (long) before);
        std::vector<float> l2 (left.begin() + (long) before, left.end()), r2 (right.begin() + (long) before, right.end());

        renderBuses (rig, l1, r1);
        rig.set ("Delay Bypass", 1.0f);
        const auto out = renderBuses (rig, l2, r2);

        // The expected output from the whole input, from the start (the DC blocker's history).
        const double inGain = faderGain (0.9, 4300.0, 1.0);
        const double masterGain = (25000.0 * faderTaper (0.487) + 680.0) / 4300.0;
        const double c = std::exp (-2.0 * kPi * 3.4 / rate);
        std::vector<double> want (after);
        double x1 = 0.0, y1 = 0.0;
        for (size_t i = 0; i < before + after; ++i)
        {
            const double x = (left[i] + right[i]) * 0.5 * inGain * masterGain;
            const double y = c * y1 + x - x1;
            x1 = x;
            y1 = y;
            if (i >= before)
                want[i - before] = y * 1.7741935483870968 * 50.0 / 91.0;
        }

        const size_t settled = rig.samples (5.0);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_LT (relativeError (out.main[ch], want, settled, after), 0.03) << rate << " Hz, channel " << ch;
            // Just after the change the echoes and the dry image are still there.
            EXPECT_GT (relativeError (out.main[ch], want, 0, rig.samples (1.0)), 0.1) << rate << " Hz, channel " << ch;
        }
    }
}

//==============================================================================
// MUTE A and MUTE B fade their tap's echoes out over 5 ms on the main bus
// and leave the dry signal and the other tap untouched.
TEST (HostEchoOutput, MuteOutputsSilenceOneTapAndLeaveTheRest)
{
    struct Case
    {
        const char* mute;
        const char* level;
        size_t channel;
    };
    for (double rate : { 48000.0, 44100.0 })
        for (const Case c : { Case { "Mute Output A", "Output Mix A", 0 }, Case { "Mute Output B", "Output Mix B", 1 } })
        {
            auto openRig = [&] (Rig& rig) {
                ASSERT_TRUE (rig.open (rate, 1));
                rig.set ("Output Mix In", 0.6f);
                rig.set ("Delay A", stepNorm (stepOf (20)));
                rig.set ("Delay B", stepNorm (stepOf (31)));
                rig.set ("Recirculate A", 0.7f);
                rig.set ("Recirculate B", 0.7f);
            };
            Rig reference, tapOff, muted;
            openRig (reference);
            openRig (tapOff);
            openRig (muted);
            tapOff.set (c.level, 0.0f);
            if (::testing::Test::HasFatalFailure())
                return;

            const size_t half = reference.samples (400.0);
            const auto in1 = tones (300.0, 1130.0, 0.02, half, rate, 3);
            const auto in2 = tones (300.0, 1130.0, 0.02, half, rate, 4);
            const auto ref1 = renderBuses (reference, in1, in1);
            const auto off1 = renderBuses (tapOff, in1, in1);
            const auto mut1 = renderBuses (muted, in1, in1);
            muted.set (c.mute, 1.0f);
            const auto ref2 = renderBuses (reference, in2, in2);
            const auto off2 = renderBuses (tapOff, in2, in2);
            const auto mut2 = renderBuses (muted, in2, in2);

            const size_t other = 1 - c.channel;
            for (size_t i = 0; i < half; ++i)
                ASSERT_EQ (mut1.main[c.channel][i], ref1.main[c.channel][i]) << "before the mute, sample " << i;
            const double level = peakIn (ref2.main[c.channel], 0, half);
            double echoLevel = 0.0; // the tap's share of that channel
            for (size_t i = 0; i < half; ++i)
                echoLevel = std::max (echoLevel, (double) std::abs (ref2.main[c.channel][i] - off2.main[c.channel][i]));
            ASSERT_GT (echoLevel, 0.1 * level) << c.mute;
            double residual = 0.0, otherDiff = 0.0;
            for (size_t i = muted.samples (5.0); i < half; ++i)
                residual = std::max (residual, (double) std::abs (mut2.main[c.channel][i] - off2.main[c.channel][i]));
            for (size_t i = 0; i < half; ++i)
                otherDiff = std::max (otherDiff, (double) std::abs (mut2.main[other][i] - ref2.main[other][i]));
            EXPECT_LT (residual, 0.01 * echoLevel) << c.mute << ", " << rate << " Hz: the muted tap after 5 ms";
            EXPECT_LT (otherDiff, 1e-6) << c.mute << ", " << rate << " Hz: the other tap";
            // The fade takes the 5 ms: half-way it is not yet silent.
            double midway = 0.0;
            for (size_t i = muted.samples (1.0); i < muted.samples (2.0); ++i)
                midway = std::max (midway, (double) std::abs (mut2.main[c.channel][i] - off2.main[c.channel][i]));
            EXPECT_GT (midway, 0.05 * echoLevel) << c.mute << ", " << rate << " Hz";
        }
}

//==============================================================================
// Outputs "Separate" with a stereo Echo bus: the echoes leave on the Echo
// bus, the main bus keeps the dry signal; DELAY BYPASS then mutes the Echo
// bus and leaves the main bus alone. With Outputs "Combined" the Echo bus
// is silent.
TEST (HostEchoOutput, EchoBusCarriesTheEchoesWithOutputsSeparate)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        auto openRig = [&] (Rig& rig, bool separate, bool echoes, bool dry) {
            ASSERT_TRUE (rig.open (rate, 1));
            ASSERT_TRUE (rig.plugin->setLayout (q57host::makeLayout (Set::stereo(), Set::stereo(), Set::stereo(), Set::disabled())));
            ASSERT_TRUE (rig.plugin->prepare (rate, rig.block));
            rig.set ("Outputs", separate ? 1.0f : 0.0f);
            rig.set ("Output Mix In", dry ? 0.6f : 0.0f);
            rig.set ("Output Mix A", echoes ? 1.0f : 0.0f);
            rig.set ("Output Mix B", echoes ? 1.0f : 0.0f);
            rig.set ("Delay A", stepNorm (stepOf (20)));
            rig.set ("Delay B", stepNorm (stepOf (31)));
            rig.set ("Recirculate A", 0.7f);
        };
        Rig separate, combinedEchoes, combinedDry;
        openRig (separate, true, true, true);
        openRig (combinedEchoes, false, true, false);
        openRig (combinedDry, false, false, true);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_GE (separate.plugin->firstChannelOf (false, 1), 0);

        const size_t length = separate.samples (500.0);
        const auto inL = tones (300.0, 1130.0, 0.02, length, rate, 5);
        const auto inR = tones (517.0, 2210.0, 0.02, length, rate, 6);
        const auto s = renderBuses (separate, inL, inR);
        const auto e = renderBuses (combinedEchoes, inL, inR);
        const auto d = renderBuses (combinedDry, inL, inR);

        ASSERT_EQ (s.echo.size(), 2u);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double echoPeak = peakIn (e.main[ch], 0, length);
            ASSERT_GT (echoPeak, 0.005);
            double echoDiff = 0.0, mainDiff = 0.0;
            for (size_t i = 0; i < length; ++i)
            {
                echoDiff = std::max (echoDiff, (double) std::abs (s.echo[ch][i] - e.main[ch][i]));
                mainDiff = std::max (mainDiff, (double) std::abs (s.main[ch][i] - d.main[ch][i]));
            }
            EXPECT_LT (echoDiff, 1e-3 * echoPeak) << rate << " Hz, echo channel " << ch;
            EXPECT_LT (mainDiff, 1e-3 * peakIn (d.main[ch], 0, length)) << rate << " Hz, main channel " << ch;
            EXPECT_EQ (peakIn (e.echo[ch], 0, length), 0.0) << "combined: the Echo bus is silent";
        }

        // DELAY BYPASS: the Echo bus fades out within 5 ms; the main bus keeps the dry signal.
        separate.set ("Delay Bypass", 1.0f);
        const auto in2 = tones (300.0, 1130.0, 0.02, length, rate, 7);
        const auto s2 = renderBuses (separate, in2, in2);
        const auto d2 = renderBuses (combinedDry, in2, in2);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_LT (peakIn (s2.echo[ch], separate.samples (5.0), length), 1e-4) << rate << " Hz, echo channel " << ch;
            double mainDiff = 0.0;
            for (size_t i = 0; i < length; ++i)
                mainDiff = std::max (mainDiff, (double) std::abs (s2.main[ch][i] - d2.main[ch][i]));
            EXPECT_LT (mainDiff, 1e-3 * peakIn (d2.main[ch], 0, length)) << rate << " Hz, main channel " << ch;
        }
    }
}
} // namespace
