#include "engine/loopfiles/LoopFiles.h"

#include "engine/BiquadSection.h"
#include "engine/FilterCoefficients.h"
#include "engine/SincResampler.h"
#include "engine/loopfiles/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// Metadata chunks that JUCE's WAV and AIFF readers load into memory whole
// are refused above this size: a forged size would otherwise make the reader
// allocate gigabytes or spin through millions of entries.
constexpr juce::int64 kMetadataChunkLimit = 1 << 20;

// Samples (over all channels) read and mixed per block.
constexpr int kMixBlockSamples = 1 << 16;

// Top-level chunks a WAV or AIFF file may have.
constexpr int kMaxChunks = 4096;

constexpr uint32_t fourCC (const char* id) noexcept
{
    return (uint32_t) (uint8_t) id[0] | ((uint32_t) (uint8_t) id[1] << 8)
           | ((uint32_t) (uint8_t) id[2] << 16) | ((uint32_t) (uint8_t) id[3] << 24);
}

uint32_t readLE32 (const uint8_t* p) noexcept
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint32_t readBE32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

void putLE32 (uint8_t* p, uint32_t v) noexcept
{
    p[0] = (uint8_t) v;
    p[1] = (uint8_t) (v >> 8);
    p[2] = (uint8_t) (v >> 16);
    p[3] = (uint8_t) (v >> 24);
}

bool readExactly (juce::InputStream& in, void* dest, int bytes)
{
    return in.read (dest, bytes) == bytes;
}

juce::String couldNotRead (const juce::File& file)
{
    return "Could not read " + file.getFileName();
}

bool rateIsAcceptable (double rate) noexcept
{
    return rate >= loopfiles::kMinimumRate && rate <= loopfiles::kMaximumRate;
}

//==============================================================================
// Filter cascades built from the coefficient block (single-precision
// coefficients, double arithmetic, zero states).
struct Cascade
{
    std::array<BiquadSection, 5> sections {};
    int count = 0;

    void add (const double* six) noexcept
    {
        sections[(size_t) count].load (six);
        sections[(size_t) count].clearState();
        ++count;
    }

    double process (double x) noexcept
    {
        for (int i = 0; i < count; ++i)
            x = sections[(size_t) i].process (x);
        return x;
    }
};

// The write (anti-alias) chain of the multiply: its three biquads, section X
// and its own section.
Cascade importCascade (const double* block, int32_t mult)
{
    const int set = filterblock::setIndexFor (mult);
    Cascade c;
    for (int k = 0; k < 3; ++k)
        c.add (block + filterblock::setOffset (set) + k * filterblock::kSectionLength);
    c.add (block + filterblock::kSectionX);
    c.add (block + filterblock::multiplySectionOffset (set));
    return c;
}

// The read chain: section Y, then the multiply's three biquads.
Cascade exportCascade (const double* block, int32_t mult)
{
    const int set = filterblock::setIndexFor (mult);
    Cascade c;
    c.add (block + filterblock::kSectionY);
    for (int k = 0; k < 3; ++k)
        c.add (block + filterblock::setOffset (set) + k * filterblock::kSectionLength);
    return c;
}

//==============================================================================
// What a walk over a WAV or AIFF container tells before JUCE's reader sees
// the file: whether the file is one that reader decodes correctly and in
// bounded time and memory, and where the audio data lies, so that a header
// claiming more audio than the file holds is read only as far as the file
// goes.
struct ContainerFacts
{
    bool acceptable = true;
    juce::int64 dataStart = -1;
    juce::int64 dataBytes = -1;
};

uint16_t readLE16 (const uint8_t* p) noexcept
{
    return (uint16_t) (p[0] | (p[1] << 8));
}

uint16_t readBE16 (const uint8_t* p) noexcept
{
    return (uint16_t) ((p[0] << 8) | p[1]);
}

bool pcmBitsAreReadable (unsigned bits) noexcept
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool channelCountIsReadable (unsigned channels) noexcept
{
    return channels >= 1 && channels <= (unsigned) loopfiles::kMaxChannels;
}

// A WAV "fmt " chunk that JUCE's reader decodes as it says: PCM of 8, 16, 24
// or 32 bits or 32-bit float (plain or in the extensible layout), 1 to
// kMaxChannels channels, and each frame exactly channels x bytes per sample.
// The reader takes the channel count as a signed 16-bit value and other
// frame sizes as given, which makes it allocate without bound or never end.
bool waveFormatIsReadable (const uint8_t* fmt, juce::int64 size) noexcept
{
    if (size < 16)
        return false;

    const unsigned tag = readLE16 (fmt);
    const unsigned channels = readLE16 (fmt + 2);
    const unsigned blockAlign = readLE16 (fmt + 12);
    const unsigned bits = readLE16 (fmt + 14);

    bool floating = tag == 3;
    if (tag == 0xfffe)
    {
        // The sub-format's GUID: PCM or float in the standard family, or
        // the ambisonic PCM one.
        static constexpr uint8_t standard[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        static constexpr uint8_t ambisonic[12] { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44,
                                                 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
        if (size < 40)
            return false;
        const uint32_t sub = readLE32 (fmt + 24);
        const bool isStandard = std::memcmp (fmt + 28, standard, 12) == 0;
        const bool isAmbisonic = std::memcmp (fmt + 28, ambisonic, 12) == 0;
        if (! ((sub == 1 && (isStandard || isAmbisonic)) || (sub == 3 && isStandard)))
            return false;
        floating = sub == 3;
    }
    else if (tag != 1 && tag != 3)
    {
        return false;
    }

    const bool bitsOk = floating ? bits == 32 : pcmBitsAreReadable (bits);
    return bitsOk && channelCountIsReadable (channels) && blockAlign == channels * bits / 8;
}

// An AIFF "COMM" chunk of the same kind: 1 to kMaxChannels channels, PCM of
// 8 to 32 bits or 32-bit float.
bool aiffFormatIsReadable (const uint8_t* comm, juce::int64 size) noexcept
{
    if (size < 18)
        return false;

    const unsigned channels = readBE16 (comm);
    const unsigned bits = readBE16 (comm + 6);
    bool floating = false;
    if (size >= 22)
    {
        const uint32_t kind = readLE32 (comm + 18);
        floating = kind == fourCC ("fl32") || kind == fourCC ("FL32");
    }
    const bool bitsOk = floating ? bits == 32 : pcmBitsAreReadable (bits);
    return bitsOk && channelCountIsReadable (channels);
}

// A LIST "adtl" chunk whose entries JUCE's reader can take: a "labl" or
// "note" entry shorter than its 4-byte identifier, or an "ltxt" one shorter
// than its 20-byte head, would make it read the rest of the file once per
// entry.
bool cueListIsReadable (juce::InputStream& in, juce::int64 start, juce::int64 size)
{
    const juce::int64 end = start + size;
    for (juce::int64 position = start + 4; position + 8 <= end;)
    {
        uint8_t header[8];
        if (! in.setPosition (position) || ! readExactly (in, header, 8))
            return true;
        const uint32_t id = readLE32 (header);
        const uint32_t length = readLE32 (header + 4);
        if (((id == fourCC ("labl") || id == fourCC ("note")) && length < 4) || (id == fourCC ("ltxt") && length < 20))
            return false;
        position += 8 + (juce::int64) length + (juce::int64) (length & 1);
    }
    return true;
}

ContainerFacts scanContainer (juce::InputStream& in)
{
    ContainerFacts facts;
    const juce::int64 length = in.getTotalLength();
    uint8_t head[12] {};
    if (length < 12 || ! in.setPosition (0) || ! readExactly (in, head, 12))
        return facts;

    const uint32_t magic = readLE32 (head);
    const uint32_t kind = readLE32 (head + 8);
    const bool rf64 = magic == fourCC ("RF64");
    const bool riff = (magic == fourCC ("RIFF") || rf64) && kind == fourCC ("WAVE");
    const bool aiff = magic == fourCC ("FORM") && (kind == fourCC ("AIFF") || kind == fourCC ("AIFC"));
    if (! riff && ! aiff)
        return facts;

    static const char* const riffMetadata[] = { "fmt ", "bext", "smpl", "inst", "INST", "cue ", "axml",
                                                "iXML", "LIST", "acid", "Trkn", "ds64" };
    static const char* const aiffMetadata[] = { "COMM", "INST", "MARK", "COMT", "cate", "basc", "APPL",
                                                "ANNO", "NAME", "AUTH", "FVER" };

    auto refuse = [&facts] {
        facts.acceptable = false;
        return facts;
    };

    bool formatSeen = false;
    juce::int64 rf64DataBytes = -1;
    int chunks = 0;
    juce::int64 position = 12;
    while (position + 8 <= length)
    {
        // Real files hold a handful of chunks; a file of millions of empty
        // ones would keep the reader walking for minutes.
        if (++chunks > kMaxChunks)
            return refuse();

        uint8_t header[8];
        if (! in.setPosition (position) || ! readExactly (in, header, 8))
            break;

        const uint32_t id = readLE32 (header);
        juce::int64 size = riff ? (juce::int64) readLE32 (header + 4) : (juce::int64) readBE32 (header + 4);
        const juce::int64 start = position + 8;

        bool metadata = false;
        if (riff)
        {
            for (auto* name : riffMetadata)
                metadata = metadata || id == fourCC (name);
        }
        else
        {
            for (auto* name : aiffMetadata)
                metadata = metadata || id == fourCC (name);
        }

        if (metadata && size > kMetadataChunkLimit)
            return refuse();

        // The chunks that say how the audio is laid out are read whole
        // (they are small: the limit above holds).
        uint8_t fields[40] {};
        const bool describesFormat = (riff && id == fourCC ("fmt ")) || (aiff && id == fourCC ("COMM"))
                                     || (rf64 && id == fourCC ("ds64"));
        if (describesFormat)
        {
            const int wanted = (int) std::min<juce::int64> (size, (juce::int64) sizeof (fields));
            if (! readExactly (in, fields, wanted))
                return refuse();
        }

        if (riff && id == fourCC ("fmt "))
        {
            // The reader takes every format chunk it meets, so each must pass.
            if (! waveFormatIsReadable (fields, size))
                return refuse();
            formatSeen = true;
        }
        else if (aiff && id == fourCC ("COMM"))
        {
            if (! aiffFormatIsReadable (fields, size))
                return refuse();
            formatSeen = true;
        }
        else if (rf64 && id == fourCC ("ds64"))
        {
            if (size < 28)
                return refuse();
            const auto dataLow = (juce::int64) readLE32 (fields + 8);
            const auto dataHigh = (juce::int64) readLE32 (fields + 12);
            rf64DataBytes = dataHigh > 0x7fffffff ? std::numeric_limits<juce::int64>::max() : (dataHigh << 32) | dataLow;
        }
        else if (riff && id == fourCC ("LIST"))
        {
            uint8_t type[4] {};
            if (size >= 4 && readExactly (in, type, 4) && readLE32 (type) == fourCC ("adtl")
                && ! cueListIsReadable (in, start, size))
                return refuse();
        }

        if (riff && id == fourCC ("data"))
        {
            // An RF64 file gives the real size in its ds64 chunk (the
            // reader walks past the audio by that size, and so does this).
            if (rf64 && size == 0xffffffff && rf64DataBytes > 0)
                size = rf64DataBytes;
            if (facts.dataStart < 0)
            {
                facts.dataStart = start;
                facts.dataBytes = size;
            }
        }
        else if (aiff && id == fourCC ("SSND") && facts.dataStart < 0)
        {
            uint8_t offset[4] {};
            if (size >= 8 && readExactly (in, offset, 4))
            {
                facts.dataStart = start + 8 + (juce::int64) readBE32 (offset);
                facts.dataBytes = size - 8 - (juce::int64) readBE32 (offset);
            }
        }

        juce::int64 next = start + size;
        next += riff ? (size & 1) : (next & 1);
        if (next <= position)
            break;
        position = next;
    }

    // Audio without a layout the checks above have seen is not read.
    if (! formatSeen)
        return refuse();
    return facts;
}

struct OpenedReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0; // frames that can really be read
};

// A reader for the file, or none when the file is no audio we accept: not a
// regular file, an unknown format, a layout the checks above refuse, a
// sample rate outside 1 kHz to 768 kHz, or no channels or more than
// kMaxChannels. The checks and the reader see the same opened file.
OpenedReader openReader (const juce::File& file)
{
    OpenedReader opened;
    auto stream = regularfile::open (file);
    if (stream == nullptr)
        return opened;

    const juce::int64 fileLength = stream->getTotalLength();
    const auto facts = scanContainer (*stream);
    if (! facts.acceptable)
        return opened;

    // As AudioFormatManager does for a file: the formats that take its
    // extension, each from the start of the file.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file) || ! stream->setPosition (0))
            continue;
        reader.reset (format->createReaderFor (stream.get(), false));
        if (reader != nullptr)
            stream.release(); // the reader owns it now
    }

    if (reader == nullptr || ! channelCountIsReadable (reader->numChannels) || ! rateIsAcceptable (reader->sampleRate))
        return opened;

    juce::int64 length = std::max<juce::int64> (0, reader->lengthInSamples);

    // Uncompressed audio cannot hold more frames than its bytes allow.
    const juce::int64 bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) reader->bitsPerSample / 8;
    if (facts.dataStart >= 0 && bytesPerFrame > 0)
    {
        juce::int64 bytes = std::max<juce::int64> (0, fileLength - facts.dataStart);
        if (facts.dataBytes >= 0)
            bytes = std::min (bytes, facts.dataBytes);
        length = std::min (length, bytes / bytesPerFrame);
    }

    opened.reader = std::move (reader);
    opened.length = length;
    return opened;
}

// Reads `frames` frames of every channel from the start, mixes them to mono
// block by block and hands each mono block to `sink`; stops early when sink
// returns false. Non-finite values are taken as silence.
template <typename Sink>
void readMono (juce::AudioFormatReader& reader, juce::int64 frames, Sink&& sink)
{
    const int channels = (int) reader.numChannels;
    const int blockFrames = std::max (1, kMixBlockSamples / channels);
    juce::AudioBuffer<float> block (channels, blockFrames);
    std::vector<float> mono ((size_t) blockFrames);
    const float gain = 1.0f / (float) channels;

    for (juce::int64 done = 0; done < frames;)
    {
        const int n = (int) std::min<juce::int64> (blockFrames, frames - done);
        block.clear();
        if (! reader.read (&block, 0, n, done, true, true))
            block.clear();

        std::fill (mono.begin(), mono.begin() + n, 0.0f);
        if (! block.hasBeenCleared())
        {
            for (int c = 0; c < channels; ++c)
            {
                const float* x = block.getReadPointer (c);
                for (int i = 0; i < n; ++i)
                    mono[(size_t) i] += (std::isfinite (x[i]) ? x[i] : 0.0f) * gain;
            }
        }

        done += n;
        if (! sink (mono.data(), n))
            break;
    }
}

juce::String lengthText (int milliseconds)
{
    if (milliseconds < 1000)
        return juce::String (milliseconds) + " ms";
    return loopfiles::fixedText ((double) milliseconds / 1000.0, 1) + " s";
}

//==============================================================================
// Renders one WAV through JUCE's writer into out.
juce::String renderWav (juce::MemoryBlock& out, const float* samples, int numSamples,
                        const juce::StringPairArray& metadata)
{
    out.reset();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::MemoryOutputStream> (out, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), (double) loopfiles::kCaptureRate, 1, 32, metadata, 0));
    if (writer == nullptr)
    {
        stream.reset();
        out.reset();
        return loopfiles::kNoWriter;
    }
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.copyFrom (0, 0, samples, numSamples);
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
    {
        writer.reset();
        out.reset();
        return loopfiles::kWriteFailed;
    }

    writer.reset(); // completes the header
    return {};
}
} // namespace

//==============================================================================
namespace loopfiles
{
int32_t powerOfTwoMultiply (int32_t factor) noexcept
{
    return factor >= 8 ? 8 : factor >= 4 ? 4
                         : factor >= 2   ? 2
                                         : 1;
}

juce::String renderLoopWav (juce::MemoryBlock& out, const float* samples, int numSamples,
                            const LoopSettings& settings, const float* exactCopy, int exactCount)
{
    out.reset();
    if (samples == nullptr || numSamples <= 0)
        return kNothingCaptured;

    const float last = (float) (numSamples - 1);
    juce::StringPairArray metadata;
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Identifier", "0");
    metadata.set ("Loop0Type", "0");
    metadata.set ("Loop0Start", juce::String ((juce::int64) std::lround (last * settings.ts)));
    metadata.set ("Loop0End", juce::String ((juce::int64) std::lround (last * settings.te)));
    metadata.set ("Manufacturer", "0");
    metadata.set ("Product", "0");
    metadata.set ("SamplePeriod", "31250");
    metadata.set ("MIDIUnityNote", "60");
    metadata.set ("CMNT", buildLoopSettingsTag (settings));
    metadata.set ("ISFT", kSoftwareName);

    if (auto message = renderWav (out, samples, numSamples, metadata); message.isNotEmpty())
        return message;

    if (exactCopy == nullptr)
        return {};
    if (exactCount <= 0 || exactCount > kMaxExactCount)
        return kExactCopyFailed;

    // The exact copy goes behind everything the writer wrote; the RIFF size
    // then covers it, so ordinary readers skip it as an unknown chunk.
    const size_t start = out.getSize();
    const size_t chunkBytes = 16 + 4 * (size_t) exactCount;
    out.setSize (start + chunkBytes, false);
    auto* p = static_cast<uint8_t*> (out.getData()) + start;
    std::memcpy (p, "Q57w", 4);
    putLE32 (p + 4, (uint32_t) (8 + 4 * exactCount));
    putLE32 (p + 8, 1);
    putLE32 (p + 12, (uint32_t) exactCount);
    for (int i = 0; i < exactCount; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, exactCopy + i, 4);
        putLE32 (p + 16 + 4 * (size_t) i, bits);
    }

    if (out.getSize() < 12 || out.getSize() - 8 > 0xffffffffu)
        return kExactCopyFailed;
    putLE32 (static_cast<uint8_t*> (out.getData()) + 4, (uint32_t) (out.getSize() - 8));
    return {};
}

juce::String renderExportWav (juce::MemoryBlock& out, const float* samples, int numSamples)
{
    out.reset();
    if (samples == nullptr || numSamples <= 0)
        return kNothingCaptured;

    juce::StringPairArray metadata;
    metadata.set ("ISFT", kSoftwareName);
    return renderWav (out, samples, numSamples, metadata);
}

std::vector<float> upsampleLoop (const double* coefficientBlock, const float* loop, int count, int mult)
{
    std::vector<float> result;
    if (loop == nullptr || count <= 0)
        return result;

    const int32_t factor = powerOfTwoMultiply (std::clamp (mult, 1, 8));
    auto cascade = exportCascade (coefficientBlock, factor);
    result.reserve ((size_t) count * (size_t) factor);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < factor; ++k)
            result.push_back ((float) cascade.process ((double) loop[i]));
    return result;
}

double importFilterPeak (const double* coefficientBlock, const float* samples, int count, int mult)
{
    const int32_t factor = powerOfTwoMultiply (std::clamp (mult, 1, 8));
    auto cascade = importCascade (coefficientBlock, factor);
    double peak = 0.0;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (cascade.process ((double) samples[i])));
    return peak;
}

bool findExactCopy (const juce::File& file, std::vector<float>& copy)
{
    copy.clear();
    auto stream = regularfile::open (file);
    if (stream == nullptr)
        return false;

    auto& in = *stream;
    const juce::int64 length = in.getTotalLength();
    uint8_t head[12] {};
    if (length <= 11 || ! readExactly (in, head, 12))
        return false;
    if (readLE32 (head) != fourCC ("RIFF") || readLE32 (head + 8) != fourCC ("WAVE"))
        return false;

    juce::int64 position = 12;
    for (;;)
    {
        if (position + 7 >= length)
            return false;

        uint8_t header[8];
        if (! in.setPosition (position) || ! readExactly (in, header, 8))
            return false;
        const uint32_t id = readLE32 (header);
        const uint32_t size = readLE32 (header + 4);
        const juce::int64 dataStart = position + 8;

        if (id == fourCC ("Q57w") && size > 7)
        {
            uint8_t fields[8];
            if (! readExactly (in, fields, 8))
                return false;
            const uint32_t version = readLE32 (fields);
            const uint32_t count = readLE32 (fields + 4);
            if (count == 0 || count > (uint32_t) kMaxExactCount || version != 1
                || (juce::int64) size < 4 * (juce::int64) count + 8)
                return false;

            // A truncated file must not hand out zeros for samples it lacks.
            const juce::int64 bytes = 4 * (juce::int64) count;
            if (dataStart + 8 + bytes > length)
                return false;

            std::vector<uint8_t> raw ((size_t) bytes);
            if (! readExactly (in, raw.data(), (int) bytes))
                return false;

            copy.resize (count);
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t bits = readLE32 (raw.data() + 4 * (size_t) i);
                float value;
                std::memcpy (&value, &bits, 4);
                copy[i] = std::isfinite (value) ? value : 0.0f;
            }
            return true;
        }

        // A chunk that runs past the end ends the walk at the next test.
        position = dataStart + (juce::int64) size + (juce::int64) (size & 1);
    }
}
} // namespace loopfiles

//==============================================================================
namespace
{
LoopFileInfo preReadLoopFile (const juce::File& file)
{
    LoopFileInfo info;
    auto opened = openReader (file);
    if (opened.reader == nullptr)
    {
        info.message = couldNotRead (file);
        return info;
    }

    const double rate = opened.reader->sampleRate;
    info.lengthMs = (double) opened.length * 1000.0 / rate;
    info.tagged = isLoopSettingsTag (opened.reader->metadataValues.getValue ("CMNT", {}));
    info.ok = true;
    return info;
}

LoadedLoop readLoopFileUnguarded (const juce::File& file, int memorySizeCode, int fitChoice)
{
    LoadedLoop result;

    auto opened = openReader (file);
    if (opened.reader == nullptr)
    {
        result.message = couldNotRead (file);
        return result;
    }
    auto& reader = *opened.reader;

    const auto comment = reader.metadataValues.getValue ("CMNT", {});
    const bool tagged = isLoopSettingsTag (comment);
    if (tagged)
        result.settings = readLoopSettingsTag (comment);

    const double rate = reader.sampleRate;
    const juce::int64 length = opened.length;
    bool truncated = false;
    int windowMs = 256;

    if (tagged)
    {
        // A tag may name any factor from 1 to 8; the loop uses the power of
        // two that the Delay Multiply parameter will hold, or it would play
        // at another speed than the parameter says.
        result.mult = loopfiles::powerOfTwoMultiply (result.settings.mult);
        result.ram = result.settings.ram;
        result.trimStart = result.settings.ts;
        result.trimEnd = result.settings.te;
        result.memorySize = result.ram == 1 ? 65536 : 8192;
    }
    else
    {
        const double lengthMs = (double) length * 1000.0 / rate;
        result.ram = memorySizeCode == 1 ? 1 : 0;
        windowMs = result.ram == 1 ? 2048 : 256;
        result.memorySize = result.ram == 1 ? 65536 : 8192;

        if (fitChoice == 1 || fitChoice == 2 || fitChoice == 4 || fitChoice == 8)
        {
            result.mult = fitChoice;
            truncated = lengthMs > (double) (result.mult * windowMs) + 0.5;
        }
        else
        {
            result.mult = 8;
            for (int m : { 1, 2, 4 })
            {
                if (lengthMs <= (double) (m * windowMs))
                {
                    result.mult = m;
                    break;
                }
            }
            truncated = lengthMs > 8.0 * windowMs;
        }
    }

    const size_t target = (size_t) result.memorySize * (size_t) result.mult;
    const juce::int64 frames = std::min<juce::int64> (
        length, (juce::int64) std::ceil ((double) result.memorySize * result.mult * rate / 32000.0) + 64);

    result.samples.reserve (target);
    if (std::abs (rate - 32000.0) < 0.5)
    {
        readMono (reader, std::min<juce::int64> (frames, (juce::int64) target), [&] (const float* mono, int n) {
            result.samples.insert (result.samples.end(), mono, mono + n);
            return result.samples.size() < target;
        });
    }
    else if (frames > 0)
    {
        // The whole window through the sinc resampler, then 160 zeros to
        // flush it; fed block by block, which gives the same outputs as
        // one call over everything.
        const int blockFrames = std::max (1, kMixBlockSamples / (int) reader.numChannels);
        SincResampler resampler;
        resampler.design (rate, 32000.0, std::max (blockFrames, 160));
        const double step = rate / 32000.0;
        std::vector<double> input ((size_t) std::max (blockFrames, 160));
        std::vector<double> output ((size_t) std::ceil ((double) std::max (blockFrames, 160) / step) + 32);

        auto feed = [&] (const double* x, int n) {
            const int32_t produced = resampler.process (x, n, output.data(), (int32_t) output.size());
            const size_t take = std::min ((size_t) produced, target - result.samples.size());
            for (size_t i = 0; i < take; ++i)
                result.samples.push_back ((float) output[i]);
            return result.samples.size() < target;
        };

        bool room = true;
        readMono (reader, frames, [&] (const float* mono, int n) {
            for (int i = 0; i < n; ++i)
                input[(size_t) i] = (double) mono[i];
            room = feed (input.data(), n);
            return room;
        });

        if (room)
        {
            std::fill (input.begin(), input.begin() + 160, 0.0);
            feed (input.data(), 160);
        }
    }

    opened.reader.reset();

    if (tagged)
    {
        std::vector<float> copy;
        if (loopfiles::findExactCopy (file, copy) && (int) copy.size() <= result.memorySize)
            result.exactCopy = std::move (copy);
        result.message = "Loaded loop - capture settings restored. Trigger ready.";
    }
    else if (truncated)
    {
        result.trimStart = 0.0f;
        result.trimEnd = 1.0f;
        result.message = "Loaded audio file - truncated to " + lengthText (result.mult * windowMs)
                         + "; current settings preserved.";
    }
    else
    {
        const auto q = (int32_t) (result.samples.size() / (size_t) result.mult);
        result.trimStart = 0.0f;
        result.trimEnd = q < result.memorySize ? std::max ((float) q / (float) result.memorySize, 0.01f) : 1.0f;
        result.message = "Loaded audio file - current settings preserved.";
    }

    result.ok = ! result.samples.empty();
    if (! result.ok)
        result.message = "File contained no audio.";
    return result;
}
} // namespace

// The loader's boundary: JUCE's readers and the buffers here may throw
// (std::bad_alloc); no exception leaves the loader, the file is reported as
// unreadable instead.
LoopFileInfo parseLoopSettingsTag (const juce::File& file)
{
    try
    {
        return preReadLoopFile (file);
    }
    catch (const std::exception&)
    {
        LoopFileInfo info;
        info.message = couldNotRead (file);
        return info;
    }
}

LoadedLoop readLoopFile (const juce::File& file, int memorySizeCode, int fitChoice)
{
    try
    {
        return readLoopFileUnguarded (file, memorySizeCode, fitChoice);
    }
    catch (const std::exception&)
    {
        LoadedLoop failed;
        failed.message = couldNotRead (file);
        return failed;
    }
}

//==============================================================================
std::vector<float> convertToLoopMemory (const double* coefficientBlock, const float* samples, int count,
                                        int mult, bool hardware)
{
    std::vector<float> result;
    if (samples == nullptr || count <= 0)
        return result;

    const int32_t factor = loopfiles::powerOfTwoMultiply (std::clamp (mult, 1, 8));
    auto cascade = importCascade (coefficientBlock, factor);
    result.reserve ((size_t) (count / factor));

    static constexpr double gains[4] { 1.0, 3.1622776601683795, 10.0, 31.622776601683793 };
    constexpr double hardwareNoise = 0.00012570131960572669;
    constexpr double hardwareTop = 511.0 / 512.0;

    int range = 0;
    bool rangeDown = false;
    int quiet = 0;
    juce::Random noise (0x5157534bLL); // the same seed for every call
    int group = 0;

    auto goQuiet = [&] {
        if (++quiet >= 800)
        {
            if (range <= 2)
                ++range;
            quiet = 0;
        }
    };
    auto loud = [&] {
        rangeDown = true;
        quiet = 0;
    };
    auto judge = [&] (double v) {
        const double a = std::abs (v);
        if (a > 0.875)
            loud();
        else if (a < 0.25)
            goQuiet();
        else
            quiet = 0;
    };

    for (int i = 0; i < count; ++i)
    {
        const double y = cascade.process ((double) samples[i]);

        if (rangeDown)
        {
            if (range > 0)
                --range;
            rangeDown = false;
        }

        const double g = gains[range];
        const double d1 = noise.nextDouble();
        const double d2 = noise.nextDouble();
        double v = 0.0;

        if (hardware)
        {
            const double s = y * g + hardwareNoise * g * (d1 - d2);
            if (s > 1.0)
            {
                v = hardwareTop;
                loud();
            }
            else if (s < -1.0)
            {
                v = -1.0;
                loud();
            }
            else if (std::isnan (s))
            {
                v = 0.0;
                goQuiet();
            }
            else
            {
                v = std::min (hardwareTop, std::round (s * 512.0) / 512.0);
                judge (v);
            }
        }
        else
        {
            double c = y * g;
            c = std::isnan (c) ? 0.0 : std::clamp (c, -1.0, 1.0);
            const double z = std::round (((d1 - d2) / 1024.0 + c) * 1024.0) / 1024.0;
            if (z < -1.0)
            {
                v = -1.0;
                loud();
            }
            else
            {
                v = std::min (1.0, z);
                judge (v);
            }
        }

        if (++group == factor)
        {
            group = 0;
            result.push_back ((float) (v / g));
        }
    }
    return result;
}
