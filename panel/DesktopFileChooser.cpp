/*
 * Shows one file dialog and gives its answer to a callback: launch() tries the desktop's program,
 * showFallback() replaces it with JUCE's window, and both end in deliver().
 */
#include "panel/DesktopFileChooser.h"

DesktopFileChooser::DesktopFileChooser (juce::File initial, juce::String titleText, juce::String pattern, bool save,
                                        std::function<void (const juce::File&)> callback)
    : initialFile (std::move (initial)),
      title (std::move (titleText)),
      filter (std::move (pattern)),
      isSave (save),
      onResult (std::move (callback))
{
}

DesktopFileChooser::~DesktopFileChooser()
{
    // Cleared first, so a fallback answer that arrives during teardown finds a null reference.
    masterReference.clear();
    dialog.reset();
    chooser.reset();
}

void DesktopFileChooser::launch()
{
    dialog.reset();
    chooser.reset();

    dialog = std::make_unique<q57linux::FileDialog> (initialFile, title, filter, isSave,
                                                     [this] (const juce::File& file) { deliver (file); });
    dialog->onCannotRun = [this] { showFallback(); };
    // A false return is the immediate failure; onCannotRun reports one found later.
    if (! dialog->launch())
        showFallback();
}

void DesktopFileChooser::showFallback()
{
    dialog.reset(); // may be its own timer calling: it touches nothing after this

    constexpr bool useOSNativeDialogBox = false;
    chooser = std::make_unique<juce::FileChooser> (title, initialFile, filter, useOSNativeDialogBox);

    const int flags = juce::FileBrowserComponent::canSelectFiles
                      | (isSave ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                : juce::FileBrowserComponent::openMode);
    chooser->launchAsync (flags, [weak = juce::WeakReference<DesktopFileChooser> (this)] (const juce::FileChooser& fc) {
        // Cancelling gives an empty File, which is dropped here.
        if (weak != nullptr && fc.getResult() != juce::File())
            weak->deliver (fc.getResult());
    });
}

void DesktopFileChooser::deliver (const juce::File& file)
{
    // The callback runs from a local and no member is touched afterwards, so it may destroy this
    // holder.
    if (auto callback = std::move (onResult))
        callback (file);
}
