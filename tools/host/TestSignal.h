#pragma once

// The example signal q57host renders through the module: a pattern of short
// plucked, decaying tones (a different pitch on each beat, alternating a
// little between left and right), followed by silence so that whatever the
// module adds after the input stops can be heard.

#include <juce_audio_basics/juce_audio_basics.h>

namespace q57host
{
struct TestSignalOptions
{
    double sampleRate = 48000.0;
    double seconds = 4.0;          // total length
    double toneSeconds = 0.0;      // where the tones stop; 0 = 60 % of the length
    double beatsPerMinute = 120.0; // one pluck per beat
    float level = 0.5f;            // peak of one pluck
};

// Fills a new two-channel buffer with the pattern.
juce::AudioBuffer<float> makeTestSignal (const TestSignalOptions& options);

// Two channels of pink noise (independent, from fixed seeds: the same on
// every call) at the given RMS level.
juce::AudioBuffer<float> makePinkNoise (double sampleRate, double seconds, float rms);
} // namespace q57host
