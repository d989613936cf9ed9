#pragma once

// A file chooser for opening or saving one file: the desktop's dialog
// program when there is one, else JUCE's own chooser window, also when the
// program turns out not to run. JUCE's own window is used, not its "native"
// Linux chooser, which would look for kdialog and zenity again over the
// whole PATH (relative entries included) and run them by name. Destroying the
// holder closes whichever is open and delivers nothing.

#include "platform/DesktopDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DesktopFileChooser
{
public:
    // Open mode starts inside initialFile (a folder); save mode proposes
    // initialFile, and the fallback window asks before replacing a file.
    DesktopFileChooser (juce::File initialFile, juce::String title, juce::String filter, bool isSave,
                        std::function<void (const juce::File&)> onResult);
    ~DesktopFileChooser();

    DesktopFileChooser (const DesktopFileChooser&) = delete;
    DesktopFileChooser& operator= (const DesktopFileChooser&) = delete;

    // onResult is called once, later, with the chosen file; never on cancel.
    void launch();

    bool isShowingFallback() const { return chooser != nullptr; }

private:
    void showFallback();
    void deliver (const juce::File& file);

    juce::File initialFile;
    juce::String title, filter;
    bool isSave;
    std::function<void (const juce::File&)> onResult;
    std::unique_ptr<q57linux::FileDialog> dialog;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DesktopFileChooser)
};
