/*
 * Builds the front panel's controls over a fixed background image and keeps them in step with the
 * processor. Most sliders and keys are tied to the parameter tree by attachments, while five keys
 * go through the processor's momentary calls and are read back by polling. The setup calls fill
 * controlIds, from which the MIDI learn registry is made, so they have to run before it. After
 * that a single timer drives the panel: tickFace() updates lamps, help line and neutral preview,
 * then tickReadouts() runs the meters and displays. Slider moves also pass to couplings, which
 * links related controls.
 */
#include "panel/Q57Panel.h"

#include "core/GlobalSettings.h"
#include "core/PluginProcessor.h"
#include "panel/PanelHost.h"
#include "panel/help/PanelHelpLines.h"
#include "panel/looks/LookArtwork.h"
#include "panel/looks/PanelFont.h"
#include "panel/menu/PanelMenus.h"
#include "resources/Assets.h"

#include <cmath>

namespace
{
using SA = juce::AudioProcessorValueTreeState::SliderAttachment;
using BA = juce::AudioProcessorValueTreeState::ButtonAttachment;

// Keys named here get no ButtonAttachment. setupButton() sends their clicks through
// setParameterFromUI() and tickFace() copies the processor's mirror back into the key, so an id
// added here needs a mirror from getMomentaryMirror(); with a null mirror the key is put back to
// off at the next tick.
bool isMomentaryId (const juce::String& id)
{
    return id == "vl_q57_hold_b" || id == "vl_q57_mute_b" || id == "vl_q57_delaybypass_b"
           || id == "vl_q57_sidechain_b" || id == "vl_q57_reverse_b";
}

// SHAPE runs reversed: Ramp (0) at the top, Sine (3) at the bottom.
juce::NormalisableRange<double> reversedShapeRange()
{
    // The three functions turn a proportion into a value, a value into a proportion, and a value
    // into a legal one. A vertical slider has proportion 1 at its top, which gives 3 - 3 = 0, and
    // proportion 0 gives 3; value 1 sits at 1 - 1/3, about 0.67 of the way up. A value of 1.4
    // snaps to 1.
    return juce::NormalisableRange<double> (
        0.0, 3.0, [] (double, double, double p) { return 3.0 - 3.0 * p; },
        [] (double, double, double v) { return 1.0 - v / 3.0; },
        [] (double, double, double v) { return juce::jlimit (0.0, 3.0, (double) std::nearbyint (v)); });
}

// setRange() replaces the slider's whole range, including the one its attachment installed, so
// this has to run after PITCH is attached. With snap the steps go 3, 4; without it they go 3.00,
// 3.01.
void setPitchInterval (juce::Slider& pitch, bool snap)
{
    pitch.setRange (-12.0, 12.0, snap ? 1.0 : 0.01);
}
} // namespace

//==============================================================================
juce::Image Q57Panel::sharedBackground()
{
    // Decoded at the first call and kept for the life of the process; a function-local static is
    // initialised once even if two threads arrive together. A failed lookup or decode is kept too,
    // as a null image, and paint() then fills the panel with plain grey.
    static const juce::Image background = [] {
        int size = 0;
        const char* data = EmbeddedAssets::lookup ("_Q57_background_png", size);
        auto decoded = data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
        // A private copy: the cache may drop or share its own.
        return decoded.isValid() ? decoded.createCopy() : juce::Image();
    }();
    return background;
}

//==============================================================================
Q57Panel::Q57Panel (PluginProcessor& p)
    : processor (p),
      couplings (p.getParameterTree(), [&p] (int code) { p.engine.setCouplingMode (code); },
                 { &outMixA, &outMixB, &recircA, &recircB, &panA, &panB, &delayA, &delayB, &inMixMaster, &outMixMaster,
                   &inMixIn, &inMixAux, &outMixIn, &outMixAux, &rolloffA, &lowCutA, &rolloffB, &lowCutB }),
      ledDisplay (p),
      trimScrubber (p),
      strobe (p),
      triggerPad (p),
      headroomLeds (p),
      overloadLed (p),
      scLed (p),
      recircZones (p),
      valueChip (p)
{
    // The numbered steps build on one another. Attachments install a parameter's range and
    // default, which later steps replace for SHAPE, PITCH and the double-click values. The MIDI
    // registry reads the controlIds that the setup calls filled, artwork needs the looks to be in
    // place, and the timer starts last so that a tick finds the panel complete.
    auto& tree = processor.getParameterTree();

    // 1. The algorithm grid and the value labels.
    if (tree.getParameter ("vl_q57_algo_s") != nullptr)
        algorithmAttachment = std::make_unique<SA> (tree, "vl_q57_algo_s", algorithmTable);
    showValues = true;

    // 2. The delay and modulation knobs.
    setupRotary (delayA, LAFs::SliderLAF::delayA, "vl_q57_delaya_s", true);
    setupRotary (delayB, LAFs::SliderLAF::delayB, "vl_q57_delayb_s", true);
    setupRotary (delayAdjust, LAFs::SliderLAF::adjust, "vl_q57_adjust_s", true);
    setupRotary (rate, LAFs::SliderLAF::vcoRate, "vl_q57_lforate_s", true);
    setupRotary (depth, LAFs::SliderLAF::vcoDepth, "vl_q57_lfodepth_s", false);
    // The concentric pair: DEPTH owns the disc, RATE the ring and its ears.
    depth.hitCentreX = depth.hitCentreY = 39.0f;
    depth.hitInnerRadius = 0.0f;
    depth.hitOuterRadius = 39.0f;
    // RATE's frame starts at 702, 485 and DEPTH's at 730, 513, so the two centres meet on the
    // panel: 702 + 67.5 = 769.5 against 730 + 39 = 769 across, and 552.5 against 552 down. The
    // ring begins at radius 39, where the disc ends. Moving or resizing either control in
    // resized() means working these numbers out again.
    rate.hitCentreX = rate.hitCentreY = 67.5f;
    rate.hitInnerRadius = 39.0f;
    rate.hitOuterRadius = 57.5f;
    rate.hitEarRadius = 67.5f;
    rate.hitGapDegrees = 35.0f;
    // Angles are in radians, clockwise from twelve o'clock: about 210 to 510 degrees, a sweep of
    // 300 that leaves a gap of 60 degrees centred at the bottom. The last argument makes a drag
    // stop at the ends instead of wrapping round.
    rate.setRotaryParameters (3.665191650390625f, 8.901179313659668f, true);

    // 3. The pad knobs, DELAY MULTIPLY, SHAPE and the pans.
    setupRotary (tune, LAFs::SliderLAF::adjust, "vl_q57_tune_s", true);
    setupRotary (padGain, LAFs::SliderLAF::adjust, "vl_q57_triggain_s", true);
    setupRotary (delayMultiply, LAFs::SliderLAF::multiply, "vl_q57_multiply_s", true);
    setupRotary (shape, LAFs::SliderLAF::shape, "vl_q57_lfoshape_s", false);
    setupRotary (panA, LAFs::SliderLAF::delayA, "vl_q57_pana_s", false);
    setupRotary (panB, LAFs::SliderLAF::delayB, "vl_q57_panb_s", false);
    depth.dragScale = 0.4f;
    for (auto* s : { &delayAdjust, &tune, &padGain, &delayMultiply })
        s->dragScale = 0.8f;
    // This is a full turn of 6.283 minus and plus 0.9, so the pointer sweeps 1.8 radians, about
    // 103 degrees, evenly to both sides of twelve o'clock.
    delayMultiply.setRotaryParameters (5.383185386657715f, 7.183185577392578f, true);
    // setupRotary() gave SHAPE its look and attachment; the style, range and double-click reset
    // are then replaced. The reversed range has to come after it, since the attachment installs
    // the parameter's own range.
    shape.setSliderStyle (juce::Slider::LinearVertical);
    shape.setNormalisableRange (reversedShapeRange());
    shape.setDoubleClickReturnValue (false, 0.0);

    // 4. The mix faders.
    setupVFader (inMixIn, LAFs::SliderLAF::mixIn, "vl_q57_inmixin_s", true);
    setupVFader (inMixAux, LAFs::SliderLAF::mixAux, "vl_q57_inmixaux_s", true);
    setupVFader (recircA, LAFs::SliderLAF::mixA, "vl_q57_recirca_s", true);
    setupVFader (recircB, LAFs::SliderLAF::mixB, "vl_q57_recircb_s", true);
    setupVFader (inMixMaster, LAFs::SliderLAF::mixMaster, "vl_q57_inmixmaster_s", true);
    setupVFader (outMixIn, LAFs::SliderLAF::mixIn, "vl_q57_outmixin_s", true);
    setupVFader (outMixAux, LAFs::SliderLAF::mixAux, "vl_q57_outmixaux_s", true);
    setupVFader (outMixA, LAFs::SliderLAF::mixA, "vl_q57_outmixa_s", true);
    setupVFader (outMixB, LAFs::SliderLAF::mixB, "vl_q57_outmixb_s", true);
    setupVFader (outMixMaster, LAFs::SliderLAF::mixMaster, "vl_q57_outmixmaster_s", true);

    // 5. Listening for the coupled moves; the drag flags.
    for (auto* s : std::initializer_list<juce::Slider*> { &outMixA, &outMixB, &recircA, &recircB, &rolloffA, &rolloffB,
                                                          &lowCutA, &lowCutB, &panA, &panB, &delayA, &delayB,
                                                          &inMixMaster, &outMixMaster, &inMixIn, &inMixAux,
                                                          &outMixIn, &outMixAux })
        s->addListener (this);
    for (auto* s : { &pitch, &inMixMaster, &outMixMaster })
        s->fineDragWithAlt = true;
    for (auto* s : { &inMixIn, &inMixAux, &recircA, &recircB, &outMixIn, &outMixAux, &outMixA, &outMixB })
    {
        s->fineDragWithAlt = true;
        s->noKeySwapOnDrag = true;
    }
    for (auto* s : { &rolloffA, &rolloffB, &lowCutA, &lowCutB })
    {
        s->fineDragWithAlt = true;
        s->bandNoKeySwapOnDrag = true;
    }

    // 6. The band sliders; LOW CUT is added after ROLLOFF, so it lies on top.
    setupBand (rolloffA, LAFs::SliderLAF::rolloffA, "vl_q57_rolloffa_s");
    setupBand (rolloffB, LAFs::SliderLAF::rolloffB, "vl_q57_rolloffb_s");
    setupBand (lowCutA, LAFs::SliderLAF::lowCutA, "vl_q57_lowcuta_s");
    setupBand (lowCutB, LAFs::SliderLAF::lowCutB, "vl_q57_lowcutb_s");
    // ROLLOFF and LOW CUT of a channel are laid out on the same rectangle, and the two sliders of
    // a pair point at each other. The links have to stay mutual and within one channel.
    rolloffA.partner = &lowCutA;
    lowCutA.partner = &rolloffA;
    rolloffB.partner = &lowCutB;
    lowCutB.partner = &rolloffB;
    lowCutA.isLowCut = lowCutB.isLowCut = true;

    // 7. PITCH.
    {
        auto& look = *sliderLafs.emplace_back (std::make_unique<LAFs::SliderLAF> (LAFs::SliderLAF::pitch, false));
        pitch.setSliderStyle (juce::Slider::LinearVertical);
        pitch.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        pitch.setLookAndFeel (&look);
        addAndMakeVisible (pitch);
        if (tree.getParameter ("vl_q57_pitch_s") != nullptr)
            sliderAttachments.push_back (std::make_unique<SA> (tree, "vl_q57_pitch_s", pitch));
        pitch.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys());
        controlIds.push_back ({ &pitch, "vl_q57_pitch_s" });
    }

    // 8. Keys and switches.
    setupButton (delaySync, delaySyncLaf, "vl_q57_delaysync_b");
    setupButton (vcoSync, vcoSyncLaf, "vl_q57_lfosync_b");
    setupButton (phaseIn, phaseInLaf, "vl_q57_phasein_b");
    setupButton (phaseDelayA, phaseDelayALaf, "vl_q57_phasea_b");
    setupButton (phaseDelayB, phaseDelayBLaf, "vl_q57_phaseb_b");
    setupButton (repeatHold, repeatHoldLaf, "vl_q57_hold_b");
    setupButton (mute, muteLaf, "vl_q57_mute_b");
    setupButton (muteA, muteALaf, "vl_q57_muteouta_b");
    setupButton (muteB, muteBLaf, "vl_q57_muteoutb_b");
    muteA.addListener (this);
    muteB.addListener (this);
    setupButton (delayBypass, delayBypassLaf, "vl_q57_delaybypass_b");
    setupButton (sidechain, sidechainLaf, "vl_q57_sidechain_b");
    setupButton (power, powerLaf, "vl_q57_bypass_b");
    setupButton (infoDump, infoDumpLaf, "vl_q57_infodump_b");
    // setupButton() made it visible. While hidden it keeps its attachment and its place in
    // controlIds, and resized() gives it no bounds.
    infoDump.setVisible (false);
    setupButton (snapMode, snapModeLaf, "vl_q57_snapmode_b");
    setupButton (fx, fxLaf, "vl_q57_trigsend_b");
    setupButton (reverse, reverseLaf, "vl_q57_reverse_b");
    setupButton (ram, ramLaf, "vl_q57_ram_s");
    setupButton (emulation, emulationLaf, "vl_q57_emulation_s");
    setupButton (inGain, inGainLaf, "vl_q57_ingain_b");
    setupButton (auxGain, auxGainLaf, "vl_q57_auxgain_b");
    setupButton (echoOut, echoOutLaf, "vl_q57_outputs_s");

    // 9. Gear.
    gear.setLookAndFeel (&gearLaf);
    gear.setClickingTogglesState (false);
    gear.onClick = [this] {
        if (onMenuButton != nullptr)
            onMenuButton();
    };
    addAndMakeVisible (gear);

    // 10. Help lines; the SHAPE press recorder.
    registerHelpEntries();
    shape.addMouseListener (&shapePress, false);

    // 11. Value labels.
    setShowValues (showValues);

    // 12. Double-click values, none with a modifier (Alt-click never resets).
    const std::pair<juce::Slider*, double> resets[] = {
        { &delayAdjust, 0.0 },
        { &tune, 0.0 },
        { &padGain, 0.0 },
        { &panA, -1.0 },
        { &panB, 1.0 },
        { &outMixIn, 0.593 },
        { &outMixAux, 0.593 },
        { &outMixA, 0.8 },
        { &outMixB, 0.8 },
        { &outMixMaster, 1.0 },
        { &inMixIn, 0.75 },
        { &inMixAux, 0.0 },
        { &inMixMaster, 0.75 },
        { &recircA, 0.0 },
        { &recircB, 0.0 },
    };
    // These replace the parameter defaults that setupSlider() took from the attachments: OUT MIX A
    // goes back to 0.8 and PAN A to -1, whatever the parameter's default is. Sliders missing from
    // the table, DELAY A and RATE for example, keep the parameter default.
    for (const auto& [slider, value] : resets)
        slider->setDoubleClickReturnValue (true, value, juce::ModifierKeys());

    // 13. PITCH in whole semitones while SNAP MODE is on.
    if (auto* snap = tree.getParameter ("vl_q57_snapmode_b"))
        snapModeWatch = std::make_unique<juce::ParameterAttachment> (
            *snap, [this] (float v) { setPitchInterval (pitch, v > 0.5f); }, nullptr);
    // A ParameterAttachment reports changes and sends no first value unless asked, so the starting
    // state is applied by hand from the processor's mirror.
    setPitchInterval (pitch, processor.getMirrors().snapMode.get() > 0.5f);

    // 14. DELAY A and B read in ms or note values, scaled by RAM.
    const auto relabelDelays = [this] (float) {
        // A change of either switch need not move the slider's value, in which case nothing else
        // would refresh its text. The float argument is ignored, which lets one lambda serve both
        // watches.
        delayA.updateText();
        delayB.updateText();
        delayA.repaint();
        delayB.repaint();
    };
    if (auto* sync = tree.getParameter ("vl_q57_delaysync_b"))
        delaySyncWatch = std::make_unique<juce::ParameterAttachment> (*sync, relabelDelays, nullptr);
    if (auto* ramParameter = tree.getParameter ("vl_q57_ram_s"))
        ramWatch = std::make_unique<juce::ParameterAttachment> (*ramParameter, relabelDelays, nullptr);

    // 15. Grid, chart, scale labels, readouts and lamps.
    addAndMakeVisible (algorithmTable);
    addAndMakeVisible (algorithmChart);
    controlIds.push_back ({ &algorithmTable, "vl_q57_algo_s" });
    for (auto* label : { &scaleAdjustFast, &scaleAdjustCal, &scaleAdjustSlow, &scaleRateLow, &scaleRateHigh,
                         &scaleMultiply1, &scaleMultiply2, &scaleMultiply4, &scaleMultiply8 })
        addAndMakeVisible (label);
    for (auto* readout : std::initializer_list<juce::Component*> { &ledDisplay, &trimScrubber, &strobe, &triggerPad,
                                                                   &headroomLeds, &overloadLed, &recircZones, &scLed })
        addAndMakeVisible (readout);
    // The zones overlap both faders: they span 1063 to 1139 across, while RECIRC A ends at 1092
    // and RECIRC B starts at 1084. At the back they cover neither.
    recircZones.toBack();
    for (auto* lamp : { &repeatHoldLamp, &muteLamp, &reverseLamp, &delaySyncLamp, &vcoSyncLamp })
        addAndMakeVisible (lamp);

    // 16. Hooks: the loop display's messages and the grid menus of REPEAT HOLD and MUTE.
    trimScrubber.onMessage = [this] (const juce::String& text) { toast.show (text, *this); };
    repeatHold.onRightClick = [this] { openGridMenuForControl ("vl_q57_glhold_b", nullptr, "vl_q57_hold_b"); };
    mute.onRightClick = [this] { openGridMenuForControl ("vl_q57_glmute_b", nullptr, "vl_q57_mute_b"); };

    // 17. MIDI LEARN.
    midiLearn.setClickingTogglesState (true);
    midiLearn.setLookAndFeel (&midiLearnLaf);
    addAndMakeVisible (midiLearn);
    // Learn mode is kept in the processor, so a panel built while it is on has to show it. No
    // notification is sent, since this is a read and not a click.
    midiLearn.setToggleState (processor.midiLearn.learnModeOn.load(), juce::dontSendNotification);
    midiLearn.onClick = [this] { toggleMidiLearn(); };

    // 18. - 20. MIDI learn, value chips.
    buildMidiLearnRegistry();
    const std::tuple<MappableSlider*, const char*, juce::Rectangle<int>> chips[] = {
        { &depth, "vl_q57_lfodepth_s", { 730, 610, 78, 26 } },
        { &panA, "vl_q57_pana_s", { 1746, 244, 80, 26 } },
        { &panB, "vl_q57_panb_s", { 1814, 244, 80, 26 } },
        { &rolloffA, "vl_q57_rolloffa_s", { 1336, 290, 112, 26 } },
        { &rolloffB, "vl_q57_rolloffb_s", { 1336, 400, 112, 26 } },
        { &lowCutA, "vl_q57_lowcuta_s", { 1336, 290, 112, 26 } },
        { &lowCutB, "vl_q57_lowcutb_s", { 1336, 400, 112, 26 } },
        { &pitch, "vl_q57_pitch_s", { 98, 495, 130, 26 } },
    };
    // One chip component serves these eight sliders; each carries its own parameter id and the
    // place where the chip is to appear. ROLLOFF and LOW CUT of a channel share a place, as they
    // share their bounds. The chip is added hidden below.
    for (const auto& [slider, id, bounds] : chips)
    {
        slider->valueChip = &valueChip;
        slider->paramId = id;
        slider->chipBounds = bounds;
    }
    addChildComponent (valueChip);

    // 21. Artwork.
    loadArtwork();

    // 22. Every press on a slider may cancel the neutral preview.
    for (auto* s : allSliders())
        if (auto* mappable = dynamic_cast<MappableSlider*> (s))
            mappable->onAnyMouseDown = [this] (const juce::MouseEvent& e) { cancelNeutralOverride (e); };

    // 23. The tick, for the face and every readout.
    startTimerHz (tickHz);
}

Q57Panel::~Q57Panel()
{
    // The timer stops first so that no tick runs against a panel being taken down.
    stopTimer();
    // The processor outlives the panel, so a mask left set there would have no panel to clear it.
    processor.NeutralOverrideMask.exchange (0);
    shape.removeMouseListener (&shapePress);
    closeOpenCouplings();
    for (auto* s : std::initializer_list<juce::Slider*> { &outMixA, &outMixB, &recircA, &recircB, &rolloffA, &rolloffB,
                                                          &lowCutA, &lowCutB, &panA, &panB, &delayA, &delayB,
                                                          &inMixMaster, &outMixMaster, &inMixIn, &inMixAux,
                                                          &outMixIn, &outMixAux })
        s->removeListener (this);
    // JUCE requires that a look-and-feel is not deleted while a component still uses it. With the
    // pointers cleared here, the order in which sliders, keys and looks are destroyed as members
    // does not matter.
    for (auto* s : allSliders())
        s->setLookAndFeel (nullptr);
    for (auto* b : allButtons())
        b->setLookAndFeel (nullptr);
}

// The destructor, resized() and the constructor's preview hook walk this list. A slider left out
// would keep a pointer to its look during destruction, would not be prepared at layout, and its
// Ctrl+Alt press would not cancel the neutral preview.
std::vector<juce::Slider*> Q57Panel::allSliders()
{
    return { &delayA, &delayB, &delayAdjust, &depth, &rate, &tune, &padGain, &delayMultiply, &shape,
             &pitch, &inMixIn, &inMixAux, &recircA, &recircB, &inMixMaster, &outMixIn, &outMixAux, &outMixA,
             &outMixB, &outMixMaster, &panA, &panB, &rolloffA, &rolloffB, &lowCutA, &lowCutB };
}

std::vector<juce::Button*> Q57Panel::allButtons()
{
    return { &delaySync, &vcoSync, &phaseIn, &phaseDelayA, &phaseDelayB, &repeatHold, &mute, &muteA,
             &muteB, &delayBypass, &sidechain, &snapMode, &fx, &ram, &emulation, &reverse,
             &power, &inGain, &auxGain, &echoOut, &infoDump, &gear, &midiLearn };
}

//==============================================================================
void Q57Panel::setupSlider (juce::Slider& s, juce::Slider::SliderStyle style, LAFs::SliderLAF::SliderTypes type,
                            const juce::String& id, bool showValue, bool valueLabel)
{
    // The entry is recorded even if the tree has no such parameter; the slider is then shown
    // without an attachment. The look is handed to the slider as a raw pointer and stored in
    // sliderLafs at the end; moving the unique_ptr does not move the look, so the pointers taken
    // before stay good.
    controlIds.push_back ({ &s, id });
    auto look = std::make_unique<LAFs::SliderLAF> (type, false);
    s.setSliderStyle (style);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    if (valueLabel)
    {
        // The knob area keeps its frame size and the faders their travel:
        // the value label gets a row of its own under the control.
        look->reserveValueRow = showValue;
        look->setShowValue (showValue);
    }
    s.setLookAndFeel (look.get());
    addAndMakeVisible (s);

    auto& tree = processor.getParameterTree();
    if (tree.getParameter (id) != nullptr)
    {
        sliderAttachments.push_back (std::make_unique<SA> (tree, id, s));
        // The attachment's own reset also answers a single Alt-click by default. Setting it again
        // with the same value and no modifier keeps the double-click and drops the Alt-click.
        s.setDoubleClickReturnValue (true, s.getDoubleClickReturnValue(), juce::ModifierKeys());
    }
    if (valueLabel && showValue)
        showValueLafs.push_back (look.get());
    sliderLafs.push_back (std::move (look));
}

void Q57Panel::setupRotary (juce::Slider& s, LAFs::SliderLAF::SliderTypes type, const juce::String& id, bool showValue)
{
    setupSlider (s, juce::Slider::RotaryHorizontalVerticalDrag, type, id, showValue, true);
}

void Q57Panel::setupVFader (juce::Slider& s, LAFs::SliderLAF::SliderTypes type, const juce::String& id, bool showValue)
{
    setupSlider (s, juce::Slider::LinearVertical, type, id, showValue, true);
}

void Q57Panel::setupBand (juce::Slider& s, LAFs::SliderLAF::SliderTypes type, const juce::String& id)
{
    setupSlider (s, juce::Slider::LinearHorizontal, type, id, false, false);
}

// A key takes one of two routes. An ordinary key gets a ButtonAttachment, which carries changes
// both ways. A momentary key reads the processor's state once here, sends clicks through
// setParameterFromUI() and is refreshed from its mirror by tickFace(); it returns before the
// attachment, as two writers would otherwise act on one click.
void Q57Panel::setupButton (juce::ToggleButton& b, LAFs::ButtonLAF& laf, const juce::String& id)
{
    controlIds.push_back ({ &b, id });
    b.setLookAndFeel (&laf);
    addAndMakeVisible (b);

    if (isMomentaryId (id))
    {
        b.setClickingTogglesState (true);
        b.setToggleState (processor.getMomentaryState (id), juce::dontSendNotification);
        b.onClick = [this, &b, id] { processor.setParameterFromUI (id, b.getToggleState()); };
        momentaryButtons.push_back ({ &b, id, processor.getMomentaryMirror (id) });
        return;
    }
    auto& tree = processor.getParameterTree();
    if (tree.getParameter (id) != nullptr)
        buttonAttachments.push_back (std::make_unique<BA> (tree, id, b));
}

//==============================================================================
void Q57Panel::registerHelpEntries()
{
    q57panel::registerPanelHelpLines (*this);
}

void Q57Panel::addHelpLine (juce::Component* control, std::function<juce::String()> provider)
{
    helpEntries.push_back ({ control, std::move (provider) });
    // The entries move when the list grows: the last provider is compared
    // by position, so forget it.
    lastHelpProvider = nullptr;
}

void Q57Panel::setShowValues (bool on)
{
    showValues = on;
    for (auto* look : showValueLafs)
        look->setShowValue (on);
    if (valueChip.showValues && ! on)
        valueChip.hideNow();
    valueChip.showValues = on;
}

bool Q57Panel::learnModeOn() const
{
    return processor.midiLearn.learnModeOn.load();
}

void Q57Panel::armForLearning (int index)
{
    processor.midiLearn.arm (index);
    repaint();
}

// Offers to drop a control's mapping and returns true when it asked the host for the menu. It
// returns false for an unmapped parameter, a null control or a panel without a host. The menu is
// placed at the control's lower left corner, 0 across and its height down.
bool Q57Panel::showMidiForgetMenu (int index, juce::Component* control)
{
    const auto text = midiMappingText (index);
    auto* host = PanelHost::of (this);
    if (text.isEmpty() || control == nullptr || host == nullptr)
        return false;
    InlineMenu::Page page;
    page.push_back (q57panel::menuRow (1, "MIDI Forget (" + text + ")", true, false, "midi_forget"));
    // The answer may come after the panel has been closed, so the callback holds a SafePointer
    // rather than this.
    juce::Component::SafePointer<Q57Panel> self (this);
    host->openSimpleInlineMenu (control, { 0, control->getHeight() }, std::move (page), [self, index] (int id) {
        if (self == nullptr || id != 1)
            return;
        self->processor.midiLearn.forget (index);
        self->processor.midiLearn.syncIfDirty();
        self->repaint();
    });
    return true;
}

void Q57Panel::openGridMenuForControl (const juce::String& lockId, std::function<void()> afterChange,
                                       const juce::String& midiParameterId)
{
    const int index = midiParameterId.isEmpty() ? -1 : processor.midiLearn.indexOf (midiParameterId);
    juce::Component* anchor = lockId == "vl_q57_glhold_b"   ? static_cast<juce::Component*> (&repeatHold)
                              : lockId == "vl_q57_glmute_b" ? static_cast<juce::Component*> (&mute)
                                                            : this;
    q57panel::showGridMenuFor (processor, anchor, lockId, std::move (afterChange), index);
}

// Can be run again: the entry list starts empty and the pad is added to controlIds once. Ids that
// MIDI learn does not know give a negative index and are skipped, so those controls get no hooks
// and no learn frame. The index is copied into the lambdas, so they do not depend on the entry
// list staying in place.
void Q57Panel::buildMidiLearnRegistry()
{
    midiLearnEntries.clear();
    const bool hasPad = std::any_of (controlIds.begin(), controlIds.end(),
                                     [this] (const ControlIdEntry& e) { return e.control == &triggerPad; });
    if (! hasPad)
        controlIds.push_back ({ &triggerPad, "vl_q57_triggerfire_b" });

    auto& learn = processor.midiLearn;
    for (const auto& entry : controlIds)
    {
        const int idx = learn.indexOf (entry.parameterId);
        if (idx < 0 || entry.control == nullptr)
            continue;
        midiLearnEntries.push_back ({ entry.control, idx });
        const auto inLearnMode = [this] { return learnModeOn(); };
        const auto arm = [this, idx] { armForLearning (idx); };
        if (auto* slider = dynamic_cast<MappableSlider*> (entry.control))
        {
            slider->isLearnMode = inLearnMode;
            slider->onLearnClick = arm;
            slider->onContextClick = [this, idx, slider] { return showMidiForgetMenu (idx, slider); };
        }
        else if (auto* button = dynamic_cast<RightClickButton*> (entry.control))
        {
            button->isLearnMode = inLearnMode;
            button->onLearnClick = arm;
            // REPEAT HOLD and MUTE have a right-click already, set in step 16, that opens the grid
            // menu and passes it the MIDI index, so they get no separate forget menu.
            if (button != &repeatHold && button != &mute)
                button->onContextClick = [this, idx, button] (const juce::MouseEvent&) {
                    return showMidiForgetMenu (idx, button);
                };
        }
        else if (auto* pad = dynamic_cast<TriggerPad*> (entry.control))
        {
            pad->isLearnMode = inLearnMode;
            pad->onLearnClick = arm;
            pad->midiMappingText = [this, idx] { return midiMappingText (idx); };
            pad->onMidiForget = [this, idx] {
                processor.midiLearn.forget (idx);
                processor.midiLearn.syncIfDirty();
                triggerPad.repaint();
            };
        }
    }
}

// Joins what is mapped: CC 20 alone gives "CC 20", with a note as well it gives "CC 20, Note " and
// the note's name, and a pitch parameter shows the plus-minus 12 range after its note in place of
// the word Note. A negative number from either lookup means no mapping. An empty result is the
// test for unmapped in showMidiForgetMenu() and hasOptionsMenu().
juce::String Q57Panel::midiMappingText (int index) const
{
    auto& learn = processor.midiLearn;
    juce::StringArray parts;
    if (const int cc = learn.ccForParam (index); cc >= 0)
        parts.add ("CC " + juce::String (cc));
    if (const int note = learn.noteForParam (index); note >= 0)
    {
        if (learn.isPitchParam (index))
            parts.add (MidiLearnManager::noteName (note) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb1")) + "12");
        else
            parts.add ("Note " + MidiLearnManager::noteName (note));
    }
    return parts.joinIntoString (", ");
}

// Decides whether updateHelpLine() adds the right-click hint. Four controls have a menu whatever
// their mapping; the others have one just for forgetting a mapping, so they count while the
// mapping text is not empty.
bool Q57Panel::hasOptionsMenu (juce::Component* c) const
{
    if (c == nullptr)
        return false;
    if (c == &repeatHold || c == &mute || c == &trimScrubber || c == &triggerPad)
        return true;
    for (const auto& entry : midiLearnEntries)
        if (entry.control == c)
            return midiMappingText (entry.index).isNotEmpty();
    return false;
}

// The position in this table is the bit number in the mask: IN MIX IN is bit 0, PITCH is bit 11
// and so has the value 2048, and RECIRC B is bit 20. The processor receives the same mask through
// writeMask(), so the order is a contract between the two. Numbers out of range give null.
juce::Component* Q57Panel::controlForNeutralBit (int bit)
{
    juce::Component* const table[neutralBitCount] = {
        &inMixIn,
        &inMixAux,
        &inMixMaster,
        &outMixIn,
        &outMixAux,
        &outMixA,
        &outMixB,
        &outMixMaster,
        &panA,
        &panB,
        &tune,
        &pitch,
        &delayAdjust,
        &rate,
        &depth,
        &rolloffA,
        &rolloffB,
        &lowCutA,
        &lowCutB,
        &recircA,
        &recircB,
    };
    return bit >= 0 && bit < neutralBitCount ? table[bit] : nullptr;
}

LAFs::SliderLAF* Q57Panel::findSliderLAF (juce::Component* c)
{
    return c != nullptr ? dynamic_cast<LAFs::SliderLAF*> (&c->getLookAndFeel()) : nullptr;
}

//==============================================================================
namespace
{
// The knob strips alone are about nine megapixels: decoding them took most
// of an editor's first paint (well over 250 ms). Holding a reference to each
// decoded image keeps it in the framework's image cache, which is keyed by
// the embedded data's address, so the looks' own loading finds it there:
// every artwork image is decoded once per process, like the background.
void keepArtworkDecoded()
{
    static const std::vector<juce::Image> kept = [] {
        std::vector<juce::Image> images;
        for (const char* name :
             { "Q57_knob_BIG_R_png", "Q57_knob_BIG_Y_png", "Q57_knob_MED_png", "Q57_knob_DBL_btm_png",
               "Q57_knob_DBL_top_png", "Q57_knob_SML_B_png", "Q57_knob_SML_R_png", "Q57_knob_SML_Y_png",
               "Q57_knob_BIG_B_png", "Q57_slider_V_G_png", "Q57_slider_V_W_png", "Q57_slider_V_R_png",
               "Q57_slider_V_Y_png", "Q57_slider_V_B_png", "Q57_slider_SP1K2_png", "Q57_slider_H_R_png",
               "Q57_slider_H_Y_png", "Q57_button_png", "Q57_button_PWR_png", "Q57_button_M_png",
               "Q57_switch_B_png", "Q57_switch_G_png", "Q57_switch_Y_png", "Q57_switch_R_png",
               "Q57_LED_png" })
        {
            int size = 0;
            if (const char* data = EmbeddedAssets::lookup (name, size))
                images.push_back (juce::ImageCache::getFromMemory (data, size));
        }
        return images;
    }();
    juce::ignoreUnused (kept);
}
} // namespace

void Q57Panel::loadArtwork()
{
    backgroundImage = sharedBackground();
    keepArtworkDecoded();

    using LAFs::KnobArt;
    const std::pair<juce::Slider*, KnobArt> knobs[] = {
        { &delayA, KnobArt::delayA },
        { &delayB, KnobArt::delayB },
        { &delayAdjust, KnobArt::delayAdjust },
        { &rate, KnobArt::rate },
        { &depth, KnobArt::depth },
        { &padGain, KnobArt::padGain },
        { &tune, KnobArt::tune },
        { &panA, KnobArt::panA },
        { &panB, KnobArt::panB },
        { &delayMultiply, KnobArt::delayMultiply },
    };
    for (const auto& [slider, art] : knobs)
        if (auto* look = findSliderLAF (slider))
            LAFs::loadKnobArtwork (*look, art);

    for (auto* s : std::initializer_list<juce::Slider*> { &inMixIn, &inMixAux, &recircA, &recircB, &inMixMaster, &shape,
                                                          &pitch, &rolloffA, &rolloffB, &lowCutA, &lowCutB })
        if (auto* look = findSliderLAF (s))
            LAFs::loadCapArtwork (*look, false);
    for (auto* s : { &outMixIn, &outMixAux, &outMixA, &outMixB, &outMixMaster })
        if (auto* look = findSliderLAF (s))
            LAFs::loadCapArtwork (*look, true);

    using LAFs::KeyArt;
    const std::tuple<RightClickButton*, LAFs::ButtonLAF*, KeyArt> keys[] = {
        { &repeatHold, &repeatHoldLaf, KeyArt::roundKey },
        { &mute, &muteLaf, KeyArt::roundKey },
        { &reverse, &reverseLaf, KeyArt::roundKey },
        { &delaySync, &delaySyncLaf, KeyArt::roundKey },
        { &vcoSync, &vcoSyncLaf, KeyArt::roundKey },
        { &power, &powerLaf, KeyArt::power },
        { &muteA, &muteALaf, KeyArt::muteOut },
        { &muteB, &muteBLaf, KeyArt::muteOut },
        { &fx, &fxLaf, KeyArt::triggerSend },
        { &snapMode, &snapModeLaf, KeyArt::snapMode },
        { &phaseIn, &phaseInLaf, KeyArt::phaseIn },
        { &phaseDelayA, &phaseDelayALaf, KeyArt::phaseDelayA },
        { &phaseDelayB, &phaseDelayBLaf, KeyArt::phaseDelayB },
        { &delayBypass, &delayBypassLaf, KeyArt::delayBypass },
        { &echoOut, &echoOutLaf, KeyArt::echoOut },
    };
    // The loader also returns the key's hit area, so that area goes with the artwork. Keys missing
    // from the table, RAM and EMULATION for example, keep the hitArea they were made with.
    for (const auto& [button, look, art] : keys)
        button->hitArea = LAFs::loadKeyArtwork (*look, art);
}

void Q57Panel::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);
    else
        g.fillAll (juce::Colour (0xff202020));

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (panelFont (17.5f));
    // These captions end just left of their switches: 850 + 136 = 986 against the gain key at 997,
    // 1331 against 1345, and 1696 against 1705. They are painted, not children, so they have to be
    // moved here when the switches move in resized().
    g.drawText ("GAIN 20dB", juce::Rectangle<int> (850, 21, 136, 28), juce::Justification::centredRight, true);
    g.drawText ("EMULATION", juce::Rectangle<int> (1180, 21, 151, 28), juce::Justification::centredRight, true);
    g.drawText ("RAM", juce::Rectangle<int> (1600, 21, 96, 28), juce::Justification::centredRight, true);
}

void Q57Panel::resized()
{
    // Fixed rectangles in panel coordinates; the panel's own size is not read, so any other scale
    // has to be applied from outside. Some overlap and rely on the stacking set in the
    // constructor: DEPTH lies inside RATE, and LOW CUT has the same bounds as ROLLOFF.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &inGain, { 997, 16, 52, 36 } },
        { &auxGain, { 1062, 16, 52, 36 } },
        { &emulation, { 1345, 16, 250, 36 } },
        { &ram, { 1705, 16, 207, 36 } },
        { &sidechain, { 2051, 14, 84, 41 } },
        { &scLed, { 2104, 24, 21, 21 } },
        { &midiLearn, { 2152, 11, 48, 48 } },
        { &gear, { 2214, 11, 48, 48 } },
        { &power, { 58, 81, 140, 122 } },
        { &repeatHold, { 444, 189, 78, 72 } },
        { &mute, { 525, 189, 78, 72 } },
        { &repeatHoldLamp, { 466, 94, 62, 62 } },
        { &muteLamp, { 547, 94, 62, 62 } },
        { &ledDisplay, { 690, 112, 740, 88 } },
        { &trimScrubber, { 649, 185, 917, 56 } },
        { &algorithmTable, { 1573, 109, 332, 158 } },
        { &algorithmChart, { 1939, 104, 219, 140 } },
        { &reverse, { 67, 268, 78, 72 } },
        { &reverseLamp, { 175, 262, 62, 62 } },
        { &strobe, { 274, 278, 42, 42 } },
        { &pitch, { 55, 297, 164, 295 } },
        { &fx, { 220, 346, 120, 80 } },
        { &snapMode, { 220, 440, 120, 80 } },
        { &triggerPad, { 59, 512, 161, 146 } },
        { &padGain, { 240, 541, 45, 71 } },
        { &tune, { 304, 541, 45, 71 } },
        { &delaySync, { 395, 268, 78, 72 } },
        { &delaySyncLamp, { 513, 262, 62, 62 } },
        { &delayA, { 438, 330, 124, 151 } },
        { &delayB, { 438, 480, 124, 151 } },
        { &vcoSync, { 663, 268, 78, 72 } },
        { &vcoSyncLamp, { 780, 262, 62, 62 } },
        { &shape, { 626, 303, 76, 246 } },
        { &delayAdjust, { 723, 345, 87, 114 } },
        { &rate, { 702, 485, 135, 161 } },
        { &depth, { 730, 513, 78, 78 } },
        { &scaleAdjustFast, { 697, 425, 46, 24 } },
        { &scaleAdjustCal, { 732, 317, 70, 24 } },
        { &scaleAdjustSlow, { 792, 425, 40, 24 } },
        { &scaleRateLow, { 690, 609, 56, 24 } },
        { &scaleRateHigh, { 802, 609, 56, 24 } },
        { &inMixIn, { 882, 312, 76, 251 } },
        { &inMixAux, { 949, 312, 76, 251 } },
        { &recircA, { 1016, 312, 76, 251 } },
        { &recircB, { 1084, 312, 76, 251 } },
        { &inMixMaster, { 1150, 312, 76, 251 } },
        { &recircZones, { 1063, 344, 76, 146 } },
        { &headroomLeds, { 1236, 305, 62, 293 } },
        { &rolloffA, { 1322, 296, 246, 78 } },
        { &lowCutA, { 1322, 296, 246, 78 } },
        { &rolloffB, { 1322, 364, 246, 78 } },
        { &lowCutB, { 1322, 364, 246, 78 } },
        { &delayMultiply, { 1401, 450, 105, 149 } },
        { &scaleMultiply1, { 1366, 432, 36, 24 } },
        { &scaleMultiply2, { 1404, 407, 36, 24 } },
        { &scaleMultiply4, { 1468, 407, 36, 24 } },
        { &scaleMultiply8, { 1508, 432, 36, 24 } },
        { &outMixIn, { 1601, 312, 76, 251 } },
        { &outMixAux, { 1668, 312, 76, 251 } },
        { &outMixA, { 1735, 312, 76, 251 } },
        { &outMixB, { 1803, 312, 76, 251 } },
        { &outMixMaster, { 1869, 312, 76, 251 } },
        { &panA, { 1763, 272, 45, 45 } },
        { &panB, { 1831, 272, 45, 45 } },
        { &muteA, { 1740, 535, 81, 78 } },
        { &muteB, { 1807, 535, 81, 78 } },
        { &overloadLed, { 1994, 262, 62, 62 } },
        { &phaseIn, { 1950, 345, 120, 80 } },
        { &phaseDelayA, { 1950, 399, 120, 80 } },
        { &phaseDelayB, { 1950, 453, 120, 80 } },
        { &delayBypass, { 1950, 508, 120, 80 } },
        { &echoOut, { 1950, 563, 120, 80 } },
    };
    for (const auto& [child, bounds] : layout)
        child->setBounds (bounds);

    // The looks set their sliders up now that they have their sizes: left to
    // the first paint, each would lay its slider out again on screen.
    for (auto* s : allSliders())
        if (auto* look = findSliderLAF (s))
            look->prepare (*s);
}

//==============================================================================
void Q57Panel::buttonClicked (juce::Button* b)
{
    // Shift makes the other MUTE key take the clicked one's new state. The synchronous
    // notification updates that key's parameter and calls this method again, but by then both
    // states agree and setToggleState() does nothing: Shift-click on A turns B on, the call for B
    // finds A on already, and it ends there.
    if (! juce::ModifierKeys::getCurrentModifiers().isShiftDown())
        return;
    if (b == &muteA)
        muteB.setToggleState (muteA.getToggleState(), juce::sendNotificationSync);
    else if (b == &muteB)
        muteA.setToggleState (muteB.getToggleState(), juce::sendNotificationSync);
}

void Q57Panel::sliderValueChanged (juce::Slider* s) { couplings.valueChanged (s); }
void Q57Panel::sliderDragStarted (juce::Slider* s) { couplings.dragStarted (s, juce::ModifierKeys::getCurrentModifiers()); }
void Q57Panel::sliderDragEnded (juce::Slider* s) { couplings.dragEnded (s); }

void Q57Panel::endBandDrag() { couplings.endBandDrag(); }
void Q57Panel::endGroupDrag() { couplings.endGroupDrag(); }
void Q57Panel::closeOpenCouplings() { couplings.closeAll(); }

// The key flips itself before onClick runs, so its toggle state is the mode wanted. Leaving learn
// mode also disarms the control that was waiting for a message. The flag is set before the
// callback, so a listener that reads the processor sees the new mode, and the repaint shows or
// removes the learn frames.
void Q57Panel::toggleMidiLearn()
{
    const bool on = midiLearn.getToggleState();
    processor.midiLearn.learnModeOn.exchange (on);
    if (! on)
    {
        processor.midiLearn.disarm();
        processor.midiLearn.syncIfDirty();
    }
    if (onMidiLearnToggled != nullptr)
        onMidiLearnToggled (on);
    repaint();
}

//==============================================================================
void Q57Panel::timerCallback()
{
    // A tick delivered on another thread is dropped, not queued; the next one on the right thread
    // reads the state as it is then.
    if (! uiThread.isCurrent())
        return;
    tickFace();
    tickReadouts();
}

void Q57Panel::tickReadouts()
{
    // Each readout does nothing while the widgets are paused, except that the
    // pad still lets go of a press whose time is up.
    triggerPad.timerCallback();
    strobe.panelTick();
    if (meterBeats.take())
    {
        headroomLeds.timerCallback();
        overloadLed.timerCallback();
        recircZones.timerCallback();
    }
    if (scLedBeats.take())
        scLed.timerCallback();
    if (displayBeats.take())
        ledDisplay.timerCallback();
    if (loopBeats.take())
        trimScrubber.timerCallback();
}

void Q57Panel::tickFace()
{
    if (widgetsPaused)
        return;

    // POWER's look can draw a host bypass, but the host's bypass is POWER's
    // own parameter here: the processor keeps no separate flag, so there is
    // nothing to hand the look.

    for (const auto& entry : momentaryButtons)
    {
        // The mirror is copied into the key without a notification, because a click here would
        // send the value back to the processor as if the user had set it. This loop runs before
        // the lamps below, which follow the keys' toggle state, so key and lamp change in the same
        // tick.
        const bool s = entry.state != nullptr && entry.state->get() > 0.5f;
        if (entry.button->getToggleState() != s)
            entry.button->setToggleState (s, juce::dontSendNotification);
    }

    updateHelpLine();

    // If a coupled move is still open when no pointer is dragging, it is closed here.
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
        closeOpenCouplings();

    // PAN on a mono first output.
    const int mono = processor.getBusCount (false) > 0 ? (processor.getChannelCountOfBus (false, 0) <= 1 ? 1 : 0) : 1;
    // 0 is a first output of two or more channels, 1 is one of at most one channel or no output
    // bus at all. The pans are touched when this changes, not on each tick; in mono they are
    // disabled and drawn at 0.35 opacity.
    if (mono != panMonoState)
    {
        panMonoState = mono;
        for (auto* pan : { &panA, &panB })
        {
            pan->setEnabled (mono == 0);
            pan->setAlpha (mono != 0 ? 0.35f : 1.0f);
        }
    }

    for (auto* lamp : { &repeatHoldLamp, &muteLamp, &reverseLamp, &delaySyncLamp, &vcoSyncLamp })
        if (const bool on = lamp->button.getToggleState(); lamp->lit != on)
        {
            lamp->lit = on;
            lamp->repaint();
        }

    // The chart glows only while audio runs.
    const auto& mirrors = processor.getMirrors();
    if (q57panel::panelIsIdle (processor, juce::Time::getMillisecondCounter()))
        algorithmChart.setLevels (0.0f, 0.0f);
    else
        algorithmChart.setLevels (processor.engine.meters().levelA.load(), processor.engine.meters().levelB.load());

    // True while DELAY BYPASS is on and the setting that keeps the repeats running is off. Both
    // are read each tick because either can change alone.
    const bool clears = mirrors.delayBypass.get() > 0.5f && processor.bypassKeepRunning.get() <= 0.5f;
    if (clears != delayBypassLaf.clearsRepeats)
    {
        delayBypassLaf.clearsRepeats = clears;
        delayBypass.repaint();
    }

    const int echo = processor.echoBusActive.load() == 1 ? 1 : 0;
    const int separate = mirrors.outputs.get() > 0.5f ? 1 : 0;
    if (echo != echoActiveState || separate != outputsSeparateState)
    {
        echoActiveState = echo;
        outputsSeparateState = separate;
        echoOutLaf.echoBusOff = echo == 0;
        // The switch stays usable while it is set to separate, even with the echo bus off, so the
        // user can still switch back. With echo = 0 and separate = 1 it is enabled at full
        // opacity; with both 0 it is disabled and drawn at 0.4.
        const bool enabled = echo != 0 || separate != 0;
        echoOut.setEnabled (enabled);
        echoOutLaf.imageOpacity = enabled ? 1.0f : 0.4f;
        echoOut.repaint();
    }

    runNeutralPreview();
}

// The panel's copy and the processor's copy of the mask change together here, so the veils drawn
// match what the processor was told. Callers compare first, as each call stores and repaints the
// whole panel.
void Q57Panel::writeMask (int32_t n)
{
    mask = n;
    processor.NeutralOverrideMask.exchange ((uint32_t) n);
    repaint();
}

void Q57Panel::runNeutralPreview()
{
    // Reading the keys as they are now asks the X server. With nothing
    // neutralised, no latch and the pointer away from the panel, the step
    // comes to the same whatever the keys, so it asks nothing.
    if (mask == 0 && ! latch && ! isMouseOver (true))
    {
        hoverIndex = -1;
        return;
    }
    const auto m = juce::ModifierKeys::getCurrentModifiersRealtime();
    int t = -1;
    if (m.isCtrlDown() && m.isAltDown())
        for (int bit = 0; bit < neutralBitCount && t < 0; ++bit)
            if (auto* c = controlForNeutralBit (bit); c != nullptr && c->isMouseOver (false))
                t = bit;
    runNeutralPreview (m, t, juce::Time::getMillisecondCounter());
}

// Works out the mask for one tick from the keys, the control under the pointer (-1 for none) and
// the time. While Ctrl and Alt are both held, bits gather: a control joins once the pointer has
// rested on it long enough, and those already neutralised stay so when the pointer moves on.
// Letting go of either key gives 0 and releases them together. After a cancelling press the latch
// keeps the result at 0 until both keys are up, so letting go of one and pressing it again does
// not restart the preview.
void Q57Panel::runNeutralPreview (juce::ModifierKeys m, int underMouse, uint32_t now)
{
    int32_t n = 0;
    if (m.isCtrlDown() && m.isAltDown())
    {
        if (latch)
        {
            hoverIndex = -1;
        }
        else
        {
            n = mask;
            // A new control restarts the wait, so its bit is set on a later tick at the earliest.
            // Entering at 1000 ms, a tick at 1249 gives 249 and is too early, while one at 1250
            // sets the bit. The unsigned subtraction stays right when the millisecond counter
            // wraps.
            if (underMouse != hoverIndex)
            {
                hoverIndex = underMouse;
                hoverStartMs = now;
            }
            else if (underMouse >= 0 && now - hoverStartMs > 249u)
            {
                n |= (int32_t) (1u << underMouse);
            }
        }
    }
    else
    {
        if (! m.isCtrlDown() && ! m.isAltDown())
            latch = false;
        hoverIndex = -1;
    }
    if (n != mask)
        writeMask (n);
}

// Hooked to the mouse-down of the mappable sliders. A press with Ctrl and Alt held ends the
// preview at once instead of at the next tick, and the latch keeps it off while the keys stay
// down. Other presses change nothing here.
void Q57Panel::cancelNeutralOverride (const juce::MouseEvent& e)
{
    if (! (e.mods.isCtrlDown() && e.mods.isAltDown()))
        return;
    latch = true;
    hoverIndex = -1;
    if (mask != 0)
        writeMask (0);
}

//==============================================================================
namespace
{
// A control that lets clicks through to what lies behind it (the meters) is
// never the component under the pointer, so the framework's mouse-over test
// never names it. It rests under the pointer when the pointer lies inside
// it and the component taking the pointer there lies behind it: its parent,
// or a sibling stacked below it. The pointer's place is asked of the window
// system only when such a component is under it.
bool restsUnderPointerThrough (juce::Component& c)
{
    bool takesClicks = true, childrenTakeClicks = true;
    c.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    auto* parent = c.getParentComponent();
    if (takesClicks || parent == nullptr)
        return false;
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();
        if (under == nullptr || (under != parent && ! parent->isParentOf (under)))
            continue;
        // Touch and pen count just while they press: a lifted one does not hover.
        if (! source.isDragging() && (source.isTouch() || source.isPen()))
            continue;
        if (under != parent)
        {
            // Climbs from the component under the pointer to the child of parent that holds it.
            // The isParentOf() test above guarantees that the climb gets there.
            auto* branch = under;
            while (branch->getParentComponent() != parent)
                branch = branch->getParentComponent();
            // A higher child index is nearer the front, so a sibling in front of c hides it and
            // rules it out. The bounds test leaves out siblings that cannot share a point with c,
            // which spares the question for the pointer's position.
            if (branch == &c || parent->getIndexOfChildComponent (branch) > parent->getIndexOfChildComponent (&c)
                || ! branch->getBounds().intersects (c.getBounds()))
                continue;
        }
        if (c.getLocalBounds().toFloat().contains (c.getLocalPoint (nullptr, source.getScreenPosition())))
            return true;
    }
    return false;
}
} // namespace

bool Q57Panel::anyPointerOverAComponent()
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getComponentUnderMouse() != nullptr)
            return true;
    return false;
}

// Chooses one line of text per tick and publishes it through onHelpText when it differs from the
// last one. The idle line is the starting choice; a hovered control's entry replaces it, and so
// does the help strip's own line. With help lines switched off the text is empty, which is
// published once to clear the strip.
void Q57Panel::updateHelpLine()
{
    juce::String text;
    const HelpEntry* provider = nullptr;
    if (! panelHostKnown)
    {
        // The host is looked up once, at the first update, and the result is kept even when it is
        // null. The panel therefore has to be placed inside its host before the first tick that
        // gets here.
        panelHost = findParentComponentOfClass<PanelHost>();
        panelHostKnown = true;
    }
    auto* host = panelHost;

    if (host != nullptr && host->isInlineMenuVisible())
    {
        // Marking the last text as invalid makes the first tick after the menu closes publish
        // again, even if the text is the same as before the menu.
        lastHelpValid = false;
        lastHelpSameProvider = false;
        return;
    }

    if (q57::helpLinesEnabled.load() != 0)
    {
        static const juce::String idleText ("Q57 SKELMAR - delay, looper and trigger sampler");
        text = idleText;
        const HelpEntry* found = nullptr;
        // A control is hovered, dragged or rests under the pointer only while
        // some pointer is over a component of the module: with none, the walk
        // below would find nothing, so it is left out.
        const bool pointerOverSomething = anyPointerOverAComponent();
        if (pointerOverSomething && (host == nullptr || ! host->isOverlayOpen()))
        {
            int foundDepth = -1;
            for (const auto& entry : helpEntries)
            {
                auto* c = entry.control;
                // The pointer test first: asking whether a control is showing
                // asks the window system whether the window is minimised, a
                // round trip to the X server for each control on every tick.
                if (c == nullptr || ! (c->isMouseOverOrDragging (true) || restsUnderPointerThrough (*c))
                    || ! c->isShowing())
                    continue;
                int depthOf = 0;
                for (auto* p = c->getParentComponent(); p != nullptr; p = p->getParentComponent())
                    ++depthOf;
                // The deepest control wins, so a child's help beats that of a container around it.
                // With equal depths the strict comparison keeps the entry added first.
                if (depthOf > foundDepth)
                {
                    found = &entry;
                    foundDepth = depthOf;
                }
            }
        }
        if (found != nullptr)
        {
            auto s = found->text();
            static const juce::String suffix (" R-click for options.");
            if (s.isNotEmpty() && hasOptionsMenu (found->control) && ! s.endsWith (suffix))
                s += suffix;
            // A provider with no text leaves the idle line in place and is not remembered as the
            // source.
            if (s.isNotEmpty())
            {
                text = s;
                provider = found;
            }
        }
        else if (host != nullptr && pointerOverSomething && isMouseOver (false))
        {
            // The pointer's position is a round trip to the X server: asked
            // only once the pointer is known to be over the panel itself.
            if (auto* hostComponent = dynamic_cast<juce::Component*> (host))
            {
                const auto local = hostComponent->getLocalPoint (nullptr, juce::Desktop::getMousePosition());
                if (host->getHelpStripBounds().contains (local) && host->canShowHoverHelp())
                    text = "Click here to turn these help lines off.";
            }
        }
    }

    // The same text is most often the same string (the idle line, a
    // provider's cached line): compared by its address first.
    if (lastHelpValid && (text.getCharPointer() == lastHelpText.getCharPointer() || text == lastHelpText))
        return;
    // Tells a listener whether the same control has merely changed its words or another line has
    // taken over. It is worked out before lastHelpProvider is overwritten and set before
    // onHelpText runs, so the callback can read it.
    lastHelpSameProvider = lastHelpValid && provider != nullptr && provider == lastHelpProvider;
    lastHelpProvider = provider;
    lastHelpValid = true;
    lastHelpText = text;
    if (onHelpText != nullptr)
        onHelpText (text);
}

//==============================================================================
void Q57Panel::paintOverChildren (juce::Graphics& g)
{
    const auto thumbOf = [] (BandSlider& band) { return (float) band.getPositionOfValue (band.getValue()); };
    const auto isRound = [this] (juce::Component* c) { return c == &rate || c == &depth || c == &panA || c == &panB; };

    // Neutralised controls are veiled.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    for (int bit = 0; bit < neutralBitCount; ++bit)
    {
        if ((mask & (1 << bit)) == 0)
            continue;
        auto* c = controlForNeutralBit (bit);
        const auto r = c->getBounds().toFloat();
        // ROLLOFF and LOW CUT lie on one rectangle, so just the neutralised slider's thumb is
        // veiled, by an ellipse reaching 17 to each side of it. Round controls use the width for
        // both sides, so RATE, 135 by 161, gets a circle of 135 at the top of its frame.
        if (auto* band = dynamic_cast<BandSlider*> (c))
            g.fillEllipse (r.getX() + thumbOf (*band) - 17.0f, r.getY() + 16.5f, 34.0f, 26.0f);
        else if (isRound (c))
            g.fillEllipse (r.getX(), r.getY(), r.getWidth(), r.getWidth());
        else
            g.fillRoundedRectangle (r, 6.0f);
    }

    if (! learnModeOn())
        return;

    auto& learn = processor.midiLearn;
    for (const auto& entry : midiLearnEntries)
    {
        auto* c = entry.control;
        // Shown on the panel: the panel paints only while it is showing
        // itself, so visibility up to the panel is the test.
        bool shown = c != nullptr;
        for (auto* v = c; shown && v != nullptr && v != this; v = v->getParentComponent())
            shown = v->isVisible();
        if (! shown)
            continue;
        juce::Rectangle<float> area;
        if (auto* band = dynamic_cast<BandSlider*> (c))
            area = getLocalArea (c, juce::Rectangle<float> (thumbOf (*band) - 22.0f, 10.0f, 44.0f, 40.0f));
        else
            area = getLocalArea (c, c->getLocalBounds().toFloat());
        area = area.expanded (4.0f);
        if (area.isEmpty())
            continue;
        float corner = 8.0f;
        if (isRound (c))
        {
            // Half the width as corner radius turns the square into a circle: PAN is 45 wide, 53
            // with the margin, so the radius is 26.5.
            corner = area.getWidth() / 2.0f;
            area.setHeight (area.getWidth());
        }

        // Armed is tested before mapped, so a control waiting for a message shows the orange fill
        // and not its present tag.
        if (learn.isArmed (entry.index))
        {
            g.setColour (juce::Colour (0xffff7a18).withAlpha (0.35f));
            g.fillRoundedRectangle (area, corner);
            g.setColour (juce::Colour (0xffff7a18));
            g.drawRoundedRectangle (area, corner, 4.0f);
            continue;
        }
        const int cc = learn.ccForParam (entry.index), note = learn.noteForParam (entry.index);
        if (cc < 0 && note < 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.45f));
            g.drawRoundedRectangle (area, corner, 3.0f);
            continue;
        }
        g.setColour (juce::Colour (0xff34c6eb));
        g.drawRoundedRectangle (area, corner, 3.0f);

        juce::String tag;
        if (cc >= 0)
            tag << "CC" << cc;
        if (note >= 0)
        {
            if (tag.isNotEmpty())
                tag << " ";
            tag << MidiLearnManager::noteName (note);
            if (learn.isPitchParam (entry.index))
                tag << juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) << "12";
        }
        // The letter height follows the corner radius within 20 to 28. Square frames have radius
        // 8, which gives 2.24 and is raised to 20; RATE, the largest round one, has 71.5 and gives
        // just over 20.
        const float s = juce::jlimit (20.0f, 28.0f, 0.28f * corner);
        const float w = (float) tag.length() * s * 0.62f;
        // The tag sits on the frame's top edge, half above it, and reaches 8 past the right side.
        // Its width is an estimate from the character count: "CC20" at height 20 gives 4 * 20 *
        // 0.62 = 49.6.
        const juce::Rectangle<float> box (area.getRight() - w + 8.0f, area.getY() - s / 2.0f, w, s);
        g.fillRoundedRectangle (box, s * 0.3f);
        g.setColour (juce::Colours::black);
        g.setFont (panelFont (s * 0.78f));
        g.drawText (tag, box, juce::Justification::centred, true);
    }
}
