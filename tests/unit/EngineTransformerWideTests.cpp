// The output transformer's AVX form against its SSE2 form: every output
// double and every bit of the models' state must be the same.

#include "engine/OutputModels.h"
#include "engine/WidePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a stretch of input is made of.
enum class Kind
{
    quietNoise,  // the usual path throughout
    loudLowTone, // across every knot onto the saturated line, several Newton steps
    bursts,      // silence and loud bursts: off the usual path and back
    nonFinite,   // quiet noise with NaNs and infinities of either sign
    denormals,   // subnormal and zero input, outputs under the gate
    silence,
};

struct Case
{
    const char* name;
    Kind kind;
    double rate;
    double limit;
};

const Case kCases[] {
    { "quiet noise", Kind::quietNoise, 48000.0, kInf },
    { "quiet noise, 96 kHz", Kind::quietNoise, 96000.0, kInf },
    { "loud low tone", Kind::loudLowTone, 44100.0, kInf },
    { "loud low tone, limited", Kind::loudLowTone, 48000.0, 0.3 },
    { "bursts, limited", Kind::bursts, 96000.0, 1.0 },
    { "NaN and infinity", Kind::nonFinite, 48000.0, kInf },
    { "denormals", Kind::denormals, 44100.0, kInf },
    { "silence", Kind::silence, 48000.0, 0.5 },
};

// Block lengths, used in turn: empty, single, odd and long blocks.
const int kBlockLengths[] { 0, 1, 7, 333, 1, 2048, 0, 64, 513, 2, 4095 };
constexpr int kLength = 24000;

std::vector<double> signal (Kind kind, int channel, uint32_t seed, double rate)
{
    std::mt19937 random (seed * 7u + (uint32_t) channel);
    std::uniform_real_distribution<double> noise (-0.01, 0.01);
    std::vector<double> x ((size_t) kLength, 0.0);
    for (int i = 0; i < kLength; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        switch (kind)
        {
            case Kind::quietNoise:
                v = noise (random);
                break;
            case Kind::loudLowTone:
                v = noise (random) + (channel == 0 ? 3.0 : 2.2) * std::sin (2.0 * kPi * (seed % 2 == 0 ? 9.0 : 13.0) * t);
                break;
            case Kind::bursts:
                v = (i / 1500) % 3 == 1 ? (channel == 0 ? 4.0 : -2.5) * std::sin (2.0 * kPi * 40.0 * t) : 0.0;
                break;
            case Kind::nonFinite:
                v = noise (random);
                if (i % 997 == (int) (seed * 13u + (uint32_t) channel * 401u) % 997)
                    v = (i / 997) % 3 == 0 ? kNaN : ((i / 997) % 3 == 1 ? kInf : -kInf);
                break;
            case Kind::denormals:
                v = (i % 5 == 0) ? 0.0 : noise (random) * 1e-300 * 1e-10;
                break;
            case Kind::silence:
                break;
        }
        x[(size_t) i] = v;
    }
    return x;
}

bool sameBits (const std::vector<double>& a, const std::vector<double>& b, std::string& where)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (double)) != 0)
        {
            where = "sample " + std::to_string (i) + ": " + std::to_string (a[i]) + " against " + std::to_string (b[i]);
            return false;
        }
    return true;
}

// The whole model, state and constants: only doubles, so no padding.
bool sameState (const TransformerModel& a, const TransformerModel& b)
{
    static_assert (sizeof (TransformerModel) % sizeof (double) == 0);
    return std::memcmp (&a, &b, sizeof (TransformerModel)) == 0;
}

// One render: two models through processTogether (the second's blocks a few
// samples shorter or longer, the rest of the longer block on its own), and
// a third through processBlock, with the wide paths on or off.
struct Render
{
    TransformerModel together[2], alone;
    std::vector<double> togetherOut[2][2], aloneOut[2];
    std::vector<std::string> stateAfterBlock;
};

class EngineTransformerWide : public ::testing::Test
{
protected:
    void TearDown() override { widepaths::allowAvx (true); }
};

void render (const Case& c, bool wide, Render& r, std::vector<TransformerModel>& states)
{
    widepaths::allowAvx (wide);
    for (auto* t : { &r.together[0], &r.together[1], &r.alone })
    {
        t->configure (c.rate);
        t->reset();
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        r.togetherOut[0][ch] = signal (c.kind, ch, 1u, c.rate);
        r.togetherOut[1][ch] = signal (c.kind, ch, 2u, c.rate);
        r.aloneOut[ch] = signal (c.kind, ch, 3u, c.rate);
    }
    const int offsets[] { 0, 3, -5, 0, 1 };
    for (int done = 0, b = 0; done < kLength; ++b)
    {
        const int count = std::min (kBlockLengths[b % std::size (kBlockLengths)], kLength - done);
        const int second = std::clamp (count + offsets[b % std::size (offsets)], 0, kLength - done);
        TransformerModel::processTogether (r.together[0], r.togetherOut[0][0].data() + done, r.togetherOut[0][1].data() + done, count,
                                           r.together[1], r.togetherOut[1][0].data() + done, r.togetherOut[1][1].data() + done, second,
                                           c.limit);
        if (second < count)
            r.together[1].processBlock (r.togetherOut[1][0].data() + done + second, r.togetherOut[1][1].data() + done + second,
                                        count - second, c.limit);
        else
            r.together[0].processBlock (r.togetherOut[0][0].data() + done + count, r.togetherOut[0][1].data() + done + count,
                                        second - count, c.limit);
        r.alone.processBlock (r.aloneOut[0].data() + done, r.aloneOut[1].data() + done, std::max (count, second), c.limit);
        states.push_back (r.together[0]);
        states.push_back (r.together[1]);
        states.push_back (r.alone);
        done += std::max (count, second);
    }
}
} // namespace

TEST_F (EngineTransformerWide, TheAvxFormGivesTheBitsOfTheSse2Form)
{
    if (! widepaths::avxAvailable())
        GTEST_SKIP() << "no AVX on this processor";

    for (const Case& c : kCases)
    {
        SCOPED_TRACE (c.name);
        Render plain, wide;
        std::vector<TransformerModel> plainStates, wideStates;
        render (c, false, plain, plainStates);
        render (c, true, wide, wideStates);

        std::string where;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (sameBits (plain.aloneOut[ch], wide.aloneOut[ch], where)) << "processBlock, channel " << ch << ", " << where;
            for (int q = 0; q < 2; ++q)
                EXPECT_TRUE (sameBits (plain.togetherOut[q][ch], wide.togetherOut[q][ch], where))
                    << "processTogether, model " << q << ", channel " << ch << ", " << where;
        }
        ASSERT_EQ (plainStates.size(), wideStates.size());
        for (size_t i = 0; i < plainStates.size(); ++i)
            ASSERT_TRUE (sameState (plainStates[i], wideStates[i]))
                << (i % 3 == 2 ? "processBlock" : "processTogether") << " state after block " << i / 3;

        // The outputs are what each case means to reach.
        if (c.limit < kInf)
        {
            const double peak = std::max (std::abs (*std::max_element (wide.aloneOut[0].begin(), wide.aloneOut[0].end())),
                                          std::abs (*std::min_element (wide.aloneOut[0].begin(), wide.aloneOut[0].end())));
            EXPECT_LE (peak, c.limit);
            if (c.kind != Kind::silence)
            {
                EXPECT_EQ (peak, c.limit); // clamped somewhere
            }
        }
    }
}

TEST_F (EngineTransformerWide, ANaNInAPlayStateTakesTheSampleBySamplePathInBothForms)
{
    // A state no input leads to, set by hand while a loud tone drags the
    // operators along (so that a lag taken as its limit would look right):
    // each form must still give processPair's samples and state.
    const std::vector<double> left = signal (Kind::loudLowTone, 0, 5u, 48000.0), right = signal (Kind::loudLowTone, 1, 5u, 48000.0);
    constexpr int kLead = 3000, kSamples = 400;
    for (const bool wide : { false, true })
        for (int channel = 0; channel < 2; ++channel)
            for (int j = 0; j < 4; ++j)
            {
                SCOPED_TRACE (std::string (wide ? "AVX" : "SSE2") + ", channel " + std::to_string (channel) + ", operator " + std::to_string (j));
                if (wide && ! widepaths::avxAvailable())
                    GTEST_SKIP() << "no AVX on this processor";
                TransformerModel reference;
                std::vector<double> expected[2] { left, right };
                for (int i = 0; i < kLead; ++i)
                    reference.processPair (expected[0][(size_t) i], expected[1][(size_t) i]);
                (channel == 0 ? reference.left : reference.right).play[j] = kNaN;
                TransformerModel block = reference;
                std::vector<double> actual[2] { expected[0], expected[1] };
                for (int i = kLead; i < kLead + kSamples; ++i)
                    reference.processPair (expected[0][(size_t) i], expected[1][(size_t) i]);
                widepaths::allowAvx (wide);
                block.processBlock (actual[0].data() + kLead, actual[1].data() + kLead, kSamples);
                std::string where;
                for (int c = 0; c < 2; ++c)
                {
                    expected[c].resize (kLead + kSamples);
                    actual[c].resize (kLead + kSamples);
                    EXPECT_TRUE (sameBits (expected[c], actual[c], where)) << "channel " << c << ", " << where;
                }
                EXPECT_TRUE (sameState (reference, block));
            }
}
