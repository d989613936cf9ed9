// The output side's stretch and wide forms against the per-sample forms they
// stand for, bit for bit: the output filters over a stretch against one call
// per sample, with the AVX forms both on and off.

#include "engine/FilterCoefficients.h"
#include "engine/OutputStage.h"
#include "engine/WidePaths.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// The forms to check: always the plain one, the AVX one where there is AVX.
std::vector<bool> wideChoices()
{
    std::vector<bool> choices { false };
    if (widepaths::avxAvailable())
        choices.push_back (true);
    return choices;
}

class WidePathsRestored : public ::testing::Test
{
protected:
    void TearDown() override { widepaths::allowAvx (true); }
};

enum class Signal
{
    noise,
    silence,
    loud,
    tiny, // denormals
    notFinite
};

// count samples of one kind for tap a, tap b and the pad voice.
void fill (Signal kind, int count, uint32_t seed, std::vector<double>& a, std::vector<double>& b, std::vector<double>& voice)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    a.assign ((size_t) count, 0.0);
    b.assign ((size_t) count, 0.0);
    voice.assign ((size_t) count, 0.0);
    for (int i = 0; i < count; ++i)
    {
        auto& x = a[(size_t) i];
        auto& y = b[(size_t) i];
        auto& v = voice[(size_t) i];
        switch (kind)
        {
            case Signal::noise:
                x = uniform (random);
                y = uniform (random);
                v = i % 3 == 0 ? 0.25 * uniform (random) : 0.0;
                break;
            case Signal::silence:
                break;
            case Signal::loud:
                x = 1e6 * uniform (random);
                y = -3.0;
                v = 2.0;
                break;
            case Signal::tiny:
                x = DBL_MIN * uniform (random) * 1e-3;
                y = -DBL_MIN * 0.5;
                v = std::numeric_limits<double>::denorm_min() * (double) (i % 5);
                break;
            case Signal::notFinite:
                x = i == 2 ? std::numeric_limits<double>::quiet_NaN() : uniform (random);
                y = i == 5 ? std::numeric_limits<double>::infinity() : uniform (random);
                v = i == 9 ? -std::numeric_limits<double>::infinity() : 0.0;
                break;
        }
    }
}

// Filters loaded as the engine loads them, with the multiply's set and a
// history of noise so that no state is zero.
DelayOutputFilters warmFilters (int multiply, bool hardware)
{
    DelayOutputFilters f;
    f.load (filterblock::kCoefficients);
    f.reset();
    f.selectMultiply (multiply);
    std::mt19937 random (77);
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);
    for (int i = 0; i < 50; ++i)
    {
        double yA, yB;
        f.process (uniform (random), uniform (random), hardware, yA, yB);
    }
    return f;
}

void expectSameState (const DelayOutputFilters& expected, const DelayOutputFilters& actual, const std::string& where)
{
    for (int lane = 0; lane < 2; ++lane)
    {
        const auto& e = lane == 0 ? expected.sectionsA() : expected.sectionsB();
        const auto& a = lane == 0 ? actual.sectionsA() : actual.sectionsB();
        for (size_t k = 0; k < 4; ++k)
            EXPECT_TRUE (a[k].stateIs (e[k].s1, e[k].s2))
                << where << ": section " << k << " of tap " << (lane == 0 ? "A" : "B");
    }
}
} // namespace

class EngineOutputFilterPiece : public WidePathsRestored
{
};

TEST_F (EngineOutputFilterPiece, IsOneCallOfProcessPerSample)
{
    struct Case
    {
        int count;
        Signal signal;
        int multiply;
        bool hardware;
        double factorA, factorB;
    };
    // Lengths around the wide form's three-sample skew, a usual stretch, an
    // odd long one; each kind of input; both emulations; both phases.
    const Case cases[] {
        { 0, Signal::noise, 1, true, 1.0, 1.0 },
        { 1, Signal::noise, 1, true, 1.0, -1.0 },
        { 2, Signal::noise, 2, true, -1.0, 1.0 },
        { 3, Signal::noise, 3, false, 1.0, 1.0 },
        { 4, Signal::noise, 4, true, 1.0, 1.0 },
        { 5, Signal::noise, 8, false, -1.0, -1.0 },
        { 6, Signal::noise, 8, true, 1.0, 1.0 },
        { 7, Signal::noise, 2, true, 0.5, 1.0 },
        { 342, Signal::noise, 1, true, 1.0, 1.0 },
        { 341, Signal::noise, 1, false, 1.0, -1.0 },
        { 683, Signal::noise, 4, true, -1.0, 1.0 },
        { 64, Signal::silence, 1, true, 1.0, 1.0 },
        { 64, Signal::silence, 1, false, 1.0, 1.0 },
        { 129, Signal::loud, 2, true, 1.0, -1.0 },
        { 100, Signal::tiny, 1, true, 1.0, 1.0 },
        { 100, Signal::tiny, 8, false, -1.0, 1.0 },
        { 40, Signal::notFinite, 1, true, 1.0, 1.0 },
        { 11, Signal::notFinite, 3, false, 1.0, -1.0 },
    };
    for (const bool wide : wideChoices())
    {
        widepaths::allowAvx (wide);
        int index = 0;
        for (const auto& c : cases)
        {
            const std::string where = std::string (wide ? "AVX" : "plain") + " form, case " + std::to_string (index++);
            std::vector<double> a, b, voice;
            fill (c.signal, c.count, 1000u + (uint32_t) index, a, b, voice);

            DelayOutputFilters expected = warmFilters (c.multiply, c.hardware);
            DelayOutputFilters actual = expected;
            std::vector<double> expectedA ((size_t) c.count), expectedB ((size_t) c.count);
            for (int i = 0; i < c.count; ++i)
            {
                double yA, yB;
                expected.process (a[(size_t) i] + voice[(size_t) i], b[(size_t) i] + voice[(size_t) i], c.hardware, yA, yB);
                expectedA[(size_t) i] = yA * c.factorA;
                expectedB[(size_t) i] = yB * c.factorB;
            }
            // The outputs land where they are pointed, one past the end untouched.
            std::vector<double> outA ((size_t) c.count + 1, 7.0), outB ((size_t) c.count + 1, 7.0);
            actual.processPiece (a.data(), b.data(), voice.data(), c.count, c.hardware, c.factorA, c.factorB, outA.data(),
                                 outB.data());
            for (int i = 0; i < c.count; ++i)
            {
                ASSERT_TRUE (sameBits (outA[(size_t) i], expectedA[(size_t) i]))
                    << where << ", sample " << i << " of A: " << outA[(size_t) i] << " for " << expectedA[(size_t) i];
                ASSERT_TRUE (sameBits (outB[(size_t) i], expectedB[(size_t) i]))
                    << where << ", sample " << i << " of B: " << outB[(size_t) i] << " for " << expectedB[(size_t) i];
            }
            EXPECT_EQ (outA.back(), 7.0) << where;
            EXPECT_EQ (outB.back(), 7.0) << where;
            expectSameState (expected, actual, where);

            // The noise and the states carry on alike (silence in, so the
            // Hardware noise is what comes out).
            for (int i = 0; i < 24; ++i)
            {
                double eA, eB, gA, gB;
                expected.process (0.0, 0.0, true, eA, eB);
                actual.process (0.0, 0.0, true, gA, gB);
                ASSERT_TRUE (sameBits (eA, gA) && sameBits (eB, gB)) << where << ", sample " << i << " after the stretch";
            }
        }
    }
}
