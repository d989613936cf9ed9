#pragma once

// A small rig for the outside hold, pad and grid tests: one hosted instance
// of the built module with the echo path reduced to tap A alone (no dry
// path, no feedback; the settings of support/EchoSignals.h), parameters set
// so that they are in the module before the next block, and runs of a
// deterministic input signal through it with the harness's play head.

#include "host/HostTestSupport.h"
#include "support/EchoSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace holdrig
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Host samples per memory cell at 1X (32000 cells a second).
constexpr double kSamplesPerCell = kRate / 32000.0;

// Repeatable white noise in [-amplitude, amplitude]: one value per sample
// index, the same in every run and instance.
inline float noiseAt (int64_t t, float amplitude = 0.25f)
{
    uint64_t z = (uint64_t) t + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return amplitude * (float) ((double) (z >> 11) / 9007199254740992.0 * 2.0 - 1.0);
}

using Signal = std::function<float (int64_t)>;

inline Signal noise (float amplitude = 0.25f)
{
    return [amplitude] (int64_t t) { return noiseAt (t, amplitude); };
}

inline Signal silence()
{
    return [] (int64_t) { return 0.0f; };
}

inline Signal sine (double hz, float amplitude)
{
    return [hz, amplitude] (int64_t t) { return amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * hz * (double) t / kRate); };
}

struct Rig : q57hosttest::NamedParameterRig
{
    int64_t clock = 0; // host samples rendered so far
    bool releaseTrigger = false;

    // Modern, the echo path with tap A alone at the given Delay A step (ms
    // at 1X for steps up to 20), the input faders as a new instance has
    // them, 256 ms memory.
    void setUp (int delayStep = 20, bool modern = true)
    {
        plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        set (q57test::echoPathAlone (q57test::Taps::aAlone, modern ? 1 : 0, q57test::Input::defaultFaders));
        set ("Delay A", q57test::stepNorm (delayStep));
        ASSERT_TRUE (plugin->prepare (kRate, kBlock));
    }

    // A press of the Trigger button, released after the next block. JUCE's
    // VST3 wrapper takes only the last value of a block's parameter queue
    // while the transport plays, so a press and release between the same two
    // blocks would never reach the module.
    void trigger()
    {
        set ("Trigger", 1.0f);
        releaseTrigger = true;
    }

    // The host's transport: tempo, position in quarter notes, playing.
    void transport (double bpm, double ppq, bool playing)
    {
        plugin->playHead().setTransport (bpm, ppq, playing, kRate);
    }

    // Renders `samples` host samples of the signal (both channels) in blocks
    // of kBlock, the play head advancing; returns the main left output.
    std::vector<float> run (int64_t samples, const Signal& signal)
    {
        if (releaseTrigger && samples > kBlock)
        {
            auto first = run (kBlock, signal);
            auto rest = run (samples - kBlock, signal);
            first.insert (first.end(), rest.begin(), rest.end());
            return first;
        }
        if (releaseTrigger)
        {
            auto out = render (samples, signal);
            set ("Trigger", 0.0f);
            releaseTrigger = false;
            return out;
        }
        return render (samples, signal);
    }

    std::vector<float> render (int64_t samples, const Signal& signal)
    {
        juce::AudioBuffer<float> in (2, (int) samples);
        for (int i = 0; i < (int) samples; ++i)
        {
            const float x = signal (clock + i);
            in.setSample (0, i, x);
            in.setSample (1, i, x);
        }
        const auto out = plugin->render (in, kBlock);
        clock += samples;
        std::vector<float> left ((size_t) out.getNumSamples());
        for (int i = 0; i < out.getNumSamples(); ++i)
            left[(size_t) i] = out.getSample (0, i);
        return left;
    }
};

inline double rms (const std::vector<float>& y, size_t from, size_t to)
{
    to = std::min (to, y.size());
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) y[i] * y[i];
    return to > from ? std::sqrt (s / (double) (to - from)) : 0.0;
}

inline double peak (const std::vector<float>& y, size_t from, size_t to)
{
    to = std::min (to, y.size());
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, (double) std::abs (y[i]));
    return p;
}

// rms of a - b over [from, to).
inline double rmsDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    to = std::min ({ to, a.size(), b.size() });
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    return to > from ? std::sqrt (s / (double) (to - from)) : 0.0;
}

// The first index at or after `from` where a and b differ by more than
// tolerance; the shorter length when they never do.
inline size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b, double tolerance,
                               size_t from = 0)
{
    const size_t n = std::min (a.size(), b.size());
    for (size_t i = from; i < n; ++i)
        if (std::abs ((double) a[i] - b[i]) > tolerance)
            return i;
    return n;
}

// The first index at or after `from` where |y| exceeds level; y.size() when none.
inline size_t firstAbove (const std::vector<float>& y, double level, size_t from = 0)
{
    for (size_t i = from; i < y.size(); ++i)
        if (std::abs ((double) y[i]) > level)
            return i;
    return y.size();
}

inline void append (std::vector<float>& a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
}
} // namespace holdrig
