// The browser's context menus: the folder list's, a preset's and a preset's
// tags. Each is one page of the host's inline menu; its closure holds what
// the choice acts on, so a choice made after the lists changed still acts on
// what was clicked.

#include "browser/BrowserHost.h"
#include "browser/VLBankBrowser.h"
#include "browser/model/BankTags.h"

#include "core/Vocabulary.h"
#include "core/bank/PresetStore.h"
#include "platform/DesktopOpen.h"

#include <map>

namespace ps = q57::PresetStore;

namespace
{
using Item = InlineMenu::Item;

// Limit for ticked and unticked tags together; what does not fit is reached through the edit
// panel.
constexpr int maxListedTags = 8;
// A tag row's id is this plus its index in shownTags, so 100 to 107 with eight rows. It must stay
// above the ids of TagMenuId, or a tag would be taken for a command.
constexpr int firstTagId = 100;

// Ids are local to one menu: 1 means something else in each of the three enums. showFolderId also
// serves the Favorites and Search rows' menu.
enum FolderMenuId
{
    newFolderId = 1,
    renameFolderId = 2,
    deleteFolderId = 3,
    showFolderId = 4
};

// The ids do not follow the order of the rows on screen; that order is set in buildFileMenuItems
// alone.
enum FileMenuId
{
    loadId = 1,
    saveHereId = 2,
    renameId = 3,
    deleteId = 4,
    showFileId = 5,
    startupDefaultId = 6,
    editMetadataId = 7,
    tagsId = 8
};

// Shared by "New tag..." and "More tags...", which both open the edit panel.
enum TagMenuId
{
    editTagsId = 1
};

// A plain command row: never ticked, and disabled when enabled is false.
Item row (int id, const juce::String& text, bool enabled = true)
{
    return { id, text, enabled, false, {} };
}

// Opens one page in the host's inline menu; without a host the closure is
// dropped and nothing opens.
void openPage (BrowserHost* host, juce::Component* anchor, juce::Point<int> point, std::vector<Item> items,
               std::function<void (int)> onResult)
{
    if (host == nullptr)
        return;
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (items));
    host->openBrowserMenu (anchor, point, std::move (pages), std::move (onResult));
}

// The window that holds both the browser and the inline menu: the nearest
// ancestor with an InlineMenu child.
std::pair<juce::Component*, const InlineMenu*> menuWindowOf (const juce::Component& c)
{
    // The search starts at the parent and looks at direct children only, level by level, so a menu
    // nested deeper in a sibling is not found. The pointers returned are not owned and are meant
    // for use at once.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        for (auto* child : p->getChildren())
            if (auto* menu = dynamic_cast<const InlineMenu*> (child))
                return { p, menu };
    return { nullptr, nullptr };
}

// A copy of like, delivered to component at position (component
// coordinates).
juce::MouseEvent eventOn (const juce::MouseEvent& like, juce::Component& component, juce::Point<float> position)
{
    // The component and both positions are replaced, so nothing in the copy refers to the
    // component that got the original event. Source, modifiers, times and click count are kept,
    // and the copy counts as not dragged.
    return { like.source, position, like.mods, like.pressure,
             like.orientation, like.rotation, like.tiltX, like.tiltY,
             &component, &component, like.eventTime, position,
             like.mouseDownTime, like.getNumberOfClicks(), false };
}

// The tag menu's closure: the preset and the tags in row order.
std::function<void (int)> tagMenuClosure (VLBankBrowser& browser, const juce::File& preset,
                                          const juce::StringArray& shownTags)
{
    // The menu can outlive the browser, hence the SafePointer, which turns null when the browser
    // is deleted. The preset and the tags are copied because the callers hold them in local
    // variables. The tags must be the very list the rows were built from, as the id is an index
    // into it.
    return [safe = juce::Component::SafePointer<VLBankBrowser> (&browser), preset, shownTags] (int id) {
        if (safe != nullptr)
            safe->handleTagMenuResult (preset, shownTags, id);
    };
}
} // namespace

void VLBankBrowser::openMenuAt (const juce::MouseEvent& e, std::vector<InlineMenu::Item> items,
                                std::function<void (int)> onResult)
{
    // getPosition is relative to e.eventComponent, so the two must be passed as a pair.
    openPage (host, e.eventComponent, e.getPosition(), std::move (items), std::move (onResult));
}

//==============================================================================
// The folder list's menu
std::vector<InlineMenu::Item> VLBankBrowser::buildCatMenuItems (int catRow, juce::File& folder, bool& isFolderBelowRoot)
{
    const auto& folders = model.getFolders();
    // Rows 0 and 1 are Favorites and Search, so row 2 is folders[0], the bank root, and row 3 is
    // folders[1].
    const int index = catRow - 2;
    // Index 0 is left out on purpose: the root can be neither renamed nor deleted. Rows outside
    // the list, such as -1 for a click on empty space, fall into the same case and get the root's
    // menu with an empty folder.
    isFolderBelowRoot = index > 0 && index < folders.size();
    folder = isFolderBelowRoot ? folders[index] : juce::File();

    std::vector<Item> items;
    items.emplace_back (isFolderBelowRoot ? folder.getFileName() : juce::String ("Preset bank"));
    items.push_back (row (newFolderId, "New folder..."));
    if (isFolderBelowRoot)
    {
        items.push_back (row (renameFolderId, "Rename folder..."));
        int presets = 0, others = 0;
        ps::countFolderContents (folder, presets, others);
        // The count warns before the choice is made: three presets give "Delete folder (3
        // presets)...". A folder without presets gets the plain label, even if it holds other
        // files.
        items.push_back (row (deleteFolderId, presets > 0 ? "Delete folder (" + juce::String (presets) + " presets)..."
                                                          : juce::String ("Delete folder...")));
    }
    items.emplace_back();
    items.push_back (row (showFolderId, "Show in file manager"));
    return items;
}

void VLBankBrowser::showCatMenu (int catRow, const juce::MouseEvent& e)
{
    // Copied into the closures below instead of this, since the choice arrives later and the
    // browser may be gone by then.
    juce::Component::SafePointer<VLBankBrowser> safe (this);

    // Favorites and Search are views without a folder of their own, so they offer only the bank
    // root and skip the folder commands.
    if (catRow == 0 || catRow == 1)
    {
        std::vector<Item> items;
        items.emplace_back (juce::String (catRow == 0 ? "Favorites" : "Search"));
        items.push_back (row (showFolderId, "Show preset bank in file manager"));
        openMenuAt (e, std::move (items), [safe] (int id) {
            if (safe != nullptr)
                safe->handleViewMenuResult (id);
        });
        return;
    }

    juce::File folder;
    bool isFolderBelowRoot = false;
    auto items = buildCatMenuItems (catRow, folder, isFolderBelowRoot);
    // The closure keeps the folder itself and not catRow, because a rebuilt list may have another
    // folder at that row.
    openMenuAt (e, std::move (items), [safe, folder, isFolderBelowRoot] (int id) {
        if (safe == nullptr)
            return;
        // Showing a folder needs nothing of the folder commands.
        if (id == showFolderId)
            safe->revealInFileManager (isFolderBelowRoot ? folder : ps::presetRoot());
        else
            safe->handleFolderMenuResult (id, folder, isFolderBelowRoot);
    });
}

void VLBankBrowser::handleViewMenuResult (int id)
{
    // Other ids are ignored.
    if (id == showFolderId)
        revealInFileManager (ps::presetRoot());
}

//==============================================================================
// A preset's menu
std::vector<InlineMenu::Item> VLBankBrowser::buildFileMenuItems (int presetRow)
{
    const auto& shown = model.getShownPresets();
    // False for -1 and for a row past the end, so a click below the last preset still gets a menu,
    // with the preset commands disabled.
    const bool onPreset = juce::isPositiveAndBelow (presetRow, shown.size());
    const auto mode = model.getViewMode();

    juce::String title;
    if (onPreset)
        title = shown[presetRow].getFileNameWithoutExtension();
    else if (mode == q57::BankModel::favouritesView)
        title = "Favorites";
    else if (mode == q57::BankModel::searchView)
        title = "Search";
    else
        title = shownFolderFile().getFileName();

    std::vector<Item> items;
    items.emplace_back (title);
    items.push_back (row (loadId, "Load preset", onPreset));
    items.emplace_back();
    // Saving needs a folder as its destination; the favourites and search views have none.
    items.push_back (row (saveHereId, "Save here...", mode == q57::BankModel::folderView));
    items.push_back (row (renameId, "Rename...", onPreset));
    items.push_back (row (editMetadataId, "Edit description and tags...", onPreset));
    items.push_back (row (tagsId, "Tags", onPreset));
    items.push_back (row (deleteId, "Delete", onPreset));
    items.emplace_back();
    items.push_back (row (startupDefaultId, "Save these settings as the startup default"));
    items.emplace_back();
    items.push_back (row (showFileId, "Show in file manager"));
    return items;
}

void VLBankBrowser::showFileMenu (int presetRow, const juce::MouseEvent& e)
{
    const auto& shown = model.getShownPresets();
    const bool onPreset = juce::isPositiveAndBelow (presetRow, shown.size());
    // Only the folder view has a shown folder; the other views fall back to the bank root for
    // "Show in file manager".
    const auto folder = model.getViewMode() == q57::BankModel::folderView ? shownFolderFile() : ps::presetRoot();

    // Everything the choice may need is copied here at click time. The event's component is held
    // separately so that the tags command can find out whether it still exists.
    FileMenuContext context { onPreset ? shown[presetRow] : juce::File(), folder, onPreset, e, e.eventComponent };
    openMenuAt (e, buildFileMenuItems (presetRow),
                [safe = juce::Component::SafePointer<VLBankBrowser> (this), context] (int id) {
                    if (safe != nullptr)
                        safe->handleFileMenuResult (id, context);
                });
}

void VLBankBrowser::handleFileMenuResult (int id, const FileMenuContext& context)
{
    // This first switch holds the commands that work without a clicked preset. They must come
    // before the presetRowClicked check further down, which would drop them for a click on empty
    // space.
    switch (id)
    {
        case saveHereId:
            // Checked again because the row was enabled when the menu opened, and the view may
            // have changed since.
            if (model.getViewMode() == q57::BankModel::folderView)
                doSave (true);
            return;
        case startupDefaultId:
            saveStartupDefault();
            return;
        case showFileId:
            // The clicked preset is shown if there was one, then the folder of the click, then the
            // bank root.
            if (context.presetRowClicked)
                revealInFileManager (context.preset);
            else
                revealInFileManager (context.folder != juce::File() ? context.folder : ps::presetRoot());
            return;
        default:
            break;
    }

    // From here on each command needs a preset; the disabled rows should not get this far, and
    // this check holds even if one does.
    if (! context.presetRowClicked)
        return;

    switch (id)
    {
        case loadId:
        {
            // Exact full path: the list may have been rebuilt since.
            const auto& shown = model.getShownPresets();
            // The row number of the click is not used: after a rebuild it could belong to another
            // preset. The path is looked up in the current list to get the row that loadRow wants.
            const auto path = context.preset.getFullPathName();
            for (int i = 0; i < shown.size(); ++i)
            {
                if (shown[i].getFullPathName() == path)
                {
                    loadRow (i, true);
                    return;
                }
            }
            // The preset is no longer in the list, so nothing is loaded; the text depends on
            // whether the file is still on disk.
            setStatus (context.preset.existsAsFile() ? juce::String ("Could not read that file.")
                                                     : juce::String ("Moved or vanished; nothing loaded."));
            return;
        }
        case renameId:
            doRename();
            return;
        case editMetadataId:
            doEditMetadata();
            return;
        case deleteId:
            // The preset the click selected, never the shown folder.
            folderListActive = false;
            doDelete();
            return;
        case tagsId:
        {
            // Where the "Tags" row was chosen, in the component that got the
            // opening click (the preset list when that one is gone).
            auto* anchor = context.eventComponent.getComponent();
            // The stored event may be used as it is only while its component lives. Otherwise a
            // copy is made for the preset list at (0, 0), and the next line moves it to the point
            // of the choice where that is known.
            auto opening = anchor != nullptr ? context.event : eventOn (context.event, presetList, {});
            showTagMenu (context.preset, opening.withNewPosition (lastMenuChoicePoint (opening)));
            return;
        }
        default:
            return;
    }
}

// Gives the point of the last menu choice in the coordinates of e's component, so that a second
// menu can open where the first was clicked. Without a menu window, an event component or a
// recorded choice it returns e's own position.
juce::Point<float> VLBankBrowser::lastMenuChoicePoint (const juce::MouseEvent& e) const
{
    const auto [window, menu] = menuWindowOf (*this);
    if (window == nullptr || menu == nullptr || e.eventComponent == nullptr)
        return e.position;
    const auto chosen = menu->getLastChoicePoint();
    if (! chosen.has_value())
        return e.position;
    // The choice is recorded relative to the window. If the component lies at (200, 80) in it, a
    // choice at (260, 130) becomes (60, 50).
    return e.eventComponent->getLocalPoint (window, *chosen);
}

//==============================================================================
// A preset's tags
void VLBankBrowser::buildTagMenuItems (const juce::File& preset, std::vector<InlineMenu::Item>& items,
                                       juce::StringArray& shownTags)
{
    // Both outputs are filled in step, so both start empty; leftovers in shownTags would shift the
    // ids.
    items.clear();
    shownTags.clear();

    q57::PresetSnapshot snapshot;
    // The ticks come from the file as it is now, not from the index.
    const bool read = ps::readPresetFile (preset, snapshot);
    items.emplace_back (preset.getFileNameWithoutExtension() + " - tags");
    if (! read)
    {
        // Id 0 matches no command, and shownTags stays empty, so no result of this menu can change
        // the preset.
        items.push_back (row (0, "(could not read that preset)", false));
        return;
    }

    juce::StringArray displayTags;
    // Each entry of counts is a folded key with its count; displayTags holds the spelling to show
    // at the same index.
    const auto counts = q57::bankTagCounts (model.getIndex().get(), displayTags);
    std::map<juce::String, int> countOf;
    for (const auto& [key, count] : counts)
        countOf[key] = count;

    // Folded keys of the rows so far, so that a bank tag which differs from the preset's own only
    // in spelling that folding removes is not listed twice.
    juce::StringArray listedKeys;
    const auto addTagItem = [&] (const juce::String& tag, bool ticked) {
        // Taken before the add, so that id minus firstTagId is the tag's place in shownTags: the
        // third tag gets id 102 and is shownTags[2].
        const int index = shownTags.size();
        shownTags.add (tag);
        const auto key = ps::foldForSearch (tag);
        const auto found = countOf.find (key);
        // A tag that is in the file but not in the index shows a count of 0.
        const int count = found != countOf.end() ? found->second : 0;
        items.push_back ({ firstTagId + index, tag + "  (" + juce::String (count) + ")", true, ticked, {} });
        listedKeys.add (key);
    };

    // The preset's own tags come first and ticked, so they take the places before any other tag.
    // Those past the limit are not listed.
    for (const auto& tag : snapshot.tags)
    {
        if (shownTags.size() >= maxListedTags)
            break;
        addTagItem (tag, true);
    }

    // The places left go to the bank's other tags in the order of counts. With three own tags
    // there is room for five more.
    for (size_t i = 0; i < counts.size() && shownTags.size() < maxListedTags; ++i)
        if (! listedKeys.contains (counts[i].first))
            addTagItem (displayTags[(int) i], false);

    items.emplace_back();
    items.push_back (row (editTagsId, "New tag..."));
    // Shown only if the bank has more tags than the menu lists, for example 20 against 8. The
    // number is the bank's total, not the remainder.
    if ((int) counts.size() > shownTags.size())
        items.push_back (row (editTagsId, "More tags... (" + juce::String ((int) counts.size()) + " in the bank)"));
}

void VLBankBrowser::showTagMenu (const juce::File& preset, const juce::MouseEvent& e)
{
    std::vector<Item> items;
    juce::StringArray shownTags;
    buildTagMenuItems (preset, items, shownTags);
    // The closure gets the same shownTags that was filled with the rows; a list built anew could
    // differ and toggle the wrong tag.
    openMenuAt (e, std::move (items), tagMenuClosure (*this, preset, shownTags));
}

void VLBankBrowser::tagsButtonClicked()
{
    // The first selected row, or -1 if there is none, which the check below turns into a hint.
    const int selected = presetList.getSelectedRow (0);
    const auto& shown = model.getShownPresets();
    if (! juce::isPositiveAndBelow (selected, shown.size()))
    {
        setStatus ("Select a preset first; TAGS edits the tags of one preset.");
        return;
    }
    // openPage would drop the menu anyway; leaving here also saves reading the preset file.
    if (host == nullptr)
        return;

    const auto preset = shown[selected];
    std::vector<Item> items;
    juce::StringArray shownTags;
    buildTagMenuItems (preset, items, shownTags);
    // The menu opens at the button's lower left corner.
    openPage (host, &tagsButton, { 0, tagsButton.getHeight() }, std::move (items),
              tagMenuClosure (*this, preset, shownTags));
}

void VLBankBrowser::handleTagMenuResult (const juce::File& preset, const juce::StringArray& shownTags, int id)
{
    if (id == editTagsId)
    {
        // The panel edits the selected preset: this one, or none when it
        // has left the list, never another.
        if (! selectPresetFile (preset))
            presetList.deselectAllRows();
        doEditMetadata();
        return;
    }

    // With three tags listed, ids 100 to 102 are accepted. Ids between the command and the first
    // tag, and those past the last one, do nothing.
    if (id >= firstTagId && id - firstTagId < shownTags.size())
        toggleTag (preset, shownTags[id - firstTagId]);
}

//==============================================================================
void VLBankBrowser::revealInFileManager (const juce::File& item)
{
    if (! item.exists())
    {
        // A vanished item can no longer be asked whether it was a folder, so the extension decides
        // the wording.
        setStatus ((item.hasFileExtension (q57::kPresetExtension) ? item.getFileNameWithoutExtension().quoted()
                                                                  : "The folder " + item.getFileName().quoted())
                   + " is gone (renamed, moved or deleted outside Q57). Nothing to show.");
        return;
    }
    if (! q57linux::showInFileManager (item))
        setStatus ("Could not open the file manager (xdg-open is missing or failed to start).");
}
