// DELETE: the selected preset, or the shown folder with everything in it,
// goes to the desktop's Trash after a confirmation; nothing is erased.

#include "browser/VLBankBar.h"
#include "browser/BrowserText.h"
#include "browser/VLBankBrowser.h"
#include "browser/model/DesktopTrash.h"

#include "core/PluginProcessor.h"
#include "core/bank/PresetStore.h"
#include "core/bank/SafeFileOps.h"

namespace ps = q57::PresetStore;

namespace
{
using q57::browser::quoted;

juce::String plural (int count, const juce::String& noun)
{
    // Gives "1 preset", but "0 presets" and "2 presets". It only adds an s, so it suits nouns with
    // a regular plural.
    return juce::String (count) + " " + noun + (count == 1 ? "" : "s");
}
} // namespace

void VLBankBrowser::doDelete()
{
    const auto& folders = model.getFolders();

    // folderListActive decides what DELETE means: the shown folder when set, otherwise the
    // selected preset. Index 0 is the bank's root and is refused, as is any index outside the
    // list.
    if (folderListActive)
    {
        const auto mode = model.getViewMode();
        if (mode != q57::BankModel::folderView)
            setStatus (juce::String (mode == q57::BankModel::favouritesView ? "Favorites" : "Search")
                       + " is a view, not a folder. Click a preset to delete it, or pick a folder on the left.");
        else if (model.getShownFolder() > 0 && model.getShownFolder() < folders.size())
            deleteFolder (folders[model.getShownFolder()]);
        else
            setStatus ("That is the preset bank itself, not a folder. Select a folder to delete it.");
        return;
    }

    const int row = presetList.getSelectedRow (0);
    if (row < 0 || row >= model.getShownPresets().size())
    {
        setStatus ("Select a preset to delete, or pick a folder on the left.");
        return;
    }

    // A copy, not a reference into the shown list, because a rebuild may change that list before
    // the question is answered.
    const auto file = model.getShownPresets()[row];
    if (file == ps::defaultPresetFile())
    {
        setStatus (quoted ("Default")
                   + " is the startup preset and cannot be deleted here. Save over it to change what a new "
                     "instance starts with.");
        return;
    }

    // The SafePointer becomes null if the browser is destroyed before the answer, and the captured
    // file keeps the deletion on the preset named in the question, whatever is selected by then.
    confirm ("Delete " + quoted (file.getFileNameWithoutExtension()) + "?",
             [safe = juce::Component::SafePointer<VLBankBrowser> (this), file] {
                 if (safe != nullptr)
                     safe->deletePresetConfirmed (file);
             });
}

void VLBankBrowser::deleteFolder (const juce::File& folder)
{
    // The folder list can lag behind the disk. A folder that has vanished gets no question, only a
    // message and a fresh view.
    if (! folder.isDirectory())
    {
        setStatus ("The folder " + quoted (folder.getFileName())
                   + " is gone (renamed, moved or deleted outside Q57). Nothing was deleted.");
        model.noteOwnFolderChange (folder);
        model.rebuildView();
        return;
    }

    // Both counts are filled in by the call. With 3 presets and 1 other file the text reads "It
    // contains 3 presets and 1 other file, which go with it."; the singular "goes" needs a total
    // of exactly 1.
    int presets = 0, others = 0;
    ps::countFolderContents (folder, presets, others);

    auto text = "Move the folder " + quoted (folder.getFileName()) + " to the Trash?";
    if (presets == 0 && others == 0)
    {
        text << "\n\nIt is empty.";
    }
    else
    {
        text << "\n\nIt contains " << plural (presets, "preset");
        if (others > 0)
            text << " and " << plural (others, "other file");
        text << (presets + others == 1 ? ", which goes with it." : ", which go with it.")
             << " You can put them back from the Trash.";
    }

    confirm (text, [safe = juce::Component::SafePointer<VLBankBrowser> (this), folder] {
        if (safe != nullptr)
            safe->trashFolderConfirmed (folder);
    });
}

void VLBankBrowser::deletePresetConfirmed (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    // Checked again here because the file may have disappeared while the question was open.
    // Keeping gone apart from failed lets the message say what happened and refreshes the list
    // only where the disk differs from it.
    const auto outcome = q57::safefile::isRegularFile (file) ? q57::trash::moveToTrash (file)
                                                             : q57::trash::Outcome::gone;

    if (outcome == q57::trash::Outcome::gone)
    {
        setStatus (quoted (name) + " is already gone (deleted or moved outside Q57). It was NOT moved to the Trash.");
        model.noteOwnChange (file);
        model.rebuildView();
        return;
    }
    // The file is still in place, so the view, the loaded preset and the stars all stay as they
    // are.
    if (outcome == q57::trash::Outcome::failed)
    {
        setStatus ("Could not move that preset to the Trash (permissions?). It was NOT deleted.");
        return;
    }

    if (processor.getLoadedPresetFile() == file)
        noteOwnDelete (file, processor.getLoadedPresetName());

    // The star goes only after the move has succeeded. If the favorites list can't be saved, the
    // deletion stands and the final message mentions the leftover star.
    juce::String starError;
    ps::favouritesOnDeleted (file, starError);

    model.noteOwnChange (file);
    model.rebuildView();
    setStatus (juce::String ("Deleted (moved to the Trash).")
               + (starError.isNotEmpty() ? " Its star is still listed: the favorites list could not be saved." : ""));
}

void VLBankBrowser::trashFolderConfirmed (const juce::File& folder)
{
    const auto name = folder.getFileName();
    // Looked up before the rebuild below changes the folder list.
    const auto parentIndex = juce::jmax (0, model.getFolders().indexOf (folder.getParentDirectory()));
    const auto outcome = folder.isDirectory() ? q57::trash::moveToTrash (folder) : q57::trash::Outcome::gone;

    if (outcome == q57::trash::Outcome::failed)
    {
        setStatus ("Could not move that folder to the Trash.");
        return;
    }

    juce::String starError;
    // Stars and the loaded preset are touched only after a real move. A folder that is merely gone
    // may have been renamed outside, so its stars are kept.
    if (outcome == q57::trash::Outcome::moved)
    {
        const auto loaded = processor.getLoadedPresetFile();
        // isAChildOf matches at any depth, so a loaded preset in a sub-folder of the trashed
        // folder is noticed too.
        if (loaded != juce::File() && loaded.isAChildOf (folder))
            noteOwnDelete (loaded, processor.getLoadedPresetName());
        ps::favouritesOnDeleted (folder, starError);
    }

    model.noteOwnFolderChange (folder);
    // With the flag cleared, doDelete aims at a preset and not at the parent folder that is shown
    // next.
    folderListActive = false;
    // If the parent was not in the list, indexOf gave -1 and jmax turned it into 0, which shows
    // the bank's root.
    model.showFolder (parentIndex);
    model.rebuildView();

    if (outcome == q57::trash::Outcome::gone)
        setStatus ("The folder " + quoted (name)
                   + " is gone (renamed, moved or deleted outside Q57). It was NOT moved to the Trash, and no "
                     "stars were changed.");
    else
        setStatus ("Folder " + quoted (name) + " moved to the Trash."
                   + (starError.isNotEmpty() ? " Its stars are still listed: the favorites list could not be saved."
                                             : ""));
}

void VLBankBrowser::noteOwnDelete (const juce::File& file, const juce::String& name)
{
    // Forgets the file as the loaded preset (which also sets the host's
    // flag); the name stays, so that the bar keeps showing it.
    juce::String keptName;
    {
        // The lock covers only the copying of the name and is released before setLoadedPresetFile
        // is called.
        const juce::ScopedLock lock (processor.presetMutex);
        keptName = processor.loadedPresetName;
    }
    processor.setLoadedPresetFile (juce::File(), keptName);
    {
        // File and name are written under one lock, so that a reader holding presetMutex never
        // sees the one without the other.
        const juce::ScopedLock lock (processor.presetMutex);
        processor.deletedPresetFile = file;
        processor.deletedPresetName = name;
    }

    // The lambda captures the std::function that holds it, which is how it can call itself for the
    // children. That reference is valid only while this method runs, so recheck must not be stored
    // or called later.
    std::function<void (juce::Component&)> recheck = [&recheck] (juce::Component& c) {
        if (auto* bar = dynamic_cast<VLBankBar*> (&c))
            bar->checkLoadedFile();
        for (auto* child : c.getChildren())
            recheck (*child);
    };
    // Starting at the top of the window reaches every name bar in it, wherever it is nested.
    recheck (*getTopLevelComponent());
}
