#pragma once

// The bank browser without its window: the installed bank index and the
// background scan that renews it, the own-change record, the folder and
// preset lists with the three views (a folder, Favorites, Search), search
// over the index, and stepping through the bank. The overlay component owns
// one, shows its lists and forwards its events; everything here runs on the
// message thread except the scan, which reports back through a posted call
// that checks a weak reference first.

#include "browser/model/BankIndex.h"
#include "browser/model/BankScanThread.h"
#include "browser/model/OwnChanges.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace q57
{
class BankModel
{
public:
    enum ViewMode
    {
        folderView = 0,
        favouritesView = 1,
        searchView = 2
    };

    // How the model reaches the overlay and the processor (each optional).
    struct Hooks
    {
        // The processor's loaded preset file (read under its presetMutex).
        std::function<juce::File()> loadedPresetFile;
        // One outcome sentence (the browser's status line or help strip).
        std::function<void (const juce::String&)> setStatus;
        // Loads shownPresets[row]; on success the loader calls rowLoaded.
        std::function<void (int row)> loadRow;
        // The lists' content or selection changed: update and repaint them.
        std::function<void()> listsChanged;
        // A scan result was handled (installed or not).
        std::function<void()> scanHandled;
    };

    static inline const juce::String bankChangedMessage { "The bank changed on disk; the list has been re-read." };

    explicit BankModel (const juce::File& bankRoot, Hooks hooks = {});
    ~BankModel();

    //==========================================================================
    // Visibility and the background scan
    // Shown: lists re-read, the loaded preset selected, a scan started. Hidden:
    // the search is cleared; a running scan goes on and its result is kept.
    void setVisible (bool shouldBeVisible);
    bool isVisible() const noexcept { return visible; }
    void setSavePanelVisible (bool isShown) noexcept { savePanelVisible = isShown; }

    // The overlay's every-1.5-s work: the favourites re-read in Favorites and
    // a scan start.
    void periodicTick();
    // A scan starts only while shown, with the SavePanel closed and no scan
    // running; it takes the installed index and the current generation.
    bool startScan();
    bool isScanRunning() const;
    void onScanResult (juce::int64 fingerprint, std::shared_ptr<const BankIndex> newIndex, int postedGeneration);

    const std::shared_ptr<const BankIndex>& getIndex() const noexcept { return index; }
    juce::int64 getLastFingerprint() const noexcept { return lastFingerprint; }

    //==========================================================================
    // Own changes on disk (recorded by every save, rename, move and delete)
    void noteOwnChange (const juce::File& file) { ownChanges.noteOwnChange (file); }
    void noteOwnFolderChange (const juce::File& folder) { ownChanges.noteOwnFolderChange (folder); }
    bool isSuppressed (const juce::File& file) const { return ownChanges.isSuppressed (file); }
    int getGeneration() const noexcept { return ownChanges.generation(); }

    //==========================================================================
    // Lists and views
    void rebuildView();
    // Favorites or Search re-listed on a later turn of the message loop,
    // the bank fingerprint taken anew (folder view: nothing).
    void rebuildViewLater();
    void showFolder (int folderIndex);
    void showFavourites();
    void clearSearch();
    bool showFolderOf (const juce::File& file);
    void selectLoadedPreset();
    juce::Array<juce::File> bankOrder() const;
    // The constructor's start in Favorites (the processor remembered it).
    void startInFavourites() noexcept { viewMode = favouritesView; }
    // The folder the next rebuild keeps shown (by path), whatever the view;
    // a move makes its destination the shown folder this way.
    void keepShownFolder (int folderIndex) noexcept
    {
        if (juce::isPositiveAndBelow (folderIndex, folders.size()))
            shownFolder = folderIndex;
    }

    // The folder-list row of the current view: 0 Favorites, 1 Search, then
    // the folders.
    int currentFolderRow() const noexcept;
    // One selected preset-list row, or -1.
    int getSelectedRow() const noexcept { return selectedRow; }
    void selectRow (int row);
    juce::File selectedFile() const;

    //==========================================================================
    // Search
    void setSearchText (const juce::String& text); // the box's every edit
    void setFavouritesOnly (bool starLit);         // the star button
    void runSearch();
    juce::String searchStatusText() const;
    const juce::String& getSearchText() const noexcept { return searchText; }
    const juce::String& getCountLabel() const noexcept { return countLabel; }
    int getMatchCount() const noexcept { return matchCount; }

    //==========================================================================
    // Loading and stepping
    // What a successful load of shownPresets[row] tells the model.
    void rowLoaded (int row);
    void updateNeighbours (int row);
    juce::String currentStepContext() const;
    void stepPreset (int delta);
    void stepInBank (int delta);

    //==========================================================================
    // The lists as they stand (read by the overlay)
    const juce::Array<juce::File>& getFolders() const noexcept { return folders; }
    const juce::Array<juce::File>& getShownPresets() const noexcept { return shownPresets; }
    int getShownFolder() const noexcept { return shownFolder; }
    ViewMode getViewMode() const noexcept { return viewMode; }
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    void reloadFavourites();
    bool hasBankItems() const noexcept { return bankHasItems; }

    juce::String loadedName { "INIT" };
    juce::String infoLine;
    juce::File previousNeighbour, nextNeighbour;
    juce::String stepContext;

    //==========================================================================
    // Test seams: the scan's preset reader and the destructor's wait.
    void setPresetReaderForTesting (PresetReader reader) { readerForTesting = std::move (reader); }
    void setStopLimitForTesting (int ms) noexcept { stopLimitMs = ms; }
    bool waitForScanToEndForTesting (int timeoutMs) const;

private:
    void setStatus (const juce::String& text);
    void listsChanged();
    juce::File loadedPresetFile() const;
    juce::File rootDefault() const;
    int lastRowOf (const juce::File& file) const;

    const juce::File root;
    Hooks hooks;

    std::shared_ptr<const BankIndex> index;
    juce::int64 lastFingerprint = 0;
    OwnChangeRecord ownChanges;

    bool visible = false;
    bool savePanelVisible = false;

    juce::Array<juce::File> folders;
    juce::Array<juce::File> shownPresets;
    int shownFolder = 0;
    ViewMode viewMode = folderView;
    juce::StringArray favourites;
    bool bankHasItems = false;
    int selectedRow = -1;

    juce::String searchText;
    bool favouritesOnly = false;
    int matchCount = 0;
    juce::String countLabel;

    const juce::Array<juce::File>* stepOrder = nullptr;

    PresetReader readerForTesting;
    int stopLimitMs = 4000;
    std::unique_ptr<BankScanThread> scanThread = std::make_unique<BankScanThread>();

    JUCE_DECLARE_WEAK_REFERENCEABLE (BankModel)
    JUCE_DECLARE_NON_COPYABLE (BankModel)
};
} // namespace q57
