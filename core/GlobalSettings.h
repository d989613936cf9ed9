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

// Help lines on (non-zero) or off, process-wide.
extern std::atomic<int> helpLinesEnabled;

// Moves settings files of older versions into the settings folder; runs
// at most once per process.
void migrateSettingsFilesOnce();
// Reads "tooltip_on" into helpLinesEnabled; at most once per process.
void readGlobalSettingsOnce();
} // namespace q57
