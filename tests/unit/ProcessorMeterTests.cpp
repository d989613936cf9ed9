// Meters and lamps as the processor drives them. The published meter fields
// live in the engine and are not visible to a host, so these tests run the
// processor in-process, with its buses, parameters and audio core, and read
// what the engine publishes for the panel.

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct MeterRig
{
    PluginProcessor processor;
    juce::MidiBuffer midi;
    int64_t clock = 0;

    MeterRig()
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo(); // sidechain
        EXPECT_TRUE (processor.setBusesLayout (layout));
        set (q57::ids::emulation, 1.0f); // Modern: no converter noise
        processor.prepareToPlay (kRate, kBlock);
    }

    // What a VST3 wrapper does with a host's parameter change.
    void set (const juce::String& id, float normalised)
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
            {
                p->setValue (normalised);
                p->sendValueChangedMessageToListeners (normalised);
                return;
            }
        ADD_FAILURE() << id;
    }

    // Blocks of main input and sidechain signals (sample index -> value).
    void run (int64_t samples, const std::function<double (int64_t)>& main,
              const std::function<double (int64_t)>& side = {})
    {
        const int sideFirst = processor.getChannelIndexInProcessBlockBuffer (true, 1, 0);
        juce::AudioBuffer<double> buffer (std::max (4, sideFirst + 2), kBlock);
        for (int64_t done = 0; done < samples; done += kBlock)
        {
            const int n = (int) std::min<int64_t> (kBlock, samples - done);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            for (int i = 0; i < n; ++i)
            {
                const double x = main ? main (clock + i) : 0.0;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                const double s = side ? side (clock + i) : 0.0;
                buffer.setSample (sideFirst, i, s);
                buffer.setSample (sideFirst + 1, i, s);
            }
            processor.processBlock (buffer, midi);
            clock += n;
        }
    }

    DelayEngine& engine() { return processor.engine; }
};

std::function<double (int64_t)> noise (double amplitude)
{
    auto random = std::make_shared<juce::Random> (7);
    return [random, amplitude] (int64_t) { return (random->nextDouble() * 2.0 - 1.0) * amplitude; };
}

std::function<double (int64_t)> sine (double amplitude)
{
    return [amplitude] (int64_t t) { return amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) t / kRate); };
}

// A one-sample pulse of the given signed height every 4800 samples.
std::function<double (int64_t)> pulses (double height)
{
    return [height] (int64_t t) { return t % 4800 == 100 ? height : 0.0; };
}
} // namespace

TEST (ProcessorMeter, HeadroomReadsTheConverterPeak)
{
    MeterRig rig;
    rig.run (24000, {});
    EXPECT_EQ (rig.engine().meters().headroomDb.load(), -120.0f);
    const int32_t before = rig.engine().meters().headroomFullScaleCount.load();

    rig.run (24000, sine (0.05));
    const float moderate = rig.engine().meters().headroomDb.load();
    EXPECT_GT (moderate, -60.0f);
    EXPECT_LT (moderate, -6.0f);
    EXPECT_EQ (rig.engine().meters().headroomFullScaleCount.load(), before);

    // Driven past full scale (GAIN 20dB IN, the input fader up): the count
    // rises for the pieces that reached it, and the level reads 0 dB or more.
    rig.set (q57::ids::inGain, 1.0f);
    rig.set (q57::ids::inMixIn, 1.0f);
    rig.run (24000, sine (0.9));
    EXPECT_GE (rig.engine().meters().headroomDb.load(), -0.1f);
    const int32_t driven = rig.engine().meters().headroomFullScaleCount.load() - before;
    EXPECT_GT (driven, 10);
    EXPECT_LE (driven, 24000 / kBlock + 1);
}

TEST (ProcessorMeter, OverloadLampsOnNegativePeaksWithTheirThresholdRatio)
{
    // Pulses through the dry path only; the smallest pulse height that
    // lights amber and the smallest that lights red stand in the ratio of
    // their thresholds (1.84 / 1.6399...), whatever the dry gain is.
    auto lights = [] (double height, int32_t& amber, int32_t& red) {
        MeterRig rig;
        rig.set (q57::ids::outMixA, 0.0f);
        rig.set (q57::ids::outMixB, 0.0f);
        rig.set (q57::ids::outMixIn, 1.0f);
        rig.run (4800, {});
        const int32_t a0 = rig.engine().meters().overloadAmberCount.load(), r0 = rig.engine().meters().overloadRedCount.load();
        rig.run (4 * 4800, pulses (height));
        amber = rig.engine().meters().overloadAmberCount.load() - a0;
        red = rig.engine().meters().overloadRedCount.load() - r0;
    };

    // The smallest negative height that lights the lamp (red or amber),
    // found by bisection between a height that does not and one that does.
    auto smallest = [&lights] (bool red) {
        double lo = 0.01, hi = 10.0;
        for (int i = 0; i < 24; ++i)
        {
            const double mid = std::sqrt (lo * hi);
            int32_t amber = 0, redCount = 0;
            lights (-mid, amber, redCount);
            ((red ? redCount : amber) > 0 ? hi : lo) = mid;
        }
        return hi;
    };
    const double amberAt = smallest (false), redAt = smallest (true);
    ASSERT_GT (amberAt, 0.011);
    ASSERT_LT (redAt, 9.9);

    // The same heights upwards light nothing; downwards red comes with amber.
    int32_t amber = 0, red = 0;
    lights (redAt * 1.1, amber, red);
    EXPECT_EQ (amber, 0);
    EXPECT_EQ (red, 0);
    lights (-redAt * 1.01, amber, red);
    EXPECT_GT (amber, 0);
    EXPECT_GT (red, 0);
    lights (-amberAt * 1.01, amber, red);
    EXPECT_GT (amber, 0);
    EXPECT_EQ (red, 0);
    EXPECT_NEAR (redAt / amberAt, 1.8399999999999999 / 1.6399018399999998, 0.002);
}

TEST (ProcessorMeter, SidechainActivityHasItsHysteresis)
{
    MeterRig rig;
    rig.set (q57::ids::sidechain, 1.0f);
    auto active = [&rig] { return rig.engine().meters().sidechainActive.load() != 0; };

    rig.run (24000, {}, sine (0.0007));
    EXPECT_FALSE (active()) << "0.0007 does not switch it on";
    rig.run (4800, {}, sine (0.002));
    EXPECT_TRUE (active());
    rig.run (24000, {}, sine (0.0007));
    EXPECT_TRUE (active()) << "nor off";
    rig.run (24000, {}, {});
    EXPECT_FALSE (active());
}

TEST (ProcessorMeter, TapLevelsFollowTheDelayOutputsAfterMute)
{
    MeterRig rig;
    rig.run (48000, noise (0.3));
    const float a = rig.engine().meters().levelA.load(), b = rig.engine().meters().levelB.load();
    EXPECT_GT (a, 0.05f);
    EXPECT_LT (a, 2.0f);
    EXPECT_GT (b, 0.05f);

    // MUTE takes the delay outputs to 0 and the levels decay with them.
    rig.set (q57::ids::mute, 1.0f);
    rig.run (24000, noise (0.3));
    EXPECT_LT (rig.engine().meters().levelA.load(), 1e-4f);
    rig.set (q57::ids::mute, 0.0f);
    rig.run (24000, noise (0.3));
    EXPECT_GT (rig.engine().meters().levelA.load(), 0.05f);

    // DELAY BYPASS reads 0 at once.
    rig.set (q57::ids::delayBypass, 1.0f);
    rig.run (kBlock, noise (0.3));
    EXPECT_EQ (rig.engine().meters().levelA.load(), 0.0f);
    EXPECT_EQ (rig.engine().meters().levelB.load(), 0.0f);
}
