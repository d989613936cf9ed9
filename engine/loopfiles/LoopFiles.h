#pragma once

// Loop files: the saved-loop WAV with its sampler loop, settings tag and the
// trailing exact-copy chunk "Q57w"; the plain drag-out WAV; reading saved
// loops and ordinary audio files (WAV, AIFF, FLAC, Ogg Vorbis) back into the
// loop memory format. Message thread only; nothing here touches the engine.
//
// The renderers build the whole file in memory; the caller puts the bytes on
// disk (the processor's loop actions write them atomically).

#include "engine/loopfiles/LoopSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The result of reading a loop or audio file.
struct LoadedLoop
{
    bool ok = false;              // audio was read (samples not empty)
    juce::String message;         // text for the user
    std::vector<float> samples;   // mono, 32000 Hz, at most memorySize x mult values
    std::vector<float> exactCopy; // the "Q57w" samples at the memory rate; empty when absent
    int32_t memorySize = 8192;    // memory window in memory samples (8192 or 65536)
    int32_t mult = 1;             // multiply factor the loop is to use (1, 2, 4 or 8)
    int32_t ram = 0;              // 0 = 256 ms, 1 = 2048 ms
    float trimStart = 0.0f, trimEnd = 1.0f;
    LoopSettings settings; // valid exactly when the file carried a tag
};

// Opens the file, restores a tag's settings and a saved loop's exact copy, or
// fits plain audio into the memory window. memorySizeCode is the current RAM
// choice (0 or 1); fitChoice 1, 2, 4 or 8 fixes the multiply factor, any
// other value lets the reader choose.
LoadedLoop readLoopFile (const juce::File& file, int memorySizeCode, int fitChoice);

// 32000 Hz audio to loop memory samples the way the unit's input path makes
// them: the multiply's anti-alias filter, decimation, the gain-ranging
// converter (HARDWARE or MODERN). count / mult values.
std::vector<float> convertToLoopMemory (const double* coefficientBlock, const float* samples, int count,
                                        int mult, bool hardware);

namespace loopfiles
{
inline constexpr int kMaxExactCount = 65536;   // the largest delay memory
inline constexpr int kMaxChannels = 64;        // channels a file may have
inline constexpr double kMinimumRate = 1000.0; // sample rates a file may have
inline constexpr double kMaximumRate = 768000.0;
inline constexpr int kCaptureRate = 32000;

inline const juce::String kSoftwareName { "Veltrane Q57 Skelmar" };
inline const juce::String kNothingCaptured { "Nothing captured yet - engage REPEAT HOLD first." };
inline const juce::String kNoWriter { "Could not create WAV writer." };
inline const juce::String kWriteFailed { "WAV write failed." };
inline const juce::String kExactCopyFailed { "Loop saved, but its exact copy could not be written." };

// The factor a Delay Multiply parameter can hold for a factor: 8 and more
// give 8, 4 to 7 give 4, 2 and 3 give 2, anything else 1.
int32_t powerOfTwoMultiply (int32_t factor) noexcept;

// The saved-loop file: 32-bit float mono WAV at 32000 Hz with the sampler
// loop over the trimmed part, the tag in "CMNT", the software name in
// "ISFT", then (when exactCopy is not null) the "Q57w" chunk, with the RIFF
// size covering it. Empty text on success. On kExactCopyFailed the bytes
// hold a complete WAV without the chunk; on any other message they are empty.
juce::String renderLoopWav (juce::MemoryBlock& out, const float* samples, int numSamples,
                            const LoopSettings& settings, const float* exactCopy, int exactCount);

// The drag-out file: the same WAV with only "ISFT" as metadata.
juce::String renderExportWav (juce::MemoryBlock& out, const float* samples, int numSamples);

// A memory-rate loop brought to 32000 Hz: every sample held mult times and
// filtered by section Y and the multiply's set. count x mult values.
std::vector<float> upsampleLoop (const double* coefficientBlock, const float* loop, int count, int mult);

// Largest absolute output of the import filter (the set, section X, the
// per-multiply section) over the samples.
double importFilterPeak (const double* coefficientBlock, const float* samples, int count, int mult);

// Finds a valid exact-copy chunk by walking the RIFF chunks of the file.
// False (copy cleared) when there is none, it is malformed, or the file ends
// before the samples it claims.
bool findExactCopy (const juce::File& file, std::vector<float>& copy);
} // namespace loopfiles
