#pragma once

// Runs one VST3 process call as several shorter ones.
//
// JUCE 7's VST3 wrapper copies every block into scratch buffers sized by the
// maxSamplesPerBlock of setupProcessing and does not check the block length,
// so a host that passes a longer block overruns them. The module's component
// (Vst3Entry.cpp) hands such blocks to BlockSplitter, which calls the wrapped
// IAudioProcessor with consecutive pieces of at most the prepared length:
//
//  - bus buffers: the same buses, channel pointers moved on to the piece;
//  - input events: each event goes to the piece holding its sample offset,
//    shifted to that piece (offsets before the block go to the first piece,
//    offsets at or past its end to the last);
//  - input parameter changes: each queue shows a piece only its own points,
//    shifted the same way, so a piece without points keeps the last value;
//  - the process context: moved on by the piece's start (project time and
//    musical position only while playing; system and continuous time always);
//  - output events: shifted back to the host block; output parameter changes
//    go to the host's list unchanged.
//
// Everything lives in fixed arrays inside the object: the audio thread never
// allocates. Only interface declarations of the SDK are used (no SDK sources),
// so the header compiles wherever pluginterfaces/ is on the include path.

// The SDK's headers are not clean under -Wshadow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace q57vst3
{
namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// The sample range [start, end) of one piece of a host block, and which end of
// the block it is.
struct Piece
{
    sb::int32 start = 0;
    sb::int32 end = 0;
    bool first = true;
    bool last = true;

    bool holds (sb::int32 sampleOffset) const noexcept
    {
        return (first || sampleOffset >= start) && (last || sampleOffset < end);
    }
};

inline sb::int32 shiftedOffset (sb::int32 offset, sb::int64 by) noexcept
{
    const auto v = (sb::int64) offset + by;
    if (v > std::numeric_limits<sb::int32>::max())
        return std::numeric_limits<sb::int32>::max();
    if (v < std::numeric_limits<sb::int32>::min())
        return std::numeric_limits<sb::int32>::min();
    return (sb::int32) v;
}

//==============================================================================
// Objects owned by their holder: COM reference counts do not apply.
#define Q57_VST3_UNCOUNTED_INTERFACE(Interface) \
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
// Which of a source list's items fall into a piece, and the walk to the n-th
// of them. Readers ask in order, so each walk carries on from the last answer.
// inPiece (index) tells whether the source's item at index is in the piece.
class PieceSelection
{
public:
    template <typename InPiece>
    void reset (sb::int32 sourceItems, InPiece&& inPiece)
    {
        sourceCount = sourceItems;
        count = 0;
        lastIndex = lastSourceIndex = -1;
        for (sb::int32 i = 0; i < sourceCount; ++i)
            if (inPiece (i))
                ++count;
    }

    sb::int32 size() const noexcept { return count; }

    // The source index of the piece's item at index, -1 when there is none.
    template <typename InPiece>
    sb::int32 sourceIndexOf (sb::int32 index, InPiece&& inPiece)
    {
        sb::int32 found = lastIndex, i = lastSourceIndex;
        if (index <= lastIndex)
            found = i = -1;

        while (++i < sourceCount)
        {
            if (! inPiece (i))
                continue;
            if (++found == index)
            {
                lastIndex = found;
                lastSourceIndex = i;
                return i;
            }
        }
        return -1;
    }

private:
    sb::int32 sourceCount = 0, count = 0, lastIndex = -1, lastSourceIndex = -1;
};

//==============================================================================
// The host's input events that fall into one piece, in their order.
class PieceEventList final : public sv::IEventList
{
public:
    void reset (sv::IEventList* sourceList, const Piece& p)
    {
        source = sourceList;
        piece = p;
        selection.reset (source->getEventCount(), [this] (sb::int32 i) { return inPiece (i); });
    }

    sb::int32 PLUGIN_API getEventCount() override { return selection.size(); }

    sb::tresult PLUGIN_API getEvent (sb::int32 index, sv::Event& e) override
    {
        if (source == nullptr || index < 0 || index >= selection.size())
            return sb::kInvalidArgument;

        const auto i = selection.sourceIndexOf (index, [this] (sb::int32 n) { return inPiece (n); });
        if (i < 0 || source->getEvent (i, e) != sb::kResultOk)
            return sb::kResultFalse;

        e.sampleOffset = shiftedOffset (e.sampleOffset, -(sb::int64) piece.start);
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API addEvent (sv::Event&) override { return sb::kResultFalse; }

    Q57_VST3_UNCOUNTED_INTERFACE (sv::IEventList)

private:
    bool inPiece (sb::int32 i) const
    {
        sv::Event candidate {};
        return source->getEvent (i, candidate) == sb::kResultOk && piece.holds (candidate.sampleOffset);
    }

    sv::IEventList* source = nullptr;
    Piece piece;
    PieceSelection selection;
};

// The host's output event list seen from one piece: offsets are the piece's.
class PieceOutputEventList final : public sv::IEventList
{
public:
    void reset (sv::IEventList* target, sb::int32 pieceStart)
    {
        host = target;
        start = pieceStart;
    }

    sb::int32 PLUGIN_API getEventCount() override { return host->getEventCount(); }

    sb::tresult PLUGIN_API getEvent (sb::int32 index, sv::Event& e) override
    {
        const auto result = host->getEvent (index, e);
        if (result == sb::kResultOk)
            e.sampleOffset = shiftedOffset (e.sampleOffset, -(sb::int64) start);
        return result;
    }

    sb::tresult PLUGIN_API addEvent (sv::Event& e) override
    {
        sv::Event moved = e;
        moved.sampleOffset = shiftedOffset (e.sampleOffset, start);
        return host->addEvent (moved);
    }

    Q57_VST3_UNCOUNTED_INTERFACE (sv::IEventList)

private:
    sv::IEventList* host = nullptr;
    sb::int32 start = 0;
};

//==============================================================================
// One parameter's points that fall into a piece.
class PieceValueQueue final : public sv::IParamValueQueue
{
public:
    void reset (sv::IParamValueQueue* sourceQueue, const Piece& p)
    {
        source = sourceQueue;
        piece = p;
        selection.reset (source->getPointCount(), [this] (sb::int32 i) { return inPiece (i); });
    }

    sv::ParamID PLUGIN_API getParameterId() override { return source->getParameterId(); }
    sb::int32 PLUGIN_API getPointCount() override { return selection.size(); }

    sb::tresult PLUGIN_API getPoint (sb::int32 index, sb::int32& sampleOffset, sv::ParamValue& value) override
    {
        if (source == nullptr || index < 0 || index >= selection.size())
            return sb::kInvalidArgument;

        const auto i = selection.sourceIndexOf (index, [this] (sb::int32 n) { return inPiece (n); });
        sb::int32 offset = 0;
        sv::ParamValue v = 0.0;
        if (i < 0 || source->getPoint (i, offset, v) != sb::kResultOk)
            return sb::kResultFalse;

        sampleOffset = shiftedOffset (offset, -(sb::int64) piece.start);
        value = v;
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API addPoint (sb::int32, sv::ParamValue, sb::int32& index) override
    {
        index = -1;
        return sb::kResultFalse;
    }

    Q57_VST3_UNCOUNTED_INTERFACE (sv::IParamValueQueue)

private:
    bool inPiece (sb::int32 i) const
    {
        sb::int32 offset = 0;
        sv::ParamValue v = 0.0;
        return source->getPoint (i, offset, v) == sb::kResultOk && piece.holds (offset);
    }

    sv::IParamValueQueue* source = nullptr;
    Piece piece;
    PieceSelection selection;
};

// The host's input parameter changes seen from one piece. The first
// kFilteredQueues queues are filtered; any further ones (more than a host
// changes in one block in practice) go whole to the first piece.
class PieceParameterChanges final : public sv::IParameterChanges
{
public:
    static constexpr int kFilteredQueues = 128;

    void reset (sv::IParameterChanges* sourceChanges, const Piece& p)
    {
        source = sourceChanges;
        piece = p;
        count = source->getParameterCount();
    }

    sb::int32 PLUGIN_API getParameterCount() override { return count; }

    sv::IParamValueQueue* PLUGIN_API getParameterData (sb::int32 index) override
    {
        if (source == nullptr || index < 0 || index >= count)
            return nullptr;

        auto* queue = source->getParameterData (index);
        if (queue == nullptr)
            return nullptr;

        if (index < kFilteredQueues)
        {
            queues[index].reset (queue, piece);
            return &queues[index];
        }

        return piece.first ? queue : nullptr;
    }

    sv::IParamValueQueue* PLUGIN_API addParameterData (const sv::ParamID&, sb::int32& index) override
    {
        index = -1;
        return nullptr;
    }

    Q57_VST3_UNCOUNTED_INTERFACE (sv::IParameterChanges)

private:
    sv::IParameterChanges* source = nullptr;
    Piece piece;
    sb::int32 count = 0;
    PieceValueQueue queues[kFilteredQueues];
};

#undef Q57_VST3_UNCOUNTED_INTERFACE

//==============================================================================
// The process context of a piece that starts `offset` samples into the block.
inline sv::ProcessContext advancedContext (const sv::ProcessContext& context, sb::int32 offset, double fallbackRate) noexcept
{
    sv::ProcessContext c = context;
    if (offset <= 0)
        return c;

    using PC = sv::ProcessContext;
    const double rate = (std::isfinite (c.sampleRate) && c.sampleRate > 0.0) ? c.sampleRate : fallbackRate;
    const bool playing = (c.state & PC::kPlaying) != 0;
    const bool haveTempo = (c.state & PC::kTempoValid) != 0 && std::isfinite (c.tempo) && c.tempo > 0.0;

    if ((c.state & PC::kContTimeValid) != 0)
        c.continousTimeSamples += offset;

    if (! (std::isfinite (rate) && rate > 0.0))
        return c;

    const double seconds = (double) offset / rate;

    if ((c.state & PC::kSystemTimeValid) != 0)
        c.systemTime += (sb::int64) std::llround (seconds * 1.0e9);

    if (haveTempo && (c.state & PC::kClockValid) != 0)
    {
        const double samplesPerClock = rate * 60.0 / (c.tempo * 24.0);
        if (std::isfinite (samplesPerClock) && samplesPerClock >= 1.0)
        {
            double next = std::fmod ((double) c.samplesToNextClock - (double) offset, samplesPerClock);
            if (next < 0.0)
                next += samplesPerClock;
            c.samplesToNextClock = (sb::int32) std::lround (next);
        }
    }

    if (! playing)
        return c;

    c.projectTimeSamples += offset;

    if (haveTempo && (c.state & PC::kProjectTimeMusicValid) != 0)
    {
        c.projectTimeMusic += seconds * c.tempo / 60.0;

        if ((c.state & PC::kBarPositionValid) != 0 && (c.state & PC::kTimeSigValid) != 0
            && c.timeSigNumerator > 0 && c.timeSigDenominator > 0)
        {
            const double barLength = 4.0 * c.timeSigNumerator / c.timeSigDenominator;
            const double bars = std::floor ((c.projectTimeMusic - c.barPositionMusic) / barLength);
            if (std::isfinite (bars) && bars > 0.0)
                c.barPositionMusic += bars * barLength;
        }
    }

    return c;
}

//==============================================================================
// The host's buses with every channel pointer moved on to a piece.
class PieceBuses
{
public:
    static constexpr int kMaxBuses = 16;
    static constexpr int kMaxChannels = 128;

    // True when the buses fit the fixed arrays (and are consistent).
    static bool fits (const sv::AudioBusBuffers* buses, sb::int32 numBuses) noexcept
    {
        if (numBuses < 0 || numBuses > kMaxBuses || (numBuses > 0 && buses == nullptr))
            return false;

        sb::int64 channels = 0;
        for (sb::int32 b = 0; b < numBuses; ++b)
        {
            if (buses[b].numChannels < 0)
                return false;
            if (buses[b].channelBuffers32 != nullptr)
                channels += buses[b].numChannels;
        }

        return channels <= kMaxChannels;
    }

    sv::AudioBusBuffers* moved (const sv::AudioBusBuffers* buses, sb::int32 numBuses, sb::int32 offset, bool isDouble) noexcept
    {
        if (buses == nullptr)
            return nullptr;

        int next = 0;
        for (sb::int32 b = 0; b < numBuses; ++b)
        {
            const auto& from = buses[b];
            auto& to = pieces[b];
            to = from;

            if (from.channelBuffers32 == nullptr)
                continue;

            if (isDouble)
            {
                auto** list = pointers64 + next;
                for (sb::int32 ch = 0; ch < from.numChannels; ++ch)
                    list[ch] = from.channelBuffers64[ch] != nullptr ? from.channelBuffers64[ch] + offset : nullptr;
                to.channelBuffers64 = list;
            }
            else
            {
                auto** list = pointers32 + next;
                for (sb::int32 ch = 0; ch < from.numChannels; ++ch)
                    list[ch] = from.channelBuffers32[ch] != nullptr ? from.channelBuffers32[ch] + offset : nullptr;
                to.channelBuffers32 = list;
            }

            next += from.numChannels;
        }

        return pieces;
    }

private:
    sv::AudioBusBuffers pieces[kMaxBuses];
    sv::Sample32* pointers32[kMaxChannels] {};
    sv::Sample64* pointers64[kMaxChannels] {};
};

//==============================================================================
class BlockSplitter
{
public:
    // True when a block with these buses can be split (the fixed arrays hold
    // them).
    static bool canSplit (const sv::ProcessData& data) noexcept
    {
        return PieceBuses::fits (data.inputs, data.numInputs)
               && PieceBuses::fits (data.outputs, data.numOutputs);
    }

    // Calls inner.process once per piece of at most maxPiece samples and
    // returns the first result that is not kResultOk (later pieces are then
    // left out), else kResultOk. Needs maxPiece >= 1 and canSplit (data).
    sb::tresult process (sv::IAudioProcessor& inner, const sv::ProcessData& data, sb::int32 maxPiece,
                         bool isDouble, double fallbackRate)
    {
        if (maxPiece < 1 || data.numSamples < 1 || ! canSplit (data))
            return sb::kInvalidArgument;

        for (sb::int32 start = 0; start < data.numSamples; start += maxPiece)
        {
            Piece piece;
            piece.start = start;
            piece.end = start + (data.numSamples - start < maxPiece ? data.numSamples - start : maxPiece);
            piece.first = start == 0;
            piece.last = piece.end >= data.numSamples;

            sv::ProcessData d = data;
            d.numSamples = piece.end - piece.start;
            d.inputs = inputs.moved (data.inputs, data.numInputs, start, isDouble);
            d.outputs = outputs.moved (data.outputs, data.numOutputs, start, isDouble);

            if (data.inputEvents != nullptr)
            {
                inputEvents.reset (data.inputEvents, piece);
                d.inputEvents = &inputEvents;
            }

            if (data.outputEvents != nullptr)
            {
                outputEvents.reset (data.outputEvents, start);
                d.outputEvents = &outputEvents;
            }

            if (data.inputParameterChanges != nullptr)
            {
                inputChanges.reset (data.inputParameterChanges, piece);
                d.inputParameterChanges = &inputChanges;
            }

            if (data.processContext != nullptr)
            {
                context = advancedContext (*data.processContext, start, fallbackRate);
                d.processContext = &context;
            }

            const auto result = inner.process (d);
            if (result != sb::kResultOk)
                return result;
        }

        return sb::kResultOk;
    }

private:
    PieceBuses inputs, outputs;
    PieceEventList inputEvents;
    PieceOutputEventList outputEvents;
    PieceParameterChanges inputChanges;
    sv::ProcessContext context {};
};
} // namespace q57vst3
