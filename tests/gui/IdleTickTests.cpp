// What an idle panel costs: its one tick runs every readout at the readout's
// own rate (no readout on the panel runs a timer of its own), nothing on the
// panel asks to be repainted while nothing it shows changes, and a changed
// value repaints the readout that shows it and then nothing more. A slider
// look with no value label to fade stops its timers.

#include "LookTestSupport.h"
#include "ReadoutTestSupport.h"

#include <functional>

using namespace readouttest;

namespace
{
// Every repaint request of the panel or of anything on it, in the panel's
// coordinates: a cache image on the panel sees each one on its way up.
struct RepaintRecorder final : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c)
        : owner (c)
    {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    int inside (juce::Rectangle<int> bounds) const
    {
        int n = 0;
        for (const auto& a : areas)
            n += bounds.contains (a) ? 1 : 0;
        return n;
    }
    juce::String describe() const
    {
        juce::StringArray parts;
        for (const auto& a : areas)
            parts.add (a.toString());
        return parts.joinIntoString ("; ");
    }

    juce::Component& owner;
    juce::Array<juce::Rectangle<int>> areas;
};

// A panel on its rig, ticked by hand one beat (1/30 s) at a time, with a
// recorder of its repaint requests once it has settled.
struct IdlePanel
{
    IdlePanel()
    {
        // The first second shows the starting state; after it the face stands.
        beats (Q57Panel::tickHz);
        recorder = new RepaintRecorder (*rig.panel);
        rig.panel->setCachedComponentImage (recorder); // the panel owns it
        recorder->areas.clear();                       // the repaint that setting it asks for
    }

    void beats (int n)
    {
        for (int i = 0; i < n; ++i)
            rig.panel->timerCallback();
    }

    ReadoutRig rig;
    RepaintRecorder* recorder = nullptr;
};

TEST (IdleTick, AnIdlePanelAsksForNoRepaint)
{
    q57test::onMessageThread ([] {
        IdlePanel idle;
        idle.beats (3 * Q57Panel::tickHz);
        EXPECT_TRUE (idle.recorder->areas.isEmpty()) << idle.recorder->describe();
    });
}

// One change of what a readout shows: it repaints within a second of beats,
// and the second after that asks for no repaint anywhere.
struct ChangeCase
{
    const char* what;
    std::function<void (ReadoutRig&)> change;
    std::function<juce::Component&(Q57Panel&)> readout;
};

TEST (IdleTick, AChangeRepaintsItsReadoutAndThenNothing)
{
    const ChangeCase cases[] = {
        { "DELAY A", [] (ReadoutRig& r) { r.setPlain ("vl_q57_delaya_s", 25.0f); },
          [] (Q57Panel& p) -> juce::Component& { return p.ledDisplay; } },
        { "RAM", [] (ReadoutRig& r) { r.setPlain ("vl_q57_ram_s", 1.0f); },
          [] (Q57Panel& p) -> juce::Component& { return p.trimScrubber; } },
        { "trim start", [] (ReadoutRig& r) { r.setPlain ("vl_q57_trimstart_s", 0.25f); },
          [] (Q57Panel& p) -> juce::Component& { return p.trimScrubber; } },
        { "S/C", [] (ReadoutRig& r) { r.setPlain ("vl_q57_sidechain_b", 1.0f); },
          [] (Q57Panel& p) -> juce::Component& { return p.scLed; } },
        { "RECIRCULATE B", [] (ReadoutRig& r) { r.setPlain ("vl_q57_recircb_s", 0.5f); },
          [] (Q57Panel& p) -> juce::Component& { return p.recircZones; } },
        { "a red overload", [] (ReadoutRig& r) { r.meters().overloadRedCount.fetch_add (1); },
          [] (Q57Panel& p) -> juce::Component& { return p.overloadLed; } },
        { "a loop for the pad", [] (ReadoutRig& r) { r.loops().loopPresent.store (true); },
          [] (Q57Panel& p) -> juce::Component& { return p.triggerPad; } },
        { "the headroom level while audio runs",
          [] (ReadoutRig& r) {
              // The last block "arrives" 2 s ahead: audio runs for the whole test.
              r.audioRunningAt (juce::Time::getMillisecondCounter() + 2000);
              r.meters().headroomDb.store (-15.0f);
          },
          [] (Q57Panel& p) -> juce::Component& { return p.headroomLeds; } },
    };
    for (const auto& c : cases)
    {
        q57test::onMessageThread ([&c] {
            IdlePanel idle;
            c.change (idle.rig);
            idle.beats (Q57Panel::tickHz);
            EXPECT_GE (idle.recorder->inside (c.readout (*idle.rig.panel).getBounds()), 1)
                << c.what << ": " << idle.recorder->describe();
            idle.recorder->areas.clear();
            idle.beats (Q57Panel::tickHz);
            EXPECT_TRUE (idle.recorder->areas.isEmpty()) << c.what << ": " << idle.recorder->describe();
        });
    }
}

TEST (IdleTick, TheLedDisplayRepaintsOncePerChange)
{
    q57test::onMessageThread ([] {
        IdlePanel idle;
        const auto display = idle.rig.panel->ledDisplay.getBounds();
        idle.rig.setPlain ("vl_q57_delayb_s", 12.0f);
        idle.beats (Q57Panel::tickHz);
        EXPECT_EQ (idle.recorder->inside (display), 1) << idle.recorder->describe();
        idle.rig.setPlain ("vl_q57_delayb_s", 12.0f); // the same value again
        idle.beats (Q57Panel::tickHz);
        EXPECT_EQ (idle.recorder->inside (display), 1) << idle.recorder->describe();
    });
}

TEST (IdleTick, ReadoutsOnThePanelRunNoTimerOfTheirOwn)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        Q57Panel panel (processor);
        EXPECT_TRUE (panel.isTimerRunning());
        EXPECT_EQ (panel.getTimerInterval(), 1000 / Q57Panel::tickHz);
        const std::pair<const char*, juce::Timer*> readouts[] = {
            { "LED display", &panel.ledDisplay },
            { "loop display", &panel.trimScrubber },
            { "strobe", &panel.strobe },
            { "trigger pad", &panel.triggerPad },
            { "headroom LEDs", &panel.headroomLeds },
            { "overload LED", &panel.overloadLed },
            { "S/C LED", &panel.scLed },
            { "recirculation zones", &panel.recircZones },
        };
        for (const auto& [name, timer] : readouts)
            EXPECT_FALSE (timer->isTimerRunning()) << name;

        // On its own, away from any panel, a readout runs its own timer.
        q57panel::LedDisplay alone (processor);
        EXPECT_TRUE (alone.isTimerRunning());
        EXPECT_EQ (alone.getTimerInterval(), 1000 / 8);
    });
}

TEST (IdleTick, EachReadoutRunsAtItsOwnRate)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& p = *rig.panel;
        const uint32_t now = juce::Time::getMillisecondCounter();
        int headroom = 0, sc = 0, display = 0, pad = 0, strobe = 0;
        // Each readout reads its clock once a tick.
        const auto counting = [now] (int& ticks) { return [now, &ticks] { return ++ticks, now; }; };
        p.headroomLeds.clock = counting (headroom);
        p.scLed.clock = counting (sc);
        p.ledDisplay.clock = counting (display);
        p.triggerPad.clock = counting (pad);
        p.strobe.clock = [count = counting (strobe)] { return (double) count(); };
        for (int second = 1; second <= 3; ++second)
        {
            for (int i = 0; i < Q57Panel::tickHz; ++i)
                p.timerCallback();
            EXPECT_EQ (headroom, 24 * second);
            EXPECT_EQ (sc, 12 * second);
            EXPECT_EQ (display, 8 * second);
            EXPECT_EQ (pad, 30 * second);
            EXPECT_EQ (strobe, 30 * second) << "a still disc is looked at on every beat";
        }
    });
}

TEST (IdleTick, TheStrobeTurnsOnItsOwnTimerOnlyWhileDetuned)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& p = *rig.panel;
        auto& strobe = p.strobe;
        double now = 5000.0;
        strobe.clock = [&] { return now; };
        strobe.lastMillis = now;

        rig.setPlain ("vl_q57_tune_s", 25.0f);
        now += 100.0;
        p.timerCallback();
        EXPECT_TRUE (strobe.isTimerRunning()) << "turning: 60 times a second";
        EXPECT_EQ (strobe.getTimerInterval(), 1000 / 60);
        EXPECT_NEAR (strobe.phase, 0.05f, 1e-5f);
        const int turned = strobe.repaints.count;
        now += 100.0;
        p.timerCallback();
        EXPECT_EQ (strobe.repaints.count, turned) << "the panel leaves a turning disc to its own timer";
        strobe.timerCallback();
        EXPECT_EQ (strobe.repaints.count, turned + 1);
        EXPECT_NEAR (strobe.phase, 0.1f, 1e-5f) << "moved by the time since its own last tick";

        rig.setPlain ("vl_q57_tune_s", 0.0f);
        now += 100.0;
        strobe.timerCallback();
        EXPECT_FALSE (strobe.isTimerRunning()) << "still again: back on the panel's beat";
        p.timerCallback();
        EXPECT_EQ (strobe.repaints.count, turned + 1);

        p.widgetsPaused = true;
        rig.setPlain ("vl_q57_tune_s", 25.0f);
        p.timerCallback();
        EXPECT_FALSE (strobe.isTimerRunning()) << "paused widgets start nothing";
    });
}

TEST (TickShare, SpreadsASlowerRateEvenlyOverTheBeats)
{
    struct Case
    {
        int rate, base;
    };
    for (const auto c : { Case { 24, 30 }, Case { 12, 30 }, Case { 8, 30 }, Case { 4, 30 }, Case { 30, 30 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " of " + juce::String (c.base));
        q57panel::TickShare share (c.rate, c.base);
        std::vector<int> taken;
        for (int beat = 0; beat < 3 * c.base; ++beat)
            if (share.take())
                taken.push_back (beat);
        ASSERT_EQ ((int) taken.size(), 3 * c.rate);
        EXPECT_EQ (taken.front(), 0) << "the first beat is taken";
        // Gaps differ by at most one beat: no bunching.
        const int even = c.base / c.rate;
        for (size_t i = 1; i < taken.size(); ++i)
        {
            const int gap = taken[i] - taken[i - 1];
            EXPECT_GE (gap, even);
            EXPECT_LE (gap, even + 1);
        }
    }
}

TEST (SliderLookTimers, StopWhenThereIsNoValueLabelToFade)
{
    q57test::onMessageThread ([] {
        using LAFs::SliderLAF;
        looktest::SliderRig band (SliderLAF::rolloffA, juce::Slider::LinearHorizontal, 300, 78);
        band.paintAt (0.5);
        auto& laf = *band.laf;
        laf.mouseEnter (eventAt (band.slider, { 10.0f, 10.0f }));
        laf.timerCallback (SliderLAF::fadeInTimer);
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::fadeInTimer));
        laf.mouseExit (eventAt (band.slider, { 10.0f, 10.0f }));
        laf.timerCallback (SliderLAF::leaveCheckTimer);
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::leaveCheckTimer));
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::fadeOutTimer));
    });
}
} // namespace
