// RENAME of a preset, NEW FOLDER and the rename of a folder, all through the
// SavePanel; nothing on disk is ever replaced.

#include "browser/BrowserText.h"
#include "browser/VLBankBrowser.h"

#include "core/PluginProcessor.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetStore.h"
#include "core/bank/SafeFileOps.h"

namespace ps = q57::PresetStore;

// What RENAME saw when it was opened. It travels by value inside saveOkHandler, so the commit
// works on this preset even if the selection in the list has changed meanwhile.
struct VLBankBrowser::RenameRequest
{
    q57::PresetSnapshot snapshot;
    juce::File file;
    juce::String oldName;
    // Compared with the disk on commit, and with the times in the A/B slots afterwards.
    juce::int64 modificationTime = 0;
};

namespace
{
using q57::browser::childOf;
using q57::browser::quoted;

// Where a file below from lies after from became to.
juce::File rebased (const juce::File& item, const juce::File& from, const juce::File& to)
{
    // Item has to lie below from. With from Bank/Bass and to Bank/Low, Bank/Bass/Deep/Sub becomes
    // Bank/Low/Deep/Sub.
    return childOf (to, item.getRelativePathFrom (from));
}

// Moves from to to, never replacing anything; after a move the stars at or
// below from follow (starError says when the list could not be saved).
bool moveWithStars (const juce::File& from, const juce::File& to, juce::String& starError)
{
    if (! ps::moveFileNoReplace (from, to))
        return false;
    // Runs only once the move has succeeded, so a refused move leaves the favorites alone. A
    // failure here does not turn the result into false: the file has its new place by then, and
    // callers report starError separately.
    ps::favouritesOnMovedOrRenamed (from, to, starError);
    return true;
}

juce::String viewName (q57::BankModel::ViewMode mode)
{
    // Every mode but favorites reads as Search, so callers rule out the folder view first.
    return mode == q57::BankModel::favouritesView ? "Favorites" : "Search";
}
} // namespace

//==============================================================================
void VLBankBrowser::doRename()
{
    // One command serves presets and folders. A selected preset row wins; without one, the folder
    // shown on the left is renamed, provided that the folder list was used last and a real folder
    // is shown. For a preset this method only fills the panel; the work happens in commitRename()
    // when OK is pressed.
    const auto& shown = model.getShownPresets();
    const int row = presetList.getSelectedRow (0);

    // With no selection the row is -1, which fails this test just as a row past the end does.
    // Folder index 0 is the bank itself, so only indices above 0 go on to doRenameFolder().
    if (! juce::isPositiveAndBelow (row, shown.size()))
    {
        const auto mode = model.getViewMode();
        if (! folderListActive)
            setStatus ("Select a preset to rename, or pick a folder on the left.");
        else if (mode != q57::BankModel::folderView)
            setStatus (viewName (mode)
                       + " is a view, not a folder. Click a preset to rename it, or pick a folder on the left.");
        else if (model.getShownFolder() > 0 && model.getShownFolder() < model.getFolders().size())
            doRenameFolder (model.getFolders()[model.getShownFolder()]);
        else
            setStatus ("That is the preset bank itself, not a folder. Select a folder to rename it.");
        return;
    }

    resetSavePanel();
    const auto file = shown[row];

    if (file == ps::defaultPresetFile())
    {
        setStatus (quoted ("Default")
                   + " is the startup preset and cannot be renamed. Every new instance looks for it by that name.");
        resetSavePanel();
        return;
    }

    RenameRequest request;
    request.file = file;
    request.oldName = file.getFileNameWithoutExtension();
    // Taken before the contents are read. If another program writes in between, the stored time is
    // the older one and the commit notices the change.
    request.modificationTime = ps::modificationTimeMs (file);
    if (! ps::readPresetFile (file, request.snapshot))
    {
        // Tells a file that exists but cannot be read from one that is no longer there.
        setStatus (q57::safefile::isRegularFile (file) ? juce::String ("Could not read that file.")
                                                       : juce::String ("Moved or vanished; nothing renamed."));
        return;
    }

    auto& panel = savePanel;
    panel.infoText.clear();
    panel.nameEditor.setText (request.oldName, false);
    // The false arguments keep setText from notifying listeners, which is why both counters are
    // updated by hand below.
    panel.descriptionEditor.setText (ps::noteWithMode (request.snapshot.note, false, 0), false);
    panel.tagsEditor.setText (ps::joinTags (request.snapshot.tags), false);
    panel.updateDescriptionCounter();
    panel.updateTagsCounter();

    // Captured by value because this method has long returned when OK is pressed.
    saveOkHandler = [this, request] { commitRename (request); };

    panel.setVisible (true);
    panel.toFront (true);
    // A component can take the keyboard focus only while it is showing, so this comes after
    // setVisible.
    panel.nameEditor.grabKeyboardFocus();
}

// Checks the input first, then the state of the disk, and only then moves the file. Each refusal
// returns with the panel still open and the typed text intact. The move comes before the rewrite
// of the contents, so if the rewrite fails the preset exists under its new name with its old
// description and tags, and the status says so.
void VLBankBrowser::commitRename (const RenameRequest& request)
{
    const auto& file = request.file;
    const auto& oldName = request.oldName;

    const auto typed = savePanel.nameEditor.getText().trim();
    if (const auto message = ps::validatePresetName (typed); message.isNotEmpty())
    {
        setStatus (capitalizeFirst (message));
        return;
    }
    if (! checkDescription (savePanel.descriptionEditor.getText()) || ! checkTags (savePanel.tagsEditor.getText()))
        return;

    // The panel may have been open for a while. The missing parent is tested first because it
    // explains more than the missing file does.
    if (! q57::safefile::isRegularFile (file))
    {
        if (! file.getParentDirectory().isDirectory())
            setStatus ("The folder that held " + quoted (oldName)
                       + " was renamed, moved or deleted outside Q57. Q57 does not guess which folder it became. "
                         "Nothing was renamed - close this, find the preset in the browser and rename it there.");
        else if (file.isDirectory())
            setStatus ("A folder now has the name " + quoted (oldName) + ". The preset file is gone. Nothing was renamed.");
        else
            setStatus (quoted (oldName) + " is gone (moved or deleted outside Q57). Nothing was renamed.");
        return;
    }

    // The snapshot in the request is older than the file in this case, and continuing would write
    // the old description and tags over newer ones.
    if (ps::changedOnDisk (file, request.modificationTime))
    {
        setStatus (quoted (oldName)
                   + " changed on disk since you opened RENAME (another instance, or the file manager). Nothing was "
                     "renamed - close this and reopen RENAME to work from the current contents.");
        return;
    }

    auto snapshot = request.snapshot;
    snapshot.name = ps::nameWithMode (typed, false, 0);
    snapshot.note = ps::noteWithMode (savePanel.descriptionEditor.getText(), false, 0);
    snapshot.tags = ps::tagsFromString (savePanel.tagsEditor.getText());
    const auto newName = snapshot.name;
    // Checked again because the name that ends up on disk is the result of nameWithMode(), not the
    // typed text itself.
    if (const auto message = ps::validatePresetName (newName); message.isNotEmpty())
    {
        setStatus (capitalizeFirst (message));
        return;
    }

    const auto target = childOf (file.getParentDirectory(), newName + q57::kPresetExtension);
    // The first test lets an unchanged name through, so an edit of only the description or tags is
    // not refused here as a clash with the preset itself. This check gives a clear message early;
    // a name taken after it is still caught by the move, which does not replace.
    if (target != file && q57::safefile::isRegularFile (target))
    {
        setStatus (quoted (newName) + " already exists there. Nothing was renamed.");
        return;
    }

    juce::String starError;
    if (! moveWithStars (file, target, starError))
    {
        setStatus ("Could not rename that file to " + quoted (newName)
                   + ". Something took that name just now, or the folder refused the write. Nothing was renamed.");
        return;
    }
    model.noteOwnChange (file);
    // Only remembered, not a reason to return: the file has already moved, so the loaded preset,
    // the slots and the list must follow in either case.
    const bool contentRewritten = ps::rewritePresetNameNoteTags (target, snapshot.name, snapshot.note, snapshot.tags);

    // Read before setLoadedPresetFile() changes it, since both flags below describe the state
    // before the rename.
    const auto loaded = processor.getLoadedPresetFile();
    const bool wasLoaded = loaded == file;
    const bool anyLoaded = loaded != juce::File();
    if (wasLoaded)
        processor.setLoadedPresetFile (target, newName);
    // Has to come after the rewrite, because it reads the new modification time of target.
    followRenameInSlots (request, target, newName);

    // Without a loaded file the name is the only link to the bar. If another file is loaded that
    // merely shares the old name, the bar stays as it is.
    if (wasLoaded || (! anyLoaded && model.loadedName == oldName))
    {
        model.loadedName = newName;
        if (onPresetRenamed)
            onPresetRenamed (newName);
    }

    savePanel.setVisible (false);
    // The view is rebuilt first, as the old list still holds the old path and target could not be
    // selected in it.
    model.rebuildView();
    selectPresetFile (target);

    setStatus ("Renamed to " + newName
               + (contentRewritten ? ""
                                   : ", but could not update the file's contents - its description and tags are still "
                                     "the old ones.")
               + (starError.isNotEmpty() ? " Its star DID NOT FOLLOW: the favorites list could not be saved." : ""));
}

void VLBankBrowser::followRenameInSlots (const RenameRequest& request, const juce::File& target,
                                         const juce::String& newName)
{
    // The A/B slots remember the file, name and time of the sound they hold.
    // A slot left on the old path would show the preset as deleted after the
    // next switch; one left with the old name or time would put the old name
    // back in the bar and make SAVE see our own rewrite as a change on disk.
    const auto rewrittenTime = ps::modificationTimeMs (target);
    // The file time is read above, before the lock, so the mutex is not held during that disk
    // access.
    const juce::ScopedLock lock (processor.presetMutex);
    // Must precede the loop, which recognises the affected slots by the new path.
    processor.followPresetMove (request.file, target);
    auto& slots = processor.abSlots;
    for (int i = 0; i < 2; ++i)
    {
        auto& preset = slots.slotPresets[i];
        if (preset.file != target)
            continue;
        // A name that already differs from the old one is left alone; the two names of a slot are
        // tested separately.
        if (preset.name == request.oldName)
            preset.name = newName;
        if (slots.slotNames[i] == request.oldName)
            slots.slotNames[i] = newName;
        // Only a slot that matched the file as it was when RENAME opened gets the new time. If
        // that was 1000 and the rewrite gave 2000, a slot with 1000 becomes 2000, while one with
        // 900 keeps 900 and still counts as out of date.
        if (preset.modificationTime == request.modificationTime)
            preset.modificationTime = rewrittenTime;
    }
}

//==============================================================================
void VLBankBrowser::doNewFolder()
{
    // Refuses before touching the panel, so nothing is opened in the favorites or search view.
    const auto mode = model.getViewMode();
    if (mode != q57::BankModel::folderView)
    {
        setStatus ("Pick a folder on the left first; " + viewName (mode)
                   + " is a view, not a place a folder can go inside.");
        return;
    }

    resetSavePanel();
    folderNameMode = true;
    // Fixed now, so showing another folder while the panel is open does not change where the new
    // one is created.
    newFolderParent = shownFolderFile();

    auto& panel = savePanel;
    const int shown = model.getShownFolder();
    panel.infoText = "The new folder goes inside "
                     + (shown == 0 ? juce::String ("the top of the bank") : quoted (folderDisplayPath (shown)))
                     + ". Right-click a folder to create one inside that folder instead.";

    // A folder has only a name, so the fields for description and tags are hidden.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel.descriptionLabel, &panel.descriptionEditor,
                                                                        &panel.descriptionCounter, &panel.tagsLabel,
                                                                        &panel.tagsEditor, &panel.tagsCounter })
        c->setVisible (false);
    panel.nameLabel.setText ("FOLDER NAME", juce::dontSendNotification);
    panel.nameEditor.setText ({}, false);

    // The same handler serves creating and renaming; folderToRename decides which of them happens.
    saveOkHandler = [this] { commitFolderName(); };

    panel.setVisible (true);
    panel.toFront (true);
    panel.nameEditor.grabKeyboardFocus();
}

void VLBankBrowser::doRenameFolder (const juce::File& folder)
{
    // Borrows the whole panel setup, including the handler, and then changes the texts.
    // folderToRename is set only afterwards, since it is what turns the commit from creating into
    // renaming.
    doNewFolder();
    if (! folderNameMode)
        return; // a view is shown: doNewFolder said why

    auto& panel = savePanel;
    folderToRename = folder;
    panel.nameEditor.setText (folder.getFileName(), false);
    panel.infoText = "Rename the folder. The presets inside keep their own names untouched.";
    panel.nameLabel.setText ("RENAME FOLDER", juce::dontSendNotification);
    // With the old name selected, typing replaces it at once.
    panel.nameEditor.selectAll();
    // infoText is a plain string drawn by the panel's paint(), so changing it needs an explicit
    // redraw.
    panel.repaint();
}

void VLBankBrowser::commitFolderName()
{
    const auto typed = savePanel.nameEditor.getText().trim();
    const auto& shown = model.getShownPresets();
    const int row = presetList.getSelectedRow (0);
    // Noted before anything changes, because rebuilding the view replaces the list that the row
    // number refers to.
    const auto selected = juce::isPositiveAndBelow (row, shown.size()) ? shown[row] : juce::File();

    if (const auto message = ps::validatePresetName (typed); message.isNotEmpty())
    {
        setStatus (capitalizeFirst (message));
        return;
    }

    // An empty folderToRename means create. When renaming, the parent comes from the folder
    // itself, not from the folder shown on the left.
    const bool renaming = folderToRename != juce::File();
    const auto parent = renaming ? folderToRename.getParentDirectory() : newFolderParent;
    const auto target = childOf (parent, typed);
    const auto root = ps::presetRoot();
    // Only a place inside the bank: an empty parent would put the folder at
    // the top of the file system.
    const bool insideBank = parent != juce::File() && (parent == root || parent.isAChildOf (root));

    // Shared ending of both paths. The lookup has to follow rebuildView(), since the new path is
    // not in the old folder list. If it is not found, the view stays as it is. Folder 0 sits in
    // row 2 of folderList, hence n + 2.
    const auto finish = [this] (const juce::File& shownTarget) {
        folderToRename = juce::File();
        savePanel.setVisible (false);
        folderNameMode = false;
        model.rebuildView();
        if (const int n = model.getFolders().indexOf (shownTarget); n >= 0)
        {
            model.showFolder (n);
            folderList.selectRow (n + 2);
        }
    };

    if (renaming)
    {
        // A copy, because finish() clears folderToRename while the old path is still needed
        // afterwards to find the selected preset.
        const auto folder = folderToRename;
        // An unchanged name just closes the panel without touching the disk.
        if (typed == folder.getFileName())
        {
            savePanel.setVisible (false);
            folderNameMode = false;
            return;
        }
        // Any entry of that name blocks the rename, a file as well as a folder. On Windows and
        // macOS JUCE compares paths without regard to case, so changing bass to Bass passes this
        // test.
        if (target != folder && q57::safefile::entryExists (target))
        {
            setStatus (quoted (typed) + " already exists.");
            return;
        }
        juce::String starError;
        // For a place outside the bank the move is not even tried, because the first condition
        // already decides.
        if (! insideBank || ! moveWithStars (folder, target, starError))
        {
            setStatus ("Could not rename that folder to " + quoted (typed)
                       + ". Something took that name just now, or the bank refused the write.");
            return;
        }
        model.noteOwnFolderChange (folder);

        juce::File loaded;
        juce::String loadedName;
        {
            // File and name are read under one lock so that they belong to the same preset.
            const juce::ScopedLock lock (processor.presetMutex);
            loaded = processor.loadedPresetFile;
            loadedName = processor.loadedPresetName;
        }
        // Only the path changes for a loaded preset below the folder; its name is passed on
        // unchanged.
        if (loaded != juce::File() && loaded.isAChildOf (folder))
            processor.setLoadedPresetFile (rebased (loaded, folder, target), loadedName);
        processor.followPresetMove (folder, target);

        finish (target);
        // The selection was noted with its old path, so it is translated to the new one before it
        // is looked up.
        if (selected != juce::File() && selected.isAChildOf (folder))
            selectPresetFile (rebased (selected, folder, target));

        setStatus ("Folder renamed to " + quoted (typed) + "."
                   + (starError.isNotEmpty() ? " The stars inside DID NOT FOLLOW: the favorites list could not be saved."
                                             : ""));
        return;
    }

    if (target.isDirectory())
    {
        setStatus ("Folder " + quoted (typed) + " already exists.");
        return;
    }
    // A folder is requested only inside the bank; both failures end in the same message and leave
    // the panel open.
    if (! insideBank || ps::ensureFolderInBank (target).failed())
    {
        setStatus ("Could not create that folder (permissions?)");
        return;
    }

    finish (target);
    setStatus ("Folder " + quoted (typed) + " ready; Save will put presets in it.");
}

//==============================================================================
void VLBankBrowser::handleFolderMenuResult (int id, const juce::File& folder, bool isFolderBelowRoot)
{
    // Renaming and deleting are ignored for the bank itself, and revealing falls back to the
    // bank's root there. Any other id, such as the 0 that JUCE returns for a dismissed menu, does
    // nothing.
    switch (id)
    {
        case 1:
            doNewFolder();
            break;
        case 2:
            if (isFolderBelowRoot)
                doRenameFolder (folder);
            break;
        case 3:
            if (isFolderBelowRoot)
                deleteFolder (folder);
            break;
        case 4:
            revealInFileManager (isFolderBelowRoot ? folder : ps::presetRoot());
            break;
        default:
            break;
    }
}

juce::String VLBankBrowser::folderDisplayPath (int index) const
{
    // Folder 0 is the bank's root and the base of the shown path: Bass/Deep below it reads as Bass
    // · Deep. Index 0 and any index out of range, including the -1 of indexOfFolder(), give the
    // root text, so callers need no check of their own.
    const auto& folders = model.getFolders();
    if (index <= 0 || index >= folders.size())
        return "All / root";
    return folders[index].getRelativePathFrom (folders[0]).replace ("/", juce::CharPointer_UTF8 (" \xc2\xb7 "));
}

int VLBankBrowser::indexOfFolder (const juce::File& dir) const
{
    // An empty File is answered with -1 directly, the same value as for a folder that is not in
    // the list.
    return dir == juce::File() ? -1 : model.getFolders().indexOf (dir);
}
