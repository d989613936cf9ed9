// Where the module keeps its per-user options, and how it moves the files of
// older versions there. The move runs once per process, before the first
// instance reads anything, so each arrangement of files is checked in a
// fresh q57host process of its own, with its own HOME and XDG folders.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Each arrangement is written as marked settings files into a new configuration folder, a host
// process loads the module there, and the files are then looked up by place and content.
// runWithFiles does the writing and the run and returns the folder, which expectFiles compares
// with the expected list. Both build their text with propertiesWithMarker, so a marker tells which
// of several files ended up at a path. The last test loads its instances in this process instead,
// because it checks what a second instance does. Paths such as this one are relative to the
// configuration folder.
const char* const settingsFile = "Veltrane/Q57 Skelmar/Settings/Q57 Skelmar_Globals.settings";

// The marker goes into the XML unescaped, so it must not contain quotes, ampersands or angle
// brackets.
juce::String propertiesWithMarker (const juce::String& marker)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           "  <VALUE name=\"labels_on\" val=\"0\"/>\n"
           "  <VALUE name=\"marker\" val=\""
           + marker + "\"/>\n"
                      "</PROPERTIES>\n";
}

struct FileAt
{
    const char* path;   // below the configuration folder
    const char* marker; // the file's marker, or nullptr for "must not exist"
};

// Every entry of before is written to disk, so a null marker has its meaning only in after. Files
// that after does not list go unchecked, which is why the cases also name the old places.
struct MigrationCase
{
    const char* description;
    std::vector<FileAt> before;
    std::vector<FileAt> after;
};

enum class ConfigVariable
{
    absolute,
    unset,
    relative
};

// Runs one q57host process on a fresh home. Returns the configuration folder
// the module should have used.
juce::File runWithFiles (const std::vector<FileAt>& files, ConfigVariable variable)
{
    auto root = q57test::freshFolder ("settings");
    auto home = root.getChildFile ("home");
    home.createDirectory();

    q57host::EnvironmentChanges env;
    // HOME is replaced in all three variants, so the ~/.config fallback lands below the fresh root
    // and not in the real user's home.
    env.set.set ("HOME", home.getFullPathName());
    env.set.set ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName());

    juce::File config;
    switch (variable)
    {
        case ConfigVariable::absolute:
            config = root.getChildFile ("xdg-config");
            env.set.set ("XDG_CONFIG_HOME", config.getFullPathName());
            break;
        case ConfigVariable::unset:
            config = home.getChildFile (".config");
            // Has to be removed explicitly, since the child could otherwise inherit the value this
            // process runs with.
            env.unset.add ("XDG_CONFIG_HOME");
            break;
        case ConfigVariable::relative:
            // Not absolute, so it does not count: ~/.config is used.
            config = home.getChildFile (".config");
            env.set.set ("XDG_CONFIG_HOME", "q57-relative-config");
            break;
    }

    for (auto& f : files)
    {
        auto file = config.getChildFile (f.path);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        // The explicit "\n" matters: JUCE writes "\r\n" by default, and expectFiles compares the
        // whole text.
        EXPECT_TRUE (file.replaceWithText (propertiesWithMarker (f.marker), false, false, "\n"));
    }

    auto run = q57hosttest::runHost ({ "info", q57hosttest::bundle().getFullPathName() }, env);
    // These are EXPECTs because gtest's ASSERT macros need a function returning void. After a
    // failed run the caller therefore still goes on to compare the files.
    EXPECT_TRUE (run.error.isEmpty()) << run.error;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return config;
}

void expectFiles (const juce::File& config, const std::vector<FileAt>& files)
{
    for (auto& f : files)
    {
        auto file = config.getChildFile (f.path);
        if (f.marker == nullptr)
        {
            EXPECT_FALSE (file.exists()) << f.path << " should not exist";
            continue;
        }

        // A missing file ends the function here, so the entries after it are not checked.
        ASSERT_TRUE (file.existsAsFile()) << f.path << " should exist";
        EXPECT_EQ (file.loadFileAsString(), propertiesWithMarker (f.marker)) << f.path << " holds another file";
    }
}

TEST (HostGlobalSettings, OlderFilesMoveIntoTheSettingsFolder)
{
    // A taken name in the settings folder is never overwritten. In the fourth case the product
    // folder's file moves first and becomes settingsFile, so the company folder's file finds its
    // name taken and stays where it was. In the fifth, the absence of settingsFile at the end
    // shows that the nested Globals file was not picked up.
    const MigrationCase cases[] = {
        { "the company folder's file moves",
          { { "Veltrane/Q57 Skelmar_Globals.settings", "company" } },
          { { settingsFile, "company" }, { "Veltrane/Q57 Skelmar_Globals.settings", nullptr } } },

        { "the product folder's file moves",
          { { "Veltrane/Q57 Skelmar/Q57 Skelmar_Globals.settings", "product" } },
          { { settingsFile, "product" }, { "Veltrane/Q57 Skelmar/Q57 Skelmar_Globals.settings", nullptr } } },

        { "a file already in the settings folder wins; the old one stays",
          { { "Veltrane/Q57 Skelmar_Globals.settings", "company" }, { settingsFile, "current" } },
          { { settingsFile, "current" }, { "Veltrane/Q57 Skelmar_Globals.settings", "company" } } },

        { "the product folder comes first; the company folder's file of the same name stays",
          { { "Veltrane/Q57 Skelmar_Globals.settings", "company" },
            { "Veltrane/Q57 Skelmar/Q57 Skelmar_Globals.settings", "product" } },
          { { settingsFile, "product" }, { "Veltrane/Q57 Skelmar_Globals.settings", "company" }, { "Veltrane/Q57 Skelmar/Q57 Skelmar_Globals.settings", nullptr } } },

        { "only top-level files named <product>_*.settings move",
          { { "Veltrane/Q57 Skelmar_Window.settings", "window" },
            { "Veltrane/Other_Globals.settings", "other" },
            { "Veltrane/Q57 Skelmar_Globals.txt", "text" },
            { "Veltrane/Q57 Skelmar.settings", "plain" },
            { "Veltrane/sub/Q57 Skelmar_Globals.settings", "nested" } },
          { { "Veltrane/Q57 Skelmar/Settings/Q57 Skelmar_Window.settings", "window" },
            { "Veltrane/Q57 Skelmar_Window.settings", nullptr },
            { "Veltrane/Other_Globals.settings", "other" },
            { "Veltrane/Q57 Skelmar_Globals.txt", "text" },
            { "Veltrane/Q57 Skelmar.settings", "plain" },
            { "Veltrane/sub/Q57 Skelmar_Globals.settings", "nested" },
            { settingsFile, nullptr } } },

        { "with no settings file at all, loading creates none",
          {},
          { { settingsFile, nullptr } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto config = runWithFiles (c.before, ConfigVariable::absolute);
        expectFiles (config, c.after);
    }
}

TEST (HostGlobalSettings, ConfigurationFolderIsXdgConfigHomeWhenAbsoluteElseDotConfig)
{
    // One arrangement serves all three variants; only the folder it is laid out in changes.
    const std::vector<FileAt> before { { "Veltrane/Q57 Skelmar_Globals.settings", "company" } };
    const std::vector<FileAt> after { { settingsFile, "company" }, { "Veltrane/Q57 Skelmar_Globals.settings", nullptr } };

    for (auto variable : { ConfigVariable::absolute, ConfigVariable::unset, ConfigVariable::relative })
    {
        // The trace prints the enum's number: 0 for absolute, 1 for unset, 2 for relative.
        SCOPED_TRACE ((int) variable);
        auto config = runWithFiles (before, variable);
        expectFiles (config, after);
    }

    // A relative value taken literally would create a folder below the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("q57-relative-config").exists());
}

TEST (HostGlobalSettings, OlderFilesMoveOnlyOncePerProcess)
{
    // This process has moved its files when its first instance was created,
    // at the latest by the one created here.
    auto first = q57hosttest::loadPlugin();
    ASSERT_NE (first, nullptr);

    const char* config = std::getenv ("XDG_CONFIG_HOME");
    // The test needs XDG_CONFIG_HOME set for this very process, as it builds its paths from it.
    ASSERT_NE (config, nullptr);
    // The name fits the <product>_*.settings pattern in a folder that is searched, so a fresh
    // process would move this file. Its staying put therefore shows that no second move ran.
    auto old = juce::File (config).getChildFile ("Veltrane/Q57 Skelmar_LateArrival.settings");
    ASSERT_TRUE (old.getParentDirectory().createDirectory());
    ASSERT_TRUE (old.replaceWithText (propertiesWithMarker ("late"), false, false, "\n"));

    auto second = q57hosttest::loadPlugin();
    ASSERT_NE (second, nullptr);

    EXPECT_TRUE (old.existsAsFile()) << "a second instance in the same process moved files again";
    EXPECT_FALSE (juce::File (config).getChildFile ("Veltrane/Q57 Skelmar/Settings/Q57 Skelmar_LateArrival.settings").exists());
    // This folder is not a fresh one, so the file is removed; a later process using the same
    // folder would otherwise move it.
    old.deleteFile();
}
} // namespace
