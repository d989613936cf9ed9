// Meters and lamps: the overload lamp's hysteresis on negative excursions,
// the headroom figure and its full-scale count, the sidechain activity
// hysteresis, tap levels under DELAY BYPASS, and what reset() leaves. The
// followers are driven directly; the silent engine through process().

#include "EngineHoldSupport.h"

#include <gtest/gtest.h>

using namespace enginehold;

namespace
{
std::unique_ptr<Meters> makeMeters()
{
    auto meters = std::make_unique<Meters>();
    meters->prepare (32000.0, kRate);
    return meters;
}
} // namespace

TEST (EngineMeter, OverloadLampFollowsItsThresholds)
{
    struct Step
    {
        double peak;
        bool amber, red, amberSeen, redSeen;
    };
    // One lamp through a sequence of peaks; marks are cleared after each step.
    const Step steps[] {
        { 1.60, false, false, false, false },
        { 1.70, true, false, true, false }, // above 1.6399...: amber
        { 1.60, true, false, true, false }, // between the amber thresholds: stays
        { 1.90, true, true, true, true },   // above 1.84: red
        { 1.80, true, true, true, true },   // red holds down to 1.73
        { 1.72, true, false, true, false }, // red off below 1.73, amber stays
        { 1.55, true, false, true, false },
        { 1.54, false, false, false, false },             // below 1.54186423: all off
        { 1.8399999999999999, true, false, true, false }, // not above the red threshold
        { 1.8400000000000001, true, true, true, true },
    };
    OverloadLamp lamp;
    for (const auto& s : steps)
    {
        lamp.update (s.peak);
        EXPECT_EQ (lamp.amber, s.amber) << s.peak;
        EXPECT_EQ (lamp.red, s.red) << s.peak;
        EXPECT_EQ (lamp.amberSeen, s.amberSeen) << s.peak;
        EXPECT_EQ (lamp.redSeen, s.redSeen) << s.peak;
        lamp.amberSeen = lamp.redSeen = false;
    }
}

TEST (EngineMeter, OverloadCountsNegativeExcursionsOnly)
{
    auto meters = makeMeters();
    const auto& published = meters->publication();
    for (int i = 0; i < 100; ++i)
        meters->overload (1.7, 1.7, 1.7, 1.7); // positive only
    meters->publish (false, 0.0);
    EXPECT_EQ (published.overloadAmberCount.load(), 0);
    EXPECT_EQ (published.overloadAmber.load(), 0);

    meters->overload (0.0, -1.7, 0.0, 0.0);
    meters->publish (false, 0.0);
    EXPECT_EQ (published.overloadAmberCount.load(), 1);
    EXPECT_EQ (published.overloadAmber.load(), 1);
    EXPECT_EQ (published.overloadRedCount.load(), 0);

    // Amber is seen in every piece until the 47 ms release has brought the
    // peak below 1.54186423: ln(1.7 / 1.54186423) x 0.047 s = 4.6 ms.
    const int samplesToOff = (int) std::ceil (std::log (1.7 / 1.54186423) * 0.047 * kRate);
    int pieces = 0;
    for (int done = 0; done < samplesToOff + 200; done += 64, ++pieces)
    {
        for (int i = 0; i < 64; ++i)
            meters->overload (0.0, 0.0, 0.0, 0.0);
        meters->publish (false, 0.0);
    }
    EXPECT_EQ (published.overloadAmber.load(), 0);
    const int expectedSeen = 1 + (samplesToOff + 63) / 64;
    EXPECT_NEAR (published.overloadAmberCount.load(), expectedSeen, 1);

    meters->overload (0.0, 0.0, -1.9, 0.0); // the echo bus counts too
    meters->publish (false, 0.0);
    EXPECT_EQ (published.overloadRedCount.load(), 1);
}

TEST (EngineMeter, HeadroomAndFullScaleCount)
{
    auto meters = makeMeters();
    const auto& published = meters->publication();
    EXPECT_EQ (published.headroomDb.load(), -120.0f);

    meters->converterPeak (0.999);
    meters->publish (false, 0.0);
    EXPECT_EQ (published.headroomFullScaleCount.load(), 0);
    EXPECT_NEAR (published.headroomDb.load(), 20.0 * std::log10 (0.999), 1e-5);

    meters->converterPeak (1.0); // exactly full scale, one sample
    meters->converterPeak (0.5);
    meters->publish (false, 0.0);
    EXPECT_EQ (published.headroomFullScaleCount.load(), 1);
    meters->publish (false, 0.0);
    EXPECT_EQ (published.headroomFullScaleCount.load(), 1);

    // 100 ms release at 32000 Hz.
    for (int i = 0; i < 3200; ++i)
        meters->converterPeak (0.0);
    meters->publish (false, 0.0);
    EXPECT_NEAR (published.headroomDb.load(), 20.0 * std::log10 (std::exp (-3201.0 / 3200.0)), 1e-4);

    meters->reset();
    EXPECT_EQ (published.headroomDb.load(), -120.0f);
    EXPECT_EQ (published.headroomFullScaleCount.load(), 1); // counters are kept
}

TEST (EngineMeter, SilentModernEngineReadsMinus120)
{
    auto engine = makeEngine();
    engine->params.emulation = 1;
    run (*engine, 48000);
    EXPECT_EQ (engine->meters().headroomDb.load(), -120.0f);
    EXPECT_EQ (engine->meters().headroomFullScaleCount.load(), 0);
    EXPECT_EQ (engine->meters().overloadAmberCount.load(), 0);
}

TEST (EngineMeter, SidechainActivityHysteresis)
{
    auto meters = makeMeters();
    const auto& published = meters->publication();
    struct Step
    {
        double peak;
        bool active;
    };
    const Step steps[] { { 0.0007, false }, { 0.0011, true }, { 0.0007, true } };
    for (const auto& s : steps)
    {
        for (int i = 0; i < 200; ++i) // a steady level: the held peak equals it
            meters->sidechainPeak (s.peak, 512);
        EXPECT_EQ (published.sidechainActive.load(), s.active ? 1 : 0) << s.peak;
    }
    // Off once the 50 ms release has taken the peak below 5.01e-4.
    meters->sidechainPeak (0.0011, 512);
    int pieces = 0;
    while (published.sidechainActive.load() != 0 && pieces < 1000)
    {
        meters->sidechainPeak (0.0, 512);
        ++pieces;
    }
    const double expectedSamples = std::log (0.0011 / 5.01e-4) * 0.05 * kRate;
    EXPECT_NEAR (pieces * 512.0, expectedSamples, 512.0);
}

TEST (EngineMeter, TapLevelsReadZeroUnderDelayBypass)
{
    auto meters = makeMeters();
    const auto& published = meters->publication();
    meters->tapLevels (0.5, -0.25);
    meters->publish (false, 0.0);
    EXPECT_FLOAT_EQ (published.levelA.load(), 0.5f);
    EXPECT_FLOAT_EQ (published.levelB.load(), 0.25f);

    meters->publish (true, 0.0);
    EXPECT_EQ (published.levelA.load(), 0.0f);
    EXPECT_EQ (published.levelB.load(), 0.0f);
}
