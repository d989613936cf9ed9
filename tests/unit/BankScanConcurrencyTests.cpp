// The browser model with its background scan: when scans start, how their
// results are installed, the own-change record across scans, and closing
// while a scan runs. The model lives on the message thread; the tests wait
// for results on a signal with a generous bound, never on a fixed sleep.

#include "BankTestBank.h"
#include "browser/model/BankModel.h"

#include <atomic>

using namespace bankTest;

namespace
{
constexpr int kGenerousMs = 60000;

// The model is made, used and destroyed on the message thread, while the test body runs on its
// own. The hooks capture this, so the struct must stay where it is. The bank is declared before
// the model and thus outlives it.
struct LiveModel
{
    TestBank bank;
    juce::StringArray statuses; // message thread
    // Atomic because the hook adds to it on the message thread and the test reads it directly.
    std::atomic<int> handled { 0 };
    juce::WaitableEvent resultHandled; // auto-reset: one signal per result
    std::unique_ptr<q57::BankModel> model;

    explicit LiveModel (q57::PresetReader reader = {}, int stopLimitMs = 4000)
    {
        q57test::onMessageThread ([&] {
            q57::BankModel::Hooks hooks;
            hooks.setStatus = [this] (const juce::String& s) { statuses.add (s); };
            // The count goes up before the signal, so a test that wakes sees its own result
            // counted.
            hooks.scanHandled = [this] {
                ++handled;
                resultHandled.signal();
            };
            model = std::make_unique<q57::BankModel> (bank.root, hooks);
            // The reader and the limit are set before anything can start a scan: the model is not
            // shown yet.
            model->setPresetReaderForTesting (std::move (reader));
            model->setStopLimitForTesting (stopLimitMs);
        });
    }

    ~LiveModel()
    {
        // Two tests reset the model themselves. Resetting an empty pointer does nothing, so this
        // still holds for them.
        q57test::onMessageThread ([&] { model.reset(); });
    }

    template <typename Fn>
    auto on (Fn&& fn)
    {
        // The result is made first and assigned later, so the type needs a default value and a
        // void call will not compile here; use run for those. Returning it relies on
        // onMessageThread coming back only after the function has run.
        decltype (fn()) result {};
        q57test::onMessageThread ([&] { result = fn(); });
        return result;
    }

    void run (std::function<void()> fn) { q57test::onMessageThread (std::move (fn)); }

    // False means the time ran out. The event resets itself, so each successful wait uses up one
    // signal.
    bool waitForResult() { return resultHandled.wait (kGenerousMs); }

    juce::StringArray shownNames()
    {
        juce::StringArray names;
        // The names are copied out on the message thread, so the test never looks at the model's
        // list while it may change.
        run ([&] {
            for (auto& f : model->getShownPresets())
                names.add (f.getFileNameWithoutExtension());
        });
        return names;
    }
};
} // namespace

TEST (BankScanConcurrency, ShowingStartsAScanWhoseResultIsInstalledQuietly)
{
    LiveModel live;
    live.bank.preset ("Default");
    live.bank.preset ("Pads/Warm", "soft", { "pad" });

    live.run ([&] { live.model->setVisible (true); });
    ASSERT_TRUE (live.waitForResult());

    live.run ([&] {
        // An ASSERT inside the lambda leaves only the lambda. That is enough here, since the lines
        // that use the pointer are inside it too.
        ASSERT_NE (live.model->getIndex(), nullptr);
        EXPECT_EQ (live.model->getIndex()->entries.size(), 2u);
        // The scan found the fingerprint the model already had, so there is no change to report
        // and the status stays empty.
        EXPECT_EQ (live.model->getIndex()->fingerprint, live.model->getLastFingerprint());
        EXPECT_TRUE (live.statuses.isEmpty());
    });
}

TEST (BankScanConcurrency, OneScanRunsAtATime)
{
    // The events are declared before the model, so they are destroyed after it. The reader holds
    // references to them and may run until the model is closed.
    juce::WaitableEvent entered, release;
    LiveModel live ([&] (const juce::File& f, q57::PresetSnapshot& s) {
        entered.signal();
        release.wait (kGenerousMs);
        return ps::readPresetFile (f, s);
    });
    live.bank.preset ("Default");

    live.run ([&] { live.model->setVisible (true); });
    // Once this is signalled the scan is inside the read and cannot end, so the refusal below does
    // not depend on timing.
    ASSERT_TRUE (entered.wait (kGenerousMs));
    EXPECT_FALSE (live.on ([&] { return live.model->startScan(); }));
    release.signal();
    ASSERT_TRUE (live.waitForResult());

    EXPECT_TRUE (live.on ([&] {
        // A result can be handled before the scan's thread has quite ended. Without this wait
        // startScan could still find it running and refuse.
        live.model->waitForScanToEndForTesting (kGenerousMs);
        return live.model->startScan();
    }));
    ASSERT_TRUE (live.waitForResult());
}

TEST (BankScanConcurrency, AChangeOnDiskIsNoticedByTheNextScanWhileShown)
{
    LiveModel live;
    live.bank.preset ("Default");
    live.run ([&] { live.model->setVisible (true); });
    ASSERT_TRUE (live.waitForResult());
    live.run ([&] { live.model->waitForScanToEndForTesting (kGenerousMs); });

    // The file is written behind the model's back. Only the fingerprint of the next scan can tell
    // it.
    live.bank.preset ("Arrived");
    ASSERT_TRUE (live.on ([&] { return live.model->startScan(); }));
    ASSERT_TRUE (live.waitForResult());

    live.run ([&] { EXPECT_EQ (live.statuses, juce::StringArray (q57::BankModel::bankChangedMessage)); });
    // Default stays on top although Arrived sorts before it: the list was read again with the
    // usual lift.
    EXPECT_EQ (live.shownNames(), juce::StringArray ({ "Default", "Arrived" }));
}

TEST (BankScanConcurrency, HidingKeepsARunningScanAndItsResultChangesNoList)
{
    LiveModel live;
    live.bank.preset ("Default");
    // Showing and hiding happen in one call on the message thread, so no result can be handled
    // between them.
    live.run ([&] {
        live.model->setVisible (true);
        live.model->setVisible (false);
        EXPECT_FALSE (live.model->startScan());
    });
    ASSERT_TRUE (live.waitForResult());

    live.run ([&] {
        EXPECT_NE (live.model->getIndex(), nullptr);
        const auto before = live.model->getLastFingerprint();
        // A hidden browser installs any result but neither re-reads nor reports.
        auto other = std::make_shared<q57::BankIndex>();
        // The fingerprint plus one is sure to differ, which in a shown browser counts as a change
        // on disk.
        live.model->onScanResult (before + 1, other, live.model->getGeneration());
        EXPECT_EQ (live.model->getIndex(), other);
        // The index is replaced but the remembered fingerprint is not. The two are separate state,
        // and a hidden browser updates only the first.
        EXPECT_EQ (live.model->getLastFingerprint(), before);
        EXPECT_TRUE (live.statuses.isEmpty());
        // The first scan must have ended, or the last check could see it and not one started by
        // the tick.
        ASSERT_TRUE (live.model->waitForScanToEndForTesting (kGenerousMs));
        live.model->periodicTick();
        EXPECT_FALSE (live.model->isScanRunning());
    });
}

TEST (BankScanConcurrency, NoScanStartsWhileTheSavePanelIsOpen)
{
    LiveModel live;
    live.bank.preset ("Default");
    live.run ([&] { live.model->setVisible (true); });
    ASSERT_TRUE (live.waitForResult());

    live.run ([&] {
        live.model->waitForScanToEndForTesting (kGenerousMs);
        live.model->setSavePanelVisible (true);
        EXPECT_FALSE (live.model->startScan());
        live.model->periodicTick();
        EXPECT_FALSE (live.model->isScanRunning());

        // Nor is the list re-read under an open panel.
        live.model->onScanResult (live.model->getLastFingerprint() + 1, nullptr, 0);
        EXPECT_TRUE (live.statuses.isEmpty());
    });
}

TEST (BankScanConcurrency, OwnChangesStayHiddenUntilAScanStartedAfterThemIsInstalled)
{
    LiveModel live;
    const auto oldFile = live.bank.preset ("Pads/Old Pad");
    live.bank.preset ("Pads 2/Other Pad");
    live.run ([&] {
        live.model->setVisible (true);
        live.model->setSearchText ("pad");
    });
    ASSERT_TRUE (live.waitForResult());
    // Results follow the order of the index, where a blank sorts before a slash: Pads 2/Other Pad
    // comes before Pads/Old Pad.
    EXPECT_EQ (live.shownNames(), juce::StringArray ({ "Other Pad", "Old Pad" }));

    // The browser moves the folder Pads away and records it.
    const auto newFolder = live.bank.path ("Moved");
    ASSERT_TRUE (live.bank.path ("Pads").moveFileTo (newFolder));
    live.run ([&] {
        live.model->waitForScanToEndForTesting (kGenerousMs);
        // The folder is recorded once and covers the presets inside it. Pads 2 only begins with
        // the same letters and must not be caught.
        live.model->noteOwnFolderChange (live.bank.path ("Pads"));
        live.model->runSearch();
        EXPECT_TRUE (live.model->isSuppressed (oldFile));
        EXPECT_FALSE (live.model->isSuppressed (live.bank.path ("Pads 2/Other Pad.Q57Preset")));

        // A result of a scan begun before the change keeps the record.
        live.model->onScanResult (live.model->getLastFingerprint(), live.model->getIndex(), live.model->getGeneration() - 1);
        EXPECT_TRUE (live.model->isSuppressed (oldFile));
    });
    // The index still has the old path, which is hidden, and does not know Moved yet. Until the
    // next scan the preset is in neither place.
    EXPECT_EQ (live.shownNames(), juce::StringArray ({ "Other Pad" }));

    live.resultHandled.reset(); // the direct call above signalled too
    // The reset above matters for the wait that follows: a signal left pending would let it return
    // at once, before this scan has delivered.
    ASSERT_TRUE (live.on ([&] { return live.model->startScan(); }));
    ASSERT_TRUE (live.waitForResult());
    live.run ([&] { EXPECT_FALSE (live.model->isSuppressed (oldFile)); });
    EXPECT_EQ (live.shownNames(), juce::StringArray ({ "Old Pad", "Other Pad" })); // Moved/ now, then Pads 2/
}

TEST (BankScanConcurrency, ClosingWhileAReadIsBlockedNeverKillsTheScan)
{
    // These live outside the inner block because the scan's thread uses them after the model is
    // gone.
    juce::WaitableEvent entered, release;
    std::atomic<bool> readerFinished { false };
    auto blockingReader = [&] (const juce::File& f, q57::PresetSnapshot& s) {
        entered.signal();
        release.wait (kGenerousMs);
        readerFinished = true;
        return ps::readPresetFile (f, s);
    };

    {
        // With the read blocked, closing cannot see the scan end. The limit of 50 in place of 4000
        // keeps that wait short.
        LiveModel live (blockingReader, 50);
        live.bank.preset ("Default");
        live.bank.preset ("Second");
        live.run ([&] { live.model->setVisible (true); });
        ASSERT_TRUE (entered.wait (kGenerousMs));

        // The model goes while its scan is stuck in the read.
        live.run ([&] { live.model.reset(); });
        // The thread is now in the reaper's care. At least one is asked for, as the count covers
        // more than this model.
        EXPECT_GE (q57::ScanThreadReaper::runningCount(), 1);
        EXPECT_FALSE (readerFinished.load());

        // One signal lets one read through. A scan that went on to the second preset would block
        // again, so it has to stop after the read it was in.
        release.signal();
        EXPECT_TRUE (q57::ScanThreadReaper::waitUntilIdle (kGenerousMs));
        EXPECT_TRUE (readerFinished.load()); // it ran on to its end: not killed
        q57test::onMessageThread ([] {});    // anything it posted has run by now
        // The hook would write into live, which still exists here, so a late result would show as
        // a count and not as a crash.
        EXPECT_EQ (live.handled.load(), 0);
    }
}

TEST (BankScanConcurrency, AResultArrivingAfterTheBrowserClosedIsDropped)
{
    LiveModel live;
    live.bank.preset ("Default");
    live.run ([&] {
        live.model->setVisible (true);
        // The wait takes place on the message thread itself, so the posted result cannot be run
        // meanwhile and is still queued when the model goes.
        ASSERT_TRUE (live.model->waitForScanToEndForTesting (kGenerousMs));
        live.model.reset(); // its result is already posted, not yet run
    });
    // Messages run in the order they were posted, so when this empty call has run, the older
    // result has had its turn.
    q57test::onMessageThread ([] {});
    EXPECT_EQ (live.handled.load(), 0);
}

TEST (BankScanConcurrency, FavouritesAreReListedLaterOnTheMessageThreadAndNeverAfterClosing)
{
    LiveModel live;
    live.bank.preset ("a");
    live.bank.preset ("b");
    ASSERT_TRUE (ps::saveFavourites ({ "b.Q57Preset" }));
    live.run ([&] {
        // The model starts in the favourites without being shown, and rebuildView lists them
        // directly. No scan is needed for this list.
        live.model->startInFavourites();
        live.model->rebuildView();
    });
    EXPECT_EQ (live.shownNames(), juce::StringArray ({ "b" }));

    // Starred elsewhere (another instance): the periodic re-read lists it.
    ASSERT_TRUE (ps::saveFavourites ({ "b.Q57Preset", "a.Q57Preset" }));
    live.run ([&] {
        live.model->setVisible (true);
        live.model->waitForScanToEndForTesting (kGenerousMs);
        // Row 0 is b at this point. After the tick a comes first and b is in row 1, so the
        // selection has to follow the file and not the row number.
        live.model->selectRow (0);
        ASSERT_TRUE (ps::saveFavourites ({ "a.Q57Preset", "b.Q57Preset" }));
        live.model->periodicTick();
        EXPECT_EQ (live.model->selectedFile().getFileName(), "b.Q57Preset"); // kept selected
    });
    EXPECT_EQ (live.shownNames(), juce::StringArray ({ "a", "b" }));

    // A star toggle re-lists a little later; a model closed meanwhile is left alone.
    ASSERT_TRUE (ps::saveFavourites ({ "a.Q57Preset" }));
    live.run ([&] { live.model->rebuildViewLater(); });
    // The empty call is queued behind the posted rebuild, so the list is up to date when it
    // returns.
    q57test::onMessageThread ([] {});
    EXPECT_EQ (live.shownNames(), juce::StringArray ({ "a" }));

    live.run ([&] {
        // Both calls are made in one go on the message thread, so the rebuild can only run after
        // the model is gone. The posted call must notice that and not touch it.
        live.model->rebuildViewLater();
        live.model.reset();
    });
    q57test::onMessageThread ([] {});
    EXPECT_EQ (live.model, nullptr);
}
