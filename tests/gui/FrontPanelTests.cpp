// The front panel on a processor without an editor: every bound control
// moves its own parameter inside one host gesture, the two-choice switches,
// double-click values, the shared background, the face as a picture, the
// drag and hit rules of the panel's sliders, the value chip, scale labels,
// learn mode, the tick's followers, the help line and the neutral preview.

#include "panel/Q57Panel.h"

#include "core/GlobalSettings.h"
#include "core/PluginProcessor.h"
#include "gui/GestureRecorder.h"
#include "gui/LookTestSupport.h"
#include "gui/PanelTestRig.h"
#include "panel/PanelHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#ifndef Q57_PANEL_SNAPSHOT
// Where SnapshotOfTheFace writes its picture. A build can define the macro to choose the place;
// otherwise the bare name ends up in the working directory.
#  define Q57_PANEL_SNAPSHOT "panel-snapshot.png"
#endif

namespace
{
// Builds a mouse event by hand, so that a control's handlers can be called without a window or a
// real pointer. Both points are in the coordinates of c, and JUCE takes the drag distance from
// their difference, which is why a plain press passes the same point twice. When downAt is left
// out the press counts as made at the component's origin, which matters to a handler that looks at
// that distance.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {},
                          juce::Point<float> downAt = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, false);
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

using Recorder = q57guitest::GestureRecorder;

// The tests run the panel's tick themselves.
struct PanelRig : q57guitest::PanelTestRig
{
    // The normalised value from 0 to 1, as the host sees it; plain turns it into the parameter's
    // own unit, such as hertz or a choice index. Both use the looked-up pointer directly, so the
    // id must be one the parameter tree knows.
    float value (const juce::String& id) { return processor.getParameterTree().getParameter (id)->getValue(); }
    float plain (const juce::String& id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
    void setPlain (const juce::String& id, float v) { set (id, v); }

    // Tap A's two thumbs far apart: LOW CUT at 100 Hz, ROLLOFF at 8 kHz.
    void spreadTrackA()
    {
        setPlain ("vl_q57_rolloffa_s", 8000.0f);
        setPlain ("vl_q57_lowcuta_s", 100.0f);
    }

    // Calls the handlers directly, so the button's hit area plays no part here;
    // ClicksOutsideAHitAreaReachNothing covers that. Press and release are both at the centre,
    // since a release off the button is no click. The cast to Component is needed because
    // juce::Button declares its mouse handlers protected.
    void click (juce::Button& b, juce::ModifierKeys mods = left)
    {
        const auto at = b.getLocalBounds().getCentre().toFloat();
        auto& c = static_cast<juce::Component&> (b);
        c.mouseDown (eventAt (b, at, mods, at));
        c.mouseUp (eventAt (b, at, mods, at));
    }

    // Both points are in the slider's own coordinates and may lie outside it. Each event carries
    // the press point, so a distance measured from there grows over the two moves, and the release
    // comes at the end point, where the last move already put the value.
    void drag (juce::Slider& s, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = left)
    {
        auto& c = static_cast<juce::Component&> (s);
        c.mouseDown (eventAt (s, from, mods, from));
        c.mouseDrag (eventAt (s, (from + to) / 2.0f, mods, from));
        c.mouseDrag (eventAt (s, to, mods, from));
        c.mouseUp (eventAt (s, to, mods, from));
    }
};

//==============================================================================
struct SliderCase
{
    const char* id;
    // A plain function pointer, because the table exists before any panel does. The control is
    // looked up in whichever panel the running test has made.
    juce::Slider* (*get) (Q57Panel&);
};

// Ties a panel member to the id it should move. A renamed member stops the table from compiling,
// whereas a wrong id shows up only when the test runs. The macro is undefined again right after
// the table.
#define Q57_SLIDER(member, pid) \
  SliderCase \
  { \
    pid, [] (Q57Panel& p) -> juce::Slider* { return &p.member; } \
  }
// The rows may stand in any order. There are 26, the number of sliders RegistriesKeepTheirOrders
// expects in controlIds, so a slider added to the panel belongs in this table and in that count.
const SliderCase sliderCases[] = {
    Q57_SLIDER (delayA, "vl_q57_delaya_s"),
    Q57_SLIDER (delayB, "vl_q57_delayb_s"),
    Q57_SLIDER (delayAdjust, "vl_q57_adjust_s"),
    Q57_SLIDER (rate, "vl_q57_lforate_s"),
    Q57_SLIDER (depth, "vl_q57_lfodepth_s"),
    Q57_SLIDER (tune, "vl_q57_tune_s"),
    Q57_SLIDER (padGain, "vl_q57_triggain_s"),
    Q57_SLIDER (delayMultiply, "vl_q57_multiply_s"),
    Q57_SLIDER (shape, "vl_q57_lfoshape_s"),
    Q57_SLIDER (pitch, "vl_q57_pitch_s"),
    Q57_SLIDER (inMixIn, "vl_q57_inmixin_s"),
    Q57_SLIDER (inMixAux, "vl_q57_inmixaux_s"),
    Q57_SLIDER (recircA, "vl_q57_recirca_s"),
    Q57_SLIDER (recircB, "vl_q57_recircb_s"),
    Q57_SLIDER (inMixMaster, "vl_q57_inmixmaster_s"),
    Q57_SLIDER (outMixIn, "vl_q57_outmixin_s"),
    Q57_SLIDER (outMixAux, "vl_q57_outmixaux_s"),
    Q57_SLIDER (outMixA, "vl_q57_outmixa_s"),
    Q57_SLIDER (outMixB, "vl_q57_outmixb_s"),
    Q57_SLIDER (outMixMaster, "vl_q57_outmixmaster_s"),
    Q57_SLIDER (panA, "vl_q57_pana_s"),
    Q57_SLIDER (panB, "vl_q57_panb_s"),
    Q57_SLIDER (rolloffA, "vl_q57_rolloffa_s"),
    Q57_SLIDER (rolloffB, "vl_q57_rolloffb_s"),
    Q57_SLIDER (lowCutA, "vl_q57_lowcuta_s"),
    Q57_SLIDER (lowCutB, "vl_q57_lowcutb_s"),
};
#undef Q57_SLIDER

TEST (FrontPanel, EverySliderMovesItsOwnParameterInsideAGesture)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        for (const auto& c : sliderCases)
        {
            SCOPED_TRACE (c.id);
            auto& s = *c.get (*rig.panel);
            // Start from the middle so every direction has room.
            s.setValue (s.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
            // The pointer positions below are in the slider's own coordinates. On a horizontal
            // track 200 pixels long the press is at 100 and the drag ends at 50, so a slider that
            // jumps to the pointer ends up well away from the middle.
            const auto centre = s.getLocalBounds().getCentre().toFloat();
            const auto r = s.getLocalBounds().toFloat();
            // Linear sliders jump to the pointer: aim at a quarter of the
            // track; rotaries move with the vertical distance.
            juce::Point<float> to = s.isHorizontal() ? juce::Point<float> (r.getX() + r.getWidth() * 0.25f, centre.y)
                                                     : juce::Point<float> (centre.x, r.getY() + r.getHeight() * 0.25f);
            // Upwards by 60 pixels, whatever the knob's size. With a drag sensitivity of 250
            // pixels for the whole travel, as on DELAY A, that is 60 / 250 = 0.24 of the travel,
            // which the start in the middle leaves room for.
            if (s.isRotary())
                to = centre.translated (0.0f, -60.0f);
            // Created after the slider has been put to the middle, so that the change made by the
            // setup is not among those recorded.
            Recorder recorder (rig.processor);
            rig.drag (s, centre, to);
            EXPECT_TRUE (recorder.onlyGesturedChangesOf (c.id));
        }
    });
}

struct ButtonCase
{
    const char* id;
    juce::Button* (*get) (Q57Panel&);
};

#define Q57_BUTTON(member, pid) \
  ButtonCase \
  { \
    pid, [] (Q57Panel& p) -> juce::Button* { return &p.member; } \
  }
// None of the five keys in momentaryButtons is listed here. The ids of ram, emulation and echoOut
// end in _s: they are choice parameters with two entries, yet they must toggle just like the
// flags.
const ButtonCase boundButtons[] = {
    Q57_BUTTON (delaySync, "vl_q57_delaysync_b"),
    Q57_BUTTON (vcoSync, "vl_q57_lfosync_b"),
    Q57_BUTTON (phaseIn, "vl_q57_phasein_b"),
    Q57_BUTTON (phaseDelayA, "vl_q57_phasea_b"),
    Q57_BUTTON (phaseDelayB, "vl_q57_phaseb_b"),
    Q57_BUTTON (muteA, "vl_q57_muteouta_b"),
    Q57_BUTTON (muteB, "vl_q57_muteoutb_b"),
    Q57_BUTTON (power, "vl_q57_bypass_b"),
    Q57_BUTTON (snapMode, "vl_q57_snapmode_b"),
    Q57_BUTTON (fx, "vl_q57_trigsend_b"),
    Q57_BUTTON (ram, "vl_q57_ram_s"),
    Q57_BUTTON (emulation, "vl_q57_emulation_s"),
    Q57_BUTTON (inGain, "vl_q57_ingain_b"),
    Q57_BUTTON (auxGain, "vl_q57_auxgain_b"),
    Q57_BUTTON (echoOut, "vl_q57_outputs_s"),
};
#undef Q57_BUTTON

TEST (FrontPanel, EveryBoundKeyTogglesItsOwnParameterInsideAGesture)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        // The panel disables this key while the echo bus is off and Outputs is at its first
        // choice, and a disabled JUCE button ignores a press. Enabling it by hand makes the test
        // independent of the bus state.
        rig.panel->echoOut.setEnabled (true);
        for (const auto& c : boundButtons)
        {
            SCOPED_TRACE (c.id);
            auto& b = *c.get (*rig.panel);
            const float before = rig.value (c.id);
            Recorder recorder (rig.processor);
            rig.click (b);
            EXPECT_TRUE (recorder.onlyGesturedChangesOf (c.id));
            // Compares which half of the range the value lies in, so one test serves both flags
            // and two-entry choices, whose normalised values are 0 and 1.
            EXPECT_NE (rig.value (c.id) > 0.5f, before > 0.5f);
        }
    });
}

TEST (FrontPanel, TwoChoiceSwitchesToggleBetweenTheirTwoChoices)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        rig.panel->echoOut.setEnabled (true);
        for (auto* id : { "vl_q57_ram_s", "vl_q57_emulation_s", "vl_q57_outputs_s" })
        {
            SCOPED_TRACE (id);
            auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (
                rig.processor.getParameterTree().getParameter (id));
            ASSERT_NE (parameter, nullptr);
            // The checks below depend on exactly two entries: with a third, 1 - first would no
            // longer name the other choice.
            ASSERT_EQ (parameter->choices.size(), 2);
            // The ids are wrapped in juce::String so that their text is compared; two bare
            // character pointers would compare addresses.
            auto& b = juce::String (id) == juce::String ("vl_q57_ram_s")         ? rig.panel->ram
                      : juce::String (id) == juce::String ("vl_q57_emulation_s") ? rig.panel->emulation
                                                                                 : rig.panel->echoOut;
            const int first = parameter->getIndex();
            rig.click (b);
            // Works from either starting choice: 0 becomes 1 and 1 becomes 0. The second click
            // must lead back, so a key that can only switch one way fails.
            EXPECT_EQ (parameter->getIndex(), 1 - first);
            rig.click (b);
            EXPECT_EQ (parameter->getIndex(), first);
        }
    });
}

//==============================================================================
struct ResetCase
{
    const char* id;
    juce::Slider* (*get) (Q57Panel&);
    // In the parameter's own unit, as plain returns it, not the normalised value.
    float expected;
};

TEST (FrontPanel, DoubleClickSetsThePanelsValueAndAltClickNeverResets)
{
    // The panel's own double-click values. The two pans go to opposite ends, -1 and 1, so a single
    // reset value shared by both taps would fail here.
    const ResetCase cases[] = {
        { "vl_q57_outmixb_s", [] (Q57Panel& p) -> juce::Slider* { return &p.outMixB; }, 0.8f },
        { "vl_q57_pana_s", [] (Q57Panel& p) -> juce::Slider* { return &p.panA; }, -1.0f },
        { "vl_q57_panb_s", [] (Q57Panel& p) -> juce::Slider* { return &p.panB; }, 1.0f },
        { "vl_q57_inmixin_s", [] (Q57Panel& p) -> juce::Slider* { return &p.inMixIn; }, 0.75f },
        { "vl_q57_adjust_s", [] (Q57Panel& p) -> juce::Slider* { return &p.delayAdjust; }, 0.0f },
    };
    q57test::onMessageThread ([&] {
        PanelRig rig;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.id);
            auto& s = *c.get (*rig.panel);
            // Moves the slider to three tenths of its travel first. If it already stood on the
            // reset value, a double-click that did nothing would look right.
            s.setValue (s.proportionOfLengthToValue (0.3), juce::sendNotificationSync);
            const float moved = rig.plain (c.id);
            const auto at = s.getLocalBounds().getCentre().toFloat();

            // Alt-click: a press and release without a drag changes nothing.
            Recorder altRecorder (rig.processor);
            // A juce::Slider with a double-click value also resets on Alt-click by default. On
            // this panel Alt selects the drag rules checked in APressSetsTheDragRulesOfItsSlider,
            // so merely pressing with it must leave the value where it was.
            const juce::ModifierKeys alt (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
            s.mouseDown (eventAt (s, at, alt, at));
            s.mouseUp (eventAt (s, at, alt, at));
            EXPECT_NEAR (rig.plain (c.id), moved, 1.0e-4f);

            Recorder recorder (rig.processor);
            s.mouseDoubleClick (eventAt (s, at, left, at, 2));
            EXPECT_NEAR (rig.plain (c.id), c.expected, 2.0e-3f);
            EXPECT_TRUE (recorder.onlyGesturedChangesOf (c.id));
        }

        // SHAPE has no reset value: set to 2, it must still be at 2 after a double-click.
        auto& shape = rig.panel->shape;
        shape.setValue (2.0, juce::sendNotificationSync);
        shape.mouseDoubleClick (eventAt (shape, shape.getLocalBounds().getCentre().toFloat(), left, {}, 2));
        EXPECT_FLOAT_EQ (rig.plain ("vl_q57_lfoshape_s"), 2.0f);
    });
}

TEST (FrontPanel, ShapeRunsReversedInWholeSteps)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& shape = rig.panel->shape;
        EXPECT_DOUBLE_EQ (shape.proportionOfLengthToValue (1.0), 0.0); // Ramp at the top
        EXPECT_DOUBLE_EQ (shape.proportionOfLengthToValue (0.0), 3.0); // Sine at the bottom
        // The values 0 to 3 are spread evenly and upside down. Value 1 is a third of the way from
        // the top, so it lies at 1 - 1/3, about 0.667, of the travel.
        EXPECT_DOUBLE_EQ (shape.valueToProportionOfLength (1.0), 1.0 - 1.0 / 3.0);
        // Any proposed value must land on a whole step within 0 to 3. The half-way value 2.5 goes
        // to the lower step, 2, and values beyond the range go to the nearer end: -1 to 0 and 3.7
        // to 3.
        for (const auto& [proposed, snapped] : { std::pair { 1.4, 1.0 }, { 2.5, 2.0 }, { 3.7, 3.0 }, { -1.0, 0.0 } })
        {
            shape.setValue (proposed, juce::sendNotificationSync);
            EXPECT_DOUBLE_EQ (shape.getValue(), snapped) << proposed;
        }
    });
}

TEST (FrontPanel, PitchStepsWholeSemitonesWithSnapMode)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        processor.getParameterTree().getParameter ("vl_q57_snapmode_b")->setValueNotifyingHost (1.0f);
        // Built after snap mode was switched on, so the constructor itself has to take up the
        // parameter's present state.
        Q57Panel panel (processor);
        EXPECT_DOUBLE_EQ (panel.pitch.getInterval(), 1.0);
        // Changed while the panel exists. No tick is run before the check, so the interval has to
        // follow the parameter change directly.
        processor.getParameterTree().getParameter ("vl_q57_snapmode_b")->setValueNotifyingHost (0.0f);
        EXPECT_DOUBLE_EQ (panel.pitch.getInterval(), 0.01);
    });
}

//==============================================================================
TEST (FrontPanel, RegistriesKeepTheirOrders)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        ASSERT_EQ (p.helpEntries.size(), 56u);
        EXPECT_EQ (p.helpEntries.front().control, &p.power);
        EXPECT_EQ (p.helpEntries.back().control, &p.delayBypass);

        ASSERT_EQ (p.momentaryButtons.size(), 5u);
        const juce::Button* momentary[] = { &p.repeatHold, &p.mute, &p.delayBypass, &p.sidechain, &p.reverse };
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (p.momentaryButtons[i].button, momentary[i]);

        // 26 sliders, 21 keys with Dump Info, the selector, the pad.
        ASSERT_EQ (p.controlIds.size(), 26u + 21u + 2u);
        // The list runs in blocks: sliders at 0 to 25, keys at 26 to 46, the selector at 47 and
        // the pad at 48. The checks look at the block borders, so an entry inserted in the wrong
        // block moves at least one of them.
        EXPECT_EQ (p.controlIds.front().control, &p.delayA);
        EXPECT_EQ (p.controlIds[25].control, &p.pitch);
        EXPECT_EQ (p.controlIds[26].control, &p.delaySync);
        EXPECT_EQ (p.controlIds[p.controlIds.size() - 2].parameterId, "vl_q57_algo_s");
        EXPECT_EQ (p.controlIds.back().control, &p.triggerPad);

        const auto learnable = p.midiLearnEntries.size();
        // Run a second time on a finished panel. The registry must come out at the same length, so
        // building it may not append to what is already there.
        p.buildMidiLearnRegistry();
        EXPECT_EQ (p.midiLearnEntries.size(), learnable);
        EXPECT_EQ (p.controlIds.size(), 49u);
        EXPECT_FALSE (p.infoDump.isVisible());
    });
}

TEST (FrontPanel, LowCutLiesAboveRolloffAndTheZonesBehindEverything)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        // In JUCE a higher child index lies further in front and is asked first for a mouse
        // position. LOW CUT therefore gets the first say on the shared track, and a press reaches
        // ROLLOFF where LOW CUT's hitTest declines it.
        EXPECT_GT (p.getIndexOfChildComponent (&p.lowCutA), p.getIndexOfChildComponent (&p.rolloffA));
        EXPECT_GT (p.getIndexOfChildComponent (&p.lowCutB), p.getIndexOfChildComponent (&p.rolloffB));
        EXPECT_EQ (p.getIndexOfChildComponent (&p.recircZones), 0);
        // The chip is the last child, so no other control can be drawn over it.
        EXPECT_EQ (p.getIndexOfChildComponent (&p.valueChip), p.getNumChildComponents() - 1);
        EXPECT_EQ (p.depth.getBounds(), juce::Rectangle<int> (730, 513, 78, 78));
        EXPECT_EQ (p.echoOut.getBounds(), juce::Rectangle<int> (1950, 563, 120, 80));
        // The panel ignores its own size: its children stay in design units.
        p.setBounds (0, 0, 1142, 372);
        // 1142 x 372 is half of the background's 2284 x 744. A panel that laid its children out
        // from its own size would put DEPTH at roughly 365, 256 now.
        EXPECT_EQ (p.depth.getBounds(), juce::Rectangle<int> (730, 513, 78, 78));
    });
}

TEST (FrontPanel, TwoPanelsShareOneBackground)
{
    q57test::onMessageThread ([] {
        PluginProcessor a, b;
        Q57Panel first (a), second (b);
        ASSERT_TRUE (first.backgroundImage.isValid());
        EXPECT_EQ (first.backgroundImage.getWidth(), 2284);
        EXPECT_EQ (first.backgroundImage.getHeight(), 744);
        // Copies of a juce::Image share their pixels. Equal data pointers prove that both panels
        // hold the same picture in memory, not two pictures that merely look alike.
        const juce::Image::BitmapData one (first.backgroundImage, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData two (second.backgroundImage, juce::Image::BitmapData::readOnly);
        EXPECT_EQ (one.data, two.data);
    });
}

TEST (FrontPanel, SnapshotOfTheFace)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        juce::Image image (juce::Image::ARGB, Q57Panel::designWidth, Q57Panel::designHeight, true);
        {
            juce::Graphics g (image);
            // Draws the panel together with its children into the image, without a window. The
            // image starts out transparent and is as large as the design, so a pixel's position is
            // also a position on the panel.
            rig.panel->paintEntireComponent (g, true);
        }
        // The three legends the panel paints over the top strip: each shows
        // white text, right-aligned in its box, where the background has none.
        const auto background = Q57Panel::sharedBackground();
        const juce::Rectangle<int> legends[] = { { 850, 21, 136, 28 }, { 1180, 21, 151, 28 }, { 1600, 21, 96, 28 } };
        for (const auto& box : legends)
        {
            SCOPED_TRACE (box.toString());
            // Counts pixels brighter than 0.9 in the drawn picture and, as printed, in the bare
            // background. The text must come from the panel's painting, so the first count has to
            // be high and the second close to nothing.
            int white = 0, printed = 0, rightmost = -1;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                    {
                        ++white;
                        rightmost = juce::jmax (rightmost, x);
                    }
                    printed += background.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
                }
            EXPECT_GT (white, 40);
            EXPECT_LT (printed, 5);
            // For the first box, whose right edge is at 850 + 136 = 986, the last bright pixel has
            // to be at x = 980 or beyond. Centred or left-aligned text would end earlier.
            EXPECT_GE (rightmost, box.getRight() - 6) << "right-aligned";
        }

        // Every control, readout and lamp shows on its place: the picture
        // there differs from the bare background and is not one flat colour.
        // (A band slider is its thumb, which shares the track with its
        // partner's; the scale legends draw only a hover highlight, the
        // recirculation zones only their markers.)
        int checked = 0;
        for (auto* child : rig.panel->getChildren())
        {
            if (! child->isVisible() || dynamic_cast<Q57Panel::ScaleLabel*> (child) != nullptr
                || child == &rig.panel->recircZones)
                continue;
            auto area = child->getBounds();
            // getPositionOfValue counts from the slider's own left edge, so area.getX() is added
            // to reach panel coordinates. A thumb at 200 on a slider starting at 1000 gives the
            // strip from 1185 to 1215, thirty pixels around the thumb.
            if (auto* band = dynamic_cast<q57panel::BandSlider*> (child))
                area = juce::Rectangle<int> (area.getX() + (int) band->getPositionOfValue (band->getValue()) - 15,
                                             area.getY(), 30, area.getHeight());
            SCOPED_TRACE (juce::String (typeid (*child).name()) + " at " + area.toString());
            ++checked;
            const auto drawn = image.getClippedImage (area);
            // Asks for at least as many changed pixels as the area is wide, 78 for DEPTH, so that
            // a few stray pixels do not pass for a drawn control.
            EXPECT_GE (looktest::pixelsDiffering (drawn, background.getClippedImage (area)), area.getWidth())
                << "nothing drawn over the background";
            EXPECT_FALSE (looktest::isFlat (drawn));
        }
        // Guards the loop itself: if children went missing or were hidden, the checks above would
        // pass simply by not being run.
        EXPECT_GE (checked, 60);

        const juce::File file (Q57_PANEL_SNAPSHOT);
        // A juce::FileOutputStream appends to a file that exists, so the picture from an earlier
        // run has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    });
}

//==============================================================================
TEST (PanelSliders, RotarySensitivityStaysFiniteAndAtLeastOne)
{
    struct Case
    {
        float base, scale, display;
        int expected;
    };
    // The result is base x scale / display: 250 x 0.4 = 100, and 250 / 2 = 125. A display factor
    // that is zero, negative, infinite or not a number counts as 1. A result of 0 is raised to 1,
    // because a slider divides the drag distance by its sensitivity.
    const Case cases[] = {
        { 250.0f, 1.0f, 1.0f, 250 },
        { 2000.0f, 1.0f, 1.0f, 2000 },
        { 250.0f, 0.4f, 1.0f, 100 },
        { 250.0f, 1.0f, 2.0f, 125 },
        { 250.0f, 1.0f, 0.0f, 250 },
        { 250.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 250 },
        { 250.0f, 1.0f, std::numeric_limits<float>::infinity(), 250 },
        { 250.0f, 0.0f, 1.0f, 1 },
        { 250.0f, 1.0f, -3.0f, 250 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (q57panel::rotaryDragSensitivity (c.base, c.scale, c.display), c.expected)
            << c.base << " " << c.scale << " " << c.display;
}

TEST (PanelSliders, ARightPressNeverLeavesAGestureOpen)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        for (auto* s : { static_cast<juce::Slider*> (&rig.panel->delayA), static_cast<juce::Slider*> (&rig.panel->outMixA) })
        {
            Recorder recorder (rig.processor);
            // Sends a whole drag with the right button. The test does not ask that nothing be
            // sent, only that each gesture begun is also ended; a host that sees a begin without
            // its end goes on treating the control as held.
            rig.drag (*s, s->getLocalBounds().getCentre().toFloat(), { 5.0f, 5.0f }, right);
            EXPECT_TRUE (recorder.gesturesBalanced());
        }
    });
}

TEST (PanelSliders, BothRingsOfTheConcentricPairAreReachable)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        // DEPTH is 78 pixels wide at 730, 513, so the shared centre is 769, 552 and its edge is 39
        // pixels away. The points at 48 and 62 pixels lie outside DEPTH, where RATE has to answer
        // above and beside it but not below.
        const juce::Point<int> centre (730 + 39, 513 + 39);
        EXPECT_EQ (p.getComponentAt (centre), &p.depth);
        EXPECT_EQ (p.getComponentAt (centre.translated (0, -48)), &p.rate); // the ring above
        EXPECT_EQ (p.getComponentAt (centre.translated (62, 0)), &p.rate);  // the ear beside it
        EXPECT_NE (p.getComponentAt (centre.translated (0, 62)), &p.rate);  // the gap below
    });
}

// A setting of whole hertz whose two drawn thumbs lie an even number of
// pixels apart, so that a pixel lies exactly between them (the track's ends
// do not: the track is an odd number of pixels long).
struct BandSetting
{
    float rolloffHz, lowCutHz;
};

BandSetting exactTieOf (PanelRig& rig, q57panel::BandSlider& rolloff, q57panel::BandSlider& lowCut,
                        const juce::String& rolloffId)
{
    rig.setPlain (rolloffId, 15000.0f); // LOW CUT drawn unlimited
    std::map<double, int> lowCutAt;
    // Notes LOW CUT's drawn position in panel coordinates for every whole hertz of its range.
    // emplace keeps the first frequency found for a position, which is the lowest and so the one
    // that most easily meets the half-of-ROLLOFF condition below.
    for (int hz = 20; hz <= 2000; ++hz)
        lowCutAt.emplace (lowCut.getX() + (double) lowCut.getPositionOfValue (hz), hz);
    for (int hz = 800; hz <= 15000; ++hz)
    {
        const double r = rolloff.getX() + (double) rolloff.getPositionOfValue (hz);
        // The middle is (l + r) / 2, which is a whole pixel when l + r is an even whole number.
        // With r at 300.25 the sum 400 asks for l = 99.75. The lookup compares doubles exactly, so
        // only a position LOW CUT really takes is found. The other conditions keep LOW CUT at or
        // below half of ROLLOFF, where it is drawn as set, and more than 6 pixels to its left.
        for (int sum = (int) std::ceil (lowCutAt.begin()->first + r); sum <= (int) (lowCutAt.rbegin()->first + r); ++sum)
            if (sum % 2 == 0)
                if (auto it = lowCutAt.find ((double) sum - r); it != lowCutAt.end() && it->second * 2 <= hz && it->first + 6.0 < r)
                    return { (float) hz, (float) it->second };
    }
    // Fails the test but still returns a usable setting, so that the caller can go on with its
    // other settings.
    ADD_FAILURE() << "no setting puts a pixel exactly between the thumbs";
    return { 15000.0f, 20.0f };
}

// Each band track's two thumbs as they are drawn (each slider places its
// own), for settings across the band: a press goes to the nearer drawn
// thumb, at the exact middle to ROLLOFF, and ROLLOFF's joining span ends at
// LOW CUT's drawn thumb.
TEST (PanelSliders, APressOnABandTrackGoesToTheNearerDrawnThumb)
{
    using q57panel::BandSlider;
    struct Row
    {
        const char* name;
        const char* rolloffId;
        const char* lowCutId;
        BandSlider* (*rolloff) (Q57Panel&);
        BandSlider* (*lowCut) (Q57Panel&);
    };
    const Row rows[] = {
        { "A", "vl_q57_rolloffa_s", "vl_q57_lowcuta_s", [] (Q57Panel& p) { return &p.rolloffA; },
          [] (Q57Panel& p) { return &p.lowCutA; } },
        { "B", "vl_q57_rolloffb_s", "vl_q57_lowcutb_s", [] (Q57Panel& p) { return &p.rolloffB; },
          [] (Q57Panel& p) { return &p.lowCutB; } },
    };
    using Setting = BandSetting;
    // Each pair is ROLLOFF and then LOW CUT, in hertz. Between them they put the thumbs at the
    // ends, close together, at the half limit and beyond it, because the border between the two
    // hit areas moves with both values.
    const Setting settings[] = {
        { 15000.0f, 20.0f },   // both at the ends
        { 8000.0f, 100.0f },   // far apart
        { 2150.0f, 500.0f },   // ROLLOFF pulled left, LOW CUT below ROLLOFF's range
        { 2150.0f, 1075.0f },  // LOW CUT at its limit, half the ROLLOFF
        { 1200.0f, 580.0f },   // close together
        { 800.0f, 20.0f },     // ROLLOFF at its lowest, LOW CUT OFF
        { 800.0f, 2000.0f },   // LOW CUT asked above half: drawn at 400 Hz
        { 15000.0f, 2000.0f }, // LOW CUT at the top of its range
    };
    q57test::onMessageThread ([&] {
        PanelRig rig;
        auto& p = *rig.panel;
        int ties = 0;
        for (const auto& row : rows)
        {
            std::vector<Setting> all (std::begin (settings), std::end (settings));
            // Searched for each row separately, because the pixel a thumb falls on depends on
            // where that row's sliders lie. The search leaves ROLLOFF at 15 kHz, which does no
            // harm as the loop sets both values for each setting.
            all.push_back (exactTieOf (rig, *row.rolloff (p), *row.lowCut (p), row.rolloffId));
            for (const auto& setting : all)
            {
                auto& rolloff = *row.rolloff (p);
                auto& lowCut = *row.lowCut (p);
                rig.setPlain (row.rolloffId, setting.rolloffHz);
                rig.setPlain (row.lowCutId, setting.lowCutHz);
                const int y = rolloff.getBounds().getCentreY();
                // Read after both values are set, and each from its own slider, since LOW CUT's
                // drawn place also depends on ROLLOFF: with 800 and 2000 Hz its thumb is drawn at
                // 400 Hz, not at the value asked for.
                const double r = rolloff.getX() + (double) rolloff.getPositionOfValue (rolloff.getValue());
                const double l = lowCut.getX() + (double) lowCut.getPositionOfValue (lowCut.getValue());
                SCOPED_TRACE (juce::String (row.name) + " rolloff " + juce::String (setting.rolloffHz) + " Hz at "
                              + juce::String (r, 2) + ", low cut " + juce::String (setting.lowCutHz) + " Hz at "
                              + juce::String (l, 2));
                // With the thumbs any closer, the probes between them would fall on the same
                // pixels and tell nothing.
                ASSERT_LT (l + 6.0, r);
                // Asks the panel, not the sliders, so child order and both hitTest answers count
                // together. Rounding down picks the pixel that contains x.
                const auto at = [&] (double x) { return p.getComponentAt (juce::Point<int> ((int) std::floor (x), y)); };
                EXPECT_EQ (at (r), &rolloff) << "on ROLLOFF's thumb";
                EXPECT_EQ (at (l), &lowCut) << "on LOW CUT's thumb";
                EXPECT_EQ (at (r + 12.0), &rolloff) << "right of ROLLOFF";
                EXPECT_EQ (at (l - 12.0), &lowCut) << "left of LOW CUT";
                // With LOW CUT at 100 and ROLLOFF at 200 these two probes are at 130 and 170, one
                // on each side of the middle at 150.
                EXPECT_EQ (at (l + (r - l) * 0.3), &lowCut) << "between, nearer LOW CUT";
                EXPECT_EQ (at (l + (r - l) * 0.7), &rolloff) << "between, nearer ROLLOFF";
                // The pixels either side of the middle, and the middle itself
                // when it falls on a whole pixel: the exact tie.
                const double middle = (l + r) / 2.0;
                // For a middle of 150.5 the probes are the pixels 150 and 151, with none between
                // them. For a middle of exactly 150 they are 149 and 151, and pixel 150 is left to
                // the tie check.
                EXPECT_EQ (at (std::ceil (middle) - 1.0), &lowCut) << "just left of the middle";
                EXPECT_EQ (at (std::floor (middle) + 1.0), &rolloff) << "just right of the middle";
                if (std::floor (middle) == middle)
                {
                    ++ties;
                    EXPECT_EQ (at (middle), &rolloff) << "the exact tie";
                    // Asks both sliders directly as well. LOW CUT lies in front, so ROLLOFF gets
                    // the tie only if LOW CUT declines that pixel, and the panel's answer alone
                    // would not show which hitTest decided it.
                    EXPECT_TRUE (rolloff.hitTest ((int) middle - rolloff.getX(), y - rolloff.getY()));
                    EXPECT_FALSE (lowCut.hitTest ((int) middle - lowCut.getX(), y - lowCut.getY()));
                }

                // ROLLOFF's span is drawn to LOW CUT's thumb.
                juce::Image image (juce::Image::ARGB, rolloff.getWidth(), rolloff.getHeight(), true);
                juce::Graphics g (image);
                rolloff.paintEntireComponent (g, true);
                // Read after painting. The value is counted from ROLLOFF's own left edge, hence
                // the subtraction from LOW CUT's panel position, and the default of -1 comes back
                // if the property was not set.
                EXPECT_NEAR ((double) rolloff.getProperties().getWithDefault ("otherCap", -1.0), l - rolloff.getX(), 1e-3);
            }
        }
        // One tie for each of the two rows. The count would also be wrong if one of the fixed
        // settings put its middle on a whole pixel.
        EXPECT_EQ (ties, 2) << "each row's tie setting puts the middle on a whole pixel";
    });
}

TEST (PanelSliders, BandTrackPlacesTheKneeAndBothEnds)
{
    using q57panel::BandSlider;
    // The track covers 20 Hz to 15 kHz, with a knee at 800 Hz that lies at 12 / 67, about 0.18 of
    // its length. Values below 20 Hz and proportions below 0 are held at the left end.
    EXPECT_DOUBLE_EQ (BandSlider::trackProportionOf (20.0), 0.0);
    EXPECT_NEAR (BandSlider::trackProportionOf (800.0), 12.0 / 67.0, 1e-12);
    EXPECT_NEAR (BandSlider::trackProportionOf (15000.0), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ (BandSlider::trackProportionOf (5.0), 0.0);
    EXPECT_DOUBLE_EQ (BandSlider::trackValueAt (-0.5), 20.0);
    // Going to a proportion and back must return the same frequency on both sides of the knee. The
    // tolerance grows with the value: at 15000 Hz it is 0.000015 Hz.
    for (double hz : { 20.0, 400.0, 800.0, 3000.0, 15000.0 })
        EXPECT_NEAR (BandSlider::trackValueAt (BandSlider::trackProportionOf (hz)), hz, hz * 1e-9);
}

TEST (PanelSliders, BandPartnersKeepAnOctaveApart)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        rig.setPlain ("vl_q57_rolloffa_s", 4000.0f);
        rig.setPlain ("vl_q57_lowcuta_s", 1000.0f);
        const double p3000 = q57panel::BandSlider::trackProportionOf (3000.0);
        // Each thumb stops an octave from its partner. LOW CUT aimed at 3000 Hz under a ROLLOFF of
        // 4000 gets 4000 / 2 = 2000, and ROLLOFF aimed at 500 Hz over a LOW CUT of 1000 gets 1000
        // x 2 = 2000.
        EXPECT_NEAR (p.lowCutA.proportionOfLengthToValue (p3000), 2000.0, 1e-6);
        EXPECT_NEAR (p.rolloffA.proportionOfLengthToValue (q57panel::BandSlider::trackProportionOf (500.0)), 2000.0, 1.0);
        rig.setPlain ("vl_q57_lowcuta_s", 20.0f); // OFF holds nothing
        EXPECT_NEAR (p.rolloffA.proportionOfLengthToValue (q57panel::BandSlider::trackProportionOf (500.0)), 500.0, 1.0);
    });
}

TEST (PanelSliders, TheValueChipTakesTypedTextInOneGesture)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& chip = rig.panel->valueChip;
        chip.showFor (&rig.panel->panA, "vl_q57_pana_s", { 1746, 244, 80, 26 }, true);
        auto* parameter = rig.processor.getParameterTree().getParameter ("vl_q57_pana_s");
        // Lets the parameter write the text for 0.5 itself, so the test does not depend on how a
        // pan value is spelled. That text may be rounded, which is why the value read back is
        // given a tolerance of 0.02.
        const auto wanted = parameter->getText (parameter->convertTo0to1 (0.5f), 64);
        Recorder recorder (rig.processor);
        chip.setText (wanted, juce::sendNotificationSync);
        EXPECT_TRUE (recorder.onlyGesturedChangesOf ("vl_q57_pana_s"));
        EXPECT_NEAR (rig.plain ("vl_q57_pana_s"), 0.5f, 0.02f);
        // After the entry the chip must show the parameter's own wording of its value, not simply
        // what was typed.
        EXPECT_EQ (chip.getText(), parameter->getCurrentValueAsText());
    });
}

TEST (PanelSliders, ScaleLabelsSetTheirValueInOneGesture)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& label = rig.panel->scaleMultiply4;
        Recorder recorder (rig.processor);
        // Only a press is sent, no release, so the label has to begin and end the gesture within
        // mouseDown. The expected value of 2 is the parameter's plain value, not the 4 in the
        // member's name.
        label.mouseDown (eventAt (label, { 5.0f, 5.0f }));
        EXPECT_TRUE (recorder.onlyGesturedChangesOf ("vl_q57_multiply_s"));
        EXPECT_NEAR (rig.plain ("vl_q57_multiply_s"), 2.0f, 1e-4f);
    });
}

TEST (PanelSliders, LearnModeArmsWithoutMoving)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        // The synchronous notification runs the button's handler before the call returns, so learn
        // mode is already on when the controls are touched.
        p.midiLearn.setToggleState (true, juce::sendNotificationSync);
        ASSERT_TRUE (rig.processor.midiLearn.learnModeOn.load());

        Recorder recorder (rig.processor);
        // The same kind of drag that moves a slider elsewhere. In learn mode it may send neither a
        // value nor a gesture, so the list of events must stay empty; all it does is arm DELAY A.
        rig.drag (p.delayA, { 60.0f, 60.0f }, { 60.0f, 0.0f });
        EXPECT_TRUE (recorder.events.empty());
        EXPECT_TRUE (rig.processor.midiLearn.isArmed (rig.processor.midiLearn.indexOf ("vl_q57_delaya_s")));

        rig.click (p.phaseIn);
        // A scale label arms the parameter of the slider it belongs to. The key clicked just
        // before must not have sent anything either, since one recorder covers all three controls.
        p.scaleRateHigh.mouseDown (eventAt (p.scaleRateHigh, { 2.0f, 2.0f }));
        EXPECT_TRUE (recorder.events.empty());
        EXPECT_TRUE (rig.processor.midiLearn.isArmed (rig.processor.midiLearn.indexOf ("vl_q57_lforate_s")));
    });
}

//==============================================================================
TEST (PanelTick, MomentaryKeysFollowTheHostWithoutSendingBack)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        rig.processor.getParameterTree().getParameter ("vl_q57_hold_b")->setValueNotifyingHost (1.0f);
        // Starts after the host's own change, so whatever it records could only come from the
        // panel.
        Recorder recorder (rig.processor);
        // The tick has to carry the host's state over to the key and its lamp without notifying. A
        // key that answered with a change of its own would write back to the host what the host
        // had just sent.
        rig.panel->timerCallback();
        EXPECT_TRUE (rig.panel->repeatHold.getToggleState());
        EXPECT_TRUE (rig.panel->repeatHoldLamp.lit);
        EXPECT_TRUE (recorder.events.empty());
    });
}

TEST (PanelTick, DelayBypassLampIsOrangeExactlyWhileItClearsTheRepeats)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& look = rig.panel->delayBypassLaf;
        rig.panel->timerCallback();
        EXPECT_FALSE (look.clearsRepeats);
        rig.processor.getParameterTree().getParameter ("vl_q57_delaybypass_b")->setValueNotifyingHost (1.0f);
        // The lamp needs both conditions: the bypass on and bypassKeepRunning at 0. The three
        // ticks cover bypass off, bypass on with 0, and bypass on with 1, and only the second sets
        // the flag. Each change shows at the next tick, so one is run before every check.
        rig.processor.bypassKeepRunning.set (0.0f);
        rig.panel->timerCallback();
        EXPECT_TRUE (look.clearsRepeats);
        rig.processor.bypassKeepRunning.set (1.0f);
        rig.panel->timerCallback();
        EXPECT_FALSE (look.clearsRepeats);
    });
}

TEST (PanelTick, EchoOutFollowsTheEchoBusAndOutputs)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        // The key is disabled only while the bus is off and Outputs is at its first choice. The
        // second choice keeps it enabled without a bus, so that Outputs can still be switched back
        // from the panel, and an active bus keeps it enabled at the first choice too.
        rig.processor.echoBusActive.store (0);
        rig.processor.getParameterTree().getParameter ("vl_q57_outputs_s")->setValueNotifyingHost (0.0f);
        rig.panel->timerCallback();
        EXPECT_FALSE (rig.panel->echoOut.isEnabled());
        EXPECT_FLOAT_EQ (rig.panel->echoOutLaf.imageOpacity, 0.4f);
        EXPECT_TRUE (rig.panel->echoOutLaf.echoBusOff);
        rig.processor.getParameterTree().getParameter ("vl_q57_outputs_s")->setValueNotifyingHost (1.0f);
        rig.panel->timerCallback();
        EXPECT_TRUE (rig.panel->echoOut.isEnabled());
        rig.processor.echoBusActive.store (1);
        rig.processor.getParameterTree().getParameter ("vl_q57_outputs_s")->setValueNotifyingHost (0.0f);
        rig.panel->timerCallback();
        EXPECT_TRUE (rig.panel->echoOut.isEnabled());
        EXPECT_FALSE (rig.panel->echoOutLaf.echoBusOff);
    });
}

// A processor that takes any layout, so the panel can meet a mono output.
struct AnyLayoutProcessor : PluginProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

TEST (PanelTick, PanIsDisabledOnAMonoFirstOutput)
{
    q57test::onMessageThread ([] {
        AnyLayoutProcessor processor;
        Q57Panel panel (processor);
        // This panel is built without the rig, because it needs the processor above; its timer is
        // stopped so that the ticks happen only where the test calls them.
        panel.stopTimer();
        auto layout = processor.getBusesLayout();
        ASSERT_GT (layout.outputBuses.size(), 0);
        // Changes the first output in a copy of the layout. The processor takes it over only with
        // setBusesLayout, and the panel notices it at its next tick.
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        ASSERT_TRUE (processor.setBusesLayout (layout));
        panel.timerCallback();
        EXPECT_FALSE (panel.panA.isEnabled());
        EXPECT_FALSE (panel.panB.isEnabled());
        // A JUCE component keeps its alpha in eight bits: 0.35 becomes 89 / 255, about 0.349,
        // hence the tolerance. Full opacity comes back exactly.
        EXPECT_NEAR (panel.panB.getAlpha(), 0.35f, 0.005f);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout (layout));
        panel.timerCallback();
        EXPECT_TRUE (panel.panA.isEnabled());
        EXPECT_FLOAT_EQ (panel.panB.getAlpha(), 1.0f);
    });
}

TEST (PanelTick, AnUnchangedHelpLineIsSentOnce)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        // The switch is shared by the whole process, so its old value is kept and put back at the
        // end for the tests that follow.
        const int before = q57::helpLinesEnabled.load();
        q57::helpLinesEnabled.store (1);
        std::vector<juce::String> lines;
        rig.panel->onHelpText = [&] (const juce::String& s) { lines.push_back (s); };
        // With nothing under the pointer the default line is sent, and the second call adds
        // nothing because the text is the same. Turning help off counts as a change to empty text:
        // it is sent once, which clears the strip, and then not again.
        rig.panel->updateHelpLine();
        rig.panel->updateHelpLine();
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0], "Q57 SKELMAR - delay, looper and trigger sampler");
        q57::helpLinesEnabled.store (0);
        rig.panel->updateHelpLine();
        rig.panel->updateHelpLine();
        ASSERT_EQ (lines.size(), 2u);
        EXPECT_TRUE (lines[1].isEmpty());
        q57::helpLinesEnabled.store (before);
    });
}

TEST (PanelTick, ShiftLinksTheOutputMutes)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        const auto saved = juce::ModifierKeys::currentModifiers;
        const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
        // The first pass switches both mutes on and the second switches both off, so the link is
        // tested in both directions and the mutes end where they began.
        for (bool on : { true, false })
        {
            SCOPED_TRACE (on);
            Recorder recorder (rig.processor);
            // Shift goes into the event and into JUCE's process-wide modifiers, because a button's
            // click callback receives no event and can only ask the latter. It is put back
            // straight after the click, or the plain click at the end would still count as a
            // Shift-click.
            juce::ModifierKeys::currentModifiers = shift;
            rig.click (rig.panel->muteA, shift.withFlags (juce::ModifierKeys::leftButtonModifier));
            juce::ModifierKeys::currentModifiers = saved;
            EXPECT_EQ (rig.panel->muteA.getToggleState(), on);
            EXPECT_EQ (rig.panel->muteB.getToggleState(), on);
            EXPECT_EQ (rig.value ("vl_q57_muteoutb_b") > 0.5f, on);
            EXPECT_TRUE (recorder.gesturesBalanced());
        }
        // Without Shift each mute stands alone.
        rig.click (rig.panel->muteB);
        EXPECT_TRUE (rig.panel->muteB.getToggleState());
        EXPECT_FALSE (rig.panel->muteA.getToggleState());
    });
}

TEST (PanelTick, CtrlAltPressClearsTheMaskAndClosingThePanelClearsIt)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        // Sets the panel's mask and the processor's copy by hand, as if the preview had already
        // neutralised DEPTH. The press has to clear both and set the latch, which keeps the
        // preview from returning while the keys are still down.
        rig.panel->mask = 1 << 14;
        rig.processor.NeutralOverrideMask.store (1u << 14);
        const juce::ModifierKeys ctrlAlt (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                                          | juce::ModifierKeys::leftButtonModifier);
        auto& depth = rig.panel->depth;
        depth.mouseDown (eventAt (depth, { 39.0f, 39.0f }, ctrlAlt, { 39.0f, 39.0f }));
        depth.mouseUp (eventAt (depth, { 39.0f, 39.0f }, ctrlAlt, { 39.0f, 39.0f }));
        EXPECT_EQ (rig.panel->mask, 0);
        EXPECT_EQ (rig.processor.NeutralOverrideMask.load(), 0u);
        EXPECT_TRUE (rig.panel->latch);

        // The processor lives on after its editor is closed. A bit left in its mask would keep a
        // control neutral with no panel there to release it, so destroying the panel must clear
        // the mask.
        rig.processor.NeutralOverrideMask.store (1u << 3);
        rig.panel.reset();
        EXPECT_EQ (rig.processor.NeutralOverrideMask.load(), 0u);
    });
}
//==============================================================================
const juce::ModifierKeys ctrlAltKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);

TEST (NeutralPreview, Resting250msSetsTheBitAnd200msDoesNot)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        // 256 ms before the 32-bit counter wraps. start + 220 is 0xffffffdc and start + 480 is
        // 0x000000e0, and only unsigned subtraction still gives the 260 ms between them. A plain
        // comparison of the two times would see the clock run backwards.
        const uint32_t start = 0xffffff00u; // the counter wraps during the rest
        p.runNeutralPreview (ctrlAltKeys, 14, start);
        p.runNeutralPreview (ctrlAltKeys, 14, start + 200);
        EXPECT_EQ (p.mask, 0);
        // Leaving the control ends the rest, and coming back at 220 starts a new one. The bit
        // therefore belongs to the 260 ms from 220 to 480, just past the limit of 250.
        p.runNeutralPreview (ctrlAltKeys, -1, start + 210); // away
        p.runNeutralPreview (ctrlAltKeys, 14, start + 220);
        p.runNeutralPreview (ctrlAltKeys, 14, start + 480);
        EXPECT_EQ (p.mask, 1 << 14);
        EXPECT_EQ (rig.processor.NeutralOverrideMask.load(), 1u << 14);

        // Moving on adds RATE; the bits stay while both keys are held.
        p.runNeutralPreview (ctrlAltKeys, 13, start + 500);
        p.runNeutralPreview (ctrlAltKeys, 13, start + 760);
        p.runNeutralPreview (ctrlAltKeys, -1, start + 800);
        // Bits add up as the pointer travels: RATE got its own after resting from 500 to 760, and
        // DEPTH kept the one it had. Index -1, no control under the pointer, removes nothing.
        EXPECT_EQ (p.mask, (1 << 13) | (1 << 14));

        // Letting go of Alt brings everything back.
        p.runNeutralPreview (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), -1, start + 830);
        EXPECT_EQ (p.mask, 0);
        EXPECT_EQ (rig.processor.NeutralOverrideMask.load(), 0u);
    });
}

TEST (NeutralPreview, APressLatchesThePreviewOffUntilBothKeysAreReleased)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        p.runNeutralPreview (ctrlAltKeys, 14, 1000);
        p.runNeutralPreview (ctrlAltKeys, 14, 1300);
        ASSERT_EQ (p.mask, 1 << 14);
        // Adds the left button to the two held keys, as in a real press during the preview.
        const juce::ModifierKeys pressKeys = ctrlAltKeys.withFlags (juce::ModifierKeys::leftButtonModifier);
        auto& depth = static_cast<juce::Component&> (p.depth);
        depth.mouseDown (eventAt (p.depth, { 39.0f, 39.0f }, pressKeys, { 39.0f, 39.0f }));
        depth.mouseUp (eventAt (p.depth, { 39.0f, 39.0f }, pressKeys, { 39.0f, 39.0f }));
        EXPECT_EQ (p.mask, 0);
        EXPECT_EQ (rig.processor.NeutralOverrideMask.load(), 0u);

        // The control is rested on for 600 ms, far beyond the limit, with both keys still down.
        // Only the latch set by the press keeps the bit from being set again.
        p.runNeutralPreview (ctrlAltKeys, 14, 1400);
        p.runNeutralPreview (ctrlAltKeys, 14, 2000);
        EXPECT_EQ (p.mask, 0);
        // Releasing one of the two keys is not enough to undo the latch: after Ctrl goes up and
        // comes back, a rest of 300 ms still sets nothing.
        p.runNeutralPreview (juce::ModifierKeys (juce::ModifierKeys::altModifier), -1, 2100); // Ctrl up, Alt held
        p.runNeutralPreview (ctrlAltKeys, 14, 2200);
        p.runNeutralPreview (ctrlAltKeys, 14, 2500);
        EXPECT_EQ (p.mask, 0);
        // With both keys up the latch is released, and the next rest of 300 ms sets the bit as it
        // did at the start.
        p.runNeutralPreview ({}, -1, 2600); // both up
        p.runNeutralPreview (ctrlAltKeys, 14, 2700);
        p.runNeutralPreview (ctrlAltKeys, 14, 3000);
        EXPECT_EQ (p.mask, 1 << 14);
    });
}

// The panel drawn whole, with or without its overlays.
juce::Image renderPanel (Q57Panel& panel)
{
    // The image has the design's size, so tests can look up a control's pixel by its panel
    // coordinates. Overlays follow the panel's state at the moment of the call: set the mask or
    // learn mode first, then draw.
    juce::Image image (juce::Image::ARGB, Q57Panel::designWidth, Q57Panel::designHeight, true);
    juce::Graphics g (image);
    panel.paintEntireComponent (g, true);
    return image;
}

float brightnessAt (const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt (p.x, p.y).getBrightness();
}

TEST (PanelOverlays, VeilsDarkenEachNeutralisedThumbOnItsOwn)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        // Keeps the two thumbs well apart, so that a veil over one of them cannot reach the pixel
        // examined on the other.
        rig.spreadTrackA();
        // The point examined on a band slider: 29 pixels below its top edge, at the horizontal
        // place of its thumb, in panel coordinates.
        const auto thumb = [] (q57panel::BandSlider& band) {
            return band.getBounds().getTopLeft()
                   + juce::Point<int> ((int) band.getPositionOfValue (band.getValue()), 29);
        };
        const auto before = renderPanel (p);
        // Written straight into the panel's mask, so the veil is drawn without going through the
        // rest time. LOW CUT's pixel must fall below 60 percent of its brightness while ROLLOFF's,
        // on the same track, stays within 0.01.
        p.mask = 1 << 17; // LOW CUT A only
        const auto lowCutVeiled = renderPanel (p);
        EXPECT_LT (brightnessAt (lowCutVeiled, thumb (p.lowCutA)), brightnessAt (before, thumb (p.lowCutA)) * 0.6f);
        EXPECT_NEAR (brightnessAt (lowCutVeiled, thumb (p.rolloffA)), brightnessAt (before, thumb (p.rolloffA)), 0.01f);

        p.mask = 1 << 14; // DEPTH: a circle of its width
        const auto depthVeiled = renderPanel (p);
        const auto centre = p.depth.getBounds().getCentre();
        // The extra 0.001 lets a wholly black centre pass, since 0 is not less than 0 x 0.6.
        EXPECT_LT (brightnessAt (depthVeiled, centre), brightnessAt (before, centre) * 0.6f + 0.001f);
        p.mask = 0;
    });
}

TEST (PanelOverlays, TheLearnMapDrawsOnlyInLearnMode)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        const auto plain = renderPanel (p);
        // Sets learn mode and the armed index on the processor directly, without a click, so only
        // what the panel draws from that state is tested. Both are undone before the comparison
        // with the plain picture.
        rig.processor.midiLearn.learnModeOn.store (true);
        const int delayAIndex = rig.processor.midiLearn.indexOf ("vl_q57_delaya_s");
        ASSERT_GE (delayAIndex, 0);
        rig.processor.midiLearn.arm (delayAIndex);
        const auto learning = renderPanel (p);
        rig.processor.midiLearn.disarm();
        rig.processor.midiLearn.learnModeOn.store (false);

        // DELAY A's box (grown by 4) is outlined in orange at its left edge.
        const auto edge = p.delayA.getBounds().expanded (4).getCentre().withX (p.delayA.getX() - 3);
        const auto colour = learning.getPixelAt (edge.x, edge.y);
        EXPECT_GT (colour.getRed(), 200);
        EXPECT_LT (colour.getBlue(), 100);
        EXPECT_NE (plain.getPixelAt (edge.x, edge.y), colour);
        EXPECT_EQ (renderPanel (p).getPixelAt (edge.x, edge.y), plain.getPixelAt (edge.x, edge.y));
    });
}

TEST (PanelSliders, WithValueLabelsOffHoverShowsNoChipButAPressDoes)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        p.setShowValues (false);
        // The last argument is false for a mere hover, which the switched-off labels suppress. A
        // press must still bring up the chip, and the chip has to outlast the release so that it
        // can be read.
        p.valueChip.showFor (&p.panA, "vl_q57_pana_s", p.panA.chipBounds, false);
        EXPECT_FALSE (p.valueChip.isVisible());
        static_cast<juce::Component&> (p.panA).mouseDown (eventAt (p.panA, { 20.0f, 20.0f }, left, { 20.0f, 20.0f }));
        static_cast<juce::Component&> (p.panA).mouseUp (eventAt (p.panA, { 20.0f, 20.0f }, left, { 20.0f, 20.0f }));
        EXPECT_TRUE (p.valueChip.isVisible());
        // The chip appears at the place kept for panA in panel coordinates, wherever on the slider
        // the press was made.
        EXPECT_EQ (p.valueChip.getBounds(), juce::Rectangle<int> (1746, 244, 80, 26));
        EXPECT_EQ (p.valueChip.getText(),
                   rig.processor.getParameterTree().getParameter ("vl_q57_pana_s")->getCurrentValueAsText());
        p.valueChip.hideNow();
        EXPECT_FALSE (p.valueChip.isVisible());
    });
}
TEST (PanelSliders, APressSetsTheDragRulesOfItsSlider)
{
    struct Case
    {
        const char* name;
        juce::Slider* (*get) (Q57Panel&);
        // Modifier keys only; the test adds the left button to them.
        int mods;
        int sensitivity; // 0: not checked
        bool snaps;
    };
    const int alt = juce::ModifierKeys::altModifier, shift = juce::ModifierKeys::shiftModifier;
    // The number is the pixels for the full travel of a rotary, so a larger one is finer. Alt
    // makes DELAY A eight times finer, 250 x 8 = 2000, and Shift added to Alt brings it back to
    // 250. A fader jumps to the pointer unless Alt is held.
    const Case cases[] = {
        { "DELAY A", [] (Q57Panel& p) -> juce::Slider* { return &p.delayA; }, 0, 250, false },
        { "DELAY A with Alt", [] (Q57Panel& p) -> juce::Slider* { return &p.delayA; }, alt, 2000, false },
        { "DELAY A with Alt+Shift", [] (Q57Panel& p) -> juce::Slider* { return &p.delayA; }, alt | shift, 250, false },
        { "DEPTH", [] (Q57Panel& p) -> juce::Slider* { return &p.depth; }, 0, 100, false },
        { "TUNE", [] (Q57Panel& p) -> juce::Slider* { return &p.tune; }, 0, 200, false },
        { "OUTPUT MIX A", [] (Q57Panel& p) -> juce::Slider* { return &p.outMixA; }, 0, 0, true },
        { "OUTPUT MIX A with Alt", [] (Q57Panel& p) -> juce::Slider* { return &p.outMixA; }, alt, 0, false },
    };
    q57test::onMessageThread ([&] {
        PanelRig rig;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto& s = *c.get (*rig.panel);
            const auto at = s.getLocalBounds().getCentre().toFloat();
            const juce::ModifierKeys mods (c.mods | juce::ModifierKeys::leftButtonModifier);
            static_cast<juce::Component&> (s).mouseDown (eventAt (s, at, mods, at));
            static_cast<juce::Component&> (s).mouseUp (eventAt (s, at, mods, at));
            if (c.sensitivity > 0)
            {
                // Read after the release: the press chooses the rules, and they stay until the
                // next press chooses again. The row with Alt and Shift follows the one with Alt
                // alone, so it also shows that 2000 is not left behind.
                EXPECT_EQ (s.getMouseDragSensitivity(), c.sensitivity);
            }
            if (! s.isRotary())
            {
                EXPECT_EQ (s.getSliderSnapsToMousePosition(), c.snaps);
                if (! c.snaps) // eight times finer than the track
                {
                    // Without the jump a fader moves by distance. For a track of at least 100
                    // pixels, eight times finer means at least 800 pixels for the full travel.
                    EXPECT_GE (s.getMouseDragSensitivity(), 8 * 100);
                }
            }
        }
    });
}

TEST (FrontPanel, ClicksOutsideAHitAreaReachNothing)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        // A switch takes clicks only on its lever (40, 6, 70, 48).
        EXPECT_EQ (p.getComponentAt (juce::Point<int> (220 + 75, 346 + 30)), &p.fx);
        // Counted from the switch's corner at 220, 346, the lever covers x from 40 to 110 and y
        // from 6 to 54. The first of these points, at 75, 70, is below it and the second, at 10,
        // 30, is to its left; both are still close to the lever.
        EXPECT_NE (p.getComponentAt (juce::Point<int> (220 + 75, 346 + 70)), &p.fx);
        EXPECT_NE (p.getComponentAt (juce::Point<int> (220 + 10, 346 + 30)), &p.fx);
        // A round key on its cap (30, 2, 46, 46), not on its legend below.
        EXPECT_EQ (p.getComponentAt (juce::Point<int> (444 + 53, 189 + 25)), &p.repeatHold);
        // The point at 53, 62 is straight below the middle of the cap, which ends at y = 48.
        EXPECT_NE (p.getComponentAt (juce::Point<int> (444 + 53, 189 + 62)), &p.repeatHold);
    });
}

TEST (FrontPanel, GearAndMidiLearnCallTheirHooks)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        auto& p = *rig.panel;
        int menus = 0;
        std::vector<bool> learnStates;
        p.onMenuButton = [&] { ++menus; };
        p.onMidiLearnToggled = [&] (bool on) { learnStates.push_back (on); };
        rig.click (p.gear);
        EXPECT_EQ (menus, 1);
        // The gear only calls its hook and must not stay down, whereas MIDI LEARN is a true toggle
        // whose hook receives the new state.
        EXPECT_FALSE (p.gear.getToggleState());
        rig.click (p.midiLearn);
        rig.click (p.midiLearn);
        EXPECT_EQ (learnStates, (std::vector<bool> { true, false }));
        // The test's hook does nothing but note the states, so it is the panel itself that has to
        // keep the processor's flag in step.
        EXPECT_FALSE (rig.processor.midiLearn.learnModeOn.load());
    });
}
// A window around the panel that answers the panel's questions.
struct FakeHost : juce::Component
    , PanelHost
{
    // The test changes these by hand to put the panel in front of an open menu or overlay.
    bool menuVisible = false, overlayOpen = false;
    bool isInlineMenuVisible() const override { return menuVisible; }
    bool isOverlayOpen() const override { return overlayOpen; }
    juce::Rectangle<int> getHelpStripBounds() const override { return { 109, 697, 2057, 42 }; }
    bool canShowHoverHelp() const override { return ! overlayOpen; }
};

TEST (PanelTick, NothingIsPublishedWhileTheInlineMenuIsVisible)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        FakeHost host;
        // Becoming the panel's parent is all that links the two; the host is not handed over in
        // any other call.
        host.addAndMakeVisible (*rig.panel);
        const int before = q57::helpLinesEnabled.load();
        q57::helpLinesEnabled.store (1);
        std::vector<juce::String> lines;
        rig.panel->onHelpText = [&] (const juce::String& s) { lines.push_back (s); };
        rig.panel->updateHelpLine();
        ASSERT_EQ (lines.size(), 1u);
        host.menuVisible = true;
        rig.panel->updateHelpLine();
        EXPECT_EQ (lines.size(), 1u);
        // Skipping the line also marks the last one as no longer valid. Without that, the text
        // after the menu closes would count as unchanged and would not be sent again.
        EXPECT_FALSE (rig.panel->lastHelpValid);
        host.menuVisible = false;
        rig.panel->updateHelpLine(); // the same text is sent again after the menu
        ASSERT_EQ (lines.size(), 2u);
        EXPECT_EQ (lines[1], lines[0]);
        q57::helpLinesEnabled.store (before);
        // The host does not own the panel, which belongs to the rig. It is taken out here, before
        // the host goes out of scope ahead of the rig.
        host.removeChildComponent (rig.panel.get());
    });
}

TEST (FrontPanel, MomentaryKeysGoThroughTheProcessor)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        for (auto* id : { "vl_q57_hold_b", "vl_q57_reverse_b", "vl_q57_delaybypass_b" })
        {
            SCOPED_TRACE (id);
            auto& p = *rig.panel;
            auto& b = juce::String (id) == "vl_q57_hold_b"      ? p.repeatHold
                      : juce::String (id) == "vl_q57_reverse_b" ? p.reverse
                                                                : p.delayBypass;
            rig.click (b);
            // Despite their name these keys hold their state after the release: one full click
            // switches it on and the next one off. It is read from the processor, not from the
            // button, to show that the click got there.
            EXPECT_TRUE (rig.processor.getMomentaryState (id));
            rig.click (b);
            EXPECT_FALSE (rig.processor.getMomentaryState (id));
        }
    });
}
} // namespace
