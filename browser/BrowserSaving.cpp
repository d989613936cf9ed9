// SAVE, SAVE AS and the startup Default; the SavePanel and the
// confirmation panel as the browser opens, resets and closes them.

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

// Used by commitSave when another file takes the name between the plan's check and the write.
juce::String takenHereMessage (const juce::String& name)
{
    return quoted (name) + " is taken here. Pick another name, or rename the other one first.";
}
} // namespace

// Puts the shared panel back to a neutral state, hidden and with an editable name, before doSave
// or doEditMetadata sets it up for its own use. The name and description texts are not cleared
// here, so each of those callers fills them in itself.
void VLBankBrowser::resetSavePanel()
{
    warningPanel.setVisible (false);
    savePanel.setVisible (false);
    metadataMode = folderNameMode = false;
    folderToRename = newFolderParent = juce::File();

    auto& panel = savePanel;
    panel.nameEditor.setReadOnly (false);
    // SAVE and the metadata edit set a muted text colour as an override. With it removed,
    // findColour gives the normal colour again; text already in the editor keeps its old colour
    // until it is recoloured.
    panel.nameEditor.removeColour (juce::TextEditor::textColourId);
    panel.nameEditor.applyColourToAllText (panel.nameEditor.findColour (juce::TextEditor::textColourId));
    panel.nameLabel.setText ("NAME", juce::dontSendNotification);
    // Neither doSave nor doEditMetadata shows these fields itself, so they have to be visible from
    // here on.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel.descriptionLabel, &panel.descriptionEditor,
                                                                        &panel.descriptionCounter, &panel.tagsLabel,
                                                                        &panel.tagsEditor, &panel.tagsCounter })
        c->setVisible (true);
    // The text is set without a change notification, so the counter has to be updated by hand.
    panel.tagsEditor.setText ({}, false);
    panel.updateTagsCounter();
    panel.infoText.clear();
    // Without this, the OK action of an earlier use would stay behind when doSave gives up after
    // the reset.
    saveOkHandler = nullptr;
}

// Leaves saveOkHandler in place: the handler made in doSave calls this method while it is itself
// running.
void VLBankBrowser::closeSavePanel()
{
    savePanel.setVisible (false);
    metadataMode = folderNameMode = false;
}

bool VLBankBrowser::isSubPanelOpen() const
{
    return warningPanel.isVisible() || savePanel.isVisible();
}

// Shows the question in place of the save panel and keeps the action until OK is pressed. The
// panel is hidden before the action runs, so it no longer counts as an open sub panel by then. An
// empty onOk makes OK a plain close.
void VLBankBrowser::confirm (const juce::String& text, std::function<void()> onOk)
{
    savePanel.setVisible (false);
    warningPanel.resized();
    warningPanel.repaint();
    warningPanel.onOk = [this, onOk = std::move (onOk)] {
        warningPanel.setVisible (false);
        if (onOk)
            onOk();
    };
    warningPanel.onCancel = [this] { warningPanel.setVisible (false); };
    warningPanel.setVisible (true);
    warningPanel.message = text;
    warningPanel.repaint();
    warningPanel.toFront (true);
}

// The kinds are chosen in updatePanelHelp: 0 to 2 are the name field in its three uses, 3 the
// description and 5 the tags. Any other number gives an empty line.
juce::String VLBankBrowser::fieldHelpText (int kind) const
{
    switch (kind)
    {
        case 0:
            return "The name of the new preset. It is also its file name.";
        case 1:
            return "The folder is created inside whichever folder is selected on the left.";
        case 2:
            return "Edit the description and tags here. Use Rename to change the name.";
        case 3:
            return "Up to " + juce::String (SavePanel::descriptionLimit) + " characters, read in the browser before loading.";
        case 5:
            return "Up to " + juce::String (SavePanel::tagLimit) + " tags, " + juce::String (24)
                   + " characters each, comma separated. Search #warm to find them.";
        default:
            return {};
    }
}

// Works out the help line from the field that has the focus. A line that does not belong to a
// focused field is cleared, unless a notice is still being held.
void VLBankBrowser::updatePanelHelp()
{
    if (noticeHoldUntil != 0)
    {
        // The signed difference keeps working when the 32-bit millisecond counter wraps. With a
        // deadline of 5 and a counter of 0xFFFFFFFE the difference is -7, so the notice stays for
        // 7 ms more. A deadline of 0 means that nothing is held.
        if ((juce::int32) (juce::Time::getMillisecondCounter() - noticeHoldUntil) <= 0)
            return;
        noticeHoldUntil = 0;
    }

    juce::String help;
    // Without a query the help lines are on. When the query answers false, help stays empty and
    // the line shown before is erased below.
    if (! helpLinesQuery || helpLinesQuery())
    {
        const auto focused = [] (juce::Component& c) { return c.isVisible() && c.hasKeyboardFocus (true); };
        if (focused (savePanel.nameEditor))
            help = fieldHelpText (folderNameMode ? 1 : metadataMode ? 2
                                                                    : 0);
        else if (focused (savePanel.descriptionEditor))
            help = fieldHelpText (3);
        else if (focused (savePanel.tagsEditor))
            help = fieldHelpText (5);
    }

    // Repaints only on a change, so repeated calls with the same focus cost no drawing.
    if (help != savePanel.noticeText)
    {
        savePanel.noticeText = help;
        savePanel.repaint();
    }
}

//==============================================================================
void VLBankBrowser::doSave (bool saveAs)
{
    // SAVE AS writes into the folder on show, so it is refused in Favorites and Search, which have
    // none. SAVE goes back to the loaded preset's own file and works from any view.
    const auto view = model.getViewMode();
    if (saveAs && view != q57::BankModel::folderView)
    {
        setStatus (juce::String ("Pick a folder on the left to save into; ")
                   + (view == q57::BankModel::favouritesView ? "Favorites" : "Search")
                   + " is a view, not a folder. SAVE (overwrite the loaded preset) still works from here.");
        return;
    }

    // Comes before the checks on the loaded file, so a SAVE that is refused leaves the panel
    // closed and without a handler.
    resetSavePanel();

    if (! saveAs)
    {
        const auto loaded = processor.getLoadedPresetFile();
        if (loaded == juce::File())
        {
            setStatus ("Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");
            return;
        }
        if (! q57::safefile::isRegularFile (processor.getLoadedPresetFile()))
        {
            setStatus (ps::loadedFileGoneMessage (loaded));
            return;
        }
    }

    auto& panel = savePanel;
    panel.infoText.clear();
    panel.nameEditor.setReadOnly (! saveAs);
    if (saveAs)
        panel.nameLabel.setText ("NAME", juce::dontSendNotification);
    else
    {
        panel.nameEditor.setColour (juce::TextEditor::textColourId, SharedPalette::get().textMuted);
        panel.nameLabel.setText ("NAME (fixed - a different name is SAVE AS or RENAME)", juce::dontSendNotification);
    }

    if (saveAs)
    {
        panel.nameEditor.setText ({}, false);
        panel.descriptionEditor.setText ({}, false);
        panel.tagsEditor.setText ({}, false);
    }
    else
    {
        const auto loaded = processor.getLoadedPresetFile();
        // The name comes from the file, not from the name stored inside it, in line with the OK
        // handler, which also takes the file's name for SAVE.
        panel.nameEditor.setText (ps::nameWithMode (loaded.getFileNameWithoutExtension(), false, 0), false);
        q57::PresetSnapshot snapshot;
        if (ps::readPresetFile (loaded, snapshot))
        {
            panel.descriptionEditor.setText (ps::noteWithMode (snapshot.note, false, 0), false);
            panel.tagsEditor.setText (ps::joinTags (snapshot.tags), false);
        }
        else
        {
            panel.descriptionEditor.setText ({}, false);
            panel.tagsEditor.setText ({}, false);
        }
    }
    panel.nameEditor.applyColourToAllText (panel.nameEditor.findColour (juce::TextEditor::textColourId));
    // The editors were filled without notifications, so both counters still show the earlier
    // texts.
    panel.updateDescriptionCounter();
    panel.updateTagsCounter();

    // Captures only the kind of save; the texts and the loaded file are read when OK is pressed,
    // as they may have changed while the panel was open. A text that fails validation returns
    // early and leaves the panel open for correction.
    saveOkHandler = [this, saveAs] {
        juce::String name;
        if (saveAs)
        {
            name = savePanel.nameEditor.getText().trim();
            if (const auto message = ps::validatePresetName (name); message.isNotEmpty())
            {
                setStatus (capitalizeFirst (message));
                return;
            }
        }
        else
            name = processor.getLoadedPresetFile().getFileNameWithoutExtension();

        // For SAVE this happens when the loaded file was reset while the panel was open, since an
        // empty juce::File has an empty name. No correction in the panel could help, so it is
        // closed.
        if (name.isEmpty())
        {
            setStatus ("There is nothing loaded to overwrite any more (the host restored this session's state). "
                       "Use SAVE AS.");
            closeSavePanel();
            return;
        }
        if (const auto message = ps::validateDescription (savePanel.descriptionEditor.getText()); message.isNotEmpty())
        {
            setStatus (capitalizeFirst (message));
            return;
        }
        if (! checkTags (savePanel.tagsEditor.getText()))
            return;
        commitSave (name, savePanel.descriptionEditor.getText(), savePanel.tagsEditor.getText(), saveAs);
    };

    // A component can take the keyboard focus only once it is showing, so this comes before the
    // grab. SAVE starts in the description because its name field is read-only.
    panel.setVisible (true);
    panel.toFront (true);
    (saveAs ? panel.nameEditor : panel.descriptionEditor).grabKeyboardFocus();
}

// Captures the current settings, lets planSave choose the file, writes it, and then brings the
// loaded record, the model and the list into line. When the plan or the write fails, the panel
// stays open with the user's texts.
void VLBankBrowser::commitSave (const juce::String& name, const juce::String& note, const juce::String& tagsText,
                                bool saveAs)
{
    auto snapshot = processor.captureSnapshot (name, note);
    snapshot.tags = ps::tagsFromString (tagsText);

    const auto folder = shownFolderFile();
    juce::int64 mtime;
    {
        const juce::ScopedLock lock (processor.presetMutex);
        mtime = processor.loadedPresetModTime;
    }
    const auto loaded = processor.getLoadedPresetFile();

    const auto plan = ps::planSave (loaded, mtime, folder, saveAs, name);
    if (plan.error.isNotEmpty())
    {
        setStatus (plan.error);
        return;
    }

    juce::String starError;
    bool renamed = false;
    // The path strings are compared because juce::File's own comparison ignores case on Windows
    // and macOS. A change from "kick" to "Kick" must still take the rename branch.
    if (plan.renameFrom != juce::File() && plan.renameFrom.getFullPathName() != plan.target.getFullPathName())
    {
        // Content first, name second: if the write fails the file keeps its name, and if the move
        // fails the new content is already stored under the old name.
        if (! ps::writePresetFile (plan.renameFrom, snapshot))
        {
            setStatus ("Could not write that file. Nothing was changed.");
            return;
        }
        if (! ps::moveFileNoReplace (plan.renameFrom, plan.target))
        {
            // The save itself succeeded, so the old file becomes the loaded preset under its old
            // name, and the view and the listener are told the same.
            const auto old = plan.renameFrom.getFileNameWithoutExtension();
            processor.setLoadedPresetFile (plan.renameFrom, old);
            model.loadedName = old;
            savePanel.setVisible (false);
            model.rebuildView();
            if (onPresetLoaded)
                onPresetLoaded (model.loadedName);
            setStatus ("Saved, but could not rename the file to " + quoted (snapshot.name)
                       + " (something took that name, or permissions). The name will follow on the next save.");
            return;
        }
        // A star that cannot follow does not undo the save. The error is kept and added to the
        // final status line.
        ps::favouritesOnMovedOrRenamed (plan.renameFrom, plan.target, starError);
        model.noteOwnChange (plan.renameFrom);
        renamed = true;
    }
    else
    {
        // A new file is finished without replacing anything: a preset that
        // took the name after the plan's check is left alone.
        const bool isNew = ! q57::safefile::entryExists (plan.target);
        // Lets a test create a file in the gap between the check above and the write below.
        if (isNew && beforeNewFileWriteForTesting)
            beforeNewFileWriteForTesting();
        if (! ps::writePresetFile (plan.target, snapshot, nullptr, ! isNew))
        {
            // If the target was absent before the write and exists now, another file took the
            // name, and the message says so instead of reporting a general write error.
            setStatus (isNew && q57::safefile::entryExists (plan.target) ? takenHereMessage (name)
                                                                         : juce::String ("Could not write that file."));
            return;
        }
    }

    processor.setLoadedPresetFile (plan.target, snapshot.name);
    model.loadedName = snapshot.name;
    savePanel.setVisible (false);
    // The row is looked up in the shown list, so the list must be rebuilt before the new file can
    // be selected.
    model.rebuildView();
    selectPresetFile (plan.target);
    if (onPresetLoaded)
        onPresetLoaded (model.loadedName);

    const auto def = ps::defaultPresetFile();
    // True for a plain SAVE of a neighbour of the startup file whose name begins the same way.
    // Saving "Default 2" beside the Default adds the remark that the startup file was left alone;
    // saving the Default itself does not.
    const bool keptNote = ! saveAs && ! renamed && plan.target.getFullPathName() != def.getFullPathName()
                          && plan.target.getParentDirectory() == def.getParentDirectory()
                          && plan.target.getFileNameWithoutExtension().startsWith ("Default");
    setStatus ("Saved " + snapshot.name + (keptNote ? " - your startup Default is kept unchanged" : "")
               + (starError.isNotEmpty() ? " Its star DID NOT FOLLOW the new name: the favorites list could not be saved."
                                         : ""));
}

// Writes the current settings to the fixed startup file, whichever preset is loaded. Tags and a
// note already in that file are carried over; if it is missing or unreadable, the standard note is
// used.
void VLBankBrowser::saveStartupDefault()
{
    auto snapshot = processor.captureSnapshot ("Default", "Loaded on every new instance of Q57.");
    const auto def = ps::defaultPresetFile();
    q57::PresetSnapshot old;
    if (ps::readPresetFile (def, old))
    {
        snapshot.tags = old.tags;
        // A Default that so far held only the window width says so in its
        // note; once it holds a sound that note would be wrong.
        if (old.note.trim().isNotEmpty() && old.note != ps::windowSizeOnlyNote())
            snapshot.note = old.note;
    }
    if (! ps::writePresetFile (def, snapshot, &processor))
    {
        setStatus ("Could not write the startup default.");
        return;
    }
    // The loaded record is renewed only when the Default is itself the loaded preset; otherwise
    // the loaded preset stays as it was.
    if (processor.getLoadedPresetFile() == def)
        processor.setLoadedPresetFile (def, processor.getLoadedPresetName());

    // selectPresetFile searches only the presets on show, so the folder that holds the Default has
    // to be shown first.
    model.rebuildView();
    model.showFolder (0);
    getFolderList().selectRow (2);
    selectPresetFile (def);
    setStatus ("Saved as the startup default (in the bank root); every new insert of Q57 starts here. "
               "Save over it again to change it.");
}

// Selects the file's row in both the model and the list box. Returns false and changes nothing
// when the file is not among the presets on show.
bool VLBankBrowser::selectPresetFile (const juce::File& file)
{
    const int row = model.getShownPresets().indexOf (file);
    if (row < 0)
        return false;
    model.selectRow (row);
    selectOnly (presetList, row, true);
    folderListActive = false;
    return true;
}
