// Loading and saving MIDI map files through the desktop's file dialogs.

#include "core/MidiMapFiles.h"
#include "core/bank/SafeFileOps.h"
#include "editor/PluginEditor.h"

namespace
{
// Joined once when the program loads, so kExtension has to be ready before this constant is; both
// dialogs filter with it.
const juce::String mapPattern = "*" + q57::midimap::kExtension;
} // namespace

// The chosen file arrives in the callback, which may run after this method has returned. The
// chooser is therefore a member, and opening either dialog again replaces it.
void PluginEditor::loadMidiMappingsDialog()
{
    const auto folder = MidiLearnManager::mapFolder();
    // An empty File from mapFolder() means there is no folder to create, and the chooser then
    // opens without one.
    if (folder != juce::File() && ! folder.isDirectory())
        folder.createDirectory();

    juce::Component::SafePointer<PluginEditor> safe (this);
    mapFileChooser = std::make_unique<DesktopFileChooser> (folder, "Load MIDI Mappings", mapPattern, false,
                                                           [safe] (const juce::File& file) {
                                                               // The editor may have been closed while the dialog
                                                               // was up, which leaves the SafePointer null. An
                                                               // empty path means no file was chosen, so nothing is
                                                               // loaded and nothing reported.
                                                               if (safe == nullptr || file.getFullPathName().isEmpty())
                                                                   return;
                                                               auto& learn = safe->processor.midiLearn;
                                                               if (! learn.loadFile (file))
                                                               {
                                                                   safe->showStatus ("\"" + file.getFileName() + "\" could not be read as MIDI mappings; the mappings are as they were.", 4000);
                                                                   return;
                                                               }
                                                               learn.syncIfDirty();
                                                               safe->repaint();
                                                           });
    mapFileChooser->launch();
}

void PluginEditor::saveMidiMappingsDialog()
{
    const auto folder = MidiLearnManager::mapFolder();
    if (folder != juce::File() && ! folder.isDirectory())
        folder.createDirectory();
    const auto proposal = folder.getChildFile ("My Mappings" + q57::midimap::kExtension);

    juce::Component::SafePointer<PluginEditor> safe (this);
    // Copied by value into both callbacks below. It tests the editor again because the replace
    // question can be answered after the editor has gone.
    const auto write = [safe] (const juce::File& target) {
        if (safe != nullptr && ! safe->processor.midiLearn.writeFile (target))
            safe->showStatus ("The MIDI mappings could not be saved to \"" + target.getFullPathName()
                                  + "\": the folder is not writable or the disk is full.",
                              4000);
    };

    mapFileChooser = std::make_unique<DesktopFileChooser> (
        proposal, "Save MIDI Mappings", mapPattern, true, [safe, write] (const juce::File& file) {
            if (safe == nullptr || file.getFullPathName().isEmpty())
                return;

            // The extension is forced; when that names another file that
            // exists, the dialog's own question did not cover it: ask again,
            // in a desktop program or JUCE's own window.
            const auto target = file.withFileExtension (q57::midimap::kExtension);
            // A typed "Live" or "Live.old" both become "Live" plus kExtension, so target differs
            // from file and an existing one needs the second question. A name already typed with
            // the extension gives target == file and is written at once.
            if (target != file && q57::safefile::isRegularFile (target))
            {
                // The question has its own copies of write and target, because this callback
                // returns before the answer comes. Only a yes writes.
                safe->mapQuestion = std::make_unique<DesktopQuestion> (
                    "Save MIDI Mappings", "\"" + target.getFileName() + "\" already exists. Replace it?",
                    [write, target] (bool yes) {
                        if (yes)
                            write (target);
                    },
                    safe.getComponent());
                safe->mapQuestion->launch();
                return;
            }
            write (target);
        });
    mapFileChooser->launch();
}
