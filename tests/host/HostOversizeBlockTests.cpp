// Blocks longer than the host announced, and other host mistakes around the
// block length, reach the built module through a bare VST3 host written
// against the SDK's interfaces (JUCE's host never sends them on purpose). The
// module must split such blocks and never crash; where a block cannot be
// processed its outputs are silent. The splitting itself (which piece gets
// which events, parameter points and transport position) is checked on
// plugin/Vst3BlockSplitter.h directly, with a recording processor.

#include "host/HostTestSupport.h"
#include "plugin/Vst3BlockSplitter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

#define Q57_TEST_UNCOUNTED(Interface)                                                   \
    sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override  \
    {                                                                                   \
        if (sb::FUnknownPrivate::iidEqual (queried, sb::FUnknown::iid)                  \
            || sb::FUnknownPrivate::iidEqual (queried, Interface::iid))                 \
        {                                                                               \
            *obj = static_cast<Interface*> (this);                                      \
            return sb::kResultOk;                                                       \
        }                                                                               \
        *obj = nullptr;                                                                 \
        return sb::kNoInterface;                                                        \
    }                                                                                   \
    sb::uint32 PLUGIN_API addRef() override  { return 1; }                              \
    sb::uint32 PLUGIN_API release() override { return 1; }

//==============================================================================
// Host-side lists, as a host fills them for one block.
struct EventList final : public sv::IEventList
{
    std::vector<sv::Event> events;

    void addMidi (sb::int32 offset, sb::uint16 type, sb::int16 pitch)
    {
        sv::Event e {};
        e.sampleOffset = offset;
        e.type = type;
        if (type == sv::Event::kNoteOnEvent)
        {
            e.noteOn.pitch = pitch;
            e.noteOn.velocity = 0.8f;
            e.noteOn.noteId = -1;
        }
        else
        {
            e.noteOff.pitch = pitch;
            e.noteOff.velocity = 0.0f;
            e.noteOff.noteId = -1;
        }
        events.push_back (e);
    }

    sb::int32 PLUGIN_API getEventCount() override { return (sb::int32) events.size(); }

    sb::tresult PLUGIN_API getEvent (sb::int32 index, sv::Event& e) override
    {
        if (index < 0 || index >= (sb::int32) events.size())
            return sb::kInvalidArgument;
        e = events[(size_t) index];
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API addEvent (sv::Event& e) override
    {
        events.push_back (e);
        return sb::kResultOk;
    }

    Q57_TEST_UNCOUNTED (sv::IEventList)
};

struct ValueQueue final : public sv::IParamValueQueue
{
    sv::ParamID id = 0;
    std::vector<std::pair<sb::int32, double>> points;

    sv::ParamID PLUGIN_API getParameterId() override { return id; }
    sb::int32 PLUGIN_API getPointCount() override { return (sb::int32) points.size(); }

    sb::tresult PLUGIN_API getPoint (sb::int32 index, sb::int32& offset, sv::ParamValue& value) override
    {
        if (index < 0 || index >= (sb::int32) points.size())
            return sb::kInvalidArgument;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API addPoint (sb::int32 offset, sv::ParamValue value, sb::int32& index) override
    {
        index = (sb::int32) points.size();
        points.emplace_back (offset, value);
        return sb::kResultOk;
    }

    Q57_TEST_UNCOUNTED (sv::IParamValueQueue)
};

struct ParameterChanges final : public sv::IParameterChanges
{
    std::vector<std::unique_ptr<ValueQueue>> queues;

    void add (sv::ParamID id, sb::int32 offset, double value)
    {
        sb::int32 index = 0;
        sb::int32 point = 0;
        addParameterData (id, index)->addPoint (offset, value, point);
    }

    sb::int32 PLUGIN_API getParameterCount() override { return (sb::int32) queues.size(); }

    sv::IParamValueQueue* PLUGIN_API getParameterData (sb::int32 index) override
    {
        return index >= 0 && index < (sb::int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    sv::IParamValueQueue* PLUGIN_API addParameterData (const sv::ParamID& id, sb::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (sb::int32) i;
                return queues[i].get();
            }

        queues.push_back (std::make_unique<ValueQueue>());
        queues.back()->id = id;
        index = (sb::int32) queues.size() - 1;
        return queues.back().get();
    }

    Q57_TEST_UNCOUNTED (sv::IParameterChanges)
};

struct MemoryStream final : public sb::IBStream
{
    std::vector<char> bytes;
    sb::int64 position = 0;

    sb::tresult PLUGIN_API read (void* buffer, sb::int32 numBytes, sb::int32* numBytesRead) override
    {
        const auto available = (sb::int64) bytes.size() - position;
        const auto n = (sb::int32) std::max<sb::int64> (0, std::min<sb::int64> (numBytes, available));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API write (void* buffer, sb::int32 numBytes, sb::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return sb::kInvalidArgument;
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize ((size_t) (position + numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API seek (sb::int64 pos, sb::int32 mode, sb::int64* result) override
    {
        const sb::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (sb::int64) bytes.size();
        if (base + pos < 0)
            return sb::kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API tell (sb::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return sb::kResultOk;
    }

    Q57_TEST_UNCOUNTED (sb::IBStream)
};

#undef Q57_TEST_UNCOUNTED

//==============================================================================
// The built module, opened once for the whole run and never closed (JUCE's
// host keeps it open as well).
sb::IPluginFactory* moduleFactory()
{
    static sb::IPluginFactory* factory = nullptr;
    if (factory != nullptr)
        return factory;

    const auto binary = q57hosttest::moduleBinary();
    if (binary == juce::File())
        return nullptr;

    void* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = sb::IPluginFactory* (PLUGIN_API*)();
    auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
        return nullptr;

    factory = getFactory();
    return factory;
}

// Buffers for every bus of the component, in one precision.
template <typename Sample>
struct Block
{
    std::vector<std::vector<std::vector<Sample>>> in, out;     // [bus][channel][sample]
    std::vector<std::vector<Sample*>> inPointers, outPointers;
    std::vector<sv::AudioBusBuffers> inBuses, outBuses;

    Block (const std::vector<sb::int32>& inChannels, const std::vector<sb::int32>& outChannels, int numSamples)
    {
        build (in, inPointers, inBuses, inChannels, numSamples);
        build (out, outPointers, outBuses, outChannels, numSamples);
    }

    void fill (juce::Random& random)
    {
        for (auto& bus : in)
            for (auto& channel : bus)
                for (auto& s : channel)
                    s = (Sample) (random.nextDouble() * 2.0 - 1.0);

        for (auto& bus : out)
            for (auto& channel : bus)
                std::fill (channel.begin(), channel.end(), Sample (0.5));
    }

    sv::ProcessData data (int numSamples)
    {
        sv::ProcessData d;
        d.processMode = sv::kRealtime;
        d.symbolicSampleSize = std::is_same_v<Sample, double> ? sv::kSample64 : sv::kSample32;
        d.numSamples = numSamples;
        d.numInputs = (sb::int32) inBuses.size();
        d.numOutputs = (sb::int32) outBuses.size();
        d.inputs = inBuses.data();
        d.outputs = outBuses.data();
        return d;
    }

private:
    static void build (std::vector<std::vector<std::vector<Sample>>>& store, std::vector<std::vector<Sample*>>& pointers,
                       std::vector<sv::AudioBusBuffers>& buses, const std::vector<sb::int32>& channels, int numSamples)
    {
        store.resize (channels.size());
        pointers.resize (channels.size());
        buses.resize (channels.size());

        for (size_t b = 0; b < channels.size(); ++b)
        {
            store[b].assign ((size_t) channels[b], std::vector<Sample> ((size_t) numSamples, Sample (0)));
            for (auto& channel : store[b])
                pointers[b].push_back (channel.data());

            buses[b].numChannels = channels[b];
            buses[b].silenceFlags = 0;
            if constexpr (std::is_same_v<Sample, double>)
                buses[b].channelBuffers64 = pointers[b].data();
            else
                buses[b].channelBuffers32 = pointers[b].data();
        }
    }
};

// One audio component of the module, driven the way a host does.
class RawInstance
{
public:
    explicit RawInstance (bool initialise = true)
    {
        auto* factory = moduleFactory();
        if (factory == nullptr)
            return;

        for (sb::int32 i = 0; i < factory->countClasses(); ++i)
        {
            sb::PClassInfo info {};
            if (factory->getClassInfo (i, &info) != sb::kResultOk
                || std::strncmp (info.category, kVstAudioEffectClass, sizeof (info.category)) != 0)
                continue;

            void* obj = nullptr;
            if (factory->createInstance (info.cid, sv::IComponent::iid.toTUID(), &obj) == sb::kResultOk)
                component = static_cast<sv::IComponent*> (obj);
            break;
        }

        if (component == nullptr)
            return;

        void* obj = nullptr;
        if (component->queryInterface (sv::IAudioProcessor::iid.toTUID(), &obj) == sb::kResultOk)
            processor = static_cast<sv::IAudioProcessor*> (obj);

        if (initialise)
            initialize();
    }

    ~RawInstance()
    {
        stop();
        if (component != nullptr && initialised)
            component->terminate();
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
            component->release();
    }

    bool ok() const { return component != nullptr && processor != nullptr; }
    sv::IComponent& comp() { return *component; }
    sv::IAudioProcessor& proc() { return *processor; }

    void initialize()
    {
        component->initialize (nullptr);
        initialised = true;

        // Buses the component wants active by default are activated.
        for (auto dir : { sv::kInput, sv::kOutput })
            for (sb::int32 i = 0; i < component->getBusCount (sv::kAudio, dir); ++i)
            {
                sv::BusInfo info {};
                if (component->getBusInfo (sv::kAudio, dir, i, info) == sb::kResultOk)
                    component->activateBus (sv::kAudio, dir, i, (info.flags & sv::BusInfo::kDefaultActive) != 0);
            }

        // The instance starts bypassed (its state says so before any
        // activation), so its main output is the input bit for bit: the
        // block splitting must not change a single sample of it.
        MemoryStream stream;
        stream.bytes = bypassedState();
        component->setState (&stream);
    }

    // A component state with the host's Bypass on, taken from a hosted instance.
    static const std::vector<char>& bypassedState()
    {
        static const std::vector<char> bytes = []
        {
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

    sb::tresult setup (double rate, sb::int32 maxBlock, bool isDouble)
    {
        sv::ProcessSetup s { sv::kRealtime, isDouble ? sv::kSample64 : sv::kSample32, maxBlock, rate };
        return processor->setupProcessing (s);
    }

    void start()
    {
        component->setActive (true);
        processor->setProcessing (true);
        running = true;
    }

    void stop()
    {
        if (! running)
            return;
        processor->setProcessing (false);
        component->setActive (false);
        running = false;
    }

    std::vector<sb::int32> channels (sv::BusDirection dir)
    {
        std::vector<sb::int32> result;
        for (sb::int32 i = 0; i < component->getBusCount (sv::kAudio, dir); ++i)
        {
            sv::BusInfo info {};
            component->getBusInfo (sv::kAudio, dir, i, info);
            result.push_back (info.channelCount);
        }
        return result;
    }

    template <typename Sample>
    Block<Sample> block (int numSamples) { return Block<Sample> (channels (sv::kInput), channels (sv::kOutput), numSamples); }

    std::vector<char> state()
    {
        MemoryStream stream;
        component->getState (&stream);
        return stream.bytes;
    }

private:
    sv::IComponent* component = nullptr;
    sv::IAudioProcessor* processor = nullptr;
    bool initialised = false, running = false;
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
    struct Case { double rate; sb::int32 announced; std::vector<int> blocks; };
    const Case cases[] = {
        { 48000.0, 512,  { 8192, 512, 1000, 513, 3, 8192 } },
        { 44100.0, 17,   { 5000, 16, 17, 18, 1 } },
        { 96000.0, 1,    { 64, 1, 2 } },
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
        plugin->setValueNow (plugin->indexOfName ("Bypass"), 1.0f);   // the main output is then the input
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

    auto runLong = [&] (RawInstance& instance, int n, bool withChange)
    {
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

//==============================================================================
// The splitter on its own, with a processor that records every call.
struct RecordingProcessor final : public sv::IAudioProcessor
{
    struct Call
    {
        int numSamples = 0;
        std::ptrdiff_t inputOffset = 0, outputOffset = 0;
        std::vector<sb::int32> eventOffsets;
        std::vector<std::pair<sb::int32, double>> points;   // of the first queue
        bool pointBeforeFirstFails = false;
        bool hasContext = false;
        sv::ProcessContext context {};
    };

    const float* inputBase = nullptr;
    const float* outputBase = nullptr;
    std::vector<Call> calls;
    size_t failAtCall = std::numeric_limits<size_t>::max();

    sb::tresult PLUGIN_API process (sv::ProcessData& d) override
    {
        Call c;
        c.numSamples = d.numSamples;
        c.inputOffset = d.inputs[0].channelBuffers32[0] - inputBase;
        c.outputOffset = d.outputs[0].channelBuffers32[0] - outputBase;

        // The piece's audio: the output is the negated input.
        for (sb::int32 ch = 0; ch < d.outputs[0].numChannels; ++ch)
            for (sb::int32 i = 0; i < d.numSamples; ++i)
                d.outputs[0].channelBuffers32[ch][i] = -d.inputs[0].channelBuffers32[ch][i];

        if (d.inputEvents != nullptr)
            for (sb::int32 i = 0; i < d.inputEvents->getEventCount(); ++i)
            {
                sv::Event e {};
                if (d.inputEvents->getEvent (i, e) == sb::kResultOk)
                    c.eventOffsets.push_back (e.sampleOffset);
            }

        if (d.inputParameterChanges != nullptr && d.inputParameterChanges->getParameterCount() > 0)
            if (auto* queue = d.inputParameterChanges->getParameterData (0))
            {
                for (sb::int32 i = 0; i < queue->getPointCount(); ++i)
                {
                    sb::int32 offset = 0;
                    sv::ParamValue value = 0;
                    if (queue->getPoint (i, offset, value) == sb::kResultOk)
                        c.points.emplace_back (offset, value);
                }
                sb::int32 offset = 0;
                sv::ParamValue value = 0;
                c.pointBeforeFirstFails = queue->getPoint (-1, offset, value) != sb::kResultOk;
            }

        if (d.outputEvents != nullptr)
        {
            sv::Event e {};
            e.sampleOffset = 5;
            d.outputEvents->addEvent (e);
        }

        if (d.processContext != nullptr)
        {
            c.hasContext = true;
            c.context = *d.processContext;
        }

        calls.push_back (c);
        return calls.size() - 1 == failAtCall ? sb::kResultFalse : sb::kResultOk;
    }

    sb::tresult PLUGIN_API setBusArrangements (sv::SpeakerArrangement*, sb::int32, sv::SpeakerArrangement*, sb::int32) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API getBusArrangement (sv::BusDirection, sb::int32, sv::SpeakerArrangement&) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API canProcessSampleSize (sb::int32) override { return sb::kResultOk; }
    sb::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    sb::tresult PLUGIN_API setupProcessing (sv::ProcessSetup&) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API setProcessing (sb::TBool) override { return sb::kResultOk; }
    sb::uint32 PLUGIN_API getTailSamples() override { return 0; }
    sb::tresult PLUGIN_API queryInterface (const sb::TUID, void** obj) override { *obj = nullptr; return sb::kNoInterface; }
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
};

struct SplitRun
{
    RecordingProcessor inner;
    Block<float> block;
    sb::tresult result = sb::kResultOk;

    SplitRun (int n, sb::int32 maxPiece, sv::IEventList* events = nullptr, sv::IParameterChanges* changes = nullptr,
              sv::ProcessContext* context = nullptr, sv::IEventList* outputEvents = nullptr, size_t failAt = std::numeric_limits<size_t>::max())
        : block ({ 2 }, { 2 }, n)
    {
        juce::Random random (3);
        block.fill (random);
        inner.inputBase = block.in[0][0].data();
        inner.outputBase = block.out[0][0].data();
        inner.failAtCall = failAt;

        auto d = block.data (n);
        d.inputEvents = events;
        d.outputEvents = outputEvents;
        d.inputParameterChanges = changes;
        d.processContext = context;

        auto splitter = std::make_unique<q57vst3::BlockSplitter>();
        result = splitter->process (inner, d, maxPiece, false, 48000.0);
    }
};

TEST (HostOversize, SplitterCutsTheBlockIntoConsecutivePieces)
{
    struct Case { int n; sb::int32 maxPiece; std::vector<int> lengths; };
    const Case cases[] = {
        { 8192, 512, std::vector<int> (16, 512) },
        { 1000, 512, { 512, 488 } },
        { 513,  512, { 512, 1 } },
        { 512,  512, { 512 } },
        { 5,    1,   { 1, 1, 1, 1, 1 } },
        { 7,    3,   { 3, 3, 1 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.n) + " in pieces of " + juce::String (c.maxPiece));
        SplitRun run (c.n, c.maxPiece);
        ASSERT_EQ (run.result, sb::kResultOk);
        ASSERT_EQ (run.inner.calls.size(), c.lengths.size());

        std::ptrdiff_t start = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i)
        {
            EXPECT_EQ (run.inner.calls[i].numSamples, c.lengths[i]) << "piece " << i;
            EXPECT_EQ (run.inner.calls[i].inputOffset, start) << "piece " << i;
            EXPECT_EQ (run.inner.calls[i].outputOffset, start) << "piece " << i;
            start += c.lengths[i];
        }

        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.n; ++i)
                ASSERT_EQ (run.block.out[0][ch][(size_t) i], -run.block.in[0][ch][(size_t) i]) << "channel " << ch << " sample " << i;
    }

    // Invalid arguments call nothing.
    for (sb::int32 maxPiece : { 0, -3 })
    {
        SplitRun run (100, maxPiece);
        EXPECT_EQ (run.result, sb::kInvalidArgument);
        EXPECT_TRUE (run.inner.calls.empty());
    }
}

TEST (HostOversize, SplitterGivesEachPieceItsEventsAndParameterPoints)
{
    EventList events;
    for (sb::int32 offset : { -3, 0, 511, 512, 1000, 7679, 7680, 8191, 9000 })
        events.addMidi (offset, sv::Event::kNoteOnEvent, 64);

    ParameterChanges changes;
    changes.add (42, 0, 0.1);
    changes.add (42, 700, 0.2);
    changes.add (42, 6000, 0.3);
    changes.add (42, 8191, 0.4);

    EventList output;
    SplitRun run (8192, 512, &events, &changes, nullptr, &output);
    ASSERT_EQ (run.result, sb::kResultOk);
    ASSERT_EQ (run.inner.calls.size(), 16u);

    using Offsets = std::vector<sb::int32>;
    using Points = std::vector<std::pair<sb::int32, double>>;
    EXPECT_EQ (run.inner.calls[0].eventOffsets, (Offsets { -3, 0, 511 }));
    EXPECT_EQ (run.inner.calls[1].eventOffsets, (Offsets { 0, 488 }));
    EXPECT_EQ (run.inner.calls[14].eventOffsets, (Offsets { 511 }));
    EXPECT_EQ (run.inner.calls[15].eventOffsets, (Offsets { 0, 511, 1320 }));

    EXPECT_EQ (run.inner.calls[0].points, (Points { { 0, 0.1 } }));
    EXPECT_EQ (run.inner.calls[1].points, (Points { { 188, 0.2 } }));
    EXPECT_EQ (run.inner.calls[11].points, (Points { { 368, 0.3 } }));
    EXPECT_EQ (run.inner.calls[15].points, (Points { { 511, 0.4 } }));

    size_t totalEvents = 0;
    for (size_t i = 0; i < run.inner.calls.size(); ++i)
    {
        totalEvents += run.inner.calls[i].eventOffsets.size();
        EXPECT_TRUE (run.inner.calls[i].pointBeforeFirstFails) << "piece " << i;
        if (i != 0 && i != 1 && i != 11 && i != 15)
        {
            EXPECT_TRUE (run.inner.calls[i].points.empty()) << "piece " << i;
        }
    }
    EXPECT_EQ (totalEvents, events.events.size());

    // Output events come back at their place in the host block.
    ASSERT_EQ (output.events.size(), 16u);
    for (size_t i = 0; i < output.events.size(); ++i)
        EXPECT_EQ (output.events[i].sampleOffset, (sb::int32) (512 * i + 5));
}

TEST (HostOversize, SplitterMovesTheTransportOnPerPiece)
{
    using PC = sv::ProcessContext;
    sv::ProcessContext context {};
    context.state = PC::kPlaying | PC::kTempoValid | PC::kProjectTimeMusicValid | PC::kBarPositionValid
                  | PC::kTimeSigValid | PC::kSystemTimeValid | PC::kContTimeValid;
    context.sampleRate = 48000.0;
    context.projectTimeSamples = 96000;
    context.continousTimeSamples = 50000;
    context.systemTime = 1000000000;
    context.tempo = 120.0;
    context.projectTimeMusic = 11.9;
    context.barPositionMusic = 8.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    {
        SplitRun run (9600, 4800, nullptr, nullptr, &context);
        ASSERT_EQ (run.inner.calls.size(), 2u);
        const auto& first = run.inner.calls[0].context;
        const auto& second = run.inner.calls[1].context;
        ASSERT_TRUE (run.inner.calls[1].hasContext);

        EXPECT_EQ (first.projectTimeSamples, 96000);
        EXPECT_DOUBLE_EQ (first.projectTimeMusic, 11.9);
        EXPECT_EQ (second.projectTimeSamples, 96000 + 4800);
        EXPECT_EQ (second.continousTimeSamples, 50000 + 4800);
        EXPECT_EQ (second.systemTime, 1000000000 + 100000000);
        EXPECT_NEAR (second.projectTimeMusic, 12.1, 1e-9);     // 0.1 s at 120 BPM
        EXPECT_DOUBLE_EQ (second.barPositionMusic, 12.0);      // crossed into the next 4/4 bar
        EXPECT_EQ (second.tempo, 120.0);
        EXPECT_EQ (second.state, context.state);
    }

    {
        // Stopped: the song position stays; the continuous clocks run on.
        auto stopped = context;
        stopped.state &= ~(sb::uint32) PC::kPlaying;
        SplitRun run (9600, 4800, nullptr, nullptr, &stopped);
        ASSERT_EQ (run.inner.calls.size(), 2u);
        const auto& second = run.inner.calls[1].context;
        EXPECT_EQ (second.projectTimeSamples, 96000);
        EXPECT_DOUBLE_EQ (second.projectTimeMusic, 11.9);
        EXPECT_DOUBLE_EQ (second.barPositionMusic, 8.0);
        EXPECT_EQ (second.continousTimeSamples, 50000 + 4800);
    }

    {
        // Without tempo the musical position is left alone.
        auto noTempo = context;
        noTempo.state &= ~(sb::uint32) PC::kTempoValid;
        SplitRun run (9600, 4800, nullptr, nullptr, &noTempo);
        ASSERT_EQ (run.inner.calls.size(), 2u);
        EXPECT_EQ (run.inner.calls[1].context.projectTimeSamples, 96000 + 4800);
        EXPECT_DOUBLE_EQ (run.inner.calls[1].context.projectTimeMusic, 11.9);
    }
}

TEST (HostOversize, SplitterStopsAtTheFirstRefusedPiece)
{
    SplitRun run (2048, 512, nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ (run.result, sb::kResultFalse);
    EXPECT_EQ (run.inner.calls.size(), 2u);
}
} // namespace
