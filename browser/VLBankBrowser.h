#pragma once

// The preset bank browser: one overlay the editor places over its panel and
// shows on demand. The folder list on the left (Favorites, Search, the
// bank's folders), the preset list on the right, the search row on top, the
// info box and the action row at the bottom; SAVE and SAVE AS open the
// SavePanel inside the frame, behind which a blurred picture of the browser
// swallows clicks. A catcher placed in the parent just below the browser
// closes it on a click outside. The lists, views, search and stepping live
// in the BankModel; this class draws them, routes events and does the file
// work of loading and saving.

#include "browser/BrowserLooks.h"
#include "browser/BrowserPanels.h"
#include "browser/BrowserWidgets.h"
#include "browser/model/BankModel.h"
#include "panel/menu/InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class PluginProcessor;
class BrowserHost;

class VLBankBrowser : public juce::Component
    , public juce::DragAndDropContainer
    , private juce::Timer
    , public juce::ListBoxModel
{
public:
    using BrowserLAF = q57::browser::BrowserLAF;
    using EdgeButtonLAF = q57::browser::EdgeButtonLAF;
    using GlyphFitLAF = q57::browser::GlyphFitLAF;
    using SavePanel = q57::browser::SavePanel;
    using WarningInlinePanel = q57::browser::WarningInlinePanel;
    using SaveScrim = q57::browser::SaveScrim;
    using BrowserListBox = q57::browser::BrowserListBox;
    using CatListBox = q57::browser::CatListBox;
    using SearchEditor = q57::browser::SearchEditor;
    using HoldToMenu = q57::browser::HoldToMenu;

    static constexpr int designWidth = 720;
    static constexpr int designHeight = 338;
    static constexpr int statusHoldMs = 4000;
    static constexpr int timerMs = 250;

    // The folder list's model: Favorites, Search, then the folders.
    class CatModel : public juce::ListBoxModel
    {
    public:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void backgroundClicked (const juce::MouseEvent&) override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

        // A row's text as it reads ("\u2605  Favorites (2)"; the star and
        // the magnifier are painted as shapes) and its text's left edge.
        juce::String rowText (int row) const;
        int rowTextX (int row, int height) const;

        VLBankBrowser* owner = nullptr;
    };

    // Closes the browser on a click outside it; lives in the browser's
    // parent, directly below the browser.
    class OutsideCatcher : public juce::Component
        , private juce::Timer
    {
    public:
        OutsideCatcher();
        void mouseDown (const juce::MouseEvent&) override;
        void visibilityChanged() override;
        bool hitTest (int x, int y) override;

        VLBankBrowser* owner = nullptr;
        juce::uint32 suppressUntil = 0;

    private:
        friend class VLBankBrowser;
        void timerCallback() override;
    };

    explicit VLBankBrowser (PluginProcessor&);
    ~VLBankBrowser() override;

    //==========================================================================
    // Set by the editor (connectBrowser does it for a BrowserHost).
    std::function<void (const juce::String&)> onPresetLoaded;
    std::function<void (const juce::String&)> onPresetRenamed;
    std::function<void (const juce::String&)> onNotice;
    std::function<bool (const juce::String&)> fitsHelpStrip;
    std::function<bool()> helpLinesQuery;
    // Whether a click at a point of the browser's parent (the catcher's
    // coordinates) goes to what lies there although the browser is open:
    // the name bar's arrows (connectBrowser sets it).
    std::function<bool (juce::Point<int>)> clickPassesCatcher;
    BrowserHost* host = nullptr;

    //==========================================================================
    // Showing, status and the lists
    void setBrowserVisible (bool show);
    void setStatus (const juce::String& text);
    void refresh();
    bool checkDescription (const juce::String& note);
    bool checkTags (const juce::String& tagsText);
    std::vector<juce::Component*> actionButtons();
    void applyColours();
    void updateScrim (bool show);
    juce::Component* activePanel();
    void updateOutsideCatcher();
    bool isOverEditableInfo (juce::Point<int> p) const;
    bool shouldCloseOnOutsideClick() const;
    bool catcherArmed() const;
    void clearSearch();

    //==========================================================================
    // Loading and stepping
    void loadRow (int row, bool closeAfter);
    void stepPreset (int delta);
    void showPresetInfo (int row);
    void focusPresetList (bool selectFirstIfNone);
    void focusFolderList();

    //==========================================================================
    // Saving and the panels
    void doSave (bool saveAs);
    void commitSave (const juce::String& name, const juce::String& note, const juce::String& tagsText, bool saveAs);
    void saveStartupDefault();
    bool selectPresetFile (const juce::File& file);
    void resetSavePanel();
    void closeSavePanel();
    bool isSubPanelOpen() const;
    void confirm (const juce::String& text, std::function<void()> onOk);
    void updatePanelHelp();
    juce::String fieldHelpText (int kind) const;
    static juce::String capitalizeFirst (const juce::String& text);

    //==========================================================================
    // Favourites, keys and hover help
    void toggleStar (int row);
    bool handleKey (const juce::KeyPress& key, juce::Component* origin);
    juce::Component* nextPanelFocus (juce::Component* current, bool forward);
    void updateHoverHelp();
    // The hover text for a pointer at p (browser coordinates).
    juce::String hoverTextFor (juce::Point<int> p);
    static juce::String presetHoverSuffix (const juce::StringArray& tags, const juce::String& note);
    bool isFavouriteRow (int row) const;
    // The star box of a preset row of height h, and whether an event on
    // the preset list lies on row's star box.
    static juce::Rectangle<int> starSquare (int h);
    bool isOnStarSquare (int row, const juce::MouseEvent& e) const;
    bool isFavouriteFile (const juce::File& file) const;
    int folderDepth (int folderIndex) const;
    // The folder column of a preset row in Favorites and Search: "root", or
    // the folder's path below the root with " \u00b7 " between its parts.
    juce::String folderColumnText (int row) const;

    //==========================================================================
    // Context menus (BrowserMenus.cpp)
    void openMenuAt (const juce::MouseEvent& e, std::vector<InlineMenu::Item> items, std::function<void (int)> onResult);
    void showCatMenu (int row, const juce::MouseEvent&);
    void showFileMenu (int row, const juce::MouseEvent&);
    std::vector<InlineMenu::Item> buildFileMenuItems (int row);
    void handleViewMenuResult (int id);
    juce::Point<float> lastMenuChoicePoint (const juce::MouseEvent& e) const;
    void showTagMenu (const juce::File& preset, const juce::MouseEvent& e);
    void tagsButtonClicked();
    void buildTagMenuItems (const juce::File& preset, std::vector<InlineMenu::Item>& items, juce::StringArray& shownTags);
    void handleTagMenuResult (const juce::File& preset, const juce::StringArray& shownTags, int id);
    // The desktop's file manager on a folder, or on the folder holding a file.
    void revealInFileManager (const juce::File& item);
    // What a choice in the preset menu acts on, taken when the menu opened,
    // so that it does not depend on what the lists show by then.
    struct FileMenuContext
    {
        juce::File preset; // empty when no preset row was clicked
        juce::File folder; // the folder the menu speaks for
        bool presetRowClicked = false;
        juce::MouseEvent event; // the event that opened the menu
        juce::Component::SafePointer<juce::Component> eventComponent;
    };
    void handleFileMenuResult (int id, const FileMenuContext& context);
    // The folder-list menu of a row: its page, and where "Show in file
    // manager" and the folder commands point.
    std::vector<InlineMenu::Item> buildCatMenuItems (int row, juce::File& folder, bool& isFolderBelowRoot);

    //==========================================================================
    // Rename, new folder and folder rename (BrowserRenaming.cpp)
    void doRename();
    void doRenameFolder (const juce::File& folder);
    void doNewFolder();
    void commitFolderName();
    void handleFolderMenuResult (int id, const juce::File& folder, bool isFolderBelowRoot);
    juce::String folderDisplayPath (int index) const;
    int indexOfFolder (const juce::File& dir) const;
    // What RENAME read when it opened (the preset's contents, file, name and
    // modification time); its OK handler carries a copy to commitRename.
    struct RenameRequest;
    void commitRename (const RenameRequest& request);
    // The A/B slots' records of the renamed preset: its new file, name and
    // the time of our own rewrite.
    void followRenameInSlots (const RenameRequest& request, const juce::File& target, const juce::String& newName);

    //==========================================================================
    // Moves and drops on the folder list (BrowserMoving.cpp)
    void handleListDrop (const juce::String& description, int row);
    void movePreset (const juce::String& path, int folderIndex);
    void moveFolder (const juce::String& path, int folderIndex);

    //==========================================================================
    // Tags and descriptions (BrowserTagging.cpp)
    void toggleTag (const juce::File& preset, const juce::String& tag);
    void doEditMetadata();
    void commitMetadata (const juce::File& preset);

    //==========================================================================
    // Delete and the Trash (BrowserDeleting.cpp)
    void doDelete();
    void deleteFolder (const juce::File& folder);
    void deletePresetConfirmed (const juce::File& file);
    void trashFolderConfirmed (const juce::File& folder);
    // Forgets file as the loaded preset, keeps (file, name) as the deleted
    // record and has every name bar re-check at once.
    void noteOwnDelete (const juce::File& file, const juce::String& name);

    //==========================================================================
    // juce::Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void parentSizeChanged() override;

    // juce::ListBoxModel (the preset list)
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    //==========================================================================
    // What the editor and the tests read.
    q57::BankModel& getModel() noexcept { return model; }
    CatListBox& getFolderList() noexcept { return folderList; }
    BrowserListBox& getPresetList() noexcept { return presetList; }
    SearchEditor& getSearchBox() noexcept { return searchBox; }
    juce::TextButton& getStarButton() noexcept { return starButton; }
    juce::TextButton& getTagsButton() noexcept { return tagsButton; }
    juce::Label& getCountLabel() noexcept { return countLabel; }
    juce::TextButton& getButton (int i) noexcept { return *buttons[(size_t) i]; }
    SavePanel& getSavePanel() noexcept { return savePanel; }
    WarningInlinePanel& getWarningPanel() noexcept { return warningPanel; }
    SaveScrim& getScrim() noexcept { return scrim; }
    OutsideCatcher& getOutsideCatcher() noexcept { return outsideCatcher; }
    HoldToMenu& getPresetListHold() noexcept { return presetListHold; }
    HoldToMenu& getFolderListHold() noexcept { return folderListHold; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    bool isStatusShowing() const noexcept { return statusExpiry != 0 && statusText.isNotEmpty(); }
    const juce::String& getHoverText() const noexcept { return hoverText; }
    const juce::String& getInfoLine() const noexcept { return model.infoLine; }
    const juce::String& getLoadedName() const noexcept { return model.loadedName; }
    void setLoadedName (const juce::String& name) { model.loadedName = name; }
    bool isFolderListActive() const noexcept { return folderListActive; }
    juce::Rectangle<int> getInfoBoxBounds() const;
    // The info box text as it is painted now.
    juce::String getInfoBoxText() const;
    // Runs one tick of the 250 ms timer (the tests' clock).
    void timerTickForTesting() { timerCallback(); }
    // Makes the status line expire at the next tick (the tests' clock).
    void expireStatusForTesting() { statusExpiry = juce::Time::getMillisecondCounter() - 1; }
    // Runs between a save's checks and the write of a new file.
    std::function<void()> beforeNewFileWriteForTesting;

private:
    void timerCallback() override;
    void syncLists();
    void hideSubPanels();
    float scale() const noexcept { return (float) getWidth() / (float) designWidth; }
    int scaled (float length) const noexcept;
    juce::File shownFolderFile() const;
    void selectOnly (juce::ListBox& list, int row, bool scroll);
    // A left click on a preset row: on its star box it toggles the star
    // (undoing the selection its press made), elsewhere it loads the row.
    void presetRowClicked (int row, bool onStar, bool pressSelectedThisRow, int before);
    void pressedRowDone (const juce::MouseEvent&);

    std::function<void()> saveOkHandler;

    BrowserLAF browserLaf;
    int previousSelectedRow = -1, lastSelectedRow = -1;
    bool selectionByMouse = false;
    // A left press that has just selected a preset row acts at its release
    // (or once it moves away into a drag), so that a press held into a long
    // press loads and toggles nothing, and its menu is that row's.
    struct PressedRow
    {
        juce::File file;
        juce::Time downTime;
        bool onStar = false;
        bool selectedByPress = false;
        int before = -1;
    };
    std::optional<PressedRow> pressedRow;
    PluginProcessor& processor;
    CatListBox folderList { "cats" };
    BrowserListBox presetList { "files" };
    CatModel catModel;
    HoldToMenu presetListHold, folderListHold;
    juce::TextButton newFolderButton { "NEW FOLDER" }, saveButton { "SAVE" }, saveAsButton { "SAVE AS" },
        renameButton { "RENAME" }, deleteButton { "DELETE" }, closeButton { "CLOSE" };
    std::array<juce::TextButton*, 6> buttons { &newFolderButton, &saveButton, &saveAsButton,
                                               &renameButton, &deleteButton, &closeButton };
    q57::BankModel model;
    juce::String statusText;
    juce::uint32 statusExpiry = 0;
    juce::String hoverText;
    struct HoverCacheEntry
    {
        juce::int64 modificationTime = 0;
        juce::String details;
    };
    std::map<juce::String, HoverCacheEntry> hoverCache;
    int tickCount = 0;
    bool syncing = false;
    SearchEditor searchBox;
    juce::TextButton tagsButton { "TAGS" };
    GlyphFitLAF glyphLaf;
    juce::TextButton starButton { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
    juce::Label countLabel;
    SavePanel savePanel;
    juce::uint32 noticeHoldUntil = 0;
    SaveScrim scrim;
    OutsideCatcher outsideCatcher;
    bool metadataMode = false, folderNameMode = false;
    juce::File folderToRename, newFolderParent;
    WarningInlinePanel warningPanel;
    bool folderListActive = false;
    int dropHoverRow = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VLBankBrowser)
    JUCE_DECLARE_NON_COPYABLE (VLBankBrowser)
};
