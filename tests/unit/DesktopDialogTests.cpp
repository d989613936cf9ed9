// The desktop file and question dialogs against fake kdialog and zenity
// programs on a PATH of their own: program choice, the exact argument vectors,
// the zenity version gate, output parsing, endings and fallbacks.

#include "platform/DesktopDialogs.h"
#include "support/DesktopFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace desktoptest;
using q57linux::DialogProgram;
using q57linux::FileDialog;
using q57linux::Question;

namespace
{
using Args = std::vector<std::string>;

// What a dialog handed back, recorded on the message thread.
struct Outcome
{
    // Stays empty unless the choice callback ran, so a test can tell "nothing delivered" from a
    // delivered file.
    std::optional<juce::File> chosen;
    // Empty means the answer callback never ran, which is a different result from a delivered
    // false.
    std::optional<bool> answer;
    bool cannotRun = false;
};

// Runs a dialog made on the message thread until its timer has stopped (the
// program ended and the outcome was delivered) and returns what it delivered.
template <typename Dialog>
class Running
{
public:
    // make receives the outcome member and builds callbacks that write into it. Creation, the
    // fallback hook and launch() share one message-thread call, so the hook is in place before a
    // later timer tick can deliver anything. launched is kept rather than asserted, because a
    // constructor cannot use ASSERT.
    template <typename Make>
    explicit Running (Make make)
    {
        q57test::onMessageThread ([&] {
            dialog = make (outcome);
            dialog->onCannotRun = [this] { outcome.cannotRun = true; };
            launched = dialog->launch();
        });
    }

    ~Running()
    {
        // Timers belong to the message thread, so the dialog dies there. The explicit reset also
        // settles the order: outcome is declared after dialog and would otherwise be destroyed
        // first, while the dialog's callbacks still refer to it.
        q57test::onMessageThread ([&] { dialog.reset(); });
    }

    // Polls the timer state, one message-thread hop per try, and returns false if waitFor gives
    // up. A timer that never started also reads as stopped, so true does not prove that a program
    // ran; launched has to be checked for that.
    bool finish()
    {
        return waitFor ([&] {
            bool stopped = false;
            q57test::onMessageThread ([&] { stopped = ! dialog->isTimerRunning(); });
            return stopped;
        });
    }

    std::unique_ptr<Dialog> dialog;
    Outcome outcome;
    bool launched = false;
};

// The callback holds outcome by reference, so the Outcome must outlive the dialog. initial is the
// folder to start in for an open dialog and the proposed file for a save dialog.
std::unique_ptr<FileDialog> makeFileDialog (Outcome& outcome, const juce::File& initial, bool save,
                                            const juce::String& title = "Load MIDI Mappings",
                                            const juce::String& filter = "*.q57midi")
{
    return std::make_unique<FileDialog> (initial, title, filter, save,
                                         [&outcome] (const juce::File& f) { outcome.chosen = f; });
}

// Sets no onCannotRun; Running adds it. A test that calls this directly therefore gets the
// behaviour of a question without a fallback. As with the file dialog, outcome must outlive the
// result.
std::unique_ptr<Question> makeQuestion (Outcome& outcome, const juce::String& title = "Save MIDI Mappings",
                                        const juce::String& text = "\"My Mappings.q57midi\" already exists. Replace it?")
{
    return std::make_unique<Question> (title, text, [&outcome] (bool yes) { outcome.answer = yes; });
}

// Adds nothing to the fixture; it gives the plain TEST_F cases a suite name of their own.
class DesktopDialogs : public FakeDesktop
{
};

//==============================================================================
struct ChoiceCase
{
    // Used as the test name suffix, so it must be unique in its table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    const char* kdeSession; // nullptr: unset
    bool kdialog, zenity;
    DialogProgram::Kind expected;
};

class DialogProgramChoice : public FakeDesktop
    , public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P (DialogProgramChoice, PicksTheProgramOfTheSession)
{
    const auto& c = GetParam();
    // A null session leaves the variable as it is, so the "unset" cases count on the fixture to
    // start without KDE_FULL_SESSION.
    if (c.kdeSession != nullptr)
        ::setenv ("KDE_FULL_SESSION", c.kdeSession, 1);
    // The fakes are installed before the choice is made, because the choice depends on which
    // programs the search path holds at that moment.
    if (c.kdialog)
        fake ("kdialog");
    if (c.zenity)
        fake ("zenity");

    const auto program = q57linux::chooseDialogProgram();
    EXPECT_EQ (program.kind, c.expected);
    if (c.expected == DialogProgram::Kind::none)
    {
        // No program means an empty path as well as Kind::none, and launch() reports it at once
        // through its return value. The question is a temporary that is made and destroyed inside
        // the same message-thread call.
        EXPECT_TRUE (program.path.isEmpty());
        Outcome outcome;
        q57test::onMessageThread ([&] { EXPECT_FALSE (makeQuestion (outcome)->launch()); });
    }
    else
    {
        EXPECT_EQ (program.path, fakebin.getChildFile (c.expected == DialogProgram::Kind::kdialog ? "kdialog" : "zenity").getFullPathName());
    }
}

// The session matters only when both programs are installed: exactly "true" picks kdialog, while
// "TRUE" or an unset variable picks zenity. With a single program installed that one is taken,
// even zenity in a KDE session.
INSTANTIATE_TEST_SUITE_P (Cases, DialogProgramChoice,
                          ::testing::Values (ChoiceCase { "kdeTrueBoth", "true", true, true, DialogProgram::Kind::kdialog },
                                             ChoiceCase { "kdeUpperCaseBoth", "TRUE", true, true, DialogProgram::Kind::zenity },
                                             ChoiceCase { "unsetBoth", nullptr, true, true, DialogProgram::Kind::zenity },
                                             ChoiceCase { "unsetKdialogOnly", nullptr, true, false, DialogProgram::Kind::kdialog },
                                             ChoiceCase { "kdeTrueZenityOnly", "true", false, true, DialogProgram::Kind::zenity },
                                             ChoiceCase { "unsetNeither", nullptr, false, false, DialogProgram::Kind::none },
                                             ChoiceCase { "kdeTrueNeither", "true", false, false, DialogProgram::Kind::none }),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
struct ArgvCase
{
    const char* name;
    const char* program; // the one fake installed
    int mode;            // 0 question, 1 open, 2 save
    const char* title;
    const char* text;
    // The two tags are replaced at run time because the test folder's path is not known when the
    // table is built.
    Args expected; // "@F" stands for the dialog's folder, "@P" for its proposed file
};

class DialogArguments : public FakeDesktop
    , public ::testing::WithParamInterface<ArgvCase>
{
};

// Compares the complete logged vector, so an extra, absent, reordered or wrongly split argument
// fails the test.
TEST_P (DialogArguments, AreExactlyTheArgumentVector)
{
    const auto& c = GetParam();
    const Answer modernZenity { "4.0.1\n" };
    // Exit 1 with no output ends the dialog quickly without a result, since only the arguments
    // matter here. The 4.0.1 version answer keeps --confirm-overwrite out of the zenity save
    // cases.
    fake (c.program, { "", 1 }, &modernZenity);
    const auto folder = q57test::freshFolder ("maps");
    // The proposed file is never created; a save dialog is given a name that need not exist.
    const auto proposal = folder.getChildFile ("My Mappings.q57midi");

    if (c.mode == 0)
    {
        // The two branches need separate Running types. Each run ends with its block, so the
        // program has finished and the dialog is gone before the log is read below.
        Running<Question> run ([&] (Outcome& o) { return makeQuestion (o, c.title, c.text); });
        ASSERT_TRUE (run.launched);
        ASSERT_TRUE (run.finish());
    }
    else
    {
        Running<FileDialog> run ([&] (Outcome& o) { return makeFileDialog (o, c.mode == 1 ? folder : proposal, c.mode == 2, c.title); });
        ASSERT_TRUE (run.launched);
        ASSERT_TRUE (run.finish());
    }

    Args expected;
    for (auto arg : c.expected)
    {
        // Replaces the two characters of a tag inside the argument and keeps the text around it.
        // In "--filename=@P" the tag is found at index 11, so the option prefix stays; in "@F/"
        // the slash after the folder stays.
        for (auto [tag, value] : { std::pair<const char*, juce::File> { "@F", folder }, { "@P", proposal } })
            if (auto at = arg.find (tag); at != std::string::npos)
                arg.replace (at, 2, value.getFullPathName().toStdString());
        expected.push_back (arg);
    }
    EXPECT_EQ (loggedArguments (fakebin, c.program), expected);
    // The version decides only about an option for saving with zenity, so no other combination may
    // spend time on a probe.
    const bool zenitySave = juce::String (c.program) == "zenity" && c.mode == 2;
    EXPECT_EQ (ran (fakebin, c.program + juce::String (".version")), zenitySave);
}

// Open dialogs get the folder with a trailing slash, save dialogs the proposed file without one.
// Empty texts become "Question", "Open File" or "Save File", and two blanks count as empty too.
// For kdialog a leading dash is defused by a space, so "-x" arrives as " -x".
INSTANTIATE_TEST_SUITE_P (
    Modes, DialogArguments,
    ::testing::Values (
        ArgvCase { "kdialogQuestion", "kdialog", 0, "Save MIDI Mappings", "\"a.q57midi\" already exists. Replace it?", { "--title", "Save MIDI Mappings", "--warningyesno", "\"a.q57midi\" already exists. Replace it?" } },
        ArgvCase { "zenityQuestion", "zenity", 0, "Save MIDI Mappings", "<b>x</b> & y", { "--question", "--no-markup", "--title=Save MIDI Mappings", "--text=<b>x</b> & y" } },
        ArgvCase { "kdialogOpen", "kdialog", 1, "Load MIDI Mappings", "", { "--title", "Load MIDI Mappings", "--getopenfilename", "@F/", "*.q57midi" } },
        ArgvCase { "kdialogSave", "kdialog", 2, "Save MIDI Mappings", "", { "--title", "Save MIDI Mappings", "--getsavefilename", "@P", "*.q57midi" } },
        ArgvCase { "zenityOpen", "zenity", 1, "Load MIDI Mappings", "", { "--file-selection", "--title=Load MIDI Mappings", "--file-filter=*.q57midi", "--filename=@F/" } },
        ArgvCase { "zenitySave", "zenity", 2, "Save MIDI Mappings", "", { "--file-selection", "--title=Save MIDI Mappings", "--file-filter=*.q57midi", "--filename=@P", "--save" } },
        // No empty argument, and no text that reads as an option.
        ArgvCase { "kdialogEmptyTexts", "kdialog", 0, "", "", { "--title", "Question", "--warningyesno", "Question" } },
        ArgvCase { "kdialogDashTexts", "kdialog", 0, "-x", "--help", { "--title", " -x", "--warningyesno", " --help" } },
        ArgvCase { "zenityEmptyTexts", "zenity", 0, "", "  ", { "--question", "--no-markup", "--title=Question", "--text=Question" } },
        ArgvCase { "kdialogOpenNoTitle", "kdialog", 1, "", "", { "--title", "Open File", "--getopenfilename", "@F/", "*.q57midi" } },
        ArgvCase { "zenitySaveNoTitle", "zenity", 2, "", "", { "--file-selection", "--title=Save File", "--file-filter=*.q57midi", "--filename=@P", "--save" } }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST_F (DesktopDialogs, AnEmptyFilterIsLeftOutNotPassedEmpty)
{
    fake ("kdialog", { "", 1 });
    const auto folder = q57test::freshFolder ("loops");
    Running<FileDialog> run ([&] (Outcome& o) { return makeFileDialog (o, folder, false, "Load Loop", ""); });
    ASSERT_TRUE (run.launched);
    ASSERT_TRUE (run.finish());
    // The filter is kdialog's last argument. With an empty filter the vector ends after the
    // folder, at four entries, instead of carrying an empty fifth one.
    EXPECT_EQ (loggedArguments (fakebin, "kdialog"), (Args { "--title", "Load Loop", "--getopenfilename", folder.getFullPathName().toStdString() + "/" }));
}

//==============================================================================
struct VersionCase
{
    const char* name;
    // The raw text the program prints, with or without a line feed, so the parser has to cope with
    // both.
    const char* version;
    // Serves as the expected result of the parser and as the expected presence of the option in a
    // real save.
    bool confirmOverwrite;
};

class ZenityVersionGate : public FakeDesktop
    , public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P (ZenityVersionGate, AsksForConfirmOverwriteOnlyBefore391)
{
    const auto& c = GetParam();
    // Tests the parser directly first, then the same text through a whole save dialog, so a
    // failure shows which of the two is wrong.
    EXPECT_EQ (q57linux::zenityVersionIsOld (c.version), c.confirmOverwrite);

    const Answer version { c.version };
    fake ("zenity", { "", 1 }, &version);
    const auto proposal = q57test::freshFolder ("loops").getChildFile ("Loop.wav");
    Running<FileDialog> run ([&] (Outcome& o) { return makeFileDialog (o, proposal, true, "Save Loop", "*.wav"); });
    ASSERT_TRUE (run.launched);
    ASSERT_TRUE (run.finish());

    Args expected { "--file-selection", "--title=Save Loop", "--file-filter=*.wav", "--filename=" + proposal.getFullPathName().toStdString(), "--save" };
    // The option is expected last, after --save, because the vectors are compared in order.
    if (c.confirmOverwrite)
        expected.push_back ("--confirm-overwrite");
    EXPECT_EQ (loggedArguments (fakebin, "zenity"), expected);
    EXPECT_EQ (loggedArguments (fakebin, "zenity.version"), (Args { "--version" }));
}

// Major and minor are compared as numbers: 3.90 is old because 90 is below 91, 2.32 because 2 is
// below 3, and 4.0 is new although its minor is 0. Text without a readable major.minor pair, such
// as "3" or "zenity.x", counts as new, so the option is left out.
INSTANTIATE_TEST_SUITE_P (Versions, ZenityVersionGate,
                          ::testing::Values (VersionCase { "v3_44", "3.44.0\n", true },
                                             VersionCase { "v3_90", "3.90", true },
                                             VersionCase { "v2_32", "2.32.1", true },
                                             VersionCase { "v3_91", "3.91.0", false },
                                             VersionCase { "v4_0", "4.0\n", false },
                                             VersionCase { "noDot", "3", false },
                                             VersionCase { "empty", "", false },
                                             VersionCase { "notANumber", "zenity.x", false }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (DesktopDialogs, TheVersionIsAskedOncePerProgram)
{
    const Answer version { "3.44.0" };
    const auto zenity = fake ("zenity", { "", 1 }, &version);
    EXPECT_TRUE (q57linux::zenityNeedsConfirmOverwrite (zenity.getFullPathName()));
    // Removes the trace of the first probe, so that the check below can only see a second one. The
    // second call must still answer true, this time from the remembered result.
    fakebin.getChildFile ("zenity.version.argv").deleteFile();
    EXPECT_TRUE (q57linux::zenityNeedsConfirmOverwrite (zenity.getFullPathName()));
    EXPECT_FALSE (ran (fakebin, "zenity.version"));
}

// Several threads asking at once still start one probe and agree on its answer.
class ZenityVersionGateConcurrency : public FakeDesktop
{
};

TEST_F (ZenityVersionGateConcurrency, ManyCallersOneProbe)
{
    // The 0.3 s delay keeps the first probe running while the other threads arrive, which makes
    // them meet an unfinished probe rather than a stored answer.
    const Answer slowOldVersion { "3.44.0\n", 0, 0.3 };
    const auto zenity = fake ("zenity", { "", 1 }, &slowOldVersion).getFullPathName();
    // Atomic because six threads add to it without a lock.
    std::atomic<int> old { 0 };
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i)
        callers.emplace_back ([&] { old += q57linux::zenityNeedsConfirmOverwrite (zenity) ? 1 : 0; });
    // The threads refer to the locals old and zenity, and the count is final only once all of them
    // have ended.
    for (auto& t : callers)
        t.join();

    // Callers that waited must get the real answer, not a default: a thread that gave up early
    // would count as new and bring the sum below 6.
    EXPECT_EQ (old.load(), 6);
    EXPECT_EQ (timesRun (fakebin, "zenity.version"), 1);
}

TEST_F (DesktopDialogs, AHangingVersionProbeCostsAboutASecondAndCountsAsNew)
{
    const Answer hang { "", 0, 5.0 };
    const auto zenity = fake ("zenity", { "", 1 }, &hang);
    const auto began = std::chrono::steady_clock::now();
    const bool old = q57linux::zenityNeedsConfirmOverwrite (zenity.getFullPathName());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - began).count();

    // A probe without an answer is treated like a new version, so saving goes on without the extra
    // option.
    EXPECT_FALSE (old);
    // About 1.1 s; the margin still tells a probe that waited for the 5 s sleep.
    EXPECT_LT (took, 3500);
    // The lower bound shows that the probe really waited for its limit; a program that failed to
    // start would return far sooner.
    EXPECT_GE (took, 900);
    // Giving up on the probe must also end it: its process is gone and reaped by the time the call
    // returns, not left to sleep out its 5 s.
    EXPECT_TRUE (processGone (loggedPid (fakebin, "zenity.version")));
    EXPECT_TRUE (zombieChildren().empty());
}

//==============================================================================
struct FileOutcomeCase
{
    const char* name;
    Answer answer;
    const char* chosen; // nullptr: nothing chosen
    bool cannotRun;
};

class FileDialogOutcome : public FakeDesktop
    , public ::testing::WithParamInterface<FileOutcomeCase>
{
};

TEST_P (FileDialogOutcome, OnlyAnAbsolutePathAfterExit0IsAChoice)
{
    const auto& c = GetParam();
    const Answer modern { "4.0" };
    fake ("zenity", c.answer, &modern);
    Running<FileDialog> run ([&] (Outcome& o) { return makeFileDialog (o, q57test::testHome(), false); });
    ASSERT_TRUE (run.launched);
    ASSERT_TRUE (run.finish());

    // value_or turns an absent choice into an empty File, so the comparison fails with a readable
    // message instead of reading an empty optional.
    if (c.chosen == nullptr)
        EXPECT_FALSE (run.outcome.chosen.has_value());
    else
        EXPECT_EQ (run.outcome.chosen.value_or (juce::File()), juce::File (c.chosen));
    EXPECT_EQ (run.outcome.cannotRun, c.cannotRun);
}

// Output is trimmed and cut to its first line, so "/a\n/b\n" gives "/a". A path printed with exit
// 1 is still a cancel. A signal leads to the fallback only when nothing was printed, whereas 126
// and 127 do so in either case, even with "/a" on the output.
INSTANTIATE_TEST_SUITE_P (Outputs, FileDialogOutcome,
                          ::testing::Values (FileOutcomeCase { "absolute", { "/a/b.q57midi\n" }, "/a/b.q57midi", false },
                                             FileOutcomeCase { "relative", { "relative/x\n" }, nullptr, false },
                                             FileOutcomeCase { "twoLines", { "/a\n/b\n" }, "/a", false },
                                             FileOutcomeCase { "spaces", { "  /a  \n" }, "/a", false },
                                             FileOutcomeCase { "empty", { "" }, nullptr, false },
                                             FileOutcomeCase { "cancelled", { "/a\n", 1 }, nullptr, false },
                                             FileOutcomeCase { "slow", { "/slow\n", 0, 0.4 }, "/slow", false },
                                             FileOutcomeCase { "signalWithOutput", { "/a\n", 0, 0, true }, nullptr, false },
                                             FileOutcomeCase { "signalSilent", { "", 0, 0, true }, nullptr, true },
                                             FileOutcomeCase { "exit127", { "", 127 }, nullptr, true },
                                             FileOutcomeCase { "exit126", { "/a\n", 126 }, nullptr, true }),
                          [] (const auto& p) { return std::string (p.param.name); });

struct QuestionCase
{
    const char* name;
    Answer answer;
    std::optional<bool> yes; // nullopt: the fallback instead
};

class QuestionOutcome : public FakeDesktop
    , public ::testing::WithParamInterface<QuestionCase>
{
};

TEST_P (QuestionOutcome, OnlyARealExit0IsYes)
{
    const auto& c = GetParam();
    fake ("kdialog", c.answer);
    Running<Question> run ([&] (Outcome& o) { return makeQuestion (o); });
    ASSERT_TRUE (run.launched);
    ASSERT_TRUE (run.finish());

    // Compares the optionals themselves, so a fallback case passes only if the answer callback
    // never ran. Together with the next check this shows that a dialog delivers an answer or calls
    // the fallback, but not both.
    EXPECT_EQ (run.outcome.answer, c.yes);
    EXPECT_EQ (run.outcome.cannotRun, ! c.yes.has_value());
}

// Exit codes 1, 2 and 255 are all a plain no. Code 127 and a death by signal mean the user was not
// properly asked, so they go to the fallback instead of becoming an answer.
INSTANTIATE_TEST_SUITE_P (Endings, QuestionOutcome,
                          ::testing::Values (QuestionCase { "exit0", { "" }, true },
                                             QuestionCase { "exit1", { "", 1 }, false },
                                             QuestionCase { "exit2", { "", 2 }, false },
                                             QuestionCase { "exit255", { "", 255 }, false },
                                             QuestionCase { "signal", { "", 0, 0, true }, std::nullopt },
                                             QuestionCase { "exit127", { "", 127 }, std::nullopt }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (DesktopDialogs, WithoutAFallbackAProgramThatCannotRunAnswersNo)
{
    fake ("zenity", { "", 127 });
    Outcome outcome;
    std::unique_ptr<Question> question;
    q57test::onMessageThread ([&] {
        question = makeQuestion (outcome);
        // The fake itself starts, so launch() succeeds; its exit 127 is only seen later by the
        // timer.
        EXPECT_TRUE (question->launch());
    });
    // Waits for the answer itself, reading it on the message thread that writes it. Without
    // onCannotRun the question must still resolve to no, or its caller would wait forever.
    ASSERT_TRUE (waitFor ([&] { bool r = false; q57test::onMessageThread ([&] { r = outcome.answer.has_value(); }); return r; }));
    EXPECT_EQ (outcome.answer, false);
    q57test::onMessageThread ([&] { question.reset(); });
}

TEST_F (DesktopDialogs, WithSigchldIgnoredNoStatusCountsAsYesOrAsAChoice)
{
    // With SIGCHLD ignored the kernel reaps children by itself and discards their exit status, so
    // the dialog cannot learn how its program ended.
    std::signal (SIGCHLD, SIG_IGN); // put back by the fixture
    fake ("kdialog", { "/a\n", 1 });
    {
        Running<Question> run ([&] (Outcome& o) { return makeQuestion (o); });
        ASSERT_TRUE (run.launched);
        ASSERT_TRUE (run.finish());
        EXPECT_EQ (run.outcome.answer, false);
    }
    // The same output with exit 0 would be a yes, and for a file dialog the choice "/a", if the
    // status could be read.
    fake ("kdialog", { "/a\n", 0 });
    {
        Running<Question> run ([&] (Outcome& o) { return makeQuestion (o); });
        ASSERT_TRUE (run.finish());
        EXPECT_EQ (run.outcome.answer, false) << "an exit 0 nobody could see is no yes";
    }
    {
        Running<FileDialog> run ([&] (Outcome& o) { return makeFileDialog (o, q57test::testHome(), false); });
        ASSERT_TRUE (run.finish());
        EXPECT_FALSE (run.outcome.chosen.has_value());
        // A lost status counts as a cancel, not as a program that could not run, so no second
        // dialog is put up.
        EXPECT_FALSE (run.outcome.cannotRun);
    }
}

//==============================================================================
TEST_F (DesktopDialogs, RelativeAndEmptyPathEntriesAreNeverSearchedNorRun)
{
    const auto work = q57test::freshFolder ("work");
    // These decoys exit 0 and print a path. If one were run by mistake, the question would come
    // back as yes instead of the no given by the kdialog in fakebin.
    writeFake (work, "zenity", { "/pwned\n" });
    writeFake (work, "kdialog", { "/pwned\n" });
    fake ("kdialog", { "", 1 });
    ASSERT_TRUE (work.setAsCurrentWorkingDirectory());

    // The leading colon makes an empty entry, which a shell would read as the current folder,
    // where the decoys lie. The search has to skip it and go on to fakebin.
    setPath (":" + fakebin.getFullPathName());
    Running<Question> run ([&] (Outcome& o) { return makeQuestion (o); });
    ASSERT_TRUE (run.launched);
    ASSERT_TRUE (run.finish());
    EXPECT_TRUE (ran (fakebin, "kdialog"));
    EXPECT_EQ (run.outcome.answer, false);

    // The current folder holds both decoys, so searching "." or an empty entry would find them.
    // "work:bin" covers relative names without a dot, and "" a PATH that is set but empty.
    for (const char* path : { ".", ":.:", "work:bin", "" })
    {
        setPath (path);
        EXPECT_EQ (q57linux::chooseDialogProgram().kind, DialogProgram::Kind::none) << path;
        EXPECT_FALSE (q57linux::isOnPath ("zenity")) << path;
    }
    EXPECT_FALSE (ran (work, "zenity"));
    EXPECT_FALSE (ran (work, "kdialog"));
}

TEST_F (DesktopDialogs, WithoutPathOnlyUsrBinAndBinAreSearched)
{
    const auto work = q57test::freshFolder ("work");
    writeFake (work, "q57-only-here", {});
    ASSERT_TRUE (work.setAsCurrentWorkingDirectory());
    ::unsetenv ("PATH");

    const auto sh = q57linux::findOnPath ("sh");
    // Either folder is accepted, because systems differ in where sh is found first.
    EXPECT_TRUE (sh == "/usr/bin/sh" || sh == "/bin/sh") << sh;
    EXPECT_TRUE (q57linux::findOnPath ("q57-only-here").isEmpty());
    // A name with a slash is a path of its own and could lead out of the searched folders, so it
    // must find nothing. The empty name below would otherwise match a search folder itself.
    EXPECT_TRUE (q57linux::findOnPath ("../work/q57-only-here").isEmpty());
    EXPECT_TRUE (q57linux::findOnPath ("").isEmpty());
}

TEST_F (DesktopDialogs, AFakeThatCannotBeExecutedGivesTheFallback)
{
    // A folder called zenity is no program.
    ASSERT_TRUE (fakebin.getChildFile ("zenity").createDirectory());
    // Folders usually carry the execute permission too, so the search must also ask for a regular
    // file.
    EXPECT_EQ (q57linux::chooseDialogProgram().kind, DialogProgram::Kind::none);
    Outcome outcome;
    q57test::onMessageThread ([&] { EXPECT_FALSE (makeQuestion (outcome)->launch()); });

    // A script whose interpreter is missing: the start fails, seen at once.
    ASSERT_TRUE (fakebin.getChildFile ("zenity").deleteRecursively());
    // This file is regular and executable, so the program choice accepts it; only the attempt to
    // execute it fails. launch() must report that itself, as no timer tick would bring the news
    // later.
    auto broken = fakebin.getChildFile ("zenity");
    broken.replaceWithText ("#!/nonexistent/sh\nexit 0\n");
    broken.setExecutePermission (true);
    q57test::onMessageThread ([&] {
        EXPECT_FALSE (makeQuestion (outcome)->launch());
        EXPECT_FALSE (makeFileDialog (outcome, q57test::testHome(), true)->launch());
    });
    EXPECT_TRUE (zombieChildren().empty());
}

TEST_F (DesktopDialogs, DestroyingADialogKillsAndReapsItsProgram)
{
    // Thirty seconds is far longer than the test should take, so the program can only disappear
    // because the dialog ended it.
    fake ("kdialog", { "", 0, 30.0 });
    for (int mode = 0; mode < 2; ++mode)
    {
        Outcome outcome;
        std::unique_ptr<FileDialog> file;
        std::unique_ptr<Question> question;
        q57test::onMessageThread ([&] {
            if (mode == 0)
                ASSERT_TRUE ((question = makeQuestion (outcome))->launch());
            else
                ASSERT_TRUE ((file = makeFileDialog (outcome, q57test::testHome(), false))->launch());
        });
        // The fake writes its process id and its arguments in its own time, so both logs must
        // exist before the dialog is destroyed and the logs are deleted.
        ASSERT_TRUE (waitFor ([&] { return loggedPid (fakebin, "kdialog") > 0 && ran (fakebin, "kdialog"); }));
        const auto pid = loggedPid (fakebin, "kdialog");
        // Proves that the program is alive before the reset; otherwise the checks after it would
        // mean nothing.
        ASSERT_FALSE (processGone (pid));

        q57test::onMessageThread ([&] { question.reset(); file.reset(); });
        // Checked without waiting: the destructor must have killed and reaped the program before
        // it returned. It must also stay silent, so neither callback may have run.
        EXPECT_TRUE (processGone (pid));
        EXPECT_TRUE (zombieChildren().empty());
        EXPECT_FALSE (outcome.answer.has_value());
        EXPECT_FALSE (outcome.chosen.has_value());
        // Clears the logs, or the second round would take the dead process of the first for its
        // own.
        fakebin.getChildFile ("kdialog.argv").deleteFile();
        fakebin.getChildFile ("kdialog.pid").deleteFile();
    }
}

TEST_F (DesktopDialogs, ReplacingADialogFromItsOwnCallbackIsSafe)
{
    fake ("zenity", { "/a\n" });
    Outcome second;
    std::unique_ptr<Question> question;
    std::unique_ptr<FileDialog> dialog;
    int calls = 0;
    q57test::onMessageThread ([&] {
        dialog = std::make_unique<FileDialog> (q57test::testHome(), "Load", "*", false, [&] (const juce::File&) {
            ++calls;
            dialog = makeFileDialog (second, q57test::testHome(), false); // destroys the caller
            // This still reads a capture of the running lambda after the dialog that owned it has
            // gone, so the dialog must keep its callback alive until the call returns and must not
            // touch its own members afterwards.
            dialog->launch();
        });
        EXPECT_TRUE (dialog->launch());
    });
    // second is filled only by the replacement dialog, so this waits until that one has run its
    // own program and delivered "/a".
    ASSERT_TRUE (waitFor ([&] { bool r = false; q57test::onMessageThread ([&] { r = second.chosen.has_value(); }); return r; }));
    q57test::onMessageThread ([&] {
        // The replacement has a callback of its own, so a count of 1 shows that the destroyed
        // dialog delivered exactly once.
        EXPECT_EQ (calls, 1);
        dialog.reset();
    });
}
} // namespace
