// The loop display: its overview of the published loop, the handles'
// snapping and gap, the handle and loop menus, the fit menu, saving and
// loading through the desktop's dialog programs and JUCE's own windows
// (replacing a file always asks first), and the drag-out.

#include "ChooserWindowSupport.h"
#include "ReadoutTestSupport.h"

#include "core/LoopActions.h"
#include "panel/DesktopQuestion.h"
#include "panel/MenuHelpTexts.h"
#include "support/DesktopFakes.h"

#include <cmath>

using namespace readouttest;

namespace
{
// A held loop of n samples: a slow sine that crosses zero every `half` samples.
void publishHeldLoop (ReadoutRig& rig, int n, int half)
{
    // The half-sample offset puts every sign change between two samples, never on one. With half =
    // 512, sample 511 is the last positive one and sample 512 the first negative one, so a
    // crossing has one unambiguous position.
    std::vector<float> loop ((size_t) n);
    for (int i = 0; i < n; ++i)
        loop[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::pi * ((double) i + 0.5) / half);
    rig.loops().heldLoop.publish (loop.data(), n);
    rig.loops().loopPresent.store (true);
    rig.loops().captureRamCode.store (0);
    rig.setPlain ("vl_q57_hold_b", 1.0f);
}

float xOf (float proportion)
{
    return q57panel::TrimScrubber::proportionToX (proportion);
}

// One complete gesture: press, a move to the midpoint, a move to the end, release. All four events
// carry the press point as their last argument, so they read as one continuous drag. The height
// stays at 30, so only x can decide which handle is taken.
void drag (juce::Component& c, float fromX, float toX, juce::ModifierKeys mods = left)
{
    const juce::Point<float> from (fromX, 30.0f), to (toX, 30.0f);
    c.mouseDown (eventAt (c, from, mods, from));
    c.mouseDrag (eventAt (c, (from + to) / 2.0f, mods, from));
    c.mouseDrag (eventAt (c, to, mods, from));
    c.mouseUp (eventAt (c, to, mods, from));
}

//==============================================================================
TEST (TrimScrubber, GridStepAndZeroCrossings)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& s = rig.panel->trimScrubber;
        rig.modulation().tempo.store (120.0);
        rig.setPlain ("vl_q57_ram_s", 1.0f); // 2048 ms
        EXPECT_EQ (s.windowMs(), 2048);
        EXPECT_EQ (rig.processor.getMirrors().gridSubdiv.get(), 13.0f) << "1/16 by default";
        // At 120 bpm a 1/16 lasts 125 ms, and 125 / 2048 = 0.06103515625 of the window. The value
        // 0.1 is 1.64 steps, so it rounds up to the second step, 0.1220703, and not down to the
        // first.
        const double step = 0.06103515625;
        EXPECT_NEAR (s.snapToGrid (0.1f), 2 * step, 1e-6);
        // 0.99 / 0.3662 is 2.70 steps. Rounding gives three, or 1.0986, which lies beyond the
        // window, so the result has to be clamped to 1.
        rig.setPlain ("vl_q57_gridsubdiv_s", 5.0f); // 1/4 D: 750 ms, a step of 0.366
        EXPECT_NEAR (s.snapToGrid (0.99f), 1.0, 1e-6) << "three steps, clamped to the end";
        rig.setPlain ("vl_q57_gridsubdiv_s", 0.0f); // 1/1 D: 3000 ms, longer than the window
        EXPECT_EQ (s.snapToGrid (0.1234f), 0.1234f);

        // Zero crossings within 50 samples, the lower side first.
        s.overviewRaw.assign (1000, -0.5f);
        // Samples 0 to 599 are negative and 600 to 999 positive, so the only crossing is at 600 /
        // 1000 = 0.6.
        for (int j = 600; j < 1000; ++j)
            s.overviewRaw[(size_t) j] = 0.5f;
        s.overviewCount = 1000;
        // Sample 580 lies 20 below the crossing and is pulled up to it.
        EXPECT_FLOAT_EQ (s.snapToZeroCrossing (0.58f), 0.6f);
        // Sample 650 is exactly 50 away, so the limit itself still snaps.
        EXPECT_FLOAT_EQ (s.snapToZeroCrossing (0.65f), 0.6f);
        EXPECT_FLOAT_EQ (s.snapToZeroCrossing (0.5f), 0.5f) << "100 samples away";
        // The vector keeps its 1000 values, but only the count says how many are valid. The first
        // two share a sign, so there is nothing to snap to and the position comes back unchanged.
        s.overviewCount = 2;
        EXPECT_FLOAT_EQ (s.snapToZeroCrossing (0.58f), 0.58f);
    });
}

// The timer callback is called by hand, so each call stands for one tick and the repaints of a
// single tick can be counted.
TEST (TrimScrubber, OverviewFollowsThePublicationAndRepaintsOnlyOnChange)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& s = rig.panel->trimScrubber;
        s.timerCallback();
        EXPECT_EQ (s.overviewCount, 0);
        publishHeldLoop (rig, 8192, 512);
        // Publishing also sets the hold parameter, so the log is emptied here to leave only what
        // the next tick adds.
        s.repaints.clear();
        s.timerCallback();
        EXPECT_EQ (s.overviewCount, 8192);
        EXPECT_EQ (s.repaints.count, 1);
        // The published sine peaks at 0.5 and the overview at 0.9, so the drawn height is scaled
        // to the loop's own peak, here by 1.8. A quiet loop is as readable as a loud one.
        float top = 0.0f;
        for (const float v : s.overviewMax)
            top = juce::jmax (top, v);
        EXPECT_NEAR (top, 0.9f, 1e-4f) << "the waveform fills 90 % of the height";
        s.timerCallback();
        EXPECT_EQ (s.repaints.count, 1) << "an idle strip only hashes";
        rig.setPlain ("vl_q57_trimend_s", 0.5f);
        // Counted after the parameter has been set, so a repaint caused by the set itself cannot
        // pass for the one the tick owes.
        const int afterMove = s.repaints.count;
        s.timerCallback();
        EXPECT_GE (s.repaints.count, afterMove + 1);

        // A loop published during a pause must not be lost: the first tick after the pause has to
        // notice it, without a second publication.
        rig.panel->widgetsPaused = true;
        publishHeldLoop (rig, 4096, 512);
        s.timerCallback();
        EXPECT_EQ (s.overviewCount, 8192) << "paused: nothing read";
        rig.panel->widgetsPaused = false;
        s.timerCallback();
        EXPECT_EQ (s.overviewCount, 4096);
    });
}

TEST (TrimScrubber, HandlesKeepTheirGapAndSnap)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& s = rig.panel->trimScrubber;
        // The crossings sit at 0.2, 0.4, 0.6 and 0.8 of the loop. The 50-sample snapping range is
        // 0.005 here, the same width as the smallest gap between the handles, which the end-handle
        // case below depends on.
        publishHeldLoop (rig, 10000, 2000); // crossings at every 2000th sample
        s.timerCallback();
        rig.setPlain ("vl_q57_trimend_s", 0.5f);
        Recorder recorder (rig.processor);

        // The start handle dragged past the end stops 0.005 before it.
        drag (s, xOf (0.0f) + 2.0f, xOf (0.9f));
        // The end is at 0.5, so the start stops at 0.495. That is sample 4950, far from the
        // crossing at 4000, so the release does not move it again.
        EXPECT_NEAR (rig.plain ("vl_q57_trimstart_s"), 0.495f, 1e-5f);
        // The two moves within the drag belong to one gesture, so it is opened and closed just
        // once.
        EXPECT_EQ (recorder.countOf ('b'), 1);
        EXPECT_EQ (recorder.countOf ('e'), 1);

        // Released off a crossing it moves to one within 50 samples.
        drag (s, xOf (0.495f), xOf (0.203f));
        // 0.203 is sample 2030, 30 samples above the crossing at 2000.
        EXPECT_NEAR (rig.plain ("vl_q57_trimstart_s"), 0.2f, 1e-5f);

        // The end handle cannot pass the start either, nor snap past the gap.
        drag (s, xOf (0.5f), xOf (0.1f));
        // The start is at 0.2, so the gap stops the end at 0.205, sample 2050. The crossing at
        // 2000 is just within snapping range, but moving there would put both handles on the same
        // spot, so the gap wins over the snap.
        EXPECT_NEAR (rig.plain ("vl_q57_trimend_s"), 0.205f, 1e-5f);
        // Moves the end out of the way, as the next drag takes the start to about 0.3, past the
        // end's present 0.205.
        rig.setPlain ("vl_q57_trimend_s", 1.0f);

        // Grid-locked: grid steps, no zero-crossing move on release.
        rig.modulation().tempo.store (120.0);
        rig.setPlain ("vl_q57_ram_s", 1.0f);
        rig.setPlain ("vl_q57_gltrimstart_b", 1.0f);
        const float step = 0.06103515625f; // 1/16 at 120 bpm in a 2048 ms window: 125 ms
        drag (s, xOf (0.21f), xOf (0.3f));
        // 0.3 is 4.92 steps, which rounds to five, or 0.3051758.
        EXPECT_NEAR (rig.plain ("vl_q57_trimstart_s"), 5.0f * step, 1e-5f);
        // Holds over all the drags so far: a gesture left open would show up as one more begin
        // than ends.
        EXPECT_EQ (recorder.countOf ('b'), recorder.countOf ('e'));

        // A Shift press never moves a handle.
        const float before = rig.plain ("vl_q57_trimstart_s");
        // Shift belongs to dragging the loop out as a file, so a Shift press must leave the trim
        // exactly as it was, hence the exact comparison.
        s.mouseDown (eventAt (s, { xOf (0.6f), 30.0f }, shiftLeft));
        s.mouseUp (eventAt (s, { xOf (0.6f), 30.0f }, shiftLeft));
        EXPECT_EQ (rig.plain ("vl_q57_trimstart_s"), before);
    });
}

// A right click near a handle opens that handle's menu and one elsewhere opens the loop menu. The
// menu host records each request, so the tests read the rows from it and no menu appears.
TEST (TrimScrubber, RightClicksOpenTheHandleOrTheLoopMenu)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& s = rig.panel->trimScrubber;
        rig.setPlain ("vl_q57_trimstart_s", 0.2f);
        const float xs = xOf (rig.plain ("vl_q57_trimstart_s"));
        const auto rightAt = [&] (float x) { s.mouseDown (eventAt (s, { x, 30.0f }, right)); };

        // The start handle's reach ends between 18 and 19 px to its right. Rounding down here and
        // up in the next click keeps both on whole pixels without crossing that border.
        rightAt (std::floor (xs + 18.0f));
        ASSERT_EQ (rig.host.requests.size(), 1u);
        EXPECT_EQ (findRow (rig.host.last().pages[0], 1).text, "Grid Lock");
        EXPECT_EQ (findRow (rig.host.last().pages[0], 1).help, q57::menuHelpText ("vl_q57_gltrimstart_b"));
        EXPECT_EQ (rig.host.last().anchor, &s);

        rightAt (std::ceil (xs + 19.0f));
        ASSERT_EQ (rig.host.requests.size(), 2u);
        EXPECT_EQ (findRow (rig.host.last().pages[0], 1).text, "Save Loop...");
        // The loop menu opens at the click itself. A whole-pixel x lets the point be compared
        // exactly.
        EXPECT_EQ (rig.host.last().point, juce::Point<int> ((int) std::ceil (xs + 19.0f), 30));

        rightAt (xOf (1.0f) - 10.0f);
        EXPECT_EQ (findRow (rig.host.last().pages[0], 1).help, q57::menuHelpText ("vl_q57_gltrimend_b"));

        // The menu dots open the loop menu under them.
        s.mouseDown (eventAt (s, { 830.0f, 48.0f }, left));
        EXPECT_EQ (rig.host.requests.size(), 4u);
        // The position is fixed by the dots, not by the mouse: a press at (830, 48) still opens
        // the menu at (820, 56).
        EXPECT_EQ (rig.host.last().point, juce::Point<int> (820, 56));
    });
}

TEST (TrimScrubber, SwitchingAHandleLockOnSnapsItAtOnce)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& s = rig.panel->trimScrubber;
        rig.modulation().tempo.store (120.0);
        rig.setPlain ("vl_q57_ram_s", 1.0f);
        rig.setPlain ("vl_q57_trimstart_s", 0.1f);
        s.showHandleMenu (1);
        // Created after the set-up, so it holds only what choosing the row causes.
        Recorder recorder (rig.processor);
        rig.host.choose (1);
        // 0.1 is 1.64 steps of 1/16 and moves to the second one. Without this the handle would
        // stay off the grid until its next drag.
        EXPECT_NEAR (rig.plain ("vl_q57_trimstart_s"), 2.0f * 0.06103515625f, 1e-5f);
        // The jump is a complete gesture of its own with a single value in it, like a very short
        // drag.
        EXPECT_EQ (recorder.kindsOf ("vl_q57_trimstart_s"), "bve");
    });
}

TEST (TrimScrubber, LoopMenuRows)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& s = rig.panel->trimScrubber;
        // The recent list is a file on disk that outlives a test, so it is removed here for an
        // empty start and again at the end to leave nothing to later tests.
        recentLoopsFile().deleteFile();
        s.showLoopMenu ({ 10, 10 });
        {
            // The block ends this reference before the next menu request is recorded, since it
            // points into the record of the last one.
            const auto& pages = rig.host.last().pages;
            ASSERT_EQ (pages.size(), 2u);
            EXPECT_FALSE (findRow (pages[0], 1).enabled) << "no loop to save";
            EXPECT_TRUE (findRow (pages[0], 2).enabled);
            EXPECT_FALSE (findRow (pages[0], -101).enabled) << "no recent loops";
            EXPECT_EQ (findRow (pages[0], 1).help, q57::menuHelpText ("loop_save"));
            EXPECT_EQ (findRow (pages[0], 2).help, q57::menuHelpText ("loop_load"));
        }

        const auto folder = q57test::freshFolder ("recent");
        const auto kept = folder.getChildFile ("kept.wav"), gone = folder.getChildFile ("gone.wav");
        // Any content will do, because the row's enabled state depends on the file being there and
        // not on its being audio.
        kept.replaceWithText ("x");
        // Added in this order, kept.wav is the newer entry and takes the first id, 100, while
        // gone.wav, which is never created, moves down to 101.
        addRecentLoop (gone);
        addRecentLoop (kept);
        publishHeldLoop (rig, 4096, 64);
        s.showLoopMenu ({ 10, 10 });
        const auto& pages = rig.host.last().pages;
        EXPECT_TRUE (findRow (pages[0], 1).enabled);
        EXPECT_TRUE (findRow (pages[0], -101).enabled);
        EXPECT_EQ (pages[1][0].id, -100);
        EXPECT_EQ (findRow (pages[1], 100).text, "kept.wav");
        EXPECT_TRUE (findRow (pages[1], 100).enabled);
        EXPECT_EQ (findRow (pages[1], 101).text, "gone.wav");
        EXPECT_FALSE (findRow (pages[1], 101).enabled) << "a listed file that no longer exists";
        recentLoopsFile().deleteFile();
    });
}

TEST (TrimScrubber, FitMenuTexts)
{
    // The rows from index 3 on are 1X, 2X, 4X and 8X. The automatic choice is the smallest factor
    // whose window holds the file: 300 ms exceeds 256 but fits in 512, so 2X is ticked.
    const auto page = q57panel::TrimScrubber::buildFitPage (300.0, 256);
    ASSERT_EQ (page.size(), 7u);
    EXPECT_EQ (page[0].text, "Your file: 300 ms");
    EXPECT_EQ (page[1].text, "Memory window: 256 ms per 1X");
    EXPECT_TRUE (page[2].isSeparator);
    EXPECT_EQ (page[3].text, "1X - keeps first 256 ms (truncated)");
    EXPECT_FALSE (page[3].ticked);
    EXPECT_EQ (page[4].text, "2X - fits, darker (bandwidth /2)   [auto]");
    EXPECT_TRUE (page[4].ticked);
    EXPECT_EQ (page[5].text, "4X - fits, darker (bandwidth /4)");
    EXPECT_EQ (page[3].help, q57::menuHelpText ("loop_fit"));

    // Even 8 x 256 = 2048 ms is too short for 3000 ms, so the largest factor is chosen, as it cuts
    // off the least.
    const auto longFile = q57panel::TrimScrubber::buildFitPage (3000.0, 256);
    EXPECT_EQ (longFile[6].text, "8X - keeps first 2048 ms (truncated)   [auto]");
    // A file 0.4 ms over the window still counts as fitting, so a fraction of a millisecond does
    // not cost half the bandwidth.
    EXPECT_EQ (q57panel::TrimScrubber::buildFitPage (256.4, 256)[3].text, "1X - fits, full bandwidth   [auto]");
}

//==============================================================================
// Saving and loading through the dialogs. The scrubber lives on the message
// thread; the dialogs answer later, so the test thread waits.
class ScrubberFiles : public desktoptest::FakeDesktop
{
protected:
    void SetUp() override
    {
        FakeDesktop::SetUp();
        folder = q57test::freshFolder ("scrubber-files");
        // The rig holds components, so it is built on the message thread and has to be destroyed
        // there too.
        q57test::onMessageThread ([&] {
            rig = std::make_unique<ReadoutRig>();
            publishHeldLoop (*rig, 4096, 64);
            rig->panel->trimScrubber.onMessage = [&] (const juce::String& m) { messages.add (m); };
        });
    }
    void TearDown() override
    {
        // The message callback refers to this fixture, and members are destroyed in reverse order,
        // so messages would go before the rig. Resetting the rig first means no callback can reach
        // a destroyed list.
        q57test::onMessageThread ([&] { rig.reset(); });
        FakeDesktop::TearDown();
    }

    // Runs fn on the message thread and hands its result back to the test thread. The result is
    // captured by reference, so this relies on onMessageThread returning only once fn has run. The
    // result type must be default-constructible, and fn cannot return void.
    template <typename Fn>
    auto onMessages (Fn fn)
    {
        decltype (fn()) result {};
        q57test::onMessageThread ([&] { result = fn(); });
        return result;
    }
    q57panel::TrimScrubber& scrubber() { return rig->panel->trimScrubber; }
    bool isRiffWave (const juce::File& f) { return f.loadFileAsString().startsWith ("RIFF"); }

    juce::File folder;
    std::unique_ptr<ReadoutRig> rig;
    juce::StringArray messages; // message thread only
};

TEST_F (ScrubberFiles, ZenitySavesAndAnExtensionAddedToAnExistingFileAsksFirst)
{
    const auto take = folder.getChildFile ("take"), takeWav = folder.getChildFile ("take.wav");
    // zenity answers both the save dialog and the question "yes".
    fake ("zenity", { (take.getFullPathName() + "\n").toStdString(), 0 });
    q57test::onMessageThread ([&] { scrubber().loopMenuChoice (1); });
    ASSERT_TRUE (desktoptest::waitFor ([&] { return takeWav.existsAsFile(); }));
    EXPECT_TRUE (isRiffWave (takeWav));
    EXPECT_FALSE (take.exists());
    EXPECT_EQ (desktoptest::loggedArguments (fakebin, "zenity").size() > 0, true);

    // Now take.wav exists: the same answer brings the question first.
    takeWav.replaceWithText ("ORIGINAL");
    q57test::onMessageThread ([&] { scrubber().loopMenuChoice (1); });
    ASSERT_TRUE (desktoptest::waitFor ([&] { return isRiffWave (takeWav); }));
    const auto asked = desktoptest::loggedArguments (fakebin, "zenity");
    EXPECT_NE (std::find (asked.begin(), asked.end(), "--question"), asked.end());
}

TEST_F (ScrubberFiles, NoKeepsTheExistingFileByteForByte)
{
    const auto take = folder.getChildFile ("take"), takeWav = folder.getChildFile ("take.wav");
    takeWav.replaceWithText ("ORIGINAL");
    fake ("zenity", { "", 1 }); // the question answers No
    // Enters after the chooser, so the one zenity run is the question. The extension is added on
    // this path as well, which is why take leads to take.wav.
    q57test::onMessageThread ([&] { scrubber().saveChosenFile (take); });
    ASSERT_TRUE (desktoptest::waitFor ([&] { return desktoptest::ran (fakebin, "zenity"); }));
    // The program having run does not mean its answer has arrived, so this waits for the question
    // to finish as well. The pause after it gives a mistaken write time to show up.
    ASSERT_TRUE (desktoptest::waitFor ([&] { return onMessages ([&] { return ! scrubber().question->isAsking(); }); }));
    juce::Thread::sleep (100);
    EXPECT_EQ (takeWav.loadFileAsString(), "ORIGINAL");
    // Declining is a normal outcome, so nothing is reported to the user.
    EXPECT_TRUE (onMessages ([&] { return messages.isEmpty(); }));
}

TEST_F (ScrubberFiles, KdialogLoadsATaggedLoop)
{
    const auto savedLoop = folder.getChildFile ("saved.wav");
    // The scrubber writes the test file itself, which gives it the settings tag that the load
    // below relies on.
    q57test::onMessageThread ([&] { scrubber().saveChosenFile (savedLoop); });
    ASSERT_TRUE (savedLoop.existsAsFile()) << "nothing there: saved at once";
    fake ("kdialog", { (savedLoop.getFullPathName() + "\n").toStdString(), 0 });
    q57test::onMessageThread ([&] {
        rig->setPlain ("vl_q57_hold_b", 0.0f);
        scrubber().loopMenuChoice (2);
    });
    ASSERT_TRUE (desktoptest::waitFor ([&] { return rig->loops().mailbox.isPending(); }));
    const auto args = desktoptest::loggedArguments (fakebin, "kdialog");
    EXPECT_NE (std::find (args.begin(), args.end(), "--getopenfilename"), args.end());
    EXPECT_TRUE (onMessages ([&] { return rig->host.requests.empty(); })) << "a tagged loop needs no fit menu";
}

TEST_F (ScrubberFiles, PlainAudioGetsTheFitMenu)
{
    // 300 ms of plain audio at 32 kHz, no settings tag.
    const auto plain = folder.getChildFile ("plain.wav");
    {
        // A plain 16-bit mono WAV: RIFF header, fmt and data chunks.
        constexpr int frames = 9600;
        // The RIFF size is 36 plus the data: 4 bytes for WAVE, 24 for the fmt chunk and 8 for the
        // data chunk's header. Two bytes a frame at 32000 Hz make 64000 bytes a second, and 9600
        // frames last 300 ms. writeInt and writeShort are little-endian, as RIFF requires.
        juce::MemoryOutputStream wav;
        wav.write ("RIFF", 4);
        wav.writeInt (36 + frames * 2);
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (1);
        wav.writeShort (1);
        wav.writeInt (32000);
        wav.writeInt (64000);
        wav.writeShort (2);
        wav.writeShort (16);
        wav.write ("data", 4);
        wav.writeInt (frames * 2);
        for (int i = 0; i < frames; ++i)
            wav.writeShort ((short) (9000.0 * std::sin (i * 0.05)));
        ASSERT_TRUE (plain.replaceWithData (wav.getData(), wav.getDataSize()));
    }
    q57test::onMessageThread ([&] { scrubber().beginLoad (plain); });
    // The request is there as soon as beginLoad returns, so no waiting is needed.
    ASSERT_EQ (onMessages ([&] { return rig->host.requests.size(); }), 1u);
    q57test::onMessageThread ([&] {
        const auto& page = rig->host.last().pages[0];
        EXPECT_EQ (page[0].text, "Your file: 300 ms");
        EXPECT_TRUE (page[4].ticked);
        rig->host.choose (2);
    });
    EXPECT_TRUE (desktoptest::waitFor ([&] { return rig->loops().mailbox.isPending(); }));
}

// JUCE's own windows: without dialog programs the chooser and the question
// are JUCE windows, which need a display.
TEST_F (ScrubberFiles, WithoutProgramsTheQuestionWindowAsksBeforeReplacing)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "JUCE's windows need an X display (DISPLAY is unset)";
    const auto take = folder.getChildFile ("take"), takeWav = folder.getChildFile ("take.wav");
    takeWav.replaceWithText ("ORIGINAL");
    q57test::onMessageThread ([&] { scrubber().saveChosenFile (take); });
    // Null both before the question appears and after it has been answered, so the same lambda
    // serves for waiting in either direction. It is also called from code already on the message
    // thread, so onMessageThread must run nested calls directly.
    const auto window = [&] {
        return onMessages ([&] {
            auto* q = scrubber().question.get();
            return q != nullptr ? q->getAlertWindow() : nullptr;
        });
    };
    ASSERT_TRUE (desktoptest::waitFor ([&] { return window() != nullptr; }));
    const auto press = [&] (const char* name) {
        q57test::onMessageThread ([&] {
            for (auto* child : window()->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == name)
                    button->triggerClick();
        });
    };
    press ("No");
    ASSERT_TRUE (desktoptest::waitFor ([&] { return window() == nullptr; }));
    EXPECT_EQ (takeWav.loadFileAsString(), "ORIGINAL");

    // Asking again after a No checks that the first answer leaves the scrubber ready for another
    // save.
    q57test::onMessageThread ([&] { scrubber().saveChosenFile (take); });
    ASSERT_TRUE (desktoptest::waitFor ([&] { return window() != nullptr; }));
    press ("Yes");
    ASSERT_TRUE (desktoptest::waitFor ([&] { return isRiffWave (takeWav); }));
}

TEST_F (ScrubberFiles, WithoutProgramsJucesChooserSavesAndTheAddedExtensionAsks)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "JUCE's windows need an X display (DISPLAY is unset)";
    // The name typed below has no folder, so the existing file must lie where the chooser resolves
    // it, in the loop folder and not in this test's scratch folder.
    const auto loops = loopFolder();
    ASSERT_TRUE (loops.createDirectory());
    const auto takeWav = loops.getChildFile ("take.wav");
    takeWav.replaceWithText ("ORIGINAL");

    // Typed "take" in JUCE's own save window: nothing of that name exists, so
    // the window asks nothing; "take.wav" does, so the scrubber asks.
    q57test::onMessageThread ([&] { scrubber().loopMenuChoice (1); });
    // The scrubber does not hand out its chooser, so it is found as the current modal component.
    // The cast gives null while none is open.
    const auto box = [&] {
        return onMessages ([&] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); });
    };
    ASSERT_TRUE (desktoptest::waitFor ([&] { return box() != nullptr; }));
    q57test::onMessageThread ([&] {
        const auto controls = choosertest::findChooserControls (*box(), "Save");
        // A failed assertion leaves only this lambda, not the test, but it does prevent the null
        // pointers from being used.
        ASSERT_NE (controls.browser, nullptr);
        ASSERT_NE (controls.button, nullptr);
        controls.browser->setFileName ("take");
        controls.button->triggerClick();
    });
    const auto question = [&] {
        return onMessages ([&] {
            auto* q = scrubber().question.get();
            return q != nullptr ? q->getAlertWindow() : nullptr;
        });
    };
    ASSERT_TRUE (desktoptest::waitFor ([&] { return question() != nullptr; }));
    q57test::onMessageThread ([&] {
        for (auto* child : question()->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "No")
                button->triggerClick();
    });
    ASSERT_TRUE (desktoptest::waitFor ([&] { return question() == nullptr; }));
    EXPECT_EQ (takeWav.loadFileAsString(), "ORIGINAL");
    EXPECT_FALSE (loops.getChildFile ("take").exists());
    // The loop folder is shared by the tests, so the file must not stay behind.
    takeWav.deleteFile();
}

TEST_F (ScrubberFiles, ShiftDragExportsTheTrimmedLoop)
{
    juce::StringArray dragged;
    q57test::onMessageThread ([&] {
        auto& s = scrubber();
        // Stands in for the desktop's drag, so none really starts. Returning true reports it as
        // accepted.
        s.startExternalDrag = [&] (const juce::StringArray& files, juce::Component* source) {
            EXPECT_EQ (source, &s);
            dragged = files;
            return true;
        };
        const float before = rig->plain ("vl_q57_trimstart_s");
        const juce::Point<float> from (xOf (0.5f), 30.0f), to (xOf (0.5f) + 10.0f, 30.0f);
        s.mouseDown (eventAt (s, from, shiftLeft, from));
        // 3 px is below the threshold and must not export anything. The 10 px move after it passes
        // the threshold and starts the export.
        s.mouseDrag (eventAt (s, from + juce::Point<float> (3.0f, 0.0f), shiftLeft, from));
        EXPECT_TRUE (dragged.isEmpty()) << "4 px or less starts nothing";
        s.mouseDrag (eventAt (s, to, shiftLeft, from));
        s.mouseUp (eventAt (s, to, shiftLeft, from));
        EXPECT_EQ (rig->plain ("vl_q57_trimstart_s"), before);
    });
    ASSERT_EQ (dragged.size(), 1);
    const juce::File exported (dragged[0]);
    EXPECT_TRUE (exported.existsAsFile());
    EXPECT_TRUE (exported.isAChildOf (loopFolder()));
    EXPECT_TRUE (isRiffWave (exported));

    // A refused drag says so.
    q57test::onMessageThread ([&] {
        scrubber().startExternalDrag = [] (const juce::StringArray&, juce::Component*) { return false; };
        // Called directly, as the threshold has been covered above. The exact comparison of all
        // messages also shows that the accepted drag reported nothing.
        scrubber().startLoopDrag();
        EXPECT_EQ (messages.joinIntoString ("|"), "Could not start the drag.");
    });
}
} // namespace
