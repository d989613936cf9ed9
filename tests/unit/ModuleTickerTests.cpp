// The module's one ticker and the processor's timers on it, tested by beats,
// not by wall time: a test holds the ticker's clock (ManualBeats) and moves it;
// every beat that comes due runs its checks at once and its work on the
// message thread before the move returns.

#include "core/ModuleTicker.h"
#include "core/PluginProcessor.h"
#include "support/TestProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using q57::ModuleTicker;

// What the host hears of the processor's parameters (on the message thread;
// read by the test after a beat, which waits for the message thread).
struct HostEar final : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    int gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};

juce::RangedAudioParameter* parameterOf (PluginProcessor& p, const juce::String& id)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p.getParameterTree().getParameter (id));
}

// A value queued the way the audio thread queues it: from a thread that is
// not the message thread.
void queueFromAudioThread (PluginProcessor& p, juce::RangedAudioParameter* parameter, float value)
{
    std::thread audio ([&] { p.setParameterOrQueue (parameter, value); });
    audio.join();
}

void prepare (PluginProcessor& p)
{
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
}

//==============================================================================
TEST (ModuleTicker, DutiesOfOnePeriodShareTheirBeats)
{
    ModuleTicker::ManualBeats beats;
    std::atomic<int> first { 0 }, second { 0 };
    ModuleTicker::Duty a (nullptr, [&] { ++first; });
    ModuleTicker::Duty b (nullptr, [&] { ++second; });
    a.start (33);
    b.start (33);

    const int before = beats.deliveries();
    ASSERT_TRUE (beats.advance (33 * 30));
    EXPECT_EQ (first.load(), 30);
    EXPECT_EQ (second.load(), 30);
    EXPECT_EQ (beats.deliveries() - before, 30) << "one message on the message thread for both, each beat";
}

TEST (ModuleTicker, ADutyWithNothingToDoWakesNobodyAndARestingOneIsNotEvenAsked)
{
    ModuleTicker::ManualBeats beats;
    std::atomic<bool> work { false };
    std::atomic<int> ran { 0 };
    ModuleTicker::Duty duty ([&] { return work.load(); }, [&] { ++ran; });
    duty.start (5);

    ASSERT_TRUE (beats.advance (1000));
    EXPECT_EQ (beats.checks(), 200) << "asked on every beat of its period";
    EXPECT_EQ (beats.deliveries(), 0);
    EXPECT_EQ (ran.load(), 0);

    work = true;
    ASSERT_TRUE (beats.advance (5));
    EXPECT_EQ (ran.load(), 1) << "the next beat runs the work";

    duty.setResting (true);
    const int checks = beats.checks();
    ASSERT_TRUE (beats.advance (1000));
    EXPECT_EQ (beats.checks(), checks) << "a resting duty has no beats";
    EXPECT_EQ (beats.scheduledDuties(), 0);

    duty.wake();
    EXPECT_EQ (beats.scheduledDuties(), 1);
    ASSERT_TRUE (beats.advance (5));
    EXPECT_EQ (ran.load(), 2) << "woken: its next beat is asked once";
    EXPECT_EQ (beats.scheduledDuties(), 0);
}

TEST (ModuleTicker, ACarriedDutysBeatsAreLeftToItsCarrierUntilItStops)
{
    ModuleTicker::ManualBeats beats;
    std::atomic<int> ran { 0 };
    ModuleTicker::Duty duty (nullptr, [&] { ++ran; });
    duty.start (33);

    // A window's refresh (here by hand, on the message thread) carries it.
    const auto carry = [&] {
        bool r = false;
        q57test::onMessageThread ([&] { r = duty.beatIfDue(); });
        return r;
    };
    EXPECT_FALSE (carry()) << "not due yet";
    const int deliveries = beats.deliveries();
    for (int beat = 0; beat < 10; ++beat)
    {
        ASSERT_TRUE (beats.advance (33));
        EXPECT_TRUE (carry());
    }
    EXPECT_EQ (ran.load(), 10);
    EXPECT_EQ (beats.deliveries(), deliveries) << "the ticker's thread posted nothing for it";

    // The carrier stops: after a second the ticker's thread beats it again.
    ASSERT_TRUE (beats.advance (999));
    EXPECT_EQ (ran.load(), 10) << "a late beat waits for its carrier a while";
    EXPECT_EQ (beats.deliveries(), deliveries);
    ASSERT_TRUE (beats.advance (33 * 10));
    EXPECT_GE (ran.load(), 18);
    EXPECT_GT (beats.deliveries(), deliveries);
}

//==============================================================================
TEST (ProcessorTimers, AnInstanceThatCannotBeHandedAudioHasNoBeats)
{
    ModuleTicker::ManualBeats beats;
    q57test::OnMessageThread<PluginProcessor> made;
    auto& p = *made;
    EXPECT_TRUE (p.isTimerRunning (PluginProcessor::kQueueDrainTimer));
    EXPECT_EQ (p.getTimerInterval (PluginProcessor::kQueueDrainTimer), 5);
    EXPECT_TRUE (p.isTimerRunning (PluginProcessor::kRepairTimer));
    EXPECT_EQ (p.getTimerInterval (PluginProcessor::kRepairTimer), 30);

    EXPECT_EQ (beats.scheduledDuties(), 0);
    ASSERT_TRUE (beats.advance (1000));
    EXPECT_EQ (beats.checks(), 0);
    EXPECT_EQ (beats.deliveries(), 0);

    prepare (p);
    EXPECT_EQ (beats.scheduledDuties(), 2) << "prepared: the drain and the repair beat";
    p.releaseResources();
    ASSERT_TRUE (beats.advance (30));
    EXPECT_EQ (beats.scheduledDuties(), 0) << "released: they rest again";
}

TEST (ProcessorTimers, AQueuedValueIsDrainedByTheNextTickOfItsInstanceAndAnIdleOneWakesNobody)
{
    ModuleTicker::ManualBeats beats;
    q57test::OnMessageThread<PluginProcessor> made, other;
    auto& p = *made;
    prepare (p);
    prepare (*other);
    HostEar ear, otherEar;
    p.addListener (&ear);
    other->addListener (&otherEar);

    // Idle: both instances' drains beat every 5 ms, and nothing reaches the
    // message thread.
    ASSERT_TRUE (beats.advance (300));
    EXPECT_GE (beats.checks(), 2 * 60);
    EXPECT_EQ (beats.deliveries(), 0);

    auto* param = parameterOf (p, q57::ids::recircA);
    queueFromAudioThread (p, param, 0.375f);
    EXPECT_TRUE (ear.changes.empty()) << "queued, not yet told";

    // Any 5 ms of the clock hold exactly one beat of the drain.
    ASSERT_TRUE (beats.advance (5));
    ASSERT_FALSE (ear.changes.empty());
    EXPECT_EQ (ear.changes.back().first, param->getParameterIndex());
    EXPECT_FLOAT_EQ (ear.changes.back().second, 0.375f);
    EXPECT_GE (ear.gestures, 1);
    EXPECT_EQ (beats.deliveries(), 1);
    EXPECT_TRUE (otherEar.changes.empty());

    const auto told = ear.changes.size();
    ASSERT_TRUE (beats.advance (300));
    EXPECT_EQ (ear.changes.size(), told) << "nothing is sent twice";
    EXPECT_EQ (beats.deliveries(), 1);

    p.removeListener (&ear);
    other->removeListener (&otherEar);
}

TEST (ProcessorTimers, ANonFiniteValueIsRepairedByTheNextThirtyMillisecondTick)
{
    ModuleTicker::ManualBeats beats;
    q57test::OnMessageThread<PluginProcessor> made;
    auto& p = *made;
    prepare (p);
    auto* broken = p.getParameterTree().getParameter (q57::ids::panA);
    broken->setValue (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (beats.advance (60));
    EXPECT_TRUE (std::isnan (broken->getValue())) << "no non-finite value seen: nothing touched";

    p.parameterChanged (q57::ids::panA, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (beats.advance (30));
    EXPECT_FLOAT_EQ (broken->getValue(), broken->getDefaultValue());
}

TEST (ProcessorTimers, WritesWhileNoAudioCanRunWakeTheDrainForOneTick)
{
    ModuleTicker::ManualBeats beats;
    q57test::OnMessageThread<PluginProcessor> made;
    auto& p = *made;
    HostEar ear;
    p.addListener (&ear);
    auto* param = parameterOf (p, q57::ids::recircB);

    queueFromAudioThread (p, param, 0.625f);
    EXPECT_EQ (beats.scheduledDuties(), 1) << "the drain is woken";
    ASSERT_TRUE (beats.advance (5));
    ASSERT_FALSE (ear.changes.empty());
    EXPECT_FLOAT_EQ (ear.changes.back().second, 0.625f);
    EXPECT_EQ (beats.scheduledDuties(), 0) << "and rests again";

    // What the last blocks before a release queued is drained all the same.
    prepare (p);
    ear.changes.clear();
    queueFromAudioThread (p, param, 0.125f);
    p.releaseResources();
    ASSERT_TRUE (beats.advance (5));
    ASSERT_FALSE (ear.changes.empty());
    EXPECT_FLOAT_EQ (ear.changes.back().second, 0.125f);

    p.removeListener (&ear);
}
} // namespace
