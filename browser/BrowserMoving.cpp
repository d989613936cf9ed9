// Presets and folders dropped on the folder list: moves into a folder, a
// star from the Favorites row. Nothing on disk is ever replaced: every move
// checks the destination first and then goes through the store's
// no-replace move, which also refuses a name that appeared in between.

#include "browser/BrowserText.h"
#include "browser/VLBankBrowser.h"

#include "core/PluginProcessor.h"
#include "core/bank/PresetStore.h"
#include "core/bank/SafeFileOps.h"

namespace ps = q57::PresetStore;

namespace
{
using q57::browser::childOf;
using q57::browser::quoted;

// The file a drag description names. Only absolute paths name one: a
// relative or "~" path would be resolved against the working or the home
// folder, so it names nothing (and is then reported as gone).
juce::File fileOfDescription (const juce::String& path)
{
    return path.startsWithChar ('/') ? juce::File (path) : juce::File();
}

// The name a drag description shows in a sentence, also when it names no
// file: its last path component.
juce::String nameOfDescription (const juce::String& path, bool isFolder)
{
    // "/bank/Bass/Deep.v2.x" gives "Deep.v2" for a preset: only the last extension goes. A folder
    // keeps its dots, since they are part of its name.
    const auto last = path.fromLastOccurrenceOf ("/", false, false);
    return isFolder ? last : last.upToLastOccurrenceOf (".", false, false);
}

// Begins with a space because it is appended to a finished sentence.
const juce::String nothingMoved { " Nothing was moved." };

// A refusal because the lists are out of date: said, and the lists re-read.
void refuseStale (VLBankBrowser& browser, const juce::String& text)
{
    browser.setStatus (text);
    // The rebuild can change the folder and preset lists, so callers return right after this and
    // use no earlier index again.
    browser.getModel().rebuildView();
}

// Whether a drop's folder index still names a folder of the list; if not,
// the drop is refused as stale.
bool isListedFolder (VLBankBrowser& browser, int folderIndex)
{
    // Also catches the negative indices that come from a drop on no row at all.
    if (juce::isPositiveAndBelow (folderIndex, browser.getModel().getFolders().size()))
        return true;
    refuseStale (browser, "That folder is no longer in the bank." + nothingMoved);
    return false;
}
} // namespace

// Takes a drop on the folder list. The description is a preset's path, or a folder's path behind
// folderPrefix. Row 0 stars, row 1 refuses, and later rows move the item into the folder with
// index row - 2.
void VLBankBrowser::handleListDrop (const juce::String& description, int row)
{
    const bool isFolder = description.startsWith (CatListBox::folderPrefix);

    if (row == 0)
    {
        if (isFolder)
        {
            setStatus ("Folders cannot be favorites. Star the presets inside it instead.");
            return;
        }

        const auto file = fileOfDescription (description);
        const auto name = quoted (nameOfDescription (description, false));
        if (! q57::safefile::isRegularFile (file))
        {
            // An empty File means the description named no absolute path, so there is no place to
            // report to the model.
            if (file != juce::File())
                model.noteOwnChange (file);
            refuseStale (*this, name + " is gone (deleted or moved outside Q57). It was not starred.");
            return;
        }
        // This check has to come before toggleFavourite, which would take the star away from a
        // preset that has one.
        if (ps::isFavourite (file))
        {
            setStatus (name + " is already a favorite. Click its star to remove it.");
            return;
        }

        juce::String error;
        ps::toggleFavourite (file, error);
        if (error.isNotEmpty())
        {
            setStatus (error);
            return;
        }

        model.reloadFavourites();
        // In the favourites and search views the new star can change which rows are listed. The
        // folder view keeps its rows and needs only the repaints below.
        if (model.getViewMode() != q57::BankModel::folderView)
            model.rebuildViewLater();
        folderList.repaint();
        presetList.repaint();
        setStatus (name + " is now a favorite; the file did not move.");
        return;
    }

    if (row == 1)
    {
        setStatus ("Search is a view, not a place. Drop it on a folder, or on Favorites to star it.");
        return;
    }

    if (isFolder)
        moveFolder (description.substring (CatListBox::folderPrefix.length()), row - 2);
    else
        movePreset (description, row - 2);
}

// All refusals come before the move, so each of them leaves disk, processor and favourites as they
// were. After the move the loaded preset and the star are taken along, and then the lists are
// rebuilt.
void VLBankBrowser::movePreset (const juce::String& path, int folderIndex)
{
    const auto file = fileOfDescription (path);
    const auto name = nameOfDescription (path, false);

    if (! q57::safefile::isRegularFile (file))
    {
        if (file != juce::File())
            model.noteOwnChange (file);
        refuseStale (*this, quoted (name) + " is gone (deleted or moved outside Q57)." + nothingMoved);
        return;
    }
    // The startup preset is known by its path, so a preset called Default in another folder can be
    // moved.
    if (file == ps::defaultPresetFile())
    {
        setStatus (quoted ("Default") + " is the startup preset and stays in the bank root." + nothingMoved);
        return;
    }

    // The index was taken from the list at the time of the drop, so it is checked before it is
    // used.
    if (! isListedFolder (*this, folderIndex))
        return;
    const auto& folders = model.getFolders();

    const auto destination = folders[folderIndex];
    const auto place = folderIndex == 0 ? juce::String ("the top of the bank") : quoted (destination.getFileName());

    // Must come before the check for a taken name: here the target would be the file itself and be
    // reported as a clash.
    if (file.getParentDirectory() == destination)
    {
        setStatus (quoted (name) + " is already in " + place + ".");
        return;
    }

    const auto target = childOf (destination, file.getFileName());
    // This serves the clearer message only; the guarantee against replacing a file lies in
    // moveFileNoReplace, which also covers a name taken after this check.
    if (target.existsAsFile())
    {
        setStatus (place + " already has a " + quoted (name) + ". Rename one of them first; nothing was moved.");
        return;
    }

    if (! ps::moveFileNoReplace (file, target))
    {
        setStatus ("Could not move " + quoted (name) + " to " + place
                   + ". Something took that name just now, or the folder refused the write." + nothingMoved);
        return;
    }

    // Without this the processor would go on naming a path that no longer exists. It is done only
    // after the move has succeeded.
    if (processor.getLoadedPresetFile() == file)
        processor.setLoadedPresetFile (target, target.getFileNameWithoutExtension());
    processor.followPresetMove (file, target);

    juce::String starError;
    // A negative result means that the star could not be kept under the new path; starError tells
    // of a list that could not be saved. Neither undoes the move, so both are added to the success
    // message.
    const int followed = ps::favouritesOnMovedOrRenamed (file, target, starError);

    model.noteOwnChange (file);
    model.keepShownFolder (folderIndex);
    model.rebuildView();
    // Has to follow rebuildView, because the moved preset is looked up in the new list.
    selectPresetFile (target);

    juce::String text = "Moved " + quoted (name) + " to " + place + ".";
    if (followed < 0)
        text << " ITS STAR DID NOT FOLLOW: that folder's name holds a character the favorites list cannot store. "
                "Rename the folder and star it again.";
    if (starError.isNotEmpty())
        text << " ITS STAR DID NOT FOLLOW: the favorites list could not be saved.";
    setStatus (text);
}

// Same order as movePreset: all checks, the move, the processor, the stars, then the lists. Path
// comes without the folder prefix.
void VLBankBrowser::moveFolder (const juce::String& path, int folderIndex)
{
    const auto folder = fileOfDescription (path);
    const auto name = nameOfDescription (path, true);

    if (! folder.isDirectory())
    {
        if (folder != juce::File())
            model.noteOwnFolderChange (folder);
        refuseStale (*this, "The folder " + quoted (name) + " is gone (renamed, moved or deleted outside Q57)."
                                + nothingMoved);
        return;
    }

    if (! isListedFolder (*this, folderIndex))
        return;
    const auto& folders = model.getFolders();

    const auto destination = folders[folderIndex];
    const auto place = folderIndex == 0 ? juce::String ("the top of the bank")
                                        : quoted (folderDisplayPath (folderIndex));

    // Covers every depth: "/bank/Bass" can go neither onto itself nor into "/bank/Bass/Deep/Old".
    if (destination == folder || destination.isAChildOf (folder))
    {
        setStatus ("Cannot move " + quoted (name) + " inside itself.");
        return;
    }
    if (folder.getParentDirectory() == destination)
    {
        setStatus (quoted (name) + " is already in " + place + ".");
        return;
    }

    const auto target = childOf (destination, folder.getFileName());
    // Asks for an entry of any kind, since existsAsFile would say no to a folder of that name.
    if (q57::safefile::entryExists (target))
    {
        setStatus (place + " already has a folder called " + quoted (name)
                   + ". Rename one of them first; nothing was moved.");
        return;
    }

    if (! ps::moveFileNoReplace (folder, target))
    {
        setStatus ("Could not move folder " + quoted (name) + " to " + place
                   + ". Something took that name just now, or the folder refused the write." + nothingMoved);
        return;
    }

    const auto loaded = processor.getLoadedPresetFile();
    // Only a loaded preset inside the moved folder changes its path. If "Bass" moves into
    // "/bank/Live", "/bank/Bass/Deep/a" becomes "/bank/Live/Bass/Deep/a". Its name stays the same.
    if (loaded != juce::File() && loaded.isAChildOf (folder))
        processor.setLoadedPresetFile (childOf (target, loaded.getRelativePathFrom (folder)),
                                       processor.getLoadedPresetName());
    processor.followPresetMove (folder, target);

    juce::String starError;
    // Here a negative result also carries the number of stars lost: -3 is reported as "3 star(s)".
    const int followed = ps::favouritesOnMovedOrRenamed (folder, target, starError);

    model.noteOwnFolderChange (folder);
    model.keepShownFolder (folderIndex);
    model.rebuildView();

    juce::String text = "Moved folder " + quoted (name) + " to " + place + ", with everything in it.";
    if (followed < 0)
        text << " " << -followed
             << " star(s) inside DID NOT FOLLOW: the destination folder's name holds a character the favorites "
                "list cannot store. Rename it and star them again.";
    if (starError.isNotEmpty())
        text << " The stars inside DID NOT FOLLOW: the favorites list could not be saved.";
    setStatus (text);
}
