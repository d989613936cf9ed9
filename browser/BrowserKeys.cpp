// The browser's keys, Tab inside its panels, the hover help of the info
// box, the star toggle of a row, and the context-menu and editing commands
// that come with their own work.

#include "browser/BrowserText.h"
#include "browser/VLBankBrowser.h"

#include "core/PluginProcessor.h"
#include "core/bank/PresetStore.h"

namespace ps = q57::PresetStore;

namespace
{
using q57::browser::quoted;

// Goes through CharPointer_UTF8 because a juce::String made from a plain char pointer expects
// ASCII, and this text has a character beyond it.
const juce::String separator { juce::CharPointer_UTF8 ("  \xc2\xb7  ") };
} // namespace

//==============================================================================
bool VLBankBrowser::handleKey (const juce::KeyPress& key, juce::Component* origin)
{
    using K = juce::KeyPress;
    const int code = key.getKeyCode();
    const bool tab = code == K::tabKey, escape = code == K::escapeKey, enter = code == K::returnKey;

    // The result tells the caller whether the key was used up. The checks below run from the
    // topmost layer down: warning panel, save panel, search box, then the lists, so an open panel
    // hides the keys of what lies under it.
    if (! isVisible())
        return false;

    const auto tabStop = [&] {
        if (auto* next = nextPanelFocus (juce::Component::getCurrentlyFocusedComponent(), ! key.getModifiers().isShiftDown()))
        {
            // grabKeyboardFocus gives a component the focus only if it wants it, so a button is
            // switched to wanting it before the grab.
            if (dynamic_cast<juce::Button*> (next) != nullptr)
                next->setWantsKeyboardFocus (true);
            next->grabKeyboardFocus();
        }
    };

    if (warningPanel.isVisible())
    {
        if (tab)
            tabStop();
        else if (escape)
        {
            // The handler is copied before the call, so it may replace or clear onCancel without
            // destroying the function that is running. The Enter branches do the same.
            if (auto handler = warningPanel.onCancel)
                handler();
            else
                warningPanel.setVisible (false);
        }
        else if (enter)
        {
            if (auto handler = warningPanel.onOk)
                handler();
        }
        // Every key counts as used while the question is open, even one that did nothing, so that
        // Delete or Ctrl+S cannot act on the browser behind it.
        return true;
    }

    if (savePanel.isVisible())
    {
        if (tab)
            tabStop();
        else if (escape)
            closeSavePanel();
        else if (enter)
        {
            if (auto handler = saveOkHandler)
                handler();
        }
        return true;
    }

    // Must stay ahead of the Delete and Backspace check below: the final return false leaves those
    // keys to the text box, where they edit the search and do not delete a preset.
    if (origin == &searchBox)
    {
        if (escape)
        {
            // Escape works in two steps: the first press empties the search, the next one closes
            // the browser.
            if (searchBox.getText().isNotEmpty())
                clearSearch();
            else
                setBrowserVisible (false);
            return true;
        }
        if (enter || code == K::downKey)
        {
            focusPresetList (true);
            return true;
        }
        return false;
    }

    if (escape)
    {
        setBrowserVisible (false);
        return true;
    }

    if (code == 'S' || code == 's')
    {
        // The modifiers are compared for equality, so Ctrl+Alt+S matches neither case. Mouse
        // buttons are stripped first, since a held button would otherwise spoil the comparison.
        const auto mods = key.getModifiers().withoutMouseButtons();
        if (mods == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier))
        {
            doSave (false);
            return true;
        }
        if (mods == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier))
        {
            doSave (true);
            return true;
        }
    }

    if (code == K::deleteKey || code == K::backspaceKey)
    {
        // The list that received the key decides what doDelete acts on. In an empty preset list
        // there is nothing to select, so the key is aimed at the shown folder; from any other
        // origin the flag keeps its value.
        if (origin == &folderList)
            folderListActive = true;
        else if (origin == &presetList)
            folderListActive = getNumRows() == 0;
        doDelete();
        return true;
    }

    if (origin == &folderList)
    {
        if (code == K::rightKey || enter)
        {
            focusPresetList (true);
            loadRow (presetList.getSelectedRow (0), false);
            return true;
        }
        return false;
    }

    if (origin == &presetList)
    {
        // Up from the first result, or from an empty result list, returns to the search box, the
        // reverse of Down in the box. In the other views the key is left to the list.
        if (code == K::upKey && model.getViewMode() == q57::BankModel::searchView
            && (presetList.getSelectedRow (0) == 0 || getNumRows() == 0))
        {
            searchBox.grabKeyboardFocus();
            return true;
        }
        if (enter)
        {
            loadRow (presetList.getSelectedRow (0), true);
            return true;
        }
        if (code == K::leftKey)
        {
            focusFolderList();
            presetList.deselectAllRows();
            return true;
        }
    }
    return false;
}

// Collects the usable stops of the open panel in Tab order, finds the one holding the focus and
// steps to its neighbour, wrapping at the ends. Returns null when no panel is open or nothing in
// it can take the focus, so callers must check.
juce::Component* VLBankBrowser::nextPanelFocus (juce::Component* current, bool forward)
{
    std::vector<juce::Component*> stops;
    const auto usable = [] (juce::Component* c) {
        if (! c->isVisible() || ! c->isEnabled())
            return false;
        if (auto* editor = dynamic_cast<juce::TextEditor*> (c))
            return ! editor->isReadOnly();
        return true;
    };
    const auto addButtons = [&] (juce::Button& ok, juce::Button& cancel) {
        // The buttons are ordered by their position on screen, so Tab runs from left to right
        // whichever side OK is on.
        auto* first = cancel.getX() < ok.getX() ? static_cast<juce::Component*> (&cancel) : &ok;
        auto* second = first == &ok ? static_cast<juce::Component*> (&cancel) : &ok;
        for (auto* c : { first, second })
            if (usable (c))
                stops.push_back (c);
    };

    if (warningPanel.isVisible())
        addButtons (warningPanel.okButton, warningPanel.cancelButton);
    else if (savePanel.isVisible())
    {
        for (auto* editor : { &savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor })
            if (usable (editor))
                stops.push_back (editor);
        addButtons (savePanel.okButton, savePanel.cancelButton);
    }
    else
        return nullptr;

    if (stops.empty())
        return nullptr;

    const int n = (int) stops.size();
    int d = -1;
    // The focus may sit in a child component of a stop, which then counts as the stop itself.
    for (int i = 0; i < n; ++i)
        if (current != nullptr && (stops[(size_t) i] == current || stops[(size_t) i]->isParentOf (current)))
            d = i;
    // With the focus outside the panel, Tab enters at the first stop and Shift+Tab at the last.
    if (d < 0)
        return forward ? stops.front() : stops.back();
    // With 5 stops, forward from 4 gives 5 % 5 = 0 and backward from 0 gives (0 + 4) % 5 = 4.
    // Adding n - 1 instead of subtracting 1 keeps the index from going negative.
    return stops[(size_t) (forward ? (d + 1) % n : (d + n - 1) % n)];
}

//==============================================================================
juce::String VLBankBrowser::presetHoverSuffix (const juce::StringArray& tags, const juce::String& note)
{
    juce::String text;
    if (! tags.isEmpty())
        text << separator << tags.joinIntoString (", ");
    if (note.isNotEmpty())
        text << separator << note;
    else
        text << "  (no description)";
    return text;
}

// Preset rows are answered before the help-lines switch is asked, so turning the help lines off
// hides the hints but not the presets' details. A point over none of the listed controls gives an
// empty text.
juce::String VLBankBrowser::hoverTextFor (juce::Point<int> p)
{
    const auto& shown = model.getShownPresets();
    if (presetList.getBounds().contains (p))
    {
        const auto local = presetList.getLocalPoint (this, p);
        const int row = presetList.getRowContainingPosition (local.x, local.y);
        if (juce::isPositiveAndBelow (row, shown.size()))
        {
            const auto file = shown[row];
            const auto mtime = ps::modificationTimeMs (file);
            juce::String details;
            const auto& index = model.getIndex();
            const auto* entry = index != nullptr ? index->find (file) : nullptr;
            // The details come from the cheapest source that is still current: the index, then
            // hoverCache, then the file. Index and cache count only if their modification time
            // equals the file's, so a preset changed on disk is read again.
            if (entry != nullptr && entry->read != 0 && entry->modTime == mtime)
                details = entry->readable != 0 ? presetHoverSuffix (entry->tags, entry->note)
                                               : juce::String ("  (unreadable preset)");
            else if (auto cached = hoverCache.find (file.getFullPathName());
                     cached != hoverCache.end() && cached->second.modificationTime == mtime)
                details = cached->second.details;
            else
            {
                q57::PresetSnapshot snapshot;
                details = ps::readPresetFile (file, snapshot) ? presetHoverSuffix (snapshot.tags, snapshot.note)
                                                              : juce::String ("  (unreadable preset)");
                // Unreadable files are cached as well, so hovering over one does not read it again
                // until its modification time changes. A new time overwrites the old entry under
                // the same path.
                hoverCache[file.getFullPathName()] = { mtime, details };
            }
            return file.getFileNameWithoutExtension() + details;
        }
    }

    if (helpLinesQuery && ! helpLinesQuery())
        return {};

    const auto over = [&] (juce::Component& c) {
        return c.isVisible() && c.getBounds().contains (p);
    };
    const auto view = model.getViewMode();
    if (over (folderList))
        return "Click a folder to show its presets. Drag a preset onto a folder to move it. Right-click to add, "
               "rename, or delete.";
    if (over (presetList))
    {
        if (view == q57::BankModel::favouritesView)
            return "Starred presets from across the bank. Click a preset's star to unstar it.";
        if (view == q57::BankModel::searchView)
            return "Presets matching every word you typed. Click to load; double-click to load and close.";
        return "Click to load; double-click to load and close. Click the star to add a favorite. Right-click for more.";
    }
    if (over (newFolderButton))
        return "Creates a folder inside the selected folder.";
    if (over (saveButton))
        return "Overwrites the preset you loaded, in its own folder, keeping its name and description. Nothing "
               "loaded? Use SAVE AS.";
    if (over (saveAsButton))
        return "Names a new preset.";
    if (over (renameButton))
        return folderListActive ? juce::String ("Renames the FOLDER highlighted on the left, because that is what you "
                                                "clicked last. The presets inside keep their own names untouched.")
                                : juce::String ("Renames the selected preset and re-edits its description. ")
                                      + "Click a folder on the left first if you mean to rename the folder.";
    if (over (deleteButton))
        return folderListActive ? "Moves the selected folder and everything in it to the Trash."
                                : "Moves the selected preset to the Trash.";
    if (over (closeButton))
        return "Closes the browser. Nothing is saved or discarded by closing.";
    if (over (searchBox))
        return "Search names, folders, descriptions, and tags. Start a word with # to search tags only.";
    if (over (tagsButton))
        return "Add or remove tags for this preset. Choose New tag... to create one.";
    if (over (starButton))
        return "While lit, search results are restricted to favorites. It stacks with the search box; nothing else "
               "does.";
    return {};
}

void VLBankBrowser::updateHoverHelp()
{
    juce::String text;
    // Passing true includes the child components. Once the mouse has left, the text stays empty,
    // which clears the old help.
    if (isMouseOver (true))
        text = hoverTextFor (getMouseXYRelative());
    // Repaints only when the text differs, so repeated calls with the mouse at rest cost no
    // drawing.
    if (text != hoverText)
    {
        hoverText = text;
        repaint();
    }
}

//==============================================================================
void VLBankBrowser::toggleStar (int row)
{
    const auto& shown = model.getShownPresets();
    if (! juce::isPositiveAndBelow (row, shown.size()))
        return;

    // Copied because the name is needed for the status line at the end, after the model has been
    // told to reload.
    const auto file = shown[row];
    juce::String message;
    const bool starred = ps::toggleFavourite (file, message);
    // A message means the toggle failed: it is shown, and the model and the view are left alone.
    if (message.isNotEmpty())
    {
        setStatus (message);
        return;
    }

    model.reloadFavourites();
    // In the favorites and search views a star can decide whether a row belongs there at all, so
    // the view is rebuilt, though not within this call. In a folder the rows stay the same and
    // only the star needs drawing.
    if (model.getViewMode() != q57::BankModel::folderView)
        model.rebuildViewLater();
    else
        presetList.repaintRow (row);
    folderList.repaint();
    setStatus (quoted (file.getFileNameWithoutExtension()) + (starred ? " starred." : " un-starred."));
}
