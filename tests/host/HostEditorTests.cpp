// The editor the host gets, opened in a window of the host's own. Needs an
// X display (the suite runs under xvfb-run); skipped, and reported as
// skipped, without one.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
TEST (HostEditor, OpensShowsAndCloses)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        juce::String error;
        ASSERT_TRUE (plugin->openEditor (error)) << error;
        EXPECT_TRUE (plugin->isEditorOpen());
        EXPECT_NE (plugin->editorWindowId(), 0ul);

        const auto bounds = plugin->editorBounds();
        EXPECT_GT (bounds.getWidth(), 0);
        EXPECT_GT (bounds.getHeight(), 0);

        auto png = q57test::freshFolder ("editor").getChildFile ("editor.png");
        ASSERT_TRUE (plugin->captureEditor (png, error, 500)) << error;

        auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), bounds.getWidth());
        EXPECT_EQ (image.getHeight(), bounds.getHeight());

        plugin->closeEditor();
        EXPECT_FALSE (plugin->isEditorOpen());
        EXPECT_EQ (plugin->editorWindowId(), 0ul);
    }
}

TEST (HostEditor, WithoutADisplayOpeningFailsWithAMessage)
{
    if (q57test::haveDisplay())
        GTEST_SKIP() << "an X display is available";

    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::String error;
    EXPECT_FALSE (plugin->openEditor (error));
    EXPECT_TRUE (error.contains ("DISPLAY")) << error;
    EXPECT_FALSE (plugin->isEditorOpen());
}
} // namespace
