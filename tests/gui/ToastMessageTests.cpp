// The toast's fade machine, stepped by calling its timer callback on the
// message thread (no real timer fires while a test body runs there), and
// its drawing and click behaviour.

#include "panel/TextMeasure.h"
#include "panel/ToastMessage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A parent with one full-size child that paints solid red and takes clicks.
struct ToastRig
{
    struct RedChild : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    };

    juce::Component parent;
    RedChild child;
    ToastMessage toast;

    ToastRig()
    {
        parent.setBounds (0, 0, 600, 200);
        parent.setVisible (true);
        child.setBounds (parent.getLocalBounds());
        parent.addAndMakeVisible (child);
    }

    void step (int timerId, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            toast.timerCallback (timerId);
    }

    // Only the named timers run, each at its interval.
    void expectTimers (int fadeIn, int hold, int fadeOut) const
    {
        const std::pair<int, int> expected[] = { { ToastMessage::fadeInTimer, fadeIn },
                                                 { ToastMessage::holdTimer, hold },
                                                 { ToastMessage::fadeOutTimer, fadeOut } };
        for (auto [id, interval] : expected)
        {
            EXPECT_EQ (toast.isTimerRunning (id), interval > 0) << "timer " << id;
            if (interval > 0)
            {
                EXPECT_EQ (toast.getTimerInterval (id), interval) << "timer " << id;
            }
        }
    }
};

TEST (ToastMessage, FadesInHoldsAndFadesOut)
{
    q57test::onMessageThread ([] {
        ToastRig rig;
        EXPECT_FALSE (rig.toast.isActive());
        rig.toast.show ("Loop saved.", rig.parent);

        EXPECT_EQ (rig.toast.getParentComponent(), &rig.parent);
        EXPECT_EQ (rig.toast.getBounds(), rig.parent.getLocalBounds());
        EXPECT_TRUE (rig.toast.isVisible());
        EXPECT_TRUE (rig.toast.isActive());
        EXPECT_EQ (rig.toast.getText(), "Loop saved.");
        EXPECT_FLOAT_EQ (rig.toast.getAlpha(), 0.0f);
        rig.expectTimers (25, 0, 0);

        // Five 25 ms steps to full opacity.
        rig.step (ToastMessage::fadeInTimer, 4);
        EXPECT_NEAR (rig.toast.getAlpha(), 0.8f, 1e-5f);
        rig.expectTimers (25, 0, 0);
        rig.step (ToastMessage::fadeInTimer);
        EXPECT_FLOAT_EQ (rig.toast.getAlpha(), 1.0f);
        rig.expectTimers (0, 1000, 0);

        // One hold of 1000 ms, then five steps out.
        rig.step (ToastMessage::holdTimer);
        EXPECT_FLOAT_EQ (rig.toast.getAlpha(), 1.0f);
        rig.expectTimers (0, 0, 25);
        rig.step (ToastMessage::fadeOutTimer, 4);
        EXPECT_NEAR (rig.toast.getAlpha(), 0.2f, 1e-5f);
        EXPECT_TRUE (rig.toast.isActive());
        rig.step (ToastMessage::fadeOutTimer);
        EXPECT_FALSE (rig.toast.isActive());
        EXPECT_TRUE (rig.toast.getText().isEmpty());
        EXPECT_FLOAT_EQ (rig.toast.getAlpha(), 0.0f);
        rig.expectTimers (0, 0, 0);

        // Still a child of its parent, ready for the next notice; other
        // timer ids do nothing.
        EXPECT_EQ (rig.toast.getParentComponent(), &rig.parent);
        rig.step (3);
        EXPECT_FALSE (rig.toast.isActive());
    });
}

TEST (ToastMessage, ASecondNoticeCarriesOnFromTheCurrentOpacity)
{
    q57test::onMessageThread ([] {
        ToastRig rig;
        rig.toast.show ("First.", rig.parent);
        rig.step (ToastMessage::fadeInTimer, 5);
        rig.step (ToastMessage::holdTimer);
        rig.step (ToastMessage::fadeOutTimer, 2);
        ASSERT_NEAR (rig.toast.getAlpha(), 0.6f, 1e-5f);

        // Mid-fade-out: the text changes at once, the opacity stays and
        // climbs again, then the full hold follows.
        rig.toast.show ("Second.", rig.parent);
        EXPECT_EQ (rig.toast.getText(), "Second.");
        EXPECT_NEAR (rig.toast.getAlpha(), 0.6f, 1e-5f);
        rig.expectTimers (25, 0, 0);
        rig.step (ToastMessage::fadeInTimer);
        EXPECT_NEAR (rig.toast.getAlpha(), 0.8f, 1e-5f);
        rig.step (ToastMessage::fadeInTimer);
        EXPECT_FLOAT_EQ (rig.toast.getAlpha(), 1.0f);
        rig.expectTimers (0, 1000, 0);

        // During the hold: full again after one step and held anew.
        rig.toast.show ("Third.", rig.parent);
        EXPECT_FLOAT_EQ (rig.toast.getAlpha(), 1.0f);
        rig.expectTimers (25, 0, 0);
        rig.step (ToastMessage::fadeInTimer);
        rig.expectTimers (0, 1000, 0);

        // And it still disappears on schedule.
        rig.step (ToastMessage::holdTimer);
        rig.step (ToastMessage::fadeOutTimer, 5);
        EXPECT_FALSE (rig.toast.isActive());
        rig.expectTimers (0, 0, 0);
    });
}

TEST (ToastMessage, AnEmptyTextRunsTheWholeCycleWithAZeroWideBox)
{
    q57test::onMessageThread ([] {
        ToastRig rig;
        rig.toast.show ({}, rig.parent);
        rig.step (ToastMessage::fadeInTimer, 5);
        auto image = rig.parent.createComponentSnapshot (rig.parent.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (rig.toast.getBox().getWidth(), 0);
        EXPECT_EQ (image.getPixelAt (300, 100), juce::Colours::red);

        rig.step (ToastMessage::holdTimer);
        rig.step (ToastMessage::fadeOutTimer, 5);
        EXPECT_FALSE (rig.toast.isActive());
    });
}

TEST (ToastMessage, PaintsOverChildrenAndTakesNoClicks)
{
    q57test::onMessageThread ([] {
        ToastRig rig;
        const juce::String text ("MIDI mapping saved.");
        rig.toast.show (text, rig.parent);
        rig.step (ToastMessage::fadeInTimer, 5);

        // The toast is the top child yet clicks reach the control below.
        EXPECT_EQ (rig.parent.getIndexOfChildComponent (&rig.toast), rig.parent.getNumChildComponents() - 1);
        EXPECT_EQ (rig.parent.getComponentAt (juce::Point<int> (300, 100)), &rig.child);
        bool self = true, children = false;
        rig.toast.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);

        auto image = rig.parent.createComponentSnapshot (rig.parent.getLocalBounds(), true, 1.0f);

        // A box twice the laid-out text width, 25 high, centred.
        const int w = (int) q57::text::singleLineTextWidth (text);
        const auto box = rig.toast.getBox();
        EXPECT_NEAR (box.getWidth(), 2 * w, 2);
        EXPECT_EQ (box.getHeight(), 25);
        EXPECT_NEAR (box.getCentreX(), 300, 1);
        EXPECT_NEAR (box.getCentreY(), 100, 1);

        // Black at 0.8 over the red child inside the box, red outside it,
        // and white text somewhere along the middle.
        const auto inside = image.getPixelAt (box.getX() + 3, box.getCentreY());
        EXPECT_NEAR (inside.getRed(), 51, 3);
        EXPECT_LT (inside.getGreen(), 5);
        EXPECT_EQ (image.getPixelAt (box.getX() - 3, box.getCentreY()), juce::Colours::red);
        int brightest = 0;
        for (int x = box.getX(); x < box.getRight(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, box.getCentreY()).getGreen());
        EXPECT_GT (brightest, 150);
    });
}
} // namespace
