#pragma once

// The front panel of the unit: every control, readout, meter and lamp on one
// fixed canvas of 2284 x 744 units, each control bound to its parameter, the
// registries of help lines, control IDs, momentary keys and MIDI-learn
// entries, the 30 Hz tick that keeps the face in step with the processor and
// runs every readout on its share of the beats (the panel's only timer while
// it is idle: a beat of the module's ticker, shared with every other panel
// and editor of the process), and the overlays for neutralised controls and
// MIDI learn.

#include "core/ModuleTicker.h"
#include "core/ParameterMirrors.h"
#include "panel/CreatingThread.h"
#include "panel/SliderListener.h"
#include "panel/ToastMessage.h"
#include "panel/coupling/CoupledMoves.h"
#include "panel/help/SwingCalculator.h"
#include "panel/looks/ButtonLAF.h"
#include "panel/looks/SliderLAF.h"
#include "panel/widgets/PanelReadouts.h"
#include "panel/widgets/PanelWidgets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PanelHost;
class PluginProcessor;

class Q57Panel : public juce::Component
    , public juce::Button::Listener
    , public q57::SliderListener
    , public q57::TickerTimer
{
public:
    using MappableSlider = q57panel::MappableSlider;
    using BandSlider = q57panel::BandSlider;
    using ValueChip = q57panel::ValueChip;
    using RightClickButton = q57panel::RightClickButton;
    using ScaleLabel = q57panel::ScaleLabel;
    using ShapePress = q57panel::ShapePress;
    using Lamp = q57panel::Lamp;
    using LedDisplay = q57panel::LedDisplay;
    using TrimScrubber = q57panel::TrimScrubber;
    using Strobe = q57panel::Strobe;
    using TriggerPad = q57panel::TriggerPad;
    using HeadroomLeds = q57panel::HeadroomLeds;
    using OverloadLed = q57panel::OverloadLed;
    using ScLed = q57panel::ScLed;
    using RecircZones = q57panel::RecircZones;
    using AlgorithmTable = q57panel::AlgorithmTable;
    using AlgorithmChart = q57panel::AlgorithmChart;
    using SwingCache = q57panel::SwingCache;

    struct HelpEntry
    {
        juce::Component* control;
        std::function<juce::String()> text;
    };
    struct ControlIdEntry
    {
        juce::Component* control;
        juce::String parameterId;
    };
    struct MomentaryEntry
    {
        juce::Button* button;
        juce::String parameterId;
        const ParameterMirror* state; // the processor's live state of the toggle
    };
    struct MidiLearnEntry
    {
        juce::Component* control;
        int32_t index;
    };

    static constexpr int designWidth = 2284, designHeight = 744;
    static constexpr int tickHz = 30;
    static constexpr int neutralBitCount = 21;

    explicit Q57Panel (PluginProcessor&);
    ~Q57Panel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override { panelHostKnown = false; }
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback() override;

    // Editor hooks and services.
    std::function<void()> onMenuButton;
    std::function<void (const juce::String&)> onHelpText;

    void addHelpLine (juce::Component*, std::function<juce::String()>);
    void setShowValues (bool on);
    void buildMidiLearnRegistry();
    void updateHelpLine();
    juce::String midiMappingText (int index) const;
    bool hasOptionsMenu (juce::Component*) const;
    juce::Component* controlForNeutralBit (int bit);
    void toggleMidiLearn();

    // One step of the Ctrl+Alt neutral preview: the modifiers, the neutral
    // bit of the control under the pointer (-1 for none) and the time in
    // milliseconds (unsigned, so a wrapped counter still measures).
    void runNeutralPreview (juce::ModifierKeys, int underMouse, uint32_t nowMs);

    // The MIDI Forget menu of a mapped control; true when a menu opened.
    bool showMidiForgetMenu (int index, juce::Component* control);
    // The grid menu of a control that waits for the beat grid: its lock
    // parameter, what to do once the lock is switched on, and the parameter
    // its MIDI mapping belongs to (empty for none).
    void openGridMenuForControl (const juce::String& lockId, std::function<void()> afterChange,
                                 const juce::String& midiParameterId);

    static LAFs::SliderLAF* findSliderLAF (juce::Component*);

    // The process-wide background (decoded once, shared by every panel).
    static juce::Image sharedBackground();

    PluginProcessor& processor;

private:
    void setupRotary (juce::Slider&, LAFs::SliderLAF::SliderTypes, const juce::String& parameterId, bool showValue);
    void setupVFader (juce::Slider&, LAFs::SliderLAF::SliderTypes, const juce::String& parameterId, bool showValue);
    void setupBand (juce::Slider&, LAFs::SliderLAF::SliderTypes, const juce::String& parameterId);
    void setupSlider (juce::Slider&, juce::Slider::SliderStyle, LAFs::SliderLAF::SliderTypes,
                      const juce::String& parameterId, bool showValue, bool valueLabel);
    void setupButton (juce::ToggleButton&, LAFs::ButtonLAF&, const juce::String& parameterId);
    void loadArtwork();
    void tickFace();
    void tickReadouts();
    void cancelNeutralOverride (const juce::MouseEvent&);
    void runNeutralPreview();
    void writeMask (int32_t n);
    void closeOpenCouplings();
    void endBandDrag();
    void endGroupDrag();
    void armForLearning (int index);
    bool learnModeOn() const;
    void registerHelpEntries();
    static bool anyPointerOverAComponent();
    std::vector<juce::Slider*> allSliders();
    std::vector<juce::Button*> allButtons();

    std::vector<std::unique_ptr<LAFs::SliderLAF>> sliderLafs;
    const q57::CreatingThread uiThread;

public:
    LAFs::ButtonLAF delaySyncLaf { 36, false, false }, vcoSyncLaf { 36, false, false }, phaseInLaf { 37, false, false },
        phaseDelayALaf { 38, false, false }, phaseDelayBLaf { 39, false, false }, repeatHoldLaf { 40, false, false },
        muteLaf { 41, false, false }, delayBypassLaf { 45, false, false }, sidechainLaf { 46, false, false },
        snapModeLaf { 47, false, false }, fxLaf { 48, false, false }, reverseLaf { 36, false, false },
        ramLaf { 49, false, false }, emulationLaf { 50, false, false }, gearLaf { 51, false, false },
        powerLaf { 52, false, false }, muteALaf { 44, false, false }, muteBLaf { 44, false, false },
        midiLearnLaf { 53, false, false };

    MappableSlider delayA, delayB, delayAdjust, depth, rate, tune, padGain, delayMultiply, shape, pitch, inMixIn,
        inMixAux, recircA, recircB, inMixMaster, outMixIn, outMixAux, outMixA, outMixB, outMixMaster, panA, panB;
    BandSlider rolloffA, rolloffB, lowCutA, lowCutB;

    // Coupled moves and band drags: the pair, band and group records, which
    // the tick and the destructor close.
    q57panel::CoupledMoves couplings;

    RightClickButton delaySync { "SYNC" }, vcoSync { "SYNC" }, phaseIn { "IN" }, phaseDelayA { "DLY A" },
        phaseDelayB { "DLY B" };
    RightClickButton repeatHold, mute;
    std::vector<MomentaryEntry> momentaryButtons;
    RightClickButton muteA, muteB, delayBypass, sidechain, snapMode, fx, ram, emulation;
    RightClickButton reverse { "REVERSE" };
    RightClickButton power;
    Lamp repeatHoldLamp { repeatHold }, muteLamp { mute }, reverseLamp { reverse }, delaySyncLamp { delaySync },
        vcoSyncLamp { vcoSync };
    LAFs::ButtonLAF inGainLaf { 57, false, false };
    RightClickButton inGain { "IN" };
    LAFs::ButtonLAF auxGainLaf { 57, false, false };
    RightClickButton auxGain { "AUX" };
    LAFs::ButtonLAF echoOutLaf { 56, false, false };
    RightClickButton echoOut;
    bool widgetsPaused = false;
    LAFs::ButtonLAF infoDumpLaf { 0, false, false };
    juce::ToggleButton infoDump { "vl_q57_infodump_b" };
    juce::ToggleButton gear;
    AlgorithmTable algorithmTable;
    AlgorithmChart algorithmChart { algorithmTable };
    ScaleLabel scaleAdjustFast { delayAdjust, -50.0 }, scaleAdjustCal { delayAdjust, 0.0 },
        scaleAdjustSlow { delayAdjust, 50.0 }, scaleMultiply1 { delayMultiply, 0.0 },
        scaleMultiply2 { delayMultiply, 1.0 }, scaleMultiply4 { delayMultiply, 2.0 },
        scaleMultiply8 { delayMultiply, 3.0 }, scaleRateLow { rate, 0.1 }, scaleRateHigh { rate, 256.0 };
    LedDisplay ledDisplay;
    TrimScrubber trimScrubber;
    Strobe strobe;
    TriggerPad triggerPad;
    HeadroomLeds headroomLeds;
    OverloadLed overloadLed;
    ScLed scLed;
    RecircZones recircZones;
    ValueChip valueChip;
    ToastMessage toast;
    // The beats of the tick the slower readouts take (the pad and the strobe
    // take every one).
    q57panel::TickShare meterBeats { 24, tickHz }, scLedBeats { 12, tickHz }, displayBeats { 8, tickHz },
        loopBeats { 4, tickHz };

    bool latch = false;
    int32_t hoverIndex = -1;
    uint32_t hoverStartMs = 0;
    int32_t mask = 0;

    int32_t panMonoState = -1, echoActiveState = -1, outputsSeparateState = -1;

    std::vector<HelpEntry> helpEntries;
    // The DEPTH line's figures, shared with its provider.
    std::shared_ptr<SwingCache> swingCache;
    juce::String lastHelpText;
    bool lastHelpValid = false;
    // The window around the panel, looked up again on the first tick after
    // its parents change (a cross-cast up the parents is not cheap).
    PanelHost* panelHost = nullptr;
    bool panelHostKnown = false;
    const HelpEntry* lastHelpProvider = nullptr;
    bool lastHelpSameProvider = false;

    ShapePress shapePress;
    std::unique_ptr<juce::ParameterAttachment> snapModeWatch;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> algorithmAttachment;
    std::unique_ptr<juce::ParameterAttachment> delaySyncWatch, ramWatch;
    bool showValues = true;
    std::vector<LAFs::SliderLAF*> showValueLafs;
    juce::ToggleButton midiLearn;
    std::function<void (bool)> onMidiLearnToggled;
    std::vector<MidiLearnEntry> midiLearnEntries;
    std::vector<ControlIdEntry> controlIds;
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Q57Panel)
};
