#pragma once

// The preset the bank benchmarks write many copies of: every parameter, a
// note of moderate length and three tags, as a typical user preset.

#include "core/PresetSnapshot.h"

inline q57::PresetSnapshot benchPresetSnapshot()
{
    q57::PresetSnapshot s;
    for (int i = 0; i < 58; ++i)
        s.values["vl_q57_param" + juce::String (i) + "_s"] = 0.001f * (float) i;
    s.note = "A note of moderate length for the benchmark.";
    s.tags = { "pad", "warm", "dub" };
    return s;
}
