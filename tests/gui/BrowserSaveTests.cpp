// SAVE and SAVE AS through the browser's panel: every refusal in its order,
// each leaving the bank byte for byte as it was; the writes and what they
// make of the loaded preset; the Default's stored window width; a name that
// turns up between the check and the write; the panel's modes and scrim.

#include "BrowserTestSupport.h"

#include "core/bank/SafeFileOps.h"

using namespace browserTest;

namespace
{
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.setText (text, true);
}
} // namespace

TEST_F (BrowserFixture, RefusedSavesSayWhyAndLeaveTheBankUntouched)
{
    struct Case
    {
        const char* what;
        std::function<void (VLBankBrowser&)> setUp;
        bool saveAs;
        juce::String name; // typed into NAME for SAVE AS
        juce::String description, tags;
        juce::String status;
        bool panelOpen;
    };

    const auto loadAlpha = [this] (VLBankBrowser& b) { b.loadRow (rowOf ("Alpha"), false); };
    const Case cases[] = {
        { "SAVE with nothing loaded", [] (VLBankBrowser&) {}, false, {}, {}, {}, "Nothing loaded to overwrite. Use SAVE AS (or load a preset first).", false },
        { "SAVE AS in Favorites", [] (VLBankBrowser& b) { b.getModel().showFavourites(); }, true, {}, {}, {}, "Pick a folder on the left to save into; Favorites is a view, not a folder. SAVE (overwrite the loaded "
                                                                                                              "preset) still works from here.",
          false },
        { "SAVE of a file gone", [&] (VLBankBrowser& b) {
             loadAlpha (b);
             bankFile ("Alpha.Q57Preset").moveFileTo (bankFile ("Pads/Alpha moved.Q57Preset"));
         },
          false,
          {},
          {},
          {},
          "The loaded preset's file is gone (moved or deleted outside Q57). Use SAVE AS.",
          false },
        { "SAVE AS of a taken name", loadAlpha, true, "Beta", {}, {}, "\"Beta\" is taken here. Pick another name, or rename the other one first.", true },
        { "SAVE AS of the loaded name", loadAlpha, true, "Alpha", {}, {}, "That IS the loaded preset. Use SAVE.", true },
        { "SAVE AS of an empty name", loadAlpha, true, "   ", {}, {}, {}, true },
        { "a description too long", loadAlpha, true, "New", juce::String::repeatedString ("d", 201), {}, {}, true },
        { "thirteen tags", loadAlpha, true, "New", {}, "a,b,c,d,e,f,g,h,i,j,k,l,m", {}, true },
        { "SAVE of a file changed on disk", [&] (VLBankBrowser& b) {
             loadAlpha (b);
             bankFile ("Alpha.Q57Preset").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));
         },
          false,
          {},
          {},
          {},
          "Changed on disk since you loaded it (another instance, or the file manager). Reload it, or use SAVE AS.",
          true },
    };

    for (const auto& c : cases)
    {
        std::map<juce::String, juce::MemoryBlock> before;
        ui ([&] {
            auto& b = browser();
            b.setBrowserVisible (true);
            b.getModel().showFolder (0);
            c.setUp (b);
            before = bankBytes();

            b.doSave (c.saveAs);
            auto& panel = b.getSavePanel();
            if (panel.isVisible())
            {
                if (c.saveAs)
                    typeInto (panel.nameEditor, c.name);
                typeInto (panel.descriptionEditor, c.description);
                typeInto (panel.tagsEditor, c.tags);
                b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
            }

            if (c.status.isNotEmpty())
            {
                EXPECT_EQ (b.getStatusText(), c.status) << c.what;
            }
            else
            {
                // A validator's sentence, shown with its first letter upper case.
                EXPECT_TRUE (b.isStatusShowing()) << c.what;
                EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (b.getStatusText()[0])) << c.what;
            }
            EXPECT_EQ (panel.isVisible(), c.panelOpen) << c.what;
            if (panel.isVisible())
            {
                EXPECT_EQ (panel.noticeText, b.getStatusText()) << c.what;
            }
            b.setBrowserVisible (false);
        });
        // Nothing new, nothing changed (beyond what the case itself did).
        ui ([&] {
            EXPECT_EQ (bankBytes(), before) << c.what;
            for (auto& f : ps::presetRoot().findChildFiles (juce::File::findFiles, true, "*"))
                EXPECT_FALSE (f.getFileName().contains ("_temp")) << c.what;
            EXPECT_FALSE (bankFile ("New.Q57Preset").exists()) << c.what;
        });
        TearDown();
        SetUp();
    }
}

TEST_F (BrowserFixture, RefusalsChangeNoByteOfTheBank)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        b.loadRow (rowOf ("Alpha"), false);
        const auto before = bankBytes();
        for (auto name : { "Beta", "Alpha", "", "bad/name" })
        {
            b.doSave (true);
            typeInto (b.getSavePanel().nameEditor, name);
            b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
            EXPECT_TRUE (b.getSavePanel().isVisible()) << name;
        }
        EXPECT_EQ (bankBytes(), before);
    });
}

TEST_F (BrowserFixture, SaveAsWritesIntoTheShownFolderAndMakesItTheLoadedPreset)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        b.loadRow (rowOf ("Alpha"), false);
        b.getModel().showFolder (1);
        delayParameter().setValueNotifyingHost (0.8f);

        b.doSave (true);
        auto& panel = b.getSavePanel();
        ASSERT_TRUE (panel.isVisible());
        EXPECT_FALSE (panel.nameEditor.isReadOnly());
        EXPECT_EQ (panel.nameLabel.getText(), "NAME");
        EXPECT_TRUE (b.getScrim().isVisible());
        EXPECT_EQ (b.getScrim().panelBounds, panel.getBounds());
        EXPECT_TRUE (b.getScrim().image.isValid());

        typeInto (panel.nameEditor, "  Fresh Pad ");
        typeInto (panel.descriptionEditor, "Bright.");
        typeInto (panel.tagsEditor, "warm, pad");
        panel.okButton.triggerClick(); // performed on a later message-loop turn
    });
    ASSERT_TRUE (eventually ([&] { return browser().getStatusText() == "Saved Fresh Pad"; }));
    ui ([&] {
        auto& b = browser();
        auto& panel = b.getSavePanel();

        const auto file = bankFile ("Pads/Fresh Pad.Q57Preset");
        EXPECT_EQ (b.getStatusText(), "Saved Fresh Pad");
        EXPECT_FALSE (panel.isVisible());
        EXPECT_FALSE (b.getScrim().isVisible());
        EXPECT_EQ (processor->getLoadedPresetFile(), file);
        EXPECT_EQ (bar().getPresetName(), "Fresh Pad");
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), rowOf ("Fresh Pad"));

        q57::PresetSnapshot s;
        ASSERT_TRUE (ps::readPresetFile (file, s));
        EXPECT_EQ (s.note, "Bright.");
        EXPECT_EQ (s.tags, juce::StringArray ({ "warm", "pad" }));
        EXPECT_NEAR (delayParameter().convertTo0to1 (s.values[q57::ids::delayA]), 0.8f, 0.02f);
    });
}

TEST_F (BrowserFixture, SaveOverwritesTheLoadedPresetKeepingItsNameAndFillsThePanelFromIt)
{
    ui ([&] {
        writeDelayPreset ("Pads/Tagged", 0.2f, "Old words.", { "one", "two" });
        auto& b = browser();
        b.setBrowserVisible (true);
        b.getModel().showFolder (1);
        b.loadRow (rowOf ("Tagged"), false);
        delayParameter().setValueNotifyingHost (0.9f);

        b.doSave (false);
        auto& panel = b.getSavePanel();
        ASSERT_TRUE (panel.isVisible());
        EXPECT_TRUE (panel.nameEditor.isReadOnly());
        EXPECT_EQ (panel.nameEditor.getText(), "Tagged");
        EXPECT_EQ (panel.nameLabel.getText(), "NAME (fixed - a different name is SAVE AS or RENAME)");
        EXPECT_EQ (panel.descriptionEditor.getText(), "Old words.");
        EXPECT_EQ (panel.tagsEditor.getText(), "one, two");
        EXPECT_EQ (panel.tagsCounter.getText(), "2 / 12");

        typeInto (panel.descriptionEditor, "New words.");
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (b.getStatusText(), "Saved Tagged");
        q57::PresetSnapshot s;
        ASSERT_TRUE (ps::readPresetFile (bankFile ("Pads/Tagged.Q57Preset"), s));
        EXPECT_EQ (s.note, "New words.");
        EXPECT_NEAR (delayParameter().convertTo0to1 (s.values[q57::ids::delayA]), 0.9f, 0.02f);

        // The recorded time is the new file's: a second SAVE goes through.
        b.doSave (false);
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (b.getStatusText(), "Saved Tagged");
    });
}

TEST_F (BrowserFixture, SavingOverTheDefaultKeepsItsWindowWidthAndADefaultLookalikeGetsTheNote)
{
    ui ([&] {
        ASSERT_TRUE (ps::storeDefaultWindowWidth (1200));
        writeDelayPreset ("Default 2", 0.4f);
        auto& b = browser();
        b.setBrowserVisible (true);

        b.loadRow (rowOf ("Default"), false);
        b.doSave (false);
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (b.getStatusText(), "Saved Default");
        EXPECT_EQ (ps::readDefaultWindowWidth(), 1200);

        b.loadRow (rowOf ("Default 2"), false);
        b.doSave (false);
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (b.getStatusText(), "Saved Default 2 - your startup Default is kept unchanged");

        b.doSave (true);
        typeInto (b.getSavePanel().nameEditor, "Default 3");
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (b.getStatusText(), "Saved Default 3");
    });
}

TEST_F (BrowserFixture, ANameTakenBetweenTheCheckAndTheWriteIsNotReplaced)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        const auto intruder = bankFile ("Late.Q57Preset");
        b.beforeNewFileWriteForTesting = [&] { ASSERT_TRUE (intruder.replaceWithText ("someone else's")); };

        b.doSave (true);
        typeInto (b.getSavePanel().nameEditor, "Late");
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);

        EXPECT_EQ (intruder.loadFileAsString(), "someone else's");
        EXPECT_EQ (b.getStatusText(), "\"Late\" is taken here. Pick another name, or rename the other one first.");
        EXPECT_TRUE (b.getSavePanel().isVisible());
        EXPECT_EQ (processor->getLoadedPresetFile(), juce::File());
        b.beforeNewFileWriteForTesting = nullptr;
    });
}

TEST_F (BrowserFixture, OkOfSaveAfterTheLoadedPresetWasClearedClosesThePanel)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        b.loadRow (rowOf ("Alpha"), false);
        b.doSave (false);
        {
            const juce::ScopedLock lock (processor->presetMutex);
            processor->loadedPresetFile = juce::File();
        }
        const auto before = bankBytes();
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (b.getStatusText(),
                   "There is nothing loaded to overwrite any more (the host restored this session's state). Use SAVE AS.");
        EXPECT_FALSE (b.getSavePanel().isVisible());
        EXPECT_EQ (bankBytes(), before);
    });
}

TEST_F (BrowserFixture, LoadingWhileTheSavePanelIsOpenClosesIt)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        b.doSave (true);
        ASSERT_TRUE (b.getSavePanel().isVisible());
        b.loadRow (rowOf ("Beta"), false);
        EXPECT_FALSE (b.getSavePanel().isVisible());
        EXPECT_FALSE (b.getScrim().isVisible());
    });
}

TEST_F (BrowserFixture, SaveStartupDefaultKeepsTheDefaultsDescriptionAndTags)
{
    ui ([&] {
        writeDelayPreset ("Default", 0.1f, "My start.", { "home" });
        auto& b = browser();
        b.setBrowserVisible (true);
        b.saveStartupDefault();
        EXPECT_EQ (b.getStatusText(), "Saved as the startup default (in the bank root); every new insert of Q57 starts "
                                      "here. Save over it again to change it.");
        q57::PresetSnapshot s;
        ASSERT_TRUE (ps::readPresetFile (ps::defaultPresetFile(), s));
        EXPECT_EQ (s.note, "My start.");
        EXPECT_EQ (s.tags, juce::StringArray ("home"));
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), 0);
    });
}

TEST_F (BrowserFixture, SaveStartupDefaultWritesTheCurrentSettingsAndKeepsNoteTagsAndWindowWidth)
{
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        juce::String note;
        juce::StringArray tags;
        int width;
    };
    const auto defaultWith = [this] (const char* note, juce::StringArray tags, int width) {
        return [=] {
            writeDelayPreset ("Default", 0.1f, note, tags);
            if (width != 0)
            {
                ASSERT_TRUE (ps::storeDefaultWindowWidth (width));
            }
        };
    };
    const juce::String standardNote ("Loaded on every new instance of Q57.");
    const Case cases[] = {
        { "note, tags and width kept", defaultWith ("My start.", { "home", "warm" }, 1300), "My start.", { "home", "warm" }, 1300 },
        { "a blank note gets the standard one", defaultWith ("   ", {}, 900), standardNote, {}, 900 },
        { "no width stored, none written", defaultWith ("Mine.", { "x" }, 0), "Mine.", { "x" }, 0 },
        { "a Default that held only the window width",
          [] {
              ASSERT_TRUE (ps::defaultPresetFile().deleteFile());
              ASSERT_TRUE (ps::storeDefaultWindowWidth (1000));
          },
          standardNote,
          {},
          1000 },
        { "no Default at all", [] { ASSERT_TRUE (ps::defaultPresetFile().deleteFile()); }, standardNote, {}, 0 },
    };

    for (const auto& c : cases)
    {
        ui ([&] {
            c.prepare();
            auto& b = browser();
            b.setBrowserVisible (true);
            delayParameter().setValueNotifyingHost (0.77f);
            b.saveStartupDefault();
            EXPECT_EQ (b.getStatusText(), "Saved as the startup default (in the bank root); every new insert of Q57 "
                                          "starts here. Save over it again to change it.")
                << c.what;

            q57::PresetSnapshot s;
            ASSERT_TRUE (ps::readPresetFile (ps::defaultPresetFile(), s)) << c.what;
            EXPECT_EQ (s.note, c.note) << c.what;
            EXPECT_EQ (s.tags, c.tags) << c.what;
            EXPECT_EQ (ps::readDefaultWindowWidth(), c.width) << c.what;
            EXPECT_NEAR (delayParameter().convertTo0to1 (s.values[q57::ids::delayA]), 0.77f, 0.01f) << c.what;
            EXPECT_GT (s.values.size(), 40u) << c.what << ": every setting is stored";
        });
        TearDown();
        SetUp();
    }
}

TEST_F (BrowserFixture, SaveStartupDefaultOverTheLoadedDefaultKeepsItLoadedForALaterSave)
{
    ui ([&] {
        const auto def = ps::defaultPresetFile();
        ASSERT_TRUE (def.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        auto& b = browser();
        b.setBrowserVisible (true);
        b.loadRow (rowOf ("Default"), false);
        b.saveStartupDefault();
        EXPECT_EQ (processor->getLoadedPresetFile(), def);
        EXPECT_EQ (processor->loadedPresetModTime, ps::modificationTimeMs (def));

        b.doSave (false);
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (b.getStatusText(), "Saved Default");
    });
}

TEST_F (BrowserFixture, ConfirmationPanelHidesTheSavePanelAndItsCancelLeavesBothHidden)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        b.doSave (true);
        int confirmed = 0;
        b.confirm ("Move it to the Trash?", [&] { ++confirmed; });
        EXPECT_FALSE (b.getSavePanel().isVisible());
        EXPECT_TRUE (b.getWarningPanel().isVisible());
        EXPECT_TRUE (b.getScrim().isVisible());
        EXPECT_EQ (b.getScrim().panelBounds, b.getWarningPanel().getBounds());
        b.handleKey (juce::KeyPress (juce::KeyPress::escapeKey), nullptr);
        EXPECT_FALSE (b.getWarningPanel().isVisible());
        EXPECT_FALSE (b.getSavePanel().isVisible());
        EXPECT_EQ (confirmed, 0);

        b.confirm ("Again?", [&] { ++confirmed; });
        b.handleKey (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
        EXPECT_EQ (confirmed, 1);
        EXPECT_FALSE (b.getWarningPanel().isVisible());
    });
}
