#pragma once

// Signals, measures and the echo-path-alone settings shared by the echo
// tests in-process (a PluginProcessor) and through the built module (a
// hosted instance): both rigs are set up from the same list by parameter
// name, and measured with the same functions.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace q57test
{
constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
};

// A parameter value the way a host sends it: by name, normalised.
struct Setting
{
    const char* name;
    float normalised;
};

enum class Taps
{
    aAlone,
    both
};
enum class Input
{
    unity,
    defaultFaders
};

// The echo path alone: dry and aux paths off, tap A (with Taps::both tap B
// as well) at full level, no feedback, and unity input into the memories
// (Input::defaultFaders leaves the input faders where a new instance has
// them). Emulation 0 Hardware, 1 Modern. With the default pans the left
// channel carries tap A and the right tap B.
inline std::vector<Setting> echoPathAlone (Taps taps, int emulation, Input input = Input::unity)
{
    std::vector<Setting> settings {
        { "Output Mix In", 0.0f },
        { "Output Mix Aux", 0.0f },
        { "Output Mix A", 1.0f },
        { "Output Mix B", taps == Taps::both ? 1.0f : 0.0f },
        { "Output Mix Master", 1.0f },
        { "Recirculate A", 0.0f },
        { "Recirculate B", 0.0f },
        { "Emulation", (float) emulation },
    };
    if (input == Input::unity)
    {
        settings.push_back ({ "Input Mix In", 1.0f });
        settings.push_back ({ "Input Mix Master", 0.487f }); // a gain of 1.0
    }
    return settings;
}

// Normalised values of a delay step (1 to 67) and of a choice entry.
inline float stepNorm (int step) { return (float) (step - 1) / 66.0f; }
inline float choiceNorm (int index, int count) { return (float) index / (float) (count - 1); }

inline std::vector<float> sine (double hz, double amplitude, size_t count, double rate)
{
    std::vector<float> v (count);
    for (size_t i = 0; i < count; ++i)
        v[i] = (float) (amplitude * std::sin (2.0 * kPi * hz * (double) i / rate));
    return v;
}

inline double peakIn (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

inline double rmsIn (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    size_t n = 0;
    for (size_t i = from; i < std::min (to, x.size()); ++i, ++n)
        s += (double) x[i] * (double) x[i];
    return n > 0 ? std::sqrt (s / (double) n) : 0.0;
}

// Amplitude of the component at hz over [from, to) (a whole number of cycles
// is best).
inline double amplitudeAt (const std::vector<float>& x, size_t from, size_t to, double hz, double rate)
{
    double c = 0.0, s = 0.0;
    size_t n = 0;
    for (size_t i = from; i < std::min (to, x.size()); ++i, ++n)
    {
        const double w = 2.0 * kPi * hz * (double) i / rate;
        c += x[i] * std::cos (w);
        s += x[i] * std::sin (w);
    }
    return n > 0 ? 2.0 * std::sqrt (c * c + s * s) / (double) n : 0.0;
}

// Largest sample-to-sample step over [from, to).
inline double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double d = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        d = std::max (d, (double) std::abs (x[i] - x[i - 1]));
    return d;
}
} // namespace q57test
