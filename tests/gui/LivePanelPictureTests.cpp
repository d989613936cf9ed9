// The panel with its readouts live: audio runs through the processor, REPEAT
// HOLD captures a loop, every widget ticks once, and the face is written
// beside the plain snapshot as panel-live.png for people to look over
// (tools/panel-picture.sh copies it into docs/).

#include "ReadoutTestSupport.h"

#include <cmath>

#ifndef Q57_PANEL_SNAPSHOT
// Both tests take only the folder from this path and swap in their own file name through
// getSiblingFile, so a build that defines the macro decides where the pictures land.
#  define Q57_PANEL_SNAPSHOT "panel-snapshot.png"
#endif

using namespace readouttest;

namespace
{
// Feeds blocks of 480 samples through the processor and moves the caller's clock on by the same
// amount. Because the clock belongs to the caller, a second call carries on the signal where the
// first one stopped, with no jump in the burst pattern.
void runAudio (PluginProcessor& processor, int blocks, float amplitude, int64_t& clock)
{
    // Has to agree with the block size given to prepareToPlay; the 48000.0 below has to agree with
    // its sample rate.
    constexpr int block = 480;
    // processBlock reads its input from and writes its output to the same buffer, so the buffer
    // must hold the larger of the two channel counts.
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // The buffer still holds the output of the previous block. Clearing it also keeps channels
        // past the second silent, since the loop below fills two at most.
        buffer.clear();
        for (int i = 0; i < block; ++i)
        {
            const auto t = (double) (clock + i) / 48000.0;
            // A decaying burst every 200 ms: echoes and a loop with a shape.
            const double burst = std::exp (-30.0 * std::fmod (t, 0.2));
            // After 0.2 s the envelope has fallen to exp (-6), about 0.0025, and 220 Hz has made
            // 44 whole cycles, so each burst starts near zero without a click.
            const auto x = (float) (amplitude * burst * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t));
            for (int c = 0; c < juce::jmin (2, channels); ++c)
                buffer.setSample (c, i, x);
        }
        processor.processBlock (buffer, midi);
        clock += block;
    }
}

TEST (LivePanelPicture, MetersLampsAndTheHeldLoop)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& p = *rig.panel;
        rig.processor.prepareToPlay (48000.0, 480);
        rig.setPlain ("vl_q57_ingain_b", 1.0f);
        rig.setPlain ("vl_q57_inmixin_s", 1.0f);
        rig.setPlain ("vl_q57_recirca_s", 0.5f);
        rig.setPlain ("vl_q57_delaya_s", 40.0f);
        rig.setPlain ("vl_q57_delayb_s", 55.0f);
        rig.setPlain ("vl_q57_sidechain_b", 1.0f);
        rig.setPlain ("vl_q57_tune_s", 12.0f);
        rig.setPlain ("vl_q57_algo_s", 3.0f);
        rig.setPlain ("vl_q57_trimstart_s", 0.12f);
        rig.setPlain ("vl_q57_trimend_s", 0.83f);
        int64_t clock = 0;
        // 100 blocks of 480 samples are one second, or five bursts, so there is sound in the delay
        // before HOLD goes down. The 20 blocks after it last 200 ms, one full burst period.
        runAudio (rig.processor, 100, 0.9f, clock);
        rig.processor.setParameterFromUI ("vl_q57_hold_b", true);
        runAudio (rig.processor, 20, 0.9f, clock);

        const auto now = juce::Time::getMillisecondCounter();
        // The callbacks are called by hand, so the readouts update at this point and do not depend
        // on timers firing during the test.
        p.timerCallback();
        p.headroomLeds.tick (now);
        p.overloadLed.timerCallback();
        p.scLed.tick (now);
        p.recircZones.timerCallback();
        // Sets the last tick 300 ms back, so the tick below sees a real stretch of elapsed time
        // instead of almost none.
        p.strobe.lastMillis = juce::Time::getMillisecondCounterHiRes() - 300.0;
        p.strobe.tick (juce::Time::getMillisecondCounterHiRes());
        p.ledDisplay.timerCallback();
        p.triggerPad.tick (now);
        p.trimScrubber.timerCallback();

        EXPECT_TRUE (rig.processor.getMomentaryState ("vl_q57_hold_b"));
        EXPECT_GT (p.trimScrubber.overviewCount, 1) << "the held loop is shown";
        EXPECT_GT (p.headroomLeds.litCount, 0);
        // The sum passes when either of the two levels is above zero.
        EXPECT_GT (p.algorithmChart.levelA + p.algorithmChart.levelB, 0);
        EXPECT_TRUE (p.ledDisplay.shown.holdMark);
        EXPECT_GE (p.recircZones.rowA, 0);

        juce::Image image (juce::Image::ARGB, Q57Panel::designWidth, Q57Panel::designHeight, true);
        {
            // The inner scope ends the Graphics object before the pixels are read and the PNG is
            // written.
            juce::Graphics g (image);
            p.paintEntireComponent (g, true);
        }
        // The LED segments are lit in orange-red over the display window.
        int lit = 0;
        for (int y = 112 + 24; y < 112 + 67; ++y)
            for (int x = 690 + 31; x < 690 + 700; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                lit += c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 60 ? 1 : 0;
            }
        // The scanned area is 669 by 43 pixels, 28767 in all, so 500 asks for under two percent of
        // it to be lit.
        EXPECT_GT (lit, 500);

        const auto file = juce::File (Q57_PANEL_SNAPSHOT).getSiblingFile ("panel-live.png");
        // FileOutputStream appends to a file that exists, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        rig.processor.releaseResources();
    });
}
} // namespace

namespace
{
// The LED window with note values: 1X ("1/16t", "1/1d"), then 2X with tap A
// forced over range, written as led-display-sync.png to look over.
TEST (LivePanelPicture, LedDisplayWithNoteValues)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& led = rig.panel->ledDisplay;
        rig.setPlain ("vl_q57_delaysync_b", 1.0f);
        rig.setPlain ("vl_q57_delaya_s", 12.0f);
        rig.setPlain ("vl_q57_delayb_s", 67.0f);
        rig.setPlain ("vl_q57_adjust_s", 5.0f);
        const int w = led.getWidth(), h = led.getHeight();
        // Two windows high: the first state is painted in the top half, the second in the bottom
        // half.
        juce::Image image (juce::Image::ARGB, w, 2 * h, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        led.paintEntireComponent (g, true);
        EXPECT_EQ (led.current().textA, "1/16t");
        rig.setPlain ("vl_q57_multiply_s", 1.0f);
        // This is the value tap B had in the first picture; with the multiply setting changed, tap
        // A is expected to report over range for it.
        rig.setPlain ("vl_q57_delaya_s", 67.0f);
        rig.setPlain ("vl_q57_delayb_s", 52.0f);
        EXPECT_TRUE (led.current().ovrA);
        // Moves the origin down by one window height, so the second paint leaves the first one
        // untouched.
        g.setOrigin (0, h);
        led.paintEntireComponent (g, true);

        const auto file = juce::File (Q57_PANEL_SNAPSHOT).getSiblingFile ("led-display-sync.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    });
}
} // namespace
