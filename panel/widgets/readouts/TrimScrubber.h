#pragma once

// The loop display: the held loop (or the trigger pad's sample) as a
// waveform overview with the two trim handles, the trim positions and the
// memory window in milliseconds, and the three-dot loop menu. The handles
// snap to zero crossings, or to the host's beat grid when their Grid Lock
// is on; the loop menu saves, loads and recalls loops, plain audio is
// fitted into the memory through the fit menu, and a Shift-drag carries the
// trimmed loop out as a WAV file. Every result text goes to onMessage.

#include "panel/menu/InlineMenu.h"
#include "panel/widgets/readouts/ReadoutSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

class PluginProcessor;
class DesktopFileChooser;
class DesktopQuestion;

namespace q57panel
{
class TrimScrubber : public juce::Component
    , public juce::Timer
{
public:
    static constexpr int columns = 911;
    static constexpr float minimumGap = 0.005f;
    static constexpr int handleReach = 18;

    explicit TrimScrubber (PluginProcessor&);
    ~TrimScrubber() override;

    std::function<void (const juce::String&)> onMessage;
    // Starts the external file drag; replaceable for the tests.
    std::function<bool (const juce::StringArray&, juce::Component*)> startExternalDrag;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void parentHierarchyChanged() override { joinPanelTick (*this, *this); }

    static float proportionToX (float p) { return p * (float) columns + 3.5f; }
    static float xToProportion (float x) { return juce::jlimit (0.0f, 1.0f, (x - 3.5f) / (float) columns); }
    static juce::Rectangle<int> menuDotsBounds() { return { 820, 40, 36, 16 }; }
    // The grid step in quarter notes of a Grid Subdivision index.
    static double subdivisionBeats (int index);

    // The memory window in ms: 256 or 2048 by RAM, times the multiply.
    int windowMs() const;
    bool showsPadSample() const;
    bool loopPresentForDisplay() const;
    float snapToGrid (float x) const;
    float snapToZeroCrossing (float x) const;
    bool isHandleGridLocked (int handle) const;

    void refreshOverview (bool usePad);
    void showHandleMenu (int handle);
    void showLoopMenu (juce::Point<int> anchor);
    void loopMenuChoice (int id);
    void beginLoad (const juce::File&);
    void loadWithFit (int choice, const juce::File&);
    void startLoopDrag();
    // The save step after a dialog: ".wav" added, and a question first when
    // that names an existing file the dialog did not ask about.
    void saveChosenFile (const juce::File& chosen);

    std::vector<InlineMenu::Page> buildLoopMenuPages (const juce::StringArray& recent) const;
    static InlineMenu::Page buildFitPage (double lengthMs, int windowPerOneX);

    PluginProcessor& processor;
    std::unique_ptr<juce::ParameterAttachment> startAttachment, endAttachment;
    int dragHandle = 0;
    int64_t stateHash = -1;
    std::vector<float> overviewRaw;
    std::vector<float> overviewMin, overviewMax;
    int overviewCount = 0;
    int64_t overviewToken = -1;
    juce::Point<int> menuAnchor;
    juce::Point<int> pressPosition;
    juce::StringArray recentAtMenu;
    std::unique_ptr<DesktopFileChooser> fileChooser;
    std::unique_ptr<DesktopQuestion> question;
    bool dragOutArmed = false;
    bool shiftHover = false;
    RepaintLog repaints;

private:
    void message (const juce::String&);
    float trimStart() const;
    float trimEnd() const;
    void setHandle (int handle, float proportion);
    void save (const juce::File&);
};
} // namespace q57panel
