// The editor the host gets, opened in a window of the host's own. Needs an
// X display (the suite runs under xvfb-run); skipped, and reported as
// skipped, without one.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// These tests open the module's editor through the harness, read its bounds, capture it to a
// picture and close it again, alone and while audio is processed. Those that need a window skip
// when haveDisplay() is false, and the one about a missing display skips when it is true. The test
// with an unanswered display number runs either way, because it hands its own DISPLAY to separate
// host processes. A failed open is reported by the return value together with a text in error, and
// the tests that need the window stop there.
TEST (HostEditor, OpensShowsAndCloses)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // The second round reopens the editor on the same instance, so anything closeEditor leaves
    // behind shows up there.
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
        // The capture has to cover exactly the bounds read before it, neither cropped nor padded.
        EXPECT_EQ (image.getWidth(), bounds.getWidth());
        EXPECT_EQ (image.getHeight(), bounds.getHeight());

        plugin->closeEditor();
        EXPECT_FALSE (plugin->isEditorOpen());
        // A window id of 0 stands for no window, the counterpart of the non-zero check after
        // opening.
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
    // A failed open must name DISPLAY in its message and leave the instance reporting no open
    // editor.
    EXPECT_FALSE (plugin->openEditor (error));
    EXPECT_TRUE (error.contains ("DISPLAY")) << error;
    EXPECT_FALSE (plugin->isEditorOpen());
}
TEST (HostEditor, ADisplayThatNoServerAnswersFailsWithAMessageNotACrash)
{
    // A display number no X server serves here (no socket for it).
    int number = 9871;
    // Counts upwards past numbers already in use: if a socket for 9871 exists, 9872 is tried next.
    while (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
        ++number;
    q57host::EnvironmentChanges env;
    // The change goes into env, which is passed to runHost, so this process keeps its own DISPLAY
    // for the other tests.
    env.set.set ("DISPLAY", ":" + juce::String (number));
    const auto out = q57test::freshFolder ("no-server").getChildFile ("editor.png");
    const struct
    {
        juce::StringArray args;
    } cases[] = {
        { { "editor", q57hosttest::bundle().getFullPathName(), out.getFullPathName(), "--settle", "200" } },
        { { "idle", q57hosttest::bundle().getFullPathName(), "--editor", "yes", "--settle", "200", "--seconds", "1" } },
    };
    for (const auto& c : cases)
    {
        const auto run = q57hosttest::runHost (c.args, env, 60000);
        // The failure has to arrive as a non-zero exit code and a text in the output, while
        // run.error stays empty.
        EXPECT_TRUE (run.error.isEmpty()) << c.args[0] << ": " << run.error;
        EXPECT_NE (run.exitCode, 0) << c.args[0] << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("DISPLAY")) << c.args[0] << ": " << run.output;
        EXPECT_FALSE (out.exists());
    }
}
TEST (HostEditor, OpensAtTheDesignSizeWithNothingStored)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    EXPECT_EQ (plugin->editorBounds().getWidth(), 1142);
    EXPECT_EQ (plugin->editorBounds().getHeight(), 372);

    // At the content's own shape there are no black bands: the edge columns
    // show the content. A loaded machine may capture before the first paint,
    // so a picture black at both edges is taken again, a few times at most.
    auto png = q57test::freshFolder ("editor-size").getChildFile ("editor.png");
    int blackEdge = 0;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ASSERT_TRUE (plugin->captureEditor (png, error, 1000)) << error;
        auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1142);
        EXPECT_EQ (image.getHeight(), 372);
        // Reset for each attempt, so the check after the loop judges the last picture taken and
        // not a sum over several.
        blackEdge = 0;
        // Samples y = 40, 50, ... 320, which is 29 rows, and counts a row only if its first and
        // last pixels are both black. A count of 29 therefore means black at both edges all the
        // way down, and one row with content at either edge is enough to pass.
        for (int y = 40; y < 330; y += 10)
            blackEdge += image.getPixelAt (0, y) == juce::Colours::black && image.getPixelAt (1141, y) == juce::Colours::black;
        if (blackEdge < 29)
            break;
    }
    EXPECT_LT (blackEdge, 29);
    plugin->closeEditor();
}

TEST (HostEditor, TwoEditorsAtOnceWhileAudioRunsAndParametersMove)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    auto first = q57hosttest::loadPlugin();
    auto second = q57hosttest::loadPlugin();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Only the first instance is prepared and processes audio; the second just keeps its editor
    // open beside it.
    ASSERT_TRUE (first->prepare (48000.0, 256));

    juce::String error;
    ASSERT_TRUE (first->openEditor (error)) << error;
    ASSERT_TRUE (second->openEditor (error)) << error;
    EXPECT_EQ (second->editorBounds().getWidth(), 1142);

    juce::AudioBuffer<float> buffer (first->processChannels(), 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        // The buffer is filled anew for each block, and the sine's phase runs on across blocks:
        // block 1 starts at sample index 256.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.1f * std::sin ((float) (block * 256 + i) * 0.05f));
        // Moves one parameter per block, in turn, through values from 0.0 to 0.9; block 13, for
        // example, sets 0.3.
        first->setValue (block % first->numParameters(), (float) (block % 10) / 10.0f);
        ASSERT_TRUE (first->process (buffer, midi));
    }

    // Closing one editor must not disturb the other, and the first must open again after both have
    // been closed.
    first->closeEditor();
    EXPECT_EQ (second->editorBounds().getWidth(), 1142);
    second->closeEditor();
    ASSERT_TRUE (first->openEditor (error)) << error;
    first->closeEditor();
}

TEST (HostEditor, FiftyOpenAndCloseCyclesWhileAudioRuns)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    juce::AudioBuffer<float> buffer (plugin->processChannels(), 256);
    juce::MidiBuffer midi;
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        juce::String error;
        ASSERT_TRUE (plugin->openEditor (error)) << "cycle " << cycle << ": " << error;
        buffer.clear();
        // A single impulse in an otherwise silent block; the clear before it removes what the
        // previous cycle's processing left in the buffer.
        buffer.setSample (0, 0, 0.5f);
        ASSERT_TRUE (plugin->process (buffer, midi));
        plugin->closeEditor();
        ASSERT_FALSE (plugin->isEditorOpen());
    }
}
} // namespace
