#pragma once

// Shared pieces of the loop-file tests: an independent RIFF chunk parser,
// fixture writers through JUCE's own format writers, and byte helpers.

#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace looptest
{
using Bytes = std::vector<uint8_t>;

inline Bytes readAll (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

inline void writeAll (const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

inline uint32_t le32 (const Bytes& b, size_t at)
{
    return (uint32_t) b.at (at) | ((uint32_t) b.at (at + 1) << 8) | ((uint32_t) b.at (at + 2) << 16)
           | ((uint32_t) b.at (at + 3) << 24);
}

inline uint16_t le16 (const Bytes& b, size_t at)
{
    return (uint16_t) (b.at (at) | (b.at (at + 1) << 8));
}

inline void putLe32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at (at + (size_t) i) = (uint8_t) (v >> (8 * i));
}

inline float leFloat (const Bytes& b, size_t at)
{
    const uint32_t bits = le32 (b, at);
    float f;
    std::memcpy (&f, &bits, 4);
    return f;
}

inline uint32_t floatBits (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, 4);
    return bits;
}

// One chunk of a RIFF file: id, where its data starts, its declared size.
struct Chunk
{
    std::string id;
    size_t dataOffset = 0;
    uint32_t size = 0;
};

// The top-level chunks of a RIFF/WAVE file, walked by their sizes (padding
// to even lengths). Fails the test on a malformed layout.
inline std::vector<Chunk> riffChunks (const Bytes& b)
{
    std::vector<Chunk> chunks;
    EXPECT_GE (b.size(), 12u);
    if (b.size() < 12)
        return chunks;
    EXPECT_EQ (std::string (b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ (std::string (b.begin() + 8, b.begin() + 12), "WAVE");

    size_t at = 12;
    while (at + 8 <= b.size())
    {
        Chunk c;
        c.id.assign (b.begin() + (long) at, b.begin() + (long) at + 4);
        c.size = le32 (b, at + 4);
        c.dataOffset = at + 8;
        EXPECT_LE (c.dataOffset + c.size, b.size()) << "chunk " << c.id << " runs past the end";
        chunks.push_back (c);
        at = c.dataOffset + c.size + (c.size & 1u);
    }
    EXPECT_EQ (at, b.size()) << "bytes left after the last chunk";
    return chunks;
}

inline const Chunk* findChunk (const std::vector<Chunk>& chunks, const std::string& id)
{
    for (auto& c : chunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Sub-chunks of a LIST/INFO chunk as id -> text (up to the first NUL).
inline std::vector<std::pair<std::string, std::string>> infoEntries (const Bytes& b, const Chunk& list)
{
    std::vector<std::pair<std::string, std::string>> entries;
    EXPECT_EQ (std::string (b.begin() + (long) list.dataOffset, b.begin() + (long) list.dataOffset + 4), "INFO");
    size_t at = list.dataOffset + 4;
    const size_t end = list.dataOffset + list.size;
    while (at + 8 <= end)
    {
        const std::string id (b.begin() + (long) at, b.begin() + (long) at + 4);
        const uint32_t size = le32 (b, at + 4);
        std::string text (b.begin() + (long) at + 8, b.begin() + (long) (at + 8 + size));
        if (auto nul = text.find ('\0'); nul != std::string::npos)
            text.resize (nul);
        entries.emplace_back (id, text);
        at += 8 + size + (size & 1u);
    }
    return entries;
}

// A WAV written byte by byte, for layouts no writer makes: the fmt fields
// as given (16 bytes, or the 40-byte extensible layout when subFormat is
// not 0), a data chunk whose size field says declaredDataBytes, followed by
// the `present` audio bytes.
struct RawWav
{
    uint16_t tag = 3;
    uint16_t channels = 1;
    uint32_t rate = 32000;
    uint16_t blockAlign = 4;
    uint16_t bits = 32;
    uint32_t subFormat = 0;   // extensible: 1 PCM, 3 float; 0: not extensible
    bool standardGuid = true; // extensible: the standard GUID family
    uint32_t declaredDataBytes = 0;
    Bytes present;
};

inline void putLe16 (Bytes& b, size_t at, uint16_t v)
{
    b.at (at) = (uint8_t) v;
    b.at (at + 1) = (uint8_t) (v >> 8);
}

inline Bytes rawWavBytes (const RawWav& w)
{
    const bool extensible = w.subFormat != 0;
    const size_t fmtSize = extensible ? 40 : 16;
    Bytes b (12 + 8 + fmtSize + 8, 0);
    std::memcpy (b.data(), "RIFF", 4);
    std::memcpy (b.data() + 8, "WAVE", 4);
    std::memcpy (b.data() + 12, "fmt ", 4);
    putLe32 (b, 16, (uint32_t) fmtSize);
    putLe16 (b, 20, extensible ? 0xfffe : w.tag);
    putLe16 (b, 22, w.channels);
    putLe32 (b, 24, w.rate);
    putLe32 (b, 28, w.rate * w.blockAlign);
    putLe16 (b, 32, w.blockAlign);
    putLe16 (b, 34, w.bits);
    if (extensible)
    {
        static const uint8_t tail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        putLe16 (b, 36, 22);
        putLe16 (b, 38, w.bits);
        putLe32 (b, 44, w.subFormat);
        std::memcpy (b.data() + 48, tail, 12);
        if (! w.standardGuid)
            b[50] ^= 0x55;
    }
    const size_t data = 20 + fmtSize;
    std::memcpy (b.data() + data, "data", 4);
    putLe32 (b, data + 4, w.declaredDataBytes);
    b.insert (b.end(), w.present.begin(), w.present.end());
    if (b.size() & 1)
        b.push_back (0);
    putLe32 (b, 4, (uint32_t) b.size() - 8);
    return b;
}

// `frames` frames of every channel at a quarter of full scale, in the
// sample format of bits and tag (8-bit PCM is unsigned).
inline Bytes quarterScaleFrames (int frames, int channels, int bits, bool floating)
{
    Bytes b;
    const size_t bytesPerSample = (size_t) std::max (1, bits / 8);
    for (long i = 0; i < (long) frames * channels; ++i)
    {
        uint8_t sample[8] {};
        if (floating && bits == 32)
            std::memcpy (sample, "\x00\x00\x80\x3e", 4); // 0.25f
        else if (floating && bits == 64)
            std::memcpy (sample, "\x00\x00\x00\x00\x00\x00\xd0\x3f", 8); // 0.25
        else if (bits == 8)
            sample[0] = 0xa0;
        else if (bits >= 8)
            sample[bytesPerSample - 1] = 0x20; // a quarter of the signed range
        b.insert (b.end(), sample, sample + bytesPerSample);
    }
    return b;
}

//==============================================================================
enum class Format
{
    wav,
    aiff,
    flac,
    ogg
};

inline const char* extensionOf (Format f)
{
    switch (f)
    {
        case Format::wav: return ".wav";
        case Format::aiff: return ".aiff";
        case Format::flac: return ".flac";
        case Format::ogg: return ".ogg";
    }
    return ".wav";
}

// Writes channels x frames of audio with JUCE's writer of the format.
inline bool writeFixture (const juce::File& file, Format format, double rate,
                          const std::vector<std::vector<float>>& channels, int bits = 24,
                          const juce::StringPairArray& metadata = {})
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> af;
    switch (format)
    {
        case Format::wav: af = std::make_unique<juce::WavAudioFormat>(); break;
        case Format::aiff: af = std::make_unique<juce::AiffAudioFormat>(); break;
        case Format::flac:
            af = std::make_unique<juce::FlacAudioFormat>();
            bits = std::min (bits, 24);
            break;
        case Format::ogg:
            af = std::make_unique<juce::OggVorbisAudioFormat>();
            bits = 16;
            break;
    }

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        af->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, metadata,
                             format == Format::ogg ? 8 : 0));
    if (writer == nullptr)
        return false;
    stream.release();

    const int frames = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), frames);
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), frames);
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

inline std::vector<float> sine (int frames, double rate, double hz, float amplitude)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
    return x;
}

// A 32-bit float mono WAV at 32000 Hz holding exactly these samples.
inline juce::File plainWav (const juce::File& folder, const juce::String& name, const std::vector<float>& samples,
                            double rate = 32000.0)
{
    auto file = folder.getChildFile (name);
    EXPECT_TRUE (writeFixture (file, Format::wav, rate, { samples }, 32));
    return file;
}
} // namespace looptest
