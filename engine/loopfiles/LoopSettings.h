#pragma once

// The capture settings stored with a saved loop, and their one-line text tag
// kept in the loop file's "CMNT" field:
//   Q57SK;v=1;mult=1;ram=1;algo=0;recA=0.0000;...;ts=0.000000000;te=1.000000000

#include <juce_core/juce_core.h>

#include <cstdint>

struct LoopSettings
{
    bool valid = false;                     // real settings: captured, or read from a tagged file
    int32_t mult = 1;                       // Delay Multiply factor (1, 2, 4, 8), not the choice index
    int32_t ram = 1;                        // 0 = 256 ms, 1 = 2048 ms
    int32_t algo = 0;                       // 0..5
    float recA = 0.0f, recB = 0.0f;         // 0..1
    float rolA = 15000.0f, rolB = 15000.0f; // Hz
    float lcA = 20.0f, lcB = 20.0f;         // Hz
    float dep = 0.0f;                       // 0..1
    float rate = 1.0f;                      // Hz
    int32_t shape = 1;                      // 0..3
    float adj = 0.0f;                       // -50..50
    bool lsync = false;
    float ts = 0.0f, te = 1.0f; // trims, proportions of the loop
};

// The tag text of a record (the valid flag is not written).
juce::String buildLoopSettingsTag (const LoopSettings& settings);

// True when a "CMNT" text is a loop-settings tag (it begins with "Q57SK;").
bool isLoopSettingsTag (const juce::String& text);

// The number after the first ";key=" of the tag, up to the next ';' (leading
// blanks skipped, the longest leading number used, no number gives 0); the
// default when the key is absent.
double loopTagValue (const juce::String& tag, const juce::String& key, double defaultValue);

// All sixteen values of a tag with their defaults and the readers' clamps;
// valid is set. The multiply factor is only clamped to 1..8 here.
LoopSettings readLoopSettingsTag (const juce::String& tag);

// Pre-read of a file before a load: could it be opened as audio, does it
// carry a tag, and how long is it.
struct LoopFileInfo
{
    bool ok = false;
    bool tagged = false;
    double lengthMs = 0.0;
    juce::String message;
};

LoopFileInfo parseLoopSettingsTag (const juce::File& file);

namespace loopfiles
{
// value printed with exactly `places` decimals, '.' as the point, no
// exponent, whatever the process locale.
juce::String fixedText (double value, int places);
} // namespace loopfiles
