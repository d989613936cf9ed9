#pragma once

// A small preset bank built afresh for each test of the browser model: the
// bank root is emptied first, then folders and presets are written into it.

#include "PresetBankTestHelpers.h"
#include "browser/model/BankIndex.h"
#include "core/bank/PresetStore.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace bankTest
{
struct TestBank
{
    TestBank()
    {
        root = ps::presetRoot();
        for (auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            f.isDirectory() && ! f.isSymbolicLink() ? (void) f.deleteRecursively() : (void) f.deleteFile();
        ps::saveFavourites ({});
    }

    juce::File path (const juce::String& relative) const { return child (root, relative); }

    // A real preset file at root/relative (".Q57Preset" appended).
    juce::File preset (const juce::String& relative, const juce::String& note = {}, const juce::StringArray& tags = {}) const
    {
        auto file = path (relative + ".Q57Preset");
        file.getParentDirectory().createDirectory();
        q57::PresetSnapshot s;
        s.name = file.getFileNameWithoutExtension();
        s.note = note;
        s.tags = tags;
        s.values[q57::ids::delayA] = 60.0f;
        EXPECT_TRUE (ps::writePresetFile (file, s)) << relative;
        return file;
    }

    // Any bytes under a preset's name (for scans with a counting reader).
    juce::File dummy (const juce::String& relative) const
    {
        auto file = path (relative + ".Q57Preset");
        writeBytes (file, "x");
        return file;
    }

    juce::File folder (const juce::String& relative) const
    {
        auto f = path (relative);
        f.createDirectory();
        return f;
    }

    // Sets the modification time to seconds + nanoseconds since 1970.
    static void setTime (const juce::File& file, juce::int64 seconds, long nanoseconds)
    {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = (time_t) seconds;
        times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    }

    // Every file below the root with its bytes: what a read-only scan must
    // leave exactly as it was.
    std::map<juce::String, std::string> contents() const
    {
        std::map<juce::String, std::string> all;
        for (auto& f : root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            all[f.getFullPathName()] = readBytes (f);
        return all;
    }

    q57::BankIndex scan (const q57::BankIndex* previous = nullptr, int budget = q57::kScanReadBudget,
                         const q57::PresetReader& reader = {}) const
    {
        q57::BankIndex index;
        EXPECT_TRUE (q57::scanBank (root, nullptr, index, previous, budget, reader));
        return index;
    }

    juce::File root;
};

inline juce::StringArray entryPaths (const q57::BankIndex& index)
{
    juce::StringArray paths;
    for (auto& e : index.entries)
        paths.add (e.file.getFullPathName());
    return paths;
}
} // namespace bankTest
