// The engine's sound against reference renders: a table of settings (both
// emulations, every routing, 1X to 8X, the VCO, hold and its loop, the pad,
// the echo bus, 44.1, 48 and 96 kHz) rendered from a fixed signal, each
// output channel compared with fingerprints taken from the engine before its
// inner loops were reworked for speed (EngineReferenceRenders.h).
//
// A fingerprint is 32 samples spread over the render and the RMS level of
// eight equal segments. Where a faster loop keeps the arithmetic (everything
// up to the converters and the delay memories at 48 and 96 kHz, the noise
// and dither draws, the clippers, the output mix), the render is the same to
// the bit; where it changes the order of the arithmetic (the resamplers'
// precomputed phase kernels at 44.1 kHz and on the way out, the transformer's
// curve in Horner form and its reciprocals), results differ by about 1e-12,
// far below anything audible. The tolerance is therefore 1e-6 absolute,
// -120 dBFS: a level change of 0.001 dB at -60 dBFS, one converter step
// (1/512 or 1/1024 of full scale), a noise or dither sequence that is not
// the same after a reset, a shifted echo or a wrong filter all exceed it.
//
// With Q57_PRINT_REFERENCE_RENDERS=1 each case prints its entry of the table
// in EngineReferenceRenders.h instead of comparing (run the binary with
// --gtest_filter='Cases/EngineReferenceRender.*' for the entries in order).

#include "EngineHoldSupport.h"
#include "EngineReferenceRenders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{
constexpr double kTolerance = 1e-6; // -120 dBFS

struct RenderCase
{
    const char* name;
    double rate;
    double seconds;
    // Settings before the first block, and a change at a given block.
    std::function<void (EngineParams&)> setup;
    int changeAtBlock = -1;
    std::function<void (DelayEngine&)> change {};
};

// Decaying bursts of a sine and of noise (a fixed generator), different on
// the two channels, over the first 40 % of the render; silence after it, so
// the echoes and their feedback stand alone.
double testSignal (int channel, int64_t i, double rate, int64_t length, uint32_t& noise)
{
    if (i >= length * 2 / 5)
        return 0.0;
    noise = noise * 1664525u + 1013904223u;
    const double white = ((double) (noise >> 8) / 16777216.0 - 0.5);
    const double t = (double) i / rate;
    const double burst = std::fmod (t, 0.05);
    const double envelope = std::exp (-burst * 60.0);
    const double tone = std::sin (2.0 * 3.141592653589793 * (channel == 0 ? 440.0 : 660.0) * t);
    return envelope * (0.6 * tone + 0.5 * white);
}

struct Render
{
    std::vector<std::vector<double>> channels;
};

Render render (const RenderCase& c)
{
    constexpr int kBlock = 512;
    constexpr int kChannels = 4;
    auto engine = enginehold::makeEngine (c.rate, kBlock);
    auto& p = engine->params;
    p.echoFirstChannel = 2;
    p.echoChannelCount = 2;
    c.setup (p);
    engine->reset();

    const auto length = (int64_t) (c.seconds * c.rate);
    Render out;
    out.channels.assign (kChannels, {});
    juce::AudioBuffer<double> buffer (kChannels, kBlock);
    uint32_t noise[2] { 57u, 5757u };
    int block = 0;
    for (int64_t done = 0; done < length; done += kBlock, ++block)
    {
        if (block == c.changeAtBlock && c.change)
            c.change (*engine);
        const int n = (int) std::min<int64_t> (kBlock, length - done);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, testSignal (ch, done + i, c.rate, length, noise[ch]));
        engine->process (buffer, nullptr, nullptr, n, 2);
        p.trigger = false;
        for (int ch = 0; ch < kChannels; ++ch)
            for (int i = 0; i < n; ++i)
                out.channels[(size_t) ch].push_back (buffer.getSample (ch, i));
        if (p.hostPlaying)
            p.ppqPosition += n / c.rate * p.bpm / 60.0;
    }
    return out;
}

referencerenders::Fingerprint fingerprintOf (const std::vector<double>& x)
{
    referencerenders::Fingerprint f {};
    const auto n = (int64_t) x.size();
    for (int k = 0; k < referencerenders::kSamples; ++k)
        f.samples[(size_t) k] = x[(size_t) ((n - 1) * (2 * k + 1) / (2 * referencerenders::kSamples))];
    for (int s = 0; s < referencerenders::kSegments; ++s)
    {
        const int64_t from = n * s / referencerenders::kSegments, to = n * (s + 1) / referencerenders::kSegments;
        double sum = 0.0;
        for (int64_t i = from; i < to; ++i)
            sum += x[(size_t) i] * x[(size_t) i];
        f.segmentRms[(size_t) s] = std::sqrt (sum / (double) std::max<int64_t> (1, to - from));
    }
    return f;
}

// Pad sample: half a second of a decaying 300 Hz tone, posted as a loaded loop.
void postPadSample (DelayEngine& e)
{
    std::vector<float> loop (16000);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = (float) (0.7 * std::exp (-(double) i / 6000.0) * std::sin (2.0 * 3.141592653589793 * 300.0 * (double) i / 32000.0));
    e.loopHandOver.mailbox.post (loop.data(), (int) loop.size(), (int) loop.size(), 0, 1);
}

std::vector<RenderCase> cases()
{
    auto shortDelays = [] (EngineParams& p) {
        p.delayAStep = 40;
        p.delayBStep = 52;
        p.recircA = 0.6f;
        p.recircB = 0.55f;
    };
    std::vector<RenderCase> list;
    list.push_back ({ "Defaults48k", 48000.0, 0.45, [] (EngineParams&) {} });
    list.push_back ({ "Defaults44k", 44100.0, 0.45, [] (EngineParams&) {} });
    list.push_back ({ "Defaults96k", 96000.0, 0.45, [] (EngineParams&) {} });
    // Every routing in Hardware, three of them in Modern too.
    static const char* names[6][2] { { "ClassicHardware", "ClassicModern" }, { "ReverbHardware", nullptr }, { "ParallelHardware", nullptr }, { "SeriesHardware", "SeriesModern" }, { "PingPongHardware", nullptr }, { "CrissXHardware", "CrissXModern" } };
    for (int algorithm = 0; algorithm < 6; ++algorithm)
        for (int emulation = 0; emulation < 2; ++emulation)
            if (names[algorithm][emulation] != nullptr)
                list.push_back ({ names[algorithm][emulation], 48000.0, 0.3, [=] (EngineParams& p) {
                                     shortDelays (p);
                                     p.algorithm = algorithm;
                                     p.emulation = emulation;
                                 } });
    for (int multiply : { 2, 4, 8 })
        list.push_back ({ multiply == 2 ? "Multiply2x44k" : multiply == 4 ? "Multiply4x44k"
                                                                          : "Multiply8x44k",
                          44100.0, 0.3,
                          [=] (EngineParams& p) {
                              shortDelays (p);
                              p.multiplyFactor = multiply;
                          } });
    // The VCO: emulation, routing, multiply, then depth, shape and rate.
    struct VcoCase
    {
        const char* name;
        double rate;
        int emulation, algorithm, multiply;
        float depth;
        int shape;
        float hz;
        bool separate;
    };
    const VcoCase vcoCases[] { { "ModernVcoReverb48k", 48000.0, 1, 1, 1, 1.0f, 3, 5.0f, false },
                               { "HardwareVcoEchoBus96k", 96000.0, 0, 5, 8, 1.0f, 1, 7.0f, true },
                               { "HardwareVcoSquare44k", 44100.0, 0, 0, 2, 0.6f, 2, 3.0f, false },
                               { "ModernRampSeries96k", 96000.0, 1, 3, 1, 0.8f, 0, 2.0f, false } };
    for (const auto& v : vcoCases)
        list.push_back ({ v.name, v.rate, 0.3, [=] (EngineParams& p) {
                             shortDelays (p);
                             p.emulation = v.emulation;
                             p.algorithm = v.algorithm;
                             p.multiplyFactor = v.multiply;
                             p.lfoDepth = v.depth;
                             p.lfoShape = v.shape;
                             p.lfoRate = v.hz;
                             p.outputsSeparate = v.separate;
                         } });
    list.push_back ({ "HoldLoop48k", 48000.0, 0.4, [=] (EngineParams& p) { shortDelays (p); }, 16, [] (DelayEngine& e) {
                         e.params.hold = true;
                         e.params.pitch = 5.0f;
                         e.params.glideTimeMs = 150.0f; } });
    list.push_back ({ "PadModern48k", 48000.0, 0.3, [=] (EngineParams& p) {
                         shortDelays (p);
                         p.emulation = 1;
                         p.triggerFx = true; },
                      2, [] (DelayEngine& e) {
                          postPadSample (e);
                          e.params.trigger = true; } });
    list.push_back ({ "PadHardwareSolo96k", 96000.0, 0.3, [=] (EngineParams& p) {
                         shortDelays (p);
                         p.triggerMode = 1;
                         p.pitch = -7.0f;
                         p.snapMode = true; },
                      2, [] (DelayEngine& e) {
                          postPadSample (e);
                          e.params.trigger = true; } });
    list.push_back ({ "ColourSwitchBypass48k", 48000.0, 0.3, [=] (EngineParams& p) { shortDelays (p); }, 12, [] (DelayEngine& e) {
                         e.params.emulation = 1;
                         e.params.outMixMaster = 1.0f;
                         e.params.phaseA = true;
                         e.params.panA = -0.5f;
                         e.params.delayBypass = true; } });
    return list;
}

// One entry of the table in EngineReferenceRenders.h.
void printEntry (const std::string& name, const Render& r)
{
    std::printf ("    { \"%s\", {\n", name.c_str());
    for (const auto& ch : r.channels)
    {
        const auto f = fingerprintOf (ch);
        std::printf ("        { {");
        for (double v : f.samples)
            std::printf (" %.17g,", v);
        std::printf (" }, {");
        for (double v : f.segmentRms)
            std::printf (" %.17g,", v);
        std::printf (" } },\n");
    }
    std::printf ("    } },\n");
}
} // namespace

// One case per test, so that a parallel run (and a sanitizer build) takes
// them side by side.
class EngineReferenceRender : public ::testing::TestWithParam<int>
{
};

TEST_P (EngineReferenceRender, SoundsAsBeforeTheRework)
{
    const auto list = cases();
    ASSERT_EQ (std::size (referencerenders::kCases), list.size());
    const auto index = (size_t) GetParam();
    const auto& reference = referencerenders::kCases[index];
    ASSERT_EQ (std::string (reference.name), list[index].name);
    const auto r = render (list[index]);
    if (std::getenv ("Q57_PRINT_REFERENCE_RENDERS") != nullptr)
    {
        printEntry (list[index].name, r);
        GTEST_SKIP() << "reference entry printed";
    }

    double largest = 0.0;
    for (size_t ch = 0; ch < r.channels.size(); ++ch)
    {
        const auto f = fingerprintOf (r.channels[ch]);
        const auto& expected = reference.channels[ch];
        double worst = 0.0, level = 0.0;
        for (size_t k = 0; k < f.samples.size(); ++k)
            worst = std::max (worst, std::abs (f.samples[k] - expected.samples[k]));
        for (size_t s = 0; s < f.segmentRms.size(); ++s)
        {
            worst = std::max (worst, std::abs (f.segmentRms[s] - expected.segmentRms[s]));
            level = std::max (level, expected.segmentRms[s]);
        }
        EXPECT_LE (worst, kTolerance) << "channel " << ch;
        largest = std::max (largest, worst);
        // The render is not silence where the reference is not.
        if (level > 1e-3)
        {
            EXPECT_GT (*std::max_element (f.segmentRms.begin(), f.segmentRms.end()), 0.5 * level) << "channel " << ch;
        }
    }
    RecordProperty ("largestDifference", std::to_string (largest));
    std::printf ("largest difference from the reference: %.3g\n", largest);
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineReferenceRender, ::testing::Range (0, (int) std::size (referencerenders::kCases)),
                          [] (const ::testing::TestParamInfo<int>& param) { return std::string (referencerenders::kCases[param.param].name); });
