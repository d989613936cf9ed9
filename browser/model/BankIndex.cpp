/*
 * Builds an index of the presets below a root folder, together with a sum over item paths and
 * times that serves as the tree's fingerprint. scanBank walks the tree depth first, reads presets
 * while the budget lasts, reuses unchanged entries of a previous index, then sorts and lastly maps
 * paths to positions. bankFingerprint runs the same walk without an index, so on an unchanged tree
 * both arrive at the same sum. A thread that is asked to exit stops the walk between items.
 */
#include "browser/model/BankIndex.h"

#include "browser/model/BankDirectory.h"

#include "core/Vocabulary.h"
#include "core/bank/PresetStore.h"

#include <algorithm>

namespace q57
{
namespace
{
namespace ps = PresetStore;

// Temporary names get no entry here, but walk has already counted them in the sum.
bool isIndexedPreset (const DirectoryItem& item)
{
    // Regular files only: a pipe or device with a preset's name would block
    // or never end when opened.
    if (! item.isRegular || ! item.name.endsWithIgnoreCase (kPresetExtension))
        return false;

    const auto stem = item.name.dropLastCharacters (kPresetExtension.length());
    return ! ps::isTempName (stem);
}

bool shouldExit (juce::Thread* thread)
{
    return thread != nullptr && thread->threadShouldExit();
}

// Plain sums wrap; signed overflow would be undefined.
juce::int64 wrappingAdd (juce::int64 a, juce::int64 b)
{
    return (juce::int64) ((juce::uint64) a + (juce::uint64) b);
}

// One walk over a tree. The budget is a reference, so all folders share it and the caller sees
// what is left.
struct Walk
{
    juce::Thread* thread;
    BankIndex* newIndex;
    const BankIndex* previousIndex;
    int& budget;
    const PresetReader& reader;

    // False when the walk was asked to stop (the sum is then meaningless).
    bool walk (const juce::String& dirPath, const juce::String& folderKey, juce::int64& sum)
    {
        for (auto& item : visibleItems (dirPath))
        {
            if (shouldExit (thread))
                return false;

            // Every visible item counts, not just presets. Addition does not depend on order, so
            // the file system may list a folder differently without changing the sum.
            sum = wrappingAdd (sum, wrappingAdd (item.path.hashCode64(), item.modTimeMs));

            if (item.isFolder)
            {
                juce::int64 below = 0;
                // Keys grow from the root's empty one: "Bass", then "Bass/Deep". Links are not
                // listed, so they cannot lead this recursion in a circle.
                if (! walk (item.path, folderKey.isEmpty() ? item.name : folderKey + "/" + item.name, below))
                    return false;
                sum = wrappingAdd (sum, below);
                continue;
            }

            if (newIndex != nullptr && isIndexedPreset (item) && ! addEntry (item, folderKey))
                return false;
        }
        return true;
    }

    bool addEntry (const DirectoryItem& item, const juce::String& folderKey)
    {
        if (previousIndex != nullptr)
        {
            if (auto found = previousIndex->pathIndex.find (item.path); found != previousIndex->pathIndex.end())
            {
                const auto& old = previousIndex->entries[(size_t) found->second];
                // Only an entry that was really read is reused, so one skipped for lack of budget
                // gets another try. A preset that failed to read is reused too and is not opened
                // again until its times or size change. Reuse costs no budget.
                if (old.read == 1 && old.modTime == item.modTimeMs && old.modTimeNs == item.modTimeNs
                    && old.size == item.size)
                {
                    newIndex->entries.push_back (old);
                    return true;
                }
            }
        }

        BankEntry entry;
        entry.file = juce::File (item.path);
        entry.modTime = item.modTimeMs;
        entry.modTimeNs = item.modTimeNs;
        entry.size = item.size;

        const auto stem = item.name.dropLastCharacters (kPresetExtension.length());
        auto text = stem + " " + folderKey;

        // Without budget the preset is still indexed, searchable by name and folder only. With a
        // budget of 2 and five new presets, two are read and unreadCount becomes 3.
        if (budget <= 0)
        {
            ++newIndex->unreadCount;
        }
        else
        {
            if (shouldExit (thread))
                return false;
            // Spent before the read, so a failed read costs as much as a good one.
            --budget;

            PresetSnapshot snapshot;
            const bool ok = reader ? reader (entry.file, snapshot) : ps::readPresetFile (entry.file, snapshot);
            entry.read = 1;
            entry.readable = ok ? 1 : 0;
            if (ok)
            {
                entry.note = snapshot.note;
                entry.tags = snapshot.tags;
                for (auto& tag : entry.tags)
                    entry.foldedTags.add (ps::foldForSearch (tag));
            }
            text << " " << entry.note << " " << entry.tags.joinIntoString (" ");
        }

        entry.searchText = ps::foldForSearch (text);
        newIndex->entries.push_back (std::move (entry));
        return true;
    }
};

// Natural order of the full paths, letter case ignored. Every path begins
// with the root's path and "/", and the comparison carries no state over an
// equal run that ends in "/", so comparing from that "/" on gives the same
// order at a fraction of the cost. stable_sort stays in bounds even where
// the natural comparison is not a strict order.
void sortEntries (const juce::File& root, std::vector<BankEntry>& entries)
{
    auto rootPath = root.getFullPathName();
    // For "/home/bank" skip is 10 and a key reads "/Bass/x"; for the root "/" it is 0, which keeps
    // the leading "/" there too.
    const int skip = juce::jmax (0, rootPath.endsWithChar ('/') ? rootPath.length() - 1 : rootPath.length());

    std::vector<std::pair<juce::String, size_t>> keys;
    keys.reserve (entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back (entries[i].file.getFullPathName().substring (skip), i);

    std::stable_sort (keys.begin(), keys.end(), [] (const auto& a, const auto& b) {
        return a.first.compareNatural (b.first, false) < 0;
    });

    std::vector<BankEntry> sorted;
    sorted.reserve (entries.size());
    // Each index occurs once in keys, so no entry is moved from twice.
    for (auto& key : keys)
        sorted.push_back (std::move (entries[key.second]));
    entries.swap (sorted);
}

juce::String folderKeyOf (const juce::File& root, const juce::File& dir)
{
    return dir == root ? juce::String() : dir.getRelativePathFrom (root);
}
} // namespace

// The pointer goes into entries and holds only until that vector changes.
const BankEntry* BankIndex::find (const juce::File& file) const
{
    const auto found = pathIndex.find (file.getFullPathName());
    return found == pathIndex.end() ? nullptr : &entries[(size_t) found->second];
}

juce::int64 walkBank (const juce::File& root, const juce::File& dir, juce::Thread* thread, BankIndex* newIndex,
                      const BankIndex* previousIndex, int& budget, const PresetReader& reader)
{
    Walk walk { thread, newIndex, previousIndex, budget, reader };
    juce::int64 sum = 0;
    // 0 also stands for a stopped walk, and an empty folder gives 0 as well, so a caller has to
    // ask the thread which it was.
    return walk.walk (dir.getFullPathName(), folderKeyOf (root, dir), sum) ? sum : 0;
}

bool scanBank (const juce::File& root, juce::Thread* thread, BankIndex& index, const BankIndex* previousIndex,
               int budget, const PresetReader& reader)
{
    if (! root.isDirectory())
        return false;

    // This empties index before the walk, so previousIndex must not point to the same object.
    // After a stop, index is left partly filled, unsorted and without its path map.
    index = BankIndex();
    index.fingerprint = walkBank (root, root, thread, &index, previousIndex, budget, reader);

    if (shouldExit (thread))
        return false;

    sortEntries (root, index.entries);

    // Positions are final only after the sort, so the map has to be filled last.
    index.pathIndex.reserve (index.entries.size());
    for (size_t i = 0; i < index.entries.size(); ++i)
        index.pathIndex[index.entries[i].file.getFullPathName()] = (int) i;

    return true;
}

juce::int64 bankFingerprint (const juce::File& root, juce::Thread* thread)
{
    if (! root.isDirectory())
        return 0;

    // The walk needs a variable to refer to, but never reads it when there is no index to fill.
    int noBudget = 0;
    return walkBank (root, root, thread, nullptr, nullptr, noBudget);
}
} // namespace q57
