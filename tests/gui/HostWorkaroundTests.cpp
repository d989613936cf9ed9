// The host work-arounds, told from the executable's name. These tests run
// in copies of this test binary named like the hosts ("reaper-testhost",
// "ardour-testhost"; see CMakeLists.txt); in any other binary they check
// that no work-around applies.

#include "editor/PluginEditor.h"

#include "core/Vocabulary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using K = q57linux::HostKind;

TEST (HostWorkarounds, ReaperAtScaleTwoHalvesTheMinimumAndReappliesTheStoredWidth)
{
    if (q57linux::currentHostKind() != K::reaper)
        GTEST_SKIP() << "runs as reaper-testhost";

    q57test::onMessageThread ([] {
        PluginProcessor processor;
        processor.getParameterTree().state.setProperty (q57::keys::windowWidth, 300, nullptr);
        PluginEditor editor (processor);
        ASSERT_TRUE (editor.isHostReaper());
        EXPECT_EQ (editor.getWidth(), 571);
        EXPECT_EQ (editor.getReaperCountdown(), PluginEditor::reaperReapplyTicks);

        editor.setScaleFactor (2.0f);
        EXPECT_DOUBLE_EQ (editor.getHostScale(), 2.0);
        ASSERT_NE (editor.getConstrainer(), nullptr);
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 286);
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 93);

        // Two stable ticks are not enough; the third puts the width back.
        editor.hostWindowTick();
        editor.hostWindowTick();
        EXPECT_EQ (editor.getWidth(), 571);
        editor.hostWindowTick();
        EXPECT_EQ (editor.getWidth(), 300);
        EXPECT_EQ (editor.getHeight(), 98);
        EXPECT_EQ (editor.getReaperReapplyCount(), 1);

        // The host widens it again twice more: put back each time, then no
        // more after the third re-apply.
        for (int again = 2; again <= 3; ++again)
        {
            editor.setWidthKeepingAspect (571);
            for (int i = 0; i < 3; ++i)
                editor.hostWindowTick();
            EXPECT_EQ (editor.getWidth(), 300) << again;
            EXPECT_EQ (editor.getReaperReapplyCount(), again);
        }
        editor.setWidthKeepingAspect (571);
        for (int i = 0; i < 5; ++i)
            editor.hostWindowTick();
        EXPECT_EQ (editor.getWidth(), 571);
        EXPECT_EQ (editor.getReaperCountdown(), 0);
    });
}

TEST (HostWorkarounds, ArdourCannotResizeTheViewButTheCornerStays)
{
    if (q57linux::currentHostKind() != K::ardourOrMixbus)
        GTEST_SKIP() << "runs as ardour-testhost";

    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);
        EXPECT_FALSE (editor.isResizable());
        bool corner = false;
        for (auto* child : editor.getChildren())
            corner = corner || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
        EXPECT_TRUE (corner);
        editor.updateSizeLimits();
        EXPECT_FALSE (editor.isResizable());
        ASSERT_NE (editor.getConstrainer(), nullptr);
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 571);
    });
}

TEST (HostWorkarounds, OtherHostsGetNone)
{
    if (q57linux::currentHostKind() != K::other)
        GTEST_SKIP() << "runs in a binary not named like a host";

    q57test::onMessageThread ([] {
        PluginProcessor processor;
        processor.getParameterTree().state.setProperty (q57::keys::windowWidth, 300, nullptr);
        PluginEditor editor (processor);
        EXPECT_TRUE (editor.isResizable());
        EXPECT_EQ (editor.getReaperCountdown(), 0);
        editor.setScaleFactor (2.0f);
        EXPECT_DOUBLE_EQ (editor.getHostScale(), 1.0);
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 571);
    });
}
} // namespace
