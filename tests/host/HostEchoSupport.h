#pragma once

// A small rig for the echo measurements through the built module: one
// instance with the dry path off and unity input into the memories, stereo
// renders that keep both output channels (with the default pans the left
// channel carries tap A and the right tap B); the signals and measures are
// those of support/EchoSignals.h.

#include "host/HostTestSupport.h"
#include "support/EchoSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace hostecho
{
using namespace q57test;

constexpr std::array<int, 67> kStepsMs {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    23, 25, 29, 30, 31, 32, 33, 37, 40, 41, 43, 45, 47, 50, 53, 55, 59, 60, 61, 64,
    67, 71, 73, 75, 79, 80, 83, 89, 90, 97, 100, 101, 103, 107, 109, 113, 120, 125, 127, 128,
    133, 149, 167, 200, 223, 250, 256
};

// Step (1 to 67) of a delay time in ms at 1X with the 256 ms memory.
inline int stepOf (int ms)
{
    for (int i = 0; i < 67; ++i)
        if (kStepsMs[(size_t) i] == ms)
            return i + 1;
    return -1;
}

// The emulated unit's control laws, as the outside sees them.
inline double faderTaper (double x)
{
    if (x < 0.0)
        return 0.0;
    x = std::min (x, 1.0);
    if (x <= 0.25)
        return 0.2 * x;
    if (x <= 0.5)
        return 0.05 + 0.4 * (x - 0.25);
    if (x <= 0.75)
        return 0.15 + 1.2 * (x - 0.5);
    return 0.45 + 2.2 * (x - 0.75);
}

inline double faderGain (double x, double load, double makeUp)
{
    const double t = faderTaper (x);
    if (t <= 0.0)
        return 0.0;
    const double h = 25000.0 * t * load / (25000.0 * t + load);
    return h / ((1.0 - t) * 25000.0 + h) * makeUp;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

// Normalised value of a skewed continuous parameter (JUCE's range skew).
inline float skewed (double value, double lo, double hi, double skew)
{
    return (float) std::pow (std::clamp ((value - lo) / (hi - lo), 0.0, 1.0), skew);
}
inline float rolloffNorm (double hz) { return skewed (hz, 800.0, 15000.0, 0.4); }
inline float lowCutNorm (double hz) { return skewed (hz, 20.0, 2000.0, 0.3); }

struct Rig : q57hosttest::NamedParameterRig
{
    double rate = 48000.0;
    int block = 512;

    // The echo path alone, by default with both taps (A left, B right).
    // Emulation 0 Hardware, 1 Modern.
    bool open (double hostRate, int emulation, Taps taps = Taps::both, int blockSize = 512)
    {
        rate = hostRate;
        block = blockSize;
        plugin = q57hosttest::loadPlugin();
        if (plugin == nullptr)
            return false;
        set (echoPathAlone (taps, emulation));
        return plugin->prepare (rate, block);
    }

    // Both input channels carry the signal; returns both main outputs.
    Stereo render (const std::vector<float>& input)
    {
        juce::AudioBuffer<float> in (2, (int) input.size());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) input.size(); ++i)
                in.setSample (ch, i, input[(size_t) i]);
        auto out = plugin->render (in, block);
        Stereo s;
        s.left.assign (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
        if (out.getNumChannels() > 1)
            s.right.assign (out.getReadPointer (1), out.getReadPointer (1) + out.getNumSamples());
        else
            s.right = s.left;
        return s;
    }

    Stereo silence (double seconds) { return render (std::vector<float> ((size_t) (seconds * rate), 0.0f)); }

    size_t samples (double ms) const { return (size_t) std::llround (ms * rate / 1000.0); }
};
} // namespace hostecho
