// The six routings, the recirculation law and the read-chain filters,
// measured from outside through the built module. With the default pans the
// left output carries tap A alone and the right tap B alone.

#include "host/HostEchoSupport.h"

#include <complex>

namespace
{
using namespace hostecho;

struct Expect
{
    bool left; // tap A (left) or tap B (right)
    double ms; // after the impulse
    bool present;
};

struct RoutingCase
{
    const char* name;
    int algorithm;
    float recircA, recircB;
    int msA, msB;
    std::vector<Expect> expects;
};

TEST (HostEchoRouting, SixRoutingsShowTheirSignaturesWithImpulses)
{
    const std::vector<RoutingCase> cases {
        // Classic and Reverb feed both memories with everything.
        { "Classic, A recirculates", 0, 1.0f, 0.0f, 100, 37, { { true, 200, true }, { false, 37, true }, { false, 137, true } } },
        { "Classic, B recirculates", 0, 0.0f, 1.0f, 100, 37, { { true, 137, true }, { false, 37, true }, { false, 74, true } } },
        { "Reverb, A recirculates", 1, 1.0f, 0.0f, 100, 37, { { true, 200, true }, { false, 37, true }, { false, 137, true } } },
        { "Reverb, B recirculates", 1, 0.0f, 1.0f, 100, 37, { { true, 137, true }, { false, 74, true } } },
        // Parallel keeps the two loops apart.
        { "Parallel, A recirculates", 2, 1.0f, 0.0f, 100, 37, { { true, 200, true }, { false, 37, true }, { false, 137, false } } },
        { "Parallel, B recirculates", 2, 0.0f, 1.0f, 100, 37, { { true, 137, false }, { false, 37, true }, { false, 74, true } } },
        // Series: memory B is fed from tap A only, even without recirculation.
        { "Series, no recirculation", 3, 0.0f, 0.0f, 100, 37, { { true, 200, false }, { false, 37, false }, { false, 137, true } } },
        { "Series, A recirculates", 3, 1.0f, 0.0f, 100, 37, { { true, 200, true }, { false, 37, false }, { false, 137, true }, { false, 237, true } } },
        // Ping-Pong: the input reaches memory A only, and the repeats alternate.
        { "Ping-Pong, A recirculates", 4, 1.0f, 0.0f, 100, 37, { { true, 200, false }, { false, 37, false }, { false, 137, true } } },
        { "Ping-Pong, B recirculates", 4, 0.0f, 1.0f, 100, 37, { { true, 137, false }, { false, 37, false }, { false, 137, false } } },
        { "Ping-Pong, alternating", 4, 1.0f, 1.0f, 50, 50, { { false, 50, false }, { true, 100, false }, { false, 100, true }, { true, 150, true }, { false, 150, false }, { false, 200, true }, { true, 200, false } } },
        // Criss-X: each tap recirculates into the other memory only.
        { "Criss-X, A recirculates", 5, 1.0f, 0.0f, 100, 37, { { true, 200, false }, { false, 37, true }, { false, 137, true } } },
        { "Criss-X, B recirculates", 5, 0.0f, 1.0f, 100, 37, { { true, 137, true }, { false, 37, true }, { false, 74, false } } },
    };

    for (double rate : { 48000.0, 44100.0 })
    {
        Rig rig;
        ASSERT_TRUE (rig.open (rate, 1));
        for (const auto& c : cases)
        {
            rig.set ("Algorithm", choiceNorm (c.algorithm, 6));
            rig.set ("Recirculate A", c.recircA);
            rig.set ("Recirculate B", c.recircB);
            rig.set ("Delay A", stepNorm (stepOf (c.msA)));
            rig.set ("Delay B", stepNorm (stepOf (c.msB)));
            rig.silence (1.2); // the last case's repeats die away, the converters range up

            const size_t at = 64;
            std::vector<float> input (rig.samples (320.0) + at, 0.0f);
            input[at] = 0.035f; // the largest the converter's finest range holds
            const auto out = rig.render (input);

            auto peakNear = [&] (bool left, double ms) {
                const auto& ch = left ? out.left : out.right;
                return peakIn (ch, at + rig.samples (ms - 3.0), at + rig.samples (ms + 3.0));
            };
            const double reference = peakNear (true, c.msA); // the first echo of tap A
            ASSERT_GT (reference, 0.005) << c.name << " at " << rate << " Hz";
            for (const auto& e : c.expects)
            {
                const double level = peakNear (e.left, e.ms) / reference;
                // A repeat is at least the recirculation factor 0.39 of the pass before it,
                // less the loop's filtering of an impulse; a path that is not there leaves
                // only the converter's dither.
                if (e.present)
                    EXPECT_GT (level, 0.025) << c.name << ", " << (e.left ? "tap A" : "tap B") << " at " << e.ms << " ms, " << rate << " Hz";
                else
                    EXPECT_LT (level, 0.012) << c.name << ", " << (e.left ? "tap A" : "tap B") << " at " << e.ms << " ms, " << rate << " Hz";
            }
        }
    }
}

// Each repeat is the last one times the RECIRCULATE gain (the 22 kOhm loaded
// fader) times 0.39090909090909093; a 1 kHz burst passes the loop's filters
// essentially unchanged.
TEST (HostEchoRouting, RecirculationDecaysPerRepeatAsTheLawPredicts)
{
    struct Case
    {
        int algorithm;
        bool tapA;
        float recirc;
    };
    const Case cases[] { { 2, true, 1.0f }, { 2, true, 0.8f }, { 2, true, 0.6f }, { 2, false, 1.0f }, { 2, false, 0.7f }, { 0, true, 0.9f }, { 5, true, 1.0f } };

    for (double rate : { 48000.0, 44100.0 })
    {
        Rig rig;
        ASSERT_TRUE (rig.open (rate, 1));
        rig.set ("Delay A", stepNorm (stepOf (50)));
        rig.set ("Delay B", stepNorm (stepOf (50)));
        for (const auto& c : cases)
        {
            rig.set ("Algorithm", choiceNorm (c.algorithm, 6));
            rig.set ("Recirculate A", c.tapA ? c.recirc : 0.0f);
            rig.set ("Recirculate B", c.tapA ? 0.0f : c.recirc);
            rig.set ("Output Mix A", c.tapA ? 1.0f : 0.0f);
            rig.set ("Output Mix B", c.tapA ? 0.0f : 1.0f);
            rig.silence (1.5);

            // A 20 ms Hann-windowed 1 kHz burst.
            const size_t at = 64, length = rig.samples (20.0);
            std::vector<float> input (rig.samples (260.0) + at, 0.0f);
            for (size_t i = 0; i < length; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) length);
                input[at + i] = (float) (0.2 * w * std::sin (2.0 * kPi * 1000.0 * (double) i / rate));
            }
            const auto out = rig.render (input);
            const auto& ch = c.tapA ? out.left : out.right;
            auto repeat = [&] (int k) {
                return rmsIn (ch, at + rig.samples (50.0 * k - 5.0), at + rig.samples (50.0 * k + 28.0));
            };

            // Criss-X sends tap A into memory B only: the repeats of tap A stop after one.
            if (c.algorithm == 5)
            {
                EXPECT_LT (repeat (2) / repeat (1), 0.003) << "Criss-X, " << rate << " Hz";
                continue;
            }

            // Repeats are compared while they stand well above the converter's noise.
            const double law = toDb (faderGain (c.recirc, 22000.0, 1.0) * 0.39090909090909093);
            int compared = 0;
            for (int k = 1; k <= 3 && repeat (k + 1) > 2e-3; ++k, ++compared)
                EXPECT_NEAR (toDb (repeat (k + 1) / repeat (k)), law, 0.5)
                    << "algorithm " << c.algorithm << (c.tapA ? " tap A" : " tap B") << ", recirculate " << c.recirc
                    << ", repeat " << k << ", " << rate << " Hz";
            EXPECT_GE (compared, 1) << "algorithm " << c.algorithm << ", recirculate " << c.recirc;
        }
    }
}

//==============================================================================
// The rolloff and low-cut laws at 32000 Hz, as magnitudes.
double rolloffMagnitude (double design, double f)
{
    const double fs = 32000.0;
    double fd = std::min (design, 0.49 * fs);
    if (design < 20.0)
        fd = 20.0;
    const double p = std::exp (-2.0 * kPi * fd / fs);
    const double c = std::cos (2.0 * kPi * 12000.0 / fs);
    const double t = 1.0 / ((12000.0 / fd) * (12000.0 / fd) + 1.0);
    const double r = (p * p + 1.0 - 2.0 * p * c) * t / ((1.0 - p) * (1.0 - p));
    const double k = 1.0 - r, i = c - r;
    double m = 0.0, g = 1.0 - p;
    if (std::abs (k) > 1e-9 && i * i - k * k >= 0.0)
    {
        const double r1 = (-i + std::sqrt (i * i - k * k)) / k, r2 = (-i - std::sqrt (i * i - k * k)) / k;
        m = std::abs (r1) <= std::abs (r2) ? r1 : r2;
        g = (1.0 - p) / (1.0 + m);
    }
    const auto z1 = std::polar (1.0, -2.0 * kPi * f / fs);
    return std::abs (g * (1.0 + m * z1) / (1.0 - p * z1));
}

double lowCutMagnitude (double rolloff, double lowCut, double f)
{
    if (lowCut < 24.0)
        return 1.0;
    const double fs = 32000.0;
    const double fc = std::clamp (std::min (0.5 * rolloff, lowCut), 24.0, 2000.0);
    const double pw = std::tan (kPi * std::min (fc, 0.45 * fs) / fs);
    const double b0 = 1.0 / (pw + 1.0), a1 = (pw - 1.0) / (pw + 1.0);
    const auto z1 = std::polar (1.0, -2.0 * kPi * f / fs);
    return std::abs (b0 * (1.0 - z1) / (1.0 + a1 * z1));
}

// The rolloff and the low cut sit in the recirculation path: the first echo
// leaves the memory unfiltered, the first repeat has passed the filters
// once. A long Hann-windowed sine burst through a 200 ms delay, the repeat
// against the echo, each against the same with the rolloff fully open and
// the low cut off, so that the fixed filters of the loop cancel.
TEST (HostEchoRouting, RolloffAndLowCutMatchTheirLawsWithinOneDecibel)
{
    struct Case
    {
        double rolloff, lowCut;
        std::vector<double> freqs;
    };
    const std::vector<Case> cases {
        { 2000.0, 20.0, { 250.0, 1000.0, 2000.0, 4000.0, 8000.0 } },
        { 5000.0, 20.0, { 2000.0, 5000.0, 10000.0 } },
        { 800.0, 20.0, { 400.0, 800.0, 3000.0 } },
        { 15000.0, 200.0, { 100.0, 200.0, 400.0, 1000.0 } },
        { 15000.0, 1000.0, { 250.0, 1000.0, 4000.0 } },
        { 3000.0, 2000.0, { 500.0, 1500.0, 3000.0 } }, // the low cut designs at half the rolloff
    };

    for (double rate : { 48000.0, 96000.0 })
    {
        Rig rig;
        ASSERT_TRUE (rig.open (rate, 1));
        rig.set ("Algorithm", choiceNorm (2, 6));
        rig.set ("Delay A", stepNorm (stepOf (200)));
        rig.set ("Recirculate A", 1.0f);
        rig.set ("Output Mix B", 0.0f);

        // Repeat over echo at f.
        auto measure = [&] (double rolloff, double lowCut, double f) {
            rig.set ("Rolloff A", rolloffNorm (rolloff));
            rig.set ("Low Cut A", lowCutNorm (lowCut));
            rig.silence (1.5);
            const size_t length = rig.samples (150.0);
            std::vector<float> input (rig.samples (600.0), 0.0f);
            for (size_t i = 0; i < length; ++i)
                input[i] = (float) (0.02 * (0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) length))
                                    * std::sin (2.0 * kPi * f * (double) i / rig.rate));
            const auto out = rig.render (input);
            const double echo = amplitudeAt (out.left, rig.samples (195.0), rig.samples (360.0), f, rig.rate);
            const double repeat = amplitudeAt (out.left, rig.samples (395.0), rig.samples (560.0), f, rig.rate);
            return repeat / echo;
        };

        for (const auto& c : cases)
            for (double f : c.freqs)
            {
                const double open = measure (15000.0, 20.0, f);
                const double shaped = measure (c.rolloff, c.lowCut, f);
                const double law = rolloffMagnitude (c.rolloff, f) * lowCutMagnitude (c.rolloff, c.lowCut, f)
                                   / rolloffMagnitude (15000.0, f);
                EXPECT_NEAR (toDb (shaped / open), toDb (law), 1.0)
                    << "rolloff " << c.rolloff << " Hz, low cut " << c.lowCut << " Hz, at " << f << " Hz, " << rate << " Hz";
            }
    }
}
} // namespace
