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

// The folder list, which takes dragged presets (their full paths) and
// folders ("Q57FOLDER:" and the full path). It only reports: the row under
// a drag in progress (-1 when none) and what was dropped on which row; the
// owner decides what a drop does.
class CatListBox : public BrowserListBox
    , public juce::DragAndDropTarget
{
public:
    using BrowserListBox::BrowserListBox;

    static inline const juce::String folderPrefix { "Q57FOLDER:" };
    static inline const juce::String presetSuffix { ".Q57Preset" };

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // The row under a point of the list (-1 outside the rows).
    int rowAt (juce::Point<int> local) const;

    std::function<void (const juce::String&, int)> onDrop;
    std::function<void (int)> onDragHover;

private:
    void hover (int row);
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
    // A held press that ended before it fired: released, or moved away.
    std::function<void (const juce::MouseEvent&)> onNoHold;
    std::optional<juce::MouseEvent> pending;
    bool fired = false;
    juce::Time firedPressTime;

private:
    void timerCallback() override;
    void endWithoutHold (const juce::MouseEvent&);
};
} // namespace q57::browser
