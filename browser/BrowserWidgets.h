#pragma once

// The browser's list boxes, its search field and the press-and-hold that
// opens a context menu without a right button.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace q57::browser
{
// The preset list: its owner sees every key first, and hears of a
// selection that a key moved.
class BrowserListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;

    bool keyPressed (const juce::KeyPress& key) override;

    std::function<bool (const juce::KeyPress&)> keyHook;
    std::function<void (int)> onSelectionMovedByKey;
};

// The folder list. Dropping presets and folders on it comes with moves.
class CatListBox : public BrowserListBox
{
public:
    using BrowserListBox::BrowserListBox;
};

// The search field: its owner sees every key first.
class SearchEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    bool keyPressed (const juce::KeyPress& key) override;

    std::function<bool (const juce::KeyPress&)> keyHook;
};

// A left press held still for a second re-sent as a right-button press.
class HoldToMenu : public juce::MouseListener
    , private juce::Timer
{
public:
    static constexpr int holdMs = 1000;
    static constexpr int slopPixels = 6;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isHolding() const noexcept { return pending.has_value(); }
    // Fires now what the timer would fire (the tests' clock).
    void fireNowForTesting() { timerCallback(); }

    std::function<void (const juce::MouseEvent&)> onHold;
    std::optional<juce::MouseEvent> pending;
    bool fired = false;
    juce::Time firedPressTime;

private:
    void timerCallback() override;
};
} // namespace q57::browser
