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
// Linux gives ru_maxrss in kilobytes and as a high-water mark that never falls. The difference
// between two calls is therefore how far the peak rose in between, not what is held at the moment.
long peakResidentKilobytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every outcome the reader may give: a bounded loop, or one of its messages.
void expectSaneResult (const juce::File& file, const std::string& what)
{
    // Fatal assertions leave only this function, so after a failure the calling test goes on to
    // its next file. The trace names the damage that led to the failure.
    SCOPED_TRACE (what);
    for (const int ramCode : { 0, 1 })
    {
        // Six reads per file: both memory sizes, each with the automatic fit and the smallest and
        // largest fixed one. The largest loop allowed is 65536 * 8 = 524288 samples, however much
        // the header claims.
        for (const int fit : { 0, 1, 8 })
        {
            const auto r = readLoopFile (file, ramCode, fit);
            ASSERT_FALSE (r.message.isEmpty());
            ASSERT_LE (r.samples.size(), (size_t) r.memorySize * (size_t) r.mult);
            ASSERT_LE (r.exactCopy.size(), (size_t) r.memorySize);
            // These checks come before the look at r.ok, so a refused file must also carry a valid
            // multiply and ordered trim points. A NaN trim point fails here too, because every
            // comparison with NaN is false.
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
    // The tag parser reads the same damaged file on its own path. Its length is checked even when
    // it refuses the file, since a rate of zero in the header could otherwise turn frames divided
    // by rate into infinity or NaN.
    const auto info = parseLoopSettingsTag (file);
    ASSERT_TRUE (info.ok || info.message == "Could not read " + file.getFileName());
    ASSERT_TRUE (std::isfinite (info.lengthMs) && info.lengthMs >= 0.0);
}

// Writes a short file of 4000 frames, with 330 Hz in the first channel and 660 Hz in the second,
// and returns its bytes as the seed for damage. The function returns a value, so it can't use
// fatal assertions: a failed write is only recorded here, and the callers check the seed before
// they use it.
Bytes fixtureBytes (const juce::File& folder, Format format, int channels, double rate)
{
    const auto file = folder.getChildFile (juce::String ("seed") + extensionOf (format));
    std::vector<std::vector<float>> audio;
    for (int c = 0; c < channels; ++c)
        audio.push_back (sine (4000, rate, 330.0 * (c + 1), 0.6f));
    juce::StringPairArray metadata;
    if (format == Format::wav)
    {
        // The WAV seed needs metadata because the oversized header test looks up a LIST and a smpl
        // chunk in it and stops if either is absent.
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
        // These 20 bytes have to stay last in the file: the case that inflates this chunk finds
        // its size field 16 bytes and its sample count 8 bytes before the end.
        bytes.insert (bytes.end(), std::begin (chunk), std::end (chunk));
        // The RIFF size leaves out the eight bytes of the RIFF id and of the size field itself. It
        // is set after the insertion so that it takes in the new chunk.
        putLe32 (bytes, 4, (uint32_t) bytes.size() - 8);
    }
    return bytes;
}
} // namespace

TEST (LoopReaderFuzz, FormatFieldsOfTheWavHeader)
{
    // Ten frames at 32000 Hz, every channel at a quarter of full scale: a
    // file that loads gives ten samples of 0.25; any other ends in a message.
    const auto folder = q57test::freshFolder ("loop-fmt");
    // The cases overwrite one file, and its name is part of the expected refusal, so the name here
    // and the one in the message must change together.
    const auto file = folder.getChildFile ("fmt.wav");
    const juce::String refused ("Could not read fmt.wav"), empty ("File contained no audio.");

    enum Outcome
    {
        loads,
        isRefused,
        isEmpty
    };
    struct Case
    {
        const char* what;
        RawWav wav;
        Outcome outcome;
    };
    // Builds a header whose fields may contradict each other, while the data size follows the
    // channel count and sample size and ignores the block align. 3000 float channels with block
    // align 4 still declare 10 * 3000 * 4 = 120000 bytes, so the disagreement lies in the block
    // align alone.
    auto wav = [] (uint16_t tag, uint16_t channels, uint16_t blockAlign, uint16_t bits, int frames = 10) {
        RawWav w;
        w.tag = tag;
        w.channels = channels;
        w.blockAlign = blockAlign;
        w.bits = bits;
        const int bytesPerSample = bits / 8;
        // Zero channels are counted as one for the audio, so that case still has sample data and
        // must be refused for its channel field, not reported as empty.
        w.present = quarterScaleFrames (frames, std::max<int> (1, channels), bits, tag == 3);
        w.declaredDataBytes = (uint32_t) frames * (uint32_t) std::max<int> (1, channels) * (uint32_t) std::max (1, bytesPerSample);
        return w;
    };
    // Separates the size the header declares from the bytes that are there. Resizing cuts the
    // audio or pads it with zeros: with 41 bytes, the first 40 are ten whole float frames and the
    // last one is a zero that completes no frame.
    auto withData = [] (RawWav w, uint32_t declared, size_t present) {
        w.declaredDataBytes = declared;
        w.present.resize (present, 0);
        return w;
    };
    // The tag given to wav has already chosen float or integer sample data, so a case that should
    // load must pass the sub-format of the same encoding: 1 for PCM, 3 for float.
    auto extensible = [] (RawWav w, uint32_t sub, bool standard = true) {
        w.subFormat = sub;
        w.standardGuid = standard;
        return w;
    };

    // A case loads only with 1 to 64 channels, a block align of channels * bits / 8, and PCM of 8,
    // 16, 24 or 32 bits or float of 32. 64 float channels need 64 * 4 = 256; two channels with
    // block align 4 are refused because they need 8.
    const Case cases[] {
        // Channel counts, block align agreeing (float: 4 bytes a sample).
        { "0 channels", wav (3, 0, 0, 32), isRefused },
        { "1 channel", wav (3, 1, 4, 32), loads },
        { "2 channels", wav (3, 2, 8, 32), loads },
        { "64 channels", wav (3, 64, 256, 32), loads },
        { "65 channels", wav (3, 65, 260, 32), isRefused },
        { "1440 channels", wav (3, 1440, 5760, 32), isRefused },
        { "1441 channels", wav (3, 1441, 5764, 32), isRefused },
        { "3000 channels", wav (3, 3000, 12000, 32), isRefused },
        // Block align disagreeing with the channels.
        { "3000 channels, block align 4", wav (3, 3000, 4, 32), isRefused },
        { "55809 channels, block align 4", wav (3, 55809, 4, 32), isRefused },
        { "65535 channels, block align 4", wav (3, 65535, 4, 32), isRefused },
        { "2 channels, block align 4", wav (3, 2, 4, 32), isRefused },
        { "1 channel, block align 8", wav (3, 1, 8, 32), isRefused },
        { "16-bit stereo, block align 2", wav (1, 2, 2, 16), isRefused },
        { "16-bit stereo, block align 6", wav (1, 2, 6, 16), isRefused },
        { "16-bit stereo, block align 0", wav (1, 2, 0, 16), isRefused },
        // Sample sizes.
        { "PCM 8", wav (1, 1, 1, 8), loads },
        { "PCM 16", wav (1, 2, 4, 16), loads },
        { "PCM 24", wav (1, 2, 6, 24), loads },
        { "PCM 32", wav (1, 2, 8, 32), loads },
        { "PCM 0", wav (1, 1, 0, 0), isRefused },
        { "PCM 12", wav (1, 1, 2, 12), isRefused },
        { "PCM 20", wav (1, 1, 3, 20), isRefused },
        { "PCM 40", wav (1, 1, 5, 40), isRefused },
        { "PCM 48", wav (1, 1, 6, 48), isRefused },
        { "PCM 64", wav (1, 1, 8, 64), isRefused },
        { "float 16", wav (3, 1, 2, 16), isRefused },
        { "float 64 (the reader would give silence)", wav (3, 1, 8, 64), isRefused },
        { "format 2 (ADPCM)", wav (2, 1, 2, 16), isRefused },
        { "format 0x55 (MP3)", wav (0x55, 1, 2, 16), isRefused },
        { "extensible PCM 24", extensible (wav (1, 2, 6, 24), 1), loads },
        { "extensible float 32", extensible (wav (3, 2, 8, 32), 3), loads },
        { "extensible float 32, 65535 channels", extensible (wav (3, 65535, 4, 32), 3), isRefused },
        { "extensible of a foreign GUID", extensible (wav (1, 2, 4, 16), 1, false), isRefused },
        // Data sizes: read only as far as the file holds them.
        { "data size 0", withData (wav (3, 1, 4, 32), 0, 0), isEmpty },
        { "data size odd", withData (wav (3, 1, 4, 32), 41, 41), loads },
        { "data larger than the file", withData (wav (3, 1, 4, 32), 4000, 40), loads },
        { "data size 0xFFFFFFFF", withData (wav (3, 1, 4, 32), 0xffffffffu, 40), loads },
        { "65535 channels, data size 0xFFFFFFFF", withData (wav (3, 65535, 4, 32), 0xffffffffu, 40), isRefused },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The watchdog is made anew in each pass, so its limit applies to one case and a slow one
        // can't hide in the total time.
        q57test::Watchdog watchdog (20.0);
        watchdog.doing (std::string ("reading the WAV with ") + c.what);
        writeAll (file, rawWavBytes (c.wav));

        const auto r = readLoopFile (file, 0, 0);
        const auto info = parseLoopSettingsTag (file);
        switch (c.outcome)
        {
            case loads:
                ASSERT_TRUE (r.ok) << r.message;
                EXPECT_EQ (r.message, "Loaded audio file - current settings preserved.");
                EXPECT_EQ (r.samples.size(), 10u);
                // Mixing scales each channel by one over the channel count, so 64 channels at a
                // quarter give 0.25 again, just as one does. The same level is expected from each
                // sample format that loads.
                for (const float v : r.samples)
                    EXPECT_NEAR (v, 0.25f, 1e-6f);
                EXPECT_TRUE (info.ok);
                // Ten frames last 0.3125 ms. The case that declares 4000 bytes but holds 40 would
                // give 1000 frames and 31.25 ms if the parser believed the header.
                EXPECT_NEAR (info.lengthMs, 10.0 * 1000.0 / 32000.0, 1e-9);
                break;
            case isRefused:
                EXPECT_FALSE (r.ok);
                EXPECT_EQ (r.message, refused);
                EXPECT_TRUE (r.samples.empty());
                EXPECT_FALSE (info.ok);
                EXPECT_EQ (info.message, refused);
                break;
            // A valid header without frames has its own message, distinct from a refusal. Only the
            // loop reader's answer is checked here.
            case isEmpty:
                EXPECT_FALSE (r.ok);
                EXPECT_EQ (r.message, empty);
                break;
        }
    }
}

// Saved loops, damaged in every way a copy or a transfer can damage them
// and in the header fields the reader trusts: each gives a loop or a
// message, within the watchdog's limit.
TEST (LoopReaderFuzz, MutatedSavedLoops)
{
    const auto folder = q57test::freshFolder ("loop-fuzz-saved");
    const auto file = folder.getChildFile ("saved.wav");

    LoopSettings settings;
    settings.valid = true;
    settings.mult = 2;
    settings.ram = 0;
    settings.ts = 0.125f;
    settings.te = 0.75f;
    // The two signals describe one loop: at multiply 2, 3000 memory cells stand for 6000 audio
    // samples, and 200 Hz across the cells is 100 Hz in the audio.
    const auto loop = sine (3000, 32000.0, 200.0, 0.5f);
    const auto audio = sine (6000, 32000.0, 100.0, 0.5f);
    juce::MemoryBlock block;
    ASSERT_TRUE (loopfiles::renderLoopWav (block, audio.data(), (int) audio.size(), settings, loop.data(),
                                           (int) loop.size())
                     .isEmpty());
    const auto* p = static_cast<const uint8_t*> (block.getData());
    const Bytes seed (p, p + block.getSize());
    // The offsets are taken from the undamaged seed and used on copies of it. That works because
    // the mutations that use them overwrite bytes in place and move nothing. fmt points into
    // chunks, which must therefore outlive the loop.
    const auto chunks = riffChunks (seed);
    const auto* fmt = findChunk (chunks, "fmt ");
    ASSERT_NE (fmt, nullptr);

    // The unmutated file loads with its exact copy.
    writeAll (file, seed);
    // Without this check a seed that never loads would still pass the rounds below, because a
    // refusal counts as a valid outcome there.
    const auto clean = readLoopFile (file, 0, 0);
    ASSERT_TRUE (clean.ok) << clean.message;
    ASSERT_EQ (clean.exactCopy.size(), loop.size());

    // The fixed seed gives the same damage in each run, so a failing round can be repeated. Adding
    // or removing one draw changes the rounds that follow it.
    std::mt19937 random (33);
    // Gives an index from 0 to n - 1. For n = 0 it returns 0 instead of dividing by zero, so a
    // caller with an empty buffer must not index with the result.
    auto pick = [&random] (size_t n) { return (size_t) (random() % (uint32_t) std::max<size_t> (1, n)); };
    static const uint16_t extremes[] { 0, 1, 2, 3, 4, 8, 24, 63, 64, 65, 1440, 1441, 3000, 0x7fff,
                                       0x8000, 55809, 0xfffe, 0xffff };
    // Sizes around the sign bit and near the top of the 32-bit range, where offset sums can wrap:
    // 0xffffffff plus an 8-byte chunk header is 7 in 32 bits.
    static const uint32_t sizes[] { 0, 1, 7, 8, 0x7fffffffu, 0x80000000u, 0xfffffff0u, 0xffffffffu };

    // Each of the five kinds of damage gets 80 rounds. Five shares no factor with the 2 and 3 that
    // choose the read settings below, so each kind meets each combination of memory size and fit.
    for (int round = 0; round < 400; ++round)
    {
        auto bytes = seed;
        std::string what;
        switch (round % 5)
        {
            case 0: // one 16-bit field of the format chunk
            {
                // Picks one of the eight 16-bit words in the first 16 bytes of the format chunk. A
                // draw of 6 gives offset 12, the block align; the sample rate spans two words, so
                // only half of it changes.
                const size_t at = fmt->dataOffset + 2 * pick (8);
                const uint16_t value = extremes[pick (std::size (extremes))];
                putLe16 (bytes, at, value);
                what = "fmt field at " + std::to_string (at) + " = " + std::to_string (value);
                break;
            }
            case 1: // channels and block align together
            {
                // Changing one of these fields alone mostly makes them disagree. Drawing both can
                // also give pairs that agree, such as 2 channels and 8 bytes for 32-bit samples,
                // which get past that check.
                const uint16_t channels = extremes[pick (std::size (extremes))];
                const uint16_t align = extremes[pick (std::size (extremes))];
                putLe16 (bytes, fmt->dataOffset + 2, channels);
                putLe16 (bytes, fmt->dataOffset + 12, align);
                what = std::to_string (channels) + " channels, block align " + std::to_string (align);
                break;
            }
            case 2: // a chunk's size field
            {
                const auto& chunk = chunks[pick (chunks.size())];
                const uint32_t value = sizes[pick (std::size (sizes))];
                // A chunk's size field is the four bytes just before its data.
                putLe32 (bytes, chunk.dataOffset - 4, value);
                what = chunk.id + " size " + std::to_string (value);
                break;
            }
            case 3: // byte flips, mostly in the headers
            {
                const int flips = 1 + (int) pick (8);
                for (int f = 0; f < flips; ++f)
                {
                    // Even flips fall in the first 200 bytes, odd ones anywhere. Of five flips,
                    // three hit the start of the file.
                    const size_t span = f % 2 == 0 ? std::min<size_t> (bytes.size(), 200) : bytes.size();
                    bytes[pick (span)] ^= (uint8_t) (1u << pick (8));
                }
                what = std::to_string (flips) + " flipped bits, round " + std::to_string (round);
                break;
            }
            default: // cut short, some of it damaged
            {
                // The new length is at most one byte short of the full file and may be zero, which
                // is why the damage below first asks whether anything is left.
                bytes.resize (pick (bytes.size()));
                if (! bytes.empty() && round % 2 == 0)
                    bytes[pick (bytes.size())] = (uint8_t) random();
                what = "cut at " + std::to_string (bytes.size());
                break;
            }
        }

        SCOPED_TRACE (what);
        q57test::Watchdog watchdog (20.0);
        watchdog.doing ("reading a saved loop with " + what);
        writeAll (file, bytes);
        // One read per round, with settings that change from round to round: the memory size
        // alternates, and each third round uses the automatic fit instead of fit 2.
        const auto r = readLoopFile (file, round % 2, round % 3 == 0 ? 0 : 2);
        ASSERT_FALSE (r.message.isEmpty());
        ASSERT_LE (r.samples.size(), (size_t) r.memorySize * (size_t) r.mult);
        ASSERT_LE (r.exactCopy.size(), (size_t) r.memorySize);
        for (const float v : r.samples)
            ASSERT_TRUE (std::isfinite (v));
        if (r.ok)
            ASSERT_TRUE (r.message.startsWith ("Loaded ")) << r.message;
        else
            ASSERT_TRUE (r.message == "Could not read saved.wav" || r.message == "File contained no audio.")
                << r.message;
        const auto info = parseLoopSettingsTag (file);
        ASSERT_TRUE (info.ok || info.message == "Could not read saved.wav");
    }
}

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
            // The cuts at fixed places go up to 60 bytes, so a longer seed makes each of them a
            // real truncation. This also stops the test if the fixture could not be written.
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
                    // Even rounds put their 1 to 12 hits in the first 256 bytes; odd rounds spread
                    // them over the whole file.
                    const size_t span = round % 2 == 0 ? std::min<size_t> (bytes.size(), 256) : bytes.size();
                    bytes[random() % span] = (uint8_t) random();
                }
                writeAll (target, bytes);
                expectSaneResult (target, std::string (extensionOf (format)) + " damage round " + std::to_string (round));
            }

            // Every 32-bit field of the first 128 bytes set to extreme values.
            for (size_t at = 4; at + 4 <= std::min<size_t> (seed.size(), 128); at += 4)
            {
                // The fields start at byte 4, so the four bytes that identify the format stay
                // intact. The values are written low byte first; a big-endian AIFF field reads
                // 0x00010000 as 256 and 0x7fffffff as 0xffffff7f, which are still a small and a
                // huge value.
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
    // The changes below dereference these four pointers, so the test must stop here if the seed
    // lacks one of the chunks.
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
              // The loop count stands 28 bytes into the smpl chunk. Here both the size and the
              // count are false, so neither can serve to check the other.
              putLe32 (b, smpl->dataOffset - 4, 0x7ffffff0u); putLe32 (b, smpl->dataOffset + 28, 0x7fffffffu); } },
        { "smpl claims 2 billion loops", [&] (Bytes& b) { putLe32 (b, smpl->dataOffset + 28, 0x7fffffffu); } },
        { "LIST claims 4 GB", [&] (Bytes& b) { putLe32 (b, list->dataOffset - 4, 0xfffffff0u); } },
        { "rate 5 MHz", [&] (Bytes& b) { putLe32 (b, fmt->dataOffset + 4, 5000000u); } },
        { "rate 2^31", [&] (Bytes& b) { putLe32 (b, fmt->dataOffset + 4, 0x80000000u); } },
        { "bits 0", [&] (Bytes& b) { b[fmt->dataOffset + 14] = 0; b[fmt->dataOffset + 15] = 0; } },
        { "bits 65535", [&] (Bytes& b) { b[fmt->dataOffset + 14] = 0xff; b[fmt->dataOffset + 15] = 0xff; } },
        { "Q57w claims 65536 samples", [&] (Bytes& b) {
              // The size agrees with the count, 8 + 4 * 65536 = 262152 bytes, but the file ends
              // after one sample. The claim equals the larger memory and exceeds the 8192 cells of
              // the smaller one, and both are read.
              putLe32 (b, b.size() - 16, 8 + 4 * 65536); putLe32 (b, b.size() - 8, 65536); } },
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy of the seed, so changes don't add up and the chunk
        // offsets stay right.
        auto bytes = seed;
        c.change (bytes);
        writeAll (target, bytes);
        expectSaneResult (target, c.what);
    }

    // A cue list of empty labels before 2 MB of audio: JUCE's reader would
    // read the rest of the file once for every label.
    {
        // Each label is an 8-byte header with size zero, so the list takes 12 + 4000 * 8 = 32012
        // bytes and its size field holds 32004. Reading 2 MB again for each label would come to
        // about 8 GB.
        Bytes cues { 'L', 'I', 'S', 'T', 0, 0, 0, 0, 'a', 'd', 't', 'l' };
        for (int i = 0; i < 4000; ++i)
            cues.insert (cues.end(), { 'l', 'a', 'b', 'l', 0, 0, 0, 0 });
        putLe32 (cues, 4, (uint32_t) cues.size() - 8);
        auto bytes = seed;
        // Eight bytes before the audio is the start of the data chunk's own header, so the list
        // goes between two whole chunks.
        bytes.insert (bytes.begin() + (long) data->dataOffset - 8, cues.begin(), cues.end());
        bytes.insert (bytes.end(), 2 << 20, 0);
        putLe32 (bytes, 4, (uint32_t) bytes.size() - 8);
        q57test::Watchdog watchdog (20.0);
        watchdog.doing ("reading a WAV with a cue list of empty labels");
        writeAll (target, bytes);
        const auto r = readLoopFile (target, 0, 0);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.message, "Could not read big.wav");
    }

    // An AIFF whose INST chunk claims 4 GB and whose rate is absurd.
    auto aiff = fixtureBytes (folder, Format::aiff, 1, 32000.0);
    {
        Bytes inst { 'I', 'N', 'S', 'T', 0xff, 0xff, 0xff, 0xf0, 60, 0, 0, 0, 127, 1, 127, 0, 0, 0, 0, 0 };
        auto withInst = aiff;
        // The first 12 bytes are the FORM id, its size and the form type, so the new chunk becomes
        // the first one inside the form.
        withInst.insert (withInst.begin() + 12, inst.begin(), inst.end());
        // AIFF sizes are big-endian, so the four bytes are written by hand, highest first.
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
        // The rate is an 80-bit float, and these two bytes are its sign and exponent. The new
        // exponent is 15 higher than that of 32000 Hz, and the untouched mantissa makes it 32000 *
        // 2^15 = 1048576000 Hz, far above the accepted 768000.
        fast[at + 16] = 0x40; // exponent: about 10^9 Hz
        fast[at + 17] = 0x1c;
        const auto file = folder.getChildFile ("fast.aiff");
        writeAll (file, fast);
        const auto r = readLoopFile (file, 0, 0);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.message, "Could not read fast.aiff");
        break;
    }

    // The limit is 400 MB. A buffer filled to the 2 or 4 GB that the headers claim would push the
    // peak well past it.
    EXPECT_LT (peakResidentKilobytes() - before, 400L * 1024L);
}
