// The VST3 block splitter (plugin/Vst3BlockSplitter.h) on its own, with a
// processor that records every call: which piece of a long host block gets
// which samples, events, parameter points and transport position, and what
// happens when a piece is refused. The built module's answers to long blocks
// are checked from outside (tests/host/HostOversizeBlockTests.cpp).

#include "plugin/Vst3BlockSplitter.h"
#include "support/Vst3Stubs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace q57test::vst3;

// Runs the splitter over one host block per case and checks what reaches the processor behind it.
// A SplitRun fills a two-channel block with noise, attaches the optional event, parameter and
// transport inputs, and completes the whole run inside its constructor. RecordingProcessor notes
// each piece it receives and writes negated input to the output, so the tests can afterwards
// compare both the call records and the finished audio. Expected values are worked out by hand
// from the piece length.
struct RecordingProcessor final : public sv::IAudioProcessor
{
    struct Call
    {
        int numSamples = 0;
        // Distance in samples from the start of the host block, measured on the first channel of
        // the first bus. It equals the sum of the lengths of the earlier pieces.
        std::ptrdiff_t inputOffset = 0, outputOffset = 0;
        std::vector<sb::int32> eventOffsets;
        std::vector<std::pair<sb::int32, double>> points; // of the first queue
        // Stays false when the piece brings no parameter queue, so expecting true also proves that
        // a queue was handed over.
        bool pointBeforeFirstFails = false;
        bool hasContext = false;
        sv::ProcessContext context {};
    };

    // Both bases must point at the first channel's buffers before process runs, because a pointer
    // difference only has meaning within the same array.
    const float* inputBase = nullptr;
    const float* outputBase = nullptr;
    std::vector<Call> calls;
    // Zero-based index of the call to refuse. The default is a value the call count never reaches,
    // so nothing is refused.
    size_t failAtCall = std::numeric_limits<size_t>::max();

    // Reads the first input and output bus without checking them, so each piece must carry both
    // with 32-bit buffers. Events, parameters and context may be null and are then left out of the
    // record.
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
                // Index -1 must be refused. In a piece whose points start partway through the
                // host's queue, a plain shift of the index would otherwise reach a point belonging
                // to an earlier piece.
                sb::int32 offset = 0;
                sv::ParamValue value = 0;
                c.pointBeforeFirstFails = queue->getPoint (-1, offset, value) != sb::kResultOk;
            }

        if (d.outputEvents != nullptr)
        {
            sv::Event e {};
            // The offset counts from the start of the piece, so the splitter has to add the
            // piece's start before the event reaches the host's list.
            e.sampleOffset = 5;
            d.outputEvents->addEvent (e);
        }

        if (d.processContext != nullptr)
        {
            c.hasContext = true;
            // Copied by value, so the record keeps what this piece saw even if the same context
            // object is altered for the next one.
            c.context = *d.processContext;
        }

        calls.push_back (c);
        // The call is recorded before its result is chosen, so a refused piece still counts in
        // calls.
        return calls.size() - 1 == failAtCall ? sb::kResultFalse : sb::kResultOk;
    }

    sb::tresult PLUGIN_API setBusArrangements (sv::SpeakerArrangement*, sb::int32, sv::SpeakerArrangement*, sb::int32) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API getBusArrangement (sv::BusDirection, sb::int32, sv::SpeakerArrangement&) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API canProcessSampleSize (sb::int32) override { return sb::kResultOk; }
    sb::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    sb::tresult PLUGIN_API setupProcessing (sv::ProcessSetup&) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API setProcessing (sb::TBool) override { return sb::kResultOk; }
    sb::uint32 PLUGIN_API getTailSamples() override { return 0; }
    sb::tresult PLUGIN_API queryInterface (const sb::TUID, void** obj) override
    {
        *obj = nullptr;
        return sb::kNoInterface;
    }
    // The count is a constant because a SplitRun owns this object as a member; a release must
    // never delete it.
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
};

struct SplitRun
{
    RecordingProcessor inner;
    Block<float> block;
    sb::tresult result = sb::kResultOk;

    // The lists and the context are borrowed from the test and must outlive the constructor, which
    // is the only place they are used.
    SplitRun (int n, sb::int32 maxPiece, sv::IEventList* events = nullptr, sv::IParameterChanges* changes = nullptr,
              sv::ProcessContext* context = nullptr, sv::IEventList* outputEvents = nullptr, size_t failAt = std::numeric_limits<size_t>::max())
        : block ({ 2 }, { 2 }, n)
    {
        // The fixed seed gives the same samples on each run, so a failure can be reproduced.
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
        // The transport figures in the tests depend on this 48000.0: at that rate 4800 samples
        // last 0.1 s.
        result = splitter->process (inner, d, maxPiece, false, 48000.0);
    }
};

TEST (Vst3BlockSplitter, CutsTheBlockIntoConsecutivePieces)
{
    struct Case
    {
        int n;
        sb::int32 maxPiece;
        std::vector<int> lengths;
    };
    // Covers an even division, a short last piece, a remainder of one sample, an exact fit that
    // must not add an empty piece, and single-sample pieces.
    const Case cases[] = {
        { 8192, 512, std::vector<int> (16, 512) },
        { 1000, 512, { 512, 488 } },
        { 513, 512, { 512, 1 } },
        { 512, 512, { 512 } },
        { 5, 1, { 1, 1, 1, 1, 1 } },
        { 7, 3, { 3, 3, 1 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.n) + " in pieces of " + juce::String (c.maxPiece));
        SplitRun run (c.n, c.maxPiece);
        ASSERT_EQ (run.result, sb::kResultOk);
        // Must stop the test on a mismatch, since the loop below indexes calls by the expected
        // count.
        ASSERT_EQ (run.inner.calls.size(), c.lengths.size());

        std::ptrdiff_t start = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i)
        {
            EXPECT_EQ (run.inner.calls[i].numSamples, c.lengths[i]) << "piece " << i;
            EXPECT_EQ (run.inner.calls[i].inputOffset, start) << "piece " << i;
            EXPECT_EQ (run.inner.calls[i].outputOffset, start) << "piece " << i;
            start += c.lengths[i];
        }

        // The recorded offsets watch only the first channel. Comparing the whole output shows that
        // the second channel moved along too and that no sample was skipped.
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

TEST (Vst3BlockSplitter, GivesEachPieceItsEventsAndParameterPoints)
{
    EventList events;
    // Piece k covers 512k to 512k + 511, so 511 and 512 fall on either side of a boundary, as do
    // 7679 and 7680. The values -3 and 9000 lie outside the block and must still be delivered, by
    // the first and last piece.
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
    // The last piece starts at 15 * 512 = 7680, so 8191 becomes 511 and the late event at 9000
    // becomes 1320, past the end of the piece.
    EXPECT_EQ (run.inner.calls[15].eventOffsets, (Offsets { 0, 511, 1320 }));

    EXPECT_EQ (run.inner.calls[0].points, (Points { { 0, 0.1 } }));
    EXPECT_EQ (run.inner.calls[1].points, (Points { { 188, 0.2 } }));
    // Piece 11 starts at 5632, and 6000 - 5632 = 368.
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
    // Together with the lists above, the total shows that no event was lost or given to two
    // pieces.
    EXPECT_EQ (totalEvents, events.events.size());

    // Output events come back at their place in the host block.
    ASSERT_EQ (output.events.size(), 16u);
    for (size_t i = 0; i < output.events.size(); ++i)
        EXPECT_EQ (output.events[i].sampleOffset, (sb::int32) (512 * i + 5));
}

TEST (Vst3BlockSplitter, MovesTheTransportOnPerPiece)
{
    using PC = sv::ProcessContext;
    sv::ProcessContext context {};
    // These flags mark which context fields hold; the cases below clear one at a time to see which
    // positions stop moving.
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
        // System time counts nanoseconds, so 0.1 s adds 100000000.
        EXPECT_EQ (second.systemTime, 1000000000 + 100000000);
        EXPECT_NEAR (second.projectTimeMusic, 12.1, 1e-9); // 0.1 s at 120 BPM
        // The bar that began at 8.0 is four quarter notes long and ends at 12.0, which the
        // position 12.1 has passed.
        EXPECT_DOUBLE_EQ (second.barPositionMusic, 12.0);  // crossed into the next 4/4 bar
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
        // The sample position needs no tempo, so it still advances.
        EXPECT_EQ (run.inner.calls[1].context.projectTimeSamples, 96000 + 4800);
        EXPECT_DOUBLE_EQ (run.inner.calls[1].context.projectTimeMusic, 11.9);
    }
}

TEST (Vst3BlockSplitter, StopsAtTheFirstRefusedPiece)
{
    // The block would make four pieces. The second is refused, so the last two must never be
    // processed and the refusal is returned as the result.
    SplitRun run (2048, 512, nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ (run.result, sb::kResultFalse);
    EXPECT_EQ (run.inner.calls.size(), 2u);
}
} // namespace
