/*
 * Keeps the browser's lists, selection and search in step with the bank on disk and works out
 * which preset a step loads. The three views fill the same shownPresets list and drop the
 * selection, so code that wants it kept remembers the file and looks up its new row. A background
 * scan starts from the installed index and posts its result to onScanResult, which installs a new
 * index and compares fingerprints. Stepping only chooses a row; the loadRow hook loads it, and
 * rowLoaded then records the name, selection and neighbours.
 */
#include "browser/model/BankModel.h"

#include "browser/model/BankLists.h"
#include "browser/model/BankSearch.h"
#include "core/Vocabulary.h"
#include "core/bank/Favourites.h"
#include "core/bank/PresetBank.h"
#include "core/bank/PresetNames.h"
#include "core/bank/SearchFolding.h"

namespace q57
{
namespace ps = PresetStore;

BankModel::BankModel (const juce::File& bankRoot, Hooks h)
    : root (bankRoot),
      hooks (std::move (h))
{}

BankModel::~BankModel()
{
    // Never killed: a scan blocked in a read past the limit is handed to the
    // reaper, and its result (if any) finds no model through the weak
    // reference.
    stopScanThread (std::move (scanThread), stopLimitMs);
}

void BankModel::setStatus (const juce::String& text)
{
    if (hooks.setStatus)
        hooks.setStatus (text);
}

void BankModel::listsChanged()
{
    if (hooks.listsChanged)
        hooks.listsChanged();
}

juce::File BankModel::loadedPresetFile() const
{
    return hooks.loadedPresetFile ? hooks.loadedPresetFile() : juce::File();
}

juce::File BankModel::rootDefault() const
{
    return juce::File (root.getFullPathName() + "/Default" + kPresetExtension);
}

//==============================================================================
void BankModel::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == visible)
        return;

    // Set before the branch because startScan refuses while visible is false.
    visible = shouldBeVisible;

    if (visible)
    {
        // The rebuild comes first: selecting the loaded preset looks it up in the folders and rows
        // that this call fills.
        rebuildView();
        selectLoadedPreset();
        startScan();
    }
    else
    {
        // Cleared because a panel flag left set would keep startScan and periodicTick idle at the
        // next showing.
        savePanelVisible = false;
        clearSearch();
    }
}

void BankModel::periodicTick()
{
    if (! visible || savePanelVisible)
        return;

    if (viewMode == favouritesView)
    {
        const auto previous = favourites;
        favourites = ps::loadFavouritesList();
        if (favourites != previous)
        {
            const auto remembered = selectedFile();
            showFavourites();
            // Showing the list drops the selection, so it is found again by file. If that star has
            // gone, indexOf gives -1 and no row is selected.
            if (remembered != juce::File())
                selectRow (shownPresets.indexOf (remembered));
            listsChanged();
        }
    }

    startScan();
}

bool BankModel::isScanRunning() const
{
    return scanThread != nullptr && scanThread->isThreadRunning();
}

bool BankModel::startScan()
{
    if (! visible || savePanelVisible || scanThread == nullptr || scanThread->isThreadRunning())
        return false;

    // Made here, on the message thread, before the thread starts; the scan
    // thread only copies it into the posted call.
    juce::WeakReference<BankModel> self (this);

    BankScanThread::Job job;
    job.root = root;
    job.previousIndex = index;
    // Travels with the result and comes back to clearIfCurrent, so the record can compare it with
    // the generation at that later time.
    job.generation = ownChanges.generation();
    job.reader = readerForTesting;
    job.deliver = [self] (juce::int64 fingerprint, std::shared_ptr<const BankIndex> result, int generation) {
        // The weak reference is resolved inside the posted call, on the message thread, so a model
        // deleted in the meantime is skipped. The lambda is mutable so that the result can be
        // moved out of it.
        juce::MessageManager::callAsync ([self, fingerprint, result = std::move (result), generation]() mutable {
            if (auto* model = self.get())
                model->onScanResult (fingerprint, std::move (result), generation);
        });
    };

    return scanThread->startScan (std::move (job));
}

bool BankModel::waitForScanToEndForTesting (int timeoutMs) const
{
    return scanThread == nullptr || scanThread->waitForThreadToExit (timeoutMs);
}

void BankModel::onScanResult (juce::int64 fingerprint, std::shared_ptr<const BankIndex> newIndex, int postedGeneration)
{
    // A null index means the result carries only a fingerprint; the comparison further down still
    // runs.
    if (newIndex != nullptr)
    {
        index = std::move (newIndex);
        ownChanges.clearIfCurrent (postedGeneration);

        // The new index is kept for the next showing, but lastFingerprint is left alone: the
        // rebuild done on showing takes a fresh one.
        if (! visible)
        {
            if (hooks.scanHandled)
                hooks.scanHandled();
            return;
        }

        // Search rows come from the index and must be computed again with the new one. The other
        // two views do not read the index.
        if (viewMode == searchView && ! savePanelVisible)
        {
            const auto remembered = selectedFile();
            runSearch();
            if (remembered != juce::File())
                selectRow (shownPresets.indexOf (remembered));
            listsChanged();
        }
    }

    // With 10 remembered and 12 delivered, the view is rebuilt and the change reported; an equal
    // value does nothing. While the save panel is open the remembered value stays, so a later scan
    // can still find the difference.
    if (visible && fingerprint != lastFingerprint && ! savePanelVisible)
    {
        lastFingerprint = fingerprint;
        rebuildView();
        setStatus (bankChangedMessage);
    }

    if (hooks.scanHandled)
        hooks.scanHandled();
}

//==============================================================================
int BankModel::currentFolderRow() const noexcept
{
    switch (viewMode)
    {
        case favouritesView:
            return 0;
        case searchView:
            return 1;
        case folderView:
            break;
    }
    // Rows 0 and 1 belong to Favorites and Search, so the root, folder 0, is row 2.
    return shownFolder + 2;
}

void BankModel::selectRow (int row)
{
    // An out-of-range row becomes -1, so callers can pass the result of a failed indexOf straight
    // in.
    selectedRow = juce::isPositiveAndBelow (row, shownPresets.size()) ? row : -1;
}

juce::File BankModel::selectedFile() const
{
    return juce::isPositiveAndBelow (selectedRow, shownPresets.size()) ? shownPresets[selectedRow] : juce::File();
}

void BankModel::reloadFavourites()
{
    favourites = ps::loadFavouritesList();
}

void BankModel::rebuildView()
{
    // Folder and preset are remembered as files, not positions, because both lists are cleared
    // below and positions can shift when the disk has changed.
    const auto rememberedFolder = juce::isPositiveAndBelow (shownFolder, folders.size()) ? folders[shownFolder] : juce::File();
    const auto rememberedPreset = selectedFile();

    folders.clear();
    shownPresets.clear();
    selectedRow = -1;

    if (! root.exists())
        root.createDirectory();

    folders = listBankFolders (root);

    shownFolder = 0;
    // A remembered folder that is gone gives -1, which jmax turns into 0, the root.
    if (rememberedFolder != juce::File())
        shownFolder = juce::jmax (0, folders.indexOf (rememberedFolder));

    // Worked out before the pruning, which takes it as its argument. The favourites are loaded
    // after the pruning so that the model's copy is not older than the stored list.
    bankHasItems = root.isDirectory()
                   && root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") > 0;

    ps::pruneMissingFavourites (bankHasItems);
    favourites = ps::loadFavouritesList();

    switch (viewMode)
    {
        case favouritesView:
            showFavourites();
            break;
        case searchView:
            runSearch();
            break;
        case folderView:
            showFolder (shownFolder);
            break;
    }

    if (rememberedPreset != juce::File())
        selectRow (shownPresets.indexOf (rememberedPreset));

    // Taken after the root may have been created and the lists read, so the next scan is compared
    // with the state shown now. This also replaces the value onScanResult stored just before
    // calling here.
    lastFingerprint = bankFingerprint (root);
    listsChanged();
}

void BankModel::rebuildViewLater()
{
    juce::WeakReference<BankModel> self (this);
    juce::MessageManager::callAsync ([self] {
        auto* model = self.get();
        // The view is checked when the call runs, not when it was posted, since the user may have
        // switched in between.
        if (model == nullptr || model->viewMode == folderView)
            return;

        if (model->viewMode == favouritesView)
            model->showFavourites();
        else
            model->runSearch();
        // The view is re-read: an edit that led here (a tag or description
        // rewritten) is no outside change for the next scan to report.
        model->lastFingerprint = bankFingerprint (model->root);
        model->listsChanged();
    });
}

void BankModel::showFolder (int folderIndex)
{
    // A bad index returns before anything is changed, so the current view and its rows stay.
    if (! juce::isPositiveAndBelow (folderIndex, folders.size()))
        return;

    // Favorites and Search leave this index alone, which lets clearSearch return to the folder
    // shown before.
    shownFolder = folderIndex;
    viewMode = folderView;
    shownPresets = listFolderPresets (folders[folderIndex]);
    selectedRow = -1;
    infoLine.clear();
    listsChanged();
}

void BankModel::showFavourites()
{
    viewMode = favouritesView;
    // The stored order, unsorted: the list reads as the user starred it.
    shownPresets = ps::existingFavouritesInStoredOrder();
    // A star left on the temporary file of an interrupted save shows no row.
    shownPresets.removeIf ([] (const juce::File& f) { return ps::isTempName (f.getFileNameWithoutExtension()); });
    selectedRow = -1;
    infoLine.clear();
    listsChanged();
}

void BankModel::clearSearch()
{
    searchText.clear();
    matchCount = 0;
    countLabel.clear();

    if (viewMode == searchView)
    {
        // Set here as well because showFolder returns early when the index is not valid, for
        // example before the first rebuild has filled the folders; the view would then stay in
        // Search.
        viewMode = folderView;
        showFolder (shownFolder);
    }
    listsChanged();
}

bool BankModel::showFolderOf (const juce::File& file)
{
    // Only the direct parent counts, and it must be a listed folder. A file from elsewhere gives
    // false and changes nothing.
    const int i = folders.indexOf (file.getParentDirectory());
    if (i < 0)
        return false;

    // A folder already on show is not read again, which also keeps its selection.
    if (i != shownFolder || viewMode != folderView)
        showFolder (i);
    return true;
}

void BankModel::selectLoadedPreset()
{
    const auto loaded = loadedPresetFile();
    if (loaded == juce::File() || ! loaded.existsAsFile())
        return;

    // Favorites and Search are not left for the loaded preset; it is selected there only if it has
    // a row.
    if (viewMode == folderView)
        showFolderOf (loaded);

    const int row = shownPresets.indexOf (loaded);
    if (row < 0)
        return;

    selectRow (row);
    updateNeighbours (row);
    listsChanged();
}

juce::Array<juce::File> BankModel::bankOrder() const
{
    return q57::bankOrder (folders);
}

//==============================================================================
void BankModel::setSearchText (const juce::String& text)
{
    searchText = text;
    runSearch();
}

void BankModel::setFavouritesOnly (bool starLit)
{
    favouritesOnly = starLit;
    // Outside Search the flag is only stored, and the next runSearch picks it up.
    if (viewMode == searchView)
        runSearch();
}

void BankModel::runSearch()
{
    SearchQuery query;
    query.words = ps::searchWords (searchText);

    // Text that yields no words ends the search: clearSearch empties the stored text too and goes
    // back to the folder if Search was shown.
    if (query.words.isEmpty())
    {
        clearSearch();
        return;
    }

    viewMode = searchView;
    query.favouritesOnly = favouritesOnly;
    query.favourites = favourites;
    query.isSuppressed = [this] (const juce::File& f) { return ownChanges.isSuppressed (f); };

    // The pointer is null until a first scan result has been installed.
    auto result = searchIndex (index.get(), query);
    shownPresets = std::move (result.files);
    matchCount = result.matchCount;
    countLabel = countLabelText (shownPresets.size(), matchCount);
    selectedRow = -1;
    infoLine.clear();
    listsChanged();
}

juce::String BankModel::searchStatusText() const
{
    SearchStatus status;
    status.searchShown = viewMode == searchView;
    status.index = index.get();
    status.matchCount = matchCount;
    status.searchText = searchText;
    status.favouritesOnly = favouritesOnly;
    return q57::searchStatusText (status);
}

//==============================================================================
juce::String BankModel::currentStepContext() const
{
    // The text names the list that the remembered neighbours belong to, so a step does not use
    // neighbours from another view or another search: "?bas" and "?bass" differ. All folders share
    // "walk" because folder steps run through the whole bank.
    switch (viewMode)
    {
        case favouritesView:
            return "*";
        case searchView:
            return "?" + searchText;
        case folderView:
            break;
    }
    return "walk";
}

void BankModel::rowLoaded (int row)
{
    if (! juce::isPositiveAndBelow (row, shownPresets.size()))
        return;

    // Kept so that stepping can find the place by name when the loaded file is not in the list.
    loadedName = shownPresets[row].getFileNameWithoutExtension();
    selectRow (row);
    updateNeighbours (row);
    listsChanged();
}

void BankModel::updateNeighbours (int row)
{
    const int count = shownPresets.size();
    if (! juce::isPositiveAndBelow (row, count))
    {
        previousNeighbour = nextNeighbour = juce::File();
        stepContext.clear();
        return;
    }

    if (viewMode == folderView)
    {
        // During a step in the bank stepOrder points to the order already read, which saves
        // reading every folder a second time.
        const auto order = stepOrder != nullptr ? *stepOrder : bankOrder();
        const int k = order.indexOf (shownPresets[row]);
        if (k >= 0)
        {
            const int n = order.size();
            // Adding n before the modulo keeps the value from going negative: with n = 5 and k = 0
            // the previous is (0 + 4) % 5 = 4 and the next is 1.
            previousNeighbour = order[(k + n - 1) % n];
            nextNeighbour = order[(k + 1) % n];
            stepContext = currentStepContext();
            return;
        }
    }

    // Reached in Favorites and Search, and in a folder when the bank order lacks the row's file.
    // The neighbours then come from the shown rows, wrapping at both ends.
    previousNeighbour = shownPresets[(count + row - 1) % count];
    nextNeighbour = shownPresets[(row + 1) % count];
    stepContext = currentStepContext();
}

int BankModel::lastRowOf (const juce::File& file) const
{
    // Searches from the end, so the last of several equal rows wins, where indexOf would give the
    // first.
    if (file != juce::File())
        for (int i = shownPresets.size(); --i >= 0;)
            if (shownPresets.getReference (i) == file)
                return i;
    return -1;
}

namespace
{
juce::String sanitisedStem (const juce::File& file)
{
    return ps::sanitiseText (file.getFileNameWithoutExtension());
}

// The target of a step from the remembered neighbours p and q (-1: absent)
// in a list of n, or from the ends when neither is known.
int targetFromNeighbours (bool forwards, int p, int q, int n)
{
    // With neither neighbour known this gives p + 1 = 0 forwards and n - 1 backwards. The result
    // can be n or -1, when p is the last row or q the first, so callers pass it through wrapped.
    if (forwards)
        return q >= 0 ? q : p + 1;
    if (p >= 0)
        return p;
    return q >= 0 ? q - 1 : n - 1;
}

int wrapped (int target, int n)
{
    // Any overshoot lands on the opposite end, not on a remainder: with n = 5, both 5 and 7 give
    // 0, and -1 gives 4.
    if (target < 0)
        return n - 1;
    return target >= n ? 0 : target;
}
} // namespace

void BankModel::stepPreset (int delta)
{
    const bool forwards = delta > 0;

    if (! visible)
    {
        // While hidden, periodicTick does not refresh the lists, so they are read anew before a
        // target is chosen.
        rebuildView();
        if (viewMode == folderView)
        {
            const auto loaded = loadedPresetFile();
            if (loaded != juce::File() && loaded.existsAsFile() && ! shownPresets.contains (loaded))
                showFolderOf (loaded);
        }
    }

    if (viewMode == folderView)
    {
        stepInBank (delta);
        return;
    }

    const int n = shownPresets.size();
    if (n == 0)
    {
        setStatus (juce::String (viewMode == favouritesView ? "Favorites" : "Search") + " is empty. Pick a folder.");
        return;
    }

    int cur = lastRowOf (loadedPresetFile());
    if (cur < 0)
    {
        // Without a matching path the loaded name decides. Both sides go through sanitiseText, so
        // they compare in the same form, and again the last match wins.
        const auto key = ps::sanitiseText (loadedName);
        if (key.isNotEmpty())
            for (int i = n; --i >= 0;)
                if (sanitisedStem (shownPresets[i]) == key)
                {
                    cur = i;
                    break;
                }
    }

    // The current row decides if it is known. Otherwise neighbours remembered in the same context
    // do: if the file between them has left the list and they now stand at rows 2 and 3, forwards
    // gives 3 and backwards 2. Failing both, the step starts at an end.
    int target;
    if (cur >= 0)
    {
        // Recorded before the load, so the place is still known if the load does not succeed or
        // the file later leaves the list.
        updateNeighbours (cur);
        target = cur + delta;
    }
    else if (stepContext.isNotEmpty() && stepContext == currentStepContext())
        target = targetFromNeighbours (forwards, lastRowOf (previousNeighbour), lastRowOf (nextNeighbour), n);
    else
        target = forwards ? 0 : n - 1;

    if (hooks.loadRow)
        hooks.loadRow (wrapped (target, n));
}

void BankModel::stepInBank (int delta)
{
    const bool forwards = delta > 0;
    const auto order = bankOrder();
    const int n = order.size();

    if (n == 0)
    {
        setStatus ("The bank has no presets.");
        return;
    }
    if (n == 1)
    {
        setStatus (order[0] == rootDefault() ? "Only the Default is in the bank." : "No other preset in the bank.");
        return;
    }

    const auto loaded = loadedPresetFile();
    int cur = loaded != juce::File() ? order.indexOf (loaded) : -1;

    if (cur < 0)
    {
        const auto key = ps::sanitiseText (loadedName);
        if (key.isNotEmpty())
        {
            auto firstWhere = [&] (auto&& predicate) {
                for (int i = 0; i < n; ++i)
                    if (sanitisedStem (order[i]) == key && predicate (order[i]))
                        return i;
                return -1;
            };

            // A known file missing from the order is matched by name only within its own folder,
            // since the same name elsewhere is another preset. With no file, a match in the shown
            // rows is preferred to the first one in the bank.
            if (loaded != juce::File())
                cur = firstWhere ([&] (const juce::File& f) { return f.getParentDirectory() == loaded.getParentDirectory(); });
            else
            {
                cur = firstWhere ([&] (const juce::File& f) { return shownPresets.contains (f); });
                if (cur < 0)
                    cur = firstWhere ([] (const juce::File&) { return true; });
            }
        }
    }

    int target;
    if (cur >= 0)
        target = cur + delta;
    else if (stepContext.isNotEmpty() && stepContext == currentStepContext())
    {
        const int p = previousNeighbour == juce::File() ? -1 : order.indexOf (previousNeighbour);
        const int q = nextNeighbour == juce::File() ? -1 : order.indexOf (nextNeighbour);
        target = targetFromNeighbours (forwards, p, q, n);
    }
    else
        target = forwards ? 0 : n - 1;

    const auto file = order[wrapped (target, n)];
    // The hook takes a row of shownPresets, not a position in the order, so the target's folder
    // has to be shown first.
    if (! showFolderOf (file))
        return;

    const int row = shownPresets.indexOf (file);
    // Showing a folder reads it again, so the file may have vanished since the order was taken.
    if (row < 0 || ! hooks.loadRow)
        return;

    const auto* previousOrder = stepOrder;
    // Lets the updateNeighbours call made by a successful load reuse this order. The pointer
    // refers to a local array, so it must be put back before returning; restoring the earlier
    // value instead of null keeps a nested step correct.
    stepOrder = &order;
    hooks.loadRow (row);
    stepOrder = previousOrder;
}
} // namespace q57
