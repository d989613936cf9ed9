// The filter coefficient block: it is what the committed design produces, and
// the sections the engine loads from it (single precision) have the corners,
// ripple and stopband the design documents.

#include "engine/BiquadSection.h"
#include "engine/DelayEngine.h"
#include "engine/FilterCoefficients.h"
#include "tools/coeffs/CoefficientDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Loads one section per offset, in the order given. An offset is the index of the first of six
// consecutive coefficients in the block.
std::vector<BiquadSection> sections (std::initializer_list<int> offsets)
{
    std::vector<BiquadSection> out;
    for (const int offset : offsets)
    {
        BiquadSection s;
        s.load (filterblock::kCoefficients + offset);
        out.push_back (s);
    }
    return out;
}

// A set is three sections in cascade, stored six values apart. The index k runs from 0 to 3 for
// the multiplies 1, 2, 4 and 8, as in kSets.
std::vector<BiquadSection> setSections (int k)
{
    const int o = filterblock::setOffset (k);
    return sections ({ o, o + 6, o + 12 });
}

std::vector<BiquadSection> writeChain (int k)
{
    auto s = setSections (k);
    for (const auto& extra : sections ({ filterblock::kSectionX, filterblock::multiplySectionOffset (k) }))
        s.push_back (extra);
    return s;
}

// Section Y comes first here, whereas the write chain puts its extra sections last. The order does
// not affect the computed response, which is a product.
std::vector<BiquadSection> readChain (int k)
{
    auto s = sections ({ filterblock::kSectionY });
    for (const auto& set : setSections (k))
        s.push_back (set);
    return s;
}

// Evaluates the cascade on the unit circle at a 32 kHz sample rate, so hz is meaningful up to
// 16000. The denominator takes a0 as 1, which the block test checks. The floor of 1e-300 keeps an
// exact zero from reaching log10 and reads as -6000 dB.
double responseDb (const std::vector<BiquadSection>& chain, double hz)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * hz / 32000.0);
    std::complex<double> h = 1.0;
    for (const auto& s : chain)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return 20.0 * std::log10 (std::max (std::abs (h), 1e-300));
}

// Bisects for the half-power point, 10 log10 (0.5) = -3.0103 dB. This needs a response that is
// above that level at 10 Hz, below it near 16 kHz, and crosses it once. Sixty halvings exhaust
// double precision.
double minusThreeDb (const std::vector<BiquadSection>& chain)
{
    double lo = 10.0, hi = 15999.0;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (responseDb (chain, mid) > -3.0103 ? lo : hi) = mid;
    }
    return lo;
}

// floorDb is an attenuation, so it is positive here and negated where it is compared with a
// response.
struct SetFigures
{
    int multiply;
    double passEdge, stopEdge, corner, floorDb;
};

// The figures documented with the design.
const SetFigures kSets[] {
    { 1, 12800.0, 15200.0, 13053.0, 116.9 },
    { 2, 6400.0, 9600.0, 6769.0, 73.0 },
    { 4, 3200.0, 4800.0, 3407.0, 60.8 },
    { 8, 1600.0, 2400.0, 1706.0, 58.4 },
};
} // namespace

TEST (EngineCoefficients, BlockIsTheCommittedDesign)
{
    const auto designed = coeffdesign::designBlock();
    for (int i = 0; i < filterblock::kSize; ++i)
        EXPECT_DOUBLE_EQ (filterblock::kCoefficients[i], designed[(size_t) i]) << "index " << i;
    // The six values are ordered b0, b1, b2, a0, a1, a2, so a0 is the fourth.
    for (int i = 0; i < filterblock::kSize; i += 6)
        EXPECT_EQ (filterblock::kCoefficients[i + 3], 1.0) << "a0 of the section at " << i;

    DelayEngine engine;
    for (int i = 0; i < filterblock::kSize; ++i)
        ASSERT_EQ (engine.coefficientBlock()[(size_t) i], filterblock::kCoefficients[i]);
}

TEST (EngineCoefficients, SetsHaveTheirCornersRippleAndStopband)
{
    for (int k = 0; k < 4; ++k)
    {
        const auto& figures = kSets[k];
        SCOPED_TRACE (figures.multiply);
        const auto chains = { std::make_pair ("set", setSections (k)),
                              std::make_pair ("write", writeChain (k)),
                              std::make_pair ("read", readChain (k)) };
        for (const auto& [name, chain] : chains)
        {
            SCOPED_TRACE (name);
            EXPECT_NEAR (responseDb (chain, 0.0), 0.0, 1e-4);

            // Scans 2001 points from 0 Hz to the pass edge, 6.4 Hz apart for 1X and 0.8 Hz for 8X.
            double lowest = 1e9, highest = -1e9;
            for (int i = 0; i <= 2000; ++i)
            {
                const double d = responseDb (chain, figures.passEdge * i / 2000.0);
                lowest = std::min (lowest, d);
                highest = std::max (highest, d);
            }
            EXPECT_LE (highest, 0.1005);
            // The bare set ripples upwards from 0 dB. The write and read chains may dip a little
            // further because section X or Y already falls slightly near 12.8 kHz.
            EXPECT_GE (lowest, std::string (name) == "set" ? -0.001 : -0.04);
            EXPECT_GT (highest - lowest, 0.05); // equiripple, not a smooth roll-off

            EXPECT_NEAR (minusThreeDb (chain), figures.corner, 0.004 * figures.corner);

            double stop = -1e9;
            for (double f = figures.stopEdge; f <= 16000.0; f += 2.0)
                stop = std::max (stop, responseDb (chain, f));
            EXPECT_LT (stop, -figures.floorDb + 0.1);
        }

        // The write chain removes the memory clock rate most deeply.
        if (figures.multiply > 1)
        {
            // At 2X this is 16 kHz and the limit -113 dB. 1X is left out because 32 kHz aliases to
            // 0 Hz, where the gain is 0 dB.
            EXPECT_LT (responseDb (writeChain (k), 32000.0 / figures.multiply), -figures.floorDb - 40.0);
        }
    }
}

TEST (EngineCoefficients, SectionsXAndYAreFixedLowPassesAt15kHz)
{
    for (const int offset : { filterblock::kSectionX, filterblock::kSectionY })
    {
        const auto s = sections ({ offset });
        EXPECT_NEAR (minusThreeDb (s), 15000.0, 5.0);
        EXPECT_GT (responseDb (s, 12800.0), -0.04);
        EXPECT_LT (responseDb (s, 15900.0), -30.0);
    }
    // The per-multiply section of 1X leaves the signal alone.
    const auto identity = sections ({ filterblock::multiplySectionOffset (0) });
    EXPECT_EQ (identity[0].b0, 1.0);
    EXPECT_EQ (identity[0].b1, 0.0);
    EXPECT_EQ (identity[0].a2, 0.0);
}

TEST (EngineCoefficients, LoadedSectionsFilterAsTheirResponseSays)
{
    // Sines through the 8X set in transposed direct form II: the measured
    // level matches the response in the pass band, the corner and the stopband.
    for (const double hz : { 500.0, 1600.0, 1706.0, 3000.0 })
    {
        auto chain = setSections (3);
        const int n = 64000;
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * kPi * hz * i / 32000.0;
            double y = std::sin (phase);
            for (auto& s : chain)
                y = s.process (y);
            // Skips the first second, so that the filters' start-up transient has died away before
            // measuring.
            if (i >= n / 2)
            {
                const double sn = std::sin (phase), cs = std::cos (phase);
                ss += sn * sn;
                sc += sn * cs;
                cc += cs * cs;
                ys += y * sn;
                yc += y * cs;
            }
        }
        // Least-squares fit of y = a sin + b cos, solving the two normal equations by Cramer's
        // rule. The sum a * a + b * b is the squared amplitude for a unit input, hence the factor
        // 10 rather than 20 below.
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        EXPECT_NEAR (10.0 * std::log10 (a * a + b * b), responseDb (setSections (3), hz), 0.001) << hz;
    }

    BiquadSection s;
    const double six[] { 0.1, 0.2, 0.3, 1.0, 0.4, 0.5 };
    s.s1 = 7.0;
    // load() rounds each coefficient to single precision before widening it, skips the a0 slot,
    // and leaves the filter state alone, so s1 keeps its 7.0 when coefficients change.
    s.load (six);
    EXPECT_EQ (s.b0, (double) 0.1f);
    EXPECT_EQ (s.a2, (double) 0.5f);
    EXPECT_EQ (s.s1, 7.0);
}
