/*
 * Declares components that hold display state and leave decisions to their owner. The owner writes
 * texts, editors and callbacks directly through the public members, then shows the panel; the
 * panel reports back through the std::function hooks. Plain strings and rectangles here do not
 * trigger a redraw by themselves.
 */
#pragma once

// The browser's two sub-panels and the scrim behind them: the SavePanel
// (NAME, DESCRIPTION and TAGS with counters, info and notice lines, OK and
// CANCEL), the confirmation panel (one question, OK and CANCEL) and the
// blurred picture of the browser that swallows clicks around them.

#include "browser/BrowserLooks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace q57::browser
{
class SavePanel : public juce::Component
{
public:
    // Limits for the counters' text and colour; this class does not cut off or refuse longer
    // input.
    static constexpr int descriptionLimit = 200;
    static constexpr int tagLimit = 12;

    SavePanel();
    ~SavePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void broughtToFront() override;

    void updateDescriptionCounter();
    void updateTagsCounter();
    juce::Rectangle<int> getInfoArea() const;
    juce::Rectangle<int> getNoticeArea() const;

    // The looks are declared before the buttons that point to them, so they are destroyed after
    // them.
    EdgeButtonLAF secondaryLook { false };
    EdgeButtonLAF primaryLook { true };
    juce::Label nameLabel { {}, "NAME" };
    juce::Label descriptionLabel { {}, "DESCRIPTION" };
    juce::Label tagsLabel { {}, "TAGS (comma separated)" };
    juce::TextEditor nameEditor;
    juce::TextEditor descriptionEditor;
    juce::TextEditor tagsEditor;
    PanelKeyButton<juce::TextButton> okButton { "OK" };
    PanelKeyButton<juce::TextButton> cancelButton { "CANCEL" };
    juce::String infoText;
    // Set by resized() and read by paint(), in this panel's coordinates.
    juce::Rectangle<int> lockArea;
    juce::Label descriptionCounter;
    juce::Label tagsCounter;
    juce::String noticeText;
    std::function<void (bool)> onVisibilityChanged;
    std::function<void()> onBroughtToFront;

private:
    // The scale is 1 at a width of 480. Height plays no part in it.
    float unit() const noexcept { return (float) getWidth() / 480.0f; }
    // Each length is rounded on its own: at a width of 720, m (15) is 22.5 before rounding. Sums
    // of rounded parts can therefore differ by a pixel from the rounded sum.
    int m (float x) const noexcept { return juce::roundToInt (x * unit()); }

    JUCE_DECLARE_NON_COPYABLE (SavePanel)
};

class WarningInlinePanel : public juce::Component
{
public:
    WarningInlinePanel();
    ~WarningInlinePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void broughtToFront() override;

    EdgeButtonLAF secondaryLook { false };
    EdgeButtonLAF primaryLook { true };
    PanelKeyButton<juce::TextButton> okButton { "OK" };
    PanelKeyButton<juce::TextButton> cancelButton { "CANCEL" };
    std::function<void()> onOk;
    // When empty, CANCEL hides the panel itself.
    std::function<void()> onCancel;
    juce::String message;
    std::function<void (bool)> onVisibilityChanged;
    std::function<void()> onBroughtToFront;

private:
    // Same idea as SavePanel::m, but full size is a width of 576, so the two are not
    // interchangeable.
    int n (float x) const noexcept { return juce::roundToInt (x * (float) getWidth() / 576.0f); }

    JUCE_DECLARE_NON_COPYABLE (WarningInlinePanel)
};

class SaveScrim : public juce::Component
{
public:
    SaveScrim();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override {}

    juce::Image image;
    // The panel's place in the scrim's own coordinates; an empty rectangle means no shadow.
    juce::Rectangle<int> panelBounds;
};
} // namespace q57::browser
