#pragma once

// SAVE and SAVE AS planning, and the one way bank files and folders are
// renamed or moved: without ever replacing anything.

#include <juce_core/juce_core.h>

namespace q57::PresetStore
{
struct SavePlan
{
    juce::File target;     // where the preset is after the save; empty when refused
    juce::File renameFrom; // SAVE under a new name: the loaded file, written then moved to target
    juce::String error;    // empty when the save may go ahead; else the sentence to show
};

// Decides only; writes and moves nothing. name is the name as typed;
// the file name uses it trimmed, as the validator checked it.
SavePlan planSave (const juce::File& loadedFile, juce::int64 loadedModificationTimeMs,
                   const juce::File& shownFolder, bool saveAs, const juce::String& name);

// True when from is now at to (same path: true). Never replaces a file or
// folder at to, also one that appears during the call.
bool moveFileNoReplace (const juce::File& from, const juce::File& to);
} // namespace q57::PresetStore
