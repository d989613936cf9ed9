// Typed values in the value chip and in a slider's value label, left by a
// click elsewhere or by the window losing the keyboard focus: the typed text
// applies as Return would. The panel stands in a window of its own on the X
// display (focus and the label's modal editing need one); the clicks travel
// the window's own mouse path, so the real pointer is not used.

#include "gui/PanelTestRig.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
struct PanelWindow
{
    q57guitest::PanelTestRig rig;

    PanelWindow()
    {
        rig.panel->addToDesktop (0);
        rig.panel->setVisible (true);
        rig.panel->toFront (true);
    }

    ~PanelWindow() { rig.panel->removeFromDesktop(); }

    // A left click at a point of the panel, through the window's peer the
    // way the window system's events arrive.
    void clickAt (juce::Point<int> p)
    {
        auto* peer = rig.panel->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = p.toFloat();
        const auto now = juce::Time::currentTimeMillis();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (source, at, juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent (source, at, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now + 20);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *rig.processor.getParameterTree().getParameter (id);
    }
};

// How the typing ends.
enum class Leave
{
    clickOnTheBackground,
    clickOnAKnob,
    windowLosesFocus,
};

const Leave leaves[] = { Leave::clickOnTheBackground, Leave::clickOnAKnob, Leave::windowLosesFocus };

const char* nameOf (Leave leave)
{
    switch (leave)
    {
        case Leave::clickOnTheBackground: return "a click on the panel's background";
        case Leave::clickOnAKnob: return "a click on DELAY A";
        case Leave::windowLosesFocus: return "the window losing the focus";
    }
    return "";
}

// Opens the label's editor, types text into it, then leaves it.
void typeAndLeave (PanelWindow& window, juce::Label& label, const juce::String& text, Leave leave)
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, true);
    ASSERT_TRUE (label.isBeingEdited());
    switch (leave)
    {
        case Leave::clickOnTheBackground: window.clickAt ({ 900, 60 }); break;
        case Leave::clickOnAKnob: window.clickAt (window.rig.panel->delayA.getBounds().getCentre()); break;
        case Leave::windowLosesFocus:
            ASSERT_TRUE (editor->hasKeyboardFocus (false)) << "the editor never had the focus";
            window.rig.panel->getPeer()->handleFocusLoss();
            break;
    }
}

// Runs the steps on the message thread, each as its own message, so that
// what a step posts (a text editor reports its lost focus that way) has run
// before the next one.
void inTurns (std::initializer_list<std::function<void()>> steps)
{
    for (const auto& step : steps)
        q57test::onMessageThread (step);
}

// Types the parameter's own text for a value away from where it stands
// into the label that openLabel readies, leaves it, and checks that the
// parameter took the typed value and the label shows its text.
void expectTypedValueApplied (Leave leave, const juce::String& parameterId, float typedValue,
                              const std::function<juce::Label*(Q57Panel&)>& openLabel)
{
    SCOPED_TRACE (nameOf (leave));
    std::unique_ptr<PanelWindow> window;
    juce::Component::SafePointer<juce::Label> label;
    float expected = 0.0f;
    juce::String typed;
    inTurns ({ [&] {
                  window = std::make_unique<PanelWindow>();
                  auto& parameter = window->parameter (parameterId);
                  typed = parameter.getText (typedValue, 64);
                  expected = parameter.getValueForText (typed);
                  ASSERT_GT (std::abs (expected - parameter.getValue()), 0.05f) << typed;
                  label = openLabel (*window->rig.panel);
                  ASSERT_NE (label.getComponent(), nullptr);
                  typeAndLeave (*window, *label, typed, leave);
              },
               [&] {
                   ASSERT_NE (label.getComponent(), nullptr);
                   auto& parameter = window->parameter (parameterId);
                   EXPECT_FALSE (label->isBeingEdited());
                   EXPECT_NEAR (parameter.getValue(), expected, 1e-3f) << "typed \"" << typed << "\"";
                   EXPECT_EQ (label->getText(), parameter.getCurrentValueAsText());
               },
               [&] { window.reset(); } });
}
} // namespace

TEST (PanelWindowValueEntry, TheChipAppliesTypedTextWhenLeft)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "focus needs a window on a display (DISPLAY is unset)";
    for (const auto leave : leaves)
        expectTypedValueApplied (leave, "vl_q57_lfodepth_s", 0.25f, [] (Q57Panel& p) -> juce::Label* {
            p.valueChip.showFor (&p.depth, "vl_q57_lfodepth_s", p.depth.chipBounds, true);
            return &p.valueChip;
        });
}

TEST (PanelWindowValueEntry, ASlidersValueLabelAppliesTypedTextWhenLeft)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "focus needs a window on a display (DISPLAY is unset)";
    for (const auto leave : leaves)
        expectTypedValueApplied (leave, "vl_q57_inmixin_s", 0.3f, [] (Q57Panel& p) -> juce::Label* {
            // The label fades in as the pointer rests on the fader, and
            // becomes editable once it shows.
            auto& fader = p.inMixIn;
            auto* look = Q57Panel::findSliderLAF (&fader);
            if (look == nullptr)
                return nullptr;
            juce::Image image (juce::Image::ARGB, fader.getWidth(), fader.getHeight(), true);
            {
                juce::Graphics g (image);
                fader.paintEntireComponent (g, true); // the look's first paint finds its label
            }
            for (int tick = 0; tick < 6; ++tick)
                look->timerCallback (LAFs::SliderLAF::fadeInTimer);
            auto* label = look->valueLabel.getComponent();
            EXPECT_TRUE (label != nullptr && label->isEditable());
            return label;
        });
}
