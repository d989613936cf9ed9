// The editor pauses the panel's widgets while its X window is not viewable.
// Needs an X display (skipped, and reported as skipped, without one): the
// editor is put on the desktop inside a parent window of the test's own,
// which is unmapped and mapped again over a connection of the test's own.

#include "editor/PluginEditor.h"
#include "platform/X11Viewability.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>

namespace
{
TEST (X11Viewability, NoWindowOrAnUnknownOneCountsAsViewable)
{
    EXPECT_TRUE (q57linux::x11WindowIsViewable (0));
    // A window id nobody owns: the query fails quietly, the process lives on.
    EXPECT_TRUE (q57linux::x11WindowIsViewable (0x7ffffff0ul));
}

TEST (X11Viewability, UnmappingTheParentPausesThePanelAndMappingResumesIt)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto root = DefaultRootWindow (display);
    const Window parent = XCreateSimpleWindow (display, root, 0, 0, 1200, 400, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    unsigned long own = 0;
    q57test::onMessageThread ([&] {
        ASSERT_TRUE (q57linux::x11HasConnection());
        processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setVisible (true);
        editor->addToDesktop (0, (void*) (juce::pointer_sized_uint) parent);
        ASSERT_NE (editor->getPeer(), nullptr);
        own = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
        XMapWindow (display, (Window) own);
        XSync (display, False);

        editor->hostWindowTick();
        EXPECT_TRUE (q57linux::x11WindowIsViewable (own));
        EXPECT_FALSE (editor->isPanelPaused());
    });
    ASSERT_NE (editor, nullptr);

    // Between the steps the message loop runs, as a host's does between two
    // ticks: the module's connection is read when its events arrive.
    XUnmapWindow (display, parent);
    XSync (display, False);
    q57test::letMessagesRun();
    q57test::onMessageThread ([&] {
        EXPECT_FALSE (q57linux::x11WindowIsViewable (own));
        const int reads = editor->getViewabilitySocketReads();
        editor->hostWindowTick();
        EXPECT_TRUE (editor->isPanelPaused());
        EXPECT_TRUE (editor->getPanel().widgetsPaused);
        EXPECT_EQ (editor->getViewabilitySocketReads(), reads) << "the unmapping was read by the run loop, not the tick";

        // A second of ticks while hidden: the server confirmed it once.
        const int roundTrips = editor->getViewabilityRoundTrips();
        for (int tick = 0; tick < 30; ++tick)
            editor->hostWindowTick();
        EXPECT_TRUE (editor->isPanelPaused());
        EXPECT_LE (editor->getViewabilityRoundTrips() - roundTrips, 1);
    });

    // Mapped again: the next tick after the run loop read it resumes.
    XMapWindow (display, parent);
    XSync (display, False);
    q57test::letMessagesRun();
    q57test::onMessageThread ([&] {
        editor->hostWindowTick();
        EXPECT_FALSE (editor->isPanelPaused());
        EXPECT_FALSE (editor->getPanel().widgetsPaused);
    });

    // Unmapped again while the message loop is busy, so that no run loop
    // reads it: the tick reads the socket itself once that is due, at most a
    // second on.
    q57test::onMessageThread ([&] {
        XUnmapWindow (display, parent);
        XSync (display, False);
        const auto start = juce::Time::getMillisecondCounter();
        while (! editor->isPanelPaused() && juce::Time::getMillisecondCounter() - start < 1500)
        {
            juce::Thread::sleep (33);
            editor->hostWindowTick();
        }
        EXPECT_TRUE (editor->isPanelPaused());
        EXPECT_LE (juce::Time::getMillisecondCounter() - start, 1200u);
    });

    // And mapped again the same way: resumed within a second too.
    q57test::onMessageThread ([&] {
        XMapWindow (display, parent);
        XSync (display, False);
        const auto start = juce::Time::getMillisecondCounter();
        while (editor->isPanelPaused() && juce::Time::getMillisecondCounter() - start < 1500)
        {
            juce::Thread::sleep (33);
            editor->hostWindowTick();
        }
        EXPECT_FALSE (editor->isPanelPaused());
        EXPECT_LE (juce::Time::getMillisecondCounter() - start, 1200u);

        editor->removeFromDesktop();
        editor.reset();
        processor.reset();
    });

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

TEST (EditorOnScreen, LimitsComeFromTheDisplaysUserArea)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);
        editor.setVisible (true);
        editor.addToDesktop (0);
        editor.updateSizeLimits();

        const auto* display = editor.getEditorDisplay();
        ASSERT_NE (display, nullptr);
        const auto area = display->userArea;
        auto* limits = editor.getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), 571);
        EXPECT_EQ (limits->getMinimumHeight(), 186);
        EXPECT_EQ (limits->getMaximumWidth(), (int) (0.9f * (float) area.getWidth()));
        EXPECT_EQ (limits->getMaximumHeight(), (int) (0.9f * (float) area.getHeight()));
        if (area.getWidth() == 1920 && area.getHeight() == 1080)
        {
            EXPECT_EQ (limits->getMaximumWidth(), 1728);
            EXPECT_EQ (limits->getMaximumHeight(), 972);
            EXPECT_EQ (editor.getMaxFittingWidth(), 1728);
        }
        EXPECT_NEAR (limits->getFixedAspectRatio(), 1142.0 / 372.0, 1e-12);
        editor.removeFromDesktop();
    });
}
} // namespace
