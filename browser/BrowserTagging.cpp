// A preset's tags and description, edited from the tag menu and the
// SavePanel and written back into the preset file.
//
// Neither edit records an own change: in the folder view the next
// background scan sees the new modification time and re-reads the lists;
// in Favorites and Search the posted re-list takes the new fingerprint.

#include "browser/BrowserText.h"
#include "browser/VLBankBrowser.h"

#include "core/PluginProcessor.h"
#include "core/bank/PresetStore.h"
#include "core/bank/SafeFileOps.h"
#include "panel/SharedPalette.h"

namespace ps = q57::PresetStore;

namespace
{
using q57::browser::quoted;

// A rewritten loaded preset stays the loaded one, with its new
// modification time, so that a later SAVE does not see a change on disk.
void keepLoadedRecord (PluginProcessor& processor, const juce::File& preset)
{
    // Editing some other preset must not change which one is loaded.
    if (processor.getLoadedPresetFile() == preset)
        processor.setLoadedPresetFile (preset, processor.getLoadedPresetName());
}
} // namespace

// Adds the tag if the preset lacks it and removes it otherwise. The decision rests on the tags
// read from the file at this moment, not on what the browser shows.
void VLBankBrowser::toggleTag (const juce::File& preset, const juce::String& tag)
{
    q57::PresetSnapshot snapshot;
    if (! ps::readPresetFile (preset, snapshot))
    {
        setStatus ("Could not read that preset.");
        return;
    }

    auto tags = snapshot.tags;
    const auto chosen = tag.trim();
    // Case and outer spaces do not count: with the tags "bass" and "Warm", a chosen "warm " is
    // trimmed, matches at index 1 and is removed rather than added a second time.
    int found = -1;
    for (int i = 0; i < tags.size() && found < 0; ++i)
        if (tags[i].equalsIgnoreCase (chosen))
            found = i;

    const bool added = found < 0;
    if (added)
    {
        // The tag is checked alone first, then the whole list with the tag in it. Removal skips
        // both checks, so a preset whose list would not pass can still be cut down.
        if (const auto message = ps::validateTag (chosen); message.isNotEmpty())
        {
            setStatus (capitalizeFirst (message));
            return;
        }
        tags.add (chosen);
        if (! checkTags (ps::joinTags (tags)))
            return;
    }
    else
        tags.remove (found);

    // The note goes back exactly as it was read, so only the tags change.
    if (! ps::editPresetMetadata (preset, snapshot.note, tags))
    {
        setStatus ("Could not update that preset's tags.");
        return;
    }

    keepLoadedRecord (processor, preset);
    // The re-list is posted for later, so the selected row used in the next call still belongs to
    // the current list.
    if (model.getViewMode() != q57::BankModel::folderView)
        model.rebuildViewLater();
    showPresetInfo (presetList.getSelectedRow (0));

    const auto name = quoted (preset.getFileNameWithoutExtension());
    setStatus (quoted (tag) + (added ? " added to " : " removed from ") + name + ".");
}

// Opens the panel that SAVE uses, but with metadataMode set and an OK action that edits the
// selected file instead of capturing the current settings.
void VLBankBrowser::doEditMetadata()
{
    const int row = presetList.getSelectedRow (0);
    const auto& shown = model.getShownPresets();
    // With nothing selected the row is -1, which this test rejects along with a row past the end
    // of the list.
    if (! juce::isPositiveAndBelow (row, shown.size()))
    {
        setStatus ("Select a preset first, then EDIT DESCRIPTION AND TAGS.");
        return;
    }

    const auto preset = shown[row];
    q57::PresetSnapshot snapshot;
    if (! ps::readPresetFile (preset, snapshot))
    {
        setStatus (q57::safefile::isRegularFile (preset) ? juce::String ("Could not read that file.")
                                                         : juce::String ("Moved or vanished; ") + "nothing changed" + ".");
        return;
    }

    resetSavePanel();
    // Must follow the reset, which clears this flag.
    metadataMode = true;

    auto& panel = savePanel;
    panel.nameEditor.setReadOnly (true);
    panel.nameEditor.setColour (juce::TextEditor::textColourId, SharedPalette::get().textMuted);
    panel.nameEditor.setText (preset.getFileNameWithoutExtension(), false);
    panel.nameEditor.applyColourToAllText (SharedPalette::get().textMuted);
    panel.nameLabel.setText ("NAME (fixed - this edits the description and tags only)", juce::dontSendNotification);
    panel.descriptionEditor.setText (ps::noteWithMode (snapshot.note, false, 0), false);
    panel.tagsEditor.setText (ps::joinTags (snapshot.tags), false);
    panel.infoText.clear();
    panel.updateDescriptionCounter();
    panel.updateTagsCounter();

    // The file is captured by value, so OK edits the preset the panel was opened for even if the
    // selection has moved since.
    saveOkHandler = [this, preset] { commitMetadata (preset); };

    panel.setVisible (true);
    panel.toFront (true);
    panel.descriptionEditor.grabKeyboardFocus();
}

// Both texts are checked before the file is touched, and the panel closes only after a successful
// write, so a failure keeps what the user typed.
void VLBankBrowser::commitMetadata (const juce::File& preset)
{
    const auto description = savePanel.descriptionEditor.getText();
    const auto tagsText = savePanel.tagsEditor.getText();
    if (! checkDescription (description) || ! checkTags (tagsText))
        return;

    const auto name = quoted (preset.getFileNameWithoutExtension());
    // The file may have gone while the panel was open. Testing for it here gives a precise message
    // instead of the general update error.
    if (! q57::safefile::isRegularFile (preset))
    {
        setStatus (name + " is gone (moved or deleted outside Q57). Nothing was written.");
        return;
    }

    if (! ps::editPresetMetadata (preset, description, ps::tagsFromString (tagsText)))
    {
        setStatus ("Could not update that preset's description and tags.");
        return;
    }

    // Done only after the write, when the file has its new modification time.
    keepLoadedRecord (processor, preset);
    savePanel.setVisible (false);
    metadataMode = false;
    showPresetInfo (presetList.getSelectedRow (0));
    if (model.getViewMode() != q57::BankModel::folderView)
        model.rebuildViewLater();

    setStatus ("Description and tags updated for " + name + ".");
}
