#pragma once

// Loop files on disk: the two WAV writers and the recent-loops list. The
// bytes are built by the loop-file unit beside the engine (engine/LoopFiles.h)
// and written atomically: a temporary file beside the target that replaces
// it in one rename, so a failed save never destroys an existing loop.

#include "engine/loopfiles/LoopSettings.h"

#include <juce_core/juce_core.h>

// A saved loop: samples at 32000 Hz, the settings tag, and (when exactCopy is
// not null) the memory-rate copy. The parent folder must exist. Empty text
// on success; "Loop saved, but its exact copy could not be written." leaves a
// playable tagged loop without the copy.
juce::String writeLoopWav (const juce::File& file, const float* samples, int numSamples,
                           const LoopSettings& settings, const float* exactCopy, int exactCount);

// A drag-out file; creates the parent folder when needed.
juce::String writeExportWav (const juce::File& file, const float* samples, int numSamples);

// The folder "Loops" beside the preset folder (<data home>/Veltrane/Q57
// Skelmar/Loops), where the loop dialogs start and drag-outs are written;
// nothing is created.
juce::File loopFolder();

// "Recent Loops.txt" in the per-user product folder (<config>/Veltrane/Q57 Skelmar).
juce::File recentLoopsFile();
// The paths of the list, newest first (entries are not checked for existence).
juce::StringArray readRecentLoops();
// Puts the file's full path first in the list.
void addRecentLoop (const juce::File& file);
