// The audio core's passes over channels: floats widened to doubles (with
// the test for non-finite samples on the way), doubles rounded back to
// floats, and the test on doubles alone. Each form (plain, and AVX where the
// processor has it) must give the bits of a plain one-value-at-a-time
// conversion and find a NaN or an infinity wherever it stands: in the
// vector part, in the tail, first or last.

#include "core/BlockConversion.h"
#include "engine/WidePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Compares the bytes because == would accept -0 for +0 and would reject a NaN that equals itself
// bit for bit.
template <typename T>
bool sameBits (T a, T b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct Form
{
    const char* name;
    bool avx;
};

// The plain form is tested everywhere, the AVX form only where the processor has it, so a machine
// without AVX passes on the plain form alone.
std::vector<Form> forms()
{
    std::vector<Form> list { { "plain", false } };
    if (widepaths::avxAvailable())
        list.push_back ({ "avx", true });
    return list;
}

class BlockConversion : public ::testing::Test
{
protected:
    // The setting outlasts a test. A failed ASSERT leaves the test body early, but TearDown still
    // runs and allows AVX again for the tests that follow.
    void TearDown() override { widepaths::allowAvx (true); }
};

// Zero, then lengths just below, at and just above 4, 8, 16 and 32, so that blocks with no tail, a
// short tail and a nearly full one all occur.
const int lengths[] = { 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 64, 100, 513 };

// Up to 40 samples every index is tried. Longer blocks take the first two, the middle and the last
// nine, which keeps the run short but still covers both ends: 100 gives 0, 1, 50 and 91 to 99. For
// n = 0 the list is empty and the loops over it do nothing.
std::vector<int> positionsIn (int n)
{
    std::vector<int> positions;
    for (int i = 0; i < n; ++i)
        if (n <= 40 || i < 2 || i == n / 2 || i >= n - 9)
            positions.push_back (i);
    return positions;
}

// Finite values of every kind: zeros of both signs, denormals, the
// extremes, ordinary audio.
template <typename T>
std::vector<T> finiteSamples (int n, unsigned seed)
{
    using L = std::numeric_limits<T>;
    // The largest finite values matter most to a non-finite test, as their exponent is just one
    // below that of infinity and NaN. Every value here also fits a float, so both types can use
    // the list.
    const T kinds[] = { T (0), -T (0), L::denorm_min(), -L::denorm_min(), L::min() / T (3), L::min(),
                        L::max(), L::lowest(), T (1), T (-0.999), T (1e-30), T (3.0e30) };
    std::mt19937 random (seed);
    std::uniform_real_distribution<T> audio (T (-1), T (1));
    std::vector<T> samples ((size_t) n);
    // About one sample in three is a special value, and the fixed seed repeats the same mixture
    // for each form.
    for (int i = 0; i < n; ++i)
        samples[(size_t) i] = random() % 3 == 0 ? kinds[random() % std::size (kinds)] : audio (random);
    return samples;
}

// Both signs and both sorts of NaN, so a test that looks at the sign or at a single bit pattern
// would miss one.
template <typename T>
std::vector<T> nonFiniteKinds()
{
    using L = std::numeric_limits<T>;
    return { L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(), L::infinity(), -L::infinity() };
}

// The sentinels are only stored and read back, never calculated with, so comparing them exactly is
// sound.
constexpr double kSentinel = 12345.678;
constexpr float kFloatSentinel = 8765.4321f;
} // namespace

TEST_F (BlockConversion, WideningCopiesEveryFloatExactlyAndFindsEveryNonFiniteOne)
{
    for (const auto& form : forms())
        for (const int n : lengths)
        {
            widepaths::allowAvx (form.avx);
            const auto finite = finiteSamples<float> (n, (unsigned) n);
            // Four spare places after the block, the width of one AVX register of doubles, show a
            // vector write that runs past the end.
            std::vector<double> out ((size_t) n + 4, kSentinel);

            ASSERT_FALSE (blockconversion::widen (finite.data(), out.data(), n)) << form.name << ", length " << n;
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (out[(size_t) i], (double) finite[(size_t) i])) << form.name << ", length " << n << ", sample " << i;
            for (size_t i = (size_t) n; i < out.size(); ++i)
                ASSERT_EQ (out[i], kSentinel) << form.name << ": written past the end, length " << n;

            for (const float bad : nonFiniteKinds<float>())
                for (const int at : positionsIn (n))
                {
                    // A new copy each time, so the bad sample is the only one in the block and
                    // cannot be found by way of another.
                    auto in = finite;
                    in[(size_t) at] = bad;
                    ASSERT_TRUE (blockconversion::widen (in.data(), out.data(), n))
                        << form.name << ": " << bad << " at " << at << " of " << n << " not found";
                    for (int i = 0; i < n; ++i)
                    {
                        const double v = out[(size_t) i];
                        // A NaN only has to remain a NaN, because conversion may change its bits,
                        // for instance by making a signaling one quiet. All other samples,
                        // infinities included, must match exactly, so the block has to be
                        // converted to its end even after a bad sample is found.
                        ASSERT_TRUE (i == at && std::isnan (bad) ? std::isnan (v) : sameBits (v, (double) in[(size_t) i]))
                            << form.name << ": " << bad << " at " << at << " of " << n << ", sample " << i;
                    }
                }
        }
}

TEST_F (BlockConversion, TheTestOnDoublesFindsEveryNonFiniteSampleAndNothingElse)
{
    for (const auto& form : forms())
        for (const int n : lengths)
        {
            widepaths::allowAvx (form.avx);
            const auto finite = finiteSamples<double> (n, 7u + (unsigned) n);
            ASSERT_FALSE (blockconversion::anyNonFinite (finite.data(), n)) << form.name << ", length " << n;

            for (const double bad : nonFiniteKinds<double>())
                for (const int at : positionsIn (n))
                {
                    auto samples = finite;
                    samples[(size_t) at] = bad;
                    ASSERT_TRUE (blockconversion::anyNonFinite (samples.data(), n))
                        << form.name << ": " << bad << " at " << at << " of " << n << " not found";
                    // Only the first n count.
                    samples.push_back (bad);
                    // The bad value now stands only at index n, one past the count passed in, and
                    // the earlier place is finite again. Finding it would mean reading too far.
                    samples[(size_t) at] = finite[(size_t) at];
                    ASSERT_FALSE (blockconversion::anyNonFinite (samples.data(), n)) << form.name;
                }
        }
}

TEST_F (BlockConversion, NarrowingRoundsEveryDoubleAsAPlainConversionDoes)
{
    // Ordinary audio, values halfway between two floats (ties to even),
    // values just off halfway, beyond the largest float, into the denormals
    // and below them, and NaN.
    std::mt19937_64 random (35);
    std::uniform_real_distribution<double> audio (-1.5, 1.5);
    std::vector<double> samples;
    for (int i = 0; i < 600; ++i)
    {
        const float f = (float) audio (random);
        const double up = (double) std::nextafter (f, 2.0f);
        // The midpoint of two neighbouring floats needs just one more bit than a float has, so a
        // double holds it exactly and the tie is a real one.
        const double half = 0.5 * ((double) f + up);
        switch (i % 8)
        {
            case 0: samples.push_back (audio (random)); break;
            case 1: samples.push_back (half); break;
            case 2: samples.push_back (std::nextafter (half, 0.0)); break;
            case 3: samples.push_back (std::nextafter (half, 9.0)); break;
            // Exponents run from -126, the lowest of a normal float, down to -165. The smallest
            // denormal is 2^-149, so the lowest of these round to zero.
            case 4: samples.push_back (std::ldexp (audio (random), -126 - (int) (random() % 40))); break;
            // Exponents 127 to 129 lie on both sides of the largest float, which is just under
            // 2^128.
            case 5: samples.push_back (std::ldexp (audio (random), 127 + (int) (random() % 3))); break;
            // The tie between the largest float and infinity lies about 2.98e-8 above it,
            // relatively. Factors up to 29e-9 therefore round back to the largest float and those
            // from 30e-9 on become infinity.
            case 6: samples.push_back ((double) std::numeric_limits<float>::max() * (1.0 + 1e-9 * (double) (random() % 100))); break;
            // Reached when i % 8 is 7: i = 7, 23 and so on give NaN, i = 15, 31 and so on ordinary
            // audio with its sign turned.
            default: samples.push_back (i % 16 == 7 ? std::numeric_limits<double>::quiet_NaN() : -audio (random)); break;
        }
    }

    for (const auto& form : forms())
        for (const int n : lengths)
        {
            widepaths::allowAvx (form.avx);
            // The odd starts shift the input against the register width, so aligned and unaligned
            // reads both occur. The furthest read ends at 77 + 513 = 590, within the 600 samples;
            // longer lengths or later starts need more samples.
            for (const int start : { 0, 1, 77 })
            {
                const double* in = samples.data() + start;
                std::vector<float> out ((size_t) n + 4, kFloatSentinel);
                blockconversion::narrow (in, out.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const float expected = (float) in[i];
                    ASSERT_TRUE (std::isnan (expected) ? std::isnan (out[(size_t) i]) : sameBits (out[(size_t) i], expected))
                        << form.name << ", length " << n << ", sample " << i << ": " << in[i];
                }
                for (size_t i = (size_t) n; i < out.size(); ++i)
                    ASSERT_EQ (out[i], kFloatSentinel) << form.name << ": written past the end, length " << n;
            }
        }
}
