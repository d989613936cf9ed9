#pragma once

// The per-user options file shared by every instance in every host:
// <config>/Veltrane/Q57 Skelmar/Settings/Q57 Skelmar_Globals.settings.
// Every access opens the file anew; every writer saves at once.

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace q57
{
namespace settingsKeys
{
inline const juce::String labelsOn { "labels_on" };
inline const juce::String tooltipOn { "tooltip_on" };
inline const juce::String favourites { "favourites" };
inline const juce::String bypassKeepRunning { "bypass_keep_running" };
} // namespace settingsKeys

juce::PropertiesFile::Options globalSettingsOptions();
std::unique_ptr<juce::PropertiesFile> openGlobalSettings();

// Reads one integer key (default when missing or unreadable).
int readGlobalSetting (const juce::String& key, int defaultValue);
// Sets one key and saves at once; false when the save failed.
bool writeGlobalSetting (const juce::String& key, const juce::var& value);

// Writes an opened settings file's keys in place of the file on disk, the way
// preset files are written: a temporary sibling, its whole size checked and
// flushed, then one rename over the file. False when that failed; the file on
// disk is then as it was. Nothing to write counts as success. The object is
// marked saved either way, so its destructor never writes with JUCE's own
// stream (which can report a truncated file as saved).
// A file on disk that the object could not load is never written over: when
// it cannot be read the result is false and it stays as it is; when it was
// read but is damaged (not a settings document, an empty file included) it
// is first moved to "<name>.damaged" (numbered when taken).
bool saveGlobalSettings (juce::PropertiesFile& file);

// Help lines on (non-zero) or off, process-wide.
extern std::atomic<int> helpLinesEnabled;

// Moves settings files of older versions into the settings folder; runs
// at most once per process.
void migrateSettingsFilesOnce();
// Reads "tooltip_on" into helpLinesEnabled; at most once per process.
void readGlobalSettingsOnce();
} // namespace q57
