// What DELETE leaves in the Trash, read back by another program: trash-cli
// lists the browser's entries and puts one back where it came from. The
// data folder is one that does not exist yet, so the Trash and the folders
// above it are made by the delete itself.

#include "BrowserTestSupport.h"

#include "browser/model/DesktopTrash.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace browserTest;

namespace
{
// These are absolute paths because runProgram passes argv[0] straight to posix_spawn, which does
// no PATH search. The test checks both files first and skips when either is missing.
const juce::String trashList ("/usr/bin/trash-list"), trashRestore ("/usr/bin/trash-restore");

struct Ran
{
    // Stays -1 unless the program was started and ended by itself; a failed pipe, a failed spawn
    // or death by a signal all leave it so.
    int exitCode = -1;
    juce::String output; // standard output and error, as UTF-8
};

// Runs a program by its absolute path with exactly these arguments and this
// environment (no shell), standard input read from a file.
Ran runProgram (const std::vector<std::string>& args, const std::vector<std::string>& environment,
                const std::string& inputFile)
{
    Ran ran;
    int fds[2];
    // O_CLOEXEC closes the child's own copies of both pipe ends at exec. The duplicates made on
    // descriptors 1 and 2 don't inherit the flag, so they stay open as its output.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return ran;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);

    // Both arrays only borrow the strings' buffers and must end in a null pointer. The caller's
    // vectors outlive the spawn, so no copy is needed.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    std::string out;
    char buffer[4096];
    // The pipe is drained before waitpid, since a child with more output than the pipe holds would
    // block for good. End of file comes only because the parent has closed its own write end;
    // after a failed spawn no writer is left, so the loop ends at once.
    for (;;)
    {
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append (buffer, (size_t) n);
    }
    ::close (fds[0]);

    int status = 0;
    // waitpid is reached only after a successful spawn, as pid names no child otherwise.
    if (spawned == 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status))
        ran.exitCode = WEXITSTATUS (status);
    ran.output = juce::String::fromUTF8 (out.data(), (int) out.size());
    return ran;
}

// Returns the permission bits including setuid, setgid and sticky, so a comparison with 0700 is
// exact; -1 when stat fails.
int modeOf (const juce::File& f)
{
    struct stat st;
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 07777) : -1;
}

// The original paths trash-list prints, one entry a line after its date
// and time ("2026-01-02 03:04:05 /path").
std::set<juce::String> listedPaths (const juce::String& output)
{
    std::set<juce::String> paths;
    // Cutting after the first space twice drops the date, then the time, and keeps later spaces:
    // "2026-01-02 03:04:05 /a/not yet/x" gives "/a/not yet/x". Being a set, the result tells
    // whether a path is listed, not how often.
    for (auto& line : juce::StringArray::fromLines (output))
        if (line.isNotEmpty() && ! line.startsWithChar ('?') && line.containsChar ('/'))
            paths.insert (line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));
    return paths;
}

// Points XDG_DATA_HOME at a fresh folder for both sides: setenv does it for the browser in this
// process, environment() for the spawned tools. Without the same value in both, trash-cli would
// read a different Trash.
struct BrowserTrashReader : BrowserFixture
{
    void SetUp() override
    {
        BrowserFixture::SetUp();
        const char* home = std::getenv ("HOME");
        ASSERT_NE (home, nullptr);
        top = juce::File (juce::String::fromUTF8 (home) + "/not yet");
        dataHome = juce::File (top.getFullPathName() + "/data");
        // Clears what an interrupted run may have left, since the test needs the folder to be
        // absent.
        top.deleteRecursively();
        ui ([&] {
            if (const char* old = std::getenv ("XDG_DATA_HOME"))
                previous = old;
            ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
        });
    }

    void TearDown() override
    {
        ui ([&] { ::setenv ("XDG_DATA_HOME", previous.c_str(), 1); });
        top.deleteRecursively();
        BrowserFixture::TearDown();
    }

    std::vector<std::string> environment() const
    {
        // The child gets these variables and nothing else from this process. The UTF-8 locale
        // matters because the listed paths contain a non-ASCII letter.
        return { "HOME=" + std::string (std::getenv ("HOME")), "XDG_DATA_HOME=" + dataHome.getFullPathName().toStdString(),
                 "PATH=/usr/bin:/bin", "LANG=C.UTF-8" };
    }

    juce::File trashItem (const juce::String& sub) const
    {
        return juce::File (dataHome.getFullPathName() + "/Trash/" + sub);
    }

    // Walks the user's route: show the folder, select the row, ask for the delete, confirm in the
    // warning panel. An empty folder means index 0, the bank's root.
    void deletePresetIn (const juce::String& folder, const juce::String& name)
    {
        ui ([&] {
            auto& b = browser();
            b.setBrowserVisible (true);
            b.getModel().showFolder (folder.isEmpty() ? 0 : b.getModel().getFolders().indexOf (bankFile (folder)));
            b.getPresetList().selectRow (rowOf (name));
            b.doDelete();
            // A failed ASSERT here leaves only the lambda; the test body carries on after ui
            // returns.
            ASSERT_TRUE (b.getWarningPanel().isVisible()) << b.getStatusText();
            b.getWarningPanel().onOk();
            EXPECT_EQ (b.getStatusText(), "Deleted (moved to the Trash).") << name;
        });
    }

    juce::File top, dataHome;
    std::string previous;
};
} // namespace

TEST_F (BrowserTrashReader, TrashCliListsWhatTheBrowserTrashedAndPutsItBack)
{
    if (! juce::File (trashList).existsAsFile() || ! juce::File (trashRestore).existsAsFile())
        GTEST_SKIP() << "trash-cli is not installed (" << trashList << ", " << trashRestore
                     << " missing): the Trash is not read back by another program";

    const juce::String odd (juce::CharPointer_UTF8 ("Warm Pad \xc3\xa9"));
    const juce::String oddFolder (juce::CharPointer_UTF8 ("Old Folder \xc3\xa9"));
    juce::File pad, folder, rootTwin, padsTwin;
    juce::MemoryBlock padBytes;
    ui ([&] {
        pad = writeDelayPreset (odd, 0.3f, "Kept.", { "warm" });
        folder = writeDelayPreset (oddFolder + "/Inside", 0.4f).getParentDirectory();
        rootTwin = writeDelayPreset ("Twin", 0.5f);
        padsTwin = writeDelayPreset ("Pads/Twin", 0.6f);
        ASSERT_TRUE (pad.loadFileAsData (padBytes));
        // The presets were written behind the model's back, so the view is rebuilt before rows and
        // folders are looked up.
        browser().getModel().rebuildView();
    });
    // The mode checks below prove something only if the delete itself has to create these folders.
    ASSERT_FALSE (top.exists());

    deletePresetIn ({}, odd);
    deletePresetIn ({}, "Twin");
    deletePresetIn ("Pads", "Twin");
    ui ([&] {
        auto& b = browser();
        b.getModel().showFolder (b.getModel().getFolders().indexOf (folder));
        b.focusFolderList();
        b.doDelete();
        ASSERT_TRUE (b.getWarningPanel().isVisible()) << b.getStatusText();
        b.getWarningPanel().onOk();
        EXPECT_EQ (b.getStatusText(), "Folder \"" + oddFolder + "\" moved to the Trash.");
    });

    // The folders the delete made, and the info files, are the user's alone.
    for (auto& f : { top, dataHome, trashItem (""), trashItem ("files"), trashItem ("info") })
        EXPECT_EQ (modeOf (f), 0700) << f.getFullPathName();
    for (auto& f : trashItem ("info").findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_EQ (modeOf (f), 0600) << f.getFullPathName();
    EXPECT_TRUE (trashItem ("files/Twin.Q57Preset").existsAsFile());
    // Both presets have the same file name. The root's was trashed first and keeps it, so the one
    // from Pads gets the suffix ".2"; the Path line of its info file shows which is which.
    EXPECT_TRUE (trashItem ("files/Twin.Q57Preset.2").existsAsFile());
    EXPECT_TRUE (trashItem ("info/Twin.Q57Preset.2.trashinfo").loadFileAsString().contains ("\nPath=" + q57::trash::percentEncodePath (padsTwin.getFullPathName()) + "\n"));

    const auto listed = runProgram ({ trashList.toStdString() }, environment(), "/dev/null");
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    const auto paths = listedPaths (listed.output);
    for (auto& f : { pad, folder, rootTwin, padsTwin })
        EXPECT_EQ (paths.count (f.getFullPathName()), 1u) << f.getFullPathName() << " in:\n"
                                                          << listed.output;

    // trash-restore asks which entry to put back; the answer comes from a file.
    const auto answer = juce::File (std::getenv ("HOME")).getChildFile ("restore-answer.txt");
    // Picks entry 0. Each call below names one path, and that path was trashed once, so its entry
    // is the first one offered.
    ASSERT_TRUE (answer.replaceWithText ("0\n"));
    for (auto& f : { pad, folder })
    {
        const auto restored = runProgram ({ trashRestore.toStdString(), f.getFullPathName().toStdString() },
                                          environment(), answer.getFullPathName().toStdString());
        EXPECT_EQ (restored.exitCode, 0) << restored.output;
    }

    juce::MemoryBlock back;
    ASSERT_TRUE (pad.loadFileAsData (back));
    EXPECT_TRUE (back == padBytes) << "restored byte for byte";
    EXPECT_TRUE (juce::File (folder.getFullPathName() + "/Inside.Q57Preset").existsAsFile());
    // A restore has to take away both halves of the entry, the info file and the trashed file.
    EXPECT_FALSE (trashItem ("info/" + pad.getFileName() + ".trashinfo").exists());
    EXPECT_FALSE (trashItem ("files/" + pad.getFileName()).exists());

    // Listing again shows that the restored preset is gone from the Trash while an entry that
    // wasn't restored is still there.
    const auto after = listedPaths (runProgram ({ trashList.toStdString() }, environment(), "/dev/null").output);
    EXPECT_EQ (after.count (pad.getFullPathName()), 0u);
    EXPECT_EQ (after.count (padsTwin.getFullPathName()), 1u);
}
