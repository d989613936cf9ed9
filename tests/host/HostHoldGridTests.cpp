// Grid-locked Repeat Hold, MUTE and Trigger from outside, with the harness
// playing the host's transport: a press between grid lines takes effect on
// the next grid line (also when that line falls inside a host block), and at
// once while the transport is stopped.
//
// With grid lines on block starts, a locked press must give exactly the
// output of an unlocked press made at the grid line. For a line inside a
// block, MUTE's and the trigger's effect is found as the first output sample
// that differs from a run without the press: an unlocked press at a block
// start measures the path's lag from a press to that sample, and a locked
// press must show the same lag counted from the grid line.

#include "host/HostHoldRig.h"

#include <gtest/gtest.h>

using namespace holdrig;

namespace
{
constexpr double kBpm = 120.0;            // 1/16 lines every 6000 samples
constexpr double kAlignedBpm = 117.1875;  // 1/16 lines every 6144 samples, 12 blocks
constexpr int64_t kAlignedLine = 30720;   // the line after kPress at kAlignedBpm
constexpr int64_t kPrelude = 36 * kBlock; // 18432: the memory is full of noise
constexpr int64_t kPress = 49 * kBlock;   // 25088: between the lines at 24000 and 30000
constexpr int64_t kNextLine = 30000;      // inside the block 29696..30207
constexpr int64_t kTotal = 36000;

enum class Control
{
    hold,
    mute,
    trigger
};

struct Setup
{
    Control control;
    bool locked;
    bool playing;
    bool press;
    int64_t pressAt = kPress;
    double bpm = kBpm;
};

const char* nameOf (Control c)
{
    return c == Control::hold ? "Repeat Hold" : c == Control::mute ? "Mute"
                                                                   : "Trigger";
}

const char* lockOf (Control c)
{
    return c == Control::hold ? "Grid Lock Hold" : c == Control::mute ? "Grid Lock Mute"
                                                                      : "Grid Lock Trigger";
}

// The run's main left output over kTotal samples.
std::vector<float> render (const Setup& s)
{
    Rig rig;
    rig.setUp (20);
    if (rig.plugin == nullptr)
        return {};
    rig.setText ("Grid Subdivision", "1/16");
    rig.set (lockOf (s.control), s.locked ? 1.0f : 0.0f);
    rig.transport (s.bpm, 0.0, s.playing);

    std::vector<float> out = rig.run (kPrelude, noise());
    Signal after = noise();
    if (s.control == Control::trigger)
    {
        // A capture for the pad, then silence so that only the shot sounds.
        rig.set ("Repeat Hold", 1.0f);
        append (out, rig.run (2 * kBlock, noise()));
        rig.set ("Repeat Hold", 0.0f);
        after = silence();
    }
    append (out, rig.run (s.pressAt - rig.clock, after));

    if (s.press)
    {
        if (s.control == Control::trigger)
            rig.trigger();
        else
            rig.set (nameOf (s.control), 1.0f);
    }
    append (out, rig.run (kTotal - rig.clock, after));
    return out;
}
} // namespace

TEST (HostHoldGrid, LockedPressesActExactlyAsAPressOnTheGridLine)
{
    for (const Control c : { Control::hold, Control::mute, Control::trigger })
    {
        SCOPED_TRACE (nameOf (c));
        const auto onLine = render ({ c, false, true, true, kAlignedLine, kAlignedBpm });
        const auto early = render ({ c, false, true, true, kPress, kAlignedBpm });
        const auto locked = render ({ c, true, true, true, kPress, kAlignedBpm });
        ASSERT_EQ (onLine.size(), (size_t) kTotal);

        EXPECT_GT (rmsDifference (early, onLine, 0, (size_t) kTotal), 1e-3) << "the press time must matter";
        EXPECT_LT (rmsDifference (locked, onLine, 0, (size_t) kTotal), 1e-6);
        EXPECT_EQ (firstDifference (locked, onLine, 1e-6), (size_t) kTotal);
    }
}

TEST (HostHoldGrid, LockedMuteAndTriggerLandOnAGridLineInsideABlock)
{
    for (const Control c : { Control::mute, Control::trigger })
    {
        SCOPED_TRACE (nameOf (c));
        const auto idle = render ({ c, false, true, false });
        const auto unlocked = render ({ c, false, true, true });
        const auto locked = render ({ c, true, true, true });
        ASSERT_EQ (idle.size(), (size_t) kTotal);

        const auto dUnlocked = (int64_t) firstDifference (unlocked, idle, 1e-5);
        const auto dLocked = (int64_t) firstDifference (locked, idle, 1e-5);
        ASSERT_LT (dUnlocked, kTotal) << "the press has no effect";
        ASSERT_LT (dLocked, kTotal) << "the locked press never takes effect";

        // The lag of the path from a press to its first output sample.
        const int64_t lag = dUnlocked - kPress;
        EXPECT_GE (lag, 0);
        EXPECT_LT (lag, (int64_t) (0.03 * kRate));
        // Nothing happens before the grid line, then the same lag from it.
        EXPECT_NEAR ((double) (dLocked - kNextLine), (double) lag, 2.0)
            << "unlocked effect at " << dUnlocked << ", locked at " << dLocked;
    }
}

TEST (HostHoldGrid, LockedPressesActAtOnceWhileTheTransportStands)
{
    for (const Control c : { Control::hold, Control::mute, Control::trigger })
    {
        SCOPED_TRACE (nameOf (c));
        const auto idle = render ({ c, false, false, false });
        const auto unlocked = render ({ c, false, false, true });
        const auto locked = render ({ c, true, false, true });
        ASSERT_EQ (idle.size(), (size_t) kTotal);

        const auto dUnlocked = firstDifference (unlocked, idle, 1e-5);
        ASSERT_LT (dUnlocked, (size_t) kTotal);
        EXPECT_EQ (firstDifference (locked, idle, 1e-5), dUnlocked);
        EXPECT_LT (rmsDifference (locked, unlocked, 0, (size_t) kTotal), 1e-6);
    }
}
