// Blocks longer than the host announced, and other host mistakes around the
// block length, reach the built module through a bare VST3 host written
// against the SDK's interfaces (support/BareVst3Host.h; JUCE's host never
// sends them on purpose). The module must split such blocks and never crash;
// where a block cannot be processed its outputs are silent. The splitting
// itself (which piece gets which events, parameter points and transport
// position) is checked on plugin/Vst3BlockSplitter.h directly, in-process
// (tests/unit/Vst3BlockSplitterTests.cpp).

#include "host/HostTestSupport.h"
#include "support/BareVst3Host.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/vstspeaker.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace q57test::vst3;

// A component state with the host's Bypass on, taken from a hosted instance.
const std::vector<char>& bypassedState()
{
    static const std::vector<char> bytes = [] {
        std::vector<char> result;
        auto plugin = q57hosttest::loadPlugin();
        if (plugin == nullptr)
            return result;
        plugin->setValueNow (plugin->indexOfName ("Bypass"), 1.0f);
        const auto blob = plugin->state();
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
            if (auto* chunk = xml->getChildByName ("IComponent"))
            {
                juce::MemoryBlock data;
                data.fromBase64Encoding (chunk->getAllSubText());
                result.assign (static_cast<const char*> (data.getData()),
                               static_cast<const char*> (data.getData()) + data.getSize());
            }
        return result;
    }();
    return bytes;
}

// One audio component of the built module. Initialised, it starts bypassed
// (its state says so before any activation), so its main output is the
// input bit for bit: the block splitting must not change a single sample.
struct RawInstance final : public BareInstance
{
    explicit RawInstance (bool initialise = true)
        : BareInstance (openModuleFactory (q57hosttest::moduleBinary()))
    {
        if (initialise && ok())
            initialize();
    }

    void initialize() { BareInstance::initialize (bypassedState()); }
};

template <typename Sample>
void expectMainPassThrough (const Block<Sample>& b, int numSamples, const char* what)
{
    ASSERT_FALSE (b.in.empty());
    ASSERT_FALSE (b.out.empty());
    ASSERT_EQ (b.in[0].size(), b.out[0].size());

    for (size_t ch = 0; ch < b.out[0].size(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (b.out[0][ch][(size_t) i], b.in[0][ch][(size_t) i]) << what << ": channel " << ch << " sample " << i;

    for (auto& bus : b.out)
        for (auto& channel : bus)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_TRUE (std::isfinite (channel[(size_t) i])) << what << ": sample " << i;
}

template <typename Sample>
void expectSilentOutputs (const Block<Sample>& b, int numSamples, const char* what)
{
    for (size_t bus = 0; bus < b.out.size(); ++bus)
        for (size_t ch = 0; ch < b.out[bus].size(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (b.out[bus][ch][(size_t) i], Sample (0)) << what << ": bus " << bus << " channel " << ch << " sample " << i;
}

sv::ParamID paramIdOf (const char* name)
{
    auto plugin = q57hosttest::loadPlugin();
    if (plugin == nullptr)
        return 0;
    const int index = plugin->indexOfName (name);
    return index >= 0 ? plugin->parameterInfo (index).paramId : 0;
}

//==============================================================================
template <typename Sample>
void runPassThrough (double rate, sb::int32 announced, const std::vector<int>& blocks, juce::uint32 seed)
{
    RawInstance instance;
    ASSERT_TRUE (instance.ok());
    ASSERT_EQ (instance.setup (rate, announced, std::is_same_v<Sample, double>), sb::kResultTrue);
    instance.start();

    juce::Random random ((juce::int64) seed);
    for (int n : blocks)
    {
        SCOPED_TRACE ("block of " + juce::String (n));
        auto b = instance.block<Sample> (n);
        b.fill (random);
        auto d = b.data (n);
        ASSERT_EQ (instance.proc().process (d), sb::kResultOk);
        expectMainPassThrough (b, n, "pass-through");
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST (HostOversize, LongerBlocksThanAnnouncedPassThroughBitExact)
{
    struct Case
    {
        double rate;
        sb::int32 announced;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        { 48000.0, 512, { 8192, 512, 1000, 513, 3, 8192 } },
        { 44100.0, 17, { 5000, 16, 17, 18, 1 } },
        { 96000.0, 1, { 64, 1, 2 } },
        { 48000.0, 4096, { 4097, 20000, 4096 } },
        // A maximum no buffer can be sized for is taken as 65536.
        { 48000.0, std::numeric_limits<sb::int32>::max(), { 70000, 65536, 100 } },
    };

    juce::uint32 seed = 1;
    for (auto& c : cases)
        for (bool isDouble : { false, true })
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, announced " + juce::String (c.announced) + (isDouble ? ", double" : ", float"));
            if (isDouble)
                runPassThrough<double> (c.rate, c.announced, c.blocks, seed++);
            else
                runPassThrough<float> (c.rate, c.announced, c.blocks, seed++);
            if (::testing::Test::HasFatalFailure())
                return;
        }
}

// The same through JUCE's own host, which passes on whatever block it gets
// (the harness refuses long blocks, so the instance is called directly), with
// MIDI and a running transport.
template <typename Sample>
void runThroughJuceHost (q57host::HostedPlugin& plugin, const std::vector<int>& blocks, juce::uint32 seed)
{
    const int channels = plugin.processChannels();
    const int mainChannels = plugin.instance().getBus (false, 0)->getNumberOfChannels();
    ASSERT_EQ (plugin.firstChannelOf (true, 0), 0);
    ASSERT_EQ (plugin.firstChannelOf (false, 0), 0);

    juce::Random random ((juce::int64) seed);
    for (int n : blocks)
    {
        SCOPED_TRACE ("block of " + juce::String (n));
        juce::AudioBuffer<Sample> buffer (channels, n);
        buffer.clear();
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (Sample) (random.nextDouble() * 2.0 - 1.0));
        const juce::AudioBuffer<Sample> input (buffer);

        juce::MidiBuffer midi;
        for (int position : { 0, n / 2, n - 1 })
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), position);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), position);
        }

        plugin.instance().processBlock (buffer, midi);
        plugin.playHead().advance (n, plugin.preparedSampleRate());

        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (HostOversize, LongBlocksThroughJuceHostWithMidiAndTransport)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::uint32 seed = 500;
    for (bool isDouble : { false, true })
    {
        SCOPED_TRACE (isDouble ? "double" : "float");
        plugin->setValueNow (plugin->indexOfName ("Bypass"), 1.0f); // the main output is then the input
        ASSERT_TRUE (plugin->prepare (48000.0, 256, isDouble));
        plugin->playHead().setTransport (128.0, 7.5, true, 48000.0);
        if (isDouble)
            runThroughJuceHost<double> (*plugin, { 8192, 300, 256, 4097 }, seed++);
        else
            runThroughJuceHost<float> (*plugin, { 8192, 300, 256, 4097 }, seed++);
        if (::testing::Test::HasFatalFailure())
            return;
        plugin->release();
    }
}

// Events and parameter points anywhere in a long block (before it, inside
// every piece, on piece edges, past its end) are taken without harm, and a
// parameter change in a long block leaves the processor in the same state as
// the same change in a block of the announced length.
TEST (HostOversize, EventsAndParameterChangesInALongBlock)
{
    const auto delayA = paramIdOf ("Delay A");
    ASSERT_NE (delayA, 0u);

    auto runLong = [&] (RawInstance& instance, int n, bool withChange) {
        EventList events;
        for (sb::int32 offset : { -5, 0, 1, 511, 512, 513, 1023, 4000, 8191, 9000 })
        {
            events.addMidi (offset, sv::Event::kNoteOnEvent, 60);
            events.addMidi (offset, sv::Event::kNoteOffEvent, 60);
        }

        ParameterChanges changes;
        if (withChange)
        {
            changes.add (delayA, 0, 0.8);
            changes.add (delayA, 3000, 0.55);
            changes.add (delayA, n - 1, 0.3);
        }

        juce::Random random (7);
        auto b = instance.block<float> (n);
        b.fill (random);
        auto d = b.data (n);
        d.inputEvents = &events;
        d.inputParameterChanges = &changes;
        EXPECT_EQ (instance.proc().process (d), sb::kResultOk);
        expectMainPassThrough (b, n, "with events");
    };

    RawInstance longBlocks, announcedBlocks, untouched;
    for (auto* instance : { &longBlocks, &announcedBlocks, &untouched })
    {
        ASSERT_TRUE (instance->ok());
        ASSERT_EQ (instance->setup (48000.0, 512, false), sb::kResultTrue);
        instance->start();
    }

    runLong (longBlocks, 8192, true);
    runLong (announcedBlocks, 512, true);
    runLong (untouched, 8192, false);

    EXPECT_NE (longBlocks.state(), untouched.state()) << "the change never reached the processor";
    EXPECT_EQ (longBlocks.state(), announcedBlocks.state());
}

// Host mistakes around the block length: the module answers each without
// touching memory it does not own, and with silence where it cannot process.
TEST (HostOversize, MisusedBlockLengthsAndSetupsAreSafe)
{
    juce::Random random (11);

    {
        SCOPED_TRACE ("process before initialize");
        RawInstance instance (false);
        ASSERT_TRUE (instance.ok());
        auto b = Block<float> ({ 2 }, { 2 }, 4096);
        b.fill (random);
        auto d = b.data (4096);
        // JUCE refuses the call (its precision is not set up yet); either
        // way the outputs must be silent.
        instance.proc().process (d);
        expectSilentOutputs (b, 4096, "before initialize");
        instance.initialize();
    }

    {
        SCOPED_TRACE ("negative lengths");
        RawInstance instance;
        ASSERT_TRUE (instance.ok());
        ASSERT_EQ (instance.setup (48000.0, 256, false), sb::kResultTrue);
        EXPECT_EQ (instance.setup (48000.0, -1, false), sb::kInvalidArgument);
        instance.start();

        auto b = instance.block<float> (1024);
        b.fill (random);
        auto d = b.data (-1);
        EXPECT_NE (instance.proc().process (d), sb::kResultOk);

        // The refused setup left the earlier one in place.
        d.numSamples = 1024;
        EXPECT_EQ (instance.proc().process (d), sb::kResultOk);
        expectMainPassThrough (b, 1024, "after refused setup");
    }

    {
        SCOPED_TRACE ("announced maximum of 0");
        RawInstance instance;
        ASSERT_TRUE (instance.ok());
        ASSERT_EQ (instance.setup (48000.0, 0, true), sb::kResultTrue);
        instance.start();

        auto b = instance.block<double> (300);
        b.fill (random);
        auto d = b.data (300);
        EXPECT_EQ (instance.proc().process (d), sb::kResultOk);
        expectSilentOutputs (b, 300, "nothing prepared");

        // A parameter flush still goes through.
        ParameterChanges changes;
        changes.add (paramIdOf ("Delay A"), 0, 0.3);
        sv::ProcessData flush;
        flush.symbolicSampleSize = sv::kSample64;
        flush.inputParameterChanges = &changes;
        EXPECT_EQ (instance.proc().process (flush), sb::kResultOk);

        instance.stop();
        ASSERT_EQ (instance.setup (48000.0, 64, true), sb::kResultTrue);
        instance.start();
        EXPECT_EQ (instance.proc().process (d), sb::kResultOk);
        expectMainPassThrough (b, 300, "prepared again");
    }

    {
        // JUCE sizes its buffers' channels when activated: a wider layout
        // set while inactive must not be processed before the next
        // activation.
        SCOPED_TRACE ("wider layout without a new activation");
        RawInstance instance;
        ASSERT_TRUE (instance.ok());
        using namespace sv::SpeakerArr;
        sv::SpeakerArrangement ins[] = { kMono }, outs[] = { kMono, kStereo };
        ASSERT_EQ (instance.proc().setBusArrangements (ins, 1, outs, 2), sb::kResultTrue);
        for (sb::int32 bus = 0; bus < instance.comp().getBusCount (sv::kAudio, sv::kOutput); ++bus)
            instance.comp().activateBus (sv::kAudio, sv::kOutput, bus, true);
        ASSERT_EQ (instance.setup (48000.0, 128, false), sb::kResultTrue);
        instance.start();

        auto mono = instance.block<float> (128);
        mono.fill (random);
        auto d = mono.data (128);
        EXPECT_EQ (instance.proc().process (d), sb::kResultOk);
        expectMainPassThrough (mono, 128, "mono");

        instance.stop();
        sv::SpeakerArrangement wideIns[] = { kStereo }, wideOuts[] = { kStereo, kStereo };
        ASSERT_EQ (instance.proc().setBusArrangements (wideIns, 1, wideOuts, 2), sb::kResultTrue);

        auto wide = instance.block<float> (128);
        ASSERT_EQ (wide.out[0].size(), 2u);
        wide.fill (random);
        auto w = wide.data (128);
        EXPECT_EQ (instance.proc().process (w), sb::kResultOk);
        expectSilentOutputs (wide, 128, "not activated");

        ASSERT_EQ (instance.setup (48000.0, 128, false), sb::kResultTrue);
        instance.start();
        auto again = instance.block<float> (1000);
        again.fill (random);
        auto a = again.data (1000);
        EXPECT_EQ (instance.proc().process (a), sb::kResultOk);
        expectMainPassThrough (again, 1000, "activated again");
    }
}
} // namespace
