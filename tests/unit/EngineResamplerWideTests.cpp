// The resamplers' AVX forms against their SSE2 forms: two sets of resamplers
// take the same calls, one with the wide paths off and one with them on, and
// every output and the whole state after every call must be identical to
// the bit.

#include "engine/SincResampler.h"
#include "engine/WidePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kInternal = 32000.0;

struct WideCase
{
    const char* name;
    double inputRate;
    double outputRate;
    bool pair;
    int maximumInput;  // the working buffer's room: longer calls go in parts
    int capacityLimit; // 0: room for every output; otherwise the capacity per call
    double offset;     // the read offset (0 to 8); negative: moved every call
    int signal;        // see signalAt
    // The first read a step of rounding below a whole sample: where the
    // positions' rounding changes with their size, the reads fall from just
    // below to onto whole samples, off the kernels' phases.
    bool startJustBelow = false;
};

void PrintTo (const WideCase& c, std::ostream* os) { *os << c.name; }

enum Signal
{
    kNoise,       // white noise, both sides
    kSilences,    // sound with long exact silences, B's apart from A's
    kSpecials,    // NaN, infinities and denormals among the noise
    kDenormals,   // nothing but denormals and zeros
    kOneSideMute, // B silent from the start: the pair apart throughout
};

double signalAt (int signal, int side, int64_t i, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const double noise = uniform (random);
    switch (signal)
    {
        case kSilences:
        {
            const int64_t period = side == 0 ? 1500 : 2100;
            return (i % period) < period / 2 ? noise : (i % 13 == 0 ? -0.0 : 0.0);
        }
        case kSpecials:
            // NaNs of both signs, and infinities of both signs close enough
            // to meet in one window (their sum is a NaN of its own): where
            // two NaNs meet, the order of the operations shows in the bits.
            if (i % 997 == 500)
                return std::numeric_limits<double>::quiet_NaN();
            if (i % 997 == 509)
                return -std::numeric_limits<double>::quiet_NaN();
            if (i % 1499 == 700)
                return side == 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
            if (i % 1499 == 706)
                return side == 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            if (i % 7 == 3)
                return noise * 1e-310;
            return noise;
        case kDenormals:
        {
            // The smallest denormals: most products round to zeros of
            // either sign, and the sign of a sum of zeros shows the order.
            const double tiny = std::numeric_limits<double>::denorm_min() * (double) (1 + i % 3);
            return (i % 5 == 0) ? (i % 2 == 0 ? 0.0 : -0.0) : (noise < 0.0 ? -tiny : tiny);
        }
        case kOneSideMute:
            return side == 1 ? 0.0 : noise;
        default:
            return noise;
    }
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

// An output: the same bits, or NaN in both. Where two NaNs meet in one sum,
// which of them comes out (its sign and payload) depends on the operand
// order the compiler chose for that addition, in either form; every other
// value is exact.
bool sameOutput (double a, double b) { return sameBits (a, b) || (std::isnan (a) && std::isnan (b)); }

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0);
}

// Everything a later call depends on (the working buffer is refilled by
// every call and is not part of it).
::testing::AssertionResult sameState (const SincResampler& plain, const SincResampler& wide)
{
    if (! sameBits (plain.position, wide.position))
        return ::testing::AssertionFailure() << "read position " << plain.position << " / " << wide.position;
    if (plain.kernelSlot != wide.kernelSlot || plain.kernelsValid != wide.kernelsValid
        || ! sameBits (plain.kernelOffset, wide.kernelOffset))
        return ::testing::AssertionFailure() << "kernel slot, validity or offset";
    if (! sameBits (plain.kernelPhases, wide.kernelPhases) || ! sameBits (plain.kernels, wide.kernels))
        return ::testing::AssertionFailure() << "kernels";
    if (! sameBits (plain.history, wide.history) || plain.silentRun != wide.silentRun)
        return ::testing::AssertionFailure() << "history";
    return ::testing::AssertionSuccess();
}

class EngineResamplerWide : public ::testing::TestWithParam<WideCase>
{
protected:
    void TearDown() override { widepaths::allowAvx (true); }
};

TEST_P (EngineResamplerWide, GivesEveryBitAndStateOfThePlainForm)
{
    if (! widepaths::avxAvailable())
        GTEST_SKIP() << "no AVX here";
    const WideCase& c = GetParam();

    // [0]: plain, [1]: wide; A and B sides.
    SincResampler a[2], b[2];
    for (int form = 0; form < 2; ++form)
    {
        a[form].design (c.inputRate, c.outputRate, c.maximumInput);
        b[form].design (c.inputRate, c.outputRate, c.maximumInput);
        if (c.startJustBelow)
            a[form].position = b[form].position = std::nextafter (a[form].position, 0.0);
    }

    std::mt19937_64 random (5757);
    const double ratio = c.outputRate / c.inputRate;
    int64_t at = 0;
    int wideOutputs = 0, callsTogether = 0, nans = 0;
    for (int call = 0; call < 260; ++call)
    {
        // Odd and changing lengths, now and then longer than the room.
        const int count = 1 + (int) ((call * 7919u + 13u) % (unsigned) (call % 9 == 4 ? 3 * c.maximumInput : 700));
        std::vector<double> inA ((size_t) count), inB ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            inA[(size_t) i] = signalAt (c.signal, 0, at + i, random);
            inB[(size_t) i] = signalAt (c.signal, 1, at + i, random);
        }
        at += count;

        const double offset = c.offset >= 0.0 ? c.offset : (call / 40) * 1.3 + ((call / 20) % 2) * 0.25;
        const int room = (int) (count * ratio) + 8;
        const int capacity = c.capacityLimit > 0 ? std::min (c.capacityLimit, room) : room;

        std::vector<double> outA[2], outB[2];
        int32_t madeA[2] {}, madeB[2] {};
        bool together[2] {};
        for (int form = 0; form < 2; ++form)
        {
            widepaths::allowAvx (form == 1);
            ASSERT_EQ (widepaths::avx(), form == 1);
            outA[form].assign ((size_t) room, -7.0);
            outB[form].assign ((size_t) room, -7.0);
            a[form].readOffset = b[form].readOffset = offset;
            if (c.pair)
            {
                together[form] = SincResampler::processPair (a[form], b[form], inA.data(), inB.data(), count,
                                                             outA[form].data(), outB[form].data(), capacity,
                                                             madeA[form], madeB[form]);
            }
            else
            {
                madeA[form] = a[form].process (inA.data(), count, outA[form].data(), capacity);
                madeB[form] = b[form].process (inB.data(), count, outB[form].data(), capacity);
            }
        }
        const std::string where = std::string (c.name) + " call " + std::to_string (call);
        ASSERT_EQ (madeA[0], madeA[1]) << where;
        ASSERT_EQ (madeB[0], madeB[1]) << where;
        ASSERT_EQ (together[0], together[1]) << where;
        for (int32_t i = 0; i < (int32_t) outA[0].size(); ++i)
        {
            ASSERT_TRUE (sameOutput (outA[0][(size_t) i], outA[1][(size_t) i]))
                << where << " A output " << i << ": " << outA[0][(size_t) i] << " / " << outA[1][(size_t) i];
            ASSERT_TRUE (sameOutput (outB[0][(size_t) i], outB[1][(size_t) i]))
                << where << " B output " << i << ": " << outB[0][(size_t) i] << " / " << outB[1][(size_t) i];
        }
        ASSERT_TRUE (sameState (a[0], a[1])) << where << " (A)";
        ASSERT_TRUE (sameState (b[0], b[1])) << where << " (B)";
        wideOutputs += madeA[1] + madeB[1];
        for (int32_t i = 0; i < madeA[1]; ++i)
            nans += std::isnan (outA[1][(size_t) i]) ? 1 : 0;
        callsTogether += together[1] ? 1 : 0;
    }
    EXPECT_GT (wideOutputs, 1000) << c.name;
    if (c.signal == kSpecials)
    {
        EXPECT_GT (nans, 0) << c.name; // the NaNs and infinities were read
    }
    if (c.pair && c.signal != kOneSideMute)
    {
        EXPECT_GT (callsTogether, 0) << c.name; // the pair's own path was taken
    }
}

// Names: rate pair, pair or single, then what is special.
const WideCase kWideCases[] {
    { "In44k1Single", 44100.0, kInternal, false, 4096, 0, 0.0, kNoise },
    { "In48kSingle", 48000.0, kInternal, false, 4096, 0, 0.0, kNoise },
    { "In96kSingle", 96000.0, kInternal, false, 4096, 0, 0.0, kNoise },
    { "In48kPairSilences", 48000.0, kInternal, true, 4096, 0, 0.0, kSilences },
    { "In96kPairSpecials", 96000.0, kInternal, true, 4096, 0, 0.0, kSpecials },
    { "In48kSingleFractionalOffset", 48000.0, kInternal, false, 4096, 0, 0.375, kNoise },
    { "In48kSingleOffsetOffTheGrid", 48000.0, kInternal, false, 4096, 0, 0.1, kNoise },
    { "In48kSingleOffsetAStepBelowWhole", 48000.0, kInternal, false, 4096, 0, 3e-15, kNoise },
    { "In48kPairStartAStepBelowWhole", 48000.0, kInternal, true, 4096, 0, 0.0, kNoise, true },
    { "In96kSingleStartAStepBelowWhole", 96000.0, kInternal, false, 4096, 0, 0.0, kNoise, true },
    { "In48kSingleSmallRoomAndCapacity", 48000.0, kInternal, false, 64, 5, 0.0, kNoise },
    { "In96kSingleSmallRoomAndCapacity", 96000.0, kInternal, false, 64, 7, 0.0, kNoise },
    { "Out44k1Pair", kInternal, 44100.0, true, 4096, 0, -1.0, kNoise },
    { "Out48kPair", kInternal, 48000.0, true, 4096, 0, -1.0, kNoise },
    { "Out96kPair", kInternal, 96000.0, true, 4096, 0, -1.0, kNoise },
    { "Out48kSingle", kInternal, 48000.0, false, 4096, 0, -1.0, kNoise },
    { "Out96kSingleSpecials", kInternal, 96000.0, false, 4096, 0, 2.5, kSpecials },
    { "Out48kPairSilences", kInternal, 48000.0, true, 4096, 0, -1.0, kSilences },
    { "Out48kPairSpecials", kInternal, 48000.0, true, 4096, 0, 0.0, kSpecials },
    { "Out48kPairDenormals", kInternal, 48000.0, true, 4096, 0, -1.0, kDenormals },
    { "In48kSingleDenormals", 48000.0, kInternal, false, 4096, 0, 0.0, kDenormals },
    { "Out48kPairOneSideMute", kInternal, 48000.0, true, 4096, 0, -1.0, kOneSideMute },
    { "Out48kPairSmallRoomAndCapacity", kInternal, 48000.0, true, 100, 7, -1.0, kNoise },
    { "Out96kPairLongRunsSmallRoom", kInternal, 96000.0, true, 300, 0, 0.5, kNoise },
    { "Out64kPair", kInternal, 64000.0, true, 4096, 0, 0.0, kNoise },
    { "In192kPair", 192000.0, kInternal, true, 4096, 0, 0.0, kNoise },
    { "Out47999SingleNoLattice", kInternal, 47999.0, false, 4096, 0, -1.0, kNoise },
};

INSTANTIATE_TEST_SUITE_P (Cases, EngineResamplerWide, ::testing::ValuesIn (kWideCases),
                          [] (const ::testing::TestParamInfo<WideCase>& param) { return std::string (param.param.name); });
} // namespace

namespace
{
// The distance between two phases (fractions of a sample) around the circle.
double phaseDistance (double a, double b)
{
    const double d = std::abs (a - b);
    return std::min (d, 1.0 - d);
}
} // namespace

// Through sound, long silences in odd chunks and sound again, the lattice
// slot always names the kernel made for the next read's phase (any other
// kernel's phase is at least one slot, 1/q of a sample, away): the silent
// stretches move the slot on as the reads would.
TEST (EngineResamplerSlots, TheSlotFollowsTheReadsThroughSilence)
{
    const double rates[][2] { { 48000.0, kInternal }, { kInternal, 48000.0 }, { 44100.0, kInternal }, { kInternal, 44100.0 }, { kInternal, 96000.0 } };
    for (const auto& rate : rates)
    {
        for (int wide = 0; wide < 2; ++wide)
        {
            widepaths::allowAvx (wide == 1);
            SincResampler r;
            r.design (rate[0], rate[1], 4096);
            r.readOffset = rate[0] == kInternal ? 1.75 : 0.0;
            std::mt19937_64 random (57);
            std::uniform_real_distribution<double> uniform (-1.0, 1.0);
            std::vector<double> out (4096);
            int64_t at = 0;
            int silentChecks = 0;
            for (int call = 0; call < 300; ++call)
            {
                const int count = 1 + (int) ((call * 7919u + 13u) % 333u);
                std::vector<double> in ((size_t) count);
                const bool silentCall = (call / 25) % 2 == 1;
                for (auto& x : in)
                    x = silentCall ? 0.0 : uniform (random);
                at += count;
                r.process (in.data(), count, out.data(), (int) out.size());
                if (! r.kernelsValid)
                    continue;
                const double next = r.position - r.readOffset;
                const double phase = next - std::floor (next);
                ASSERT_LT (phaseDistance (phase, r.kernelPhases[(size_t) r.kernelSlot]), 1e-6)
                    << rate[0] << " -> " << rate[1] << (wide ? " wide" : " plain") << ", call " << call;
                silentChecks += silentCall ? 1 : 0;
            }
            EXPECT_GT (silentChecks, 50) << rate[0] << " -> " << rate[1];
        }
    }
    widepaths::allowAvx (true);
}
