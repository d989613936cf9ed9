// The panel's readouts against fed mirrors and publications: the LED
// display's texts and marks, the headroom column's thresholds and hold, the
// overload LED's colours, the side-chain lamp, the recirculation zones, the
// strobe's turning, the algorithm grid and chart; each repaints only when
// what it shows changed and does nothing while the widgets are paused.

#include "ReadoutTestSupport.h"

#include <cmath>
#include <limits>

using namespace readouttest;

namespace
{
//==============================================================================
TEST (LedDisplayTexts, EdgeCases)
{
    using LD = q57panel::LedDisplay;
    // Each row sends its inputs through LedDisplay::compute and compares the result field by
    // field. The prime mark is one flag for both taps: the row with 13 and 4 shows that a single
    // prime reading is enough to set it.
    struct Case
    {
        const char* what;
        LD::Inputs in;
        const char *a, *b, *loop;
        bool ovrA, ovrB, prime;
    };
    // Fills only the fields this table varies. Hold, adjust, idle and the engine's too-long flags
    // keep their defaults, so an OVR expected below comes from the step, multiply and sync
    // settings.
    const auto inputs = [] (bool sync, int m, int stepA, int stepB, bool ram, float ts, float te) {
        LD::Inputs in;
        in.delaySync = sync;
        in.multiplyChoice = m;
        in.stepA = stepA;
        in.stepB = stepB;
        in.ram2048 = ram;
        in.trimStart = ts;
        in.trimEnd = te;
        return in;
    };
    // Without sync the loop text is 256, times 8 with RAM 2048, times the multiply, times the
    // trimmed share. 8X with RAM 2048 gives 256 x 8 x 8 = 16384; a trim from 0.25 to 0.75 at 2X
    // gives 256 x 2 x 0.5 = 256; a negative share is held at 0. With sync, 2X moves a note value
    // one doubling up, 1/16t to 1/8t. Step 67 is 1/1d already at 1X, so at 2X its text stays the
    // same and OVR is set instead.
    const Case cases[] = {
        { "milliseconds at 1X", inputs (false, 0, 4, 9, false, 0.0f, 1.0f), "4", "9", "256", false, false, false },
        { "prime at 13 ms", inputs (false, 0, 13, 4, false, 0.0f, 1.0f), "13", "4", "256", false, false, true },
        { "RAM 2048 and 8X", inputs (false, 3, 67, 1, true, 0.0f, 1.0f), "16384", "64", "16384", false, false, false },
        { "loop length of a trim", inputs (false, 1, 1, 1, false, 0.25f, 0.75f), "2", "2", "256", false, false, true },
        { "a crossed trim reads 0", inputs (false, 0, 1, 1, false, 0.8f, 0.2f), "1", "1", "0", false, false, false },
        { "sync triplet", inputs (true, 0, 12, 1, false, 0.0f, 1.0f), "1/16t", "1/64", "256", false, false, false },
        { "sync doubled to the longer value", inputs (true, 1, 12, 1, false, 0.0f, 1.0f), "1/8t", "1/32", "512", false, false, false },
        { "forced over range at 2X", inputs (true, 1, 67, 52, false, 0.0f, 1.0f), "1/1d", "1/1", "512", true, false, false },
        { "dotted", inputs (true, 0, 67, 64, false, 0.0f, 1.0f), "1/1d", "1/1", "256", false, false, false },
    };
    for (const auto& c : cases)
    {
        // All rows share the expectations below, so the trace is what names the failing row.
        SCOPED_TRACE (c.what);
        const auto s = LD::compute (c.in);
        EXPECT_EQ (s.textA, c.a);
        EXPECT_EQ (s.textB, c.b);
        EXPECT_EQ (s.textLoop, c.loop);
        EXPECT_EQ (s.ovrA, c.ovrA);
        EXPECT_EQ (s.ovrB, c.ovrB);
        EXPECT_EQ (s.primeMark, c.prime);
    }
}

TEST (LedDisplayTexts, MarksAndTheEnginesTooLongFlags)
{
    // One struct is changed step by step, so every later check inherits the fields set before it.
    q57panel::LedDisplay::Inputs in;
    in.hold = true;
    // 0.011 and -0.01 lie on either side of the mark's limit: a magnitude of 0.01 still counts as
    // no adjustment.
    in.adjust = 0.011f;
    auto s = q57panel::LedDisplay::compute (in);
    EXPECT_TRUE (s.holdMark);
    EXPECT_TRUE (s.adjustMark);
    in.hold = false;
    in.adjust = -0.01f;
    s = q57panel::LedDisplay::compute (in);
    EXPECT_FALSE (s.holdMark);
    EXPECT_FALSE (s.adjustMark);

    // The engine's flags light OVR only while the panel is not idle; a
    // forced OVR lights even while idle (bypassed).
    in.tooLongB = true;
    // Only idle changes between these two checks while tooLongB stays set, so idle alone decides
    // whether the engine's flag is shown.
    in.idle = true;
    EXPECT_FALSE (q57panel::LedDisplay::compute (in).ovrB);
    in.idle = false;
    EXPECT_TRUE (q57panel::LedDisplay::compute (in).ovrB);
    in.idle = true;
    // Sync at 2X with step 67 has no longer value to move to, which forces OVR on tap A from the
    // settings alone. Idle is true again here, and unlike tooLongB the forced flag is not masked
    // by it.
    in.delaySync = true;
    in.multiplyChoice = 1;
    in.stepA = 67;
    EXPECT_TRUE (q57panel::LedDisplay::compute (in).ovrA);
}

TEST (LedDisplay, ReadsThePanelsProcessorAndRepaintsOnlyOnChange)
{
    // JUCE components and their timers belong to the message thread, so the rig is built, ticked
    // and destroyed inside this one call.
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& led = rig.panel->ledDisplay;
        uint32_t now = 100000;
        // The display takes its time from this hook, so idleness is judged against the test's own
        // now. The lambda borrows the local variable, which therefore has to be declared before
        // the ticks and outlive them.
        led.clock = [&] { return now; };
        rig.audioRunningAt (now);
        rig.setPlain ("vl_q57_bypass_b", 1.0f);
        rig.setPlain ("vl_q57_delaysync_b", 1.0f);
        rig.setPlain ("vl_q57_multiply_s", 1.0f);
        // Together with sync and 2X above, step 67 repeats the forced case of the table, this time
        // through the processor's parameters.
        rig.setPlain ("vl_q57_delaya_s", 67.0f);
        led.timerCallback();
        EXPECT_EQ (led.shown.textA, "1/1d");
        EXPECT_TRUE (led.shown.ovrA) << "a forced OVR lights while bypassed";
        // Taken after the first tick, because that one had new texts to show and was free to
        // repaint.
        const int after = led.repaints.count;
        led.timerCallback();
        EXPECT_EQ (led.repaints.count, after) << "nothing changed, nothing repainted";

        rig.setPlain ("vl_q57_bypass_b", 0.0f);
        rig.setPlain ("vl_q57_delaysync_b", 0.0f);
        // With sync off nothing forces OVR any more, so the mark now depends on this published
        // flag and on idle.
        rig.delayTimes().tooLongB.store (true);
        led.timerCallback();
        EXPECT_TRUE (led.shown.ovrB);
        // Puts the last block 10 s back. The tooLongB flag stays set, so only the idle state can
        // switch the mark off.
        rig.audioStoppedBefore (now);
        led.timerCallback();
        EXPECT_FALSE (led.shown.ovrB) << "without audio the display is idle";

        rig.panel->widgetsPaused = true;
        // This would change the texts of both taps, so an unchanged repaint count shows that the
        // pause held the tick back.
        rig.setPlain ("vl_q57_delaysync_b", 1.0f);
        const int paused = led.repaints.count;
        led.timerCallback();
        EXPECT_EQ (led.repaints.count, paused);
    });
}

//==============================================================================
TEST (HeadroomLeds, ThresholdsAndTheTopLedsHold)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& leds = rig.panel->headroomLeds;
        uint32_t now = 50000;
        rig.audioRunningAt (now);
        // An LED lights at its threshold, not just above it: -30.0 dB lights two where -30.5 dB
        // lights one, and the fifth needs the full 0.0 dB, since -0.01 dB still gives four.
        const std::pair<float, int> levels[] = { { -120.0f, 0 }, { -40.0f, 1 }, { -30.5f, 1 }, { -30.0f, 2 }, { -10.0f, 4 }, { -0.01f, 4 }, { 0.0f, 5 } };
        for (const auto& [db, lit] : levels)
        {
            SCOPED_TRACE (db);
            rig.meters().headroomDb.store (db);
            leds.tick (now);
            EXPECT_EQ (leds.litCount, lit);
        }

        // One full-scale event while the level drops at once: the top LED
        // stays lit for 250 ms.
        rig.meters().headroomDb.store (-35.0f);
        // The event travels as a growing count apart from the level, so a peak that is over before
        // the next tick is still noticed.
        rig.meters().headroomFullScaleCount.fetch_add (1);
        const uint32_t event = now;
        leds.tick (event);
        EXPECT_TRUE (leds.topLit());
        // litCount follows the level alone, one LED at -35 dB; the held top LED is reported by
        // topLit() instead.
        EXPECT_EQ (leds.litCount, 1);
        for (uint32_t t : { 100u, 249u })
        {
            // The last block moves along with the clock, so that a dark LED could only mean the
            // hold had ended, not that the display had turned idle.
            rig.audioRunningAt (event + t);
            leds.tick (event + t);
            EXPECT_TRUE (leds.topLit()) << t;
        }
        rig.audioRunningAt (event + 250);
        // Cleared here so the log covers only the tick that ends the hold: 249 ms was still inside
        // it, 250 ms is not.
        leds.repaints.clear();
        leds.tick (event + 250);
        EXPECT_FALSE (leds.topLit());
        EXPECT_EQ (leds.repaints.count, 1) << "only the top LED went dark";
        // LED 0 is the top one; the repaint must not spread to the LEDs below it.
        EXPECT_EQ (leds.repaints.areas.getBounds(), q57panel::HeadroomLeds::ledBounds (0));
        // The log was last cleared before the tick at 250 ms, so it still holds that one repaint,
        // and a needless one now would make it two.
        const int before = 0;
        leds.tick (event + 290);
        EXPECT_EQ (leds.repaints.count, before + 1) << "no change, no repaint";

        // A start time far behind the counter (wrapped or stale) is no hold.
        rig.meters().headroomFullScaleCount.fetch_add (1);
        // The hold starts 16 ms before the 32-bit counter wraps. In unsigned arithmetic 20 -
        // 0xfffffff0 is 36, so the age stays right across the wrap.
        leds.tick (0xfffffff0u);
        rig.audioRunningAt (20u);
        leds.tick (20u);
        EXPECT_TRUE (leds.topLit()) << "36 ms across the counter's wrap";
        rig.audioRunningAt (300u);
        // 16 + 300 = 316 ms after the event, past the 250 ms hold.
        leds.tick (300u);
        EXPECT_FALSE (leds.topLit());

        // Idle: events restart the hold but nothing lights.
        rig.audioStoppedBefore (1000u);
        rig.meters().headroomDb.store (0.0f);
        rig.meters().headroomFullScaleCount.fetch_add (1);
        leds.tick (1000u);
        EXPECT_EQ (leds.litCount, 0);
        EXPECT_FALSE (leds.topLit());
    });
}

TEST (OverloadLed, RedForFourTicksThenAmberOrOff)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& led = rig.panel->overloadLed;
        auto& m = rig.meters();
        // Both events arrive before the same tick, so they age together and red hides amber for as
        // long as either lasts.
        m.overloadAmberCount.fetch_add (1);
        m.overloadRedCount.fetch_add (1);
        led.timerCallback();
        EXPECT_EQ (led.state, q57panel::OverloadLed::red) << "red wins over amber";
        // Ticks two to four. The fifth, after the loop, finds both events expired.
        for (int i = 0; i < 3; ++i)
        {
            led.timerCallback();
            EXPECT_EQ (led.state, q57panel::OverloadLed::red) << i;
        }
        led.timerCallback();
        EXPECT_EQ (led.state, q57panel::OverloadLed::off) << "the amber event is older than four ticks";

        // Amber now comes one tick after red and outlasts it by one: red covers ticks one to four,
        // amber two to five, so the fifth tick shows amber.
        m.overloadRedCount.fetch_add (1);
        led.timerCallback();
        m.overloadAmberCount.fetch_add (1);
        led.timerCallback();
        led.timerCallback();
        led.timerCallback();
        EXPECT_EQ (led.state, q57panel::OverloadLed::red);
        led.timerCallback();
        EXPECT_EQ (led.state, q57panel::OverloadLed::amber);
        // Four changes so far: off to red, red to off, off to red, red to amber. Ticks that kept
        // the state added nothing.
        EXPECT_EQ (led.repaints.count, 4);
        for (int i = 0; i < 2; ++i)
            led.timerCallback();
        EXPECT_EQ (led.state, q57panel::OverloadLed::off);
        EXPECT_EQ (led.repaints.count, 5);
    });
}

TEST (OverloadLed, AmberImageRaisesGreen)
{
    juce::Image red (juce::Image::ARGB, 2, 1, true);
    red.setPixelAt (0, 0, juce::Colour (200, 10, 20));
    red.setPixelAt (1, 0, juce::Colour (100, 90, 20));
    // Green rises to 124, which is 0.62 of the red value 200. In the second pixel the same share
    // of 100 would be 62, less than the 90 already there, so that green is kept.
    const auto amber = q57panel::OverloadLed::amberFrom (red);
    EXPECT_EQ (amber.getPixelAt (0, 0).getGreen(), 124);
    EXPECT_EQ (amber.getPixelAt (0, 0).getRed(), 200);
    EXPECT_EQ (amber.getPixelAt (1, 0).getGreen(), 90);
}

TEST (ScLed, OrangeWhileBypassedEvenWithSignal)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& lamp = rig.panel->scLed;
        const uint32_t now = 9000;
        rig.audioRunningAt (now);
        // The signal stays on for the whole test, so the changes of state below come from the two
        // parameters alone.
        rig.meters().sidechainActive.store (1);
        lamp.tick (now);
        EXPECT_EQ (lamp.state, 0) << "S/C off";
        rig.setPlain ("vl_q57_sidechain_b", 1.0f);
        lamp.tick (now);
        EXPECT_EQ (lamp.state, 2);
        rig.setPlain ("vl_q57_bypass_b", 1.0f);
        lamp.tick (now);
        EXPECT_EQ (lamp.state, 1);
        // Two changes, 0 to 2 and 2 to 1; the first tick found the lamp dark and left it so.
        EXPECT_EQ (lamp.repaints.count, 2);
    });
}

//==============================================================================
TEST (RecircZones, PotModelAndZones)
{
    using RZ = q57panel::RecircZones;
    // The master's position becomes a factor g on the loop gain. A lone tap starts to run away
    // where its own gain times g reaches 1, here at 1 / 1.0845 = 0.922.
    const double g = RZ::masterTerm (0.75);
    EXPECT_NEAR (g, 1.0845, 0.0005);
    // The arguments are the algorithm, the multiply choice, the other tap's recirculation and the
    // master factor. The result is the point of the travel where the zone begins: 0 means the
    // whole travel, above 1 means no zone.
    const double zone = RZ::computeZones (0, 0, 0.0, g);
    ASSERT_LE (zone, 1.0);
    EXPECT_NEAR (RZ::recirculationGain (zone), 1.0 / g, 1e-6) << "the marker sits where the gain reaches 0.922";
    EXPECT_GT (RZ::computeZones (4, 0, 0.0, g), 1.0) << "Ping-Pong with the other tap at 0 has no zone";
    EXPECT_GT (RZ::computeZones (2, 0, 0.0, 0.5), 1.0) << "a loop gain that cannot reach 1";
    EXPECT_EQ (RZ::computeZones (0, 0, 1.0, 2.0), 0.0) << "the other tap alone runs away: the whole travel";
    EXPECT_LT (RZ::computeZones (0, 3, 0.0, g), zone) << "8X needs less gain";
}

TEST (RecircZones, RepaintsOnlyTheChangedMarkerColumns)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& zones = rig.panel->recircZones;
        rig.setPlain ("vl_q57_algo_s", 4.0f); // Ping-Pong, both recirculations at 0: no markers
        rig.setPlain ("vl_q57_recirca_s", 0.0f);
        rig.setPlain ("vl_q57_recircb_s", 0.0f);
        zones.timerCallback();
        // Row -1 stands for no marker.
        EXPECT_EQ (zones.rowA, -1);
        EXPECT_EQ (zones.rowB, -1);
        EXPECT_EQ (zones.repaints.count, 0) << "no marker before or after";

        rig.setPlain ("vl_q57_algo_s", 0.0f); // Classic
        rig.setPlain ("vl_q57_inmixmaster_s", 0.75f);
        zones.timerCallback();
        // Later checks use the row as a pixel position, so the test stops here if there is no
        // marker.
        ASSERT_GE (zones.rowA, 0);
        const int row = zones.rowA;
        // Both recirculations are 0, so both taps get the same row. The union of their areas runs
        // from tap A's column at x = 1 to the right edge of tap B's at x = 76, and from the top
        // down to the row inclusive.
        EXPECT_EQ (zones.repaints.areas.getBounds(), juce::Rectangle<int> (1, 0, 75, row + 1));

        // Recirculate B moves only tap A's zone.
        zones.repaints.clear();
        // Each tap's zone depends on the other tap's recirculation. Raising B therefore moves A's
        // marker, while B's own still sees A at 0.
        rig.setPlain ("vl_q57_recircb_s", 0.3f);
        zones.timerCallback();
        EXPECT_EQ (zones.repaints.count, 1);
        // Tap A's column covers x = 1 to 7; its right edge of 8 is exclusive.
        EXPECT_EQ (zones.repaints.areas.getBounds().getX(), 1);
        EXPECT_EQ (zones.repaints.areas.getBounds().getRight(), 8);
        // The area must reach the lower of the old and new rows, or part of the changed marker
        // would keep its old pixels.
        EXPECT_GE (zones.repaints.areas.getBounds().getBottom(), juce::jmax (row, zones.rowA) + 1);
        EXPECT_GT (zones.rowA, row) << "more of the travel runs away";
    });
}

//==============================================================================
TEST (Strobe, DirectionAndSpeed)
{
    using S = q57panel::Strobe;
    // The result is in turns per second: a tune of 25 gives half a turn, and its sign gives the
    // direction.
    EXPECT_NEAR (S::detune (0.0, 0, 25.0), 0.5, 1e-9);
    EXPECT_NEAR (S::detune (0.0, 0, -25.0), -0.5, 1e-9);
    EXPECT_NEAR (S::detune (0.0, 2, 25.0), 0.5, 1e-9) << "the multiply changes the octave only";
    EXPECT_NEAR (S::detune (7.0, 1, 0.0), 0.0, 1e-9);

    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& strobe = rig.panel->strobe;
        // Sets the start of the first interval. The tick at 1500 then sees 0.5 s, and 0.5 turns
        // per second x 0.5 s = 0.25.
        strobe.lastMillis = 1000.0;
        rig.setPlain ("vl_q57_tune_s", 25.0f);
        strobe.tick (1500.0);
        EXPECT_NEAR (strobe.phase, 0.25f, 1e-5f) << "half a turn per second, clockwise";
        rig.setPlain ("vl_q57_tune_s", -25.0f);
        strobe.tick (2000.0);
        EXPECT_NEAR (strobe.phase, 0.0f, 1e-5f);
        // 0.1 s at -0.5 turns per second takes the phase from 0 to -0.05, which wraps to 0.95.
        strobe.tick (2100.0);
        EXPECT_NEAR (strobe.phase, 0.95f, 1e-5f) << "counter-clockwise";
        rig.setPlain ("vl_q57_tune_s", 0.0f);
        // With the tune back at 0 the phase has to rest where it stopped, not return to 0.
        const int before = strobe.repaints.count;
        strobe.tick (2200.0);
        strobe.tick (2300.0);
        EXPECT_EQ (strobe.repaints.count, before) << "still on the semitone, no repaint";
        EXPECT_NEAR (strobe.phase, 0.95f, 1e-5f);
    });
}

//==============================================================================
TEST (AlgorithmChart, LevelsAsSegments)
{
    using C = q57panel::AlgorithmChart;
    EXPECT_EQ (C::segmentsFor (0.001f), 0);
    EXPECT_EQ (C::segmentsFor (0.0f), 0);
    // Neither NaN nor infinity can be converted to an integer in a defined way, so both have to be
    // caught first; they read as silence.
    EXPECT_EQ (C::segmentsFor (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (C::segmentsFor (std::numeric_limits<float>::infinity()), 0);
    // -33 dB lies halfway between the -60 dB of 0.001, which shows nothing, and the -6 dB of 0.5,
    // which shows 20 segments.
    EXPECT_EQ (C::segmentsFor (std::pow (10.0f, -33.0f / 20.0f)), 10);
    EXPECT_EQ (C::segmentsFor (0.0011f), 1);
    EXPECT_EQ (C::segmentsFor (0.5f), 20);
    EXPECT_EQ (C::tapSpot (3, 0).getY(), C::tapSpot (3, 1).getY()) << "Series: side by side";
    EXPECT_LT (C::tapSpot (3, 0).getX(), C::tapSpot (3, 1).getX());
}

TEST (AlgorithmChart, FollowsTheTapsWhileAudioRuns)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& chart = rig.panel->algorithmChart;
        rig.meters().levelA.store (0.5f);
        rig.meters().levelB.store (std::pow (10.0f, -33.0f / 20.0f));
        // The panel's timerCallback takes no time argument, so the last block is stamped from the
        // real millisecond counter instead of an invented time.
        rig.audioRunningAt (juce::Time::getMillisecondCounter());
        rig.panel->timerCallback();
        EXPECT_EQ (chart.levelA, 20);
        EXPECT_EQ (chart.levelB, 10);
        const int before = chart.repaints.count;
        rig.panel->timerCallback();
        EXPECT_EQ (chart.repaints.count, before);
        // The meters keep their levels, so it is the missing audio alone that empties both
        // columns.
        rig.audioStoppedBefore (juce::Time::getMillisecondCounter());
        rig.panel->timerCallback();
        EXPECT_EQ (chart.levelA, 0);
        EXPECT_EQ (chart.levelB, 0);
    });
}

TEST (AlgorithmTable, CellsUnderPoints)
{
    using T = q57panel::AlgorithmTable;
    // Cells count down the columns: 0 to 2 on the left, 3 to 5 on the right, which begins at x =
    // 148.
    EXPECT_EQ (T::cellAt ({ 10, 40 }), 0);
    EXPECT_EQ (T::cellAt ({ 10, 47 }), 1);
    EXPECT_EQ (T::cellAt ({ 10, 157 }), 2);
    EXPECT_EQ (T::cellAt ({ 147, 0 }), 0);
    EXPECT_EQ (T::cellAt ({ 148, 0 }), 3);
    EXPECT_EQ (T::cellAt ({ 300, 100 }), 5);
}

TEST (AlgorithmTable, OneGesturePerCellAndNoneOnTheSelectedCell)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& table = rig.panel->algorithmTable;
        Recorder recorder (rig.processor);
        table.mouseDown (eventAt (table, { 20.0f, 20.0f }, left));
        table.mouseUp (eventAt (table, { 20.0f, 20.0f }, left));
        EXPECT_TRUE (recorder.events.empty()) << "Classic was selected already";

        // Classic down to Parallel: Reverb, then Parallel, each in its own gesture.
        table.mouseDown (eventAt (table, { 20.0f, 20.0f }, left));
        // y = 30 is still in cell 0, 50 and 60 are in cell 1, 100 and 120 in cell 2. Five moves
        // thus make two changes, and a move within a cell sends nothing.
        for (float y : { 30.0f, 50.0f, 60.0f, 100.0f, 120.0f })
            table.mouseDrag (eventAt (table, { 20.0f, y }, left, { 20.0f, 20.0f }));
        table.mouseUp (eventAt (table, { 20.0f, 120.0f }, left));
        // The gesture of one cell is closed before the next opens, so a drag over two cells is not
        // recorded as a single begin with two values.
        EXPECT_EQ (recorder.kindsOf ("vl_q57_algo_s"), "bvebve");
        EXPECT_EQ (recorder.events.size(), 6u) << "only the Algorithm parameter moved";
        EXPECT_EQ (rig.plain ("vl_q57_algo_s"), 2.0f);

        // A drag with the right button selects nothing.
        recorder.events.clear();
        // The point lies in cell 3, which is not selected, so a left drag there would have had
        // something to change.
        table.mouseDrag (eventAt (table, { 200.0f, 20.0f }, right));
        EXPECT_TRUE (recorder.events.empty());
    });
}

TEST (AlgorithmTable, LearnModeArmsAndShowsNoHover)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& table = rig.panel->algorithmTable;
        // Paints straight into an image, so the looks can be compared pixel by pixel without a
        // window.
        const auto render = [&] {
            juce::Image image (juce::Image::ARGB, table.getWidth(), table.getHeight(), true);
            juce::Graphics g (image);
            table.paint (g);
            return image;
        };
        const auto plain = render();
        table.repaints.clear();
        table.mouseMove (eventAt (table, { 200.0f, 60.0f }));
        // x = 200 is in the right column and y = 60 in the middle row: 3 + 1 = 4.
        EXPECT_EQ (table.hoverCell, 4);
        EXPECT_EQ (table.repaints.areas.getBounds(), q57panel::AlgorithmTable::cellBounds (4))
            << "only the hovered cell";
        const auto hovered = render();
        const juce::Point<int> inCell (148 + 39, 43 + 20);
        EXPECT_NE (plain.getPixelAt (inCell.x, inCell.y), hovered.getPixelAt (inCell.x, inCell.y));

        rig.processor.midiLearn.learnModeOn.store (true);
        // No mouse event came in between, so it is learn mode that takes the hover colour away,
        // not the pointer leaving.
        const auto learning = render();
        EXPECT_EQ (plain.getPixelAt (inCell.x, inCell.y), learning.getPixelAt (inCell.x, inCell.y));

        Recorder recorder (rig.processor);
        table.mouseDown (eventAt (table, { 200.0f, 60.0f }, left));
        // Cell 4 is not the selected one, so outside learn mode this press would have sent a
        // gesture; here it only arms the parameter.
        EXPECT_TRUE (recorder.events.empty());
        EXPECT_TRUE (rig.processor.midiLearn.isArmed (rig.processor.midiLearn.indexOf ("vl_q57_algo_s")));
        rig.processor.midiLearn.learnModeOn.store (false);
        rig.processor.midiLearn.disarm();
    });
}

//==============================================================================
TEST (Readouts, PausedWidgetsDoNothing)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& p = *rig.panel;
        const uint32_t now = 70000;
        rig.audioRunningAt (now);
        // The pause comes before the changes, so every widget ticked below would have something
        // new to show if it did not hold back.
        p.widgetsPaused = true;
        rig.meters().headroomDb.store (0.0f);
        rig.meters().overloadRedCount.fetch_add (1);
        rig.setPlain ("vl_q57_sidechain_b", 1.0f);
        rig.setPlain ("vl_q57_tune_s", 25.0f);
        rig.setPlain ("vl_q57_inmixmaster_s", 0.75f);
        p.headroomLeds.tick (now);
        p.overloadLed.timerCallback();
        p.scLed.tick (now);
        p.recircZones.timerCallback();
        p.strobe.tick (now);
        p.ledDisplay.timerCallback();
        for (auto* log : { &p.headroomLeds.repaints, &p.overloadLed.repaints, &p.scLed.repaints, &p.recircZones.repaints,
                           &p.strobe.repaints, &p.ledDisplay.repaints })
            EXPECT_EQ (log->count, 0);
        // The red event counted during the pause still lights the LED afterwards, so a paused tick
        // must not mark it as seen.
        p.widgetsPaused = false;
        p.headroomLeds.tick (now);
        p.overloadLed.timerCallback();
        EXPECT_EQ (p.headroomLeds.litCount, 5);
        EXPECT_EQ (p.overloadLed.state, q57panel::OverloadLed::red);
    });
}
} // namespace
