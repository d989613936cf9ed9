/*
 * Draws and runs the preset browser panel: a folder list and a preset list over a shared model,
 * with search, star filter, action buttons, an info box and two sub-panels. User actions go to the
 * model, which re-lists and calls back into syncLists, the one place where both lists, the search
 * box and the count are brought in line with it. Loading goes the other way: loadRow reads the
 * file, hands the snapshot to the processor and only then tells the model. Clicks and long presses
 * share state (pressedRow, the selection flags, the hold listeners' press times), so that one
 * press has one result. While the browser is shown, a catcher component behind it turns clicks
 * elsewhere in the parent into a close.
 */
#include "browser/VLBankBrowser.h"

#include "browser/model/FitDescription.h"
#include "core/PluginProcessor.h"
#include "core/bank/PresetStore.h"
#include "panel/FontHelper.h"
#include "panel/menu/InlineMenu.h"
#include "panel/SharedPalette.h"
#include "panel/TextMeasure.h"

namespace ps = q57::PresetStore;

namespace
{
const SharedPalette& colours()
{
    return SharedPalette::get();
}

// The button face of a toggled-on button (the palette's lighter button grey).
const juce::Colour buttonOnColour { 0xff4a4a4a };

juce::Font fontOf (float height)
{
    return q57::fontWithHeight (height);
}

// The millisecond counter wraps every 49 days: differences are read as
// signed 32-bit values, so "later than" stays right across the wrap.
juce::int32 msPast (juce::uint32 now, juce::uint32 then) noexcept
{
    // Unsigned subtraction followed by the signed read gives the true distance: with then =
    // 0xFFFFFFFB and now = 5 the result is 10, although now is the smaller number. It holds for
    // spans under about 24 days.
    return (juce::int32) (now - then);
}

// One line, squeezed a little before it is cut with an ellipsis: the
// terminal face is wide, and the folder column is narrow.
void drawRowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawFittedText (text, area, juce::Justification::centredLeft, 1, 0.85f);
}

juce::uint32 expiryIn (int ms) noexcept
{
    // Zero is kept to mean "no expiry set", so a sum that wraps to exactly 0 becomes 1, which is a
    // millisecond late but still counts as a running time.
    const auto t = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    return t == 0 ? 1u : t;
}
} // namespace

//==============================================================================
VLBankBrowser::VLBankBrowser (PluginProcessor& p)
    : processor (p),
      model (ps::presetRoot(), q57::BankModel::Hooks {
                                   [this] { return processor.getLoadedPresetFile(); },
                                   [this] (const juce::String& text) { setStatus (text); },
                                   [this] (int row) { loadRow (row, false); },
                                   [this] { syncLists(); },
                                   {} })
{
    const auto& palette = colours();
    browserLaf.setColour (juce::TextButton::buttonColourId, palette.button);
    browserLaf.setColour (juce::TextButton::buttonOnColourId, buttonOnColour);
    browserLaf.setColour (juce::TextButton::textColourOffId, palette.text);
    browserLaf.setColour (juce::TextButton::textColourOnId, palette.text);
    browserLaf.setColour (juce::ComboBox::outlineColourId, palette.outline);
    browserLaf.setColour (juce::ToggleButton::textColourId, palette.text);
    browserLaf.setColour (juce::ToggleButton::tickColourId, palette.primaryButton);
    browserLaf.setColour (juce::ToggleButton::tickDisabledColourId, palette.outline);
    browserLaf.setColour (juce::TextEditor::backgroundColourId, palette.field);
    browserLaf.setColour (juce::TextEditor::textColourId, palette.text);
    browserLaf.setColour (juce::TextEditor::highlightedTextColourId, palette.text);
    browserLaf.setColour (juce::TextEditor::outlineColourId, palette.outline);
    browserLaf.setColour (juce::TextEditor::focusedOutlineColourId, palette.accentDark);
    browserLaf.setColour (juce::TextEditor::highlightColourId, palette.accentDark.withAlpha (0.4f));
    browserLaf.setColour (juce::CaretComponent::caretColourId, palette.primaryButton);
    browserLaf.setColour (juce::ScrollBar::thumbColourId, palette.outline.brighter (0.15f));
    browserLaf.setColour (juce::ScrollBar::trackColourId, palette.field.darker (0.25f));
    browserLaf.setColour (juce::ListBox::backgroundColourId, palette.field);
    browserLaf.setColour (juce::ListBox::outlineColourId, palette.outline);

    // The look-and-feel is held by raw pointer, so the destructor has to clear it again before
    // browserLaf goes away.
    setLookAndFeel (&browserLaf);
    catModel.owner = this;
    folderList.setModel (&catModel);
    presetList.setModel (this);

    // Hooks of the children.
    presetListHold.onHold = [this] (const juce::MouseEvent& e) {
        // The exchange below empties pressedRow, so a hold uses up the press and pressedRowDone
        // can no longer turn the same press into a load. Comparing downTime keeps a leftover from
        // an earlier press from being used.
        const auto local = e.getEventRelativeTo (&presetList).getPosition();
        int row = presetList.getRowContainingPosition (local.x, local.y);
        // The row that was pressed, wherever a re-list has put it since.
        if (const auto pressed = std::exchange (pressedRow, std::nullopt); pressed && pressed->downTime == e.mouseDownTime)
            row = model.getShownPresets().indexOf (pressed->file);
        // If the pressed file has left the list, indexOf gave -1 and the hold is treated as one on
        // the empty area.
        if (row >= 0 && row < getNumRows())
            listBoxItemClicked (row, e);
        else
            backgroundClicked (e);
    };
    presetListHold.onNoHold = [this] (const juce::MouseEvent& e) { pressedRowDone (e); };
    folderListHold.onHold = [this] (const juce::MouseEvent& e) {
        if (catModel.owner == nullptr)
            return;
        const auto local = e.getEventRelativeTo (&folderList).getPosition();
        const int row = folderList.getRowContainingPosition (local.x, local.y);
        // The list has two fixed rows, favourites and search, ahead of the folders, so folder i
        // sits at row i + 2 and the last valid row is size + 1.
        if (row >= 0 && row < model.getFolders().size() + 2)
            catModel.listBoxItemClicked (row, e);
        else if (e.mods.isRightButtonDown())
            showCatMenu (-1, e);
    };
    folderList.keyHook = [this] (const juce::KeyPress& k) { return handleKey (k, &folderList); };
    presetList.keyHook = [this] (const juce::KeyPress& k) { return handleKey (k, &presetList); };
    searchBox.keyHook = [this] (const juce::KeyPress& k) { return handleKey (k, &searchBox); };
    // Moving by key onto row 1, the search row, changes no view: the selection just passes over
    // it. Rows from 2 on switch the folder and drop the search.
    folderList.onSelectionMovedByKey = [this] (int row) {
        folderListActive = true;
        if (row == 0)
            model.showFavourites();
        else if (row >= 2)
        {
            model.showFolder (row - 2);
            clearSearch();
        }
    };
    folderList.onDrop = [this] (const juce::String& description, int row) { handleListDrop (description, row); };
    // Hover reports can repeat for the same row, so the list is repainted only when the row
    // changes. CatModel::paintListBoxItem reads dropHoverRow to draw the frame.
    folderList.onDragHover = [this] (int row) {
        if (row == dropHoverRow)
            return;
        dropHoverRow = row;
        folderList.repaint();
    };
    // Stepping through the presets with the keys loads each one as it is reached and leaves the
    // browser open.
    presetList.onSelectionMovedByKey = [this] (int row) {
        showPresetInfo (row);
        loadRow (row, false);
    };
    searchBox.onTextChange = [this] { model.setSearchText (searchBox.getText()); };
    starButton.onClick = [this] { model.setFavouritesOnly (starButton.getToggleState()); };
    tagsButton.onClick = [this] { tagsButtonClicked(); };
    newFolderButton.onClick = [this] { doNewFolder(); };
    saveButton.onClick = [this] { doSave (false); };
    saveAsButton.onClick = [this] { doSave (true); };
    renameButton.onClick = [this] { doRename(); };
    deleteButton.onClick = [this] { doDelete(); };
    closeButton.onClick = [this] { setBrowserVisible (false); };
    // The scrim depends on both panels, not just the one that changed: when the save panel closes
    // under a warning that is still up, the scrim has to stay.
    savePanel.onVisibilityChanged = [this] (bool visible) {
        if (! visible)
        {
            savePanel.okButton.setWantsKeyboardFocus (false);
            savePanel.cancelButton.setWantsKeyboardFocus (false);
        }
        model.setSavePanelVisible (visible);
        updateScrim (warningPanel.isVisible() || savePanel.isVisible());
    };
    warningPanel.onVisibilityChanged = [this] (bool visible) {
        if (! visible)
        {
            warningPanel.okButton.setWantsKeyboardFocus (false);
            warningPanel.cancelButton.setWantsKeyboardFocus (false);
        }
        updateScrim (warningPanel.isVisible() || savePanel.isVisible());
    };
    // Raising a panel changes the order of the children, so the scrim is put directly behind the
    // active one again. With both panels open that is the warning panel.
    auto scrimBehindPanel = [this] {
        if (scrim.isVisible())
            if (auto* panel = activePanel())
                scrim.toBehind (panel);
    };
    savePanel.onBroughtToFront = scrimBehindPanel;
    warningPanel.onBroughtToFront = scrimBehindPanel;
    savePanel.descriptionEditor.onTextChange = [this] { savePanel.updateDescriptionCounter(); };
    savePanel.tagsEditor.onTextChange = [this] { savePanel.updateTagsCounter(); };
    savePanel.cancelButton.onClick = [this] { closeSavePanel(); };
    // The handler is copied before the call, so the running closure stays alive even if
    // saveOkHandler is replaced or cleared from inside it.
    savePanel.okButton.onClick = [this] {
        if (auto handler = saveOkHandler)
            handler();
    };

    // With true as the second argument the hold listeners also hear the nested row components,
    // which are what the mouse really presses. The events therefore arrive in row coordinates and
    // the lambdas above convert them.
    presetList.addMouseListener (&presetListHold, true);
    folderList.addMouseListener (&folderListHold, true);

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    for (auto* list : { static_cast<juce::ListBox*> (&folderList), static_cast<juce::ListBox*> (&presetList) })
    {
        list->setOutlineThickness (1);
        addAndMakeVisible (list);
    }
    for (auto* b : actionButtons())
        addAndMakeVisible (b);
    searchBox.setTextToShowWhenEmpty ("search names, folders, descriptions and #tags", palette.placeholder);
    addAndMakeVisible (searchBox);
    addAndMakeVisible (tagsButton);
    starButton.setLookAndFeel (&glyphLaf);
    starButton.setClickingTogglesState (true);
    addAndMakeVisible (starButton);
    countLabel.setJustificationType (juce::Justification::centredRight);
    countLabel.setFont (fontOf (10.0f));
    // The label lets clicks through, so it does not block the browser surface under it.
    countLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (countLabel);

    // The scrim and the panels are added hidden; their visibility is switched later, and the
    // panels' onVisibilityChanged hooks then update the scrim.
    addChildComponent (scrim);
    addChildComponent (savePanel);

    savePanel.descriptionEditor.setMultiLine (true, true);
    savePanel.descriptionEditor.setReturnKeyStartsNewLine (true);
    savePanel.nameEditor.setSelectAllWhenFocused (true);
    // Escape, and Return where it does not start a new line, are passed on by the editors, so the
    // components above them can act on these keys.
    for (auto* editor : { &savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor })
        editor->setEscapeAndReturnKeysConsumed (false);

    addChildComponent (warningPanel);
    outsideCatcher.owner = this;

    // The browser listens to these children as well as to itself, so mouseMove gets events in
    // foreign coordinates and mouseUp has to sort out events that are not its own.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &folderList, &presetList, &newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton,
             &closeButton, &savePanel.nameEditor, &savePanel.descriptionEditor, &searchBox, &tagsButton,
             &starButton, &savePanel.tagsEditor })
        c->addMouseListener (this, true);

    applyColours();

    // The view is chosen before the first rebuildView, so the first lists built are already those
    // of the favourites. The destructor writes the flag back to the processor, which lets the
    // choice outlast the browser.
    if (processor.browserInFavourites)
        model.startInFavourites();
    model.rebuildView();
}

VLBankBrowser::~VLBankBrowser()
{
    stopTimer();
    processor.browserInFavourites = model.getViewMode() == q57::BankModel::favouritesView;
    // The lists keep raw pointers to their models, and the preset list's model is this object.
    // They are detached here, as are the hold listeners and look-and-feels below, so that nothing
    // calls into a half-destroyed browser.
    folderList.setModel (nullptr);
    presetList.setModel (nullptr);
    presetList.removeMouseListener (&presetListHold);
    folderList.removeMouseListener (&folderListHold);
    starButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

int VLBankBrowser::scaled (float length) const noexcept
{
    // Turns a length given for scale 1 into whole pixels: at a scale of 1.5, 10.0f becomes 15.
    return juce::roundToInt (length * scale());
}

std::vector<juce::Component*> VLBankBrowser::actionButtons()
{
    // The order here is the order from left to right on screen. resized() divides the row for
    // exactly six buttons and five gaps, so a change of the number needs a change there too.
    return { &newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton, &closeButton };
}

void VLBankBrowser::applyColours()
{
    const auto& palette = colours();
    // Colours set on a component itself win over those of its look-and-feel, so the colours given
    // to browserLaf in the constructor do not show where this method sets its own.
    searchBox.setColour (juce::TextEditor::backgroundColourId, palette.field);
    searchBox.setColour (juce::TextEditor::textColourId, palette.text);
    searchBox.setColour (juce::TextEditor::highlightedTextColourId, palette.text);
    searchBox.setColour (juce::TextEditor::highlightColourId, palette.selection);
    for (auto* editor : { static_cast<juce::TextEditor*> (&searchBox), &savePanel.nameEditor,
                          &savePanel.descriptionEditor, &savePanel.tagsEditor })
    {
        editor->setColour (juce::TextEditor::outlineColourId, palette.outline);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, palette.accentDark);
        editor->setColour (juce::CaretComponent::caretColourId, palette.primaryButton);
    }
    // The text stays as it is; it is set again only because the placeholder's colour can be passed
    // only together with it.
    searchBox.setTextToShowWhenEmpty (searchBox.getTextToShowWhenEmpty(), palette.placeholder);
    for (auto* list : { static_cast<juce::ListBox*> (&folderList), static_cast<juce::ListBox*> (&presetList) })
    {
        list->setColour (juce::ListBox::backgroundColourId, palette.field);
        list->setColour (juce::ListBox::outlineColourId, palette.outline);
    }
    for (auto* b : buttons)
    {
        b->setColour (juce::TextButton::buttonColourId, palette.button);
        b->setColour (juce::TextButton::textColourOffId, palette.text);
    }
    for (auto* b : { &tagsButton, &starButton })
    {
        b->setColour (juce::TextButton::buttonColourId, palette.button);
        b->setColour (juce::TextButton::textColourOffId, palette.text);
        b->setColour (juce::TextButton::textColourOnId, palette.accentDark);
    }
    for (auto* label : { &countLabel, &savePanel.nameLabel, &savePanel.descriptionLabel, &savePanel.tagsLabel })
        label->setColour (juce::Label::textColourId, palette.textDim);
    for (auto* editor : { &savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor })
        editor->setColour (juce::TextEditor::backgroundColourId, palette.inputFill);
    for (auto* ok : { &savePanel.okButton, &warningPanel.okButton })
    {
        ok->setColour (juce::TextButton::buttonColourId, palette.primaryButton);
        ok->setColour (juce::TextButton::textColourOffId, palette.primaryButtonText());
    }
    for (auto* cancel : { &savePanel.cancelButton, &warningPanel.cancelButton })
    {
        cancel->setColour (juce::TextButton::buttonColourId, palette.textDim);
        cancel->setColour (juce::TextButton::textColourOffId, palette.text);
    }
    savePanel.updateDescriptionCounter();
    savePanel.updateTagsCounter();
}

//==============================================================================
// Lists
void VLBankBrowser::selectOnly (juce::ListBox& list, int row, bool scroll)
{
    // A negative row means no selection. The flag is inverted because selectRow asks whether it
    // should not scroll; the last argument deselects the other rows.
    if (row < 0)
        list.deselectAllRows();
    else
        list.selectRow (row, ! scroll, true);
}

void VLBankBrowser::syncLists()
{
    // The selections made below call selectedRowsChanged, which must not report them back to the
    // model they came from. The guard restores the old value on leaving the scope.
    const juce::ScopedValueSetter<bool> guard (syncing, true);
    hoverCache.clear();
    // The new row counts are taken over before rows are selected, because a list box accepts only
    // rows within the count it last read. Done the other way round, a row added by this re-list
    // could not be selected.
    folderList.updateContent();
    presetList.updateContent();
    selectOnly (presetList, model.getSelectedRow(), true);
    // The folder list scrolls to the row of a view that has just become the
    // current one; re-lists of the same view (a load, a scan's, the
    // favourites' re-read) leave it where the user has scrolled it.
    const int folderRow = model.currentFolderRow();
    selectOnly (folderList, folderRow, folderList.getSelectedRow (0) != folderRow);
    // A search the model has cleared (blanks typed, the browser hidden)
    // leaves nothing in the box either.
    if (model.getSearchText().isEmpty() && searchBox.getText().isNotEmpty())
        searchBox.setText ({}, juce::dontSendNotification);
    countLabel.setText (model.getCountLabel(), juce::dontSendNotification);
    folderList.repaint();
    presetList.repaint();
    repaint();
}

void VLBankBrowser::refresh()
{
    model.rebuildView();
}

void VLBankBrowser::clearSearch()
{
    // The box is emptied without a notification, so onTextChange does not run a second search
    // update; the model is cleared directly instead.
    searchBox.setText ({}, juce::dontSendNotification);
    model.clearSearch();
}

juce::File VLBankBrowser::shownFolderFile() const
{
    // Gives an empty File when the shown index does not fit the folder list, so callers have to be
    // ready for that.
    const auto& folders = model.getFolders();
    return juce::isPositiveAndBelow (model.getShownFolder(), folders.size()) ? folders[model.getShownFolder()]
                                                                             : juce::File();
}

int VLBankBrowser::folderDepth (int i) const
{
    const auto& folders = model.getFolders();
    // Folder 0 is the root and has depth 0, as does an index out of range. For the others the
    // depth is one more than the number of slashes in the relative path: "A" gives 1, "A/B" gives
    // 2.
    if (i <= 0 || i >= folders.size())
        return 0;
    const auto relative = folders[i].getRelativePathFrom (folders[0]);
    int depth = 1;
    for (auto c : relative)
        if (c == '/')
            ++depth;
    return depth;
}

juce::String VLBankBrowser::folderColumnText (int row) const
{
    const auto& shown = model.getShownPresets();
    // A row can be out of date when the list has shrunk, and then yields no text. A preset in the
    // root folder reads "root"; one in "A/B" shows both names with a middle dot between them.
    if (! juce::isPositiveAndBelow (row, shown.size()))
        return {};
    const auto& folders = model.getFolders();
    const auto base = folders.isEmpty() ? juce::File() : folders[0];
    const auto parent = shown[row].getParentDirectory();
    if (parent == base)
        return "root";
    return parent.getRelativePathFrom (base).replace ("/", juce::CharPointer_UTF8 (" \xc2\xb7 "));
}

bool VLBankBrowser::isFavouriteFile (const juce::File& file) const
{
    // Favourites are held as keys relative to the preset root and compared without regard to case.
    // A file that yields an empty key does not count as a favourite.
    const auto key = ps::relativeKey (file);
    return key.isNotEmpty() && model.getFavourites().contains (key, true);
}

bool VLBankBrowser::isFavouriteRow (int row) const
{
    const auto& shown = model.getShownPresets();
    return juce::isPositiveAndBelow (row, shown.size()) && isFavouriteFile (shown[row]);
}

//==============================================================================
// The folder list's model
int VLBankBrowser::CatModel::getNumRows()
{
    return owner != nullptr ? owner->model.getFolders().size() + 2 : 0;
}

void VLBankBrowser::CatModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (owner == nullptr || row < 0)
        return;

    const auto& palette = colours();
    const auto& m = owner->model;
    const auto h = (float) height;
    // All measures are fractions of the row height, so the row follows the scaling without values
    // of its own. At a height of 24 the right margin is 5 and the text 14.4 high.
    const int right = juce::roundToInt (0.2f * h);

    if (selected)
        g.fillAll (palette.selection);
    // The drop mark is painted after the selection fill and covers it, so the target of a drag
    // stays visible on the selected row too.
    if (row == owner->dropHoverRow)
    {
        g.fillAll (palette.selectionStrong);
        g.setColour (palette.accentDark);
        g.drawRect (0, 0, width, height, juce::jmax (1, juce::roundToInt (0.1f * h)));
    }

    auto font = fontOf (0.6f * h);
    if (selected)
        font = font.boldened();
    g.setFont (font);

    const bool searchShown = m.getViewMode() == q57::BankModel::searchView;
    juce::Colour colour = selected ? palette.text : palette.textDim;
    if (row == 0 || (row == 1 && searchShown))
        colour = palette.accentDark;
    else if (row == 1)
        colour = palette.textDim;

    auto text = rowText (row);
    const int x = rowTextX (row, height);
    g.setColour (colour);
    if (row <= 1)
    {
        // The star and the magnifier are shapes in place of their glyphs
        // (the text faces have neither), one text height wide.
        const auto side = 0.6f * h;
        const juce::Rectangle<float> glyph ((float) x, (h - side) * 0.5f, side, side);
        if (row == 0)
            q57::browser::drawRowStar (g, glyph, true, colour);
        else
            q57::browser::drawMagnifier (g, glyph, colour);
        // Fitted text drops leading blanks: the two after the glyph become
        // a gap of their width.
        const int after = x + juce::roundToInt (side + q57::text::stringWidth (g.getCurrentFont(), "  "));
        // The colour is set again for the text, in case drawing the glyph has changed it. The text
        // begins with the glyph character, which substring (1) takes off; the blanks after it are
        // trimmed, since "after" already leaves their width.
        g.setColour (colour);
        drawRowText (g, text.substring (1).trimStart(), { after, 0, juce::jmax (0, width - after - right), height });
        return;
    }
    drawRowText (g, text, { x, 0, juce::jmax (0, width - x - right), height });
}

juce::String VLBankBrowser::CatModel::rowText (int row) const
{
    // An owner that is not set or a row past the folders gives an empty text. The first two rows
    // start with one glyph character, which paintListBoxItem relies on when it replaces it with a
    // drawn shape.
    if (owner == nullptr || row < 0)
        return {};
    const auto& m = owner->model;
    if (row == 0)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) + "  Favorites (" + juce::String (m.getFavourites().size()) + ")";
    if (row == 1)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x8c\x95"))
               + (m.getViewMode() == q57::BankModel::searchView ? "  Search (" + juce::String (m.getMatchCount()) + ")"
                                                                : juce::String ("  Search (type above)"));
    const int i = row - 2;
    if (i >= m.getFolders().size())
        return {};
    // Folder 0 is the root of the presets and gets a fixed label instead of its directory name.
    return i == 0 ? juce::String ("All / root") : m.getFolders()[i].getFileName();
}

int VLBankBrowser::CatModel::rowTextX (int row, int height) const
{
    const auto h = (float) height;
    // Each level indents by 0.55 of the row height. At a height of 24 the left margin is 10 and a
    // step 13, so a folder of depth 2 starts at 10 + 2 * 13 = 36.
    const int left = juce::roundToInt (0.4f * h);
    if (owner == nullptr || row < 2)
        return left;
    return left + owner->folderDepth (row - 2) * juce::roundToInt (0.55f * h);
}

void VLBankBrowser::CatModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (owner == nullptr)
        return;
    auto& b = *owner;
    // A press that has already fired as a long press ends in a normal click as well. That click is
    // dropped by its press time; events with the right button pass, as they ask for the menu.
    if (b.folderListHold.fired && e.mouseDownTime == b.folderListHold.firedPressTime && ! e.mods.isRightButtonDown())
        return;

    b.folderListActive = true;
    auto& m = b.model;
    if (row == 0)
        m.showFavourites();
    else if (row == 1)
        b.searchBox.grabKeyboardFocus();
    else if (const int i = row - 2; juce::isPositiveAndBelow (i, m.getFolders().size()))
    {
        // A click on the folder that is already shown changes nothing. The view mode is part of
        // the test because the same folder index may still be set while a search or the favourites
        // are shown, and then the click has to switch back.
        if (! (m.getViewMode() == q57::BankModel::folderView && m.getShownFolder() == i))
        {
            m.showFolder (i);
            b.clearSearch();
        }
    }

    b.folderList.selectRow (row);
    if (e.mods.isRightButtonDown())
        b.showCatMenu (row, e);
}

void VLBankBrowser::CatModel::backgroundClicked (const juce::MouseEvent& e)
{
    if (owner != nullptr && e.mods.isRightButtonDown())
        owner->showCatMenu (-1, e);
}

juce::var VLBankBrowser::CatModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (owner == nullptr || rows.size() != 1)
        return {};
    // Only real subfolders can be dragged: the favourites, the search row and the root give i
    // below 1, and the empty value returned means no drag starts. The prefix tells a folder from a
    // preset, whose description is the bare path.
    const int i = rows[0] - 2;
    if (i < 1 || i >= owner->model.getFolders().size())
        return {};
    return "Q57FOLDER:" + owner->model.getFolders()[i].getFullPathName();
}

//==============================================================================
// The preset list's model
int VLBankBrowser::getNumRows()
{
    return model.getShownPresets().size();
}

void VLBankBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto& shown = model.getShownPresets();
    if (! juce::isPositiveAndBelow (row, shown.size()))
        return;

    const auto& palette = colours();
    const auto file = shown[row];
    // The star is drawn in the same square that isOnStarSquare tests, so what is seen and what can
    // be clicked stay together.
    const auto box = starSquare (height);
    const auto h = (float) height;

    if (selected)
        g.fillAll (palette.selection);

    const bool fav = isFavouriteRow (row);
    q57::browser::drawRowStar (g, box.toFloat(), fav, fav ? palette.accentDark : palette.textDim);

    const int textX = box.getRight() + juce::roundToInt (0.3f * h);
    const int u = juce::roundToInt (0.2f * h);
    int room = juce::jmax (0, width - textX - u);

    // Outside the folder view the presets can come from different folders, so the row also names
    // the folder. It takes its text width plus 0.4 of the height, but at most half the room: at
    // height 24 with 300 free, a text 50 wide gets 60 and leaves 240 for the name; with 100 free
    // it gets 50.
    if (model.getViewMode() != q57::BankModel::folderView)
    {
        const auto text = folderColumnText (row);
        const auto font = fontOf (0.5f * h);
        const int t = (int) std::ceil (q57::text::stringWidth (font, text));
        const int c = juce::jmin (room / 2, t + juce::roundToInt (0.4f * h));
        g.setFont (font);
        g.setColour (palette.textDim);
        g.drawText (text, width - u - c, 0, c, height, juce::Justification::centredRight, true);
        room -= c;
    }

    g.setFont (fontOf (0.6f * h));
    g.setColour (palette.text);
    g.drawText (file.getFileNameWithoutExtension(), textX, 0, room, height, juce::Justification::centredLeft, true);
}

juce::Rectangle<int> VLBankBrowser::starSquare (int h)
{
    // The margin is an eighth of the height, at least 1. A row of 24 gives a margin of 3 and a
    // side of 18, so the square runs from 3 to 20 in both directions. The lower limits keep it
    // from vanishing in tiny rows.
    const int p = juce::jmax (1, h / 8);
    const int q = juce::jmax (1, h - 2 * p);
    return { p, p, q, q };
}

bool VLBankBrowser::isOnStarSquare (int row, const juce::MouseEvent& e) const
{
    if (! juce::isPositiveAndBelow (row, model.getShownPresets().size()))
        return false;
    // The event may come from a row component, so its point is first brought into list
    // coordinates. Then the row's top edge is taken off, which also accounts for scrolling.
    const auto local = presetList.getLocalPoint (e.eventComponent, e.getPosition());
    const juce::Point<int> inRow (local.x, local.y - presetList.getRowPosition (row, true).getY());
    const auto box = starSquare (presetList.getRowHeight());
    // The square starts at the same x and y, so one pair of limits serves both axes: the smaller
    // coordinate must reach the near edge and the larger must stay short of the far one.
    return juce::jmin (inRow.x, inRow.y) >= box.getX() && juce::jmax (inRow.x, inRow.y) < box.getRight();
}

void VLBankBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // selectedRowsChanged has left word whether the mouse made the last selection. It is read and
    // reset here, before any return, so that it counts for this one click and does not carry over
    // to the next.
    const bool pressSelectedThisRow = selectionByMouse && row == lastSelectedRow;
    const int before = previousSelectedRow;
    selectionByMouse = false;

    if (presetListHold.fired && e.mouseDownTime == presetListHold.firedPressTime && ! e.mods.isRightButtonDown())
        return;

    folderListActive = false;

    if (e.mods.isRightButtonDown())
    {
        selectOnly (presetList, row, true);
        showFileMenu (row, e);
        showPresetInfo (row);
        return;
    }

    // The press of a row it has just selected: the click happens at the
    // release, unless the press is held into a long press first.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && juce::isPositiveAndBelow (row, getNumRows()))
    {
        // The file is remembered instead of the row, because a re-list during the press can move
        // it. The star test is made now, while the position still belongs to this row. Either
        // onHold or pressedRowDone takes the record up later.
        pressedRow = PressedRow { model.getShownPresets()[row], e.mouseDownTime, isOnStarSquare (row, e),
                                  pressSelectedThisRow, before };
        return;
    }

    // With no button down any more, as when the list reports the click of an already selected row
    // at its release, there is nothing to wait for.
    presetRowClicked (row, isOnStarSquare (row, e), pressSelectedThisRow, before);
}

void VLBankBrowser::pressedRowDone (const juce::MouseEvent& e)
{
    // Released, or moved away into a drag: the press was a click.
    const auto pressed = std::exchange (pressedRow, std::nullopt);
    if (! pressed || pressed->downTime != e.mouseDownTime)
        return;
    // A file that has dropped out of the list since the press is not found, and the click then
    // does nothing.
    const int row = model.getShownPresets().indexOf (pressed->file);
    if (row >= 0)
        presetRowClicked (row, pressed->onStar, pressed->selectedByPress, pressed->before);
}

void VLBankBrowser::presetRowClicked (int row, bool onStar, bool pressSelectedThisRow, int before)
{
    if (! onStar)
    {
        showPresetInfo (row);
        loadRow (row, false);
        return;
    }

    // Clicking a star should not change the selection, but the press has already selected the row.
    // If row 2 was selected and the star of row 5 is pressed, before is 2 and row 2 is selected
    // again; if nothing was selected, before is -1 and the list ends up without a selection.
    toggleStar (row);
    if (pressSelectedThisRow)
    {
        if (juce::isPositiveAndBelow (before, getNumRows()) && before != row)
            presetList.selectRow (before, true, true);
        else
            presetList.deselectAllRows();
        // That undo happened with the button down, but it was no press of
        // the user's: the next click must not take it for one.
        selectionByMouse = false;
    }
}

void VLBankBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    // Two quick clicks on the star are two toggles and nothing more. Elsewhere a double-click
    // loads the preset and closes the browser.
    if (isOnStarSquare (row, e))
        return;
    loadRow (row, true);
}

void VLBankBrowser::backgroundClicked (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        showFileMenu (-1, e);
}

void VLBankBrowser::selectedRowsChanged (int)
{
    // The last two selected rows are kept, so a click on a star can return to the one before. The
    // order matters: the old value has to be moved on before it is overwritten.
    previousSelectedRow = lastSelectedRow;
    lastSelectedRow = presetList.getSelectedRow (0);
    selectionByMouse = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    // During syncLists the selection comes from the model, so it is not sent back to it.
    if (! syncing)
        model.selectRow (lastSelectedRow);
}

juce::var VLBankBrowser::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (rows.size() != 1 || ! juce::isPositiveAndBelow (rows[0], getNumRows()))
        return {};
    return model.getShownPresets()[rows[0]].getFullPathName();
}

//==============================================================================
// Loading and stepping
void VLBankBrowser::loadRow (int row, bool closeAfter)
{
    // This is a copy, not a reference: the calls below can lead to a re-list while the row and its
    // file are still in use.
    const auto shown = model.getShownPresets();
    if (! juce::isPositiveAndBelow (row, shown.size()))
        return;

    const auto file = shown[row];
    q57::PresetSnapshot snapshot;
    // The file is read in full before anything is touched. If that fails, the processor, the
    // loaded name and the save panel stay as they were and only a message appears, worded by
    // whether the file still exists.
    if (! ps::readPresetFile (file, snapshot))
    {
        setStatus (file.existsAsFile() ? juce::String ("Could not read that file.")
                                       : juce::String ("Moved or vanished; ") + "nothing loaded" + ".");
        return;
    }

    const auto name = file.getFileNameWithoutExtension();
    model.loadedName = name;
    processor.loadSnapshot (snapshot, name);
    processor.setLoadedPresetFile (file, name);

    if (savePanel.isVisible())
        closeSavePanel();

    // The model is told only after the processor holds both the sound and its file, since the
    // model asks the processor for the loaded file through its first hook.
    model.rowLoaded (row);

    if (onPresetLoaded)
        onPresetLoaded (name);
    // A preset's note is shown through the notice callback, cut to what fitsHelpStrip accepts; an
    // empty note leaves the notice alone.
    if (onNotice && snapshot.note.isNotEmpty())
        onNotice (q57::fitDescription (snapshot.note, fitsHelpStrip));
    if (closeAfter)
        setBrowserVisible (false);
}

void VLBankBrowser::stepPreset (int delta)
{
    model.stepPreset (delta);
}

void VLBankBrowser::showPresetInfo (int row)
{
    const auto& shown = model.getShownPresets();
    // A row of -1, as getSelectedRow returns without a selection, clears the line. Otherwise the
    // preset file is read again for its tags and note, so the line shows what is on disk and not
    // what is loaded.
    if (! juce::isPositiveAndBelow (row, shown.size()))
    {
        model.infoLine.clear();
        repaint();
        return;
    }

    q57::PresetSnapshot snapshot;
    if (! ps::readPresetFile (shown[row], snapshot))
        model.infoLine = "(unreadable preset)";
    else if (snapshot.tags.isEmpty())
        model.infoLine = snapshot.note;
    else
        model.infoLine = snapshot.tags.joinIntoString (", ") + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "))
                         + snapshot.note;
    repaint();
}

void VLBankBrowser::focusPresetList (bool selectFirstIfNone)
{
    // A list without a selection gets its first row if the caller wants that. It is only selected,
    // not loaded.
    if (selectFirstIfNone && presetList.getNumSelectedRows() == 0 && getNumRows() > 0)
        selectOnly (presetList, 0, true);
    presetList.grabKeyboardFocus();
    folderListActive = false;
    showPresetInfo (presetList.getSelectedRow (0));
}

void VLBankBrowser::focusFolderList()
{
    if (folderList.getNumSelectedRows() == 0)
        folderList.selectRow (model.currentFolderRow());
    folderList.grabKeyboardFocus();
    folderListActive = true;
}

//==============================================================================
// Showing and hiding
void VLBankBrowser::setBrowserVisible (bool show)
{
    if (show)
    {
        // The component is made visible before the model is, because setStatus looks at
        // isVisible(): messages the model sends while it re-reads then land in the info box and
        // not in onNotice.
        setVisible (true);
        model.setVisible (true); // lists re-read, the loaded preset selected, a scan started
        // syncLists scrolls the folder list only when the folder row changes, so on opening the
        // current row is brought into view explicitly.
        folderList.scrollToEnsureRowIsOnscreen (model.currentFolderRow());
        toFront (true);
        presetList.grabKeyboardFocus();
        folderListActive = false;
        showPresetInfo (presetList.getSelectedRow (0));
        startTimer (timerMs);
        return;
    }

    // Hiding runs visibilityChanged at once, and with it the outside catcher's update. The
    // sub-panels are closed afterwards, and their hooks take the scrim away.
    setVisible (false);
    stopTimer();
    searchBox.setText ({}, juce::dontSendNotification);
    model.setVisible (false); // the search cleared
    hideSubPanels();

    // Keyboard focus left on a hidden child would keep swallowing keys, so it is given up, but
    // only if it lies inside the browser.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        focused->giveAwayKeyboardFocus();
}

void VLBankBrowser::hideSubPanels()
{
    savePanel.setVisible (false);
    warningPanel.setVisible (false);
}

void VLBankBrowser::setStatus (const juce::String& text)
{
    // With the browser hidden its info box cannot be seen, so the text goes to onNotice and leaves
    // no status behind that would turn up at the next opening.
    if (! isVisible())
    {
        if (onNotice)
            onNotice (text);
        return;
    }

    statusText = text;
    statusExpiry = expiryIn (statusHoldMs);
    repaint();

    // The save panel covers the browser, so it gets its own copy of the message with its own hold
    // time.
    if (savePanel.isVisible())
    {
        noticeHoldUntil = expiryIn (statusHoldMs);
        if (text != savePanel.noticeText)
        {
            savePanel.noticeText = text;
            savePanel.repaint();
        }
    }
}

bool VLBankBrowser::checkDescription (const juce::String& note)
{
    // An empty message from the validator means the text is accepted. Otherwise the message is
    // shown as status and false tells the caller to stop.
    const auto message = ps::validateDescription (note);
    if (message.isEmpty())
        return true;
    setStatus (capitalizeFirst (message));
    return false;
}

bool VLBankBrowser::checkTags (const juce::String& tagsText)
{
    const auto message = ps::validateTagList (tagsText);
    if (message.isEmpty())
        return true;
    setStatus (capitalizeFirst (message));
    return false;
}

juce::String VLBankBrowser::capitalizeFirst (const juce::String& text)
{
    if (text.isEmpty())
        return text;
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

void VLBankBrowser::timerCallback()
{
    if (savePanel.isVisible())
        updatePanelHelp();
    else
    {
        updateHoverHelp();
        // With the save panel closed its notice state is reset, so the next opening does not start
        // with an old message.
        noticeHoldUntil = 0;
        if (savePanel.noticeText.isNotEmpty())
            savePanel.noticeText.clear();
    }

    // Both the zero test and the time test are needed: without the first, an expiry that is not
    // set would count as one long past or far ahead, depending on the counter.
    if (statusExpiry != 0 && msPast (juce::Time::getMillisecondCounter(), statusExpiry) > 0)
    {
        statusExpiry = 0;
        statusText.clear();
        repaint();
    }

    // The model's periodic work runs on every sixth tick only, while help texts and the status
    // expiry are handled on each one.
    if (++tickCount % 6 != 0)
        return;

    model.periodicTick();
}

//==============================================================================
// Layout and painting
void VLBankBrowser::resized()
{
    const auto s = scale();
    auto r = getLocalBounds().reduced (scaled (10.0f));

    // The top row is cut from the right: count, star, tags, each followed by a gap. The search box
    // takes what is left, so it is the part that shrinks in a narrow window.
    auto top = r.removeFromTop (scaled (22.0f));
    r.removeFromTop (scaled (6.0f));
    countLabel.setBounds (top.removeFromRight (scaled (90.0f)));
    top.removeFromRight (scaled (8.0f));
    starButton.setBounds (top.removeFromRight (top.getHeight()));
    top.removeFromRight (scaled (8.0f));
    tagsButton.setBounds (top.removeFromRight (scaled (90.0f)));
    top.removeFromRight (scaled (8.0f));
    searchBox.setBounds (top);

    const auto searchFont = fontOf (15.0f * s);
    // setFont reaches only text typed from now on; text already in the box needs
    // applyFontToAllText.
    searchBox.setFont (searchFont);
    searchBox.applyFontToAllText (searchFont);
    {
        const int f = (int) std::ceil (searchFont.getHeight());
        const auto border = searchBox.getBorder();
        const int height = searchBox.getHeight();
        // The usual indent of 4 is kept while the line still fits, and otherwise the line is
        // centred. In a box 22 high with borders of 1, a font height of 15 gives 20 <= 21 and
        // keeps 4; a height of 18 gives 23 and falls back to (22 - 1 - 1 - 18) / 2 = 1.
        const int topIndent = f + border.getTop() + 4 <= height - border.getBottom()
                                  ? 4
                                  : juce::jmax (0, (height - border.getTop() - border.getBottom() - f) / 2);
        searchBox.setIndents (searchBox.getLeftIndent(), topIndent);
    }
    countLabel.setFont (fontOf (10.0f * s));

    const auto reducedWidth = r.getWidth();
    const auto reducedX = r.getX();
    // Below the lists lie the action row, a gap, the info box and another gap. getInfoBoxBounds
    // works out the same strip by itself, with 30 standing for the 24 and 6 here, so both places
    // have to change together.
    auto actionRow = r.removeFromBottom (scaled (24.0f));
    r.removeFromBottom (scaled (6.0f));
    r.removeFromBottom (scaled (38.0f));
    r.removeFromBottom (scaled (6.0f));

    folderList.setBounds (r.removeFromLeft (scaled (190.0f)));
    r.removeFromLeft (scaled (8.0f));
    presetList.setBounds (r);
    const int rowHeight = juce::jmax (1, scaled (24.0f));
    folderList.setRowHeight (rowHeight);
    presetList.setRowHeight (rowHeight);

    // At scale 1 and a width of 600, five gaps of 6 leave 570, which is 95 for each button. Widths
    // and gaps in the loop are cut at the right edge, so rounding cannot push the last button out.
    const int b = (reducedWidth - 5 * scaled (6.0f)) / 6;
    int x = reducedX;
    const int right = reducedX + reducedWidth;
    for (auto* button : actionButtons())
    {
        const int w = juce::jmin (b, juce::jmax (0, right - x));
        button->setBounds (x, actionRow.getY(), w, actionRow.getHeight());
        x += w;
        x += juce::jmin (scaled (6.0f), juce::jmax (0, right - x));
    }

    savePanel.setBounds (getLocalBounds().reduced (getWidth() / 6, getHeight() / 8));
    // The scrim holds a picture of the browser at its old size, so it is taken anew after the
    // children above have been placed.
    if (scrim.isVisible())
        updateScrim (true);
    warningPanel.setBounds (juce::roundToInt (0.1 * getWidth()), juce::roundToInt (0.3 * getHeight()),
                            juce::roundToInt (0.8 * getWidth()), juce::roundToInt (0.4 * getHeight()));
}

juce::Rectangle<int> VLBankBrowser::getInfoBoxBounds() const
{
    auto r = getLocalBounds().reduced (scaled (10.0f));
    r.removeFromBottom (scaled (30.0f));
    return r.removeFromBottom (scaled (38.0f));
}

juce::String VLBankBrowser::getInfoBoxText() const
{
    // The order is a ranking: a running status message hides the hover help, that hides the
    // preset's info, and the search status shows only when all of these are empty.
    if (statusExpiry != 0 && statusText.isNotEmpty())
        return statusText;
    if (hoverText.isNotEmpty())
        return hoverText;
    if (model.infoLine.isNotEmpty())
        return model.infoLine;
    return model.searchStatusText();
}

void VLBankBrowser::paint (juce::Graphics& g)
{
    // updateScrim also calls this to paint the browser into an image, so it runs outside normal
    // repaints too.
    const auto& palette = colours();
    const auto s = scale();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.browserBackground);
    g.fillRoundedRectangle (bounds, 8.0f * s);
    g.setColour (palette.outline);
    g.drawRoundedRectangle (bounds, 8.0f * s, 1.4f * s);

    const auto box = getInfoBoxBounds();
    g.setColour (palette.well);
    g.fillRoundedRectangle (box.toFloat(), 4.0f * s);

    g.setColour (palette.accent);
    g.setFont (fontOf (15.0f * s));
    auto textArea = box.reduced (scaled (10.0f), scaled (4.0f));
    g.drawFittedText (getInfoBoxText(), textArea, juce::Justification::centredLeft, 2);
}

bool VLBankBrowser::isOverEditableInfo (juce::Point<int> p) const
{
    // The box can be clicked only while it may show the selected preset's info. The tests follow
    // the ranking in getInfoBoxText: a status or hover text on top means a click would not refer
    // to what is read there.
    return getInfoBoxBounds().contains (p) && ! savePanel.isVisible() && ! warningPanel.isVisible()
           && ! (statusExpiry != 0 && statusText.isNotEmpty()) && hoverText.isEmpty()
           && juce::isPositiveAndBelow (presetList.getSelectedRow (0), model.getShownPresets().size());
}

void VLBankBrowser::mouseMove (const juce::MouseEvent& e)
{
    // Moves over the listened-to children arrive here too, in their coordinates, so the point is
    // converted before it is compared with the info box.
    const auto p = e.getEventRelativeTo (this).getPosition();
    setMouseCursor (isOverEditableInfo (p) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void VLBankBrowser::mouseUp (const juce::MouseEvent& e)
{
    // Releases over children are heard as well, but their positions are relative to the child and
    // could fall into the info box by accident.
    if (e.eventComponent != this)
        return;
    if (isOverEditableInfo (e.getPosition()))
    {
        folderListActive = false;
        doRename();
    }
}

bool VLBankBrowser::keyPressed (const juce::KeyPress& key)
{
    // nullptr says that the key came from none of the hooked children.
    return handleKey (key, nullptr);
}

bool VLBankBrowser::keyStateChanged (bool)
{
    // While a sub-panel is open, key state changes are reported as handled and do not travel on to
    // the parent components.
    return isVisible() && (savePanel.isVisible() || warningPanel.isVisible());
}

//==============================================================================
// The scrim
juce::Component* VLBankBrowser::activePanel()
{
    // The warning panel comes first because it can stand above an open save panel, and the scrim
    // then belongs between the two.
    if (warningPanel.isVisible())
        return &warningPanel;
    if (savePanel.isVisible())
        return &savePanel;
    return nullptr;
}

void VLBankBrowser::updateScrim (bool show)
{
    // Hiding also drops the image, so the picture takes up no memory while no panel is open.
    auto* target = activePanel();
    if (target == nullptr || ! show)
    {
        scrim.setVisible (false);
        scrim.image = {};
        return;
    }

    juce::Image shot (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
    {
        juce::Graphics g (shot);
        paint (g);
        // The other visible children are painted by hand in their order, back to front. The panels
        // and the scrim are left out, otherwise the new picture would contain the old one.
        for (auto* child : getChildren())
        {
            if (! child->isVisible() || child == &savePanel || child == &warningPanel || child == &scrim)
                continue;
            juce::Graphics::ScopedSaveState state (g);
            // The clip has to come before the shift of the origin, since the child's bounds are
            // given in the browser's coordinates. The saved state undoes both before the next
            // child.
            g.reduceClipRegion (child->getBounds());
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, true);
        }
    }

    // Blurring a picture of a quarter of the width and height is cheap and reaches four times as
    // far: 800 by 600 becomes 200 by 150, and the kernel's 5 pixels span about 20 on screen. The
    // minimum of 1 avoids an empty image.
    const auto small = shot.rescaled (juce::jmax (1, getWidth() >> 2), juce::jmax (1, getHeight() >> 2),
                                      juce::Graphics::highResamplingQuality);
    juce::Image blurred (juce::Image::ARGB, small.getWidth(), small.getHeight(), true);
    juce::ImageConvolutionKernel kernel (5);
    kernel.createGaussianBlur (2.0f);
    kernel.applyToImage (blurred, small, blurred.getBounds());

    scrim.image = blurred;
    scrim.panelBounds = target->getBounds();
    scrim.setBounds (getLocalBounds());
    scrim.setVisible (true);
    scrim.toBehind (target);
    scrim.repaint();
}

//==============================================================================
// The outside-click catcher
VLBankBrowser::OutsideCatcher::OutsideCatcher()
{
    // The catcher takes clicks itself but no keyboard focus, so a click outside does not pull the
    // focus over to it.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setVisible (false);
}

bool VLBankBrowser::shouldCloseOnOutsideClick() const
{
    // With a sub-panel open a click outside does not close the browser. The catcher still swallows
    // it, so it does not reach the controls underneath either.
    return isVisible() && ! savePanel.isVisible() && ! warningPanel.isVisible();
}

bool VLBankBrowser::catcherArmed() const
{
    // After a click has closed the browser the catcher goes on catching for a double-click's
    // length. Otherwise the second click of a double-click would hit whatever lies under the
    // catcher.
    const auto until = outsideCatcher.suppressUntil;
    return until != 0 && msPast (juce::Time::getMillisecondCounter(), until) <= 0;
}

void VLBankBrowser::updateOutsideCatcher()
{
    auto& catcher = outsideCatcher;
    auto* parent = getParentComponent();
    if (parent == nullptr)
    {
        catcher.stopTimer();
        catcher.suppressUntil = 0;
        catcher.setVisible (false);
        return;
    }

    if (isVisible())
    {
        catcher.stopTimer();
        catcher.suppressUntil = 0;
        // This has to be read before the catcher is added and shown. Only a newly placed catcher
        // is brought to the front, with the browser then raised above it; doing so on each parent
        // resize would keep lifting both over their siblings.
        const bool alreadyPlaced = catcher.isVisible() && catcher.getParentComponent() == parent;
        if (catcher.getParentComponent() != parent)
            parent->addChildComponent (catcher);
        catcher.setBounds (parent->getLocalBounds());
        catcher.setVisible (true);
        if (! alreadyPlaced)
        {
            catcher.toFront (false);
            toFront (false);
        }
        return;
    }

    const auto now = juce::Time::getMillisecondCounter();
    // The browser is hidden but the closing click's time is still running, so the catcher stays
    // visible and a timer finishes the job. With 300 ms left the timer is set to 301; the extra
    // one also avoids an interval of 0.
    if (catcher.suppressUntil != 0 && msPast (now, catcher.suppressUntil) <= 0)
    {
        catcher.startTimer ((int) msPast (catcher.suppressUntil, now) + 1);
        return;
    }
    catcher.stopTimer();
    catcher.suppressUntil = 0;
    catcher.setVisible (false);
}

void VLBankBrowser::OutsideCatcher::mouseDown (const juce::MouseEvent&)
{
    if (owner == nullptr || ! owner->shouldCloseOnOutsideClick())
        return;
    // This has to be set before the browser is hidden, because hiding calls updateOutsideCatcher
    // at once, and that would remove the catcher if no time were running. A sum of 0 would mean
    // "not set", so it is moved to 1.
    suppressUntil = juce::Time::getMillisecondCounter() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout();
    if (suppressUntil == 0)
        suppressUntil = 1;
    owner->setBrowserVisible (false);
}

bool VLBankBrowser::OutsideCatcher::hitTest (int x, int y)
{
    if (owner == nullptr)
        return false;
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (child->isVisible() && dynamic_cast<InlineMenu*> (child) != nullptr)
                return false;

    // With the browser gone the catcher takes clicks anywhere, the browser's old area included,
    // but only until suppressUntil.
    if (! owner->isVisible())
        return owner->catcherArmed();

    // The callback can let chosen points through to the controls below. It is asked only when the
    // click would really close the browser, and its point is in the parent's coordinates, since
    // the catcher fills the parent from its origin.
    if (owner->clickPassesCatcher && owner->shouldCloseOnOutsideClick() && owner->clickPassesCatcher ({ x, y }))
        return false;

    if (auto* parent = getParentComponent(); parent != nullptr && parent->getIndexOfChildComponent (this) < parent->getIndexOfChildComponent (owner))
        return true;

    // Here the catcher lies in front of the browser, so it must leave the browser's own area free
    // and claims only points outside it. When it lies behind, the test above accepts everything,
    // as the browser gets its clicks first anyway.
    const auto p = owner->getLocalPoint (this, juce::Point<int> (x, y));
    return p.x < 0 || p.y < 0 || p.x >= owner->getWidth() || p.y >= owner->getHeight();
}

void VLBankBrowser::OutsideCatcher::timerCallback()
{
    // The timer is meant to fire once. Clearing suppressUntil first makes updateOutsideCatcher
    // take its last branch and hide the catcher.
    stopTimer();
    suppressUntil = 0;
    if (owner != nullptr)
        owner->updateOutsideCatcher();
}

void VLBankBrowser::OutsideCatcher::visibilityChanged()
{
    // If the catcher is made visible while the browser is hidden and no closing time is running,
    // it is hidden again right away. That hiding calls this method once more, which then returns
    // at the isVisible() test.
    if (owner == nullptr || ! isVisible() || owner->isVisible())
        return;
    if (suppressUntil == 0 || msPast (juce::Time::getMillisecondCounter(), suppressUntil) > 0)
        owner->updateOutsideCatcher();
}

void VLBankBrowser::visibilityChanged()
{
    updateOutsideCatcher();
}

void VLBankBrowser::parentHierarchyChanged()
{
    // When the browser is moved to another parent the catcher follows it, and when it is taken out
    // of its parent the catcher is hidden and its time cleared.
    updateOutsideCatcher();
}

void VLBankBrowser::parentSizeChanged()
{
    // The catcher covers the parent's whole area, so its bounds have to be renewed with each
    // change of size.
    updateOutsideCatcher();
}
