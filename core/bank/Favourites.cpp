/*
 * Turns a preset file into its bank key, loads the whole list from the global settings, changes
 * that copy and writes it back. No list is kept between calls, so an edit starts from what the
 * settings hold at that moment. The bank code supplies the keys and the test for "this entry or
 * anything below it", which lets one move or delete of a folder reach the favourites inside it.
 * The editing calls clear their message first and fill it when a key cannot be made or a save
 * fails.
 */
#include "core/bank/Favourites.h"

#include "core/GlobalSettings.h"
#include "core/bank/PresetBank.h"

namespace q57::PresetStore
{
namespace
{
int indexIgnoringCase (const juce::StringArray& list, const juce::String& key)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].equalsIgnoreCase (key))
            return i;
    return -1;
}
} // namespace

juce::String favouritesNotStorableMessage()
{
    return "That preset cannot be starred: its name or its folder's name holds a character the favorites "
           "list cannot store (a line break or a backslash), or it is not inside the preset bank. "
           "Rename it to star it.";
}

juce::String favouritesNotSavedMessage()
{
    return "The favorites list could not be saved (the settings file is not writable, or the disk is full). "
           "Nothing was changed; the stars are as they were.";
}

// The first spelling met stays, so "Bass/A" before "bass/a" leaves "Bass/A" and the order of the
// rest is unchanged.
void dropCaseInsensitiveDuplicates (juce::StringArray& entries)
{
    juce::StringArray kept;
    for (auto& entry : entries)
        if (indexIgnoringCase (kept, entry) < 0)
            kept.add (entry);
    entries.swapWith (kept);
}

void loadFavourites (juce::StringArray& favourites)
{
    juce::String text;
    {
        auto settings = openGlobalSettings();
        text = settings->getValue (settingsKeys::favourites);
    }

    favourites.clear();
    // The list is split at line breaks, which is why relativeKey refuses names that hold one: such
    // a key would come back as two entries.
    favourites.addLines (text);
    favourites.removeEmptyStrings (true);
    dropCaseInsensitiveDuplicates (favourites);
}

juce::StringArray loadFavouritesList()
{
    juce::StringArray list;
    loadFavourites (list);
    return list;
}

bool saveFavourites (const juce::StringArray& favourites)
{
    auto settings = openGlobalSettings();
    settings->setValue (settingsKeys::favourites, favourites.joinIntoString ("\n"));
    return saveGlobalSettings (*settings);
}

bool isFavourite (const juce::File& preset)
{
    const auto key = relativeKey (preset);
    return key.isNotEmpty() && indexIgnoringCase (loadFavouritesList(), key) >= 0;
}

bool toggleFavourite (const juce::File& preset, juce::String& message)
{
    message.clear();

    const auto key = relativeKey (preset);
    if (key.isEmpty())
    {
        message = favouritesNotStorableMessage();
        return false;
    }

    auto list = loadFavouritesList();
    const int index = indexIgnoringCase (list, key);
    const bool wasFavourite = index >= 0;

    if (wasFavourite)
        list.remove (index);
    else
        list.add (key);

    // The new state is reported once the save has succeeded; otherwise the edited list is dropped
    // with this call and the old state is returned.
    if (saveFavourites (list))
        return ! wasFavourite;

    message = favouritesNotSavedMessage();
    return wasFavourite;
}

int favouritesOnMovedOrRenamed (const juce::File& oldFile, const juce::File& newFile, juce::String& message)
{
    message.clear();

    const auto from = relativeKey (oldFile);
    if (from.isEmpty())
        return 0;

    const auto to = relativeKey (newFile);

    // The new place has no key, so the stored entries stay as they are. Three favourites in a
    // folder moved out of the bank give -3.
    if (to.isEmpty())
    {
        int stranded = 0;
        for (auto& entry : loadFavouritesList())
            if (isKeyWithin (entry, from))
                ++stranded;
        return -stranded;
    }

    // Compared with letter case, so a rename from "bass" to "Bass" still rewrites the entries.
    if (to == from)
        return 0;

    auto list = loadFavouritesList();
    int rewritten = 0;

    for (auto& entry : list)
    {
        if (isKeyWithin (entry, from))
        {
            // Swaps the front part and keeps the rest: with "Bass" renamed to "Low",
            // "Bass/Deep/Sub" becomes "Low" + "/Deep/Sub".
            entry = to + entry.substring (from.length());
            ++rewritten;
        }
    }

    if (rewritten != 0)
    {
        // A rewritten key may now equal one already listed. The merge does not lower the returned
        // count.
        dropCaseInsensitiveDuplicates (list);
        if (! saveFavourites (list))
            message = favouritesNotSavedMessage();
    }

    return rewritten;
}

int favouritesOnDeleted (const juce::File& deleted, juce::String& message)
{
    message.clear();

    const auto key = relativeKey (deleted);
    if (key.isEmpty())
        return 0;

    auto list = loadFavouritesList();
    int removed = 0;

    // Backwards, so a removal does not shift entries still to be looked at.
    for (int i = list.size(); --i >= 0;)
    {
        if (isKeyWithin (list[i], key))
        {
            list.remove (i);
            ++removed;
        }
    }

    if (removed != 0 && ! saveFavourites (list))
        message = favouritesNotSavedMessage();

    return removed;
}

int pruneMissingFavourites (bool bankPresent)
{
    if (! bankPresent)
        return 0;

    auto list = loadFavouritesList();
    auto missingFile = [] (const juce::String& key) { return ! fileForKey (key).existsAsFile(); };

    int missing = 0;
    for (auto& entry : list)
        if (missingFile (entry))
            ++missing;

    if (missing == 0)
        return 0;

    // A single missing file is dropped even from a list of one. With two or more the share
    // decides: 2 of 5 are removed, 2 of 4 are kept.
    if (missing >= 2 && 2 * missing >= list.size())
        return 0;

    int removed = 0;
    for (int i = list.size(); --i >= 0;)
    {
        if (missingFile (list[i]))
        {
            list.remove (i);
            ++removed;
        }
    }

    return saveFavourites (list) ? removed : 0;
}

juce::Array<juce::File> existingFavouritesInStoredOrder()
{
    juce::Array<juce::File> result;
    // A malformed entry gives the empty File, which does not exist and so is left out.
    for (auto& key : loadFavouritesList())
        if (auto file = fileForKey (key); file.existsAsFile())
            result.add (file);
    return result;
}

juce::Array<juce::File> existingFavourites()
{
    auto result = existingFavouritesInStoredOrder();
    sortByPathComponents (result);
    return result;
}
} // namespace q57::PresetStore
