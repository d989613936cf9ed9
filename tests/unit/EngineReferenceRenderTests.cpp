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
#include "engine/WidePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

//==============================================================================
// The wide table: settings across the whole panel (both emulations, every
// routing at 44.1, 48 and 96 kHz, 1X to 8X, both memory sizes, the VCO's
// shapes and its sync, delay sync, hold with reverse, trims and pitch, the
// pad, mute, Delay Bypass, the phase and gain switches, the sidechain, the
// echo bus, odd and changing block lengths, automation within the render,
// loud and silent inputs), each channel compared with figures frozen from the
// engine at 120a21a (EngineReferenceRenders.h, table::kCases).
//
// The figures of a channel, over eight equal segments: the RMS level, the
// projection onto a fixed +-1 sequence (sum of x * r over the segment's
// length) and one sample; and a hash of the whole output rounded to float32,
// as the plug-in hands it out. Each figure moves by no more than the largest
// difference of a sample within its segment, so a segment's figures are held
// to the per-sample tolerance there: one float32 step at full scale (2^-22)
// where the reference segment is louder than 2^-10, and 1e-9 of the
// segment's level (or of the sample, where it is larger) where it is
// quieter; silence stays exact silence. The
// hash only tells whether the render is also the same to the float32 bit;
// it is reported, not required.
namespace
{
constexpr double kFullScaleStep = 1.0 / 4194304.0; // 2^-22, one float32 step at full scale
constexpr double kQuietRelative = 1e-9;
constexpr double kQuietBelow = 1.0 / 1024.0;

// The tolerance of a figure of a segment at the given reference level; a
// sample's own size counts where it is larger than the level.
double figureTolerance (double referenceLevel, double referenceValue = 0.0)
{
    return referenceLevel >= kQuietBelow ? kFullScaleStep : kQuietRelative * std::max (referenceLevel, std::abs (referenceValue));
}

struct TableCase
{
    std::string name;
    double rate = 48000.0;
    double seconds = 0.3;
    double inputGain = 1.0; // 0: a silent input
    bool sidechain = false;
    int maximumBlock = 512;
    std::vector<int> blockLengths { 512 }; // cycled
    std::function<void (EngineParams&)> setup {};
    // Called before every block with its index: changes and automation.
    std::function<void (DelayEngine&, int)> perBlock {};
};

uint32_t projectionSign (size_t i)
{
    auto x = (uint32_t) i * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return x & 1u;
}

referencerenders::table::Channel tableFigures (const std::vector<double>& x)
{
    using referencerenders::table::kSegments;
    referencerenders::table::Channel f {};
    uint64_t hash = 1469598103934665603ull;
    for (double v : x)
    {
        const float narrow = (float) v;
        uint32_t bits;
        std::memcpy (&bits, &narrow, sizeof (bits));
        hash = (hash ^ bits) * 1099511628211ull;
    }
    f.float32Hash = hash;
    const auto n = x.size();
    for (size_t s = 0; s < (size_t) kSegments; ++s)
    {
        const size_t from = n * s / kSegments, to = n * (s + 1) / kSegments;
        double energy = 0.0, projection = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            energy += x[i] * x[i];
            projection += projectionSign (i) != 0 ? x[i] : -x[i];
        }
        const auto length = (double) std::max<size_t> (1, to - from);
        f.rms[s] = std::sqrt (energy / length);
        f.projection[s] = projection / length;
        f.sample[s] = to > from ? x[from + (to - from) * 3 / 4] : 0.0;
    }
    return f;
}

Render renderTableCase (const TableCase& c)
{
    constexpr int kChannels = 4;
    auto engine = enginehold::makeEngine (c.rate, c.maximumBlock);
    auto& p = engine->params;
    p.echoFirstChannel = 2;
    p.echoChannelCount = 2;
    p.bpm = 120.0;
    if (c.setup)
        c.setup (p);
    engine->reset();

    const auto length = (int64_t) (c.seconds * c.rate);
    Render out;
    out.channels.assign (kChannels, std::vector<double> ((size_t) length));
    juce::AudioBuffer<double> buffer (kChannels, c.maximumBlock);
    std::vector<double> aux[2] { std::vector<double> ((size_t) c.maximumBlock), std::vector<double> ((size_t) c.maximumBlock) };
    uint32_t noise[4] { 57u, 5757u, 99u, 1234u };
    int block = 0;
    for (int64_t done = 0; done < length; ++block)
    {
        if (c.perBlock)
            c.perBlock (*engine, block);
        const int wanted = c.blockLengths[(size_t) block % c.blockLengths.size()];
        const int n = (int) std::min<int64_t> (wanted, length - done);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (ch, i, c.inputGain * testSignal (ch, done + i, c.rate, length, noise[ch]));
                // The sidechain: the other channel's tone, a fifth lower.
                aux[ch][(size_t) i] = 0.8 * c.inputGain * testSignal (1 - ch, done + i + 333, c.rate * 1.5, length, noise[2 + ch]);
            }
        engine->process (buffer, c.sidechain ? aux[0].data() : nullptr, c.sidechain ? aux[1].data() : nullptr, n, 2);
        p.trigger = false;
        for (int ch = 0; ch < kChannels; ++ch)
            for (int i = 0; i < n; ++i)
                out.channels[(size_t) ch][(size_t) (done + i)] = buffer.getSample (ch, i);
        if (p.hostPlaying)
            p.ppqPosition += n / c.rate * p.bpm / 60.0;
        done += n;
    }
    return out;
}

std::vector<TableCase> tableCases()
{
    const auto shortDelays = [] (EngineParams& p) {
        p.delayAStep = 40;
        p.delayBStep = 52;
        p.recircA = 0.6f;
        p.recircB = 0.55f;
    };
    const char* emulations[2] { "Hardware", "Modern" };
    const char* routings[6] { "Classic", "Reverb", "Parallel", "Series", "PingPong", "CrissX" };
    const char* shapes[4] { "Ramp", "Triangle", "Square", "Sine" };
    const std::pair<double, const char*> rates[3] { { 44100.0, "44k" }, { 48000.0, "48k" }, { 96000.0, "96k" } };
    std::vector<TableCase> list;
    const auto add = [&list] (std::string name, std::function<void (TableCase&)> shape) {
        TableCase c;
        c.name = std::move (name);
        shape (c);
        list.push_back (std::move (c));
    };

    // Every routing in both emulations at every rate (36).
    for (const auto& [rate, rateName] : rates)
        for (int e = 0; e < 2; ++e)
            for (int a = 0; a < 6; ++a)
                add (std::string (routings[a]) + emulations[e] + rateName, [=] (TableCase& c) {
                    c.rate = rate;
                    c.setup = [=] (EngineParams& p) {
                        shortDelays (p);
                        p.emulation = e;
                        p.algorithm = a;
                    };
                });

    // Defaults at every rate in both emulations, long enough for the first echo (6).
    for (const auto& [rate, rateName] : rates)
        for (int e = 0; e < 2; ++e)
            add (std::string ("Defaults") + emulations[e] + rateName, [=] (TableCase& c) {
                c.rate = rate;
                c.seconds = 0.45;
                c.setup = [=] (EngineParams& p) { p.emulation = e; };
            });

    // 1X to 8X with both memory sizes (16).
    for (int m : { 1, 2, 4, 8 })
        for (int ram = 0; ram < 2; ++ram)
            for (int e = 0; e < 2; ++e)
                add ("Multiply" + std::to_string (m) + "xRam" + (ram == 0 ? "256" : "2048") + emulations[e], [=] (TableCase& c) {
                    c.rate = e == 0 ? 48000.0 : 44100.0;
                    c.seconds = ram == 1 ? 0.5 : 0.3;
                    c.setup = [=] (EngineParams& p) {
                        p.multiplyFactor = m;
                        p.ramChoice = ram;
                        p.emulation = e;
                        p.algorithm = ram == 0 ? 3 : 4;
                        p.delayAStep = ram == 0 ? 30 : 20;
                        p.delayBStep = ram == 0 ? 45 : 25;
                        p.recircA = 0.5f;
                        p.recircB = 0.5f;
                    };
                });

    // The VCO's four shapes in both emulations, full depth (8), then its sync to
    // the host's tempo and an echo-bus case (2).
    for (int shape = 0; shape < 4; ++shape)
        for (int e = 0; e < 2; ++e)
            add (std::string ("Vco") + shapes[shape] + emulations[e], [=] (TableCase& c) {
                c.rate = shape % 2 == 0 ? 48000.0 : 96000.0;
                c.setup = [=] (EngineParams& p) {
                    shortDelays (p);
                    p.emulation = e;
                    p.algorithm = (shape + e) % 6;
                    p.multiplyFactor = 1 << shape;
                    p.lfoDepth = 1.0f;
                    p.lfoShape = shape;
                    p.lfoRate = 3.0f + (float) shape;
                };
            });
    add ("VcoSyncedToHost", [=] (TableCase& c) {
        c.setup = [=] (EngineParams& p) {
            shortDelays (p);
            p.lfoDepth = 0.7f;
            p.lfoShape = 1;
            p.lfoSync = true;
            p.lfoRateNormalised = 0.6f;
            p.hostPlaying = true;
            p.bpm = 132.0;
        };
    });
    add ("VcoEchoBusModern96k", [=] (TableCase& c) {
        c.rate = 96000.0;
        c.setup = [=] (EngineParams& p) {
            shortDelays (p);
            p.emulation = 1;
            p.algorithm = 5;
            p.lfoDepth = 1.0f;
            p.lfoShape = 3;
            p.lfoRate = 6.0f;
            p.outputsSeparate = true;
        };
    });

    // Delay sync with the host playing, in both emulations (2).
    for (int e = 0; e < 2; ++e)
        add (std::string ("DelaySync") + emulations[e], [=] (TableCase& c) {
            c.seconds = 0.5;
            c.setup = [=] (EngineParams& p) {
                p.recircA = 0.5f;
                p.delaySync = true;
                p.delayAStep = 10;
                p.delayBStep = 14;
                p.hostPlaying = true;
                p.bpm = 140.0;
                p.emulation = e;
            };
        });

    // Hold: plain, with pitch and glide, reverse, trims, the cut, grid lock (8).
    struct HoldCase
    {
        const char* name;
        int emulation;
        float pitch;
        bool reverse, cut;
        float trimStart, trimEnd;
        bool gridLock;
    };
    const HoldCase holds[] { { "HoldHardware", 0, 0.0f, false, false, 0.0f, 1.0f, false },
                             { "HoldModern", 1, 0.0f, false, false, 0.0f, 1.0f, false },
                             { "HoldPitchUpGlide", 0, 5.0f, false, false, 0.0f, 1.0f, false },
                             { "HoldPitchDownModern", 1, -7.5f, false, false, 0.0f, 1.0f, false },
                             { "HoldReverse", 0, 0.0f, true, false, 0.0f, 1.0f, false },
                             { "HoldReversePitchTrim", 1, 3.0f, true, false, 0.2f, 0.7f, false },
                             { "HoldCutTrim", 0, 0.0f, false, true, 0.1f, 0.9f, false },
                             { "HoldGridLocked", 0, 0.0f, false, false, 0.0f, 1.0f, true } };
    for (const auto& h : holds)
        add (h.name, [=] (TableCase& c) {
            c.seconds = 0.45;
            c.setup = [=] (EngineParams& p) {
                shortDelays (p);
                p.emulation = h.emulation;
                p.glideTimeMs = 120.0f;
                p.gridLockHold = h.gridLock;
                p.hostPlaying = h.gridLock;
            };
            c.perBlock = [=] (DelayEngine& engine, int block) {
                auto& p = engine.params;
                if (block == 14)
                {
                    p.hold = true;
                    p.reverse = h.reverse;
                    p.holdCut = h.cut;
                    p.trimStart = h.trimStart;
                    p.trimEnd = h.trimEnd;
                }
                if (block == 18)
                    p.pitch = h.pitch;
                if (block == 36)
                    p.hold = false;
            };
        });

    // The pad: layer and solo, through the effect or not, pitch, snap, gain (6).
    struct PadCase
    {
        const char* name;
        double rate;
        int emulation, mode;
        bool fx, snap;
        float pitch, gain;
    };
    const PadCase pads[] { { "PadLayerHardware", 48000.0, 0, 0, false, false, 0.0f, 0.0f },
                           { "PadLayerFxModern", 48000.0, 1, 0, true, false, 0.0f, 6.0f },
                           { "PadSoloPitchSnap96k", 96000.0, 0, 1, false, true, -7.0f, 0.0f },
                           { "PadSoloFxPitch44k", 44100.0, 1, 1, true, false, 4.3f, -6.0f },
                           { "PadLayerLoudGain", 48000.0, 0, 0, true, false, 12.0f, 12.0f },
                           { "PadRetriggered", 48000.0, 0, 1, false, false, 0.0f, 0.0f } };
    for (const auto& pad : pads)
        add (pad.name, [=] (TableCase& c) {
            c.rate = pad.rate;
            c.setup = [=] (EngineParams& p) {
                shortDelays (p);
                p.emulation = pad.emulation;
                p.triggerMode = pad.mode;
                p.triggerFx = pad.fx;
                p.snapMode = pad.snap;
                p.pitch = pad.snap ? std::round (pad.pitch) : pad.pitch;
                p.triggerGain = pad.gain;
            };
            const bool again = std::string (pad.name) == "PadRetriggered";
            c.perBlock = [=] (DelayEngine& engine, int block) {
                if (block == 2)
                    postPadSample (engine);
                if (block == 2 || (again && (block == 9 || block == 13)))
                    engine.params.trigger = true;
            };
        });

    // Mute, the tap mutes, Delay Bypass (with and without clearing) in both
    // emulations, switched on and off within the render (10).
    struct SwitchCase
    {
        const char* name;
        bool EngineParams::*field;
        bool clear;
    };
    const SwitchCase switches[] { { "Mute", &EngineParams::mute, false },
                                  { "MuteOutA", &EngineParams::muteOutA, false },
                                  { "MuteOutB", &EngineParams::muteOutB, false },
                                  { "DelayBypass", &EngineParams::delayBypass, false },
                                  { "DelayBypassClear", &EngineParams::delayBypass, true } };
    for (const auto& s : switches)
        for (int e = 0; e < 2; ++e)
            add (std::string (s.name) + emulations[e], [=] (TableCase& c) {
                c.seconds = 0.4;
                c.setup = [=] (EngineParams& p) {
                    shortDelays (p);
                    p.emulation = e;
                    p.algorithm = 2 + e;
                };
                c.perBlock = [=] (DelayEngine& engine, int block) {
                    auto& p = engine.params;
                    p.*s.field = block >= 8 && block < 24;
                    p.delayBypassClear = s.clear && block == 8;
                };
            });

    // Phase switches, pans and the output mix (3).
    add ("PhasesAndPans", [=] (TableCase& c) {
        c.setup = [=] (EngineParams& p) {
            shortDelays (p);
            p.phaseIn = true;
            p.phaseA = true;
            p.panA = -0.7f;
            p.panB = 0.4f;
            p.outMixMaster = 0.8f;
        };
    });
    add ("PhaseBModernCrissX", [=] (TableCase& c) {
        c.setup = [=] (EngineParams& p) {
            shortDelays (p);
            p.emulation = 1;
            p.algorithm = 5;
            p.phaseB = true;
            p.outMixIn = 0.0f;
            p.outMixA = 1.0f;
        };
    });
    add ("EchoBusSeparate48k", [=] (TableCase& c) {
        c.setup = [=] (EngineParams& p) {
            shortDelays (p);
            p.algorithm = 4;
            p.outputsSeparate = true;
        };
    });

    // The gain switches and the sidechain, loud and quiet (6).
    for (int e = 0; e < 2; ++e)
    {
        add (std::string ("InputGain20") + emulations[e], [=] (TableCase& c) {
            c.inputGain = 0.3;
            c.setup = [=] (EngineParams& p) {
                shortDelays (p);
                p.emulation = e;
                p.inGain20 = true;
            };
        });
        add (std::string ("SidechainAuxGain20") + emulations[e], [=] (TableCase& c) {
            c.sidechain = true;
            c.inputGain = 0.2;
            c.setup = [=] (EngineParams& p) {
                shortDelays (p);
                p.emulation = e;
                p.sidechain = true;
                p.inMixAux = 0.8f;
                p.outMixAux = 0.7f;
                p.auxGain20 = true;
            };
        });
        add (std::string ("GainSwitchesToggled") + emulations[e], [=] (TableCase& c) {
            c.sidechain = true;
            c.setup = [=] (EngineParams& p) {
                shortDelays (p);
                p.emulation = e;
                p.sidechain = true;
                p.inMixAux = 0.5f;
            };
            c.perBlock = [] (DelayEngine& engine, int block) {
                engine.params.inGain20 = block % 10 >= 5;
                engine.params.auxGain20 = block % 14 >= 7;
            };
        });
    }

    // Loud inputs driven into the converters and clippers, and silent inputs,
    // at every rate in both emulations (12).
    for (const auto& [rate, rateName] : rates)
        for (int e = 0; e < 2; ++e)
        {
            add (std::string ("Loud") + emulations[e] + rateName, [=] (TableCase& c) {
                c.rate = rate;
                c.inputGain = 4.0;
                c.setup = [=] (EngineParams& p) {
                    shortDelays (p);
                    p.emulation = e;
                    p.recircA = 0.9f;
                    p.inGain20 = e == 0;
                    p.algorithm = rate == 48000.0 ? 0 : 1; // Reverb's limiter at work
                };
            });
            add (std::string ("Silent") + emulations[e] + rateName, [=] (TableCase& c) {
                c.rate = rate;
                c.inputGain = 0.0;
                c.setup = [=] (EngineParams& p) {
                    shortDelays (p);
                    p.emulation = e;
                    p.lfoDepth = e == 1 ? 1.0f : 0.0f;
                };
            });
        }

    // Odd and changing block lengths, and the largest block (5).
    const std::vector<int> odd { 1, 37, 998, 255, 3, 511, 64, 17, 1000 };
    for (const auto& [rate, rateName] : rates)
        add (std::string ("OddBlocks") + rateName, [=] (TableCase& c) {
            c.rate = rate;
            c.maximumBlock = 1000;
            c.blockLengths = odd;
            c.setup = [=] (EngineParams& p) {
                shortDelays (p);
                p.emulation = rate == 48000.0 ? 1 : 0;
                p.lfoDepth = 0.5f;
                p.algorithm = 1;
            };
        });
    add ("OddBlocksHoldPitch", [=] (TableCase& c) {
        c.maximumBlock = 333;
        c.blockLengths = { 333, 7, 129, 1 };
        c.setup = [=] (EngineParams& p) { shortDelays (p); };
        c.perBlock = [] (DelayEngine& engine, int block) {
            if (block == 40)
                engine.params.hold = true;
            if (block == 44)
                engine.params.pitch = 2.5f;
        };
    });
    add ("LargestBlock96k", [=] (TableCase& c) {
        c.rate = 96000.0;
        c.maximumBlock = 4096;
        c.blockLengths = { 4096 };
        c.setup = [=] (EngineParams& p) {
            shortDelays (p);
            p.emulation = 1;
        };
    });

    // Automation: controls moving every block (9).
    struct Automation
    {
        const char* name;
        int emulation;
        std::function<void (EngineParams&, int)> move;
    };
    const Automation automations[] {
        { "AutomatedDelayTimes", 0, [] (EngineParams& p, int b) { p.delayAStep = 20 + b % 30; p.delayBStep = 50 - b % 25; } },
        { "AutomatedAdjustModern", 1, [] (EngineParams& p, int b) { p.adjustNegated = -50.0f + 3.7f * (float) (b % 27); } },
        { "AutomatedRecirculation", 0, [] (EngineParams& p, int b) { p.recircA = 0.05f * (float) (b % 20); p.recircB = 1.0f - 0.04f * (float) (b % 25); } },
        { "AutomatedFilters", 1, [] (EngineParams& p, int b) { p.rolloffA = 800.0f + 500.0f * (float) (b % 29); p.lowCutB = 20.0f + 90.0f * (float) (b % 22); p.rolloffB = 15000.0f - 400.0f * (float) (b % 31); p.lowCutA = 20.0f + 40.0f * (float) (b % 13); } },
        { "AutomatedMixAndPan", 0, [] (EngineParams& p, int b) { p.inMixIn = 0.04f * (float) (b % 25); p.outMixA = 1.0f - 0.03f * (float) (b % 30); p.panA = -1.0f + 0.1f * (float) (b % 21); p.outMixMaster = 0.5f + 0.02f * (float) (b % 25); } },
        { "AutomatedVco", 1, [] (EngineParams& p, int b) { p.lfoDepth = 0.05f * (float) (b % 21); p.lfoRate = 0.5f + 0.4f * (float) (b % 19); } },
        { "AutomatedEmulationAndRouting", 0, [] (EngineParams& p, int b) { p.emulation = (b / 7) % 2; p.algorithm = (b / 5) % 6; } },
        { "AutomatedMultiplyAndRam", 1, [] (EngineParams& p, int b) { p.multiplyFactor = 1 << ((b / 6) % 4); p.ramChoice = (b / 15) % 2; } },
        { "AutomatedPitchTune", 0, [] (EngineParams& p, int b) { p.hold = b >= 10; p.pitch = -12.0f + 0.9f * (float) (b % 27); p.tune = -100.0f + 8.0f * (float) (b % 25); } },
    };
    for (const auto& a : automations)
        add (a.name, [=] (TableCase& c) {
            c.rate = a.emulation == 0 ? 48000.0 : 44100.0;
            c.seconds = 0.4;
            c.setup = [=] (EngineParams& p) {
                shortDelays (p);
                p.emulation = a.emulation;
            };
            c.perBlock = [=] (DelayEngine& engine, int block) { a.move (engine.params, block); };
        });
    return list;
}

void printTableEntry (const std::string& name, const Render& r)
{
    std::printf ("    { \"%s\", {\n", name.c_str());
    for (const auto& ch : r.channels)
    {
        const auto f = tableFigures (ch);
        if (std::all_of (ch.begin(), ch.end(), [] (double v) { return v == 0.0; }))
        {
            std::printf ("        { 0x%016llxull, {}, {}, {} },\n", (unsigned long long) f.float32Hash);
            continue;
        }
        std::printf ("        { 0x%016llxull, {", (unsigned long long) f.float32Hash);
        for (double v : f.rms)
            std::printf (" %.17g,", v);
        std::printf (" }, {");
        for (double v : f.projection)
            std::printf (" %.17g,", v);
        std::printf (" }, {");
        for (double v : f.sample)
            std::printf (" %.17g,", v);
        std::printf (" } },\n");
    }
    std::printf ("    } },\n");
}
} // namespace

class EngineReferenceTable : public ::testing::TestWithParam<int>
{
};

const std::vector<TableCase>& tableList()
{
    static const auto list = tableCases();
    return list;
}

TEST (EngineReferenceTableList, CoversTheFrozenTable)
{
    const auto& list = tableList();
    ASSERT_EQ (std::size (referencerenders::table::kCases), list.size());
    EXPECT_GE (list.size(), 100u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (std::string (referencerenders::table::kCases[i].name), list[i].name);
}

TEST_P (EngineReferenceTable, SoundsAsTheFrozenEngine)
{
    const auto& list = tableList();
    const auto index = (size_t) GetParam();
    const auto r = renderTableCase (list[index]);
    if (std::getenv ("Q57_PRINT_REFERENCE_RENDERS") != nullptr)
    {
        printTableEntry (list[index].name, r);
        GTEST_SKIP() << "reference entry printed";
    }
    ASSERT_LT (index, std::size (referencerenders::table::kCases));
    const auto& reference = referencerenders::table::kCases[index];
    ASSERT_EQ (std::string (reference.name), list[index].name);

    // The worst figure's difference as a share of its tolerance (1 = at the
    // tolerance), and the largest absolute and quiet relative differences.
    double worstShare = 0.0, largestLoud = 0.0, largestQuietRelative = 0.0;
    bool float32Identical = true;
    for (size_t ch = 0; ch < r.channels.size(); ++ch)
    {
        const auto f = tableFigures (r.channels[ch]);
        const auto& expected = reference.channels[ch];
        float32Identical = float32Identical && f.float32Hash == expected.float32Hash;
        for (size_t s = 0; s < (size_t) referencerenders::table::kSegments; ++s)
        {
            const double level = expected.rms[s];
            const double differences[3] { std::abs (f.rms[s] - level), std::abs (f.projection[s] - expected.projection[s]),
                                          std::abs (f.sample[s] - expected.sample[s]) };
            for (int k = 0; k < 3; ++k)
            {
                const double d = differences[k];
                const double tolerance = figureTolerance (level, k == 2 ? expected.sample[s] : 0.0);
                EXPECT_LE (d, tolerance) << "channel " << ch << ", segment " << s << ", figure " << k
                                         << " (rms, projection, sample): reference level " << level;
                worstShare = std::max (worstShare, tolerance > 0.0 ? d / tolerance : (d > 0.0 ? HUGE_VAL : 0.0));
                if (level >= kQuietBelow)
                    largestLoud = std::max (largestLoud, d);
                else if (tolerance > 0.0)
                    largestQuietRelative = std::max (largestQuietRelative, d * kQuietRelative / tolerance);
            }
        }
    }
    RecordProperty ("worstShareOfTolerance", std::to_string (worstShare));
    RecordProperty ("float32Identical", float32Identical ? "yes" : "no");
    std::printf ("largest difference: %.3g where loud, %.3g of the level where quiet (%.3g of the tolerance); float32 output %s\n",
                 largestLoud, largestQuietRelative, worstShare, float32Identical ? "identical" : "differs");
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineReferenceTable, ::testing::Range (0, (int) tableList().size()),
                          [] (const ::testing::TestParamInfo<int>& param) { return tableList()[(size_t) param.param].name; });

// The engine's AVX forms (chosen at run time where the processor has AVX)
// must give every bit of the SSE2 forms: each setting of the table rendered
// both ways, every output sample compared as a double.
class EngineWidePaths : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override { widepaths::allowAvx (true); }
};

TEST_P (EngineWidePaths, GiveEveryBitOfThePlainForms)
{
    if (! widepaths::avxAvailable())
        GTEST_SKIP() << "this processor has no AVX";
    const auto& c = tableList()[(size_t) GetParam()];
    widepaths::allowAvx (false);
    ASSERT_FALSE (widepaths::avx());
    const auto plain = renderTableCase (c);
    widepaths::allowAvx (true);
    ASSERT_TRUE (widepaths::avx());
    const auto wide = renderTableCase (c);
    ASSERT_EQ (plain.channels.size(), wide.channels.size());
    for (size_t ch = 0; ch < plain.channels.size(); ++ch)
    {
        const auto& a = plain.channels[ch];
        const auto& b = wide.channels[ch];
        ASSERT_EQ (a.size(), b.size());
        const auto differs = std::mismatch (a.begin(), a.end(), b.begin(), [] (double x, double y) {
            return std::memcmp (&x, &y, sizeof x) == 0;
        });
        EXPECT_TRUE (differs.first == a.end())
            << "channel " << ch << ", sample " << (differs.first - a.begin()) << ": " << *differs.first << " plain, "
            << *differs.second << " wide";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineWidePaths, ::testing::Range (0, (int) tableList().size()),
                          [] (const ::testing::TestParamInfo<int>& param) { return tableList()[(size_t) param.param].name; });
