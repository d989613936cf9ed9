// Audio through the built module with the plug-in's own Bypass on: the main
// output is the main input, sample for sample, in either precision, at any
// block size, and no NaN or infinity ever reaches the output. (With Bypass
// off the engine's echoes and converter noise are in the output; the
// HostEcho suite measures what the engine does.)

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A fresh instance with Bypass switched on before the first prepare, so that
// every prepare starts fully bypassed (no 5 ms fade).
std::unique_ptr<q57host::HostedPlugin> loadBypassedPlugin()
{
    auto plugin = q57hosttest::loadPlugin();
    if (plugin != nullptr)
    {
        // A null plug-in is passed on for the caller to assert. ASSERT macros need a void
        // function, so a missing parameter is reported by EXPECT and the instance is returned
        // without Bypass set.
        const int bypass = plugin->indexOfName ("Bypass");
        EXPECT_GE (bypass, 0);
        if (bypass >= 0)
            plugin->setValueNow (bypass, 1.0f);
    }
    return plugin;
}

// Gives noise from -1 up to but not including 1, as the generator's draws lie from 0 up to 1.
template <typename Sample>
Sample randomSample (juce::Random& random)
{
    // The double draw carries more bits than a float can hold, so a double path that went through
    // float on its way would fail the exact comparison.
    if constexpr (std::is_same_v<Sample, float>)
        return random.nextFloat() * 2.0f - 1.0f;
    else
        return random.nextDouble() * 2.0 - 1.0;
}

const char* precisionName (bool isDouble) { return isDouble ? "double" : "float"; }

// Feeds `total` samples of noise in blocks of the given sizes (cycled) and
// checks the main output against the input. Input samples listed in
// `nonFinite` are replaced by NaN, +inf or -inf in turn and must come out 0.
template <typename Sample>
void checkPassThrough (q57host::HostedPlugin& plugin, const std::vector<int>& blockSizes, int total,
                       juce::uint32 seed, const std::vector<int>& nonFinite = {}, bool withMidi = false)
{
    // The buffer spans the channels of all buses, not just the main one, so the main bus has to be
    // located inside it.
    const int channels = plugin.processChannels();
    const int mainIn = plugin.firstChannelOf (true, 0);
    const int mainOut = plugin.firstChannelOf (false, 0);
    const int mainChannels = plugin.instance().getBus (false, 0)->getNumberOfChannels();
    ASSERT_GE (mainIn, 0);
    // Input and output share the same channels, so processing overwrites the input. That is why
    // the expected samples are kept apart in their own vectors.
    ASSERT_EQ (mainIn, mainOut);

    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random ((juce::int64) seed);
    const Sample specials[] = { std::numeric_limits<Sample>::quiet_NaN(),
                                std::numeric_limits<Sample>::infinity(),
                                -std::numeric_limits<Sample>::infinity() };

    std::vector<std::vector<Sample>> expected ((size_t) mainChannels);
    int position = 0, blockIndex = 0, specialIndex = 0;

    while (position < total)
    {
        // Sizes are taken in turn and the last block is cut to what remains. With sizes 1024 and
        // 100 and a total of 5000, four pairs make 4496 samples, and the next 1024 is cut to 504.
        const int n = juce::jmin (blockSizes[(size_t) blockIndex++ % blockSizes.size()], total - position);
        juce::AudioBuffer<Sample> buffer (channels, n);
        // Channels outside the main input are fed silence.
        buffer.clear();

        for (int ch = 0; ch < mainChannels; ++ch)
        {
            auto& exp = expected[(size_t) ch];
            exp.assign ((size_t) n, Sample (0));

            for (int i = 0; i < n; ++i)
            {
                // The noise is drawn even where a special value replaces it, so the rest of the
                // sequence does not depend on the list of bad positions.
                Sample s = randomSample<Sample> (random);
                exp[(size_t) i] = s;

                // The list holds positions in the whole run, not in the block, and applies to each
                // main channel.
                if (std::find (nonFinite.begin(), nonFinite.end(), position + i) != nonFinite.end())
                {
                    // The turn carries on across channels and blocks. In a first block of 17 with
                    // bad positions 0, 5, 6 and 7, the first channel gets NaN, +inf, -inf, NaN and
                    // the second starts with +inf.
                    s = specials[specialIndex++ % 3];
                    exp[(size_t) i] = Sample (0);
                }

                buffer.setSample (mainIn + ch, i, s);
            }
        }

        juce::MidiBuffer midi;
        if (withMidi)
        {
            // The three events fall on the first, middle and last sample. In a block of one sample
            // all of them land on 0, which is still inside the block.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), n / 2);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), n - 1);
        }

        // A failed ASSERT returns from this helper only, so callers that must stop have to ask
        // HasFatalFailure themselves.
        ASSERT_TRUE (plugin.process (buffer, midi)) << "block of " << n << " refused";

        // This covers the channels of every bus, so a bad value that leaks into an output other
        // than the main one is caught as well.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                    << "channel " << ch << " sample " << position + i << " is not finite";

        // The comparison has no tolerance and pairs equal positions within the block, so a gain
        // change, rounding or a delay of a single sample would fail.
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (mainOut + ch, i), expected[(size_t) ch][(size_t) i])
                    << "channel " << ch << " sample " << position + i << " (block of " << n << ")";

        // Keeps positions continuous across blocks, for the bad sample list and for the failure
        // messages.
        position += n;
    }
}

// Picks the template instance at run time, so tests can loop over both precisions with a plain
// bool.
void checkPassThrough (q57host::HostedPlugin& plugin, bool isDouble, const std::vector<int>& blockSizes, int total,
                       juce::uint32 seed, const std::vector<int>& nonFinite = {}, bool withMidi = false)
{
    if (isDouble)
        checkPassThrough<double> (plugin, blockSizes, total, seed, nonFinite, withMidi);
    else
        checkPassThrough<float> (plugin, blockSizes, total, seed, nonFinite, withMidi);
}

//==============================================================================
TEST (HostAudio, PassesThroughBitExactAtEveryRateBlockSizeAndPrecision)
{
    auto plugin = loadBypassedPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::uint32 seed = 1;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool isDouble : { false, true })
            for (int block : { 1, 17, 512, 4096 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + precisionName (isDouble) + ", blocks of " + juce::String (block));
                ASSERT_TRUE (plugin->prepare (rate, block, isDouble));
                // At least three full blocks and at least 6000 samples: blocks of 4096 run for
                // 12288 samples, while blocks of 512 run 11 times and end with a cut one of 368.
                checkPassThrough (*plugin, isDouble, { block }, juce::jmax (3 * block, 6000), seed++);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
}

namespace
{
// One prepare call and the blocks that follow it. The sizes in blocks are used in turn and may
// exceed announced, which is only the maximum given to prepare.
struct BlockCase
{
    double rate;
    int announced;
    std::vector<int> blocks;
};

// Each case in both precisions, on one bypassed instance prepared anew.
void checkBlockCases (const std::vector<BlockCase>& cases, juce::uint32 seed)
{
    auto plugin = loadBypassedPlugin();
    ASSERT_NE (plugin, nullptr);

    for (auto& c : cases)
        for (bool isDouble : { false, true })
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, announced " + juce::String (c.announced) + ", " + precisionName (isDouble));
            // The instance is reused, so each case also shows that nothing from the previous rate,
            // size or precision remains.
            ASSERT_TRUE (plugin->prepare (c.rate, c.announced, isDouble));
            // The run is long enough to repeat the sizes. The list 4096, 1000, 17, 65, 1 adds up
            // to 5179, so it passes three times before the final, shortened round.
            checkPassThrough (*plugin, isDouble, c.blocks, 20000, seed++);
            if (::testing::Test::HasFatalFailure())
                return;
            plugin->release();
        }
}
} // namespace

// Blocks change size below the announced maximum, above and below the
// processor's 16-sample floor.
TEST (HostAudio, BlocksOfChangingSizesUpToTheAnnouncedMaximum)
{
    // The case that announces 8 stays below the floor throughout, while the one that announces 16
    // sits on it and goes under.
    checkBlockCases ({ { 48000.0, 4096, { 4096, 1000, 17, 65, 1 } },
                       { 44100.0, 16, { 16, 15, 1, 7 } },
                       { 44100.0, 8, { 8, 5, 1 } },
                       { 96000.0, 8192, { 8192, 513, 4097, 3 } } },
                     100);
}

// Some hosts pass more samples than they announced: the module must cope.
TEST (HostAudio, BlocksLargerThanAnnouncedAndChangingSizes)
{
    // The extremes are 4096 samples after announcing 1, and 513 after announcing 512, a single
    // sample too many.
    checkBlockCases ({ { 48000.0, 64, { 4096, 1000, 17, 65, 1 } },
                       { 44100.0, 1, { 4096, 15, 16, 17, 33 } },
                       { 96000.0, 512, { 513, 1024, 8192, 3 } } },
                     300);
}

TEST (HostAudio, RepeatedPrepareAndRelease)
{
    auto plugin = loadBypassedPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::uint32 seed = 200;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));

        // Prepared twice in a row, then released.
        ASSERT_TRUE (plugin->prepare (44100.0, 256));
        // The second prepare replaces the first with no release between them, and the blocks that
        // follow use its size of 1024 and not 256.
        ASSERT_TRUE (plugin->prepare (96000.0, 1024));
        checkPassThrough (*plugin, false, { 1024, 100 }, 5000, seed++);
        plugin->release();
        // A second release in a row must do no harm: the prepare after it has to succeed and pass
        // audio.
        plugin->release();

        // Going from float to double on the same instance makes the precision change part of every
        // round, and the next round changes it back.
        ASSERT_TRUE (plugin->prepare (48000.0, 128, true));
        checkPassThrough (*plugin, true, { 128, 7 }, 3000, seed++);
        plugin->release();
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST (HostAudio, NonFiniteInputBecomesSilence)
{
    auto plugin = loadBypassedPlugin();
    ASSERT_NE (plugin, nullptr);

    // Single samples, runs, a sample at the start and end of a block, and a
    // whole block of them.
    std::vector<int> bad { 0, 5, 6, 7, 255, 256, 1000, 1001, 4095 };
    // Positions 2048 to 2303 are exactly the ninth block when blocks are 256 long. With blocks of
    // 17 the same run starts and ends inside a block.
    for (int i = 2048; i < 2048 + 256; ++i)
        bad.push_back (i);

    juce::uint32 seed = 300;
    for (bool isDouble : { false, true })
        for (int block : { 17, 256, 4096 })
        {
            SCOPED_TRACE (juce::String (precisionName (isDouble)) + ", blocks of " + juce::String (block));
            ASSERT_TRUE (plugin->prepare (48000.0, block, isDouble));
            // 8192 samples reach past the last bad position, 4095, so even with blocks of 4096 a
            // clean block follows the bad one.
            checkPassThrough (*plugin, isDouble, { block }, 8192, seed++, bad);
            if (::testing::Test::HasFatalFailure())
                return;
            // Clean input afterwards passes untouched again.
            checkPassThrough (*plugin, isDouble, { block }, 2048, seed++);
            if (::testing::Test::HasFatalFailure())
                return;
        }
}

TEST (HostAudio, NonFiniteSidechainNeverReachesTheOutput)
{
    auto plugin = loadBypassedPlugin();
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    // The layout is set before prepare, because buses may not change while the plug-in is
    // prepared. It makes sure that there is a stereo sidechain to feed.
    ASSERT_TRUE (plugin->setLayout (q57host::makeLayout (Set::stereo(), Set::stereo(), Set::stereo(), Set::stereo())));
    ASSERT_TRUE (plugin->prepare (48000.0, 512));

    // Input bus 1 is the sidechain, as bus 0 is the main input.
    const int sidechain = plugin->firstChannelOf (true, 1);
    ASSERT_GE (sidechain, 0);

    juce::AudioBuffer<float> buffer (plugin->processChannels(), 512);
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
        {
            // Opposite signs on left and right would show swapped or mixed channels, and the
            // sidechain's 0.5 differs from both, so a leak of its finite samples would show too.
            buffer.setSample (0, i, 0.25f);
            buffer.setSample (1, i, -0.25f);
            // NaN falls on samples 0, 3, 6 and so on of one channel, infinity on 0, 5, 10 of the
            // other. They coincide at every fifteenth sample, and the rest stay finite.
            buffer.setSample (sidechain, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f);
            buffer.setSample (sidechain + 1, i, i % 5 == 0 ? std::numeric_limits<float>::infinity() : 0.5f);
        }

        juce::MidiBuffer midi;
        ASSERT_TRUE (plugin->process (buffer, midi));

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "channel " << ch << " sample " << i;

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), 0.25f);
            ASSERT_EQ (buffer.getSample (1, i), -0.25f);
        }
    }
}

TEST (HostAudio, MidiTransportAndOfflineRenderingLeaveThePassThroughAlone)
{
    auto plugin = loadBypassedPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::uint32 seed = 400;
    for (bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        // The rendering mode is switched while the plug-in is released and takes effect with the
        // prepare that follows. In the first round there is nothing prepared yet to release.
        plugin->release();
        plugin->instance().setNonRealtime (offline);
        ASSERT_TRUE (plugin->prepare (48000.0, 1024));

        // Playing, stopped, and a transport that jumps between blocks.
        plugin->playHead().setTransport (120.0, 0.0, true, 48000.0);
        checkPassThrough (*plugin, false, { 512, 300 }, 4000, seed++, {}, true);
        plugin->playHead().setTransport (97.0, 64.0, false, 48000.0);
        checkPassThrough (*plugin, false, { 512 }, 2048, seed++, {}, true);
        // The song position goes back from 3.0 to 0.5 and then far ahead to 200. Each position
        // gets one block of 1000 samples, so every block starts with a jump.
        for (double ppq : { 3.0, 0.5, 200.0 })
        {
            plugin->playHead().setTransport (140.0, ppq, true, 48000.0);
            checkPassThrough (*plugin, false, { 1000 }, 1000, seed++, {}, true);
        }
        plugin->playHead().clearPosition();
        // The last run has MIDI but follows a cleared position, so the pass-through may not rely
        // on one having been set.
        checkPassThrough (*plugin, false, { 512 }, 2048, seed++, {}, true);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    plugin->release();
    plugin->instance().setNonRealtime (false);
}
} // namespace
