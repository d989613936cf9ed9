// The loop reader faces files from anywhere: truncated, oversized and
// corrupted WAV, AIFF, FLAC and Ogg files must give a clear message or a
// bounded loop, never a crash, a hang or a huge allocation.

#include "LoopTestHelpers.h"

#include "engine/loopfiles/LoopFiles.h"

#include <random>

#include <sys/resource.h>

using namespace looptest;

namespace
{
long peakResidentKilobytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every outcome the reader may give: a bounded loop, or one of its messages.
void expectSaneResult (const juce::File& file, const std::string& what)
{
    SCOPED_TRACE (what);
    for (const int ramCode : { 0, 1 })
    {
        for (const int fit : { 0, 1, 8 })
        {
            const auto r = readLoopFile (file, ramCode, fit);
            ASSERT_FALSE (r.message.isEmpty());
            ASSERT_LE (r.samples.size(), (size_t) r.memorySize * (size_t) r.mult);
            ASSERT_LE (r.exactCopy.size(), (size_t) r.memorySize);
            ASSERT_TRUE (r.mult == 1 || r.mult == 2 || r.mult == 4 || r.mult == 8) << r.mult;
            ASSERT_TRUE (r.trimStart >= 0.0f && r.trimStart <= r.trimEnd && r.trimEnd <= 1.0f);
            for (const float v : r.samples)
                ASSERT_TRUE (std::isfinite (v));
            if (! r.ok)
                ASSERT_TRUE (r.message == "Could not read " + file.getFileName()
                             || r.message == "File contained no audio.")
                    << r.message;
            else
                ASSERT_TRUE (r.message.startsWith ("Loaded ")) << r.message;
        }
    }
    const auto info = parseLoopSettingsTag (file);
    ASSERT_TRUE (info.ok || info.message == "Could not read " + file.getFileName());
    ASSERT_TRUE (std::isfinite (info.lengthMs) && info.lengthMs >= 0.0);
}

Bytes fixtureBytes (const juce::File& folder, Format format, int channels, double rate)
{
    const auto file = folder.getChildFile (juce::String ("seed") + extensionOf (format));
    std::vector<std::vector<float>> audio;
    for (int c = 0; c < channels; ++c)
        audio.push_back (sine (4000, rate, 330.0 * (c + 1), 0.6f));
    juce::StringPairArray metadata;
    if (format == Format::wav)
    {
        metadata.set ("CMNT", "Q57SK;v=1;mult=4;ram=0;ts=0.1;te=0.8");
        metadata.set ("NumSampleLoops", "1");
        metadata.set ("Loop0Start", "10");
        metadata.set ("Loop0End", "3000");
    }
    EXPECT_TRUE (writeFixture (file, format, rate, audio, 16, metadata));
    auto bytes = readAll (file);
    if (format == Format::wav)
    {
        // A saved-loop style exact copy at the end, RIFF size covering it.
        const uint8_t chunk[] = { 'Q', '5', '7', 'w', 12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3e };
        bytes.insert (bytes.end(), std::begin (chunk), std::end (chunk));
        putLe32 (bytes, 4, (uint32_t) bytes.size() - 8);
    }
    return bytes;
}
} // namespace

TEST (LoopReaderFuzz, TruncatedAndCorruptedFilesOfEveryFormat)
{
    const auto folder = q57test::freshFolder ("loop-fuzz");
    std::mt19937 random (20261218);
    const long before = peakResidentKilobytes();

    for (const auto format : { Format::wav, Format::aiff, Format::flac, Format::ogg })
    {
        for (const int channels : { 1, 2 })
        {
            const auto seed = fixtureBytes (folder, format, channels, 44100.0);
            ASSERT_GT (seed.size(), 64u);
            const auto target = folder.getChildFile (juce::String ("case") + extensionOf (format));

            // Truncations: inside the header, the metadata, the audio.
            for (size_t cut : { (size_t) 0, (size_t) 4, (size_t) 11, (size_t) 12, (size_t) 20, (size_t) 36,
                                (size_t) 44, (size_t) 60, seed.size() / 3, seed.size() / 2, seed.size() - 1 })
            {
                writeAll (target, Bytes (seed.begin(), seed.begin() + (long) std::min (cut, seed.size())));
                expectSaneResult (target, std::string (extensionOf (format)) + " cut at " + std::to_string (cut));
            }

            // Random byte damage, heavier near the start where the headers are.
            for (int round = 0; round < 30; ++round)
            {
                auto bytes = seed;
                const int hits = 1 + (int) (random() % 12);
                for (int h = 0; h < hits; ++h)
                {
                    const size_t span = round % 2 == 0 ? std::min<size_t> (bytes.size(), 256) : bytes.size();
                    bytes[random() % span] = (uint8_t) random();
                }
                writeAll (target, bytes);
                expectSaneResult (target, std::string (extensionOf (format)) + " damage round " + std::to_string (round));
            }

            // Every 32-bit field of the first 128 bytes set to extreme values.
            for (size_t at = 4; at + 4 <= std::min<size_t> (seed.size(), 128); at += 4)
            {
                for (const uint32_t value : { 0u, 0xffffffffu, 0x7fffffffu, 0x00010000u })
                {
                    auto bytes = seed;
                    putLe32 (bytes, at, value);
                    writeAll (target, bytes);
                    expectSaneResult (target, std::string (extensionOf (format)) + " field " + std::to_string (at));
                }
            }
        }
    }

    // Nothing above holds more than a few windows of audio at a time.
    EXPECT_LT (peakResidentKilobytes() - before, 400L * 1024L);
}

TEST (LoopReaderFuzz, OversizedHeadersAreBoundedByTheFile)
{
    const auto folder = q57test::freshFolder ("loop-fuzz-big");
    const long before = peakResidentKilobytes();
    const auto seed = fixtureBytes (folder, Format::wav, 2, 48000.0);
    const auto chunks = riffChunks (seed);
    const auto* fmt = findChunk (chunks, "fmt ");
    const auto* data = findChunk (chunks, "data");
    const auto* smpl = findChunk (chunks, "smpl");
    const auto* list = findChunk (chunks, "LIST");
    ASSERT_TRUE (fmt != nullptr && data != nullptr && smpl != nullptr && list != nullptr);
    const auto target = folder.getChildFile ("big.wav");

    struct Case
    {
        const char* what;
        std::function<void (Bytes&)> change;
    };
    const Case cases[] {
        { "data claims 4 GB", [&] (Bytes& b) { putLe32 (b, data->dataOffset - 4, 0xfffffff0u); } },
        { "65535 channels", [&] (Bytes& b) { b[fmt->dataOffset + 2] = 0xff; b[fmt->dataOffset + 3] = 0xff; } },
        { "65535 channels, 4 GB data", [&] (Bytes& b) {
              b[fmt->dataOffset + 2] = 0xff; b[fmt->dataOffset + 3] = 0xff;
              putLe32 (b, data->dataOffset - 4, 0xfffffff0u); } },
        { "smpl claims 2 GB", [&] (Bytes& b) { putLe32 (b, smpl->dataOffset - 4, 0x7ffffff0u); } },
        { "smpl claims 2 GB and 2 billion loops", [&] (Bytes& b) {
              putLe32 (b, smpl->dataOffset - 4, 0x7ffffff0u); putLe32 (b, smpl->dataOffset + 28, 0x7fffffffu); } },
        { "smpl claims 2 billion loops", [&] (Bytes& b) { putLe32 (b, smpl->dataOffset + 28, 0x7fffffffu); } },
        { "LIST claims 4 GB", [&] (Bytes& b) { putLe32 (b, list->dataOffset - 4, 0xfffffff0u); } },
        { "rate 5 MHz", [&] (Bytes& b) { putLe32 (b, fmt->dataOffset + 4, 5000000u); } },
        { "rate 2^31", [&] (Bytes& b) { putLe32 (b, fmt->dataOffset + 4, 0x80000000u); } },
        { "bits 0", [&] (Bytes& b) { b[fmt->dataOffset + 14] = 0; b[fmt->dataOffset + 15] = 0; } },
        { "bits 65535", [&] (Bytes& b) { b[fmt->dataOffset + 14] = 0xff; b[fmt->dataOffset + 15] = 0xff; } },
        { "Q57w claims 65536 samples", [&] (Bytes& b) {
              putLe32 (b, b.size() - 16, 8 + 4 * 65536); putLe32 (b, b.size() - 8, 65536); } },
    };
    for (const auto& c : cases)
    {
        auto bytes = seed;
        c.change (bytes);
        writeAll (target, bytes);
        expectSaneResult (target, c.what);
    }

    // An AIFF whose INST chunk claims 4 GB and whose rate is absurd.
    auto aiff = fixtureBytes (folder, Format::aiff, 1, 32000.0);
    {
        Bytes inst { 'I', 'N', 'S', 'T', 0xff, 0xff, 0xff, 0xf0, 60, 0, 0, 0, 127, 1, 127, 0, 0, 0, 0, 0 };
        auto withInst = aiff;
        withInst.insert (withInst.begin() + 12, inst.begin(), inst.end());
        const uint32_t form = (uint32_t) withInst.size() - 8;
        withInst[4] = (uint8_t) (form >> 24);
        withInst[5] = (uint8_t) (form >> 16);
        withInst[6] = (uint8_t) (form >> 8);
        withInst[7] = (uint8_t) form;
        const auto file = folder.getChildFile ("inst.aiff");
        writeAll (file, withInst);
        expectSaneResult (file, "AIFF INST 4 GB");
    }
    for (size_t at = 12; at + 18 < aiff.size(); ++at)
    {
        if (std::string (aiff.begin() + (long) at, aiff.begin() + (long) at + 4) != "COMM")
            continue;
        auto fast = aiff;
        fast[at + 16] = 0x40; // exponent: about 10^9 Hz
        fast[at + 17] = 0x1c;
        const auto file = folder.getChildFile ("fast.aiff");
        writeAll (file, fast);
        const auto r = readLoopFile (file, 0, 0);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.message, "Could not read fast.aiff");
        break;
    }

    EXPECT_LT (peakResidentKilobytes() - before, 400L * 1024L);
}
