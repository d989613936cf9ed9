#pragma once

// The in-memory index of the preset bank: one entry per preset file with
// the folded text search looks at, built by a walk of the bank folder that
// also sums the bank's fingerprint. An index is filled only by the scan that
// creates it and is shared read-only (std::shared_ptr) once handed out.
//
// What the walk sees: the items of each folder that are neither symbolic
// links nor named with a leading "." (links are never followed, so no link
// cycle and nothing outside the bank is reached). Preset files are regular
// files with the ".Q57Preset" extension whose name is not a temporary name.
// The walk only reads: it never creates, changes or removes anything.

#include "core/PresetSnapshot.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace q57
{
struct BankEntry
{
    juce::File file;
    // Modification time in ms since 1970, whole seconds (as JUCE gives it).
    juce::int64 modTime = 0;
    // foldForSearch of: name, folder and, once read, description and tags.
    juce::String searchText;
    juce::String note;
    juce::StringArray tags;
    juce::StringArray foldedTags;
    std::uint8_t read = 0;
    std::uint8_t readable = 0;

    // The file's exact modification time (ns since 1970) and size when it
    // was examined. Reuse compares them too: a file rewritten within the
    // same second keeps its whole-second time but rarely its nanoseconds.
    juce::int64 modTimeNs = 0;
    juce::int64 size = -1;
};

struct BankIndex
{
    std::vector<BankEntry> entries;
    // Full path name -> position in entries; exact, case-sensitive.
    std::unordered_map<juce::String, int> pathIndex;
    int unreadCount = 0;
    juce::int64 fingerprint = 0;

    // The entry of a file, or nullptr.
    const BankEntry* find (const juce::File& file) const;
};

// How a scan reads one preset file (readPresetFile; tests put a seam here).
using PresetReader = std::function<bool (const juce::File&, PresetSnapshot&)>;

// The walk of dir below root: returns dir's fingerprint and, with newIndex,
// appends its preset entries (reusing unchanged read entries of
// previousIndex, reading at most budget files). With a thread, returns 0 as
// soon as the thread is asked to exit. reader null: readPresetFile.
juce::int64 walkBank (const juce::File& root, const juce::File& dir, juce::Thread* thread, BankIndex* newIndex,
                      const BankIndex* previousIndex, int& budget, const PresetReader& reader = {});

// Fills index completely from a walk of root and sorts its entries (full
// paths in natural order, letter case ignored). False, index untouched,
// when root is not a folder; false when the thread was asked to exit.
bool scanBank (const juce::File& root, juce::Thread* thread, BankIndex& index, const BankIndex* previousIndex,
               int budget, const PresetReader& reader = {});

// The fingerprint of the bank below root without building an index (no
// file is opened); 0 when root is not a folder.
juce::int64 bankFingerprint (const juce::File& root, juce::Thread* thread = nullptr);

// At most this many preset files are read per scan.
constexpr int kScanReadBudget = 2000;
} // namespace q57
