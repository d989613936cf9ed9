/*
 * Turns a SAVE or SAVE AS request into a plan or a refusal with the sentence to show. The name is
 * validated first, then the two commands part: SAVE AS aims at the shown folder, while SAVE stays
 * in the folder of the loaded file and needs that file to be present and unchanged. The plan rests
 * on the disk as it was when asked, so the steps that carry it out need their own guard against
 * replacing a file.
 */
#include "core/bank/PresetSaving.h"

#include "core/Vocabulary.h"
#include "core/bank/PresetBank.h"
#include "core/bank/PresetNames.h"
#include "core/bank/SafeFileOps.h"

namespace q57::PresetStore
{
namespace
{
SavePlan refused (const juce::String& message)
{
    SavePlan plan;
    plan.error = message;
    return plan;
}

// folder + "/" + name + extension; the validated name holds no "/" and a
// leading "~" stays a plain character (no File::getChildFile here).
juce::File presetFileIn (const juce::File& folder, const juce::String& name)
{
    auto path = folder.getFullPathName();
    if (! path.endsWithChar ('/'))
        path << '/';
    return juce::File (path + name + kPresetExtension);
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

SavePlan planSave (const juce::File& loadedFile, juce::int64 loadedTime,
                   const juce::File& shownFolder, bool saveAs, const juce::String& name)
{
    if (const auto message = validatePresetName (name); message.isNotEmpty())
        return refused (message.substring (0, 1).toUpperCase() + message.substring (1));

    const auto fileName = name.trim();
    const bool loaded = loadedFile != juce::File();

    if (saveAs)
    {
        // With no folder shown, the new preset goes to the preset root.
        const auto folder = shownFolder != juce::File() ? shownFolder : presetRoot();
        const auto f = presetFileIn (folder, fileName);

        // Must come before the existence test, which would otherwise call the loaded preset's own
        // name taken.
        if (loaded && f.getFullPathName() == loadedFile.getFullPathName())
            return refused ("That IS the loaded preset. Use SAVE.");

        if (f.existsAsFile())
            return refused (quoted (name) + " is taken here. Pick another name, or rename the other one first.");

        SavePlan plan;
        plan.target = f;
        return plan;
    }

    if (! loaded)
        return refused ("Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");

    if (! loadedFile.existsAsFile())
        return refused (loadedFileGoneMessage (loadedFile));

    if (changedOnDisk (loadedFile, loadedTime))
        return refused ("Changed on disk since you loaded it (another instance, or the file manager). "
                        "Reload it, or use SAVE AS.");

    const auto f = presetFileIn (loadedFile.getParentDirectory(), fileName);
    SavePlan plan;

    // Same name as loaded: a plain overwrite, with renameFrom left empty.
    if (f.getFullPathName() == loadedFile.getFullPathName())
    {
        plan.target = loadedFile;
        return plan;
    }

    if (f.existsAsFile())
        return refused ("Renaming to " + quoted (name) + " would overwrite an existing preset. Rename or delete it first.");

    plan.target = f;
    // The default preset is not renamed away: renameFrom stays empty, so the plan names only the
    // new file as its target.
    if (loadedFile != defaultPresetFile())
        plan.renameFrom = loadedFile;

    return plan;
}

bool moveFileNoReplace (const juce::File& from, const juce::File& to)
{
    return safefile::moveNoReplace (from, to);
}
} // namespace q57::PresetStore
