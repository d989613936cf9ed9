// The processor's services for the bank browser: the loaded-preset record
// and the A/B slots following a move.

#include "PresetBankTestHelpers.h"
#include "core/PluginProcessor.h"

using namespace bankTest;

namespace
{
// The content is a placeholder: the caller compares only the path and the modification time.
juce::File makePreset (const juce::File& folder, const juce::String& name)
{
    auto file = child (folder, name + ".Q57Preset");
    writeBytes (file, "not read here");
    return file;
}
} // namespace

TEST (ProcessorBrowserServices, SettingTheLoadedPresetRecordsItsTimeAndClearsTheDeletedRecord)
{
    PluginProcessor p;
    const auto folder = bankFolder ("record");
    const auto file = makePreset (folder, "Warm");
    // The cast comes before the multiplication because 1700000000 * 1000 overflows a 32-bit int.
    // Whole seconds survive a file system that keeps no milliseconds, which the exact comparison
    // below relies on.
    const auto when = juce::Time (juce::int64 (1700000000) * 1000);
    ASSERT_TRUE (file.setLastModificationTime (when));

    {
        // The inner scope releases presetMutex before the processor is called again.
        const juce::ScopedLock lock (p.presetMutex);
        p.deletedPresetFile = child (folder, "Gone.Q57Preset");
        p.deletedPresetName = "Gone";
    }
    // Cleared so that the 1 expected at the end comes from setLoadedPresetFile and not from
    // constructing the processor.
    p.hostStateDirty.store (0);

    p.setLoadedPresetFile (file, "Warm");

    EXPECT_EQ (p.getLoadedPresetFile(), file);
    EXPECT_EQ (p.getLoadedPresetName(), "Warm");
    const juce::ScopedLock lock (p.presetMutex);
    EXPECT_EQ (p.loadedPresetModTime, when.toMilliseconds());
    EXPECT_EQ (p.deletedPresetFile, juce::File());
    EXPECT_TRUE (p.deletedPresetName.isEmpty());
    EXPECT_EQ (p.hostStateDirty.load(), 1);
}

// The path is kept although nothing exists there; only the time falls back to 0.
TEST (ProcessorBrowserServices, AMissingFileIsRecordedWithAnUnknownTime)
{
    PluginProcessor p;
    const auto missing = child (bankFolder ("missing"), "Nowhere.Q57Preset");
    p.setLoadedPresetFile (missing, "Nowhere");
    EXPECT_EQ (p.getLoadedPresetFile(), missing);
    const juce::ScopedLock lock (p.presetMutex);
    EXPECT_EQ (p.loadedPresetModTime, 0);
}

TEST (ProcessorBrowserServices, BrowserStartsOutsideFavourites)
{
    PluginProcessor p;
    EXPECT_FALSE (p.browserInFavourites);
}

TEST (ProcessorBrowserServices, SlotPresetsFollowAMoveOfTheFileOrOfAFolderAboveIt)
{
    const auto bank = bankFolder ("moves");
    const auto pads = child (bank, "Pads");
    const auto moved = child (bank, "~Moved");

    struct Case
    {
        const char* what;
        juce::File slotFile, from, to, expected;
    };
    // In the second row the part below Pads, "Dark/a.Q57Preset", is kept and put under the new
    // folder. The third row rules out a plain text prefix match: "Pads 2" begins with "Pads" but
    // does not lie inside it.
    const Case cases[] = {
        { "the file itself", child (pads, "a.Q57Preset"), child (pads, "a.Q57Preset"), child (moved, "b.Q57Preset"),
          child (moved, "b.Q57Preset") },
        { "a folder above it", child (pads, "Dark/a.Q57Preset"), pads, moved, child (moved, "Dark/a.Q57Preset") },
        { "a sibling folder of a similar name", child (bank, "Pads 2/a.Q57Preset"), pads, moved,
          child (bank, "Pads 2/a.Q57Preset") },
        { "another file", child (pads, "c.Q57Preset"), child (pads, "a.Q57Preset"), moved, child (pads, "c.Q57Preset") },
        { "an empty slot", juce::File(), pads, moved, juce::File() },
    };

    for (auto& c : cases)
    {
        // A new processor for each row keeps one row's slot from reaching the next.
        PluginProcessor p;
        p.abSlots.slotPresets[1].file = c.slotFile;
        p.followPresetMove (c.from, c.to);
        EXPECT_EQ (p.abSlots.slotPresets[1].file, c.expected) << c.what;
        // The leading "~" of the new folder's name is a name, not the home folder.
        EXPECT_TRUE (c.expected == juce::File() || p.abSlots.slotPresets[1].file.isAChildOf (bank)) << c.what;
    }
}

// Even when the moved file is the loaded one, followPresetMove leaves that record at the old path,
// so a caller that moves the loaded preset has to update it separately.
TEST (ProcessorBrowserServices, FollowingAMoveLeavesTheLoadedPresetToTheCaller)
{
    PluginProcessor p;
    const auto bank = bankFolder ("loaded");
    const auto from = child (bank, "a.Q57Preset");
    p.setLoadedPresetFile (from, "a");
    p.followPresetMove (from, child (bank, "b.Q57Preset"));
    EXPECT_EQ (p.getLoadedPresetFile(), from);
}
