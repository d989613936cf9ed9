// Loop WAV files: the saved layout checked byte by byte with the tests' own
// RIFF parser, the drag-out file, and reading saved loops back.

#include "LoopTestHelpers.h"

#include "engine/FilterCoefficients.h"
#include "engine/loopfiles/LoopFiles.h"

using namespace looptest;

namespace
{
// Holds the result of rendering a loop WAV in memory: the writer's message, empty on success, and
// the file's bytes. The layout tests pick these bytes apart directly, while the reading tests
// first put them on disk, some after damaging them, and load them through readLoopFile or JUCE's
// own WAV reader. Expected values come from the input samples and settings, so writer and reader
// are checked separately.
struct Rendered
{
    juce::String message;
    Bytes bytes;
};

// A null exact leaves the copy out altogether. That is different from a valid pointer with a count
// of 0, which the writer reports as a copy it could not write.
Rendered renderLoop (const std::vector<float>& audio, const LoopSettings& s, const std::vector<float>* exact)
{
    juce::MemoryBlock block;
    Rendered r;
    r.message = loopfiles::renderLoopWav (block, audio.data(), (int) audio.size(), s,
                                          exact != nullptr ? exact->data() : nullptr,
                                          exact != nullptr ? (int) exact->size() : 0);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    // The bytes are copied out because the block they live in ends with this function.
    r.bytes.assign (p, p + block.getSize());
    return r;
}

// A sine plus a tiny rising term, which reaches 0.0001 at sample 1000. The peak can therefore
// slightly exceed scale.
std::vector<float> ramp (int n, float scale)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = scale * (float) std::sin (0.01 * i) + 1.0e-7f * (float) i;
    return x;
}

juce::File saveTo (const juce::File& folder, const juce::String& name, const Bytes& bytes)
{
    auto f = folder.getChildFile (name);
    writeAll (f, bytes);
    return f;
}
} // namespace

TEST (LoopWavLayout, SavedLoopHasEveryChunkInPlace)
{
    const auto audio = ramp (1000, 0.5f);
    const auto exact = ramp (500, 0.25f);
    LoopSettings s;
    s.mult = 2;
    s.ram = 0;
    s.ts = 0.25f;
    s.te = 0.75f;

    const auto r = renderLoop (audio, s, &exact);
    ASSERT_TRUE (r.message.isEmpty()) << r.message;
    const auto& b = r.bytes;

    // RIFF size covers everything, the appended chunk included.
    EXPECT_EQ (le32 (b, 4), b.size() - 8);

    const auto chunks = riffChunks (b);
    ASSERT_FALSE (chunks.empty());
    // The copy's chunk has to come last, since the check at the end of this test locates it by
    // counting back from the end of the file.
    EXPECT_EQ (chunks.back().id, "Q57w");

    const auto* fmt = findChunk (chunks, "fmt ");
    ASSERT_NE (fmt, nullptr);
    EXPECT_EQ (le16 (b, fmt->dataOffset), 3);     // IEEE float
    EXPECT_EQ (le16 (b, fmt->dataOffset + 2), 1); // mono
    EXPECT_EQ (le32 (b, fmt->dataOffset + 4), 32000u);
    // Bytes per second follow from the other fields: 32000 frames x 1 channel x 4 bytes = 128000.
    EXPECT_EQ (le32 (b, fmt->dataOffset + 8), 128000u);
    EXPECT_EQ (le16 (b, fmt->dataOffset + 12), 4);
    EXPECT_EQ (le16 (b, fmt->dataOffset + 14), 32);

    const auto* smpl = findChunk (chunks, "smpl");
    ASSERT_NE (smpl, nullptr);
    const size_t sp = smpl->dataOffset;
    EXPECT_EQ (le32 (b, sp + 0), 0u);                                       // manufacturer
    EXPECT_EQ (le32 (b, sp + 4), 0u);                                       // product
    // One sample at 32 kHz lasts 1,000,000,000 / 32000 = 31250 ns.
    EXPECT_EQ (le32 (b, sp + 8), 31250u);                                   // sample period, ns
    EXPECT_EQ (le32 (b, sp + 12), 60u);                                     // MIDI unity note
    EXPECT_EQ (le32 (b, sp + 28), 1u);                                      // one loop
    EXPECT_EQ (le32 (b, sp + 36), 0u);                                      // identifier
    EXPECT_EQ (le32 (b, sp + 40), 0u);                                      // forward
    // Loop points are taken from the last index, 999, and not from the length: 249.75 rounds up to
    // 250 and 749.25 rounds down to 749.
    EXPECT_EQ (le32 (b, sp + 44), (uint32_t) std::lround (999.0f * 0.25f)); // 250
    EXPECT_EQ (le32 (b, sp + 48), (uint32_t) std::lround (999.0f * 0.75f)); // 749

    const auto* list = findChunk (chunks, "LIST");
    ASSERT_NE (list, nullptr);
    const auto info = infoEntries (b, *list);
    std::string comment, software;
    for (auto& [id, text] : info)
    {
        if (id == "CMNT")
            comment = text;
        if (id == "ISFT")
            software = text;
    }
    // Checks only that the tag is stored unchanged. Its wording is checked against literal text in
    // the save test of the loop actions.
    EXPECT_EQ (comment, buildLoopSettingsTag (s).toStdString());
    EXPECT_EQ (software, "Veltrane Q57 Skelmar");

    const auto* data = findChunk (chunks, "data");
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (data->size, 4 * audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ (le32 (b, data->dataOffset + 4 * i), floatBits (audio[i])) << i;

    // The exact copy: the last 16 + 4 x count bytes of the file.
    const size_t q = b.size() - (16 + 4 * exact.size());
    EXPECT_EQ (std::string (b.begin() + (long) q, b.begin() + (long) q + 4), "Q57w");
    EXPECT_EQ (le32 (b, q + 4), 8 + 4 * exact.size());
    EXPECT_EQ (le32 (b, q + 8), 1u);
    EXPECT_EQ (le32 (b, q + 12), exact.size());
    for (size_t i = 0; i < exact.size(); ++i)
        ASSERT_EQ (le32 (b, q + 16 + 4 * i), floatBits (exact[i])) << i;
}

TEST (LoopWavLayout, LoopPointsAtTheEdges)
{
    struct Case
    {
        int n;
        float ts, te;
        uint32_t start, end;
    };
    // With one sample the last index is 0, so both points fall on 0 whatever the trims are. With
    // 8192 samples a trim end of 1 gives 8191, the last sample and not one past it.
    const Case cases[] {
        { 1, 0.3f, 0.9f, 0, 0 },
        { 8192, 0.0f, 1.0f, 0, 8191 },
        { 3, 0.25f, 0.75f, 1, 2 }, // 0.5 and 1.5 round away from zero
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        LoopSettings s;
        s.ts = c.ts;
        s.te = c.te;
        const auto r = renderLoop (std::vector<float> ((size_t) c.n, 0.1f), s, nullptr);
        ASSERT_TRUE (r.message.isEmpty());
        const auto chunks = riffChunks (r.bytes);
        const auto* smpl = findChunk (chunks, "smpl");
        ASSERT_NE (smpl, nullptr);
        EXPECT_EQ (le32 (r.bytes, smpl->dataOffset + 44), c.start);
        EXPECT_EQ (le32 (r.bytes, smpl->dataOffset + 48), c.end);
        EXPECT_EQ (findChunk (chunks, "Q57w"), nullptr); // no copy given
        EXPECT_EQ (le32 (r.bytes, 4), r.bytes.size() - 8);
    }
}

// An empty message means complete success, but a message does not always mean that nothing was
// written: if only the exact copy fails, the block still holds a usable loop file.
TEST (LoopWavLayout, WriterMessages)
{
    LoopSettings s;
    juce::MemoryBlock block;
    EXPECT_EQ (loopfiles::renderLoopWav (block, nullptr, 10, s, nullptr, 0),
               "Nothing captured yet - engage REPEAT HOLD first.");
    const float one = 0.5f;
    EXPECT_EQ (loopfiles::renderLoopWav (block, &one, 0, s, nullptr, 0),
               "Nothing captured yet - engage REPEAT HOLD first.");
    // Neither refusal, for a null pointer or for a count of zero, may leave partial output in the
    // block.
    EXPECT_EQ (block.getSize(), 0u);

    // An empty exact copy: a complete loop file without the chunk.
    EXPECT_EQ (loopfiles::renderLoopWav (block, &one, 1, s, &one, 0),
               "Loop saved, but its exact copy could not be written.");
    Bytes b (static_cast<const uint8_t*> (block.getData()),
             static_cast<const uint8_t*> (block.getData()) + block.getSize());
    const auto chunks = riffChunks (b);
    EXPECT_NE (findChunk (chunks, "data"), nullptr);
    EXPECT_EQ (findChunk (chunks, "Q57w"), nullptr);

    EXPECT_EQ (loopfiles::renderExportWav (block, nullptr, 0),
               "Nothing captured yet - engage REPEAT HOLD first.");
}

TEST (LoopWavLayout, ExportFileCarriesNoSamplerLoopTagOrCopy)
{
    const auto audio = ramp (777, 0.3f);
    juce::MemoryBlock block;
    ASSERT_TRUE (loopfiles::renderExportWav (block, audio.data(), (int) audio.size()).isEmpty());
    Bytes b (static_cast<const uint8_t*> (block.getData()),
             static_cast<const uint8_t*> (block.getData()) + block.getSize());

    const auto chunks = riffChunks (b);
    EXPECT_EQ (le32 (b, 4), b.size() - 8);
    EXPECT_EQ (findChunk (chunks, "Q57w"), nullptr);

    // JUCE 7 always writes a smpl chunk when it is given metadata: it must
    // hold no loop.
    const auto* smpl = findChunk (chunks, "smpl");
    ASSERT_NE (smpl, nullptr);
    EXPECT_EQ (le32 (b, smpl->dataOffset + 28), 0u); // no sampler loop

    const auto* list = findChunk (chunks, "LIST");
    ASSERT_NE (list, nullptr);
    const auto info = infoEntries (b, *list);
    // A single entry rules out the CMNT settings tag that a saved loop carries next to its ISFT
    // entry.
    ASSERT_EQ (info.size(), 1u);
    EXPECT_EQ (info[0].first, "ISFT");
    EXPECT_EQ (info[0].second, "Veltrane Q57 Skelmar");

    const auto* data = findChunk (chunks, "data");
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (data->size, 4 * audio.size());
    // Index 776 is the last of the 777 samples, so this also catches data that is cut short or
    // shifted.
    EXPECT_EQ (le32 (b, data->dataOffset + 4 * 776), floatBits (audio[776]));

    // An ordinary reader sees no sampler loop in it.
    const auto folder = q57test::freshFolder ("loop-export-layout");
    const auto file = saveTo (folder, "export.wav", b);
    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream, hence release(). The true argument makes JUCE
    // delete the stream even if no reader can be created.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The fallback of "0" lets this pass whether the reader stores a zero count or leaves the key
    // out.
    EXPECT_EQ (reader->metadataValues.getValue ("NumSampleLoops", "0"), "0");
    EXPECT_FALSE (reader->metadataValues.containsKey ("CMNT"));
}

TEST (LoopWavLayout, OrdinaryReaderPlaysTheSavedLoop)
{
    const auto audio = ramp (4096, 0.8f);
    const auto exact = ramp (2048, 0.4f);
    LoopSettings s;
    s.te = 0.5f;
    const auto r = renderLoop (audio, s, &exact);
    const auto folder = q57test::freshFolder ("loop-ordinary");
    const auto file = saveTo (folder, "loop.wav", r.bytes);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 32000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, 4096);
    EXPECT_EQ (reader->metadataValues.getValue ("NumSampleLoops", ""), "1");
    // The end point is rounded like the writer's: 4095 x 0.5 = 2047.5 becomes 2048.
    EXPECT_EQ (reader->metadataValues.getValue ("Loop0End", ""), juce::String (std::lround (4095.0f * 0.5f)));

    juce::AudioBuffer<float> back (1, 4096);
    ASSERT_TRUE (reader->read (&back, 0, 4096, 0, true, false));
    // The file stores 32-bit floats, so the samples come back without quantising and can be
    // compared for equality.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (back.getSample (0, i), audio[(size_t) i]);
}

//==============================================================================
TEST (LoopReadSaved, TaggedLoopReturnsTheExactCopyAndItsSettings)
{
    // Save then read: the memory-rate copy comes back bit for bit (the hold
    // stage that plays it is not part of this unit).
    std::vector<float> exact = ramp (8192, 0.6f);
    // Negative zero compares equal to zero, so only the bit comparison further down can tell
    // whether its sign survived.
    exact[17] = -0.0f;
    exact[18] = 1.0e-40f; // a subnormal survives too
    const auto audio = loopfiles::upsampleLoop (filterblock::kCoefficients, exact.data(), (int) exact.size(), 2);
    ASSERT_EQ (audio.size(), 16384u);

    LoopSettings s;
    s.valid = true;
    s.mult = 2;
    s.ram = 0;
    s.algo = 3;
    s.ts = 0.1f;
    s.te = 0.9f;
    s.rolA = 4000.0f;
    const auto r = renderLoop (audio, s, &exact);
    const auto folder = q57test::freshFolder ("loop-read-saved");
    const auto file = saveTo (folder, "saved.wav", r.bytes);

    // Passes 1 although the loop was saved with 2; the result must follow the tag.
    const auto loaded = readLoopFile (file, 1, 0);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_EQ (loaded.message, "Loaded loop - capture settings restored. Trigger ready.");
    EXPECT_TRUE (loaded.settings.valid);
    EXPECT_EQ (loaded.mult, 2);
    EXPECT_EQ (loaded.ram, 0);
    EXPECT_EQ (loaded.memorySize, 8192);
    EXPECT_EQ (loaded.settings.algo, 3);
    EXPECT_FLOAT_EQ (loaded.settings.rolA, 4000.0f);
    // Plain equality works because the tag writes trims with nine decimals, enough to get the same
    // float back: 0.1f is stored as 0.100000001, which reads as 0.1f again.
    EXPECT_EQ (loaded.trimStart, 0.1f);
    EXPECT_EQ (loaded.trimEnd, 0.9f);
    ASSERT_EQ (loaded.exactCopy.size(), exact.size());
    for (size_t i = 0; i < exact.size(); ++i)
        ASSERT_EQ (floatBits (loaded.exactCopy[i]), floatBits (exact[i])) << i;
    ASSERT_EQ (loaded.samples.size(), audio.size());
    EXPECT_EQ (loaded.samples[1234], audio[1234]);
}

TEST (LoopReadSaved, DamagedOrForeignCopiesAreIgnored)
{
    const auto folder = q57test::freshFolder ("loop-damaged");
    const std::vector<float> audio (2000, 0.1f);
    std::vector<float> exact = ramp (1000, 0.5f);
    LoopSettings s;
    s.ram = 0;
    const auto good = renderLoop (audio, s, &exact).bytes;
    // Offset of the copy's chunk, counted back from the end of the file. From here the size field
    // is at +4, the version at +8, the count at +12 and the samples start at +16.
    const size_t q = good.size() - (16 + 4 * exact.size());

    struct Case
    {
        const char* what;
        std::function<void (Bytes&)> damage;
    };
    // Each case breaks one condition. 1000 samples need a payload of 4008 bytes, so a size of 4004
    // is too small, and cutting 40 bytes removes the last ten samples. With 60000 samples the size
    // and count agree with each other, so only the real length of the file exposes them.
    const Case cases[] {
        { "count 70000", [&] (Bytes& b) { putLe32 (b, q + 12, 70000); } },
        { "version 2", [&] (Bytes& b) { putLe32 (b, q + 8, 2); } },
        { "size below 4 x count + 8", [&] (Bytes& b) { putLe32 (b, q + 4, 8 + 4 * 1000 - 4); } },
        { "count 0", [&] (Bytes& b) { putLe32 (b, q + 12, 0); } },
        // Truncated: the chunk claims more samples than the file holds.
        { "file cut inside the copy", [&] (Bytes& b) { b.resize (b.size() - 40); } },
        { "count larger than the file", [&] (Bytes& b) { putLe32 (b, q + 4, 8 + 4 * 60000); putLe32 (b, q + 12, 60000); } },
        { "no RIFF", [&] (Bytes& b) { b[0] = 'X'; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = good;
        c.damage (bytes);
        const auto file = saveTo (folder, "damaged.wav", bytes);
        // Starts with one value so that the check below proves a failed search empties the vector
        // and does not leave old samples in it.
        std::vector<float> copy { 1.0f };
        EXPECT_FALSE (loopfiles::findExactCopy (file, copy));
        EXPECT_TRUE (copy.empty());

        const auto loaded = readLoopFile (file, 0, 0);
        EXPECT_TRUE (loaded.exactCopy.empty());
        // Converting to std::string compares the text; two char pointers would be compared by
        // address. Without the RIFF header the file need not load, but in the other cases the
        // audio and the tag are intact and must still be used.
        if (c.what != std::string ("no RIFF"))
        {
            EXPECT_TRUE (loaded.ok) << loaded.message;
            EXPECT_TRUE (loaded.settings.valid);
            EXPECT_EQ (loaded.samples.size(), 2000u);
        }
    }

    // Non-finite values in the copy are stored as 0.
    auto bytes = good;
    putLe32 (bytes, q + 16 + 4 * 5, 0x7fc00000u); // NaN
    putLe32 (bytes, q + 16 + 4 * 6, 0xff800000u); // -inf
    const auto file = saveTo (folder, "nan.wav", bytes);
    const auto loaded = readLoopFile (file, 0, 0);
    ASSERT_EQ (loaded.exactCopy.size(), 1000u);
    EXPECT_EQ (loaded.exactCopy[5], 0.0f);
    EXPECT_EQ (loaded.exactCopy[6], 0.0f);
    // The neighbouring sample is unchanged, so only the non-finite values are replaced and the
    // copy as a whole is kept.
    EXPECT_EQ (loaded.exactCopy[7], exact[7]);

    // A copy longer than the tag's memory size is dropped.
    LoopSettings small;
    // Memory choice 0 holds 8192 values, so a copy of 9000 does not fit and the load falls back to
    // the audio. The same copy is kept below with choice 1.
    small.ram = 0;
    const auto big = ramp (9000, 0.1f);
    const auto tooLong = saveTo (folder, "toolong.wav", renderLoop (audio, small, &big).bytes);
    const auto l2 = readLoopFile (tooLong, 1, 0);
    EXPECT_TRUE (l2.ok);
    EXPECT_TRUE (l2.exactCopy.empty());
    LoopSettings large;
    large.ram = 1;
    const auto fits = saveTo (folder, "fits.wav", renderLoop (audio, large, &big).bytes);
    EXPECT_EQ (readLoopFile (fits, 0, 0).exactCopy.size(), 9000u);
}

TEST (LoopReadSaved, OddMultiplyInATagBecomesThePowerOfTwoOfTheParameter)
{
    const auto folder = q57test::freshFolder ("loop-odd-mult");
    const std::vector<float> audio (20000, 0.05f);
    struct Case
    {
        int tagMult;
        int expected;
    };
    // The factor becomes the largest power of two that is not above the tag's value: 3 gives 2,
    // while 5, 6 and 7 give 4. Powers of two stay as they are.
    for (const Case c : { Case { 3, 2 }, Case { 5, 4 }, Case { 6, 4 }, Case { 7, 4 }, Case { 8, 8 }, Case { 1, 1 } })
    {
        SCOPED_TRACE (c.tagMult);
        LoopSettings s;
        s.mult = c.tagMult;
        s.ram = 0;
        const auto file = saveTo (folder, "odd.wav", renderLoop (audio, s, nullptr).bytes);
        const auto loaded = readLoopFile (file, 0, 0);
        ASSERT_TRUE (loaded.ok);
        EXPECT_EQ (loaded.settings.mult, c.tagMult); // the tag's own value
        EXPECT_EQ (loaded.mult, c.expected);         // what the loop plays with
        // The audio is cut to what the memory can hold at the factor used: a tag of 3 keeps 8192 x
        // 2 = 16384 samples, while a tag of 5 allows 32768 and keeps all 20000.
        EXPECT_EQ (loaded.samples.size(), (size_t) std::min (20000, 8192 * c.expected));
    }
}
