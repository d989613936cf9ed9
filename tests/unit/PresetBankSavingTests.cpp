// SAVE and SAVE AS planning: every refusal text and every plan.

#include "PresetBankTestHelpers.h"

using namespace bankTest;

namespace
{
class PresetBankPlanSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = bankFolder ("PlanSave");
        loaded = child (folder, "Loaded.Q57Preset");
        writeBytes (loaded, "loaded");
        writeBytes (child (folder, "Taken.Q57Preset"), "taken");
        // Read back from disk after the write, so it equals what a load of the untouched file
        // would have recorded.
        loadedTime = ps::modificationTimeMs (loaded);
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        // SavePlans also writes the default preset, and it is removed separately so that it cannot
        // affect later tests.
        ps::defaultPresetFile().deleteFile();
    }

    // A refusal carries a message and no paths, so there is nothing in it that a caller could act
    // on by mistake.
    static void expectRefusal (const ps::SavePlan& plan, const juce::String& message)
    {
        EXPECT_EQ (plan.error, message);
        EXPECT_EQ (plan.target, juce::File());
        EXPECT_EQ (plan.renameFrom, juce::File());
    }

    // A set renameFrom means that the loaded file takes the new name as part of the save. An empty
    // one means that only target is written.
    static void expectPlan (const ps::SavePlan& plan, const juce::File& target, const juce::File& renameFrom)
    {
        EXPECT_EQ (plan.error, "");
        EXPECT_EQ (plan.target, target);
        EXPECT_EQ (plan.renameFrom, renameFrom);
    }

    juce::File folder, loaded;
    juce::int64 loadedTime = 0;
};
} // namespace

TEST_F (PresetBankPlanSave, InvalidNamesShowTheValidatorCapitalised)
{
    // Names are checked in both modes, and the validator's lower-case text comes back with a
    // capital first letter.
    for (bool saveAs : { true, false })
    {
        expectRefusal (ps::planSave (loaded, loadedTime, folder, saveAs, "   "), "The name is empty.");
        expectRefusal (ps::planSave (loaded, loadedTime, folder, saveAs, "a/b"),
                       "Names cannot contain  / \\ : * ? \" < > |");
    }
}

TEST_F (PresetBankPlanSave, SaveAs)
{
    const auto other = bankFolder ("PlanSaveOther");

    // The loaded preset's own path gets its own advice instead of the general message about a
    // taken name.
    expectRefusal (ps::planSave (loaded, loadedTime, folder, true, "Loaded"), "That IS the loaded preset. Use SAVE.");
    expectRefusal (ps::planSave ({}, 0, folder, true, "Taken"),
                   "\"Taken\" is taken here. Pick another name, or rename the other one first.");
    // The collision is found with the trimmed name, while the message quotes the name exactly as
    // it was typed, spaces included.
    expectRefusal (ps::planSave (loaded, loadedTime, folder, true, "  Taken "),
                   "\"  Taken \" is taken here. Pick another name, or rename the other one first.");
    expectPlan (ps::planSave (loaded, loadedTime, folder, true, "Fresh"), child (folder, "Fresh.Q57Preset"), {});
    // The same name in another folder is free: what counts is the full path, not the name of the
    // loaded preset.
    expectPlan (ps::planSave (loaded, loadedTime, other, true, "Loaded"), child (other, "Loaded.Q57Preset"), {});
    expectPlan (ps::planSave ({}, 0, folder, true, "  Spaced  "), child (folder, "Spaced.Q57Preset"), {});
    // A leading "~" is a plain character of the name, never the home folder.
    expectPlan (ps::planSave ({}, 0, folder, true, "~Tilde"), child (folder, "~Tilde.Q57Preset"), {});
    other.deleteRecursively();
}

TEST_F (PresetBankPlanSave, SaveRefusals)
{
    expectRefusal (ps::planSave ({}, 0, folder, false, "X"),
                   "Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");

    // This file is never created, but its folder exists. The case after it has no parent folder
    // either and must get the separate message about the folder.
    const auto deleted = child (folder, "Deleted.Q57Preset");
    expectRefusal (ps::planSave (deleted, loadedTime, folder, false, "Deleted"),
                   "The loaded preset's file is gone (moved or deleted outside Q57). Use SAVE AS.");
    expectRefusal (ps::planSave (child (folder, "Gone/Deleted.Q57Preset"), loadedTime, folder, false, "Deleted"),
                   "The folder that held the loaded preset was renamed, moved or deleted outside Q57. "
                   "Q57 does not guess which folder it became. Open the preset again, or use SAVE AS.");
    child (folder, "Now folder.Q57Preset").createDirectory();
    expectRefusal (ps::planSave (child (folder, "Now folder.Q57Preset"), loadedTime, folder, false, "Now folder"),
                   "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS.");

    // The recorded time is one second older than the file's, which stands for a change made after
    // loading.
    expectRefusal (ps::planSave (loaded, loadedTime - 1000, folder, false, "Loaded"),
                   "Changed on disk since you loaded it (another instance, or the file manager). "
                   "Reload it, or use SAVE AS.");
    // A recorded time of 0 switches the comparison off instead of counting as a mismatch.
    expectPlan (ps::planSave (loaded, 0, folder, false, "Loaded"), loaded, {}); // nothing recorded

    // SAVE under another name is a rename, and it must not land on a preset that already exists.
    expectRefusal (ps::planSave (loaded, loadedTime, folder, false, "Taken"),
                   "Renaming to \"Taken\" would overwrite an existing preset. Rename or delete it first.");
}

TEST_F (PresetBankPlanSave, SavePlans)
{
    // An unchanged name is a plain overwrite without a rename.
    expectPlan (ps::planSave (loaded, loadedTime, folder, false, "Loaded"), loaded, {});
    expectPlan (ps::planSave (loaded, loadedTime, folder, false, "Renamed"), child (folder, "Renamed.Q57Preset"), loaded);
    // A change of case alone is still a rename and is not refused as a name already taken.
    expectPlan (ps::planSave (loaded, loadedTime, folder, false, "loaded"), child (folder, "loaded.Q57Preset"), loaded);

    const auto def = ps::defaultPresetFile();
    writeBytes (def, "default");
    // The default preset is not renamed: a new name gives a second file beside it and renameFrom
    // stays empty. The target is in the default preset's folder, not in the folder that was passed
    // in.
    expectPlan (ps::planSave (def, ps::modificationTimeMs (def), folder, false, "Mine"),
                child (def.getParentDirectory(), "Mine.Q57Preset"), {});
    expectPlan (ps::planSave (def, ps::modificationTimeMs (def), folder, false, "Default"), def, {});
}
