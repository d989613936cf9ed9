/*
 * The lists keep their contents in plain vectors, which a test fills directly or through the SDK
 * interfaces and the processor reads back by index. ParameterChanges owns one ValueQueue for each
 * parameter id. Block stacks three layers, samples, channel pointers and bus structs, each
 * pointing into the one before, and wraps them in a ProcessData for the process call. What is
 * handed over are raw pointers, so the holder has to outlive their use.
 */
#pragma once

// Host-side pieces of a bare VST3 host, written against the SDK's interface
// declarations only: the lists a host fills for one block (events,
// parameter points), a memory stream for states, and buffers for every bus
// in one precision. The objects are owned by their holder (no reference
// counting). Used by the splitter's own tests and by the outside tests that
// drive the built module without JUCE's host.

// The SDK's headers are not clean under -Wshadow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#pragma GCC diagnostic pop

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace q57test::vst3
{
namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Answers for FUnknown and the one named interface, and clears the result pointer for anything
// else. The count is a constant 1 and release deletes nothing, so these objects can live on the
// stack or in a container.
#define Q57_TEST_UNCOUNTED(Interface) \
  sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override \
  { \
    if (sb::FUnknownPrivate::iidEqual (queried, sb::FUnknown::iid) \
        || sb::FUnknownPrivate::iidEqual (queried, Interface::iid)) \
    { \
      *obj = static_cast<Interface*> (this); \
      return sb::kResultOk; \
    } \
    *obj = nullptr; \
    return sb::kNoInterface; \
  } \
  sb::uint32 PLUGIN_API addRef() override { return 1; } \
  sb::uint32 PLUGIN_API release() override { return 1; }

//==============================================================================
// Host-side lists, as a host fills them for one block.
struct EventList final : public sv::IEventList
{
    std::vector<sv::Event> events;

    // Any type other than note-on is written as a note-off. A noteId of -1 tells the plug-in that
    // the note has no id, which leaves the pitch to match an off with its on.
    void addMidi (sb::int32 offset, sb::uint16 type, sb::int16 pitch)
    {
        // Zeroed first, so the bus index and the channel stay 0.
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

    // Events keep the order in which they were added; nothing here sorts them by sample offset, so
    // add them in time order.
    sb::tresult PLUGIN_API addEvent (sv::Event& e) override
    {
        events.push_back (e);
        return sb::kResultOk;
    }

    Q57_TEST_UNCOUNTED (sv::IEventList)
};

// The points of one parameter within one block, as pairs of sample offset and normalised value.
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

    // Appends without sorting or merging: points added at offsets 64 and then 0 get the indices 0
    // and 1 in that order, and two points at one offset both stay.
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
    // Held by pointer so that a queue already handed out keeps its address when the vector grows.
    std::vector<std::unique_ptr<ValueQueue>> queues;

    // Repeated calls with one id land in the same queue, each as a further point.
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

    // Finds the queue of this id or makes an empty one, so an id never appears twice when queues
    // are added through here. The index reports its place in either case.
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

// A growable byte buffer with a single position shared by reading and writing: after writing a
// state, seek back to the start before reading it.
struct MemoryStream final : public sb::IBStream
{
    std::vector<char> bytes;
    sb::int64 position = 0;

    sb::tresult PLUGIN_API read (void* buffer, sb::int32 numBytes, sb::int32* numBytesRead) override
    {
        const auto available = (sb::int64) bytes.size() - position;
        // A read near the end is cut short and still succeeds, so the caller has to look at the
        // count. With 10 bytes and position 8, a request for 4 copies 2 and the next one copies 0.
        // The lower bound of 0 covers a position beyond the end, where available is negative.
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
        // Grows only when the write passes the end; otherwise bytes are overwritten in place.
        // After a seek beyond the end the gap is filled with zeros: 4 bytes, position 6 and a
        // write of 2 give 8 bytes, with bytes 4 and 5 zero.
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
        // Any mode other than set and current counts from the end: with 10 bytes, -4 from the end
        // gives position 6.
        const sb::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                           : (sb::int64) bytes.size();
        // A target before the start is refused and the position stays put; one beyond the end is
        // accepted.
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
// Buffers for every bus of the component, in one precision.
template <typename Sample>
struct Block
{
    // Copying a Block would copy the pointers below as they are, still aimed at the source's
    // samples, so use a Block where it was built.
    std::vector<std::vector<std::vector<Sample>>> in, out; // [bus][channel][sample]
    std::vector<std::vector<Sample*>> inPointers, outPointers;
    std::vector<sv::AudioBusBuffers> inBuses, outBuses;

    Block (const std::vector<sb::int32>& inChannels, const std::vector<sb::int32>& outChannels, int numSamples)
    {
        build (in, inPointers, inBuses, inChannels, numSamples);
        build (out, outPointers, outBuses, outChannels, numSamples);
    }

    // Inputs get noise from -1 up to but not including 1. Outputs start at 0.5 instead of 0, so a
    // channel the processor left unwritten can be told from one it silenced.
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

    // The sample count may be smaller than the one the Block was built with, never larger. Event
    // and parameter lists stay null until the caller attaches them to the returned struct.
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
        // The outer vectors get their final size before any address is taken from them.
        store.resize (channels.size());
        pointers.resize (channels.size());
        buses.resize (channels.size());

        for (size_t b = 0; b < channels.size(); ++b)
        {
            store[b].assign ((size_t) channels[b], std::vector<Sample> ((size_t) numSamples, Sample (0)));
            // All channel pointers of a bus are in place before data() is taken below, since
            // push_back may move the array.
            for (auto& channel : store[b])
                pointers[b].push_back (channel.data());

            buses[b].numChannels = channels[b];
            buses[b].silenceFlags = 0;
            // The two pointer fields share a union, so just the one matching the precision is set;
            // data() announces the same precision.
            if constexpr (std::is_same_v<Sample, double>)
                buses[b].channelBuffers64 = pointers[b].data();
            else
                buses[b].channelBuffers32 = pointers[b].data();
        }
    }
};
} // namespace q57test::vst3
