#pragma once

// Finding the parts of JUCE's own file chooser window that a test drives:
// the browser that takes the typed name and the button that confirms it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace choosertest
{
struct ChooserControls
{
    juce::FileBrowserComponent* browser = nullptr;
    juce::TextButton* button = nullptr;
};

// Searches root's children at every depth; the button is the TextButton
// that reads buttonText ("Save", "Open").
inline ChooserControls findChooserControls (juce::Component& root, const juce::String& buttonText)
{
    ChooserControls found;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                found.browser = b;
            if (auto* t = dynamic_cast<juce::TextButton*> (child); t != nullptr && t->getButtonText() == buttonText)
                found.button = t;
            find (*child);
        }
    };
    find (root);
    return found;
}
} // namespace choosertest
