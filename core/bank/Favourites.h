#pragma once

// The starred presets: one list per user, shared by every instance, kept as
// bank keys joined by line feeds under "favourites" in the global settings.
// Every call loads the list afresh and saves a change before it returns.
// Keys are compared ignoring letter case. Message thread.

#include <juce_core/juce_core.h>

namespace q57::PresetStore
{
juce::String favouritesNotStorableMessage();
juce::String favouritesNotSavedMessage();

void loadFavourites (juce::StringArray& favourites);
juce::StringArray loadFavouritesList();
bool saveFavourites (const juce::StringArray& favourites);

bool isFavourite (const juce::File& preset);
// The new state; on a failed save the old state and the not-saved text.
bool toggleFavourite (const juce::File& preset, juce::String& message);

// Favourites at or below oldFile follow it to newFile. The number
// rewritten, or minus the number that could not follow (new place not
// storable as a key).
int favouritesOnMovedOrRenamed (const juce::File& oldFile, const juce::File& newFile, juce::String& message);
// Removes the favourites at or below the deleted file or folder.
int favouritesOnDeleted (const juce::File& deleted, juce::String& message);
// Removes favourites whose files are gone, unless half or more are gone at
// once (then the bank is more likely unreachable than emptied).
int pruneMissingFavourites (bool bankPresent);

// The favourite files that exist, in natural path order ignoring case.
juce::Array<juce::File> existingFavourites();
// The same files in the order the list stores them (the Favorites view).
juce::Array<juce::File> existingFavouritesInStoredOrder();

// Keeps the first of entries equal ignoring letter case.
void dropCaseInsensitiveDuplicates (juce::StringArray& entries);
} // namespace q57::PresetStore
