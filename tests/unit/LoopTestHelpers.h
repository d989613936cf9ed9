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
