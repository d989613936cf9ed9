// Atomic writes that leave nothing behind when they fail, and moves that
// never replace anything.

#include "PresetBankTestHelpers.h"

#include <csignal>

#include <sys/resource.h>

using namespace bankTest;
namespace sf = q57::safefile;

namespace
{
class PresetBankAtomicWrite : public ::testing::Test
{
protected:
    void SetUp() override { folder = q57test::freshFolder ("atomic"); }
    void TearDown() override
    {
        // An armed fault outlives the fixture object. Clearing it here keeps a test that stopped
        // before its write from making the next test's write fail.
        sf::failNextWriteForTesting (sf::Fault::none);
        folder.deleteRecursively();
    }

    // Passes the length explicitly, so empty contents are a valid write. Passing false for replace
    // asks for the form that must refuse a name already in use.
    bool write (const juce::File& target, const std::string& bytes, bool replace = true)
    {
        return sf::writeAtomically (target, bytes.data(), bytes.size(), replace);
    }

    juce::File folder;
};

class PresetBankMove : public ::testing::Test
{
protected:
    void SetUp() override { folder = q57test::freshFolder ("moves"); }
    void TearDown() override
    {
        // The simulated fallback and the hook also outlive the fixture, so both are reset even
        // when an assertion ended the test early.
        sf::simulateNoReplaceUnsupportedForTesting (false);
        sf::setBeforeMoveHookForTesting ({});
        folder.deleteRecursively();
    }

    juce::File folder;
};
} // namespace

TEST_F (PresetBankAtomicWrite, ReplacesWholeAndKeepsPermissions)
{
    const auto target = child (folder, "P.Q57Preset");
    writeBytes (target, "old contents");
    ::chmod (target.getFullPathName().toRawUTF8(), 0640);

    ASSERT_TRUE (write (target, "new"));
    EXPECT_EQ (readBytes (target), "new");
    struct stat st;
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits of st_mode. A newly created file usually gets 0644 or
    // 0600, so finding 0640 shows that the mode was carried over from the replaced file.
    EXPECT_EQ (st.st_mode & 0777, 0640u);
    EXPECT_TRUE (leftoverTempFiles (folder).isEmpty());

    // Zero bytes are a valid payload: the write succeeds and leaves an empty file.
    ASSERT_TRUE (write (child (folder, "Empty.Q57Preset"), ""));
    EXPECT_EQ (child (folder, "Empty.Q57Preset").getSize(), 0);
}

TEST_F (PresetBankAtomicWrite, TemporaryNamesAreRecognisedAndDiffer)
{
    const auto target = child (folder, "My preset.Q57Preset");
    juce::StringArray names;
    for (int i = 0; i < 200; ++i)
    {
        // The temporary file has to be in the target's own folder, because a rename is atomic only
        // within one file system.
        const auto temp = sf::temporarySibling (target);
        EXPECT_EQ (temp.getParentDirectory(), folder);
        EXPECT_EQ (temp.getFileExtension(), ".Q57Preset");
        EXPECT_TRUE (temp.getFileName().startsWith ("My preset_temp"));
        EXPECT_TRUE (ps::isTempName (temp.getFileNameWithoutExtension())) << temp.getFileName();
        // Repeated names are not added, so the final size counts the distinct ones. The check
        // below asks for at least 191 of 200 and so tolerates a few chance repeats.
        names.addIfNotAlreadyThere (temp.getFileName());
    }
    EXPECT_GT (names.size(), 190);
}

TEST_F (PresetBankAtomicWrite, EveryFailurePointLeavesTargetAndFolderAsTheyWere)
{
    const std::string payload (100000, 'n');
    const sf::Fault faults[] = { sf::Fault::createFails, sf::Fault::writeFails, sf::Fault::shortWrite,
                                 sf::Fault::syncFails, sf::Fault::renameFails };

    // Each fault is tried against an existing target, which must keep its old bytes, and against a
    // free name, which must stay free.
    for (auto fault : faults)
    {
        const auto existing = child (folder, "Existing.Q57Preset");
        writeBytes (existing, "old");
        sf::failNextWriteForTesting (fault);
        EXPECT_FALSE (write (existing, payload)) << (int) fault;
        EXPECT_EQ (readBytes (existing), "old") << (int) fault;

        const auto fresh = child (folder, "Fresh.Q57Preset");
        // The write above used up the fault, so it has to be armed again or this write would
        // succeed.
        sf::failNextWriteForTesting (fault);
        EXPECT_FALSE (write (fresh, payload)) << (int) fault;
        EXPECT_FALSE (fresh.exists()) << (int) fault;

        // The listing includes hidden entries and does not depend on how temporary files are
        // named, so a leftover of any name would show up.
        EXPECT_EQ (entryNames (folder), juce::StringArray ({ "Existing.Q57Preset" })) << (int) fault;
    }

    // The fault is one shot.
    EXPECT_TRUE (write (child (folder, "After.Q57Preset"), payload));
}

TEST_F (PresetBankAtomicWrite, FullDiskLeavesNothingBehind)
{
    // A file-size limit stands in for a full file system: writes past it
    // fail with EFBIG in the child.
    const auto target = child (folder, "Big.Q57Preset");
    writeBytes (target, "old");

    // The limit applies to the whole process and a lowered hard limit cannot be raised again
    // without privileges, so it is set in a child. SIGXFSZ would end that child by default; once
    // ignored, the write returns an error instead. Exit code 0 means the write was refused, 1 that
    // it wrongly succeeded and 90 that the limit could not be set.
    const int code = runInChild ([&] {
        ::signal (SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 1024 bytes, which the payload of 65536 bytes is sure to
        // exceed.
        struct rlimit limit
        {
            1024, 1024
        };
        if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
            return 90;
        const std::string payload (64 * 1024, 'x');
        return write (target, payload) ? 1 : 0;
    });

    EXPECT_EQ (code, 0);
    EXPECT_EQ (readBytes (target), "old");
    EXPECT_EQ (entryNames (folder), juce::StringArray ({ "Big.Q57Preset" }));
}

TEST_F (PresetBankAtomicWrite, ReadOnlyFolderRefusesAndLeavesNothing)
{
    // The child must be able to reach the locked folder. Below the fixture's folder the writes
    // could fail on a parent directory and prove nothing about the folder itself.
    SharedScratch shared;
    const auto locked = child (shared.folder, "Locked");
    locked.createDirectory();
    // The file must exist before the folder loses its write permission on the next line.
    writeBytes (child (locked, "P.Q57Preset"), "old");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0555);

    const int code = runUnprivileged ([&] {
        // The weights 1, 2 and 4 let the exit code name the writes that wrongly succeeded: 5 would
        // mean the first and the third.
        int failures = 0;
        failures += write (child (locked, "P.Q57Preset"), "new") ? 1 : 0;
        failures += write (child (locked, "New.Q57Preset"), "new") ? 2 : 0;
        failures += ps::writePresetFile (child (locked, "Snap.Q57Preset"), sampleSnapshot()) ? 4 : 0;
        return failures;
    });

    EXPECT_EQ (code, 0);
    EXPECT_EQ (readBytes (child (locked, "P.Q57Preset")), "old");
    EXPECT_EQ (entryNames (locked), juce::StringArray ({ "P.Q57Preset" }));
}

TEST_F (PresetBankAtomicWrite, NoReplaceFormNeverOverwrites)
{
    const auto target = child (folder, "Seeded.Q57Preset");
    writeBytes (target, "user's own");
    EXPECT_FALSE (write (target, "seed", false));
    EXPECT_EQ (readBytes (target), "user's own");

    // A folder occupies a name just as a file does and must survive the attempt.
    child (folder, "AFolder.Q57Preset").createDirectory();
    EXPECT_FALSE (write (child (folder, "AFolder.Q57Preset"), "seed", false));
    EXPECT_TRUE (child (folder, "AFolder.Q57Preset").isDirectory());

    // The same promise is checked with the simulated lack of support: a taken name is refused and
    // a free one is written.
    sf::simulateNoReplaceUnsupportedForTesting (true);
    EXPECT_FALSE (write (target, "seed", false));
    EXPECT_EQ (readBytes (target), "user's own");
    EXPECT_TRUE (write (child (folder, "Free.Q57Preset"), "seed", false));
    sf::simulateNoReplaceUnsupportedForTesting (false);

    EXPECT_EQ (readBytes (child (folder, "Free.Q57Preset")), "seed");
    EXPECT_TRUE (leftoverTempFiles (folder).isEmpty());
}

//==============================================================================
TEST_F (PresetBankMove, NeverReplacesAndRenamesOntoFreeNames)
{
    // Both passes have identical expectations. Each works in a base folder of its own, so the
    // results of the first cannot disturb the second.
    for (bool fallback : { false, true })
    {
        sf::simulateNoReplaceUnsupportedForTesting (fallback);
        const auto base = child (folder, fallback ? "fallback" : "kernel");
        const auto a = child (base, "A.Q57Preset"), b = child (base, "B.Q57Preset");
        writeBytes (a, "a");
        writeBytes (b, "b");
        child (base, "Dub").createDirectory();
        child (base, "Dir").createDirectory();
        writeBytes (child (base, "Dir/inside.Q57Preset"), "in");

        EXPECT_FALSE (ps::moveFileNoReplace (a, b));                   // onto a file
        EXPECT_FALSE (ps::moveFileNoReplace (a, child (base, "Dub"))); // onto a folder
        // Dub is still empty here. A plain POSIX rename would replace an empty directory without
        // an error, so this catches a move that relies on it.
        EXPECT_FALSE (ps::moveFileNoReplace (child (base, "Dir"), child (base, "Dub")));
        EXPECT_EQ (readBytes (a), "a");
        EXPECT_EQ (readBytes (b), "b");
        EXPECT_TRUE (child (base, "Dir/inside.Q57Preset").existsAsFile());

        EXPECT_TRUE (ps::moveFileNoReplace (a, a)); // own path: nothing to do
        EXPECT_TRUE (ps::moveFileNoReplace (a, child (base, "Dub/A2.Q57Preset")));
        EXPECT_FALSE (a.exists());
        EXPECT_EQ (readBytes (child (base, "Dub/A2.Q57Preset")), "a");

        EXPECT_TRUE (ps::moveFileNoReplace (child (base, "Dir"), child (base, "Dub/Moved")));
        EXPECT_EQ (readBytes (child (base, "Dub/Moved/inside.Q57Preset")), "in");
        // Where case is ignored, the destination looks taken by the source itself, yet the rename
        // must go through. The checks below use the new spelling and depend on this step.
        EXPECT_TRUE (ps::moveFileNoReplace (child (base, "Dub"), child (base, "dub"))); // case only

        // The destination lies inside the folder being moved, which no rename can satisfy, and the
        // contents must stay in place.
        EXPECT_FALSE (ps::moveFileNoReplace (child (base, "dub"), child (base, "dub/Moved/Inner")));
        EXPECT_TRUE (child (base, "dub/Moved/inside.Q57Preset").existsAsFile());
        EXPECT_FALSE (ps::moveFileNoReplace (child (base, "Missing"), child (base, "Other")));
    }
}

TEST_F (PresetBankMove, ADestinationThatAppearsIsNeverReplaced)
{
    struct Case
    {
        bool fallback;
        bool folderMove;
    };
    for (auto c : { Case { false, false }, Case { false, true }, Case { true, false }, Case { true, true } })
    {
        // The two flags form the folder name, giving 00, 01, 10 and 11, so every case starts
        // without a destination.
        const auto base = child (folder, juce::String ((int) c.fallback) + juce::String ((int) c.folderMove));
        const auto from = child (base, "From"), to = child (base, "To");
        // writeBytes creates missing parent folders, so writing a file inside From is what makes
        // From a folder.
        if (c.folderMove)
            writeBytes (child (from, "x.Q57Preset"), "moving");
        else
            writeBytes (from, "moving");

        sf::simulateNoReplaceUnsupportedForTesting (c.fallback);
        // The destination is created only while the move is running, so no check made before the
        // call could see it. It is captured by value because the hook is stored beyond this
        // statement.
        sf::setBeforeMoveHookForTesting ([to] { writeBytes (to, "appeared"); });

        EXPECT_FALSE (ps::moveFileNoReplace (from, to)) << c.fallback << c.folderMove;
        // Nothing else writes these bytes, so this also proves that the hook ran.
        EXPECT_EQ (readBytes (to), "appeared");
        EXPECT_TRUE (c.folderMove ? child (from, "x.Q57Preset").existsAsFile() : from.existsAsFile());
        sf::setBeforeMoveHookForTesting ({});
    }
}
