/*
 * Synthesises two stereo buffers without any outside input: a rhythmic pattern of decaying tones
 * and a pink noise. Both turn seconds into a sample count, with the rate held to at least 1 and
 * the length to at least 0. Neither keeps state between calls, so equal arguments give equal
 * samples.
 */
#include "tools/host/TestSignal.h"

#include <cmath>

namespace q57host
{
juce::AudioBuffer<float> makeTestSignal (const TestSignalOptions& options)
{
    const double rate = juce::jmax (1.0, options.sampleRate);
    const int length = juce::jmax (0, (int) std::lround (options.seconds * rate));
    const double toneSeconds = options.toneSeconds > 0.0 ? options.toneSeconds : options.seconds * 0.6;
    // With the defaults, length is 192000 samples, the tones stop at 2.4 s or sample 115200, and a
    // beat is 24000 samples, which gives five plucks.
    const int toneEnd = juce::jlimit (0, length, (int) std::lround (toneSeconds * rate));
    const double beat = 60.0 / juce::jmax (1.0, options.beatsPerMinute);
    const int beatSamples = juce::jmax (1, (int) std::lround (beat * rate));

    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();

    // A minor pentatonic figure, in hertz.
    static constexpr double notes[] = { 220.0, 261.63, 329.63, 392.0, 440.0, 392.0, 329.63, 261.63 };
    constexpr int numNotes = (int) (sizeof (notes) / sizeof (notes[0]));

    // Capping at one beat keeps plucks from overlapping, which matters because setSample
    // overwrites instead of mixing. At 48 kHz a pluck is 16800 samples unless the beat is shorter.
    const int pluckLength = juce::jmin (beatSamples, (int) std::lround (0.35 * rate));

    for (int start = 0, index = 0; start < toneEnd; start += beatSamples, ++index)
    {
        const double frequency = notes[index % numNotes];
        const float pan = (index % 2 == 0) ? 0.3f : 0.7f; // 0 left, 1 right
        // The squares of the gains add up to 1, so power is the same on either side: pan 0.3 gives
        // about 0.84 left and 0.55 right.
        const float gains[2] = { std::sqrt (1.0f - pan), std::sqrt (pan) };

        for (int i = 0; i < pluckLength && start + i < toneEnd; ++i)
        {
            const double t = i / rate;
            const double attack = juce::jmin (1.0, t / 0.002);
            // A 2 ms linear rise avoids a click at the start; by 0.35 s the decay has fallen to
            // about 1.3 %.
            const double envelope = attack * std::exp (-t / 0.08);
            const double phase = juce::MathConstants<double>::twoPi * frequency * t;
            const double tone = std::sin (phase) + 0.35 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase);
            // The partials' amplitudes 1, 0.35 and 0.15 sum to 1.5, so the division keeps the
            // sample within level.
            const auto sample = (float) (options.level * envelope * tone / 1.5);

            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, start + i, sample * gains[ch]);
        }
    }

    return buffer;
}

juce::AudioBuffer<float> makePinkNoise (double sampleRate, double seconds, float rms)
{
    const int length = juce::jmax (0, (int) std::lround (seconds * juce::jmax (1.0, sampleRate)));
    juce::AudioBuffer<float> buffer (2, length);
    for (int ch = 0; ch < 2; ++ch)
    {
        // White noise from a fixed generator through a sum of one-pole
        // filters (-3 dB per octave within 0.05 dB over the audio band).
        uint32_t state = ch == 0 ? 5757u : 1357u;
        double b[7] {};
        for (int i = 0; i < length; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits, 0 to 16777215, map to the range from -1 up to just below 1.
            const double white = (double) (state >> 8) / 8388608.0 - 1.0;
            b[0] = 0.99886 * b[0] + white * 0.0555179;
            b[1] = 0.99332 * b[1] + white * 0.0750759;
            b[2] = 0.96900 * b[2] + white * 0.1538520;
            b[3] = 0.86650 * b[3] + white * 0.3104856;
            b[4] = 0.55000 * b[4] + white * 0.5329522;
            b[5] = -0.7616 * b[5] - white * 0.0168980;
            const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
            // Set after the sum, so b[6] contributes the previous sample's white value, a
            // one-sample delay.
            b[6] = white * 0.115926;
            // The sum's RMS is 1.78 for this white noise: the level is the
            // same for every length, and a short render is the start of a
            // long one.
            buffer.setSample (ch, i, (float) (pink * (double) rms / 1.78));
        }
    }
    return buffer;
}
} // namespace q57host
