// What an idle editor asks of the X server: nothing on its ticks, next to
// nothing when it is closed, and no pointer polling started by text boxes
// nobody types into. The X requests are counted on the framework's own
// connection, the one every component's window uses.

#include "editor/PluginEditor.h"
#include "editor/QuietTextBoxes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#undef SIZEOF
#undef KeyPress
#include <juce_gui_basics/native/x11/juce_linux_XWindowSystem.h>

namespace
{
// Requests sent so far on the framework's connection.
unsigned long requestsSoFar()
{
    return XNextRequest (juce::XWindowSystem::getInstance()->getDisplay());
}

using q57test::letMessagesRun;

//==============================================================================
TEST (QuietTextBoxes, TextBoxesNobodyTypesIntoNeitherPollThePointerNorBlink)
{
    q57test::onMessageThread ([] {
        juce::Component root;
        juce::TextEditor first, second;
        root.addAndMakeVisible (first);
        root.addAndMakeVisible (second);
        const int before = QuietTextBoxes::desktopGlobalMouseListeners();
        EXPECT_GE (before, 2) << "each text box listens to the whole desktop";
        EXPECT_TRUE (first.isCaretVisible());

        QuietTextBoxes quiet (root);
        quiet.refresh();
        EXPECT_EQ (QuietTextBoxes::desktopGlobalMouseListeners(), before - 2);
        EXPECT_FALSE (first.isCaretVisible()) << "no caret without the keyboard focus";
        EXPECT_FALSE (second.isCaretVisible());

        // Typing still works.
        first.setText ("abc");
        first.insertTextAtCaret ("d");
        EXPECT_EQ (first.getText(), "abcd");
    });
}

TEST (QuietTextBoxes, TheFocusedBoxHasItsCaret)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    std::unique_ptr<juce::Component> root;
    std::unique_ptr<juce::TextEditor> first, second;
    std::unique_ptr<QuietTextBoxes> quiet;
    q57test::onMessageThread ([&] {
        root = std::make_unique<juce::Component>();
        first = std::make_unique<juce::TextEditor>();
        second = std::make_unique<juce::TextEditor>();
        root->setBounds (0, 0, 300, 80);
        first->setBounds (0, 0, 300, 40);
        second->setBounds (0, 40, 300, 40);
        root->addAndMakeVisible (*first);
        root->addAndMakeVisible (*second);
        root->setWantsKeyboardFocus (true);
        root->addToDesktop (0);
        root->setVisible (true);
        quiet = std::make_unique<QuietTextBoxes> (*root);
        quiet->refresh();
        first->grabKeyboardFocus();
    });
    letMessagesRun();
    q57test::onMessageThread ([&] {
        if (! first->hasKeyboardFocus (false))
            return; // the window system gave the focus elsewhere: nothing to see
        EXPECT_TRUE (first->isCaretVisible());
        EXPECT_FALSE (second->isCaretVisible());
        second->grabKeyboardFocus();
    });
    letMessagesRun();
    q57test::onMessageThread ([&] {
        if (second->hasKeyboardFocus (false))
        {
            EXPECT_FALSE (first->isCaretVisible());
            EXPECT_TRUE (second->isCaretVisible());
        }
        quiet.reset();
        root->removeFromDesktop();
        second.reset();
        first.reset();
        root.reset();
    });
}

TEST (IdleCost, AnEditorLeavesTheDesktopWithoutGlobalMouseListeners)
{
    q57test::onMessageThread ([] {
        const int before = QuietTextBoxes::desktopGlobalMouseListeners();
        PluginProcessor processor;
        PluginEditor editor (processor);
        EXPECT_EQ (QuietTextBoxes::desktopGlobalMouseListeners(), before)
            << "the browser's hidden text boxes would have the desktop ask for the pointer every 20 ms";
        editor.openMidiPanel();
        EXPECT_EQ (QuietTextBoxes::desktopGlobalMouseListeners(), before) << "the MIDI mapping panel's search box too";
    });
}

// Counts what would lay a slider out again: its children coming and going,
// and it or a child moving or changing size.
struct LayoutWatch : juce::ComponentListener
{
    int changes = 0;
    void componentChildrenChanged (juce::Component&) override { ++changes; }
    void componentMovedOrResized (juce::Component&, bool, bool) override { ++changes; }
};

TEST (IdleCost, AnEditorsFirstPaintLaysNoSliderOut)
{
    // Laid out on screen, every slider's layout asks the window system
    // whether it is showing: that work belongs before the window shows.
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);
        LayoutWatch watch;
        std::vector<juce::Component*> watched;
        int sliders = 0, withValueBox = 0;
        for (auto* child : editor.getPanel().getChildren())
        {
            auto* slider = dynamic_cast<juce::Slider*> (child);
            if (slider == nullptr || Q57Panel::findSliderLAF (slider) == nullptr)
                continue;
            ++sliders;
            withValueBox += slider->getTextBoxPosition() != juce::Slider::NoTextBox ? 1 : 0;
            watched.push_back (slider);
            for (auto* part : slider->getChildren())
                watched.push_back (part);
        }
        for (auto* c : watched)
            c->addComponentListener (&watch);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);

        for (auto* c : watched)
            c->removeComponentListener (&watch);
        EXPECT_GE (sliders, 20);
        EXPECT_GT (withValueBox, 0) << "the value boxes are there before the first paint";
        EXPECT_EQ (watch.changes, 0) << "the first paint laid sliders out";
    });
}

TEST (IdleCost, AnIdleEditorsTicksAskTheXServerNothing)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    q57test::onMessageThread ([&] {
        processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<PluginEditor> (*processor);
        // Both timers' work is done by hand here.
        editor->stopTimer (PluginEditor::hostWindowTimer);
        editor->getPanel().stopTimer();
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        editor->addToDesktop (0);
        editor->hostWindowTick(); // starts following the window
    });
    letMessagesRun();

    q57test::onMessageThread ([&] {
        // The pointer is kept away from the window: over it, the help line
        // rightly asks where it is.
        const auto away = editor->getScreenBounds().getBottomRight() + juce::Point<int> (40, 40);
        juce::Desktop::setMousePosition (away);
    });
    letMessagesRun();

    q57test::onMessageThread ([&] {
        if (editor->isMouseOver (true))
            return; // something else put the pointer on the window
        editor->hostWindowTick();
        editor->getPanel().timerCallback();
        const auto requests = requestsSoFar();
        const int roundTrips = editor->getViewabilityRoundTrips();
        const int socketReads = editor->getViewabilitySocketReads();
        for (int tick = 0; tick < 30; ++tick)
        {
            editor->hostWindowTick();
            editor->getPanel().timerCallback();
        }
        EXPECT_EQ (requestsSoFar() - requests, 0u) << "a second of ticks on the framework's connection";
        EXPECT_EQ (editor->getViewabilityRoundTrips(), roundTrips) << "and on the module's own";
        // Its events are read by the run loop when they arrive.
        EXPECT_EQ (editor->getViewabilitySocketReads(), socketReads) << "nor read the module's connection";
        EXPECT_FALSE (editor->isPanelPaused());
    });

    q57test::onMessageThread ([&] {
        editor->removeFromDesktop();
        editor.reset();
        processor.reset();
    });
}

TEST (IdleCost, ClosingAShownEditorAsksTheXServerNextToNothing)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";

    // The host's window holds the editor, as the framework's wrapper does.
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    q57test::onMessageThread ([&] {
        processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<PluginEditor> (*processor);
        window = std::make_unique<juce::Component>();
        window->setBounds (0, 0, editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible (*editor);
        window->addToDesktop (0);
        window->setVisible (true);
    });
    letMessagesRun();

    q57test::onMessageThread ([&] {
        ASSERT_TRUE (editor->isShowing());
        const auto requests = requestsSoFar();
        editor.reset();
        // Every question "is it showing?" of the teardown was one request
        // (a window property read): some 400 of them.
        EXPECT_LT (requestsSoFar() - requests, 40u);
        window->removeFromDesktop();
        window.reset();
        processor.reset();
    });
}
} // namespace
