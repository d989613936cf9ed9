#pragma once

// The preset bank on disk: where its root lives, its one-time creation and
// seeding, bank keys (a file's path relative to the root with "/" between
// components) and the small file-system tests the bank's users share.

#include <juce_core/juce_core.h>

#include <functional>

namespace q57::PresetStore
{
// <data home>/Veltrane/Q57 Skelmar/Presets; nothing is created.
juce::File presetFolderPath();

// The bank root, created and seeded by the first call in the process and
// the same value for every later call (thread-safe).
juce::File presetRoot();

// "Default.Q57Preset" in the bank root.
juce::File defaultPresetFile();

// The same three folders below /usr/local/share, then below /usr/share.
juce::Array<juce::File> systemSeedFolders();

// Creates root when missing and, only then, copies every preset below the
// first seed folder that is a folder (and not root itself) into it, keeping
// sub-folders and never overwriting. Returns the number of files copied.
// presetRoot runs this once with systemSeedFolders().
int prepareBankRoot (const juce::File& root, const juce::Array<juce::File>& seedFolders);

// Bank key of a file below the root, or empty (outside the bank, the root
// itself, or a path a key cannot hold).
juce::String relativeKey (const juce::File& file);

// The file a key names below the root; the empty File for an empty or
// malformed key and for any key that would lead outside the bank.
juce::File fileForKey (const juce::String& key);

// True when key is a well-formed bank key (see fileForKey).
bool isWellFormedKey (const juce::String& key);

// key equals folderKey or lies below it; letter case ignored.
bool isKeyWithin (const juce::String& key, const juce::String& folderKey);

// The order of the bank's lists: full paths split at "/", compared
// component by component in natural order with letter case ignored; a path
// that is the start of another comes first (a folder before its contents).
bool precedesInPathOrder (const juce::StringArray& pathComponents, const juce::StringArray& otherPathComponents);
void sortByPathComponents (juce::Array<juce::File>& files);

// Creates the folder with every missing folder above it.
juce::Result ensureFolderInBank (const juce::File& folder);

// Files (not folders) below folder, recursively, hidden entries skipped,
// symbolic links followed but every folder entered once (no link cycles).
void countFolderContents (const juce::File& folder, int& presets, int& others);

// Every regular "*.Q57Preset" file below folder, walked as above.
juce::Array<juce::File> findPresetFilesBelow (const juce::File& folder);

// Calls visit (file, isRegularFile) for every non-folder entry below folder,
// walked as above.
void forEachFileBelow (const juce::File& folder,
                       const std::function<void (const juce::File&, bool isRegularFile)>& visit);

// A name (without extension) of the kind writeFileAtomically gives its
// temporary files: "_temp" (not at the start) + 1 to 8 lower-case hex digits.
bool isTempName (const juce::String& nameWithoutExtension);

// The name as the parent folder's entry writes it: the exact name when
// present, else the last entry equal ignoring case, else empty.
juce::String onDiskFileName (const juce::File& file);

// Modification time in ms since 1970, whole seconds; 0 for a missing file.
juce::int64 modificationTimeMs (const juce::File& file);

// The loaded preset changed behind our back (see the implementation).
bool changedOnDisk (const juce::File& file, juce::int64 recordedModificationTimeMs);

// The sentence shown when the loaded preset's file has gone.
juce::String loadedFileGoneMessage (const juce::File& loadedFile);
} // namespace q57::PresetStore
