// MIDI map files loaded and saved from the editor through the desktop's
// dialog programs (fakes on PATH) and through JUCE's own windows when there
// are none: the titles, filter and proposal, the forced extension and the
// question before it replaces another file, and the failures the user sees.

#include "core/MidiMapFiles.h"
#include "gui/EditorTestRig.h"
#include "support/DesktopFakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace desktoptest;
using q57guitest::EditorTestRig;

namespace
{
// The parameter the tests bind. Its ID is turned into an index with indexOf() before it goes into
// ccMap.
const juce::String delayA { "vl_q57_delaya_s" };

// Runs the real editor against shell scripts that stand in for the dialog programs. The dialogs
// answer some time after the request, so the tests poll with waitFor for the result and reach the
// editor and processor through rig->on.
class MapDialogs : public FakeDesktop
{
protected:
    void SetUp() override
    {
        // The base is set up before the rig and torn down after it, so the editor lives wholly
        // inside the fake desktop.
        FakeDesktop::SetUp();
        folder = q57test::freshFolder ("maps");
        rig = std::make_unique<EditorTestRig>();
    }
    void TearDown() override
    {
        rig.reset();
        FakeDesktop::TearDown();
    }

    // A dialog program that answers a file dialog with path and a question
    // with the exit status answer, logging each kind's arguments.
    void program (const juce::String& name, const juce::String& path, int answer = 0)
    {
        // Gives the shell-quoted log path in fakebin, such as "zenity.question.argv" for a
        // question and "zenity.argv" for a file dialog.
        const auto log = [&] (const char* tag) { return quoted (fakebin.getChildFile (name + tag).getFullPathName()); };
        juce::String script;
        // The script first answers a --version probe without logging it. It then scans its
        // arguments for a question flag, logs them and exits with answer. Otherwise it logs them
        // as a file dialog and prints path. Arguments are separated by NUL, so blanks inside one
        // survive, and each run overwrites the log of its kind.
        script << "#!/bin/sh\n"
               << "if [ \"$1\" = --version ]; then echo 4.0; exit 0; fi\n"
               << "for a in \"$@\"; do case \"$a\" in --question|--warningyesno)\n"
               << "  /usr/bin/printf '%s\\0' \"$@\" > " << log (".question.argv") << "; exit " << answer << ";; esac; done\n"
               << "/usr/bin/printf '%s\\0' \"$@\" > " << log (".argv") << "\n"
               << "echo " << quoted (path) << "\nexit 0\n";
        auto file = fakebin.getChildFile (name);
        // Written without a byte-order mark and with plain line feeds, since either a mark or a
        // carriage return would spoil the "#!" line.
        file.replaceWithText (script, false, false, "\n");
        file.setExecutePermission (true);
    }

    int mapped (int controller)
    {
        // Gives the parameter index bound to the controller, or -1 when it has none.
        return rig->on ([&] { return (int) rig->processor->midiLearn.ccMap[controller].load(); });
    }
    int delayIndex()
    {
        return rig->on ([&] { return rig->processor->midiLearn.indexOf (delayA); });
    }
    // A map file binding controller 20 to DELAY A, written by a processor of its own.
    juce::File mapWithController20 (const juce::String& name)
    {
        // Uses a second processor so the rig's own tables stay as they are. They are cleared first
        // so that the file holds just this one binding, whatever a new processor starts with.
        auto file = folder.getChildFile (name);
        rig->on ([&] {
            PluginProcessor other;
            auto& learn = other.midiLearn;
            learn.clearAll();
            learn.ccMap[20].exchange (learn.indexOf (delayA));
            EXPECT_TRUE (learn.writeFile (file));
        });
        return file;
    }
    juce::String strip()
    {
        return rig->on ([&] { return rig->editor->getHelpStripText(); });
    }
    void load()
    {
        // Only starts the dialog; callers must wait for the outcome.
        rig->on ([&] { rig->editor->loadMidiMappingsDialog(); });
    }
    void save()
    {
        rig->on ([&] { rig->editor->saveMidiMappingsDialog(); });
    }

    std::unique_ptr<EditorTestRig> rig;
    juce::File folder;
};

TEST_F (MapDialogs, LoadingThroughZenityAdoptsTheChosenMap)
{
    const auto file = mapWithController20 ("Live.q57midi");
    // With the tables empty, controller 20 can get its binding only from the loaded file.
    rig->on ([&] { rig->processor->midiLearn.clearAll(); });
    program ("zenity", file.getFullPathName());
    load();

    ASSERT_TRUE (waitFor ([&] { return mapped (20) == delayIndex(); }, 10000));
    const auto folderPath = MidiLearnManager::mapFolder().getFullPathName().toStdString();
    // The trailing slash makes zenity open in that folder instead of proposing a file name.
    EXPECT_EQ (loggedArguments (fakebin, "zenity"),
               (std::vector<std::string> { "--file-selection", "--title=Load MIDI Mappings", "--file-filter=*.q57midi",
                                           "--filename=" + folderPath + "/" }));
    EXPECT_TRUE (MidiLearnManager::mapFolder().isDirectory());
    EXPECT_FALSE (rig->on ([&] { return rig->processor->midiLearn.isDirty(); })) << "merged into the current map at once";
}

TEST_F (MapDialogs, LoadingThroughKdialogStartsInTheMapFolder)
{
    const auto file = mapWithController20 ("Stage.q57midi");
    rig->on ([&] { rig->processor->midiLearn.clearAll(); });
    program ("kdialog", file.getFullPathName());
    load();

    ASSERT_TRUE (waitFor ([&] { return mapped (20) == delayIndex(); }, 10000));
    const auto folderPath = MidiLearnManager::mapFolder().getFullPathName().toStdString();
    EXPECT_EQ (loggedArguments (fakebin, "kdialog"),
               (std::vector<std::string> { "--title", "Load MIDI Mappings", "--getopenfilename", folderPath + "/", "*.q57midi" }));
}

TEST_F (MapDialogs, CancellingALoadChangesNothing)
{
    // The binding on controller 21 is the witness: a cancelled load that cleared or replaced the
    // map would lose it.
    rig->on ([&] {
        rig->processor->midiLearn.clearAll();
        rig->processor->midiLearn.ccMap[21].exchange (rig->processor->midiLearn.indexOf (delayA));
    });
    // Zenity exits with 1 when the user cancels.
    fake ("zenity", { "", 1 });
    load();
    ASSERT_TRUE (waitFor ([&] { return ran (fakebin, "zenity"); }, 10000));
    // Nothing signals the end of a cancelled load, so this pause gives an unwanted change or
    // message time to appear.
    juce::Thread::sleep (400);
    EXPECT_EQ (mapped (21), delayIndex());
    EXPECT_EQ (strip().contains ("could not"), false) << strip();
}

TEST_F (MapDialogs, SavingThroughKdialogAddsTheExtension)
{
    ::setenv ("KDE_FULL_SESSION", "true", 1);
    // Both programs are installed, and zenity's answer is a path the test does not expect. In a
    // KDE session kdialog must be chosen, which the last checks confirm from the logs.
    program ("zenity", "/nowhere");
    // The chosen name has no extension, so "Live" must be written as "Live.q57midi" and no plain
    // "Live" may appear.
    program ("kdialog", folder.getChildFile ("Live").getFullPathName());
    rig->on ([&] { rig->processor->midiLearn.ccMap[20].exchange (rig->processor->midiLearn.indexOf (delayA)); });
    save();

    const auto written = folder.getChildFile ("Live.q57midi");
    ASSERT_TRUE (waitFor ([&] { return written.existsAsFile(); }, 10000));
    EXPECT_TRUE (written.loadFileAsString().contains ("Q57MIDIMAP"));
    EXPECT_FALSE (folder.getChildFile ("Live").exists());
    const auto proposal = MidiLearnManager::mapFolder().getChildFile ("My Mappings.q57midi").getFullPathName().toStdString();
    EXPECT_EQ (loggedArguments (fakebin, "kdialog"),
               (std::vector<std::string> { "--title", "Save MIDI Mappings", "--getsavefilename", proposal, "*.q57midi" }));
    EXPECT_FALSE (ran (fakebin, "zenity"));
    EXPECT_FALSE (fakebin.getChildFile ("kdialog.question.argv").exists()) << "nothing to replace";
}

TEST_F (MapDialogs, AForcedExtensionThatMeetsAnotherFileAsksFirst)
{
    struct Case
    {
        const char* program;
        bool yes;
    };
    const auto existing = folder.getChildFile ("foo.q57midi");
    for (const auto& c : { Case { "zenity", false }, Case { "zenity", true }, Case { "kdialog", false }, Case { "kdialog", true } })
    {
        SCOPED_TRACE (std::string (c.program) + (c.yes ? ", yes" : ", no"));
        // Starting from an empty folder leaves one program to be found, and removes the previous
        // round's log, which would satisfy the wait below too early.
        fakebin.deleteRecursively();
        fakebin.createDirectory();
        // Put back each round, because a "yes" round overwrites it.
        existing.replaceWithText ("the old file, byte for byte");
        // The dialog returns "foo.xml", which does not exist, so the clash arises only once the
        // extension is forced to give "foo.q57midi". Exit status 0 stands for yes and 1 for no.
        program (c.program, folder.getChildFile ("foo.xml").getFullPathName(), c.yes ? 0 : 1);
        save();

        const auto tag = juce::String (c.program) + ".question";
        // The shell creates the log before printf fills it, so the wait is for all four arguments
        // and not merely for the file.
        ASSERT_TRUE (waitFor ([&] { return loggedArguments (fakebin, tag).size() == 4; }, 10000)) << "no question was asked";
        const auto args = loggedArguments (fakebin, tag);
        // Zenity takes the message inside a --text= option, kdialog as an argument of its own.
        EXPECT_NE (std::find (args.begin(), args.end(), std::string (c.program) == "zenity" ? "--text=\"foo.q57midi\" already exists. Replace it?" : "\"foo.q57midi\" already exists. Replace it?"),
                   args.end())
            << ::testing::PrintToString (args);

        juce::Thread::sleep (400); // the answer is read by a 100 ms poll
        if (c.yes)
            EXPECT_TRUE (waitFor ([&] { return existing.loadFileAsString().contains ("Q57MIDIMAP"); }, 5000));
        else
            EXPECT_EQ (existing.loadFileAsString(), "the old file, byte for byte");
        EXPECT_FALSE (folder.getChildFile ("foo.xml").exists());
    }
}

TEST_F (MapDialogs, ASaveThatFailsSaysSo)
{
    // A regular file stands where the path needs a folder, so the write fails whatever rights the
    // user running the test has.
    const auto notAFolder = folder.getChildFile ("plain file");
    notAFolder.replaceWithText ("x");
    program ("zenity", notAFolder.getChildFile ("Live.q57midi").getFullPathName());
    save();
    ASSERT_TRUE (waitFor ([&] { return strip().contains ("could not be saved"); }, 10000)) << strip();
    EXPECT_TRUE (strip().contains (notAFolder.getChildFile ("Live.q57midi").getFullPathName()));
}

TEST_F (MapDialogs, OnlyARegularFileOfAMapsSizeIsRead)
{
    // Opening a pipe that has no writer blocks the reader, so a load that did not check the file
    // type first would hang here.
    const auto fifo = folder.getChildFile ("pipe.q57midi");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Begins as a map like those the other tests load, so its size is what must get it refused.
    auto large = mapWithController20 ("large.q57midi");
    {
        juce::FileOutputStream out (large);
        out.setPosition (large.getSize());
        // 32768 lines of 62 bytes add 2031616 bytes, a little under 2 MiB.
        for (int i = 0; i < (1 << 20) / 32; ++i)
            out << "<!-- padding padding padding padding padding padding padd -->\n";
    }
    // Fails if the limit is raised past the padded size, in which case the padding has to grow
    // with it.
    ASSERT_GT (large.getSize(), q57::midimap::kMaxFileBytes);

    rig->on ([&] { rig->processor->midiLearn.clearAll(); });
    int n = 0;
    for (const auto& path : { fifo.getFullPathName(), juce::String ("/dev/zero"), large.getFullPathName() })
    {
        SCOPED_TRACE (path);
        // Clears the previous path's message, which would otherwise satisfy the wait before this
        // load has failed.
        rig->on ([&] { rig->editor->showStatus ({}, 0); });
        program ("zenity", path);
        load();
        ASSERT_TRUE (waitFor ([&] { return strip().contains ("could not be read"); }, 10000)) << strip();
        EXPECT_EQ (mapped (20), -1);
        ++n;
    }
    EXPECT_EQ (n, 3);
}

//==============================================================================
// Without a dialog program: JUCE's own chooser, then JUCE's own question.
class MapDialogWindows : public MapDialogs
{
protected:
    // A skip raised in SetUp keeps the test body from running, while TearDown still runs and
    // releases the rig.
    void SetUp() override
    {
        MapDialogs::SetUp();
        if (! q57test::haveDisplay())
            GTEST_SKIP() << "the fallback windows need an X display (DISPLAY is unset)";
    }

    juce::FileChooserDialogBox* chooserWindow()
    {
        // The cast gives null both when nothing is modal and when the modal component is another
        // kind of window.
        return rig->on ([] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); });
    }

    void chooseInWindow (const juce::String& name, const juce::String& buttonText)
    {
        ASSERT_TRUE (waitFor ([&] { return chooserWindow() != nullptr; }, 10000));
        rig->on ([&] {
            juce::FileBrowserComponent* browser = nullptr;
            juce::TextButton* button = nullptr;
            // Searches the whole component tree, as the browser and the buttons sit at different
            // depths. It is a std::function so that it can call itself, and with several matches
            // the last one found is kept.
            std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
                for (auto* child : c.getChildren())
                {
                    if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                        browser = b;
                    if (auto* t = dynamic_cast<juce::TextButton*> (child); t != nullptr && t->getButtonText() == buttonText)
                        button = t;
                    find (*child);
                }
            };
            find (*chooserWindow());
            ASSERT_NE (browser, nullptr);
            ASSERT_NE (button, nullptr);
            // The root is set before the name, so that the name is resolved inside the test's
            // folder.
            browser->setRoot (folder);
            browser->setFileName (name);
            // The click is delivered by a message, so the chooser closes after this step has
            // returned, not while its components are in use.
            button->triggerClick();
        });
    }

    juce::AlertWindow* question()
    {
        // Null before the question opens and again once it has closed; the test polls for both
        // states.
        return rig->on ([&] {
            auto* q = rig->editor->getMapQuestion();
            return q != nullptr ? q->getAlertWindow() : nullptr;
        });
    }

    void answer (const juce::String& buttonText)
    {
        rig->on ([&] {
            // The triggered click arrives later as a message, so the window is not torn down while
            // its children are being walked.
            for (auto* child : question()->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == buttonText)
                    b->triggerClick();
        });
    }
};

TEST_F (MapDialogWindows, TheWindowsAskBeforeReplacingAndLoad)
{
    const auto existing = folder.getChildFile ("foo.q57midi");
    existing.replaceWithText ("the old file, byte for byte");

    save();
    chooseInWindow ("foo.xml", "Save");
    // As with the dialog programs, "foo.xml" becomes "foo.q57midi", and that file exists.
    ASSERT_TRUE (waitFor ([&] { return question() != nullptr; }, 10000)) << "no question was asked";
    EXPECT_EQ (rig->on ([&] { return question()->getName(); }), "Save MIDI Mappings");
    answer ("No");
    ASSERT_TRUE (waitFor ([&] { return question() == nullptr; }, 10000));
    // The question closing does not prove that no write follows, so a wrong one gets time to show.
    juce::Thread::sleep (200);
    EXPECT_EQ (existing.loadFileAsString(), "the old file, byte for byte");

    save();
    chooseInWindow ("foo.xml", "Save");
    ASSERT_TRUE (waitFor ([&] { return question() != nullptr; }, 10000));
    answer ("Yes");
    ASSERT_TRUE (waitFor ([&] { return existing.loadFileAsString().contains ("Q57MIDIMAP"); }, 10000));
    EXPECT_FALSE (folder.getChildFile ("foo.xml").exists());

    const auto map = mapWithController20 ("Live.q57midi");
    // Empties the rig's map so that the binding awaited below must come from the file.
    rig->on ([&] { rig->processor->midiLearn.clearAll(); });
    load();
    chooseInWindow (map.getFileName(), "Open");
    EXPECT_TRUE (waitFor ([&] { return mapped (20) == delayIndex(); }, 10000));
}
} // namespace
