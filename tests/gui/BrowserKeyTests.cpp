// The browser's key map as one table, Tab inside its panels, the hover
// help, and the outside-click catcher in the host window.

#include "BrowserTestSupport.h"

using namespace browserTest;

namespace
{
using K = juce::KeyPress;

// The component a key is said to come from. The same key can mean different things by origin:
// Backspace asks about a preset in a filled preset list and about the folder in the folder list.
enum class Origin
{
    none,
    folders,
    presets,
    search
};

// One row of the key map. setUp runs on an open browser showing folder 0, then the key goes to
// handleKey with its origin, and check looks at what it did.
struct KeyCase
{
    const char* what;
    std::function<void (VLBankBrowser&)> setUp;
    K key;
    Origin origin;
    // The return value expected of handleKey. False means the key is left for the component that
    // has the focus, such as a letter typed into the search box.
    bool consumed;
    std::function<void (VLBankBrowser&, PluginProcessor&)> check;
};

// Origin::none leaves the switch and gives a null pointer, which stands for a key from somewhere
// other than the two lists and the search box, such as a button.
juce::Component* originOf (VLBankBrowser& b, Origin o)
{
    switch (o)
    {
        case Origin::folders:
            return &b.getFolderList();
        case Origin::presets:
            return &b.getPresetList();
        case Origin::search:
            return &b.getSearchBox();
        case Origin::none:
            break;
    }
    return nullptr;
}

const auto nothing = [] (VLBankBrowser&) {};
const auto noCheck = [] (VLBankBrowser&, PluginProcessor&) {};
// The last argument is the typed character. It is 0 because these combinations type no text.
const K ctrlS ('s', juce::ModifierKeys::ctrlModifier, 0);
const K ctrlShiftS ('S', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
} // namespace

TEST_F (BrowserFixture, KeysFollowTheKeyMap)
{
    const auto search = [] (const char* text) {
        return [text] (VLBankBrowser& b) { b.getSearchBox().setText (text, true); };
    };
    const auto openSaveAs = [] (VLBankBrowser& b) { b.doSave (true); };
    // The status changes only if the OK action runs, so "confirmed" tells the checks whether it
    // did. The reference to the browser stays valid because the panel belongs to that same
    // browser.
    const auto openConfirm = [] (VLBankBrowser& b) { b.confirm ("Sure?", [&b] { b.setStatus ("confirmed"); }); };
    const auto hidden = [] (VLBankBrowser& b) { EXPECT_FALSE (b.isVisible()); };
    const auto showPads = [] (VLBankBrowser& b) {
        b.getModel().showFolder (b.getModel().getFolders().indexOf (bankFile ("Pads")));
    };
    const auto shown = [] (VLBankBrowser& b) { EXPECT_TRUE (b.isVisible()); };

    // The rows do not depend on each other, since the fixture is rebuilt after each one. In folder
    // 0 the list reads Default, Alpha, Beta, so rows 0, 1 and 2 in the cases below stand for these
    // presets.
    const KeyCase cases[] = {
        { "hidden browser passes", [] (VLBankBrowser& b) { b.setBrowserVisible (false); }, K (K::escapeKey),
          Origin::none, false, noCheck },
        { "Escape closes", nothing, K (K::escapeKey), Origin::presets, true,
          [=] (VLBankBrowser& b, PluginProcessor&) { hidden (b); } },
        { "Shift+Escape closes too", nothing, K (K::escapeKey, juce::ModifierKeys::shiftModifier, 0), Origin::none,
          true, [=] (VLBankBrowser& b, PluginProcessor&) { hidden (b); } },
        { "Escape in a search with text clears it", search ("alp"), K (K::escapeKey), Origin::search, true,
          [=] (VLBankBrowser& b, PluginProcessor&) {
              // One Escape does one thing. With text in the box it clears the text and returns to
              // the folder view; it takes an empty box for Escape to close the browser.
              shown (b);
              EXPECT_TRUE (b.getSearchBox().getText().isEmpty());
              EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::folderView);
          } },
        { "Escape in an empty search closes", nothing, K (K::escapeKey), Origin::search, true,
          [=] (VLBankBrowser& b, PluginProcessor&) { hidden (b); } },
        { "Down in the search goes to the list's first row", nothing, K (K::downKey), Origin::search, true,
          [] (VLBankBrowser& b, PluginProcessor&) { EXPECT_EQ (b.getPresetList().getSelectedRow (0), 0); } },
        { "other keys in the search edit it", nothing, K ('a'), Origin::search, false, noCheck },
        { "Escape with the SavePanel closes only the panel", openSaveAs, K (K::escapeKey), Origin::none, true,
          [=] (VLBankBrowser& b, PluginProcessor&) {
              // An open panel gets Escape before the browser does, so two presses are needed to
              // close both.
              shown (b);
              EXPECT_FALSE (b.getSavePanel().isVisible());
          } },
        { "a letter with the SavePanel open does nothing", openSaveAs, K ('x'), Origin::presets, true,
          [=] (VLBankBrowser& b, PluginProcessor&) {
              // The key is reported as consumed although nothing happens. If it were passed on,
              // the list behind the panel could still react to it.
              shown (b);
              EXPECT_TRUE (b.getSavePanel().isVisible());
          } },
        { "Return with the confirmation panel runs OK", openConfirm, K (K::returnKey), Origin::none, true,
          [] (VLBankBrowser& b, PluginProcessor&) {
              // The action has run and the panel has closed itself, without a click on OK.
              EXPECT_EQ (b.getStatusText(), "confirmed");
              EXPECT_FALSE (b.getWarningPanel().isVisible());
          } },
        { "Escape with the confirmation panel cancels", openConfirm, K (K::escapeKey), Origin::none, true,
          [=] (VLBankBrowser& b, PluginProcessor&) {
              shown (b);
              EXPECT_FALSE (b.getWarningPanel().isVisible());
              // The panel is hidden after OK as well, so only the status shows that the action was
              // not run.
              EXPECT_NE (b.getStatusText(), "confirmed");
          } },
        { "Delete with the confirmation panel does nothing", openConfirm, K (K::deleteKey), Origin::presets, true,
          [] (VLBankBrowser& b, PluginProcessor&) { EXPECT_TRUE (b.getWarningPanel().isVisible()); } },
        { "Ctrl+S is SAVE", nothing, ctrlS, Origin::presets, true,
          [] (VLBankBrowser& b, PluginProcessor&) {
              // No preset is loaded in this case, so SAVE refuses with a message. That message is
              // also what tells SAVE from SAVE AS here, which would open the panel instead.
              EXPECT_EQ (b.getStatusText(), "Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");
          } },
        { "Ctrl+Shift+S is SAVE AS", nothing, ctrlShiftS, Origin::none, true,
          [] (VLBankBrowser& b, PluginProcessor&) {
              EXPECT_TRUE (b.getSavePanel().isVisible());
              // An editable name is the mark of SAVE AS. Plain SAVE opens the same panel with the
              // name fixed.
              EXPECT_FALSE (b.getSavePanel().nameEditor.isReadOnly());
          } },
        { "Ctrl+Alt+S is neither SAVE nor SAVE AS", nothing,
          K ('s', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0), Origin::presets, false,
          [] (VLBankBrowser& b, PluginProcessor&) {
              // With Alt held the key is not consumed and leaves no trace, neither the message of
              // SAVE nor the panel of SAVE AS.
              EXPECT_TRUE (b.getStatusText().isEmpty());
              EXPECT_FALSE (b.getSavePanel().isVisible());
          } },
        { "a plain S passes", nothing, K ('s'), Origin::presets, false,
          [] (VLBankBrowser& b, PluginProcessor&) { EXPECT_FALSE (b.getSavePanel().isVisible()); } },
        { "Ctrl+Delete deletes like Delete", [] (VLBankBrowser& b) { b.getPresetList().selectRow (1); },
          K (K::deleteKey, juce::ModifierKeys::ctrlModifier, 0), Origin::presets, true,
          [] (VLBankBrowser& b, PluginProcessor&) {
              // The Ctrl modifier changes nothing: row 1 is Alpha, and the question is the same as
              // for DELETE without it.
              EXPECT_TRUE (b.getWarningPanel().isVisible());
              EXPECT_EQ (b.getWarningPanel().message, "Delete \"Alpha\"?");
          } },
        { "Shift+Backspace in the folder list asks to trash the shown folder", showPads,
          K (K::backspaceKey, juce::ModifierKeys::shiftModifier, 0), Origin::folders, true,
          [] (VLBankBrowser& b, PluginProcessor&) {
              EXPECT_TRUE (b.getWarningPanel().isVisible());
              // Only the start of the message is compared, because the count of presets in it is
              // the subject of the delete tests.
              EXPECT_TRUE (b.getWarningPanel().message.startsWith ("Move the folder \"Pads\" to the Trash?"));
          } },
        { "Backspace in an empty preset list is the folder's",
          [] (VLBankBrowser& b) { b.getModel().setSearchText ("nothing matches this"); }, K (K::backspaceKey),
          Origin::presets, true,
          [] (VLBankBrowser& b, PluginProcessor&) {
              // With no rows there is no preset to delete, so the key is handed to the folder
              // side. The search view is no folder either, so the result is a refusal and not a
              // question.
              EXPECT_TRUE (b.isFolderListActive());
              EXPECT_EQ (b.getStatusText(),
                         "Search is a view, not a folder. Click a preset to delete it, or pick a folder on the left.");
          } },
        { "Alt+Return in the preset list loads and closes like Return",
          [] (VLBankBrowser& b) { b.getPresetList().selectRow (2); },
          K (K::returnKey, juce::ModifierKeys::altModifier, 0), Origin::presets, true,
          [=] (VLBankBrowser& b, PluginProcessor& p) {
              // Row 2 is Beta. The preset is loaded before the browser hides, so both can be
              // checked afterwards.
              hidden (b);
              EXPECT_EQ (p.getLoadedPresetName(), "Beta");
          } },
        { "Delete in the folder list is the folder's", nothing, K (K::deleteKey), Origin::folders, true,
          [] (VLBankBrowser& b, PluginProcessor&) { EXPECT_TRUE (b.isFolderListActive()); } },
        { "Backspace in a filled preset list is the preset's", nothing, K (K::backspaceKey), Origin::presets, true,
          [] (VLBankBrowser& b, PluginProcessor&) { EXPECT_FALSE (b.isFolderListActive()); } },
        { "Right in the folder list loads the first preset", nothing, K (K::rightKey), Origin::folders, true,
          [=] (VLBankBrowser& b, PluginProcessor& p) {
              // Unlike Return in the preset list, Right loads without closing. It also selects row
              // 0, so the arrow keys can go on from there.
              shown (b);
              EXPECT_EQ (p.getLoadedPresetName(), "Default");
              EXPECT_EQ (b.getPresetList().getSelectedRow (0), 0);
          } },
        { "other keys in the folder list move it", nothing, K (K::downKey), Origin::folders, false, noCheck },
        { "Return in the preset list loads and closes",
          [] (VLBankBrowser& b) { b.getPresetList().selectRow (1); }, K (K::returnKey), Origin::presets, true,
          [=] (VLBankBrowser& b, PluginProcessor& p) {
              hidden (b);
              EXPECT_EQ (p.getLoadedPresetName(), "Alpha");
          } },
        { "Left in the preset list goes to the folders",
          [] (VLBankBrowser& b) { b.getPresetList().selectRow (1); }, K (K::leftKey), Origin::presets, true,
          [] (VLBankBrowser& b, PluginProcessor&) {
              // Dropping the selection matters: a selected preset would still look like the target
              // while the folder list is active.
              EXPECT_EQ (b.getPresetList().getNumSelectedRows(), 0);
              EXPECT_TRUE (b.isFolderListActive());
          } },
        { "Up on a search's first row goes back to the box",
          [] (VLBankBrowser& b) { b.getModel().setSearchText ("nothing matches this"); }, K (K::upKey),
          Origin::presets, true, noCheck },
        { "Up in folder view stays in the list", nothing, K (K::upKey), Origin::presets, false, noCheck },
        { "keys of a button pass", nothing, K ('q'), Origin::none, false, noCheck },
    };

    // The browser is opened and put on folder 0 before setUp, so a case can undo either of these,
    // as the hidden browser case does.
    for (const auto& c : cases)
    {
        ui ([&] {
            auto& b = browser();
            b.setBrowserVisible (true);
            b.getModel().showFolder (0);
            c.setUp (b);
            // The key goes straight to handleKey, so the result does not depend on which component
            // really has the keyboard focus.
            EXPECT_EQ (b.handleKey (c.key, originOf (b, c.origin)), c.consumed) << c.what;
            c.check (b, *processor);
        });
        // A loaded preset, a hidden browser or an open panel would leak into the next row, so the
        // fixture is rebuilt by hand. The last SetUp is paired with the TearDown that the test
        // framework runs after the body. The table survives this because its functions are given
        // the browser and processor on each call and keep no pointer to the old ones.
        TearDown();
        SetUp();
    }
}

namespace
{
// A key as the window delivers it: to the focused component first, then to
// each parent in turn until one takes it.
bool deliverKey (juce::Component& focused, const K& key)
{
    // The walk ends at the first component that takes the key, so a Space used by a button is not
    // seen by the panel or the browser around it.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    // The key went past the topmost parent and nobody wanted it.
    return false;
}
} // namespace

TEST_F (BrowserFixture, PanelButtonsClickOnSpaceAndPassReturnToThePanelsOk)
{
    enum class Panel
    {
        save,
        confirmation
    };
    // One key on one panel button. The two expectations are separate because there are three
    // outcomes: OK runs and the panel closes, it closes without running OK, or nothing happens at
    // all.
    struct Case
    {
        const char* what;
        Panel panel;
        bool onCancel; // the key goes to CANCEL, else to OK
        int key;
        // Set on the button just before the key is delivered.
        bool enabled;
        bool okRuns, panelStays;
    };
    // Return means OK even when CANCEL has the focus, while Space clicks the focused button
    // itself. With CANCEL disabled, Space must neither click it nor fall through to OK.
    const Case cases[] = {
        { "Return on the SavePanel's CANCEL runs OK", Panel::save, true, K::returnKey, true, true, false },
        { "Space on the SavePanel's CANCEL cancels", Panel::save, true, K::spaceKey, true, false, false },
        { "Space on the SavePanel's OK runs OK", Panel::save, false, K::spaceKey, true, true, false },
        { "Space on a disabled CANCEL does nothing", Panel::save, true, K::spaceKey, false, false, true },
        { "Return on the confirmation's CANCEL runs OK", Panel::confirmation, true, K::returnKey, true, true, false },
        { "Space on the confirmation's CANCEL cancels", Panel::confirmation, true, K::spaceKey, true, false, false },
        { "Space on the confirmation's OK runs OK", Panel::confirmation, false, K::spaceKey, true, true, false },
    };

    for (const auto& c : cases)
    {
        // Kept outside the first ui call because the second one checks its visibility. It points
        // into the current browser, so it must not be used after the TearDown below.
        juce::Component* panel = nullptr;
        ui ([&] {
            auto& b = browser();
            b.setBrowserVisible (true);
            juce::Button* button = nullptr;
            if (c.panel == Panel::save)
            {
                b.doSave (true);
                // Gives SAVE AS a name to save under. The file Gamma.Q57Preset then exists only if
                // OK ran.
                b.getSavePanel().nameEditor.setText ("Gamma", true);
                panel = &b.getSavePanel();
                // The cast gives both branches of the conditional the same pointer type,
                // juce::Button.
                button = c.onCancel ? (juce::Button*) &b.getSavePanel().cancelButton : &b.getSavePanel().okButton;
            }
            else
            {
                b.confirm ("Sure?", [&b] { b.setStatus ("confirmed"); });
                panel = &b.getWarningPanel();
                button = c.onCancel ? (juce::Button*) &b.getWarningPanel().cancelButton : &b.getWarningPanel().okButton;
            }
            button->setEnabled (c.enabled);
            // Taken in all the cases, the disabled button included, so the key does not leave the
            // browser.
            EXPECT_TRUE (deliverKey (*button, K (c.key))) << c.what;
        });
        settle(); // a Space click is performed on a later turn
        ui ([&] {
            // Whether OK ran is read from its effect: a new file in the bank for the SavePanel,
            // the status text for the confirmation.
            const bool okRan = c.panel == Panel::save ? bankFile ("Gamma.Q57Preset").existsAsFile()
                                                      : browser().getStatusText() == "confirmed";
            EXPECT_EQ (okRan, c.okRuns) << c.what;
            EXPECT_EQ (panel->isVisible(), c.panelStays) << c.what;
            // Closing a panel must leave the browser under it open.
            EXPECT_TRUE (browser().isVisible()) << c.what;
        });
        // As in the key map test, each case gets a new fixture; otherwise Gamma from an earlier
        // case would count as proof that OK ran.
        TearDown();
        SetUp();
    }
}

TEST_F (BrowserFixture, ArrowKeysInThePresetListLoadEveryPresetTheyPass)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        // Starts on Default, so the first Down reaches Alpha and the second reaches Beta.
        b.getPresetList().selectRow (0);
        for (const auto* name : { "Alpha", "Beta" })
        {
            // The key goes to the list itself and not to handleKey, so this covers the way from
            // the list's own row movement to the load.
            EXPECT_TRUE (b.getPresetList().keyPressed (K (K::downKey)));
            // Checked after each step and not only at the end, so a preset that is passed without
            // being loaded fails the test.
            EXPECT_EQ (processor->getLoadedPresetName(), name);
            EXPECT_TRUE (b.isVisible());
        }
        // A key the hook takes never reaches the list.
        EXPECT_TRUE (b.getPresetList().keyPressed (K (K::leftKey)));
        // Left is taken over for the move to the folders, which shows as an empty selection.
        EXPECT_EQ (b.getPresetList().getNumSelectedRows(), 0);
    });
}

TEST_F (BrowserFixture, TabWalksThePanelsStopsSkippingReadOnlyAndHiddenFields)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        // SAVE needs a loaded preset. Without one it would only set a status and the panel would
        // not open.
        b.loadRow (rowOf ("Alpha"), false);
        auto& panel = b.getSavePanel();

        // SAVE: the fixed NAME is no stop.
        b.doSave (false);
        // The description is the first stop when the name is fixed, so the walk starts there.
        juce::Component* at = &panel.descriptionEditor;
        juce::Array<juce::Component*> order;
        // Four steps pass the three other stops and come back to the start, which proves the wrap
        // from OK to the description.
        for (int i = 0; i < 4; ++i)
            order.add (at = b.nextPanelFocus (at, true));
        EXPECT_EQ (order, juce::Array<juce::Component*> ({ &panel.tagsEditor, &panel.cancelButton, &panel.okButton,
                                                           &panel.descriptionEditor }));
        // Backwards from the first stop wraps to the last.
        EXPECT_EQ (b.nextPanelFocus (&panel.descriptionEditor, false), &panel.okButton);
        // A null start means that nothing in the panel has the focus yet. Forward then enters at
        // the first stop and backward at the last.
        EXPECT_EQ (b.nextPanelFocus (nullptr, true), &panel.descriptionEditor);
        EXPECT_EQ (b.nextPanelFocus (nullptr, false), &panel.okButton);

        // Hidden rows are skipped too.
        b.doSave (true);
        // With both fields hidden, Tab from NAME has to jump over them to CANCEL. NAME can be the
        // start here because SAVE AS makes it editable.
        for (auto* c : std::initializer_list<juce::Component*> { &panel.descriptionEditor, &panel.tagsEditor })
            c->setVisible (false);
        EXPECT_EQ (b.nextPanelFocus (&panel.nameEditor, true), &panel.cancelButton);

        // The action is empty because only the focus order is tested and OK is never run.
        b.confirm ("Sure?", {});
        auto& warning = b.getWarningPanel();
        // Two stops only, so a step forward from either one lands on the other.
        EXPECT_EQ (b.nextPanelFocus (&warning.cancelButton, true), &warning.okButton);
        EXPECT_EQ (b.nextPanelFocus (&warning.okButton, true), &warning.cancelButton);
    });
}

TEST_F (BrowserFixture, HoverHelpNamesWhatIsUnderThePointer)
{
    ui ([&] {
        // Has tags but an empty description, so its hover text must show both the tags and the
        // note about the missing description.
        writeDelayPreset ("Tagged", 0.5f, {}, { "warm", "dark" });
        auto& b = browser();
        b.setBrowserVisible (true);
        const auto& list = b.getPresetList();
        const auto pointAtRow = [&] (int row) {
            // The row position is relative to the list, while hoverTextFor takes a point in the
            // browser, so the list's own position is added.
            return list.getPosition() + list.getRowPosition (row, true).getCentre();
        };
        // The explicit UTF-8 pointer is needed because juce::String expects plain ASCII from an
        // ordinary char literal.
        const auto dot = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

        EXPECT_EQ (b.hoverTextFor (pointAtRow (rowOf ("Tagged"))), "Tagged" + dot + "warm, dark  (no description)");
        EXPECT_EQ (b.hoverTextFor (pointAtRow (rowOf ("Alpha"))), "Alpha  (no description)");
        EXPECT_EQ (b.hoverTextFor (b.getButton (5).getBounds().getCentre()),
                   "Closes the browser. Nothing is saved or discarded by closing.");
        // Compares only the first 28 characters, so the rest of the sentence can be reworded
        // freely.
        EXPECT_EQ (b.hoverTextFor (b.getFolderList().getBounds().getCentre()).substring (0, 28),
                   "Click a folder to show its p");
        // A point in the margin, over none of the children, gives an empty text.
        EXPECT_EQ (b.hoverTextFor ({ 1, 1 }), "");

        // An unreadable preset, also after it was read once.
        ASSERT_TRUE (bankFile ("Tagged.Q57Preset").replaceWithText ("broken"));
        // A rewrite shortly after the first one could end up with the same file time. Moving it
        // ten seconds ahead makes the change certain to show in the time.
        bankFile ("Tagged.Q57Preset").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
        b.refresh();
        // Asked twice, because the answer must be the same for a repeated hover as for the first
        // one after the refresh.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (b.hoverTextFor (pointAtRow (rowOf ("Tagged"))), "Tagged  (unreadable preset)");

        // Help lines off: the rows still tell, the buttons do not.
        host->helpLines = false;
        EXPECT_EQ (b.hoverTextFor (b.getButton (5).getBounds().getCentre()), "");
        EXPECT_EQ (b.hoverTextFor (pointAtRow (rowOf ("Alpha"))), "Alpha  (no description)");
    });
}

TEST_F (BrowserFixture, TheBarsArrowsStepThroughTheCatcherWhileEverythingElseOutsideCloses)
{
    ui ([&] {
        auto& b = browser();
        auto& catcher = b.getOutsideCatcher();
        b.setBrowserVisible (true);
        // Alpha lies between Default and Beta, so both arrows have a preset to step to.
        clickRow (rowOf ("Alpha"));
        ASSERT_EQ (processor->getLoadedPresetName(), "Alpha");
        // The boxes are in the bar's coordinates, but the search for the component under a point
        // works in the host's.
        const auto onBar = [&] (juce::Rectangle<int> box) { return host->getLocalPoint (&bar(), box.getCentre()); };
        // Sends the press to whichever component the host finds at that point, in that component's
        // own coordinates, and returns it. The caller can so check who got the click as well as
        // what it did; a point over nothing gives null.
        const auto press = [&] (juce::Point<int> p) {
            auto* target = host->getComponentAt (p);
            if (target != nullptr)
                target->mouseDown (mouseAt (*target, target->getLocalPoint (host.get(), p), leftButton));
            return target;
        };

        // The arrows step, and the browser stays open.
        struct Step
        {
            bool next;
            const char* loaded;
        };
        // Each step starts from the result of the one before: Alpha, forward to Beta, back to
        // Alpha, back to Default.
        for (auto step : { Step { true, "Beta" }, Step { false, "Alpha" }, Step { false, "Default" } })
        {
            // The catcher covers the whole host, the bar included, so the bar is found only
            // because the catcher lets hits on the arrows through.
            EXPECT_EQ (press (onBar (step.next ? bar().getNextBounds() : bar().getPrevBounds())), &bar());
            EXPECT_EQ (processor->getLoadedPresetName(), juce::String (step.loaded));
            EXPECT_TRUE (b.isVisible());
        }

        // With a panel open they are outside like the rest: caught, and
        // nothing steps or closes.
        b.doSave (true);
        // The very same point as in the first step now finds the catcher, because a panel is open.
        EXPECT_EQ (press (onBar (bar().getNextBounds())), &catcher);
        EXPECT_EQ (processor->getLoadedPresetName(), "Default");
        EXPECT_TRUE (b.isVisible());
        // Has to come first, since an outside click is ignored while the panel is open.
        b.closeSavePanel();

        // The name and the panel are caught; a click there closes.
        EXPECT_EQ (host->getComponentAt (onBar (bar().getNameBounds())), &catcher);
        // The name was only looked up, not pressed, because a press there would already have
        // closed the browser.
        EXPECT_EQ (press ({ 5, 360 }), &catcher);
        EXPECT_FALSE (b.isVisible());
        // The click that closes must not step as well, so the preset from the last step is still
        // loaded.
        EXPECT_EQ (processor->getLoadedPresetName(), "Default");
    });
}

TEST_F (BrowserFixture, TheCatcherClosesOnAnOutsideClickAndSwallowsTheSecondClickOfADoubleClick)
{
    ui ([&] {
        auto& b = browser();
        auto& catcher = b.getOutsideCatcher();
        // Before the first opening the catcher is not part of any window. Opening the browser adds
        // it to the host.
        EXPECT_EQ (catcher.getParentComponent(), nullptr);
        b.setBrowserVisible (true);

        ASSERT_EQ (catcher.getParentComponent(), host.get());
        EXPECT_TRUE (catcher.isVisible());
        EXPECT_EQ (catcher.getBounds(), host->getLocalBounds());
        // The catcher must lie directly behind the browser: above everything else in the host so
        // that it gets those clicks, but below the browser so that the browser still gets its own.
        EXPECT_EQ (host->getIndexOfChildComponent (&catcher) + 1, host->getIndexOfChildComponent (&b));
        // Otherwise an outside click could take the keyboard away from the browser or an open
        // panel.
        EXPECT_FALSE (catcher.getWantsKeyboardFocus());
        EXPECT_EQ (host->getComponentAt (b.getBounds().getCentre()) == &catcher, false);
        EXPECT_EQ (host->getComponentAt (5, 360), &catcher);

        // With a panel open an outside click does nothing.
        b.doSave (true);
        // The click is still swallowed by the catcher, so unsaved text in the panel is not lost to
        // a stray click.
        catcher.mouseDown (mouseAt (catcher, { 5, 360 }, leftButton));
        EXPECT_TRUE (b.isVisible());
        b.closeSavePanel();

        // An open inline menu gets the clicks.
        InlineMenu menu;
        // Being a child of the host is enough for the menu to count as open here. It is removed
        // again before the next click, which has to reach the catcher.
        host->addAndMakeVisible (menu);
        EXPECT_FALSE (catcher.hitTest (5, 360));
        host->removeChildComponent (&menu);

        // The browser closes on the first press. If the catcher went with it, the second press of
        // a double-click would land on whatever lies beneath.
        catcher.mouseDown (mouseAt (catcher, { 5, 360 }, leftButton));
        EXPECT_FALSE (b.isVisible());
        EXPECT_TRUE (catcher.isVisible()) << "it stays for one double-click time";
        EXPECT_TRUE (catcher.hitTest (5, 360));
        EXPECT_EQ (host->getComponentAt (5, 360), &catcher);
    });

    // After the double-click time the clicks reach the panel again.
    EXPECT_TRUE (eventually ([&] { return ! browser().getOutsideCatcher().isVisible(); }, 1500));
    // The wait above is outside ui, so the message loop is free to run the timing that hides the
    // catcher. Then the same point finds the panel.
    ui ([&] { EXPECT_EQ (host->getComponentAt (5, 360), &host->panel); });

    // Closed another way, the catcher goes at once.
    ui ([&] {
        // Escape involves no mouse click, so there is no second click to swallow and no reason for
        // the catcher to stay.
        browser().setBrowserVisible (true);
        browser().handleKey (K (K::escapeKey), nullptr);
        EXPECT_FALSE (browser().getOutsideCatcher().isVisible());
        // Resizing the window keeps it covering.
        browser().setBrowserVisible (true);
        // The catcher's bounds are set to the host's size on opening, so they have to follow when
        // the size changes while it is open.
        host->setSize (1300, 400);
        browser().parentSizeChanged();
        EXPECT_EQ (browser().getOutsideCatcher().getBounds(), host->getLocalBounds());
    });
}
