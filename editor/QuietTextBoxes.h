#pragma once

// What JUCE 7.0.5's text boxes cost a window that nobody types into, and
// the mend. Every juce::TextEditor
// - adds a listener of its own to the Desktop's global mouse listeners for
//   its whole life; while the Desktop has any, it asks the X server where the
//   pointer is every 100 ms, and every 20 ms for good once the pointer has
//   moved anywhere on the screen. The listener serves only the text box's
//   setClicksOutsideDismissVirtualKeyboard rule, which this program never
//   turns on;
// - blinks its caret on a timer of its own, 2.6 times a second, whether it
//   has the keyboard focus (the only time the caret shows) or not.
// The browser's hidden text boxes would keep both going for the editor's
// whole life. QuietTextBoxes takes the global listeners of the text boxes
// below one component off the Desktop, and lets only the text box with the
// keyboard focus have a caret; the caret a focused box shows and blinks
// stays exactly as it was.

#include <juce_gui_basics/juce_gui_basics.h>

class QuietTextBoxes final : private juce::FocusChangeListener
{
public:
    explicit QuietTextBoxes (juce::Component& root);
    ~QuietTextBoxes() override;

    // Call after text boxes were added below the root.
    void refresh();

    // How many global mouse listeners the Desktop has (any component's), for tests.
    static int desktopGlobalMouseListeners();

private:
    void globalFocusChanged (juce::Component* focused) override;
    std::vector<juce::TextEditor*> textBoxes() const;
    void followFocus();

    juce::Component& root;
    JUCE_DECLARE_NON_COPYABLE (QuietTextBoxes)
};
