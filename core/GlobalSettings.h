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

// One access to the settings file: JUCE's PropertiesFile, loaded from the
// file only when that may be a settings document of ours, with the file's
// place kept for the writer either way.
class GlobalSettingsFile final : public juce::PropertiesFile
{
public:
    // place: the file (none: something that is not a file is there);
    // load: let JUCE read it (else the object holds no keys).
    GlobalSettingsFile (const juce::File& place, bool load, const Options& settingsOptions);

    const juce::File& placeOnDisk() const noexcept { return place; }
    // False when a file is there whose keys this object does not hold: one
    // that cannot be read or is not a settings document.
    bool holdsWhatIsThere() const;

private:
    juce::File place;
    bool loaded;
};

// Opens the settings file for one access. JUCE would take a file starting
// with the magic number of its binary formats ("PROP", or "CPRP" for a
// compressed stream) as a count of keys and read on as far as the stream
// goes: a small compressed file can unpack to gigabytes. We only ever write
// the XML form, so such a file is not loaded, and neither is one larger than
// kMaxSettingsFileBytes, one with more than kMaxSettingsMarkup "<" (JUCE's
// parser recurses once per nesting level and stores each key after a search
// of those before it) or one with a document type (its parser reads the
// files an entity names). Such a file reads as the defaults, and the next
// writer keeps it aside as a damaged one.
inline constexpr juce::int64 kMaxSettingsFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxSettingsMarkup = 1024;
std::unique_ptr<GlobalSettingsFile> openGlobalSettings();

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
// A file on disk that the object did not load (it could not, or
// openGlobalSettings did not let it) is never written over: when
// it cannot be read the result is false and it stays as it is; when it was
// read but is damaged (not a settings document, an empty file included) it
// is first moved to "<name>.damaged" (numbered when taken).
bool saveGlobalSettings (GlobalSettingsFile& file);

// Help lines on (non-zero) or off, process-wide.
extern std::atomic<int> helpLinesEnabled;

// Moves settings files of older versions into the settings folder; runs
// at most once per process.
void migrateSettingsFilesOnce();
// Reads "tooltip_on" into helpLinesEnabled; at most once per process.
void readGlobalSettingsOnce();
} // namespace q57
